/*
 * Loads the archive library, creates its archive object for a chosen format class and drives that
 * object through our own implementations of the library's stream and callback interfaces.
 * T7zInArchive owns the loaded library and creates the archive object lazily on first use.
 * OpenFile hands the input file to that object as a TFdInStream. ExtractItem passes a
 * TExtractCallback whose GetStream wraps the caller's T7zStream in a size-limited TOutStream.
 * Objects we hand to the library are reference counted and free themselves on the last Release,
 * and objects we get from it are held in TRef, which releases them. T7zStream writes either to its
 * own descriptor or into a file replacement.
 */
#include "sevenzip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

#include "encoding_files.h"
#include "platform/dynamic_library.h"
#include "platform/fd.h"
#include "platform/file_replace.h"

// The library's object interface as its Linux build lays it out: plain C++ virtual calls, no
// virtual destructor in the root interface, 32-bit result codes. These types have external
// linkage on purpose: in an anonymous namespace the compiler would see no class of ours
// implementing the archive interface and turn the calls into the library into pure-virtual calls.
namespace tv::sevenzip_abi {
using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);

// Every interface id below is built from one fixed template and differs only in the two bytes
// placed into Data4.
constexpr T7zGuid IfaceId(uint8_t group, uint8_t id) {
  return {0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}
constexpr T7zGuid kIID_IUnknown{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr T7zGuid kIID_ISequentialInStream = IfaceId(0x03, 0x01);
constexpr T7zGuid kIID_ISequentialOutStream = IfaceId(0x03, 0x02);
constexpr T7zGuid kIID_IInStream = IfaceId(0x03, 0x03);
constexpr T7zGuid kIID_IProgress = IfaceId(0x00, 0x05);
constexpr T7zGuid kIID_IInArchive = IfaceId(0x06, 0x60);
constexpr T7zGuid kIID_IArchiveOpenCallback = IfaceId(0x06, 0x10);
constexpr T7zGuid kIID_IArchiveExtractCallback = IfaceId(0x06, 0x20);

// The library calls these methods by their position in the virtual table, so the order of the
// declarations in each interface must match its layout and must not change.
struct IUnknown {
  virtual HRESULT QueryInterface(const T7zGuid& iid, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
};
struct ISequentialInStream : IUnknown {
  virtual HRESULT Read(void* data, uint32_t size, uint32_t* processed) = 0;
};
struct IInStream : ISequentialInStream {
  virtual HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) = 0;
};
struct ISequentialOutStream : IUnknown {
  virtual HRESULT Write(const void* data, uint32_t size, uint32_t* processed) = 0;
};
struct IProgress : IUnknown {
  virtual HRESULT SetTotal(uint64_t total) = 0;
  virtual HRESULT SetCompleted(const uint64_t* completed) = 0;
};
struct IArchiveOpenCallback : IUnknown {
  virtual HRESULT SetTotal(const uint64_t* files, const uint64_t* bytes) = 0;
  virtual HRESULT SetCompleted(const uint64_t* files, const uint64_t* bytes) = 0;
};
struct IArchiveExtractCallback : IProgress {
  virtual HRESULT GetStream(uint32_t index, ISequentialOutStream** stream, int32_t askExtractMode) = 0;
  virtual HRESULT PrepareOperation(int32_t askExtractMode) = 0;
  virtual HRESULT SetOperationResult(int32_t result) = 0;
};
struct IInArchive : IUnknown {
  virtual HRESULT Open(IInStream* stream, const uint64_t* maxCheckStartPosition,
                       IArchiveOpenCallback* callback) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetNumberOfItems(uint32_t* count) = 0;
  // The remaining slots (properties, extraction) follow in the library's order.
  virtual HRESULT GetProperty(uint32_t index, uint32_t propId, void* value) = 0;
  virtual HRESULT Extract(const uint32_t* indices, uint32_t count, int32_t testMode,
                          IArchiveExtractCallback* callback) = 0;
};

}  // namespace tv::sevenzip_abi

namespace tv {

namespace {

using namespace sevenzip_abi;

using TCreateObject = HRESULT (*)(const T7zGuid* classId, const T7zGuid* iid, void** object);

constexpr int32_t kAskExtract = 0;

// Any code other than S_OK counts as failure here, S_FALSE included, not only negative codes.
void Check(HRESULT code) {
  if (code != S_OK) throw E7zError(SevenZipErrorText(code));
}

// Reference counting for the objects we hand to the library: they start with one reference, the
// creator's, and free themselves when the last one goes.
template <typename Base>
class TRefCounted : public Base {
 public:
  // The counter is atomic so that AddRef and Release called from different threads do not lose
  // counts.
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    // The remaining count is kept in a local because after delete this the member can no longer be
    // read.
    const uint32_t left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Protected so that nothing outside the class can delete an object and bypass the count; virtual
  // so that delete this in Release runs the derived class's destructor.
  virtual ~TRefCounted() = default;
  // QueryInterface's answer: this object, with a reference for the caller, when it implements
  // the interface asked for.
  HRESULT Answer(bool implements, void** object) {
    if (!implements) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<Base*>(this);
    // The added reference belongs to the caller of QueryInterface, who must Release it.
    AddRef();
    return S_OK;
  }

 private:
  // Starts at 1 for the creator. A TRef holding a new object releases exactly that reference.
  std::atomic<uint32_t> refs_{1};
};

// The library's objects are of its own classes, which the sanitizer's dynamic type check cannot
// relate to our declarations of the same interfaces; calls into them are exempt from it.
#define TV_LIBRARY_CALL __attribute__((no_sanitize("vptr")))

// Releases instead of deleting, for our objects and the library's alike: each one is destroyed by
// its own Release once its last holder lets go.
template <typename T>
struct TRefDeleter {
  TV_LIBRARY_CALL void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};
template <typename T>
using TRef = std::unique_ptr<T, TRefDeleter<T>>;

// Stream over a file descriptor that the stream does not own.
class TFdInStream final : public TRefCounted<IInStream> {
 public:
  // The descriptor stays owned by the T7zStream it came from, which must outlive this stream.
  explicit TFdInStream(int fd) : fd_(fd) {}
  HRESULT QueryInterface(const T7zGuid& iid, void** object) override {
    return Answer(iid == kIID_IUnknown || iid == kIID_ISequentialInStream || iid == kIID_IInStream, object);
  }
  HRESULT Read(void* data, uint32_t size, uint32_t* processed) override {
    // Zeroed first so that a failed read reports no bytes.
    if (processed != nullptr) *processed = 0;
    ssize_t got;
    // A read interrupted by a signal is retried. A short read is passed on through processed, and
    // end of file gives 0 bytes with S_OK.
    do {
      got = ::read(fd_, data, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return E_FAIL;
    if (processed != nullptr) *processed = static_cast<uint32_t>(got);
    return S_OK;
  }
  HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* newPosition) override {
    // Origins 0, 1 and 2 map to SEEK_SET, SEEK_CUR and SEEK_END. Any lseek failure, such as a
    // negative resulting position, comes back as E_INVALIDARG.
    if (origin > 2) return E_INVALIDARG;
    const off_t position = ::lseek(fd_, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
    if (position < 0) return E_INVALIDARG;
    if (newPosition != nullptr) *newPosition = static_cast<uint64_t>(position);
    return S_OK;
  }

 private:
  int fd_;
};

// left_ is the remaining budget of one item. With a limit of 100, writes of 60 and then 50 leave
// 40 after the first; the second sets *oversized and fails without writing any of its bytes.
class TOutStream final : public TRefCounted<ISequentialOutStream> {
 public:
  // maxBytes negative: no limit. *oversized is set when a write would pass the limit.
  TOutStream(T7zStream& out, int64_t maxBytes, bool* oversized)
      : out_(out), left_(maxBytes), oversized_(oversized) {}
  HRESULT QueryInterface(const T7zGuid& iid, void** object) override {
    return Answer(iid == kIID_IUnknown || iid == kIID_ISequentialOutStream, object);
  }
  HRESULT Write(const void* data, uint32_t size, uint32_t* processed) override {
    if (processed != nullptr) *processed = 0;
    if (left_ >= 0) {
      // The size is widened to 64 bits before it is compared with the signed budget.
      if (int64_t{size} > left_) {
        *oversized_ = true;
        return E_FAIL;
      }
      left_ -= size;
    }
    // A failed write does not set *oversized, so ExtractItem reports it through the library's own
    // result code.
    if (!out_.Write(static_cast<const char*>(data), size)) return E_FAIL;
    if (processed != nullptr) *processed = size;
    return S_OK;
  }

 private:
  T7zStream& out_;
  int64_t left_;
  bool* oversized_;
};

// Accepts and ignores the library's progress reports while an archive opens.
class TOpenCallback final : public TRefCounted<IArchiveOpenCallback> {
 public:
  HRESULT QueryInterface(const T7zGuid& iid, void** object) override {
    return Answer(iid == kIID_IUnknown || iid == kIID_IArchiveOpenCallback, object);
  }
  HRESULT SetTotal(const uint64_t*, const uint64_t*) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t*, const uint64_t*) override { return S_OK; }
};

class TExtractCallback final : public TRefCounted<IArchiveExtractCallback> {
 public:
  explicit TExtractCallback(T7zStream& out) : out_(out) {}
  HRESULT QueryInterface(const T7zGuid& iid, void** object) override {
    return Answer(iid == kIID_IUnknown || iid == kIID_IProgress || iid == kIID_IArchiveExtractCallback,
                  object);
  }
  HRESULT SetTotal(uint64_t) override { return S_OK; }
  HRESULT SetCompleted(const uint64_t*) override { return S_OK; }
  // Each extracted item gets a fresh TOutStream with the full MaxBytes budget. The library
  // receives the new stream with its single creation reference.
  HRESULT GetStream(uint32_t, ISequentialOutStream** stream, int32_t askExtractMode) override {
    *stream = nullptr;
    // Only extraction gets a stream; testing and skipping write nothing.
    if (askExtractMode != kAskExtract) return S_OK;
    *stream = new TOutStream(out_, out_.MaxBytes(), &oversized_);
    return S_OK;
  }
  HRESULT PrepareOperation(int32_t) override { return S_OK; }
  // Zero means success. Only the first non-zero result is kept, so a later result cannot hide the
  // earliest failure.
  HRESULT SetOperationResult(int32_t result) override {
    if (result != 0 && operationResult_ == 0) operationResult_ = result;
    return S_OK;
  }
  int32_t OperationResult() const { return operationResult_; }
  bool Oversized() const { return oversized_; }

 private:
  T7zStream& out_;
  bool oversized_ = false;
  int32_t operationResult_ = 0;
};

// Texts for the results collected by SetOperationResult. Unlisted codes keep their number, for
// example 12 becomes "Extraction error 12".
std::string OperationResultText(int32_t result) {
  switch (result) {
    case 1:
      return "Unsupported compression method";
    case 2:
      return "Data error";
    case 3:
      return "CRC failed";
    case 4:
      return "Unavailable data";
    case 5:
      return "Unexpected end of data";
    case 6:
      return "There are some data after the end of the payload data";
    case 7:
      return "Is not archive";
    case 8:
      return "Headers error";
    case 9:
      return "Wrong password";
    default:
      return "Extraction error " + std::to_string(result);
  }
}

// The loaded library with its entry points; the archive object over it.
class T7zInArchive final : public I7zInArchive {
 public:
  // CreateObject is the only entry point that gets called. GetHandlerProperty is only looked up,
  // and a library without it is rejected.
  explicit T7zInArchive(const std::string& libraryPath) : path_(libraryPath) {
    std::string reason;
    if (!library_.Open(libraryPath, &reason)) throw E7zError("Error loading library " + libraryPath);
    createObject_ = reinterpret_cast<TCreateObject>(library_.Symbol("CreateObject"));
    if (createObject_ == nullptr) {
      library_.Close();
      throw E7zError(libraryPath + " is not a 7z library");
    }
    if (library_.Symbol("GetHandlerProperty") == nullptr) {
      library_.Close();
      throw E7zError(libraryPath + " is not a Format library");
    }
  }
  // A destructor must not throw, so any failure from Close is dropped here.
  ~T7zInArchive() override {
    try {
      Close();
    } catch (...) {
    }
  }

  void SetClassId(const T7zGuid& classId) override { classId_ = classId; }
  T7zGuid GetClassId() const override { return classId_; }

  TV_LIBRARY_CALL void OpenFile(const std::string& fileName) override {
    // Opens the file before the archive object is created, so a missing file fails without
    // touching the library.
    input_ = T7zStream::OpenRead(fileName);
    IInArchive& archive = InArchive();
    TRef<TFdInStream> stream(new TFdInStream(input_->Fd()));
    // The TRefs release only the creation references when this method returns. Any reference the
    // archive object took through AddRef keeps the stream and callback alive.
    TRef<TOpenCallback> callback(new TOpenCallback);
    // Passed by pointer because the library's Open takes it that way. It caps how far into the
    // file the library searches for the archive's start.
    const uint64_t maxStart = k7zMaxCheckStartPosition;
    Check(archive.Open(stream.get(), &maxStart, callback.get()));
  }

  TV_LIBRARY_CALL uint32_t NumberOfItems() override {
    uint32_t count = 0;
    Check(InArchive().GetNumberOfItems(&count));
    return count;
  }

  TV_LIBRARY_CALL void ExtractItem(uint32_t index, T7zStream& stream, bool test) override {
    TRef<TExtractCallback> callback(new TExtractCallback(stream));
    // The index is passed as a one-element array. testMode is 1 only when the item is just being
    // checked.
    const HRESULT code = InArchive().Extract(&index, 1, test ? 1 : 0, callback.get());
    // Checked before the result code because an oversized item makes TOutStream return E_FAIL,
    // which Check would otherwise report as a generic error.
    if (callback->Oversized())
      throw E7zError("The archive's item is longer than " + std::to_string(stream.MaxBytes()) + " bytes");
    Check(code);
    if (callback->OperationResult() != 0) throw E7zError(OperationResultText(callback->OperationResult()));
  }

  TV_LIBRARY_CALL void Close() override {
    if (archive_) {
      // The archive object and the input file are both released before the result is checked, so a
      // failing Close still frees them.
      const HRESULT code = archive_->Close();
      archive_.reset();
      input_.reset();
      Check(code);
    }
    // Also closes an input that was opened when creating the archive object failed, since no
    // archive object exists then.
    input_.reset();
  }

 private:
  // Created with the class id current at first use, so SetClassId only takes effect before
  // OpenFile, NumberOfItems or ExtractItem is first called.
  TV_LIBRARY_CALL IInArchive& InArchive() {
    if (!archive_) {
      void* object = nullptr;
      const HRESULT code = createObject_(&classId_, &kIID_IInArchive, &object);
      // Unlike Check, only negative codes fail here. A non-negative code with no object is
      // reported as E_NOINTERFACE.
      if (code < 0 || object == nullptr) throw E7zError(SevenZipErrorText(code < 0 ? code : E_NOINTERFACE));
      archive_.reset(static_cast<IInArchive*>(object));
    }
    return *archive_;
  }

  std::string path_;
  TDynamicLibrary library_;
  TCreateObject createObject_ = nullptr;
  // CreateInArchive replaces this default with the caller's class.
  T7zGuid classId_ = kCLSID_CFormatZip;
  // Declared after the library so that they go before it is unloaded.
  std::unique_ptr<T7zStream> input_;
  TRef<IInArchive> archive_;
};

}  // namespace

// Codes without a text are printed as unsigned hexadecimal, for example 0x80070005 gives "Error
// 0x80070005", which fits the 32-byte buffer.
std::string SevenZipErrorText(int32_t code) {
  switch (code) {
    case S_FALSE:
      return "Incorrect function";
    case E_NOTIMPL:
      return "Not implemented";
    case E_NOINTERFACE:
      return "No such interface supported";
    case E_ABORT:
      return "Operation aborted";
    case E_FAIL:
      return "Unspecified error";
    case E_OUTOFMEMORY:
      return "Not enough memory resources are available to complete this operation";
    case E_INVALIDARG:
      return "The parameter is incorrect";
    default:
      break;
  }
  char text[32];
  std::snprintf(text, sizeof(text), "Error 0x%08X", static_cast<uint32_t>(code));
  return text;
}

std::string SevenZipLibraryPath(const std::string& programFolder, const std::string& systemLibrary) {
  std::string beside = programFolder;
  // The slash is added only when missing, so "/opt/tv" and "/opt/tv/" both give "/opt/tv/7z.so".
  // An empty folder gives "7z.so", relative to the working directory.
  if (!beside.empty() && beside.back() != '/') beside += '/';
  beside += "7z.so";
  return FileExistsEx(beside) ? beside : systemLibrary;
}

std::unique_ptr<T7zStream> T7zStream::OpenRead(const std::string& fileName) {
  // O_CLOEXEC keeps the descriptor from being inherited across exec.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw E7zError("Cannot open " + fileName + ": " + std::strerror(errno));
  return std::unique_ptr<T7zStream>(new T7zStream(fd));
}

std::unique_ptr<T7zStream> T7zStream::CreateNew(const std::string& fileName, int mode) {
  // The permission bits in mode are reduced by the process umask.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throw E7zError("Cannot create " + fileName + ": " + std::strerror(errno));
  return std::unique_ptr<T7zStream>(new T7zStream(fd));
}

std::unique_ptr<T7zStream> T7zStream::Into(TFileReplacement& file) {
  // The descriptor is -1, so the destructor closes nothing and Write goes only to the replacement.
  std::unique_ptr<T7zStream> stream(new T7zStream(-1));
  stream->replacement_ = &file;
  return stream;
}

T7zStream::~T7zStream() {
  if (fd_ >= 0) ::close(fd_);
}

// Runs inside the library's calls through TOutStream::Write, so an exception from the replacement
// is turned into false instead of unwinding through the library's frames.
bool T7zStream::Write(const char* data, size_t size) noexcept {
  if (replacement_ != nullptr) {
    try {
      replacement_->Write(std::string_view(data, size));
      return true;
    } catch (...) {
      return false;
    }
  }
  // WriteAll's zero result means every byte was written.
  return WriteAll(fd_, std::string_view(data, size)) == 0;
}

void T7zStream::Sync() {
  // A replacement is left alone here because it flushes when committed.
  if (replacement_ != nullptr) return;
  if (::fsync(fd_) != 0) throw E7zError(std::string("Cannot write: ") + std::strerror(errno));
}

std::unique_ptr<I7zInArchive> CreateInArchive(const T7zGuid& classId, const std::string& libraryPath) {
  auto archive = std::make_unique<T7zInArchive>(libraryPath);
  archive->SetClassId(classId);
  return archive;
}

}  // namespace tv

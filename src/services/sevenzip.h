#pragma once
// Reading archives through the archive library's object interface: "7z.so" beside the program
// when present, else the system's (/usr/lib/p7zip/7z.so from p7zip-full). The debug mode uses it
// for one job: open the downloaded debug-information archive as a Zip archive and write its
// first item into a file.
//
// Every failure of the library surfaces as an E7zError with the library's or the loader's text.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace tv {

class TFileReplacement;

struct T7zGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
  bool operator==(const T7zGuid&) const = default;
};

// The Zip format of the library.
inline constexpr T7zGuid kCLSID_CFormatZip{
    0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x01, 0x00, 0x00}};
inline constexpr T7zGuid kIID_I7zInArchive{
    0x022CF785, 0x3ECE, 0x46EF, {0x97, 0x55, 0x29, 0x1F, 0xA8, 0x4C, 0xC6, 0xC9}};
// The greatest start position searched when opening an archive.
inline constexpr uint64_t k7zMaxCheckStartPosition = 1048576;

class E7zError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text of a result code of the library ("Incorrect function" for S_FALSE, its "not this
// format"); "Error 0x%08X" for codes without one.
std::string SevenZipErrorText(int32_t code);
inline constexpr const char* kSystemSevenZipLibrary = "/usr/lib/p7zip/7z.so";
// "7z.so" in the folder when it exists there, else the system's library.
std::string SevenZipLibraryPath(const std::string& programFolder,
                                const std::string& systemLibrary = kSystemSevenZipLibrary);

// A file opened for reading or writing, offered to the library as its stream interfaces.
class T7zStream {
 public:
  static std::unique_ptr<T7zStream> OpenRead(const std::string& fileName);
  // Creates the file anew (O_EXCL: it must not exist, and a symbolic link is never followed).
  static std::unique_ptr<T7zStream> CreateNew(const std::string& fileName, int mode = 0644);
  // Writes into a file replacement in progress (platform/file_replace.h), which stays the
  // caller's to commit or drop.
  static std::unique_ptr<T7zStream> Into(TFileReplacement& file);
  ~T7zStream();
  T7zStream(const T7zStream&) = delete;
  T7zStream& operator=(const T7zStream&) = delete;

  // The descriptor read from or written to; -1 for a stream into a replacement.
  int Fd() const { return fd_; }
  // Appends bytes; false when they could not all be written.
  bool Write(const char* data, size_t size) noexcept;
  // Flushes written data to disk (a replacement does so when committed); throws E7zError on
  // failure.
  void Sync();
  // An item written into this stream may be at most this long; a longer one ends the extraction
  // with an E7zError, so a small archive cannot fill the disk. Negative: no limit.
  void LimitSize(int64_t maxBytes) { maxBytes_ = maxBytes; }
  int64_t MaxBytes() const { return maxBytes_; }

 private:
  explicit T7zStream(int fd) : fd_(fd) {}
  int fd_;
  TFileReplacement* replacement_ = nullptr;
  int64_t maxBytes_ = -1;
};

// One archive opened for reading.
class I7zInArchive {
 public:
  virtual ~I7zInArchive() = default;
  virtual void SetClassId(const T7zGuid& classId) = 0;
  virtual T7zGuid GetClassId() const = 0;
  virtual void OpenFile(const std::string& fileName) = 0;
  virtual uint32_t NumberOfItems() = 0;
  // Writes item index into the stream (test: only checks it).
  virtual void ExtractItem(uint32_t index, T7zStream& stream, bool test) = 0;
  // Releases the library's archive object; the library itself stays loaded until the object goes.
  virtual void Close() = 0;
};

// Loads the library (throws "Error loading library <path>", "<path> is not a 7z library" or
// "<path> is not a Format library") and prepares an archive of the format class.
std::unique_ptr<I7zInArchive> CreateInArchive(const T7zGuid& classId, const std::string& libraryPath);

}  // namespace tv

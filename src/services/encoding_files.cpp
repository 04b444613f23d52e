/*
 * Reads and writes whole files with POSIX calls, reporting each failure through ThrowFileError
 * with errno and the file name. WriteFileRaw picks one of two paths: ReplaceFile writes a complete
 * new file, while AppendFile adds bytes to an existing file and cuts it back to its earlier length
 * when that fails.
 */
#include "encoding_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "platform/fd.h"
#include "platform/file_error.h"
#include "platform/file_replace.h"

namespace tv {
namespace {

void AppendFile(const std::string& name, std::string_view bytes) {
  TFd fd(::open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (fd.Get() < 0) ThrowFileError(errno, "cannot open", name);
  // The length before writing is kept so that a failed write or sync can cut the file back to
  // exactly that length.
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) ThrowFileError(errno, "cannot open", name);
  int err = WriteAll(fd.Get(), bytes);
  // fdatasync makes the appended bytes durable before success is reported, and a failure here is
  // treated like a failed write.
  if (err == 0 && ::fdatasync(fd.Get()) != 0) err = errno;
  if (err != 0) {
    // Leave no torn tail behind the earlier contents.
    if (::ftruncate(fd.Get(), st.st_size) != 0) {
    }
    ThrowFileError(err, "cannot write", name);
  }
  if (fd.Close() != 0) ThrowFileError(errno, "cannot write", name);
}

}  // namespace

bool FileExistsEx(const std::string& name) {
  struct stat st {};
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string ReadFileRaw(const std::string& name) {
  TFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) ThrowFileError(errno, "cannot open", name);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) ThrowFileError(errno, "cannot open", name);
  if (S_ISDIR(st.st_mode)) ThrowFileError(EISDIR, "cannot read", name);
  constexpr uint64_t kLimit = 0xFFFFFFFFull;
  // Sizes at or above kLimit are refused from fstat first, and again while reading, since the file
  // can grow in the meantime.
  if (static_cast<uint64_t>(st.st_size) >= kLimit) ThrowFileError(EFBIG, "cannot read", name);
  std::string data;
  data.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError(errno, "cannot read", name);
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
    if (data.size() >= kLimit) ThrowFileError(EFBIG, "cannot read", name);
  }
  return data;
}

void WriteFileRaw(const std::string& name, std::string_view bytes, bool append) {
  if (append && FileExistsEx(name)) {
    AppendFile(name, bytes);
  } else {
    ReplaceFile(name, bytes);
  }
}

}  // namespace tv

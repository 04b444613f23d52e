#include "file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "file_error.h"

namespace tv {
namespace {

std::string ParentFolder(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// A name no other writer uses at the same time, this process's other threads included.
std::string TemporaryName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

TFileReplacement::TFileReplacement(std::string target)
    : target_(std::move(target)), temp_(TemporaryName(target_)) {
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) ThrowFileError(errno, "cannot create", temp_);
  struct stat old {};
  if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 07777);
}

TFileReplacement::~TFileReplacement() { Discard(); }

void TFileReplacement::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
  }
}

void TFileReplacement::Write(std::string_view bytes) {
  if (fd_ < 0) ThrowFileError(EBADF, "cannot write", target_);
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      Discard();
      ThrowFileError(err, "cannot write", target_);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
    size_ += n;
  }
}

void TFileReplacement::Commit() {
  if (fd_ < 0) ThrowFileError(EBADF, "cannot write", target_);
  int err = ::fsync(fd_) == 0 ? 0 : errno;
  // Closed here so that a failing close (delayed write errors on some file systems) is seen.
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp_.c_str());
    ThrowFileError(err, "cannot write", target_);
  }
  // Make the rename itself durable; a failure here loses nothing already written.
  const int dir = ::open(ParentFolder(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void ReplaceFile(const std::string& target, std::string_view bytes) {
  TFileReplacement replacement(target);
  replacement.Write(bytes);
  replacement.Commit();
}

}  // namespace tv

#pragma once
// An open file descriptor that is closed when it goes out of scope.

#include <unistd.h>

namespace tv {

class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;

  // Negative when the open failed.
  int Get() const { return fd_; }
  // Closes now so that a failing close (delayed write errors on some file systems) is seen.
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

}  // namespace tv

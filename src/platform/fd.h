#pragma once
// An open file descriptor that is closed when it goes out of scope, and the loop that writes a
// whole text to one.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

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

// Writes every byte, going on after interrupted and short writes. Returns 0, or the errno of the
// write that failed (EIO for one that took nothing); *written counts the bytes that went. `write`
// is ::write unless a test hands in one that fails.
template <class WriteFn>
int WriteAll(WriteFn&& write, int fd, std::string_view bytes, size_t* written = nullptr) {
  size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (written != nullptr) *written = done;
  return err;
}

inline int WriteAll(int fd, std::string_view bytes, size_t* written = nullptr) {
  return WriteAll([](int f, const void* data, size_t size) { return ::write(f, data, size); }, fd, bytes,
                  written);
}

}  // namespace tv

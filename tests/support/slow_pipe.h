#pragma once
// A file that takes what is written to it only as fast as the test reads it: a named pipe the test
// holds open for reading from the start, so that a writer's open returns, shrunk to one page, so
// that a writer soon waits inside its write. The test sees whether a writer waits there.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace tv::test {

class TSlowPipe {
 public:
  explicit TSlowPipe(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0666) != 0) {
      error_ = std::string("mkfifo: ") + std::strerror(errno);
      return;
    }
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 || ::fcntl(fd_, F_SETPIPE_SZ, PIPE_BUF) < 0)
      error_ = std::string("the pipe's read end: ") + std::strerror(errno);
  }
  ~TSlowPipe() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSlowPipe(const TSlowPipe&) = delete;
  TSlowPipe& operator=(const TSlowPipe&) = delete;

  // Empty when the pipe stands at the path and is open, else why not.
  const std::string& Error() const { return error_; }
  // Reads up to `most` bytes of what has arrived; all of it in one read by default, so that no
  // writer can add to it meanwhile. Returns everything read so far.
  const std::string& Read(size_t most = 1 << 20) {
    std::string chunk(most, '\0');
    const ssize_t n = ::read(fd_, chunk.data(), chunk.size());
    if (n > 0) text_.append(chunk.data(), size_t(n));
    return text_;
  }
  const std::string& Text() const { return text_; }
  // Bytes that have arrived and wait to be read.
  size_t Unread() const {
    int n = 0;
    return ::ioctl(fd_, FIONREAD, &n) == 0 ? size_t(n) : 0;
  }

  // Whether a thread of process `pid` is inside a write() to this pipe.
  bool WriterWaits(pid_t pid) const {
    namespace fs = std::filesystem;
    struct stat pipe {};
    if (::stat(path_.c_str(), &pipe) != 0) return false;
    const std::string process = "/proc/" + std::to_string(pid);
    std::error_code ec;
    for (const auto& thread : fs::directory_iterator(process + "/task", ec)) {
      // "<call number> <first argument> ...", the arguments in hexadecimal.
      std::ifstream in(thread.path() / "syscall");
      long number = -1;
      std::string fd;
      if (!(in >> number >> fd) || number != SYS_write) continue;
      struct stat target {};
      const std::string link = process + "/fd/" + std::to_string(std::stol(fd, nullptr, 16));
      if (::stat(link.c_str(), &target) == 0 && target.st_dev == pipe.st_dev && target.st_ino == pipe.st_ino)
        return true;
    }
    return false;
  }

 private:
  const std::string path_;
  std::string error_;
  int fd_ = -1;
  std::string text_;
};

}  // namespace tv::test

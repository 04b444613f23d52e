#pragma once
// A file whose open for writing stalls, as on a file system that stops answering, until the test
// lets it through: a named pipe that nobody reads yet. Once released, every byte written to it
// waits here, to be read back whole.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace tv::test {

class TStalledFile {
 public:
  explicit TStalledFile(std::string path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0666) != 0) error_ = std::string("mkfifo: ") + std::strerror(errno);
  }
  ~TStalledFile() {
    if (fd_.load() >= 0) ::close(fd_.load());
  }
  TStalledFile(const TStalledFile&) = delete;
  TStalledFile& operator=(const TStalledFile&) = delete;

  // Empty when the pipe stands at the path, else why not.
  const std::string& Error() const { return error_; }
  // The pipe opened both ways: a writer's open returns, and it never waits for a reader again.
  void Release() {
    if (fd_.load() >= 0) return;
    fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  // Everything written since the release, as far as it has arrived.
  const std::string& Read() {
    const int fd = fd_.load();
    if (fd < 0) return text_;
    char chunk[4096];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) text_.append(chunk, size_t(n));
    return text_;
  }

 private:
  const std::string path_;
  std::string error_;
  std::atomic<int> fd_{-1};
  std::string text_;
};

}  // namespace tv::test

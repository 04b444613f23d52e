#pragma once
// A small file system of the test's own, to fill up or turn read-only under a log: a tmpfs
// mounted for the life of the object.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace tv::test {

// Mounted() is false where mounting is not allowed (not root, or root without CAP_SYS_ADMIN as in
// a container), and Error() tells why.
class TSmallTmpfs {
 public:
  TSmallTmpfs(const std::filesystem::path& at, const char* size) : at_(at) {
    std::filesystem::create_directories(at_);
    mounted_ = ::mount("tarvelin-test", at_.c_str(), "tmpfs", 0, size) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~TSmallTmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  TSmallTmpfs(const TSmallTmpfs&) = delete;
  TSmallTmpfs& operator=(const TSmallTmpfs&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }
  // Empty when the file system is read-only from now on, else why not.
  std::string TurnReadOnly() const {
    if (::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0) return {};
    return std::strerror(errno);
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string error_;
};

// Fills the file system with one file; returns its name.
inline std::filesystem::path FillUp(const std::filesystem::path& folder) {
  const std::filesystem::path filler = folder / "filler";
  std::ofstream out(filler, std::ios::binary);
  const std::string block(4096, 'f');
  while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {
  }
  return filler;
}

}  // namespace tv::test

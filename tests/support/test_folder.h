#pragma once
// Folders of the running test's own in the system's temporary folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace tv::test {

// "<temp>/<prefix>_<pid>_<test name>", empty: what an earlier, aborted run left is removed
// first. The caller removes it when the test ends.
inline std::filesystem::path FreshTestFolder(const std::string& prefix) {
  namespace fs = std::filesystem;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::temp_directory_path() /
                       (prefix + "_" + std::to_string(::getpid()) + "_" + (info ? info->name() : "outside"));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A fresh folder that is removed with everything in it when the object goes. Several may live
// in one test: each gets a number of its own.
class TTestFolder {
 public:
  explicit TTestFolder(const std::string& prefix = "tv") {
    static std::atomic<int> made{0};
    path_ = FreshTestFolder(prefix + "_" + std::to_string(++made));
  }
  ~TTestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TTestFolder(const TTestFolder&) = delete;
  TTestFolder& operator=(const TTestFolder&) = delete;

  const std::filesystem::path& Dir() const { return path_; }
  std::string Path() const { return path_.string(); }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace tv::test

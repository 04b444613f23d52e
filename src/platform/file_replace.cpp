#include "file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "fd.h"
#include "file_error.h"

namespace tv {
namespace {

std::string ParentFolder(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

std::string BaseName(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

constexpr const char* kTemporaryMark = ".tmp-";

// The numbers of this process's replacements whose temporary file is in use: a file of this
// process's number that is not among them was left by an earlier run that had the same number.
std::mutex g_inUseMutex;
std::set<unsigned> g_inUse;

// A name no other writer uses at the same time, this process's other threads included:
// target + ".tmp-" + process number + "-" + number.
unsigned NextNumber() {
  static std::atomic<unsigned> counter{0};
  return counter.fetch_add(1);
}

bool ParseNumber(const std::string& text, unsigned long long& value) {
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + unsigned(c - '0');
  }
  return true;
}

// Whether a temporary file of this target's pattern, with its writer's process number and
// number, belongs to a writer that can no longer finish it.
bool WriterGone(unsigned long long pid, unsigned long long number) {
  if (pid == 0 || pid > 0x3FFFFFFF) return false;
  if (pid == static_cast<unsigned long long>(::getpid())) {
    std::lock_guard lock(g_inUseMutex);
    return number > 0xFFFFFFFFull || g_inUse.count(static_cast<unsigned>(number)) == 0;
  }
  // A living process keeps its file, whatever program it is; only a vanished one is known to
  // have been killed midway.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

void RemoveStaleReplacements(const std::string& target) {
  const std::string prefix = BaseName(target) + kTemporaryMark;
  DIR* folder = ::opendir(ParentFolder(target).c_str());
  if (folder == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    unsigned long long pid = 0;
    unsigned long long number = 0;
    if (dash == std::string::npos || !ParseNumber(rest.substr(0, dash), pid) ||
        !ParseNumber(rest.substr(dash + 1), number)) {
      continue;
    }
    struct stat st {};
    if (::fstatat(::dirfd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (WriterGone(pid, number)) stale.push_back(name);
  }
  for (const std::string& name : stale) ::unlinkat(::dirfd(folder), name.c_str(), 0);
  ::closedir(folder);
}

TFileReplacement::TFileReplacement(std::string target, unsigned newFileMode)
    : target_(std::move(target)), number_(NextNumber()) {
  temp_ = target_ + kTemporaryMark + std::to_string(::getpid()) + "-" + std::to_string(number_);
  // Before this replacement takes its name: one left by an earlier run would block it.
  RemoveStaleReplacements(target_);
  // In use before the file exists, so that another thread's clean-up never takes it for stale.
  {
    std::lock_guard lock(g_inUseMutex);
    g_inUse.insert(number_);
  }
  fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
  if (fd_ < 0) {
    const int err = errno;
    Release();
    ThrowFileError(err, "cannot create", temp_);
  }
  struct stat old {};
  if (::stat(target_.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 07777);
}

TFileReplacement::~TFileReplacement() { Discard(); }

void TFileReplacement::Release() {
  std::lock_guard lock(g_inUseMutex);
  g_inUse.erase(number_);
}

void TFileReplacement::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    ::unlink(temp_.c_str());
    Release();
  }
}

void TFileReplacement::Write(std::string_view bytes) {
  if (fd_ < 0) ThrowFileError(EBADF, "cannot write", target_);
  size_t written = 0;
  const int err = WriteAll(fd_, bytes, &written);
  size_ += static_cast<int64_t>(written);
  if (err != 0) {
    Discard();
    ThrowFileError(err, "cannot write", target_);
  }
}

void TFileReplacement::Commit() {
  if (fd_ < 0) ThrowFileError(EBADF, "cannot write", target_);
  int err = ::fsync(fd_) == 0 ? 0 : errno;
  // Closed here so that a failing close (delayed write errors on some file systems) is seen.
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(temp_.c_str());
  Release();
  if (err != 0) ThrowFileError(err, "cannot write", target_);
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

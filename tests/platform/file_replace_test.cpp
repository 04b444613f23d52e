#include "platform/file_replace.h"
#include "support/file_bytes.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace tv {
namespace {

namespace fs = std::filesystem;

class FileReplace : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::FreshTestFolder("tv_replace"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  fs::path dir_;
};

TEST_F(FileReplace, ReplacesTheContentsAndKeepsThePermissions) {
  const std::string target = Path("settings.json");
  ReplaceFile(target, "first");
  EXPECT_EQ(test::ReadFileBytes(target), "first");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  ReplaceFile(target, std::string("sec\0ond", 7));
  EXPECT_EQ(test::ReadFileBytes(target), std::string("sec\0ond", 7));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ReplaceFile(target, "");
  EXPECT_EQ(test::ReadFileBytes(target), "");
  EXPECT_EQ(FilesInDir(), 1u);  // no temporary file left
}

TEST_F(FileReplace, AReplacementNotCommittedLeavesTheTargetAsItWas) {
  const std::string target = Path("library.so");
  ReplaceFile(target, "old library");
  {
    TFileReplacement replacement(target);
    replacement.Write("new ");
    replacement.Write("library, half");
    EXPECT_EQ(replacement.Size(), 17);
    EXPECT_EQ(FilesInDir(), 2u);
    EXPECT_EQ(test::ReadFileBytes(target), "old library");
  }
  EXPECT_EQ(test::ReadFileBytes(target), "old library");
  EXPECT_EQ(FilesInDir(), 1u);

  TFileReplacement replacement(target);
  replacement.Write("new library");
  replacement.Commit();
  EXPECT_EQ(test::ReadFileBytes(target), "new library");
  EXPECT_EQ(FilesInDir(), 1u);
}

TEST_F(FileReplace, FailuresThrowWithTheNameAndLeaveNothingBehind) {
  try {
    ReplaceFile(Path("no/such/folder/f.txt"), "x");
    ADD_FAILURE() << "no exception";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
    EXPECT_NE(std::string(e.what()).find("no/such/folder/f.txt"), std::string::npos) << e.what();
  }
  // A folder in the target's place cannot be replaced by a file.
  fs::create_directory(Path("taken"));
  EXPECT_THROW(ReplaceFile(Path("taken"), "x"), std::system_error);
  EXPECT_TRUE(fs::is_directory(Path("taken")));
  EXPECT_EQ(FilesInDir(), 1u);
}

// The target is either the old or the complete new file whenever the writer is killed.
TEST_F(FileReplace, AWriterKilledAtAnyMomentLeavesOneWholeVersion) {
  const std::string target = Path("state");
  const std::string a(200000, 'a');
  const std::string b(300000, 'b');
  ReplaceFile(target, a);
  for (int round = 0; round < 30; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) ReplaceFile(target, i % 2 == 0 ? b : a);
    }
    ::usleep(static_cast<useconds_t>(1000 + round * 300));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const std::string now = test::ReadFileBytes(target);
    ASSERT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
  }
  // What the killed writers left goes with the next replacement.
  ReplaceFile(target, a);
  EXPECT_EQ(FilesInDir(), 1u);
}

// Only temporary files of this target whose writer is gone are removed: not those of a living
// process, of this process's replacements in progress, of other files, or of other patterns.
TEST_F(FileReplace, TheNextReplacementRemovesOnlyWhatEndedWritersLeft) {
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  // Lives until the test ends, however it ends.
  struct TLivingProcess {
    pid_t pid = ::fork();
    TLivingProcess() {
      if (pid == 0) {
        ::pause();
        ::_exit(0);
      }
    }
    ~TLivingProcess() {
      if (pid <= 0) return;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } alive;
  ASSERT_GT(alive.pid, 0);
  const std::string g = std::to_string(gone);
  const std::string me = std::to_string(::getpid());
  std::vector<std::string> stale = {"Tarvelin.json.tmp-" + g + "-0", "Tarvelin.json.tmp-" + g + "-17"};
  // An earlier run with this process's number (a container gives every run the same one): its
  // names are those this run's replacements take next.
  for (int n = 0; n < 10; ++n) stale.push_back("Tarvelin.json.tmp-" + me + "-" + std::to_string(n));
  const std::vector<std::string> kept = {
      "Tarvelin.json.tmp-" + std::to_string(alive.pid) + "-0",
      "Other.json.tmp-" + g + "-0",
      "Tarvelin.json.tmp-" + g + "-x",
      "Tarvelin.json.tmp-" + g,
      "Tarvelin.json.tmp-" + g + "-0.part",
      "xTarvelin.json.tmp-" + g + "-0",
      "Tarvelin.json.bak",
  };
  for (const std::string& name : stale) std::ofstream(Path(name)) << "old";
  for (const std::string& name : kept) std::ofstream(Path(name)) << "other";
  fs::create_directory(Path("Tarvelin.json.tmp-" + g + "-3"));

  const std::string target = Path("Tarvelin.json");
  ReplaceFile(target, "first");
  TFileReplacement inProgress(target);
  inProgress.Write("second");
  ReplaceFile(target, "third");
  EXPECT_EQ(test::ReadFileBytes(target), "third");
  // The replacement in progress kept its file (it may have taken a stale one's name).
  inProgress.Commit();
  EXPECT_EQ(test::ReadFileBytes(target), "second");
  for (const std::string& name : stale) EXPECT_FALSE(fs::exists(Path(name))) << name;
  for (const std::string& name : kept) EXPECT_EQ(test::ReadFileBytes(Path(name)), "other") << name;
  EXPECT_TRUE(fs::is_directory(Path("Tarvelin.json.tmp-" + g + "-3")));
}

// Another thread of the program cleans up beside a replacement of the same file: the file the
// replacement has just created is in use from its first moment, never taken for stale.
TEST_F(FileReplace, AnotherThreadsCleanUpNeverRemovesAReplacementInFlight) {
  const std::string target = Path("Tarvelin.json");
  std::atomic<bool> stop{false};
  std::thread cleaner([&] {
    while (!stop) RemoveStaleReplacements(target);
  });
  int lost = 0;
  // The window was a few instructions wide: thousands of tries find it.
  for (int i = 0; i < 20000; ++i) {
    TFileReplacement replacement(target);
    struct stat st {};
    if (::stat(replacement.TemporaryName().c_str(), &st) != 0) ++lost;
  }
  stop = true;
  cleaner.join();
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(FilesInDir(), 0u);
}

}  // namespace
}  // namespace tv

#include "probe/csv_log.h"
#include "support/file_bytes.h"
#include "support/stalled_file.h"
#include "support/test_folder.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using TempDir = test::TTestFolder;

// "<stem>0", "<stem>1", ...
void AddLines(TBuffer& buffer, const std::string& stem, int count) {
  for (int i = 0; i < count; ++i) buffer.Add(std::string(stem).append(std::to_string(i)));
}

TEST(CsvBuffer, TakeFollowsTheQueueRules) {
  struct Case {
    std::vector<std::string> lines;
    bool all;
    std::string taken;
    int left;
  };
  const std::vector<Case> cases = {
      {{}, true, "", 0},
      {{"a"}, false, "a", 0},
      {{"a"}, true, "a", 0},
      {{"a", "b", "c"}, true, "a\r\nb\r\nc", 0},
      {{"a", "b", "c"}, false, "a", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines.size());
    TBuffer b;
    for (const auto& l : c.lines) b.Add(l);
    EXPECT_EQ(b.Take(c.all), c.taken);
    EXPECT_EQ(b.Count(), c.left);
  }
}

TEST(CsvWriter, BatchesFewLinesAfterOneSecondAndManyLinesAtOnce) {
  TempDir dir;
  auto buffer = std::make_shared<TBuffer>();
  const auto file = dir / "log/Graph1.csv";
  const auto t0 = TThreadLog::Clock::now();
  TThreadLog writer(buffer, "H", file.string());

  AddLines(*buffer, "s", 3);
  EXPECT_FALSE(writer.ProcessOnce(t0 + 250ms));
  EXPECT_FALSE(writer.ProcessOnce(t0 + 1000ms));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(writer.ProcessOnce(t0 + 1250ms));
  EXPECT_EQ(test::ReadFileBytes(file), "H\r\ns0\r\ns1\r\ns2\r\n");

  // Twelve lines do not wait for the second to pass.
  AddLines(*buffer, "m", 12);
  EXPECT_TRUE(writer.ProcessOnce(t0 + 1500ms));
  EXPECT_EQ(buffer->Count(), 0);
  const std::string text = test::ReadFileBytes(file);
  EXPECT_EQ(text.find("H\r\n", 1), std::string::npos) << "one header only";
  EXPECT_NE(text.find("s2\r\nm0\r\n"), std::string::npos) << "no empty line between batches of one writer";
  EXPECT_EQ(text.substr(text.size() - 5), "m11\r\n");
}

// Notices as the main thread receives them, through a dispatcher the test pumps.
struct TNoticeLog {
  TNoticeLog()
      : handler(std::make_shared<const TLogNoticeHandler>(
            [this](const TLogNotice& n) { notices.push_back(n); })) {}
  std::vector<TLogNotice> Pump() {
    dispatcher.PumpOnce();
    return notices;
  }
  TManualDispatcher dispatcher;
  std::vector<TLogNotice> notices;
  std::shared_ptr<const TLogNoticeHandler> handler;
};

// A write that lets `budget` bytes through in all and then fails as a full disk does: first a
// short write, then an error.
struct TBudgetWrite {
  std::shared_ptr<size_t> budget = std::make_shared<size_t>(0);
  TWriteFn Fn() const {
    return [budget = budget](int fd, const void* data, size_t size) -> ssize_t {
      if (*budget == 0) {
        errno = ENOSPC;
        return -1;
      }
      const size_t n = std::min(size, *budget);
      *budget -= n;
      return ::write(fd, data, n);
    };
  }
};

// Wherever a batch breaks off, the file keeps its whole lines only, the header and the empty line
// between runs go in once, and the lost lines are counted when the file takes lines again.
TEST(CsvWriter, ABatchCutShortKeepsOnlyItsWholeLines) {
  struct Case {
    const char* name;
    const char* before;  // the file's text before the run; null: no file
    size_t budget;       // bytes the full disk lets through
    const char* afterFailure;
    const char* afterResume;
    int64_t lost;
  };
  const Case cases[] = {
      {"inside the header", nullptr, 2, "", "Head\r\nb0\r\n", 2},
      {"after the header", nullptr, 6, "Head\r\n", "Head\r\nb0\r\n", 2},
      {"inside a line", nullptr, 9, "Head\r\n", "Head\r\nb0\r\n", 2},
      {"before a line end", nullptr, 13, "Head\r\na0\r\n", "Head\r\na0\r\nb0\r\n", 1},
      {"after a line", nullptr, 10, "Head\r\na0\r\n", "Head\r\na0\r\nb0\r\n", 1},
      {"inside the empty line", "old\r\n", 1, "old\r\n", "old\r\n\r\nb0\r\n", 2},
      {"after the empty line", "old\r\n", 2, "old\r\n\r\n", "old\r\n\r\nb0\r\n", 2},
      {"inside the last line", "old\r\n", 9, "old\r\n\r\na0\r\n", "old\r\n\r\na0\r\nb0\r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "Graph1.csv";
    if (c.before) std::ofstream(file, std::ios::binary) << c.before;
    TNoticeLog notices;
    auto buffer = std::make_shared<TBuffer>();
    TThreadLog writer(buffer, "Head", file.string(), &notices.dispatcher, notices.handler);
    TBudgetWrite write;
    *write.budget = c.budget;
    writer.SetWrite(write.Fn());
    const auto t0 = TThreadLog::Clock::now() + 2s;

    AddLines(*buffer, "a", 2);
    EXPECT_TRUE(writer.ProcessOnce(t0));
    EXPECT_TRUE(writer.Failed());
    EXPECT_EQ(test::ReadFileBytes(file), c.afterFailure);
    ASSERT_EQ(notices.Pump().size(), 1u);
    EXPECT_EQ(notices.notices[0].Kind, TLogNotice::TKind::Failed);
    EXPECT_EQ(notices.notices[0].FileName, file.string());
    EXPECT_EQ(notices.notices[0].Reason, std::generic_category().message(ENOSPC));

    *write.budget = SIZE_MAX;
    buffer->Add("b0");
    EXPECT_TRUE(writer.ProcessOnce(t0 + kLogRetryDelay));
    EXPECT_FALSE(writer.Failed());
    EXPECT_EQ(test::ReadFileBytes(file), c.afterResume);
    ASSERT_EQ(notices.Pump().size(), 2u);
    EXPECT_EQ(notices.notices[1].Kind, TLogNotice::TKind::Resumed);
    EXPECT_EQ(notices.notices[1].FileName, file.string());
    EXPECT_EQ(notices.notices[1].LostLines, c.lost);
  }
}

// A file that cannot be opened (here a file stands where its folder should be) is told once;
// batches within the retry delay are dropped without touching the disk, even when the cause is
// gone, and the first one after it reaches the file.
TEST(CsvWriter, TellsOnceAndTriesAgainOnlyAfterTheRetryDelay) {
  TempDir dir;
  std::ofstream(dir / "blocker") << "x";
  const auto file = dir / "blocker/Log/Graph1.csv";
  TNoticeLog notices;
  auto buffer = std::make_shared<TBuffer>();
  TThreadLog writer(buffer, "H", file.string(), &notices.dispatcher, notices.handler);
  const auto t0 = TThreadLog::Clock::now();

  AddLines(*buffer, "x", 12);
  EXPECT_TRUE(writer.ProcessOnce(t0));
  AddLines(*buffer, "y", 12);
  EXPECT_TRUE(writer.ProcessOnce(t0 + 250ms));
  ASSERT_EQ(notices.Pump().size(), 1u);
  EXPECT_EQ(notices.notices[0].Kind, TLogNotice::TKind::Failed);
  EXPECT_EQ(notices.notices[0].Reason, std::generic_category().message(ENOTDIR));

  fs::remove(dir / "blocker");
  AddLines(*buffer, "z", 12);
  EXPECT_TRUE(writer.ProcessOnce(t0 + kLogRetryDelay - 1ms));
  EXPECT_EQ(buffer->Count(), 0) << "batches are taken and dropped";
  EXPECT_FALSE(fs::exists(dir / "blocker"));
  EXPECT_EQ(notices.Pump().size(), 1u);

  buffer->Add("w0");
  EXPECT_TRUE(writer.ProcessOnce(t0 + kLogRetryDelay + 1250ms));
  EXPECT_EQ(test::ReadFileBytes(file), "H\r\nw0\r\n");
  ASSERT_EQ(notices.Pump().size(), 2u);
  EXPECT_EQ(notices.notices[1].Kind, TLogNotice::TKind::Resumed);
  EXPECT_EQ(notices.notices[1].LostLines, 36);

  // A second failure is a new episode, told again.
  fs::remove(file);
  fs::remove(dir / "blocker/Log");
  fs::remove(dir / "blocker");
  std::ofstream(dir / "blocker") << "x";
  AddLines(*buffer, "v", 12);
  EXPECT_TRUE(writer.ProcessOnce(t0 + kLogRetryDelay + 1500ms));
  ASSERT_EQ(notices.Pump().size(), 3u);
  EXPECT_EQ(notices.notices[2].Kind, TLogNotice::TKind::Failed);
}

// Mounts a small tmpfs for the life of the object; Mounted() is false where that is not allowed
// (not root, or root without CAP_SYS_ADMIN as in a container), and Error() tells why.
class TSmallTmpfs {
 public:
  TSmallTmpfs(const fs::path& at, const char* size) : at_(at) {
    fs::create_directories(at_);
    mounted_ = ::mount("tarvelin-test", at_.c_str(), "tmpfs", 0, size) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~TSmallTmpfs() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string error_;
};

// Fills the file system with one file; returns its name.
fs::path FillUp(const fs::path& folder) {
  const fs::path filler = folder / "filler";
  std::ofstream out(filler, std::ios::binary);
  const std::string block(4096, 'f');
  while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {
  }
  return filler;
}

TEST(CsvWriter, AFullFileSystemLeavesNoTornLineAndLoggingResumes) {
  TempDir dir;
  TSmallTmpfs disk(dir / "disk", "size=64k");
  if (!disk.Mounted()) GTEST_SKIP() << "needs root with CAP_SYS_ADMIN to mount a tmpfs: " << disk.Error();
  const fs::path file = dir / "disk/Log/Graph1.csv";
  TNoticeLog notices;
  auto buffer = std::make_shared<TBuffer>();
  TThreadLog writer(buffer, "H", file.string(), &notices.dispatcher, notices.handler);
  auto t = TThreadLog::Clock::now();
  // Lines long enough that a batch runs past the free end of the file's last page.
  const std::string pad(90, 'p');
  std::vector<std::string> added;
  auto add = [&](int count) {
    for (int i = 0; i < count; ++i) {
      added.push_back("line" + std::to_string(added.size()) + ";" + pad);
      buffer->Add(added.back());
    }
  };

  add(10);
  EXPECT_TRUE(writer.ProcessOnce(t += 250ms));
  const fs::path filler = FillUp(dir / "disk");
  add(100);
  EXPECT_TRUE(writer.ProcessOnce(t += 250ms));
  EXPECT_TRUE(writer.Failed());
  add(10);
  EXPECT_TRUE(writer.ProcessOnce(t += 250ms));
  ASSERT_EQ(notices.Pump().size(), 1u);
  EXPECT_EQ(notices.notices[0].Kind, TLogNotice::TKind::Failed);
  EXPECT_EQ(notices.notices[0].Reason, std::generic_category().message(ENOSPC));
  EXPECT_EQ(notices.notices[0].FileName, file.string());

  fs::remove(filler);
  add(10);
  EXPECT_TRUE(writer.ProcessOnce(t += kLogRetryDelay));
  EXPECT_FALSE(writer.Failed());
  ASSERT_EQ(notices.Pump().size(), 2u);
  EXPECT_EQ(notices.notices[1].Kind, TLogNotice::TKind::Resumed);

  // Every line of the file is one of ours, whole, in order; the lost ones are the rest.
  const std::string text = test::ReadFileBytes(file);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    ASSERT_NE(end, std::string::npos) << "a line without its end at " << at;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "H");
  size_t next = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    while (next < added.size() && added[next] != lines[i]) ++next;
    ASSERT_LT(next, added.size()) << "not a whole line of ours, or out of order: " << lines[i];
    ++next;
  }
  EXPECT_GT(lines.size() - 1, 20u) << "the lines before the disk filled and after it was freed";
  EXPECT_EQ(lines.back(), added.back());
  EXPECT_EQ(int64_t(lines.size() - 1) + notices.notices[1].LostLines, int64_t(added.size()));
}

// Holds posted calls until the test runs them, and lets the test wait for the first one.
class THeldDispatcher final : public IDispatcher {
 public:
  void Post(std::function<void()> fn) override {
    {
      std::lock_guard lock(mutex_);
      held_.push_back(std::move(fn));
    }
    cv_.notify_all();
  }
  bool WaitForPost(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] { return !held_.empty(); });
  }
  void RunHeld() {
    std::vector<std::function<void()>> calls;
    {
      std::lock_guard lock(mutex_);
      calls.swap(held_);
    }
    for (auto& fn : calls) fn();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::function<void()>> held_;
};

// A notice travels to the main thread as a queued call; a log closed before it runs is not told.
TEST(CsvLog, NoticesReachTheMainThreadOnlyWhileTheLogLives) {
  TempDir dir;
  std::ofstream(dir / "blocker") << "x";
  for (const bool closeFirst : {false, true}) {
    SCOPED_TRACE(closeFirst);
    THeldDispatcher dispatcher;
    auto told = std::make_shared<std::vector<TLogNotice>>();
    auto log = std::make_unique<TLog>((dir / "blocker/g.csv").string(), "H", &dispatcher,
                                      [told](const TLogNotice& n) { told->push_back(n); });
    log->Resume();
    for (int i = 0; i < 10; ++i) log->Add("x");
    ASSERT_TRUE(dispatcher.WaitForPost(20s)) << "no notice was posted";
    EXPECT_TRUE(told->empty()) << "a notice ran off the main thread";
    if (closeFirst) log.reset();
    dispatcher.RunHeld();
    ASSERT_EQ(told->size(), closeFirst ? 0u : 1u);
    if (!closeFirst) {
      EXPECT_EQ((*told)[0].FileName, (dir / "blocker/g.csv").string());
    }
    log.reset();
  }
}

TEST(CsvLog, WritesHeaderOnceSeparatesRunsAndFlushesAtDestroy) {
  TempDir dir;
  const auto file = dir / "Log/OverallGraph.csv";
  {
    TLog log(file.string(), kCsvLogHeader);
    EXPECT_TRUE(log.IsSuspended());
    log.Add("dropped while off");
    log.Resume();
    EXPECT_FALSE(log.IsSuspended());
    for (int i = 0; i < 5; ++i) log.Add(std::string("a").append(std::to_string(i)));
    log.Add("");  // empty lines are never queued
  }               // destroyed within a second of the samples: they must still reach the file
  EXPECT_EQ(test::ReadFileBytes(file), std::string(kCsvLogHeader) + "\r\na0\r\na1\r\na2\r\na3\r\na4\r\n");
  {
    TLog log(file.string(), kCsvLogHeader);
    log.Resume();
    log.Add("b0");
  }
  EXPECT_EQ(test::ReadFileBytes(file),
            std::string(kCsvLogHeader) + "\r\na0\r\na1\r\na2\r\na3\r\na4\r\n\r\nb0\r\n");
}

TEST(CsvLog, SwitchingOffAndOnKeepsTheWriterAndAddsNoEmptyLine) {
  TempDir dir;
  const auto file = dir / "g.csv";
  {
    TLog log(file.string(), "H");
    log.Resume();
    const auto writer = log.Writer();
    for (int i = 0; i < 10; ++i) log.Add("a");
    // Ten lines go at the next poll.
    for (int i = 0; i < 100 && !fs::exists(file); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(file));
    log.Suspend();
    EXPECT_TRUE(log.IsSuspended());
    log.Add("lost");
    log.Resume();
    log.Add("b");
    EXPECT_EQ(log.Writer(), writer);
  }
  std::string expected = "H\r\n";
  for (int i = 0; i < 10; ++i) expected += "a\r\n";
  expected += "b\r\n";
  EXPECT_EQ(test::ReadFileBytes(file), expected);
}

TEST(CsvLog, AnotherLetterCaseIsAnotherFile) {
  TempDir dir;
  const auto upper = dir / "Graph1.csv";
  const auto lower = dir / "graph1.csv";
  {
    TLog log(upper.string(), "H");
    log.Resume();
    for (int i = 0; i < 10; ++i) log.Add("a");
    for (int i = 0; i < 100 && !fs::exists(upper); ++i) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(fs::exists(upper));

    auto writer = log.Writer();
    log.SetFileName((dir / "." / "Graph1.csv").string());  // the same file, spelled otherwise
    EXPECT_EQ(log.Writer(), writer);
    log.SetFileName(lower.string());
    EXPECT_NE(log.Writer(), writer);
    EXPECT_FALSE(log.IsSuspended());
    EXPECT_EQ(log.FileName(), lower.string());
    log.Add("b");
  }
  EXPECT_EQ(test::ReadFileBytes(lower), "H\r\nb\r\n");
  EXPECT_EQ(test::ReadFileBytes(upper).find('b'), std::string::npos);
}

// A writer replaced for a new file name is not waited for. A poll its body began before it was
// told to end may come after lines for the new file were queued: it takes none of them.
TEST(CsvLog, AReplacedWriterTakesNoLineMeantForTheNewFile) {
  TempDir dir;
  const auto before = dir / "a.csv";
  const auto after = dir / "b.csv";
  {
    TLog log(before.string(), "H");
    log.Resume();
    const auto replaced = log.Writer();
    log.SetFileName(after.string());
    ASSERT_TRUE(replaced->WaitFor(20s)) << "the replaced writer did not end";
    for (int i = 0; i < 10; ++i) log.Add("b" + std::to_string(i));
    // Its body cannot be held between its checkpoint and its poll, so the test makes the poll.
    EXPECT_FALSE(replaced->ProcessOnce(TThreadLog::Clock::now() + 2s));
    replaced->Flush();
    EXPECT_EQ(log.Writer()->FileName(), after.string());
  }
  EXPECT_FALSE(fs::exists(before));
  std::string expected = "H\r\n";
  for (int i = 0; i < 10; ++i) expected += "b" + std::to_string(i) + "\r\n";
  EXPECT_EQ(test::ReadFileBytes(after), expected);
}

TEST(CsvLog, ANewNameWhileOffKeepsLoggingOff) {
  TempDir dir;
  {
    TLog log((dir / "a.csv").string(), "H");
    log.SetFileName((dir / "b.csv").string());
    EXPECT_TRUE(log.IsSuspended());
    log.Add("x");
    log.Resume();
    log.Add("y");
  }
  EXPECT_FALSE(fs::exists(dir / "a.csv"));
  EXPECT_EQ(test::ReadFileBytes(dir / "b.csv"), "H\r\ny\r\n");
}

// At the close, a writer whose file system stalls past the logs' bound is let go: standard error
// counts the lines it held and those queued behind it, and none of them reaches the file later,
// when the stall ends. A writer replaced for a new file name and still held is waited for too; it
// answers only for its own batch.
TEST(CsvLog, AWriterStalledPastTheCloseBoundIsLetGoAndItsLinesAreCounted) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced);
    TempDir dir;
    const std::string stalledPath = (dir / "stalled.csv").string();
    const std::string nextPath = (dir / "next.csv").string();
    test::TStalledFile stalled(stalledPath);
    ASSERT_EQ(stalled.Error(), "");
    std::shared_ptr<TThreadLog> held;
    std::string errors;
    {
      TLog log(stalledPath, "H");
      log.Resume();
      held = log.Writer();
      for (int i = 0; i < 10; ++i) log.Add("held" + std::to_string(i));
      // Ten lines go at the next poll, which waits in the file's open.
      ASSERT_TRUE(test::WaitUntil([&] { return log.Queued() == 0; }, "the writer to take its batch"));
      if (replaced) log.SetFileName(nextPath);
      for (int i = 0; i < 3; ++i) log.Add("queued" + std::to_string(i));
      const std::vector<std::shared_ptr<TThreadLog>> writers = log.Writers();
      ASSERT_EQ(writers.size(), replaced ? 2u : 1u);
      EXPECT_NE(std::find(writers.begin(), writers.end(), held), writers.end());
      for (const auto& w : writers) {
        w->SetFlushOnEnd(true);
        w->Terminate();
      }
      ::testing::internal::CaptureStderr();
      const int64_t unwritten = JoinLogWriters(writers, TThreadLog::Clock::now(), 1s);
      errors = ::testing::internal::GetCapturedStderr();
      EXPECT_EQ(unwritten, replaced ? 10 : 13);
      EXPECT_TRUE(held->IsDetached());
    }  // the log goes while its writer is still held
    EXPECT_EQ(errors, "Tarvelin: " + std::string(replaced ? "10" : "13") +
                          " line(s) were not written to the CSV log \"" + stalledPath +
                          "\": its file did not take them within 1 s of the close\n");
    stalled.Release();
    ASSERT_TRUE(held->WaitFor(20s)) << "the writer let go never ended";
    EXPECT_EQ(stalled.Read(), "") << "lines told lost were written after all";
    if (replaced) {
      EXPECT_EQ(test::ReadFileBytes(nextPath), "H\r\nqueued0\r\nqueued1\r\nqueued2\r\n");
    }
  }
}

}  // namespace
}  // namespace tv

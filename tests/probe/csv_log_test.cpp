#include "probe/csv_log.h"
#include "support/file_bytes.h"
#include "support/slow_pipe.h"
#include "support/small_tmpfs.h"
#include "support/stalled_file.h"
#include "support/test_folder.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

TEST(CsvWriter, AFullFileSystemLeavesNoTornLineAndLoggingResumes) {
  TempDir dir;
  test::TSmallTmpfs disk(dir / "disk", "size=64k");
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
  const fs::path filler = test::FillUp(dir / "disk");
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

// Tells every writer of the log to end and write what is queued, and closes as the program does,
// letting go a writer still busy after `limit`; returns what standard error said.
std::string CloseAsTheProgramDoes(const TLog& log, std::chrono::milliseconds limit,
                                  int64_t* unwritten = nullptr) {
  const std::vector<std::shared_ptr<TThreadLog>> writers = log.Writers();
  for (const auto& w : writers) {
    w->SetFlushOnEnd(true);
    w->Terminate();
  }
  ::testing::internal::CaptureStderr();
  const int64_t count = JoinLogWriters(writers, TThreadLog::Clock::now(), limit);
  if (unwritten) *unwritten = count;
  return ::testing::internal::GetCapturedStderr();
}

// Lines the file refuses at the close are counted on standard error with the system's reason,
// whatever made the file refuse them, and the count names exactly the lines that are not in the
// file. The first batch leaves the file's last page with room for a line and a half: on a full
// disk one more line goes in, and the torn half is cut off.
TEST(CsvLog, TheCloseCountsTheLinesItsFileRefusedWithTheReason) {
  struct Case {
    const char* name;
    int error;
    size_t closeLinesTaken;
    std::function<void(const test::TSmallTmpfs& disk, const fs::path& at)> spoil;
  };
  const Case cases[] = {
      {"a full disk", ENOSPC, 1, [](const test::TSmallTmpfs&, const fs::path& at) { test::FillUp(at); }},
      {"a read-only folder", EROFS, 0,
       // A writer between its write and its close keeps the file system busy for a moment.
       [](const test::TSmallTmpfs& disk, const fs::path&) {
         ASSERT_TRUE(
             test::WaitUntil([&] { return disk.TurnReadOnly().empty(); }, "the disk to turn read-only"));
       }},
  };
  // 3 + 10 x 356 bytes fill the first page but for 533 bytes.
  const auto line = [](size_t i) {
    std::string l = "line" + std::to_string(i) + ";";
    l.resize(354, 'p');
    return l;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    test::TSmallTmpfs disk(dir / "disk", "size=64k");
    if (!disk.Mounted()) GTEST_SKIP() << "needs root with CAP_SYS_ADMIN to mount a tmpfs: " << disk.Error();
    const fs::path file = dir / "disk/Graph1.csv";
    TLog log(file.string(), "H");
    log.Resume();
    for (size_t i = 0; i < 10; ++i) log.Add(line(i));
    ASSERT_TRUE(
        test::WaitUntil([&] { return test::ReadFileBytes(file).size() == 3 + 10 * 356; }, "the first batch"));
    c.spoil(disk, dir / "disk");
    for (size_t i = 10; i < 15; ++i) log.Add(line(i));

    int64_t unwritten = 0;
    const std::string errors = CloseAsTheProgramDoes(log, test::kPatience, &unwritten);
    std::vector<std::string> expected = {"H"};
    for (size_t i = 0; i < 10 + c.closeLinesTaken; ++i) expected.push_back(line(i));
    EXPECT_EQ(test::CrLfLines(test::ReadFileBytes(file)), expected);
    EXPECT_EQ(test::ReadFileBytes(file).size(), 3 + (10 + c.closeLinesTaken) * 356) << "a torn line is left";
    const int64_t refused = 5 - int64_t(c.closeLinesTaken);
    EXPECT_EQ(unwritten, refused);
    EXPECT_EQ(errors, "Tarvelin: " + std::to_string(refused) + " line(s) were not written to the CSV log \"" +
                          file.string() + "\": " + std::generic_category().message(c.error) + "\n");
  }
}

// A write that lands its data and then waits until the test lets it return, from its second call
// on, as a write to a file system that stops answering may.
class TStallingWrite {
 public:
  TWriteFn Fn() {
    return [this](int fd, const void* data, size_t size) -> ssize_t {
      const ssize_t n = ::write(fd, data, size);
      std::unique_lock lock(mutex_);
      if (++calls_ < 2 || n <= 0) return n;
      landed_ = size_t(std::count(static_cast<const char*>(data), static_cast<const char*>(data) + n, '\n'));
      waiting_ = true;
      cv_.wait(lock, [&] { return released_; });
      return n;
    };
  }
  bool Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  // Lines the waiting call has put into the file.
  size_t Landed() {
    std::lock_guard lock(mutex_);
    return landed_;
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int calls_ = 0;
  bool waiting_ = false;
  bool released_ = false;
  size_t landed_ = 0;
};

// A writer let go at the close inside a write may or may not land the lines it was writing, so
// the count says "up to"; but only those: the lines of the pieces the file took before are not
// counted, and those after it and the ones queued behind it are never written. A pipe takes each
// piece whole, so it holds no torn line either.
TEST(CsvLog, AWriterLetGoInsideAWriteCountsOnlyWhatTheFileMayNotHaveTaken) {
  // 88 bytes a line with its end.
  const auto line = [](size_t i) {
    std::string l = "line" + std::to_string(i) + ";";
    l.resize(86, 'p');
    return l;
  };
  for (const bool pipe : {true, false}) {
    SCOPED_TRACE(pipe ? "a pipe read slowly" : "a file whose write stalls");
    TempDir dir;
    const std::string path = (dir / "g.csv").string();
    std::optional<test::TSlowPipe> slow;
    TStallingWrite stall;
    if (pipe) {
      slow.emplace(path);
      ASSERT_EQ(slow->Error(), "");
    }
    TLog log(path, "H");
    const std::shared_ptr<TThreadLog> writer = log.Writer();
    if (!pipe) writer->SetWrite(stall.Fn());
    log.Resume();
    std::vector<std::string> added;
    for (size_t i = 0; i < 100; ++i) {
      added.push_back(line(i));
      log.Add(added.back());
    }
    ASSERT_TRUE(test::WaitUntil([&] { return pipe ? slow->WriterWaits(::getpid()) : stall.Waiting(); },
                                "the writer to wait inside a write"));
    for (int i = 0; i < 3; ++i) log.Add("queued" + std::to_string(i));

    const std::string errors = CloseAsTheProgramDoes(log, 1s);
    // The pipe is read in one go: the writer cannot add to it meanwhile.
    const std::string atLetGo = pipe ? slow->Read() : test::ReadFileBytes(path);
    ASSERT_GE(atLetGo.size(), 2u);
    EXPECT_EQ(atLetGo.substr(atLetGo.size() - 2), "\r\n") << "a torn line";
    const size_t landed = pipe ? 0 : stall.Landed();
    size_t taken = 0;  // sample lines in the file when the writer was let go
    for (const std::string& l : test::CrLfLines(atLetGo)) taken += l == "H" ? 0 : 1;
    const size_t counted = 103 - (taken - landed);
    EXPECT_EQ(errors, "Tarvelin: up to " + std::to_string(counted) +
                          " line(s) were not written to the CSV log \"" + path +
                          "\": its file did not take them within 1 s of the close\n");

    // Let through, the write lands what it held, and the writer writes nothing more.
    if (!pipe) stall.Release();
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          if (pipe) slow->Read();
          return writer->IsFinished();
        },
        "the writer let go to end"));
    const std::string text = pipe ? slow->Read() : test::ReadFileBytes(path);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "a torn line";
    std::vector<std::string> lines = test::CrLfLines(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "H");
    lines.erase(std::remove(lines.begin(), lines.end(), "H"), lines.end());
    ASSERT_LE(lines.size(), added.size());
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), added.begin()))
        << "not the first lines, whole, in order";
    EXPECT_LE(lines.size() - (taken - landed), PIPE_BUF / 88)
        << "more than the one piece in flight came late";
  }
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
    ASSERT_TRUE(dispatcher.WaitForPost(test::kPatience)) << "no notice was posted";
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

// Lines lost while the file fails are counted once: by the notice that logging has resumed, or,
// where the file never came back before the close, by the close itself, with the reason.
TEST(CsvLog, LinesLostWhileTheFileFailsAreCountedOnceByTheResumptionOrByTheClose) {
  for (const bool comesBack : {false, true}) {
    SCOPED_TRACE(comesBack ? "the file comes back" : "the file never comes back");
    TempDir dir;
    std::ofstream(dir / "blocker") << "x";
    const std::string file = (dir / "blocker/g.csv").string();
    THeldDispatcher dispatcher;
    std::vector<TLogNotice> told;
    TLog log(file, "H", &dispatcher, [&told](const TLogNotice& n) { told.push_back(n); });
    log.Writer()->SetRetryDelay(std::chrono::milliseconds(0));
    log.Resume();
    for (int i = 0; i < 10; ++i) log.Add("lost" + std::to_string(i));
    ASSERT_TRUE(dispatcher.WaitForPost(test::kPatience)) << "the failure was not told";
    dispatcher.RunHeld();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].Kind, TLogNotice::TKind::Failed);
    if (comesBack) {
      fs::remove(dir / "blocker");
      fs::create_directory(dir / "blocker");
    }
    // A second batch while the box of the first failure is still up.
    for (int i = 0; i < 10; ++i) log.Add("second" + std::to_string(i));
    if (comesBack) {
      ASSERT_TRUE(dispatcher.WaitForPost(test::kPatience)) << "the resumption was not told";
      dispatcher.RunHeld();
      ASSERT_EQ(told.size(), 2u);
      EXPECT_EQ(told[1].Kind, TLogNotice::TKind::Resumed);
      EXPECT_EQ(told[1].LostLines, 10);
    }

    int64_t unwritten = -1;
    const std::string errors = CloseAsTheProgramDoes(log, test::kPatience, &unwritten);
    if (comesBack) {
      EXPECT_EQ(errors, "");
      EXPECT_EQ(unwritten, 0);
      std::string expected = "H\r\n";
      for (int i = 0; i < 10; ++i) expected += "second" + std::to_string(i) + "\r\n";
      EXPECT_EQ(test::ReadFileBytes(file), expected);
    } else {
      EXPECT_EQ(errors, "Tarvelin: 20 line(s) were not written to the CSV log \"" + file +
                            "\": " + std::generic_category().message(ENOTDIR) + "\n");
      EXPECT_EQ(unwritten, 20);
    }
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
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(file); }, "the first lines"));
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
    ASSERT_TRUE(test::WaitUntil([&] { return fs::exists(upper); }, "the first lines"));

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
    ASSERT_TRUE(replaced->WaitFor(test::kPatience)) << "the replaced writer did not end";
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
    ASSERT_TRUE(held->WaitFor(test::kPatience)) << "the writer let go never ended";
    EXPECT_EQ(stalled.Read(), "") << "lines told lost were written after all";
    if (replaced) {
      EXPECT_EQ(test::ReadFileBytes(nextPath), "H\r\nqueued0\r\nqueued1\r\nqueued2\r\n");
    }
  }
}

}  // namespace
}  // namespace tv

// The program ended by one SIGTERM while the overall page's CSV log cannot take its last lines.
// Its file stalls, as on a file system that stops answering: a named pipe that nobody reads yet,
// so its writer waits in its open with the lines it took and more queue up behind them; or one
// read slowly, so that its writer waits inside a write. Or its file refuses them: the disk is full
// or the folder has turned read-only just before the close. A stall that ends past the joint time
// limit of the other threads costs no line; one that lasts past the logs' own bound, and a file
// that refuses lines, let the program end all the same, and standard error says how many lines of
// which file were not written, and why.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp.h"
#include "platform/worker.h"
#include "probe/csv_log.h"
#include "support/file_bytes.h"
#include "support/program_process.h"
#include "support/slow_pipe.h"
#include "support/small_tmpfs.h"
#include "support/stalled_file.h"
#include "support/test_folder.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using namespace std::chrono_literals;

// Every line of a log's text is whole: the header or a sample line of one of the two clusters,
// each ended; the test's own lines, which start with `own`, are left out. Returns the number of
// sample lines.
int ExpectWholeSampleLines(const std::string& text, char own = '\0') {
  if (text.empty()) return 0;
  EXPECT_TRUE(text.ends_with("\r\n")) << "a torn line";
  int samples = 0;
  for (const std::string& line : test::CrLfLines(text)) {
    if (line == kCsvLogHeader || (own != '\0' && line.rfind(own, 0) == 0)) continue;
    SCOPED_TRACE(line);
    ++samples;
    size_t fields = 1;
    for (const char c : line) fields += c == ';' ? 1 : 0;
    EXPECT_EQ(fields, 9u);
    const bool cluster = line.find(";RU1;") != std::string::npos || line.find(";RU2;") != std::string::npos;
    EXPECT_TRUE(cluster);
  }
  return samples;
}

// What standard error says about a log's lines not written: `count` is the number it names (0 when
// it says nothing), `text` the rest of its line after the file's name. Another log named fails
// the test.
struct TNotWritten {
  bool upTo = false;
  long long count = 0;
  std::string text;
};
TNotWritten NotWritten(const std::string& errors, const std::string& file) {
  TNotWritten told;
  const std::string name = " line(s) were not written to the CSV log \"" + file + "\"";
  for (size_t at = errors.find(" line(s) were not written"); at != std::string::npos;
       at = errors.find(" line(s) were not written", at + 1)) {
    EXPECT_EQ(errors.compare(at, name.size(), name), 0) << "another log lost lines: " << errors;
    EXPECT_EQ(told.count, 0) << "said twice: " << errors;
    const size_t from = errors.rfind("Tarvelin: ", at);
    if (from == std::string::npos) continue;
    std::string number = errors.substr(from + 10, at - from - 10);
    told.upTo = number.rfind("up to ", 0) == 0;
    if (told.upTo) number.erase(0, 6);
    told.count = std::strtoll(number.c_str(), nullptr, 10);
    const size_t end = errors.find('\n', at);
    told.text = errors.substr(at + name.size(), end == std::string::npos ? end : end - at - name.size());
  }
  return told;
}

// Two clusters on loopback, pinged from the start on the overall page and graph #1 and logged to
// Log/OverallGraph.csv and Log/Graph1.csv; no service is configured.
class ExitLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto probe = CreateIcmpHandle();
    TEchoReply reply;
    reply.Status = kStatusSentinel;
    if (probe->SendEcho(0x0100007Fu, reply, 64, 500) == 10009)
      GTEST_SKIP() << "the program cannot ping here, so it logs nothing: " << probe->FailureReason();

    settings = test::LoopbackPingingSettings();
    ASSERT_FALSE(settings.empty());
    std::filesystem::create_directories(folder.Dir() / "Log");
  }

  // The overall log's file is a pipe that stalls its writer's open until released.
  void StallTheOverallLog() {
    stalled = std::make_unique<test::TStalledFile>(overallPath);
    ASSERT_EQ(stalled->Error(), "");
  }

  // What the test does while the program runs.
  struct THooks {
    // Asked until it holds, once graph #1's log has lines; then the program is sent SIGTERM.
    std::function<bool(pid_t)> ready = [](pid_t) { return true; };
    // Called once the close has begun (the settings are saved).
    std::function<void()> closing = [] {};
    // Called all along, to read the overall log's pipe: a pipe holds only so much.
    std::function<void()> tend = [] {};
  };

  // Starts the program, ends it with one SIGTERM and waits for the end.
  void RunAndTerminate(const THooks& hooks) {
    test::WriteFileBytes(settingsPath, settings);
    const pid_t pid = test::StartProgram(
        [](const std::string& name) { return name.rfind("TARVELIN_", 0) == 0 || name == "QT_QPA_PLATFORM"; },
        {"TARVELIN_DIR=" + folder.Path(), "QT_QPA_PLATFORM=offscreen"}, errorsPath);
    ASSERT_GT(pid, 0);
    struct TReaper {
      pid_t pid;
      bool ended = false;
      ~TReaper() {
        if (ended) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    } reaper{pid};
    const auto tended = [&](const std::function<bool()>& condition) {
      return [&hooks, condition] {
        hooks.tend();
        return condition();
      };
    };

    ASSERT_TRUE(test::WaitUntil(tended([&] { return test::CatchesTerm(pid); }),
                                "the program to take over SIGTERM", 120s));
    // Graph #1's log is written: pinging works, and the overall page's writer began at the same
    // time.
    ASSERT_TRUE(test::WaitUntil(tended([&] { return test::ReadFileBytes(graphPath).size() > 100; }),
                                "the first lines of graph #1's log", 60s));
    ASSERT_TRUE(
        test::WaitUntil(tended([&] { return hooks.ready(pid); }), "the overall log to be ready", 60s));
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(test::WaitUntil(tended([&] { return test::ReadFileBytes(settingsPath) != settings; }),
                                "the close's save of the settings", 60s));
    hooks.closing();
    // A hang would wait here for ever; the limit is only a backstop far above any busy machine's
    // close.
    reaper.ended = test::WaitUntil(tended([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }),
                                   "the program to end after one request", 120s);
    ASSERT_TRUE(reaper.ended);
    errors = test::ReadFileBytes(errorsPath);
  }

  test::TTestFolder folder{"tv_exitlog"};
  const std::string settingsPath = folder.Path() + "/Tarvelin.json";
  const std::string overallPath = folder.Path() + "/Log/OverallGraph.csv";
  const std::string graphPath = folder.Path() + "/Log/Graph1.csv";
  const std::string errorsPath = folder.Path() + "/stderr.txt";
  std::string settings;
  std::unique_ptr<test::TStalledFile> stalled;
  int status = 0;
  std::string errors;  // the program's standard error
};

TEST_F(ExitLogTest, LinesQueuedBeforeTheCloseReachAFileThatStallsPastTheJointLimit) {
  StallTheOverallLog();
  if (HasFatalFailure()) return;
  THooks hooks;
  hooks.closing = [&] {
    std::this_thread::sleep_for(kWorkerJoinLimit + 1500ms);
    stalled->Release();
  };
  hooks.tend = [&] { stalled->Read(); };
  RunAndTerminate(hooks);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(errors.find("not written"), std::string::npos) << errors;

  // Every batch written to a pipe starts with the header (it is an empty file each time); the
  // rest are whole sample lines of the two clusters, each ended.
  const std::string& text = stalled->Read();
  ASSERT_EQ(text.rfind(std::string(kCsvLogHeader) + "\r\n", 0), 0u) << text;
  EXPECT_GE(ExpectWholeSampleLines(text), 1) << "the lines queued before the close never reached the file";
}

TEST_F(ExitLogTest, AFileStalledPastTheLogsBoundLetsTheProgramEndAndTellsTheLinesNotWritten) {
  StallTheOverallLog();
  if (HasFatalFailure()) return;
  THooks hooks;
  hooks.tend = [&] { stalled->Read(); };
  RunAndTerminate(hooks);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(stalled->Read(), "") << "the writer never got past the file's open";
  // It was let go in the open, before any write: the count is exact.
  const TNotWritten told = NotWritten(errors, overallPath);
  EXPECT_FALSE(told.upTo) << errors;
  EXPECT_GE(told.count, 1) << errors;
  EXPECT_EQ(told.text, ": its file did not take them within 10 s of the close") << errors;
  // Only the stalled log lost lines; graph #1's file ends with a whole line.
  ExpectWholeSampleLines(test::ReadFileBytes(graphPath));
}

// The overall log's file is read slowly (100 bytes a second from the first byte, through a pipe
// of one page), and the samples come every 100 ms: its writer soon waits inside a write, with
// more in the pipe than the test reads before the logs' bound passes, and is let go there at the
// close. Whether that write lands is unknown, so standard error counts "up to" so many lines; a
// pipe takes each write whole, so it holds no torn line.
TEST_F(ExitLogTest, AWriterLetGoInsideAWriteToASlowFileTellsUpToHowManyLinesWereNotWritten) {
  test::TSlowPipe slow(overallPath);
  ASSERT_EQ(slow.Error(), "");
  test::ReplaceAll(settings, "delays: [500,", "delays: [100,");
  std::optional<std::chrono::steady_clock::time_point> first;
  THooks hooks;
  hooks.tend = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (!first && slow.Unread() > 0) first = now;
    if (!first) return;
    const size_t allowed =
        size_t(std::chrono::duration_cast<std::chrono::milliseconds>(now - *first).count()) / 10;
    if (allowed > slow.Text().size()) slow.Read(allowed - slow.Text().size());
  };
  // 1500 bytes take 15 s to read: the write cannot get through within the bound of 10 s.
  hooks.ready = [&](pid_t pid) { return slow.WriterWaits(pid) && slow.Unread() > 1500; };
  RunAndTerminate(hooks);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const TNotWritten told = NotWritten(errors, overallPath);
  EXPECT_TRUE(told.upTo) << errors;
  EXPECT_GE(told.count, 1) << errors;
  EXPECT_EQ(told.text, ": its file did not take them within 10 s of the close") << errors;
  EXPECT_GE(ExpectWholeSampleLines(slow.Read()), 1);
}

// The overall log's file refuses the lines of the close: right after a batch, its disk is filled
// (and the rest of its last page taken by a line of the test's own) or its folder turned
// read-only, and SIGTERM comes 0.7 s later, before the writer's next batch is due. Nothing reaches
// the file after that, and standard error counts the lines with the system's reason.
TEST_F(ExitLogTest, AFileThatRefusesTheLastLinesHasThemCountedWithTheReason) {
  struct Case {
    const char* name;
    int error;
    std::function<void(const test::TSmallTmpfs& disk, const std::string& file)> spoil;
  };
  const Case cases[] = {
      {"a full disk", ENOSPC,
       [&](const test::TSmallTmpfs&, const std::string& file) {
         test::FillUp(folder.Dir() / "disk");
         const size_t room = (4096 - test::ReadFileBytes(file).size() % 4096) % 4096;
         if (room >= 2)
           std::ofstream(file, std::ios::binary | std::ios::app) << std::string(room - 2, '#') << "\r\n";
       }},
      {"a read-only folder", EROFS,
       // A writer between its write and its close keeps the file system busy for a moment.
       [](const test::TSmallTmpfs& disk, const std::string&) {
         ASSERT_TRUE(
             test::WaitUntil([&] { return disk.TurnReadOnly().empty(); }, "the disk to turn read-only"));
       }},
  };
  // "%s/disk/OverallGraph.csv"
  test::ReplaceAll(settings, "JXMvTG9nL092ZXJhbGxHcmFwaC5jc3Y=", "JXMvZGlzay9PdmVyYWxsR3JhcGguY3N2");
  const std::string file = folder.Path() + "/disk/OverallGraph.csv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder.Dir() / "Log");
    std::filesystem::remove(settingsPath);
    test::TSmallTmpfs disk(folder.Dir() / "disk", "size=1m");
    if (!disk.Mounted()) GTEST_SKIP() << "needs root with CAP_SYS_ADMIN to mount a tmpfs: " << disk.Error();
    std::string refused;  // the file when it began to refuse lines
    size_t seen = 0;
    THooks hooks;
    hooks.ready = [&](pid_t) {
      const size_t size = test::ReadFileBytes(file).size();
      if (seen == 0 || size == seen) {
        seen = size;
        return false;
      }
      c.spoil(disk, file);
      refused = test::ReadFileBytes(file);
      std::this_thread::sleep_for(700ms);
      return true;
    };
    RunAndTerminate(hooks);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::ReadFileBytes(file), refused) << "lines reached the file after it refused them";
    EXPECT_GE(ExpectWholeSampleLines(refused, '#'), 1);
    const TNotWritten told = NotWritten(errors, file);
    EXPECT_FALSE(told.upTo) << errors;
    EXPECT_GE(told.count, 1) << errors;
    EXPECT_EQ(told.text, ": " + std::generic_category().message(c.error)) << errors;
  }
}

}  // namespace
}  // namespace tv

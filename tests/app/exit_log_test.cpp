// The program ended by one SIGTERM while the overall page's CSV log stalls, as on a file system
// that stops answering: the log's file is a named pipe that nobody reads yet, so its writer waits
// in its open with the lines it took and more queue up behind them. A stall that ends past the
// joint time limit of the other threads costs no line; one that lasts past the logs' own bound
// lets the program end all the same, and standard error says how many lines of which file were
// not written.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp.h"
#include "platform/worker.h"
#include "probe/csv_log.h"
#include "support/file_bytes.h"
#include "support/program_process.h"
#include "support/stalled_file.h"
#include "support/test_folder.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> CsvLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < text.size();) {
    const size_t end = text.find("\r\n", from);
    if (end == std::string::npos) {
      lines.push_back(text.substr(from));  // cut short: no line end
      break;
    }
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

// Two clusters on loopback, pinged from the start on the overall page and graph #1 and logged to
// Log/OverallGraph.csv (the stalled file) and Log/Graph1.csv; no service is configured.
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
    test::WriteFileBytes(settingsPath, settings);
    std::filesystem::create_directories(folder.Dir() / "Log");
    stalled = std::make_unique<test::TStalledFile>(stalledPath);
    ASSERT_EQ(stalled->Error(), "");
  }

  // Starts the program, ends it with one SIGTERM once both logs have lines, calls `closing` once
  // the close has begun (the settings are saved), and waits for the end, reading the stalled
  // file meanwhile.
  void RunAndTerminate(const std::function<void()>& closing) {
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

    ASSERT_TRUE(
        test::WaitUntil([&] { return test::CatchesTerm(pid); }, "the program to take over SIGTERM", 120s));
    // Graph #1's log is written: pinging works, and the overall page's writer, which began at
    // the same time, is held in its file's open with its first batch.
    ASSERT_TRUE(test::WaitUntil([&] { return test::ReadFileBytes(graphPath).size() > 100; },
                                "the first lines of graph #1's log", 60s));
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(test::WaitUntil([&] { return test::ReadFileBytes(settingsPath) != settings; },
                                "the close's save of the settings", 60s));
    closing();
    // A hang would wait here for ever; the limit is only a backstop far above any busy machine's
    // close.
    reaper.ended = test::WaitUntil(
        [&] {
          stalled->Read();  // a pipe holds only so much
          return ::waitpid(pid, &status, WNOHANG) == pid;
        },
        "the program to end after one request", 120s);
    ASSERT_TRUE(reaper.ended);
    stalled->Read();
    errors = test::ReadFileBytes(errorsPath);
  }

  test::TTestFolder folder{"tv_exitlog"};
  const std::string settingsPath = folder.Path() + "/Tarvelin.json";
  const std::string stalledPath = folder.Path() + "/Log/OverallGraph.csv";
  const std::string graphPath = folder.Path() + "/Log/Graph1.csv";
  const std::string errorsPath = folder.Path() + "/stderr.txt";
  std::string settings;
  std::unique_ptr<test::TStalledFile> stalled;
  int status = 0;
  std::string errors;  // the program's standard error
};

TEST_F(ExitLogTest, LinesQueuedBeforeTheCloseReachAFileThatStallsPastTheJointLimit) {
  RunAndTerminate([&] {
    std::this_thread::sleep_for(kWorkerJoinLimit + 1500ms);
    stalled->Release();
  });
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(errors.find("not written"), std::string::npos) << errors;

  // Every batch written to a pipe starts with the header (it is an empty file each time); the
  // rest are whole sample lines of the two clusters, each ended.
  const std::string& text = stalled->Read();
  ASSERT_EQ(text.rfind(std::string(kCsvLogHeader) + "\r\n", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  int samples = 0;
  for (const std::string& line : CsvLines(text)) {
    if (line == kCsvLogHeader) continue;
    SCOPED_TRACE(line);
    ++samples;
    size_t fields = 1;
    for (const char c : line) fields += c == ';' ? 1 : 0;
    EXPECT_EQ(fields, 9u);
    const bool cluster = line.find(";RU1;") != std::string::npos || line.find(";RU2;") != std::string::npos;
    EXPECT_TRUE(cluster);
  }
  EXPECT_GE(samples, 1) << "the lines queued before the close never reached the file";
}

TEST_F(ExitLogTest, AFileStalledPastTheLogsBoundLetsTheProgramEndAndTellsTheLinesNotWritten) {
  RunAndTerminate([] {});
  if (HasFatalFailure()) return;
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(stalled->Read(), "") << "the writer never got past the file's open";
  const std::string told = " line(s) were not written to the CSV log \"" + stalledPath + "\"";
  const size_t at = errors.find(told);
  ASSERT_NE(at, std::string::npos) << errors;
  const size_t from = errors.rfind("Tarvelin: ", at);
  ASSERT_NE(from, std::string::npos) << errors;
  const long long count = std::strtoll(errors.c_str() + from + 10, nullptr, 10);
  EXPECT_GE(count, 1) << errors;
  // Only the stalled log lost lines; graph #1's file ends with a whole line.
  EXPECT_EQ(errors.find("not written", at + told.size()), std::string::npos) << errors;
  const std::string graph = test::ReadFileBytes(graphPath);
  ASSERT_GE(graph.size(), 2u);
  EXPECT_EQ(graph.substr(graph.size() - 2), "\r\n");
}

}  // namespace
}  // namespace tv

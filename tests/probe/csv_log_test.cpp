#include "probe/csv_log.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using TempDir = test::TTestFolder;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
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

  for (int i = 0; i < 3; ++i) buffer->Add("s" + std::to_string(i));
  EXPECT_FALSE(writer.ProcessOnce(t0 + 250ms));
  EXPECT_FALSE(writer.ProcessOnce(t0 + 1000ms));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(writer.ProcessOnce(t0 + 1250ms));
  EXPECT_EQ(ReadFile(file), "H\r\ns0\r\ns1\r\ns2\r\n");

  // Twelve lines do not wait for the second to pass.
  for (int i = 0; i < 12; ++i) buffer->Add("m" + std::to_string(i));
  EXPECT_TRUE(writer.ProcessOnce(t0 + 1500ms));
  EXPECT_EQ(buffer->Count(), 0);
  const std::string text = ReadFile(file);
  EXPECT_EQ(text.find("H\r\n", 1), std::string::npos) << "one header only";
  EXPECT_NE(text.find("s2\r\nm0\r\n"), std::string::npos) << "no empty line between batches of one writer";
  EXPECT_EQ(text.substr(text.size() - 5), "m11\r\n");
}

TEST(CsvWriter, DiscardsSilentlyOnceAnOutputErrorHappened) {
  TempDir dir;
  std::ofstream(dir / "blocker") << "x";  // a file where a folder should be
  auto buffer = std::make_shared<TBuffer>();
  TThreadLog writer(buffer, "H", (dir / "blocker/sub/Graph1.csv").string());
  const auto t0 = TThreadLog::Clock::now();
  for (int i = 0; i < 12; ++i) buffer->Add("x");
  EXPECT_TRUE(writer.ProcessOnce(t0));
  EXPECT_TRUE(writer.Failed());
  for (int i = 0; i < 12; ++i) buffer->Add("y");
  EXPECT_TRUE(writer.ProcessOnce(t0 + 250ms));
  EXPECT_EQ(buffer->Count(), 0) << "batches are taken and dropped";
  EXPECT_FALSE(fs::exists(dir / "blocker/sub"));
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
    for (int i = 0; i < 5; ++i) log.Add("a" + std::to_string(i));
    log.Add("");  // empty lines are never queued
  }               // destroyed within a second of the samples: they must still reach the file
  EXPECT_EQ(ReadFile(file), std::string(kCsvLogHeader) + "\r\na0\r\na1\r\na2\r\na3\r\na4\r\n");
  {
    TLog log(file.string(), kCsvLogHeader);
    log.Resume();
    log.Add("b0");
  }
  EXPECT_EQ(ReadFile(file), std::string(kCsvLogHeader) + "\r\na0\r\na1\r\na2\r\na3\r\na4\r\n\r\nb0\r\n");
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
  EXPECT_EQ(ReadFile(file), expected);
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
  EXPECT_EQ(ReadFile(lower), "H\r\nb\r\n");
  EXPECT_EQ(ReadFile(upper).find('b'), std::string::npos);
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
  EXPECT_EQ(ReadFile(dir / "b.csv"), "H\r\ny\r\n");
}

}  // namespace
}  // namespace tv

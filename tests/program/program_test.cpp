// The program object without a window: the page rules, the automatic start, resetting
// statistics and the settings round trip, on a scripted network and the manual dispatcher.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "probe/probe_fakes.h"
#include "program/program.h"
#include "settings/language.h"
#include "settings/program_settings.h"
#include "settings/settings_keys.h"
#include "support/fake_icmp.h"
#include "support/file_bytes.h"
#include "support/program_settings_reset.h"
#include "support/scripted_prompt.h"
#include "support/stalled_file.h"
#include "support/test_folder.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using testing::FakeIcmpFactory;
using testing::FakeNetwork;
using testing::FakeResolver;
using testing::Ip;

class FakeHooks : public IMainWindowHooks {
 public:
  IChartAxis* PageBottomAxis(int page) override { return &axes[page]; }
  int ActivePage() const override { return active; }
  void OnPingResult(int, int) override {}
  void ShowPingCounters(int, int) override {}
  IListView* PageTracerList(int page) override { return &hops[page]; }
  std::unique_ptr<ISeries> CreateSeries(int, TSeriesRole, int, const std::string&, TColor) override {
    return std::make_unique<testing::FakeSeries>();
  }
  testing::FakeAxis axes[kPageCount];
  testing::FakeListView hops[kPageCount];
  int active = 0;
};

// Makes a log's file unwritable by giving its name to a folder, and writable again. What reached
// the file before it failed is put aside, so that every line that was written can be counted.
class TLogBlocker {
 public:
  explicit TLogBlocker(std::string file) : file_(std::move(file)), kept_(file_ + ".kept") {
    std::filesystem::create_directories(kept_);
  }
  void Block() {
    // With lines still queued, the writer may create the file again between the two steps.
    while (!std::filesystem::is_directory(file_)) {
      if (std::filesystem::exists(file_)) std::filesystem::rename(file_, KeptFile(keptCount_++));
      std::error_code ec;
      if (!std::filesystem::create_directory(file_, ec) && !std::filesystem::exists(file_))
        throw std::filesystem::filesystem_error("cannot block the log", file_, ec);
    }
  }
  void Unblock() { std::filesystem::remove(file_); }
  // The lines of the file and of what was put aside that are one of the texts.
  int CountLines(const std::vector<std::string>& texts) const {
    std::vector<std::string> files{file_};
    for (int i = 0; i < keptCount_; ++i) files.push_back(KeptFile(i));
    int count = 0;
    for (const std::string& f : files) {
      const std::string text = std::filesystem::is_regular_file(f) ? test::ReadFileBytes(f) : std::string();
      for (size_t from = 0; from < text.size();) {
        const size_t end = std::min(text.find("\r\n", from), text.size());
        if (std::find(texts.begin(), texts.end(), text.substr(from, end - from)) != texts.end()) ++count;
        from = end + 2;
      }
    }
    return count;
  }

 private:
  std::string KeptFile(int i) const { return kept_ + "/" + std::to_string(i) + ".csv"; }

  const std::string file_;
  const std::string kept_;
  int keptCount_ = 0;
};

// Every value of a model as "key=value" lines, walking the settings' key table.
class TKeyDump {
 public:
  template <class T>
  void Int(const std::string& path, const T& v, int64_t, int64_t) {
    Line(path, std::to_string(v));
  }
  template <class T>
  void LowByte(const std::string& path, const T& v, int64_t) {
    Line(path, std::to_string(v));
  }
  void Bool(const std::string& path, const bool& v) { Line(path, v ? "true" : "false"); }
  void Text(const std::string& path, const std::string& v) { Line(path, v); }
  void Base64Text(const std::string& path, const std::string& v) { Line(path, v); }
  void Color(const std::string& path, const TColor& v) { Line(path, std::to_string(v)); }
  template <class Span>
  void IntArray(const std::string& path, Span values, int64_t, int64_t) {
    for (size_t i = 0; i < values.size(); ++i)
      Line(path + "." + std::to_string(i), std::to_string(values[i]));
  }
  template <class Span>
  void BoolArray(const std::string& path, Span values) {
    for (size_t i = 0; i < values.size(); ++i)
      Line(path + "." + std::to_string(i), values[i] ? "true" : "false");
  }
  template <class Span>
  void ColorArray(const std::string& path, Span values) {
    for (size_t i = 0; i < values.size(); ++i)
      Line(path + "." + std::to_string(i), std::to_string(*values[i]));
  }
  void FontStyle(const std::string& path, const uint8_t& v) { Line(path, std::to_string(v)); }
  std::vector<std::string> lines;

 private:
  void Line(const std::string& path, const std::string& value) { lines.push_back(path + "=" + value); }
};

std::vector<std::string> KeyValues(const TSettingsModel& m) {
  TKeyDump dump;
  VisitSettingsKeys(m, dump);
  return dump.lines;
}

// A, B and C on the overall page; A follows graph page 1, B page 2, C page 3.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgramSettings();
    std::ofstream(folder + "/ClustersList.json")
        << "{\"system\": {\"version\": \"1.3\", \"date\": \"01.01.2030\"},\n \"clusters\": {\"list\": [\n"
           "  {\"name\": \"A\", \"place\": \"Test: A\", \"address\": \"a.test\", \"color\": \"#FF0000\", "
           "\"visible\": [0, 1], \"api\": \"\"},\n"
           "  {\"name\": \"B\", \"place\": \"Test: B\", \"address\": \"b.test\", \"color\": \"#00A000\", "
           "\"visible\": [0, 2], \"api\": \"\"},\n"
           "  {\"name\": \"C\", \"place\": \"Test: C\", \"address\": \"c.test\", \"color\": \"#0000FF\", "
           "\"visible\": [0, 3], \"api\": \"\"}]}}\n";
    for (int i = 1; i <= 3; ++i) {
      const uint32_t ip = Ip(192, 0, 2, i);
      net->SetRoute(ip, {.targetHop = 2, .rtt = 5 * i});
      resolver.hosts[std::string(1, char('a' + i - 1)) + ".test"] = {{ip, "192.0.2." + std::to_string(i)}};
    }
  }
  void TearDown() override {
    program.reset();
    dispatcher.DropAll();
    test::ResetProgramSettings();
  }

  TProgram& Open() {
    program.reset();
    TProgramOptions o;
    o.Folder = folder;
    o.Settings = &ProgramSettings;
    o.Dispatcher = &dispatcher;
    o.Prompt = &prompt;
    o.Icmp = FakeIcmpFactory(net);
    o.Resolver = &resolver;
    o.Services = services;
    o.OnlineFetch = [this](const std::string& url, const std::shared_ptr<THttpCancel>&) {
      std::lock_guard lock(fetchMutex);
      fetched.push_back(url);
      return std::string();
    };
    o.Catalogues = [](const std::string& f) {
      return TCatalogueSources{[f] { return LoadLocalClustersList(f); }, [] { return TJsonParseResult(); },
                               [] { return TJsonParseResult(); }};
    };
    program = std::make_unique<TProgram>(std::move(o), TProgramViews{&hooks, &messages, &metrics, &panels});
    program->LoadSettings();
    program->CreateClusters();
    program->OpenTables();
    program->StartBackground();
    return *program;
  }
  bool PingRunning(int cluster, int page) {
    return !program->Clusters()[size_t(cluster)]->PingThreads[page]->IsSuspended();
  }
  bool TracerRunning(int cluster, int page) {
    return !program->Clusters()[size_t(cluster)]->Tracers[page]->IsSuspended();
  }
  // Closes the program, whose log writers write what is still queued before it is gone.
  void Close() { program.reset(); }

  test::TTestFolder dir{"tv_program"};
  std::string folder = dir.Path();
  std::shared_ptr<FakeNetwork> net = std::make_shared<FakeNetwork>();
  FakeResolver resolver;
  TManualDispatcher dispatcher;
  test::TScriptedPrompt prompt;
  std::mutex fetchMutex;
  std::vector<std::string> fetched;  // every online-count address asked for
  FakeHooks hooks;
  testing::FakeMessageView messages;
  testing::FakeListView metrics;
  testing::FakeStatusPanels panels;
  IStartupServices* services = nullptr;
  std::unique_ptr<TProgram> program;
};

TEST_F(ProgramTest, AGraphPageFollowsExactlyOneCluster) {
  TProgram& p = Open();
  ASSERT_EQ(p.Clusters().size(), 3u);
  EXPECT_EQ(p.CheckedClusterCount(0), 3);
  EXPECT_EQ(p.FollowedCluster(2), 1);
  // Never left without its cluster.
  EXPECT_FALSE(p.SetClusterShown(2, 1, false));
  EXPECT_EQ(p.FollowedCluster(2), 1);
  // Checking another one moves the page over, threads included.
  p.StartPage(2);
  EXPECT_TRUE(PingRunning(1, 2));
  EXPECT_TRUE(TracerRunning(1, 2));
  EXPECT_TRUE(p.SetClusterShown(2, 2, true));
  EXPECT_EQ(p.CheckedClusterCount(2), 1);
  EXPECT_EQ(p.FollowedCluster(2), 2);
  EXPECT_FALSE(PingRunning(1, 2));
  EXPECT_FALSE(TracerRunning(1, 2));
  EXPECT_TRUE(PingRunning(2, 2));
  EXPECT_TRUE(TracerRunning(2, 2));
  p.StopPage(2);
  EXPECT_FALSE(p.PageRunning(2));
  EXPECT_FALSE(PingRunning(2, 2));
  // Route tracing off: only the ping thread runs.
  ProgramSettings.TracerListEnable[3] = false;
  p.StartPage(3);
  EXPECT_TRUE(PingRunning(2, 3));
  EXPECT_FALSE(TracerRunning(2, 3));
}

TEST_F(ProgramTest, TheOverallPageStopsWithItsLastCluster) {
  TProgram& p = Open();
  p.StartPage(0);
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(PingRunning(c, 0)) << c;
  bool stopped = true;
  EXPECT_TRUE(p.SetClusterShown(0, 0, false, &stopped));
  EXPECT_FALSE(stopped);
  EXPECT_FALSE(PingRunning(0, 0));
  EXPECT_TRUE(p.SetClusterShown(0, 1, false, &stopped));
  EXPECT_FALSE(stopped);
  EXPECT_TRUE(p.PageRunning(0));
  EXPECT_TRUE(p.SetClusterShown(0, 2, false, &stopped));
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(p.PageRunning(0));
  EXPECT_FALSE(PingRunning(2, 0));
}

TEST_F(ProgramTest, AutoStartNamesTheMarkedPagesOnlyWhenOn) {
  ProgramSettings.AutoStartPlotters = {false, false, true, false, true, false};
  ProgramSettings.AutoStartEnable = true;
  // The values in effect are the defaults of a first run.
  TProgram& p = Open();
  EXPECT_EQ(p.AutoStartPages(), (std::vector<int>{2, 4}));
  ProgramSettings.AutoStartEnable = false;
  EXPECT_TRUE(p.AutoStartPages().empty());
}

TEST_F(ProgramTest, ResetClearsAPageAndKeepsItSampling) {
  ProgramSettings.Delays[1] = 20;
  TProgram& p = Open();
  p.StartPage(1);
  TPingInfo& info = *p.Clusters()[0]->PingInfo[1];
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return info.Sent > 2; }, test::kPatience));
  p.ResetStatistics(1);
  EXPECT_EQ(info.Sent, 0);
  EXPECT_EQ(info.Lost, 0);
  EXPECT_TRUE(p.PageRunning(1));
  EXPECT_TRUE(dispatcher.PumpUntil([&] { return info.Sent > 0; }, test::kPatience));
  // The overall page's reset also empties its tables.
  p.StartPage(0);
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return p.Clusters()[2]->PingInfo[0]->Sent > 0; }, test::kPatience));
  p.ResetStatistics(0);
  EXPECT_EQ(p.Clusters()[2]->PingInfo[0]->Sent, 0);
  EXPECT_EQ(messages.Count(), 0);
  EXPECT_EQ(metrics.rows.size(), 0u);
}

// Without an address of its own the online-count service is never asked, whatever the option
// says; the option itself is kept for when an address is given.
TEST_F(ProgramTest, OnlinePollingNeedsTheServiceAddress) {
  const struct {
    const char* value;  // nullptr: the variable is not set
    bool polls;
  } cases[] = {{nullptr, false}, {"", false}, {"http://127.0.0.1:9/", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(not set)");
    if (c.value) {
      setenv("TARVELIN_ONLINE_URL", c.value, 1);
    } else {
      unsetenv("TARVELIN_ONLINE_URL");
    }
    {
      std::lock_guard lock(fetchMutex);
      fetched.clear();
    }
    ProgramSettings.DownloadOnline = true;
    TProgram& p = Open();
    p.SetOnlinePolling(true);
    EXPECT_TRUE(ProgramSettings.DownloadOnline);
    EXPECT_EQ(p.Online()->IsRunning(), c.polls);
    if (c.polls) {
      ASSERT_TRUE(test::WaitUntil(
          [&] {
            std::lock_guard lock(fetchMutex);
            return !fetched.empty();
          },
          "the first online-count request"));
      std::lock_guard lock(fetchMutex);
      EXPECT_EQ(fetched[0], "http://127.0.0.1:9/pub/api/v2/qov_online.php?online=all");
    } else {
      dispatcher.PumpFor(std::chrono::milliseconds(200));
      std::lock_guard lock(fetchMutex);
      EXPECT_EQ(fetched, std::vector<std::string>());
    }
    p.SetOnlinePolling(false);
    EXPECT_FALSE(p.Online()->IsRunning());
    program.reset();
  }
  unsetenv("TARVELIN_ONLINE_URL");
}

TEST_F(ProgramTest, ChosenLogFileIsSavedAndTracingSwitchWaitsForTheStart) {
  TProgram& p = Open();
  p.SetLogFileName(4, folder + "/x/log.csv");
  EXPECT_EQ(p.LogFile(4), folder + "/x/log.csv");
  EXPECT_EQ(p.CaptureModel({}).Values.Logs[4].FileName, folder + "/x/log.csv");
  // A stopped page only keeps the switch; the start follows it.
  p.SetRouteTracing(3, false);
  EXPECT_FALSE(TracerRunning(2, 3));
  p.StartPage(3);
  EXPECT_FALSE(TracerRunning(2, 3));
  EXPECT_FALSE(p.TracingRuns(3));
  p.SetRouteTracing(3, true);
  EXPECT_TRUE(TracerRunning(2, 3));
  EXPECT_TRUE(p.TracingRuns(3));
  EXPECT_TRUE(p.LookupsRun(3));
  // The overall page has no tracer to switch.
  p.SetRouteTracing(0, false);
  EXPECT_TRUE(ProgramSettings.TracerListEnable[0]);
}

TEST_F(ProgramTest, ASaveThatFailsIsToldToTheUserInTheirLanguage) {
  for (const uint16_t language : {kLanguageEnglish, kLanguageRussian}) {
    SCOPED_TRACE(language);
    TProgram& p = Open();
    p.SetLanguage(language);
    // A folder where the file belongs: not even root can replace it with a file.
    std::filesystem::remove(folder + "/" + kSettingsFileName);
    std::filesystem::create_directory(folder + "/" + kSettingsFileName);
    prompt.Errors.clear();
    EXPECT_FALSE(p.SaveSettings({}));
    ASSERT_EQ(prompt.Errors.size(), 1u);
    EXPECT_EQ(prompt.Errors[0].rfind(language == kLanguageRussian ? "Не удалось сохранить настройки: "
                                                                  : "The settings could not be saved: ",
                                     0),
              0u)
        << prompt.Errors[0];
    std::filesystem::remove(folder + "/" + kSettingsFileName);
  }
}

TEST_F(ProgramTest, SettingsComeBackThroughTheFile) {
  TProgram& first = Open();
  ProgramSettings.Delays[3] = 250;
  ProgramSettings.XScales[2] = 7;
  ProgramSettings.YScales[4] = false;
  ProgramSettings.UserYScaleInterval[4] = 333;
  ProgramSettings.Labels[0] = true;
  ProgramSettings.SortField = 4;
  ProgramSettings.FontName = "Some Font";
  ProgramSettings.FontStyle = 5;
  ProgramSettings.PingTimeout = 900;
  ProgramSettings.TracingAttemptCount = 5;
  ProgramSettings.TracerGetDns[5] = false;
  first.SetLoggingEnabled(true);
  first.SetPageLogEnabled(2, false);
  first.SetLanguage(kLanguageRussian);
  ASSERT_TRUE(first.SetClusterShown(2, 0, true));
  TWindowState window;
  window.WindowLeft = 12;
  window.GraphHeight[4] = 123;
  window.TracerColumnsWidth[5][2] = 77;
  const TSettingsModel saved = first.CaptureModel(window);
  ASSERT_TRUE(first.SaveSettings(window));
  program.reset();
  test::ResetProgramSettings();

  TProgram& second = Open();
  EXPECT_FALSE(second.CenterOnShow());
  const TSettingsModel read = second.CaptureModel(window);
  // Every key of the table, so that a failure names it.
  EXPECT_EQ(KeyValues(read), KeyValues(saved));
  EXPECT_TRUE(read == saved);
  EXPECT_EQ(ProgramSettings.Delays[3].load(), 250);
  EXPECT_EQ(ProgramSettings.XScales[2], 7);
  EXPECT_EQ(ProgramSettings.PingTimeout.load(), 900);
  EXPECT_EQ(LanguageIndex.load(), kLanguageRussian);
  EXPECT_FALSE(ProgramSettings.Logs[2].Enable);
  // Graph page 2 now follows A instead of B.
  EXPECT_EQ(second.FollowedCluster(2), 0);
  EXPECT_TRUE(prompt.Errors.empty());
}

// A name chosen in the save dialog is a file name as it is, whatever characters it holds; only
// the folder template of the defaults expands, in either separator.
TEST_F(ProgramTest, LogFileNamesComeBackAsChosenAndTheWritersUseThem) {
  const std::string chosen[] = {folder + "/Log/100%sure.csv", folder + "/Log/a\\b.csv",
                                folder + "/Журнал/Пинг.csv", folder + "/%s/c.csv"};
  ProgramSettings.Logs[4].FileName = "%s\\Log\\Graph4.csv";
  ProgramSettings.Logs[5].FileName = "%s/Log/Graph5.csv";
  {
    TProgram& first = Open();
    first.SetLoggingEnabled(true);
    for (int page = 0; page < 4; ++page) {
      first.SetLogFileName(page, chosen[page]);
      first.Log(page)->SetFileName(chosen[page]);
    }
    ASSERT_TRUE(first.SaveSettings({}));
  }
  program.reset();
  test::ResetProgramSettings();

  TProgram& second = Open();
  const std::string expected[] = {
      chosen[0], chosen[1], chosen[2], chosen[3], folder + "/Log/Graph4.csv", folder + "/Log/Graph5.csv"};
  for (int page = 0; page < kPageCount; ++page) {
    SCOPED_TRACE(page);
    EXPECT_EQ(second.LogFile(page), expected[page]);
    EXPECT_EQ(second.Log(page)->FileName(), expected[page]);
  }
  // The templates themselves are saved again as they were read.
  EXPECT_EQ(second.CaptureModel({}).Values.Logs[4].FileName, "%s\\Log\\Graph4.csv");
  EXPECT_EQ(second.CaptureModel({}).Values.Logs[5].FileName, "%s/Log/Graph5.csv");
  for (int page = 0; page < kPageCount; ++page) second.Log(page)->Add("line;" + std::to_string(page));
  program.reset();
  for (int page = 0; page < kPageCount; ++page) {
    SCOPED_TRACE(expected[page]);
    EXPECT_EQ(test::ReadFileBytes(expected[page]),
              std::string(kCsvLogHeader) + "\r\nline;" + std::to_string(page) + "\r\n");
  }
  EXPECT_FALSE(std::filesystem::exists(folder + "/Log/a/b.csv"));
  EXPECT_TRUE(prompt.Errors.empty());
}

// The log's file sits below a file, so it cannot be written, until the test removes that file.
TEST_F(ProgramTest, AnUnwritableLogIsToldInTheUsersLanguageAndSoIsItsResumption) {
  for (const uint16_t language : {kLanguageEnglish, kLanguageRussian}) {
    SCOPED_TRACE(language);
    TProgram& p = Open();
    p.SetLanguage(language);
    const std::string blocker = folder + "/blocker";
    std::filesystem::remove_all(blocker);  // the round before left a folder there
    std::ofstream(blocker) << "x";
    const std::string file = blocker + "/Graph1.csv";
    p.SetLogFileName(1, file);
    p.Log(1)->SetFileName(file);
    p.Log(1)->Writer()->SetRetryDelay(std::chrono::milliseconds(0));
    prompt.Errors.clear();
    prompt.Infos.clear();
    p.SetLoggingEnabled(true);
    for (int i = 0; i < 10; ++i) p.Log(1)->Add("a;" + std::to_string(i));
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return !prompt.Errors.empty(); }, test::kPatience))
        << "the failure was not told";
    std::filesystem::remove(blocker);
    for (int i = 0; i < 10; ++i) p.Log(1)->Add("b;" + std::to_string(i));
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return !prompt.Infos.empty(); }, test::kPatience))
        << "the resumption was not told";
    ASSERT_NO_FATAL_FAILURE(Close());

    // However the lines fell into batches, the count told is what the file is missing.
    const std::string text = test::ReadFileBytes(file);
    int written = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++written;
    --written;  // the header
    EXPECT_GE(written, 1);
    const std::string lost = std::to_string(20 - written);
    const std::string reason = std::generic_category().message(ENOTDIR);
    const bool russian = language == kLanguageRussian;
    EXPECT_EQ(
        prompt.Errors,
        std::vector<std::string>{
            russian ? "Не удается записать CSV-лог \"" + file + "\": " + reason +
                          ".\r\nЗапись продолжится сама, как только файл снова можно будет записать; "
                          "строки до этого момента будут потеряны."
                    : "The CSV log \"" + file + "\" cannot be written: " + reason +
                          ".\r\nLogging goes on by itself as soon as the file can be written again; the "
                          "lines until then are lost."});
    EXPECT_EQ(
        prompt.Infos,
        std::vector<std::string>{
            russian ? "Запись CSV-лога \"" + file +
                          "\" возобновлена. Потеряно строк, пока файл нельзя было записать: " + lost + "."
                    : "Logging to the CSV log \"" + file +
                          "\" has resumed. Lines lost while the file could not be written: " + lost + "."});
  }
}

// Several logs on one full disk fail together: what fails while the first box is open goes into
// one more box, not one box each.
TEST_F(ProgramTest, LogFailuresArrivingWhileABoxIsOpenShareTheNextBox) {
  TProgram& p = Open();
  std::ofstream(folder + "/blocker") << "x";
  std::string files[3];
  for (int page = 0; page < 3; ++page) {
    files[page] = folder + "/blocker/" + std::to_string(page) + ".csv";
    p.SetLogFileName(page, files[page]);
    p.Log(page)->SetFileName(files[page]);
  }
  p.SetLoggingEnabled(true);
  p.SetPageLogEnabled(1, false);
  p.SetPageLogEnabled(2, false);
  prompt.WhileErrorOpen = [&] {
    for (int page : {1, 2}) {
      p.SetPageLogEnabled(page, true);
      for (int i = 0; i < 10; ++i) p.Log(page)->Add("x");
    }
    // A writer marks its failure only once the notice is posted.
    ASSERT_TRUE(test::WaitUntil([&] { return p.Log(1)->Writer()->Failed() && p.Log(2)->Writer()->Failed(); },
                                "both writers to fail"));
    dispatcher.PumpOnce();
    EXPECT_EQ(prompt.Errors.size(), 1u) << "a box opened over the open one";
  };
  for (int i = 0; i < 10; ++i) p.Log(0)->Add("x");
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return !prompt.Errors.empty(); }, test::kPatience));
  ASSERT_EQ(prompt.Errors.size(), 2u);
  EXPECT_NE(prompt.Errors[0].find(files[0]), std::string::npos);
  const size_t gap = prompt.Errors[1].find("\r\n\r\n");
  ASSERT_NE(gap, std::string::npos) << prompt.Errors[1];
  const std::string second = prompt.Errors[1];
  EXPECT_NE(second.find(files[1]), std::string::npos);
  EXPECT_NE(second.find(files[2]), std::string::npos);
  EXPECT_NE(second.find(files[1]) < gap, second.find(files[2]) < gap) << "one notice on each side";
}

// A file that fails and recovers again and again while the user is away from the open box: what
// waits for the next box stays one failure and one resumption per file, with every lost line
// counted, not a box (and a queue entry) for each turn.
TEST_F(ProgramTest, ALogThatKeepsFailingWhileABoxIsOpenWaitsAsOneStory) {
  TProgram& p = Open();
  const std::string logs = folder + "/logs";
  const std::string file = logs + "/0.csv";
  TLogBlocker blocker(file);
  p.SetLogFileName(0, file);
  p.Log(0)->SetFileName(file);
  p.Log(0)->Writer()->SetRetryDelay(std::chrono::milliseconds(0));
  blocker.Block();
  p.SetLoggingEnabled(true);
  constexpr int kTurns = 5;
  int sent = 0;
  auto add = [&](const char* line) {
    for (int i = 0; i < 10; ++i) p.Log(0)->Add(line);
    sent += 10;
  };
  prompt.WhileErrorOpen = [&] {
    for (int turn = 0; turn < kTurns; ++turn) {
      blocker.Unblock();
      add("ok");
      ASSERT_TRUE(test::WaitUntil([&] { return !p.Log(0)->Writer()->Failed(); }, "the log to resume"));
      blocker.Block();
      add("lost");
      ASSERT_TRUE(test::WaitUntil([&] { return p.Log(0)->Writer()->Failed(); }, "the log to fail again"));
      dispatcher.PumpOnce();
    }
    // It ends resumed, so that the last lost lines are counted too.
    blocker.Unblock();
    add("ok");
    ASSERT_TRUE(test::WaitUntil([&] { return !p.Log(0)->Writer()->Failed(); }, "the log to resume"));
    dispatcher.PumpOnce();
  };
  add("lost");
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return !prompt.Errors.empty(); }, test::kPatience));
  dispatcher.PumpFor(std::chrono::milliseconds(50));
  ASSERT_NO_FATAL_FAILURE(Close());  // writes what is still queued
  // The resumption after the first box, the failure it was followed by, and the last resumption
  // with the lines of every later turn.
  ASSERT_EQ(prompt.Errors.size(), 2u);
  ASSERT_EQ(prompt.Infos.size(), 2u);
  EXPECT_EQ(prompt.Errors[1].find("\r\n\r\n"), std::string::npos)
      << "one failure told once: " << prompt.Errors[1];
  // A batch is taken when ten lines wait or when the last one is a second old, so on a busy
  // machine some lines meant to be lost may reach the file after all: the count is what it misses.
  auto lost = [](const std::string& info) { return std::stoi(info.substr(info.rfind(": ") + 2)); };
  EXPECT_GE(lost(prompt.Infos[0]), 1);
  EXPECT_GE(lost(prompt.Infos[1]), 1);
  const int written = blocker.CountLines({"ok", "lost"});
  EXPECT_EQ(lost(prompt.Infos[0]) + lost(prompt.Infos[1]), sent - written);
}

// However a file's failures and resumptions fall around an open box, each line it lost is told
// by a later resumption of that file: what the resumptions tell adds up to what the file misses.
TEST_F(ProgramTest, EveryLostLineIsToldByALaterResumptionOfItsFile) {
  struct Case {
    const char* name;
    bool ownBox;        // the file's first failure opens the box; else another log's failure does
    const char* inBox;  // F: the file fails, R: it takes lines again, while the box is open
    const char* after;  // and after the box has closed
  };
  const Case cases[] = {
      {"resumed and failed again in its box", true, "RF", "R"},
      {"two turns in its box", true, "RFRF", "R"},
      {"resumed in its box", true, "RFR", ""},
      {"failed, resumed and failed again in another box", false, "FRF", "R"},
      {"one turn in another box and one after it", false, "FR", "FR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TProgram& p = Open();
    const std::string logs = folder + "/logs" + std::to_string(&c - cases);
    const std::string file = logs + "/0.csv";
    const std::string other = logs + "/1.csv";
    TLogBlocker blocker(file);
    std::filesystem::create_directories(other);  // the other log never gets its file
    for (int page : {0, 1}) {
      p.SetLogFileName(page, page == 0 ? file : other);
      p.Log(page)->SetFileName(page == 0 ? file : other);
      p.Log(page)->Writer()->SetRetryDelay(std::chrono::milliseconds(0));
    }
    prompt.Errors.clear();
    prompt.Infos.clear();
    p.SetLoggingEnabled(true);

    int sent = 0;
    auto turn = [&](char kind) {
      if (kind == 'F')
        blocker.Block();
      else
        blocker.Unblock();
      for (int i = 0; i < 10; ++i) p.Log(0)->Add("line");
      sent += 10;
      // A writer turns its flag only once the notice is posted.
      const ::testing::AssertionResult turned =
          test::WaitUntil([&] { return p.Log(0)->Writer()->Failed() == (kind == 'F'); }, "the log to turn");
      if (turned) dispatcher.PumpOnce();
      return turned;
    };
    prompt.WhileErrorOpen = [&] {
      for (const char* k = c.inBox; *k; ++k) ASSERT_TRUE(turn(*k));
    };
    if (c.ownBox) {
      ASSERT_TRUE(turn('F'));
    } else {
      for (int i = 0; i < 10; ++i) p.Log(1)->Add("line");
      ASSERT_TRUE(dispatcher.PumpUntil([&] { return !prompt.Errors.empty(); }, test::kPatience));
    }
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(prompt.WhileErrorOpen) << "no box opened";
    for (const char* k = c.after; *k; ++k) ASSERT_TRUE(turn(*k));
    ASSERT_NO_FATAL_FAILURE(Close());  // writes what is still queued

    const int written = blocker.CountLines({"line"});
    int64_t told = 0;
    int resumptions = 0;
    for (const std::string& info : prompt.Infos) {
      for (size_t from = 0; from <= info.size();) {
        const size_t gap = std::min(info.find("\r\n\r\n", from), info.size());
        const std::string notice = info.substr(from, gap - from);
        from = gap + 4;
        if (notice.find("\"" + file + "\"") == std::string::npos) continue;
        ++resumptions;
        told += std::stoll(notice.substr(notice.rfind(": ") + 2));
      }
    }
    EXPECT_GE(resumptions, 1);
    EXPECT_GT(sent - written, 0);
    EXPECT_EQ(told, int64_t(sent - written)) << "lines lost but never told";
  }
}

// Ends only when told to.
class TIdleWorker final : public TWorkerThread {
 public:
  using TWorkerThread::TWorkerThread;

 protected:
  void Execute() override {
    while (CheckPoint() && Sleep(60000)) {
    }
  }
};

// Writes down each call of the program, and what had ended by the time of the last one.
class TRecordingServices final : public IStartupServices {
 public:
  explicit TRecordingServices(IDispatcher& dispatcher) : own(std::make_shared<TIdleWorker>(dispatcher)) {}
  void Arm(unsigned language) override { calls.push_back("arm " + std::to_string(language)); }
  bool SetDebugMode(bool wanted) override {
    calls.push_back(std::string("debug ") + (wanted ? "on" : "off"));
    return false;
  }
  void SetLanguage(unsigned language) override { calls.push_back("language " + std::to_string(language)); }
  void ReportStart(bool send, unsigned language) override {
    calls.push_back(std::string("start ") + (send ? "sent " : "not sent ") + std::to_string(language));
  }
  void StartUpdateCheck() override {
    calls.push_back("update check");
    own->Start();
  }
  void ReportClose(bool send) override {
    calls.push_back(std::string("close ") + (send ? "sent" : "not sent"));
  }
  void BeginClose(std::chrono::steady_clock::time_point deadline,
                  std::vector<std::shared_ptr<TWorkerThread>>& workers) override {
    calls.push_back("begin close");
    left = deadline - std::chrono::steady_clock::now();
    workers.push_back(own);
    joined = workers;
  }
  void Disarm() override {
    calls.push_back("disarm");
    for (const auto& w : joined) allEnded = allEnded && (w->IsFinished() || !w->HasStarted());
  }
  std::vector<std::string> calls;
  std::shared_ptr<TIdleWorker> own;
  std::vector<std::shared_ptr<TWorkerThread>> joined;
  std::chrono::steady_clock::duration left{};
  bool allEnded = true;
};

TEST_F(ProgramTest, ServicesComeAtTheirPlaceAndEndWithTheProgramsThreads) {
  for (const bool statistics : {true, false}) {
    SCOPED_TRACE(statistics);
    test::ResetProgramSettings();
    // From the defaults each time, not from the file the previous round saved.
    std::filesystem::remove(folder + "/Tarvelin.json");
    ProgramSettings.SendStatistics = statistics;
    ProgramSettings.AutoCheckUpdate = true;
    ProgramSettings.DebugMode = true;
    TRecordingServices recording(dispatcher);
    services = &recording;
    TProgram& p = Open();
    // The debug mode follows what the handler takes.
    EXPECT_FALSE(ProgramSettings.DebugMode);
    p.StartPage(0);
    std::vector<std::shared_ptr<TWorkerThread>> writers;
    for (int page = 0; page < kPageCount; ++page) writers.push_back(p.Log(page)->Writer());
    p.ReportClose();
    p.ReportClose();
    p.SaveSettings(TWindowState{});
    program.reset();
    services = nullptr;

    const std::string sent = statistics ? "sent" : "not sent";
    const std::vector<std::string> expected = {
        "arm 1",        "language 1",    "debug on",    "start " + sent + " 1",
        "update check", "close " + sent, "begin close", "disarm"};
    EXPECT_EQ(recording.calls, expected);
    // One limit for all: the clusters' threads, the log writers and the services' own worker.
    EXPECT_GT(recording.left, std::chrono::steady_clock::duration::zero());
    EXPECT_LE(recording.left, kWorkerJoinLimit);
    for (const auto& writer : writers) {
      EXPECT_NE(std::find(recording.joined.begin(), recording.joined.end(), writer), recording.joined.end());
    }
    EXPECT_TRUE(recording.own->IsFinished());
    EXPECT_TRUE(recording.allEnded);
  }
}

// Lines still queued when the program closes reach the file, though the writer batches them only
// every second or every ten lines.
TEST_F(ProgramTest, ClosingWritesTheQueuedLogLines) {
  ProgramSettings.LoggingEnable = true;
  TProgram& p = Open();
  ASSERT_FALSE(p.Log(0)->IsSuspended());
  p.Log(0)->Add("first;line");
  p.Log(0)->Add("second;line");
  const std::string file = p.LogFile(0);
  program.reset();
  EXPECT_EQ(test::ReadFileBytes(file), std::string(kCsvLogHeader) + "\r\nfirst;line\r\nsecond;line\r\n");
}

// A log whose file system stalls past the joint time limit of the other threads holds the close
// up, not its lines: once the program is gone, the batch its writer was held with and the lines
// queued behind it are in the file.
TEST_F(ProgramTest, ClosingWaitsForALogFileThatStallsPastTheJointLimit) {
  ProgramSettings.LoggingEnable = true;
  TProgram& p = Open();
  const std::string file = p.LogFile(0);
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::filesystem::remove(file);
  test::TStalledFile stalled(file);
  ASSERT_EQ(stalled.Error(), "");
  std::vector<std::string> lines;
  for (int i = 0; i < 10; ++i) lines.push_back("batch;" + std::to_string(i));
  for (const std::string& line : lines) p.Log(0)->Add(line);
  // Ten lines go at the writer's next poll, and it waits in the file's open.
  ASSERT_TRUE(test::WaitUntil([&] { return p.Log(0)->Queued() == 0; }, "the writer to take its batch"));
  lines.push_back("queued;behind");
  p.Log(0)->Add(lines.back());
  // Noted before the release: the writer's open returns the moment the pipe has a reader, which may
  // be before the releasing thread has taken the reader's descriptor in hand.
  std::atomic<bool> releasing{false};
  std::thread release([&] {
    std::this_thread::sleep_for(kWorkerJoinLimit + std::chrono::seconds(1));
    releasing = true;
    stalled.Release();
  });
  program.reset();
  const bool waited = releasing.load();
  release.join();
  EXPECT_TRUE(waited) << "the close ended while the log's file still stalled";
  // Each batch opens the pipe anew, which is an empty file each time: it gets the header.
  std::vector<std::string> written;
  const std::string& text = stalled.Read();
  for (size_t from = 0; from < text.size();) {
    const size_t end = std::min(text.find("\r\n", from), text.size());
    if (text.substr(from, end - from) != kCsvLogHeader) written.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  EXPECT_EQ(text.rfind(std::string(kCsvLogHeader) + "\r\n", 0), 0u) << text;
  EXPECT_EQ(written, lines);
}

}  // namespace
}  // namespace tv

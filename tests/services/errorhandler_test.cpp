/*
 * Tests the error handler end to end: how an exception message splits into ID and text, the debug
 * log's layout and order, the exception box in two languages, halting, naming the throwing
 * procedure through a debug library, handing worker-thread errors to the main thread, and the
 * debug mode's library download. The ErrorHandler fixture makes a fresh folder with a "tarvelin"
 * symlink to the running test binary. TFakePrompt stands in for the user, so each test can check
 * what would have been shown. The DebugMode fixture adds a local HTTP server that serves a version
 * file and an archive. Its handler points at that server and records every panel text.
 */
#include "services/errorhandler.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/file_version.h"
#include "platform/throw_hook.h"
#include "services/http_endpoints.h"
#include "services/systeminfo.h"
#include "support/file_bytes.h"
#include "support/http_server.h"
#include "support/test_folder.h"
#include "support/zip_writer.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// The debug library built next to this test. InstallDebugInfo copies it beside the program and
// GoodZip packs it, so both carry the running code's version and symbols.
const std::string kBuiltDebugInfo = std::string(TARVELIN_BINARY_DIR) + "/src/app/DebugInfo.so";

// Stands in for the user. Each box is added to Log as a kind prefix plus its text, questions are
// answered from the two flags, and Quit only counts calls. A test can therefore see what was shown
// and whether the program would have ended.
class TFakePrompt : public IErrorPrompt {
 public:
  bool AskException(const std::string& text) override {
    Log.push_back("exception: " + text);
    return ExceptionAnswer;
  }
  bool AskQuestion(const std::string& text) override {
    Log.push_back("question: " + text);
    return QuestionAnswer;
  }
  void ShowError(const std::string& text) override { Log.push_back("error: " + text); }
  void ShowInformation(const std::string& text) override { Log.push_back("information: " + text); }
  void BringMainFormToFront() override {}
  void ProcessPendingEvents() override {}
  void Quit() override { ++Quits; }

  std::vector<std::string> Log;
  // false answers No to the exception box's "exit the program?", so handlers keep running unless a
  // test sets it. QuestionAnswer defaults to Yes, which lets the debug-mode question go ahead.
  bool ExceptionAnswer = false;
  bool QuestionAnswer = true;
  int Quits = 0;
};

// A program folder of its own: "tarvelin" links to this test program, so versions and the
// debug information are those of the running code.
class ErrorHandler : public ::testing::Test {
 protected:
  // The handler's log path is derived from program_, so the log lands at the folder's
  // "tarvelin_debug.log". Log() reads it back raw, byte order mark included.
  void SetUp() override {
    dir_ = test::FreshTestFolder("tv_eh");
    program_ = (dir_ / "tarvelin").string();
    fs::create_symlink(RunningProgramPath(), program_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Log() const { return test::ReadFileBytes(program_ + "_debug.log"); }
  void InstallDebugInfo() { fs::copy_file(kBuiltDebugInfo, dir_ / "DebugInfo.so"); }

  fs::path dir_;
  std::string program_;
  TFakePrompt prompt_;
};

// Kept out of line so the throw's address falls inside a symbol of its own, which the debug
// library must name as tv::(anonymous namespace)::thrower().
[[gnu::noinline]] void thrower() {
  throw std::out_of_range("!ABCDEFGbad index");  // the line the report must name
}
// The throw is two lines above this one: if this line is N, the report must say N - 2. Nothing may
// be inserted between them.
constexpr int kThrowerLine = __LINE__ - 2;

// Returns what CaptureCurrentException records for the throw inside thrower. The empty result
// after the try is reached only if thrower returns.
TCaughtError CatchFromThrower() {
  try {
    thrower();
  } catch (...) {
    return CaptureCurrentException();
  }
  return {};
}

// The table fixes the rules. An empty message gives "n/a" for both parts, and a message without
// "!" keeps its whole text under the id "n/a". A "!" takes up to seven following characters as the
// id, so "!AB" gives id AB and empty text. A leading "?x" is dropped from the text, also after an
// id.
TEST(ErrorHandlerSplit, SplitsIdAndPrefixes) {
  struct Case {
    const char* message;
    const char* id;
    const char* text;
  };
  const Case cases[] = {
      {"", "n/a", "n/a"}, {"plain", "n/a", "plain"}, {"!ABCDEFGtext", "ABCDEFG", "text"},
      {"!AB", "AB", ""},  {"?xmsg", "n/a", "msg"},   {"!ABCDEFG?xmsg", "ABCDEFG", "msg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string id;
    std::string text;
    TErrorHandler::SplitExceptionMessage(c.message, id, text);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(text, c.text);
  }
}

// No error and no debug mode: switching active on and off must leave no log file and show nothing.
TEST_F(ErrorHandler, CleanRunWithoutDebugModeWritesNoLog) {
  {
    TErrorHandler handler(program_, prompt_, nullptr);
    EXPECT_EQ(handler.BaseUrl, ServiceUrl(TServiceEndpoint::Update, "pub/QXV/"));
    handler.SetActive(true);
    handler.SetActive(false);
  }
  EXPECT_FALSE(fs::exists(program_ + "_debug.log"));
  EXPECT_TRUE(prompt_.Log.empty());
}

// The debug mode's downloads come from the update site; without one it stays off and neither
// asks nor complains.
TEST_F(ErrorHandler, WithoutAnUpdateSiteDebugModeStaysOffSilently) {
  // getenv's pointer may not survive unsetenv, so the value is copied before it is removed and is
  // put back afterwards.
  const char* saved = std::getenv("TARVELIN_UPDATE_URL");
  const std::string keep = saved ? saved : "";
  unsetenv("TARVELIN_UPDATE_URL");
  {
    TErrorHandler handler(program_, prompt_, nullptr);
    // With the variable unset the service address is empty, and SetDebugMode(true) leaves the mode
    // off without showing any box.
    EXPECT_EQ(handler.BaseUrl, "");
    handler.SetDebugMode(true);
    EXPECT_FALSE(handler.DebugMode());
  }
  if (saved) setenv("TARVELIN_UPDATE_URL", keep.c_str(), 1);
  EXPECT_EQ(prompt_.Log, std::vector<std::string>());
}

TEST_F(ErrorHandler, WritesTheReportBeforeTheBoxAndKeepsOldLogsInFront) {
  TErrorHandler handler(program_, prompt_, nullptr);
  handler.SetActive(true);
  // Address 0 means no code address was captured. The box then shows sixteen zeros and the report
  // has no address lines.
  TCaughtError error{"!ABCDEFGsomething broke", "std::runtime_error", 0};
  handler.HandleException(error);
  // On disk already while the box is up.
  const std::string atBox = Log();
  // The file starts with the three UTF-8 byte order mark bytes. It is read while the fake box is
  // still the only entry in prompt_.Log.
  ASSERT_EQ(atBox.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(atBox.find("  Message: something broke\r\n"), std::string::npos);
  ASSERT_EQ(prompt_.Log.size(), 1u);
  // The box shows the message without its "!ABCDEFG" id and names only the log file, not its whole
  // path.
  EXPECT_EQ(prompt_.Log[0],
            "exception: An unexpected error has occurred, the error information is below.\n\n"
            "Address: 0000000000000000\nMessage: something broke\n\n"
            "Data saved to the file \"tarvelin_debug.log\", exit the program?");
  EXPECT_EQ(prompt_.Quits, 0);  // "No" keeps running
  handler.SetActive(false);

  const std::string log = Log();
  std::vector<std::string> lines;
  // Skips the byte order mark and splits on LF. Each piece must still end in CR, so every line of
  // the file ends with CRLF.
  std::istringstream in(log.substr(3));
  for (std::string line; std::getline(in, line);) {
    ASSERT_FALSE(line.empty()) << "a line without CR";
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    lines.push_back(line);
  }
  // Layout by line index: 0 is the start mark, 3 to 16 hold the system block's fourteen bullets in
  // this order, 19 to 21 the program block, 23 onward the exception block, and 32 the stop mark.
  ASSERT_GE(lines.size(), 30u);
  EXPECT_EQ(lines[0].rfind("========= Error handler is running ", 0), 0u);
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "> Operation System");
  const char* labels[] = {"Name",     "Version",  "Bits",       "Path",     "Language",
                          "Keyboard", "LangSep",  "UserType",   "isAdmin",  "CPUCount",
                          "CPUName",  "CPUSpeed", "MemorySize", "AvailSize"};
  for (int i = 0; i < 14; ++i)
    EXPECT_EQ(lines[3 + i].rfind(std::string(" \u2022 ") + labels[i] + ": ", 0), 0u);
  EXPECT_EQ(lines[17], "");
  EXPECT_EQ(lines[18], "> Main program");
  // The name is the path the handler was given, which is the symlink itself.
  EXPECT_EQ(lines[19], " \u2022 Name: " + program_);
  EXPECT_EQ(lines[20], " \u2022 Description: Tarvelin");
  EXPECT_EQ(lines[21], std::string(" \u2022 Version: ") + TARVELIN_FILE_VERSION);
  EXPECT_EQ(lines[22], "");
  const std::vector<std::string> block = {"> Exception", "", "  ID: ABCDEFG"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 23, lines.begin() + 26), block);
  EXPECT_EQ(lines[26].rfind("  DataTime: ", 0), 0u);
  EXPECT_EQ(lines[28], "  Message: something broke");
  EXPECT_EQ(lines[30], "  Class: std::runtime_error");
  EXPECT_EQ(lines[31], "");  // address 0: no address lines
  EXPECT_EQ(lines[32].rfind("========= Error handler is stopped ", 0), 0u);
  EXPECT_EQ(lines.size(), 34u);

  // A second run appends behind the first, without a second mark.
  TErrorHandler second(program_, prompt_, nullptr);
  second.SetActive(true);
  second.HandleException(error);
  second.SetActive(false);
  const std::string both = Log();
  EXPECT_EQ(both.substr(0, log.size()), log);
  EXPECT_EQ(both.find("\xEF\xBB\xBF", 3), std::string::npos);
}

// kHaltMessage ends the program at once: one Quit, no box and no exception block. The handler
// still writes its stop mark when deactivated.
TEST_F(ErrorHandler, HaltMessageQuitsWithoutBoxOrBlock) {
  TErrorHandler handler(program_, prompt_, nullptr);
  handler.SetActive(true);
  handler.HandleException({kHaltMessage, "std::runtime_error", 0});
  EXPECT_EQ(prompt_.Quits, 1);
  EXPECT_TRUE(prompt_.Log.empty());
  handler.SetActive(false);
  const std::string log = Log();
  EXPECT_EQ(log.find("> Exception"), std::string::npos);
  EXPECT_NE(log.find("Error handler is stopped"), std::string::npos);
}

TEST_F(ErrorHandler, YesQuitsAndTheRussianBoxReadsRussian) {
  TErrorHandler handler(program_, prompt_, nullptr);
  // LanguageIndex 0 selects the Russian texts. With the box answered Yes, Quit is called once.
  handler.LanguageIndex = 0;
  prompt_.ExceptionAnswer = true;
  handler.SetActive(true);
  handler.HandleException({"boom", "std::logic_error", 0});
  EXPECT_EQ(prompt_.Quits, 1);
  ASSERT_EQ(prompt_.Log.size(), 1u);
  EXPECT_EQ(prompt_.Log[0].rfind("exception: Произошла непредвиденная ошибка", 0), 0u);
  EXPECT_NE(
      prompt_.Log[0].find("Данные сохранены в файл \"tarvelin_debug.log\", завершить работу программы?"),
      std::string::npos);
}

TEST_F(ErrorHandler, NamesProcedureAndLineThroughTheDebugLibrary) {
  // Without the hook no address is recorded, and naming a procedure needs one.
  if (!ThrowHookBuiltIn()) GTEST_SKIP() << "built without the throw hook";
  const TCaughtError error = CatchFromThrower();
  ASSERT_NE(error.Address, 0u);
  EXPECT_EQ(error.ClassName, "std::out_of_range");

  TErrorHandler without(program_, prompt_, nullptr);
  without.SetActive(true);
  without.HandleException(error);
  std::string log = Log();
  EXPECT_NE(log.find("  Procedure: Not found\r\n"), std::string::npos);
  EXPECT_NE(log.find("  Line: 0\r\n"), std::string::npos);
  without.SetActive(false);
  // Removed so the searches below can only match the second handler's report.
  fs::remove(program_ + "_debug.log");

  InstallDebugInfo();
  TErrorHandler handler(program_, prompt_, nullptr);
  // With the library already in the folder, debug mode turns on and the report gains an
  // "Additional files" block.
  handler.SetDebugMode(true);
  EXPECT_TRUE(handler.DebugMode());
  handler.SetActive(true);
  handler.HandleException(error);
  log = Log();
  EXPECT_NE(log.find("> Additional files"), std::string::npos);
  EXPECT_NE(log.find("  Procedure: tv::(anonymous namespace)::thrower()\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Unit: errorhandler_test\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Line: " + std::to_string(kThrowerLine) + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  MAP-Address: "), std::string::npos);
  // The procedure name also reaches the box text, with LF line ends there instead of CRLF.
  EXPECT_NE(prompt_.Log.back().find("Procedure: tv::(anonymous namespace)::thrower()\n"), std::string::npos);

  // A second error is named through the library loaded for the first.
  const size_t boxes = prompt_.Log.size();
  handler.HandleException(error);
  ASSERT_EQ(prompt_.Log.size(), boxes + 1);
  EXPECT_NE(prompt_.Log.back().find("Procedure: tv::(anonymous namespace)::thrower()\n"), std::string::npos);
}

// An optimising build moves a rarely taken throw into a part of its own, which the symbol
// table calls "EventThrower(int) [clone .cold]".
[[gnu::noinline]] int EventThrower(int value) {
  // The throw sits on a branch taken only for negative input, which is what lets an optimising
  // build move it out of line.
  if (value < 0) throw std::invalid_argument("negative value " + std::to_string(value));
  return value * 3 + 1;
}
// The throw is three lines up: with this line at N, the report must say N - 3.
constexpr int kEventThrowerLine = __LINE__ - 3;

TEST_F(ErrorHandler, ProcedureNamesCarryNoCompilerSuffixes) {
  if (!ThrowHookBuiltIn()) GTEST_SKIP() << "built without the throw hook";
  // volatile hides the value from the compiler, so the call and its throwing branch cannot be
  // folded away.
  volatile int negative = -1;
  TCaughtError error;
  try {
    EventThrower(negative);
  } catch (...) {
    error = CaptureCurrentException();
  }
  ASSERT_NE(error.Address, 0u);
  InstallDebugInfo();
  TErrorHandler handler(program_, prompt_, nullptr);
  handler.SetDebugMode(true);
  handler.SetActive(true);
  handler.HandleException(error);
  const std::string log = Log();
  // The name must be the plain signature, without the " [clone .cold]" suffix of the moved part.
  EXPECT_NE(log.find("  Procedure: tv::(anonymous namespace)::EventThrower(int)\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("  Line: " + std::to_string(kEventThrowerLine) + "\r\n"), std::string::npos) << log;
}

TEST_F(ErrorHandler, TakesWorkerErrorsOnTheMainThreadWhileActive) {
  // Errors from other threads are queued here and shown only when the test pumps, in place of the
  // main thread's event loop.
  TManualDispatcher dispatcher;
  TErrorHandler handler(program_, prompt_, &dispatcher);
  auto worker = [] {
    std::thread([] {
      try {
        throw std::runtime_error("lost in a worker");
      } catch (...) {
        HandOffCurrentException();
      }
    }).join();
  };
  handler.SetActive(true);
  worker();
  EXPECT_TRUE(prompt_.Log.empty());  // nothing runs on the worker's thread
  // One pump runs exactly one queued error, and only then does the box appear.
  EXPECT_EQ(dispatcher.PumpOnce(), 1);
  ASSERT_EQ(prompt_.Log.size(), 1u);
  EXPECT_NE(prompt_.Log[0].find("Message: lost in a worker"), std::string::npos);
  handler.SetActive(false);
  // Inactive: the error is no longer taken.
  worker();
  EXPECT_EQ(dispatcher.Pending(), 0u);
}

// The debug mode's downloads against a local server.
class DebugMode : public ErrorHandler {
 protected:
  void SetUp() override {
    ErrorHandler::SetUp();
    // Unpacking needs the system archive library at this path; without it every test of this
    // fixture is skipped.
    if (!fs::exists(kSystemSevenZipLibraryPath)) GTEST_SKIP() << "p7zip-full is not installed";
  }
  // The version file has four CRLF lines: a number, the version the archive is for,
  // "Tarvelin.zip", and the archive's name. The second route serves that archive in the same
  // folder.
  void Serve(const std::string& versionLine, const std::string& archiveName, test::THttpRoute archive) {
    server_.SetRoute("/pub/QXV/Tarvelin.upd",
                     {.Body = "1234\r\n" + versionLine + "\r\nTarvelin.zip\r\n" + archiveName + "\r\n"});
    server_.SetRoute("/pub/QXV/" + archiveName, std::move(archive));
  }
  static std::string GoodZip() {
    return test::MakeStoredZip({{"DebugInfo.so", test::ReadFileBytes(kBuiltDebugInfo)}, {"readme.txt", "x"}});
  }
  // Matches any archive request, and through "x" also the "../x" name used by
  // RefusesAnArchiveNameThatLeavesTheFolder. "/pub/QXV/Tarvelin.upd" has no lower-case x, so
  // asking for the version file alone never counts.
  bool ArchiveRequested() const {
    for (const auto& r : server_.Requests()) {
      if (r.Target.find(".zip") != std::string::npos || r.Target.find("x") != std::string::npos) return true;
    }
    return false;
  }
  // A handler pointed at the local server. Its panel text goes through panel_, so every text shown
  // is logged and a test can check that "Ready" comes back.
  std::unique_ptr<TErrorHandler> Handler() {
    auto handler = std::make_unique<TErrorHandler>(program_, prompt_, nullptr);
    handler->BaseUrl = server_.Url("/pub/QXV/");
    handler->GetPanelText = [this] { return panel_; };
    handler->SetPanelText = [this](const std::string& text) {
      panel_ = text;
      panelLog_.push_back(text);
    };
    return handler;
  }
  // Nothing of ours is left in the program folder but the program (and, on success, the library).
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes the comparison stable.
    std::sort(names.begin(), names.end());
    return names;
  }

  static constexpr const char* kSystemSevenZipLibraryPath = "/usr/lib/p7zip/7z.so";
  test::TTestHttpServer server_;
  std::string panel_ = "Ready";
  std::vector<std::string> panelLog_;
};

TEST_F(DebugMode, GoodArchiveInstallsTheLibraryAndTurnsDebugModeOn) {
  // The served version equals the running one, so the archive is fetched and its library
  // installed.
  Serve(TARVELIN_FILE_VERSION, "DebugInfo-1.zip", {.Body = GoodZip()});
  auto handler = Handler();
  handler->SetActive(true);
  handler->SetDebugMode(true);
  EXPECT_TRUE(handler->DebugMode());
  ASSERT_EQ(prompt_.Log.size(), 1u);
  // On success the question is the only box shown.
  EXPECT_EQ(prompt_.Log[0].rfind("question: To enable the testing program mode", 0), 0u);
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"DebugInfo.so", "tarvelin"}));
  EXPECT_EQ(GetFileVersionText((dir_ / "DebugInfo.so").string()), TARVELIN_FILE_VERSION);
  const auto& report = handler->Report();
  auto has = [&](const std::string& prefix) {
    return std::any_of(report.begin(), report.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has(std::string("********* Download DebugInfo-1.zip [") + TARVELIN_FILE_VERSION + "] "));
  EXPECT_TRUE(has(std::string("********* Unpacked DebugInfo-1.zip [") + TARVELIN_FILE_VERSION + "] "));
  EXPECT_TRUE(has("********* Debug Mode True "));
  // Progress with a length, then the panel's own text back.
  ASSERT_GE(panelLog_.size(), 2u);
  // With a Content-Length the first progress text is "Download: 0 / " followed by the total.
  EXPECT_EQ(panelLog_.front().rfind("Download: 0 / ", 0), 0u);
  EXPECT_EQ(panel_, "Ready");
}

// The library is written as every replaced file is: what an unpack killed midway left beside
// the program goes with the next one.
TEST_F(DebugMode, AnUnpackKilledEarlierLeavesNothingOnceTheLibraryIsInstalled) {
  // A child that has exited and been reaped leaves a process id that no longer runs, like a writer
  // killed midway.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  // A leftover named like the library's temporary file: library name, ".tmp-", the dead process
  // id, then "-0".
  std::ofstream(dir_ / ("DebugInfo.so.tmp-" + std::to_string(gone) + "-0")) << "half a library";
  Serve(TARVELIN_FILE_VERSION, "DebugInfo-1.zip", {.Body = GoodZip()});
  auto handler = Handler();
  handler->SetDebugMode(true);
  EXPECT_TRUE(handler->DebugMode());
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"DebugInfo.so", "tarvelin"}));
  EXPECT_EQ(GetFileVersionText((dir_ / "DebugInfo.so").string()), TARVELIN_FILE_VERSION);
}

TEST_F(DebugMode, VersionMismatchRequestsNoArchive) {
  Serve("9.9.9.9", "DebugInfo-1.zip", {.Body = GoodZip()});
  auto handler = Handler();
  handler->SetDebugMode(true);
  EXPECT_FALSE(handler->DebugMode());
  // Two boxes: the question, then the mismatch information.
  ASSERT_EQ(prompt_.Log.size(), 2u);
  EXPECT_EQ(
      prompt_.Log[1],
      "information: Version of the library on the server does not meet the version of your application. "
      "Debug mode is not enabled. Initially, you have to update the program.");
  EXPECT_FALSE(ArchiveRequested());
}

TEST_F(DebugMode, FailedDownloadsLeaveNothingAndCanBeTriedAgain) {
  struct Case {
    const char* name;
    test::THttpRoute route;
    const char* message;
  };
  const std::string zip = GoodZip();
  const std::string pair6 =
      "error: The library could not be loaded, there is no connection to the server, or the target directory "
      "is "
      "not available.";
  const std::string pair7 = "error: The library could not be loaded, the file is corrupted or inaccessible.";
  // A 404 and a body cut at half the archive both end in the no-connection message. 4000 bytes of
  // "z" arrive whole but are no archive, which gives the corrupted-file message.
  const std::vector<Case> cases = {
      {"missing", {.Status = 404, .Body = "<html>gone</html>"}, pair6.c_str()},
      {"truncated", {.Body = zip, .CloseAfter = zip.size() / 2}, pair6.c_str()},
      {"notzip", {.Body = std::string(4000, 'z')}, pair7.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset for each case so the two-box count and the panel texts belong to this case only.
    prompt_.Log.clear();
    panelLog_.clear();
    Serve(TARVELIN_FILE_VERSION, std::string(c.name) + ".zip", c.route);
    auto handler = Handler();
    handler->SetDebugMode(true);
    EXPECT_FALSE(handler->DebugMode());
    ASSERT_EQ(prompt_.Log.size(), 2u);
    EXPECT_EQ(prompt_.Log[1], c.message);
    // Whatever failed, only the program stays in the folder and the panel reads "Ready" again.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"tarvelin"});
    EXPECT_EQ(panel_, "Ready");
  }
  // The same server, now whole: a later attempt succeeds.
  prompt_.Log.clear();
  Serve(TARVELIN_FILE_VERSION, "again.zip", {.Body = zip});
  auto handler = Handler();
  handler->SetDebugMode(true);
  EXPECT_TRUE(handler->DebugMode());
}

TEST_F(DebugMode, RefusesAnArchiveNameThatLeavesTheFolder) {
  // LF line ends are read too. The archive name "../x" would leave the program folder, so it is
  // refused before any request for it.
  server_.SetRoute("/pub/QXV/Tarvelin.upd",
                   {.Body = std::string("1\n") + TARVELIN_FILE_VERSION + "\nTarvelin.zip\n../x\n"});
  auto handler = Handler();
  handler->SetDebugMode(true);
  EXPECT_FALSE(handler->DebugMode());
  ASSERT_EQ(prompt_.Log.size(), 2u);
  EXPECT_EQ(prompt_.Log[1].rfind("error: The library could not be loaded, there is no connection", 0), 0u);
  EXPECT_FALSE(ArchiveRequested());
}

TEST_F(DebugMode, ShortOrMissingVersionFileShowsPairFour) {
  // Only three lines and no archive name, so this shows the Russian text for a short version file.
  server_.SetRoute("/pub/QXV/Tarvelin.upd", {.Body = "1\n2\n3\n"});
  auto handler = Handler();
  handler->LanguageIndex = 0;
  handler->SetDebugMode(true);
  EXPECT_FALSE(handler->DebugMode());
  ASSERT_EQ(prompt_.Log.size(), 2u);
  EXPECT_EQ(prompt_.Log[1],
            "error: Не удалось обновить библиотеку, нет связи с сервером либо версия программы устарела.");
}

TEST_F(DebugMode, WithoutAnArchiveLibraryShowsPairThreeAndAsksTheSiteNothing) {
  Serve(TARVELIN_FILE_VERSION, "DebugInfo-1.zip", {.Body = GoodZip()});
  auto handler = Handler();
  // A path that does not exist: the archive library is missing.
  handler->SystemSevenZipLibrary = (dir_ / "none" / "7z.so").string();
  handler->SetDebugMode(true);
  EXPECT_FALSE(handler->DebugMode());
  ASSERT_EQ(prompt_.Log.size(), 2u);
  EXPECT_EQ(
      prompt_.Log[1],
      "error: Failed to download the required files, there is no connection to the server, or the version of "
      "the program is outdated.");
  // This check comes before any traffic; not even the version file is asked for.
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"tarvelin"});
}

// Archives the system's archiver made (tests/data/services/make_archives.sh): none holds our
// library, so each ends in pair 7, and nothing of it stays in the program folder, in the
// download folder or anywhere a name in it points to.
TEST_F(DebugMode, ArchivesThatHoldNoLibraryLeaveNothingBehind) {
  // Downloads go under TMPDIR, pointed here at a folder of its own, so the test can see it emptied
  // after every archive.
  test::TTestFolder downloads("tv_eh_tmp");
  const char* savedTmp = std::getenv("TMPDIR");
  const std::string keepTmp = savedTmp ? savedTmp : "";
  setenv("TMPDIR", downloads.Path().c_str(), 1);
  const std::string pair7 = "error: The library could not be loaded, the file is corrupted or inaccessible.";
  for (const char* name : {"good.zip", "dotdot.zip", "absolute.zip", "symlink.zip", "folder_first.zip",
                           "bomb.zip", "truncated.zip"}) {
    SCOPED_TRACE(name);
    prompt_.Log.clear();
    Serve(TARVELIN_FILE_VERSION, name,
          {.Body = test::ReadFileBytes(std::string(TARVELIN_TEST_DATA) + "/services/archives/" + name)});
    auto handler = Handler();
    handler->SetDebugMode(true);
    EXPECT_FALSE(handler->DebugMode());
    ASSERT_EQ(prompt_.Log.size(), 2u);
    EXPECT_EQ(prompt_.Log[1], pair7);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"tarvelin"});
    EXPECT_TRUE(fs::is_empty(downloads.Dir()));
    // Places an entry's name could point to. symlink_status also catches a dangling link, which
    // plain exists would miss.
    for (const fs::path& outside : {dir_.parent_path() / "evil", dir_.parent_path() / "outside",
                                    fs::path("/tmp/tarvelin-fixture-evil")}) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << outside;
    }
  }
  // Puts TMPDIR back as it was, or removes it if it was unset.
  if (savedTmp) {
    setenv("TMPDIR", keepTmp.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

// Chunked framing sends no length, so progress counts whole kilobytes, starting at "Download: 0
// Kb".
TEST_F(DebugMode, ProgressWithoutLengthCountsKilobytesHalfToEven) {
  std::string body = GoodZip();
  Serve(TARVELIN_FILE_VERSION, "chunked.zip", {.Body = body, .Chunked = true});
  auto handler = Handler();
  handler->SetDebugMode(true);
  EXPECT_TRUE(handler->DebugMode());
  ASSERT_GE(panelLog_.size(), 3u);
  EXPECT_EQ(panelLog_.front(), "Download: 0 Kb");
  // The final count is the body size over 1024 rounded with nearbyint, which in the default
  // rounding mode takes halves to even. Both 1536 bytes and 2560 bytes give 2.
  const std::string last =
      "Download: " + std::to_string(static_cast<long long>(std::nearbyint(body.size() / 1024.0))) + " Kb";
  // The last count comes just before the panel's own text returns.
  EXPECT_EQ(panelLog_[panelLog_.size() - 2], last);
  EXPECT_EQ(panelLog_.back(), "Ready");
}

}  // namespace
}  // namespace tv

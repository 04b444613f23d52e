/*
 * Exercises the update checker against a local HTTP server that serves a version file and two
 * change lists, with a scripted presenter that records each message, question, browser open,
 * window close and quit as one string. A manual dispatcher stands in for the main thread: the
 * checker's worker thread posts its results there, and the tests pump it until the worker has
 * finished before they compare the recorded calls. The pure text helpers (line splitting,
 * build-number parsing, the web-address check and offer composition) are tested on their own
 * first. Later tests destroy the checker during a stalled request or while its question is open,
 * and run wait mode, where the whole check happens inside the constructor.
 */
#include "services/webupdate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "support/http_server.h"
#include "support/patience.h"
#include "support/pump_until.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using Clock = std::chrono::steady_clock;
using test::THttpRoute;
using test::TTestHttpServer;

// What the checker showed, one line per call.
class TScriptedPresenter final : public IUpdatePresenter {
 public:
  // Holds the dispatcher by reference so ProcessPendingEvents can run one round of posted work;
  // the fixture declares dispatcher_ before presenter_, so the dispatcher outlives it.
  explicit TScriptedPresenter(TManualDispatcher& dispatcher) : dispatcher_(dispatcher) {}
  std::string DefaultCaption() override { return "Tarvelin"; }
  // The caption is kept apart from the text so tests can check it on its own: the presenter's
  // default "Tarvelin", or a caption set in the settings.
  void Inform(const std::string& caption, const std::string& text) override {
    Calls.push_back("info:" + text);
    Captions.push_back(caption);
  }
  bool Ask(const std::string& caption, const std::string& text) override {
    Calls.push_back("ask:" + text);
    Captions.push_back(caption);
    // OnAsk runs before the answer is returned, which lets a test time the question or destroy the
    // checker while the question is still open.
    if (OnAsk) OnAsk();
    return Answer;
  }
  void OpenUrl(const std::string& url) override { Calls.push_back("open:" + url); }
  void CloseMainForm() override {
    // ClosedAt lets a test measure how long after the answer the window was closed.
    Calls.push_back("close");
    ClosedAt = Clock::now();
  }
  void ProcessPendingEvents() override { dispatcher_.PumpOnce(); }
  void QuitProgram() override { Calls.push_back("quit"); }

  // Declines by default, so a test that scripts no answer never opens a download.
  bool Answer = false;
  std::function<void()> OnAsk;
  std::vector<std::string> Calls;
  std::vector<std::string> Captions;
  std::optional<Clock::time_point> ClosedAt;

 private:
  TManualDispatcher& dispatcher_;
};

// Plays the main thread until the worker's body has returned; the worker posts nothing when it
// ends, so the pump looks at it every few milliseconds.
bool PumpUntilFinished(TManualDispatcher& dispatcher, const std::shared_ptr<TThreadWebUpdate>& worker) {
  // PumpUntil returns false if the worker does not finish in time. One more pump after that runs
  // anything the worker posted between the last pump and its finishing.
  if (!test::PumpUntil(dispatcher, [&] { return worker->IsFinished(); })) return false;
  dispatcher.PumpOnce();
  return true;
}

// Two CRLF-separated lines, served as they are and expected word for word inside the offer text.
const std::string kChangesEn = "- faster charts\r\n- fewer bugs";
// Served behind a UTF-8 byte-order mark, which the offer must not show.
const std::string kChangesRu = "- быстрее графики";

class WebUpdate : public ::testing::Test {
 protected:
  // Defaults to English (1) with messages off; language 0 gives the Russian texts. The BaseUrl
  // ends in a slash, and the file names below are looked up under it.
  TWebUpdateSettings Settings(uint16_t language = 1, bool messages = false) const {
    TWebUpdateSettings s;
    s.CurrentBuild = "188";
    s.ShowMessages = messages;
    s.Language = language;
    s.EnglishChangeList = "UpdateInfo_en.upd";
    s.RussianChangeList = "UpdateInfo_ru.upd";
    s.VersionFile = "Tarvelin.upd";
    s.BaseUrl = server_.Url("/pub/QXV/");
    return s;
  }
  // Passing false leaves the change-list routes to the test, for example a 404 page.
  void Serve(const std::string& versionFile, bool changeLists = true) {
    server_.SetRoute("/pub/QXV/Tarvelin.upd", {.Body = versionFile});
    if (changeLists) {
      server_.SetRoute("/pub/QXV/UpdateInfo_en.upd", {.Body = kChangesEn});
      server_.SetRoute("/pub/QXV/UpdateInfo_ru.upd", {.Body = "\xEF\xBB\xBF" + kChangesRu});
    }
  }
  // Runs one check to its end, playing the main thread.
  std::vector<std::string> Check(const TWebUpdateSettings& settings) {
    // The checker starts its worker on construction. QuitRequested is read before the checker is
    // destroyed at the end of this call.
    TWebUpdate update(dispatcher_, presenter_, settings);
    const auto worker = update.Worker();
    EXPECT_TRUE(PumpUntilFinished(dispatcher_, worker));
    quitRequested_ = update.QuitRequested();
    // Calls accumulate across checks, so tests that run several checks clear them in between.
    return presenter_.Calls;
  }

  TManualDispatcher dispatcher_;
  TTestHttpServer server_;
  TScriptedPresenter presenter_{dispatcher_};
  bool quitRequested_ = false;
};

// A CR, an LF or a CRLF each end a line. A final line break adds no empty line, but the blank line
// in "a\n\n" still counts.
TEST(WebUpdateText, SplitsLinesAsAStringListDoes) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"189", {"189"}},
      {"189\r\n1.7.0.189\r\nTarvelin.zip\r\n", {"189", "1.7.0.189", "Tarvelin.zip"}},
      {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
      {"a\n\n", {"a", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitLines(c.text), c.lines);
  }
}

// Surrounding spaces and a trailing CR are ignored. Any other non-digit, including the dot in
// "1.7", gives 0; a leading minus is accepted.
TEST(WebUpdateText, ReadsABuildNumberOnlyFromAWholeDecimalLine) {
  const std::pair<const char*, int64_t> cases[] = {{"189", 189}, {" 189 ", 189}, {"189\r", 189}, {"abc", 0},
                                                   {"18a", 0},   {"", 0},        {"1.7", 0},     {"-5", -5}};
  for (const auto& [line, value] : cases) EXPECT_EQ(ParseBuildNumber(line), value) << line;
}

// Only http and https are accepted, in any letter case, with a non-empty host and no spaces.
TEST(WebUpdateText, AcceptsOnlyWebAddressesForTheBrowser) {
  EXPECT_TRUE(IsWebAddress("https://h.example/pub/QXV/Tarvelin.zip"));
  EXPECT_TRUE(IsWebAddress("HTTP://127.0.0.1:8080/a"));
  EXPECT_FALSE(IsWebAddress("file:///etc/passwd"));
  EXPECT_FALSE(IsWebAddress("https://h/a b.zip"));
  EXPECT_FALSE(IsWebAddress("https://"));
  EXPECT_FALSE(IsWebAddress("https:///x"));
  EXPECT_FALSE(IsWebAddress("javascript:alert(1)"));
}

TEST(WebUpdateText, ComposesTheThreeOffersInBothLanguages) {
  // With no version, even an offer asked as a question stays plain information: Question is false
  // and the change list "x" is left out.
  EXPECT_EQ(
      ComposeUpdateOffer(1, "", true, "x").Text,
      "A new version of the program has been found. You can download it and see the list of changes on the "
      "official website.");
  EXPECT_FALSE(ComposeUpdateOffer(1, "", true, "x").Question);
  EXPECT_EQ(
      ComposeUpdateOffer(0, "1.8", false, "").Text,
      "Найдена новая версия программы: 1.8.\r\n\r\nВы можете скачать новую версию и ознакомится со списком "
      "изменений на официальном сайте.");
  // The change list gets its own paragraph between the question and the closing sentence.
  const TUpdateOffer question = ComposeUpdateOffer(1, "1.8", true, "list");
  EXPECT_TRUE(question.Question);
  EXPECT_EQ(
      question.Text,
      "Found a new version of the program: 1.8, start downloading?\r\n\r\nlist\r\n\r\nYou can also manually "
      "download the new version of the program and see the list of changes on the official website.");
  EXPECT_EQ(ComposeUpdateOffer(0, "1.8", true, "").Text,
            "Найдена новая версия программы: 1.8, перейти к скачиванию?\r\n\r\nВы также можете скачать новую "
            "версию "
            "программы самостоятельно и ознакомится со списком изменений на официальном сайте.");
}

TEST_F(WebUpdate, AVersionLineThatIsNoNumberOffersNothing) {
  // "abc" reads as build 0, which is not newer than the current build 188. It is treated as the
  // latest version, so only the messages-on check says anything.
  Serve("abc\r\n9.9\r\nTarvelin.zip");
  EXPECT_EQ(Check(Settings(1, true)), std::vector<std::string>{"info:" + LatestVersionText(1)});
  presenter_.Calls.clear();
  EXPECT_TRUE(Check(Settings(1, false)).empty());
}

TEST_F(WebUpdate, TheSameOrAnOlderBuildOffersNothing) {
  // Both an equal build (188) and an older one (100) are tried; the second uses bare LF line
  // breaks.
  for (const char* file : {"188\r\n1.7.0.188\r\nTarvelin.zip", "100\n1.0\nold.zip"}) {
    SCOPED_TRACE(file);
    Serve(file);
    presenter_.Calls.clear();
    EXPECT_TRUE(Check(Settings(1, false)).empty());
    presenter_.Calls.clear();
    EXPECT_EQ(Check(Settings(0, true)), std::vector<std::string>{"info:" + LatestVersionText(0)});
  }
}

// Without a download address the offer is only information: its text follows the lines the
// version file has (a name, a change list).
TEST_F(WebUpdate, AnOfferWithoutADownloadIsOnlyInformation) {
  struct Case {
    const char* versionFile;
    std::string expected;
  };
  // A bare build line gives the short text with no change list. An empty name line, or a name with
  // a space, has no usable download, so the version and the change list are shown as information
  // only.
  const Case cases[] = {
      {"999", ComposeUpdateOffer(1, "", false, "").Text},
      {"999\r\n2.0.0.999\r\n", ComposeUpdateOffer(1, "2.0.0.999", false, kChangesEn).Text},
      {"999\n2.0\nbad name.zip", ComposeUpdateOffer(1, "2.0", false, kChangesEn).Text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.versionFile);
    Serve(c.versionFile);
    presenter_.Calls.clear();
    presenter_.Captions.clear();
    EXPECT_EQ(Check(Settings(1)), std::vector<std::string>{"info:" + c.expected});
    // No Caption was set, so each message uses the presenter's DefaultCaption.
    EXPECT_EQ(presenter_.Captions, std::vector<std::string>{"Tarvelin"});
  }
  // The version sentence ends with a period and is followed by a blank line, the change list and
  // another blank line.
  EXPECT_NE(ComposeUpdateOffer(1, "2.0.0.999", false, kChangesEn)
                .Text.find("2.0.0.999.\r\n\r\n- faster charts\r\n- fewer bugs\r\n\r\nYou can download"),
            std::string::npos);
}

TEST_F(WebUpdate, AcceptingTheOfferOpensTheDownloadAndClosesTheWindowLater) {
  // The name's padding spaces are trimmed before it is joined to BaseUrl; the fourth line plays no
  // part in the result.
  Serve("999\r\n2.0.0.999\r\n  Tarvelin_2.zip \r\nDebugInfo.7z\r\n");
  presenter_.Answer = true;
  TWebUpdateSettings settings = Settings(0);
  // A set Caption replaces the default on the question.
  settings.Caption = "Обновление";
  Clock::time_point answered;
  presenter_.OnAsk = [&] { answered = Clock::now(); };
  const auto calls = Check(settings);
  ASSERT_EQ(calls.size(), 3u);
  // The Russian change list comes without its byte-order mark.
  EXPECT_EQ(calls[0], "ask:" + ComposeUpdateOffer(0, "2.0.0.999", true, kChangesRu).Text);
  EXPECT_EQ(calls[1], "open:" + server_.Url("/pub/QXV/Tarvelin_2.zip"));
  EXPECT_EQ(calls[2], "close");
  EXPECT_EQ(presenter_.Captions, std::vector<std::string>{"Обновление"});
  EXPECT_TRUE(quitRequested_);
  ASSERT_TRUE(presenter_.ClosedAt.has_value());
  // The close comes at least 100 ms after the answer, timed from OnAsk.
  EXPECT_GE(*presenter_.ClosedAt - answered, std::chrono::milliseconds(100));
}

TEST_F(WebUpdate, DecliningTheOfferLeavesTheProgramRunning) {
  Serve("999\n2.0\nTarvelin_2.zip");
  presenter_.Answer = false;
  const auto calls = Check(Settings(1));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("ask:", 0), 0u);
  EXPECT_FALSE(quitRequested_);
}

TEST_F(WebUpdate, AChangeListThatCannotBeFetchedLeavesItsParagraphOut) {
  Serve("999\n2.0\nTarvelin_2.zip", false);
  // An error page must never pass for a change list.
  server_.SetRoute("/pub/QXV/UpdateInfo_en.upd", {.Status = 404, .Body = "<html>Not here</html>"});
  EXPECT_EQ(Check(Settings(1)),
            std::vector<std::string>{"ask:" + ComposeUpdateOffer(1, "2.0", true, "").Text});
}

TEST_F(WebUpdate, AMissingOrUnreachableServerIsReportedOnlyWhenAsked) {
  // A 404 counts as a missing server even though its body is a valid version file.
  server_.SetRoute("/pub/QXV/Tarvelin.upd", {.Status = 404, .Body = "999\n2.0\nTarvelin_2.zip"});
  EXPECT_TRUE(Check(Settings(1, false)).empty());
  EXPECT_EQ(Check(Settings(1, true)), std::vector<std::string>{"info:" + ServerNotFoundText(1)});
  presenter_.Calls.clear();
  TWebUpdateSettings closed = Settings(0, true);
  // Nothing listens on this loopback port, so the connection fails and the same message appears,
  // here in Russian.
  closed.BaseUrl = "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/pub/QXV/";
  EXPECT_EQ(Check(closed), std::vector<std::string>{"info:" + ServerNotFoundText(0)});
}

TEST_F(WebUpdate, DestroyingTheCheckerDuringAStalledRequestShowsNothing) {
  // The server holds back its headers for 60 s, far longer than the test waits.
  server_.SetRoute("/pub/QXV/Tarvelin.upd", {.Body = "999", .StallBeforeHeadersMs = 60000});
  std::shared_ptr<TThreadWebUpdate> worker;
  Clock::time_point start;
  {
    TWebUpdate update(dispatcher_, presenter_, Settings(1, true));
    worker = update.Worker();
    // Only once the request has reached the server does the scope end, which destroys the checker
    // in mid-request.
    ASSERT_TRUE(test::WaitUntil([&] { return server_.ConnectionCount() >= 1; }, "the update request"));
    start = Clock::now();
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  std::printf("checker destroyed during a stalled request in %lld ms\n", static_cast<long long>(took));
  // The worker must still end within the patience limit, and pumping afterwards must show nothing,
  // even with messages on.
  EXPECT_TRUE(worker->WaitFor(test::kPatience));
  dispatcher_.PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(presenter_.Calls.empty());
}

TEST_F(WebUpdate, DestroyingTheCheckerWhileTheQuestionIsOpenDiscardsTheAnswer) {
  Serve("999\n2.0\nTarvelin_2.zip");
  presenter_.Answer = true;
  std::optional<TWebUpdate> update;
  // Destroys the checker from inside Ask, so the "yes" that follows must neither open the download
  // nor close anything.
  presenter_.OnAsk = [&] { update.reset(); };
  update.emplace(dispatcher_, presenter_, Settings(1));
  const auto worker = update->Worker();
  EXPECT_TRUE(PumpUntilFinished(dispatcher_, worker));
  EXPECT_FALSE(update.has_value());
  dispatcher_.PumpFor(std::chrono::milliseconds(200));
  ASSERT_EQ(presenter_.Calls.size(), 1u);
  EXPECT_EQ(presenter_.Calls[0].rfind("ask:", 0), 0u);
}

// In wait mode the constructor itself runs the check and shows the question. A yes leads to open
// and then quit, not to close.
TEST_F(WebUpdate, WaitModeShowsTheOfferInsideTheConstructorAndQuitsOnYes) {
  Serve("999\n2.0\nTarvelin_2.zip");
  presenter_.Answer = true;
  TWebUpdateSettings settings = Settings(1);
  settings.WaitMode = true;
  {
    TWebUpdate update(dispatcher_, presenter_, settings);
    ASSERT_EQ(presenter_.Calls.size(), 3u);
    EXPECT_EQ(presenter_.Calls[1], "open:" + server_.Url("/pub/QXV/Tarvelin_2.zip"));
    EXPECT_EQ(presenter_.Calls[2], "quit");
  }
}

TEST_F(WebUpdate, WaitModeGivesUpAfterItsLimitAndALateAnswerShowsNothing) {
  // The 700 ms stall outlasts the 200 ms wait limit.
  server_.SetRoute("/pub/QXV/Tarvelin.upd", {.Body = "999", .StallBeforeHeadersMs = 700});
  TWebUpdateSettings settings = Settings(1, true);
  settings.WaitMode = true;
  settings.WaitLimitMs = 200;
  TWebUpdate update(dispatcher_, presenter_, settings);
  // Having given up, the constructor has already asked to quit. The answer that arrives later
  // shows nothing, even with messages on.
  EXPECT_TRUE(update.QuitRequested());
  const auto worker = update.Worker();
  EXPECT_TRUE(PumpUntilFinished(dispatcher_, worker));
  dispatcher_.PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(presenter_.Calls.empty());
}

}  // namespace
}  // namespace tv

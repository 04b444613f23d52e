// The window's own start-up services: the error handler that turns what a click handler, a
// queued call or a worker throws into its box and the "_debug.log" block, the usage statistics
// that go to a collector on 127.0.0.1, and the update check against an update site there.
// Its own main: the error handler needs the program's application object.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "mw_test_util.h"
#include "platform/file_version.h"
#include "platform/http_form_post.h"
#include "platform/worker.h"
#include "services/analytics.h"
#include "services/systeminfo.h"
#include "settings/language.h"
#include "support/file_bytes.h"
#include "support/http_server.h"
#include "support/spin_events.h"
#include "ui/error_app.h"
#include "ui/mainwindow/loading.h"
#include "ui/ui_text.h"

using namespace tv;
using namespace tv::test;

namespace {

namespace fs = std::filesystem;

class TRecordingShell final : public IShell {
 public:
  void OpenUrl(const QString& url) override { urls.push_back(url.toStdString()); }
  void OpenFolder(const QString&) override {}
  std::vector<std::string> urls;
};

// A body that fails at once.
class TFailingProbe final : public TWorkerThread {
 public:
  using TWorkerThread::TWorkerThread;

 protected:
  void Execute() override { throw std::out_of_range("probe failed"); }
};

// Answers the message boxes named `name` with `answer`, keeping what they said.
class TBoxAnswers {
 public:
  TBoxAnswers(const char* name, QMessageBox::StandardButton answer)
      : name_(QString::fromLatin1(name)), answer_(answer) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->objectName() != name_ || box == last_) return;
      last_ = box;
      titles.push_back(box->windowTitle().toStdString());
      texts.push_back(box->text().toStdString());
      QAbstractButton* yes = box->button(QMessageBox::Yes);
      yesTexts.push_back(yes != nullptr ? yes->text().toStdString() : std::string());
      box->button(answer_)->click();
    });
    poll_.start(5);
  }
  std::vector<std::string> titles;
  std::vector<std::string> texts;
  std::vector<std::string> yesTexts;

 private:
  QString name_;
  QMessageBox::StandardButton answer_;
  QPointer<QMessageBox> last_;
  QTimer poll_;
};

// Every value of a field in the log, in order.
std::vector<std::string> Fields(const std::string& log, const std::string& name) {
  std::vector<std::string> values;
  const std::string key = "  " + name + ": ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    const size_t start = at + key.size();
    values.push_back(log.substr(start, log.find('\r', start) - start));
  }
  return values;
}

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramSettings();
    for (const char* name : {"TARVELIN_ANALYTICS_URL", "TARVELIN_UPDATE_URL"}) qunsetenv(name);
    folder_ = std::make_unique<TProgramFolder>(ThreeClusters());
    // The program as a link in the test's folder: its error log lands there.
    programPath_ = folder_->Path() + "/tarvelin";
    fs::create_symlink(RunningProgramPath(), programPath_);
  }
  void TearDown() override {
    for (const char* name : {"TARVELIN_ANALYTICS_URL", "TARVELIN_UPDATE_URL"}) qunsetenv(name);
    ResetProgramSettings();
  }
  TMainOptions Options() {
    TMainOptions o = folder_->Options();
    o.ProgramPath = programPath_;
    o.Shell = &shell_;
    return o;
  }

  std::unique_ptr<TProgramFolder> folder_;
  std::string programPath_;
  TRecordingShell shell_;
};

TEST_F(ServicesTest, ErrorsOfHandlersQueuedCallsAndWorkersBecomeTheBoxAndTheLog) {
  struct Case {
    const char* name;
    const char* message;
    const char* className;
    std::function<void(TMain& w)> raise;
  };
  TQtDispatcher dispatcher;
  std::shared_ptr<TFailingProbe> probe;
  const Case cases[] = {
      {"click handler", "clicked badly", "std::runtime_error",
       [](TMain& w) {
         auto* button = new QPushButton(QStringLiteral("Fail"), &w);
         button->setObjectName(QStringLiteral("bFail"));
         button->setGeometry(0, 0, 80, 24);
         button->show();
         QObject::connect(button, &QPushButton::clicked, [] { throw std::runtime_error("clicked badly"); });
         QTest::mouseClick(button, Qt::LeftButton);
       }},
      {"queued call", "queued badly", "std::logic_error",
       [](TMain& w) {
         QMetaObject::invokeMethod(
             &w, [] { throw std::logic_error("queued badly"); }, Qt::QueuedConnection);
       }},
      {"worker body", "probe failed", "std::out_of_range",
       [&](TMain&) {
         probe = std::make_shared<TFailingProbe>(dispatcher);
         probe->Start();
       }},
  };
  {
    TMain w(Options());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      TBoxAnswers answers("ErrorBox", QMessageBox::No);
      c.raise(w);
      ASSERT_TRUE(SpinUntil([&] { return !answers.texts.empty(); }));
      EXPECT_EQ(answers.titles[0], "Tarvelin");
      const std::string& text = answers.texts[0];
      EXPECT_EQ(text.rfind("An unexpected error has occurred, the error information is below.", 0), 0u)
          << text;
      EXPECT_NE(text.find(std::string("Message: ") + c.message), std::string::npos) << text;
      EXPECT_NE(text.find("Data saved to the file \"tarvelin_debug.log\", exit the program?"),
                std::string::npos)
          << text;
      // No: the program goes on.
      QTest::qWait(50);
      EXPECT_TRUE(w.isVisible());
    }
    ASSERT_TRUE(probe->WaitFor(kPatience));
  }
  const std::string log = test::ReadFileBytes(programPath_ + "_debug.log");
  // A new log starts with the UTF-8 mark, then the report's header.
  EXPECT_EQ(log.rfind("\xEF\xBB\xBF========= Error handler is running ", 0), 0u);
  EXPECT_EQ(Fields(log, "Message"),
            (std::vector<std::string>{"clicked badly", "queued badly", "probe failed"}));
  EXPECT_EQ(Fields(log, "Class"),
            (std::vector<std::string>{"std::runtime_error", "std::logic_error", "std::out_of_range"}));
  EXPECT_NE(log.find("========= Error handler is stopped "), std::string::npos);
  // Once disarmed, the application has no handler left to call.
  EXPECT_EQ(static_cast<TErrorApplication*>(QCoreApplication::instance())->ErrorHandler(), nullptr);
}

TEST_F(ServicesTest, AnsweringYesEndsTheProgramThroughTheWindowsClose) {
  TMain w(Options());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // What the start wrote goes, so that only the close can write the file again.
  const std::string settings = folder_->Path() + "/Tarvelin.json";
  fs::remove(settings);
  TBoxAnswers answers("ErrorBox", QMessageBox::Yes);
  QMetaObject::invokeMethod(
      &w, [] { throw std::runtime_error("fatal"); }, Qt::QueuedConnection);
  ASSERT_TRUE(SpinUntil([&] { return !answers.texts.empty(); }));
  EXPECT_TRUE(SpinUntil([&] { return !w.isVisible(); }));
  // The close saved the settings, as a user's close does.
  EXPECT_TRUE(fs::exists(settings));
}

TEST_F(ServicesTest, AStartUpStepThatFailsAfterArmingGetsTheBoxAndTheBlockAndSavesNothing) {
  // A first run keeps Russian in the settings file.
  LanguageIndex = kLanguageRussian;
  CreateMainWindowWithSplash(Options()).reset();
  const std::string settingsPath = folder_->Path() + "/Tarvelin.json";
  const std::string settings = test::ReadFileBytes(settingsPath);
  ASSERT_FALSE(settings.empty());

  struct Case {
    const char* step;  // the first step of the settings file, and the last of the start-up
    bool queued;       // thrown by a queued call the step runs, not by the step itself
    QMessageBox::StandardButton answer;
  };
  const Case cases[] = {
      {"settings", false, QMessageBox::No},
      {"created", false, QMessageBox::Yes},
      // As an event handler's error: "Yes" ends the program, here once the start-up is through.
      {"settings", true, QMessageBox::Yes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + (c.queued ? " queued" : ""));
    ResetProgramSettings();
    LanguageIndex = kLanguageRussian;
    ApplyQtTranslation(kLanguageEnglish);
    fs::remove(programPath_ + "_debug.log");
    TMainOptions options = Options();
    const std::string message = std::string("step ") + c.step + " failed";
    options.OnStep = [&](const char* step) {
      if (std::string(step) != c.step) return;
      if (!c.queued) throw std::runtime_error(message);
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [&] { throw std::runtime_error(message); }, Qt::QueuedConnection);
      QCoreApplication::processEvents();
    };
    TBoxAnswers answers("ErrorBox", c.answer);
    EXPECT_THROW(CreateMainWindowWithSplash(options), EStartupAborted);
    ASSERT_EQ(answers.texts.size(), 1u);
    const std::string& text = answers.texts[0];
    EXPECT_EQ(text.rfind("Произошла непредвиденная ошибка", 0), 0u) << text;
    EXPECT_NE(text.find("Message: " + message), std::string::npos) << text;
    EXPECT_NE(answers.yesTexts[0].find("Да"), std::string::npos) << answers.yesTexts[0];

    const std::string log = test::ReadFileBytes(programPath_ + "_debug.log");
    EXPECT_EQ(Fields(log, "Message"), std::vector<std::string>{message});
    EXPECT_EQ(Fields(log, "Class"), std::vector<std::string>{"std::runtime_error"});
    EXPECT_NE(log.find("========= Error handler is stopped "), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(settingsPath), settings);
    // Nothing is left on screen and nothing is left armed.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      EXPECT_FALSE(qobject_cast<TMain*>(w) != nullptr || qobject_cast<TLoading*>(w) != nullptr)
          << w->metaObject()->className();
    }
    EXPECT_EQ(static_cast<TErrorApplication*>(QCoreApplication::instance())->ErrorHandler(), nullptr);
  }
  ApplyQtTranslation(kLanguageEnglish);
}

// The fields every hit of this installation carries, as the collector receives them.
std::string Head() {
  return "v=1&tid=UA-71930248-3&cid=" + PercentEncode(GetClientId()) +
         "&an=Tarvelin&av=" + PercentEncode(GetFileVersionText(RunningProgramPath())) +
         "&aid=188&aiid=" + PercentEncode(GetOSName()) + "&ul=ENG";
}

TEST_F(ServicesTest, AWindowsRunIsCountedOnlyWhenStatisticsAreAllowed) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    // Each round from the defaults, not from what the one before saved.
    fs::remove(folder_->Path() + "/Tarvelin.json");
    TTestHttpServer collector;
    collector.SetRoute("/collect", {.Body = ""});
    qputenv("TARVELIN_ANALYTICS_URL", QByteArray::fromStdString(collector.Url("")));
    ProgramSettings.SendStatistics = allowed;
    const auto opened = std::chrono::steady_clock::now();
    {
      TMain w(Options());
      w.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
      QTest::qWait(600);
      w.close();
    }
    const auto open =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - opened);
    const std::vector<TRecordedRequest> hits = collector.Requests();
    if (!allowed) {
      EXPECT_TRUE(hits.empty());
      continue;
    }
    ASSERT_EQ(hits.size(), 3u);
    for (const TRecordedRequest& hit : hits) {
      EXPECT_EQ(hit.Method, "POST");
      EXPECT_EQ(hit.Target, "/collect?");
      EXPECT_EQ(hit.Header("User-Agent"), "Tarvelin/" + GetFileVersionText(RunningProgramPath()));
    }
    EXPECT_EQ(hits[0].Body, Head() + "&t=event&ec=Application&ea=Run&el=" + PercentEncode(GetOSName()));
    EXPECT_EQ(hits[1].Body, Head() + "&t=screenview&cd=MainWindow");
    const std::string timing = Head() + "&t=timing&utc=Application&utv=TimeOfUse&utt=";
    ASSERT_EQ(hits[2].Body.rfind(timing, 0), 0u) << hits[2].Body;
    const long long used = std::stoll(hits[2].Body.substr(timing.size()));
    EXPECT_GE(used, 600);
    EXPECT_LE(used, open.count());
  }
}

TEST_F(ServicesTest, TheWindowChecksForAnUpdateOnlyWhenAskedTo) {
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check);
    // Each round from the defaults, not from what the one before saved.
    fs::remove(folder_->Path() + "/Tarvelin.json");
    TTestHttpServer site;
    site.SetRoute("/pub/QXV/Tarvelin.upd",
                  {.Body = "999\r\n9.9.9.9\r\nTarvelin-9.9.9.9.tar.gz\r\nDebugInfo.zip\r\n"});
    site.SetRoute("/pub/QXV/UpdateInfo_en.upd", {.Body = "- faster charts"});
    qputenv("TARVELIN_UPDATE_URL", QByteArray::fromStdString(site.Url("")));
    ProgramSettings.AutoCheckUpdate = check;
    shell_.urls.clear();
    TMain w(Options());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    TBoxAnswers answers("mbUpdateOffer", QMessageBox::Yes);
    if (!check) {
      // Well past the check's start delay.
      QTest::qWait(1000);
      EXPECT_TRUE(site.Requests().empty());
      EXPECT_TRUE(answers.texts.empty());
      continue;
    }
    ASSERT_TRUE(SpinUntil([&] { return !answers.texts.empty(); }));
    EXPECT_EQ(answers.titles[0], "Tarvelin");
    EXPECT_EQ(
        answers.texts[0],
        "Found a new version of the program: 9.9.9.9, start downloading?\n\n- faster charts\n\nYou can also "
        "manually download the new version of the program and see the list of changes on the official "
        "website.");
    // Yes: the address goes to the desktop's browser and the window closes.
    EXPECT_TRUE(SpinUntil([&] { return !w.isVisible(); }));
    EXPECT_EQ(shell_.urls, (std::vector<std::string>{site.Url("/pub/QXV/Tarvelin-9.9.9.9.tar.gz")}));
    const std::vector<TRecordedRequest> requests = site.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Target, "/pub/QXV/Tarvelin.upd");
    EXPECT_EQ(requests[1].Target, "/pub/QXV/UpdateInfo_en.upd");
  }
}

}  // namespace

// Qt's GUI and widget modules are built without exception cleanups. When a click handler throws
// and the application object catches the error where the event was delivered, the copy of the
// mouse event that QApplication::notify made (its point data and the receiver's guard) is never
// freed: a few hundred bytes per error, Qt's and not ours. The full stacks let the leak checker
// tell those allocations from any other.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:QSinglePointEvent::QSinglePointEvent\nleak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TErrorApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tarvelin"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

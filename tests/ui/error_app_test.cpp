// The application object's catch of what event handlers throw, and the handler's boxes.
// Its own main: the application object under test is the process's one QApplication.
#include "ui/error_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "platform/file_version.h"
#include "platform/throw_hook.h"
#include "support/file_bytes.h"
#include "support/spin_events.h"
#include "support/test_folder.h"
#include "ui/ui_text.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using test::SpinUntil;

// A prompt that shows nothing. Exception, error and information texts are stored in Boxes in call
// order, every question is answered false, and Quit is only counted. This lets the handler run
// with no user and no real exit.
class TRecordingPrompt : public IErrorPrompt {
 public:
  bool AskException(const std::string& text) override {
    Boxes.push_back(text);
    return false;
  }
  bool AskQuestion(const std::string&) override { return false; }
  void ShowError(const std::string& text) override { Boxes.push_back(text); }
  void ShowInformation(const std::string& text) override { Boxes.push_back(text); }
  void BringMainFormToFront() override {}
  void ProcessPendingEvents() override {}
  void Quit() override { ++Quits; }
  std::vector<std::string> Boxes;
  int Quits = 0;
};

// The process's application object is the TErrorApplication created in main, which is the only
// reason this cast holds.
TErrorApplication& App() { return *static_cast<TErrorApplication*>(QCoreApplication::instance()); }

class ErrorApp : public ::testing::Test {
 protected:
  // Each test works through a symlink to the running program inside a fresh folder. The log, named
  // after the program path plus "_debug.log", therefore lands in that folder and is removed with
  // it.
  void SetUp() override {
    dir_ = test::FreshTestFolder("tv_eapp");
    program_ = (dir_ / "tarvelin").string();
    fs::create_symlink(RunningProgramPath(), program_);
  }
  void TearDown() override {
    // The application's handler is cleared before the folder goes, because each handler is a local
    // of its test and must not be left installed.
    App().SetErrorHandler(nullptr);
    fs::remove_all(dir_);
  }
  std::string Log() const { return test::ReadFileBytes(program_ + "_debug.log"); }
  // Returns the text after "  name: " up to the next CR, or an empty string when the field is
  // absent. The 4 skipped characters are the two spaces, the colon and the space. For example, in
  // "  Line: 361\r" with name "Line" the result is "361". When no CR follows, the oversized length
  // makes substr take the rest of the log.
  static std::string Field(const std::string& log, const std::string& name) {
    const size_t at = log.find("  " + name + ": ");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 4;
    return log.substr(start, log.find('\r', start) - start);
  }

  fs::path dir_;
  std::string program_;
};

// Set when the throw runs, so the expected Line value follows the source.
int g_throwLine = 0;

// noinline keeps this function as a frame of its own, which the log's Procedure field must name.
[[gnu::noinline]] void ThrowFromTimer() {
  g_throwLine = __LINE__ + 1;
  throw std::runtime_error("timer slot failed");
}

// Throws kHaltMessage, the message that the halt test expects to end the event loop without any
// box.
[[gnu::noinline]] void HaltFromTimer() { throw std::runtime_error(kHaltMessage); }

// Needs the throw hook and a copy of DebugInfo.so beside the program link. A zero-delay timer
// throws inside the event loop, the test waits for the first box, and it checks that no quit was
// requested. The log fields are then compared with the throwing function's class, message, name,
// file stem and line.
TEST_F(ErrorApp, TimerSlotThrowBecomesALogBlockThatNamesItsLine) {
  if (!ThrowHookBuiltIn()) GTEST_SKIP() << "built without the throw hook";
  fs::copy_file(std::string(TARVELIN_BINARY_DIR) + "/src/app/DebugInfo.so", dir_ / "DebugInfo.so");
  TRecordingPrompt prompt;
  TErrorHandler handler(program_, prompt, nullptr);
  handler.SetDebugMode(true);
  ASSERT_TRUE(handler.DebugMode());
  handler.SetActive(true);
  App().SetErrorHandler(&handler);
  QTimer::singleShot(0, &ThrowFromTimer);
  ASSERT_TRUE(SpinUntil([&] { return !prompt.Boxes.empty(); }));
  EXPECT_EQ(prompt.Quits, 0);

  const std::string log = Log();
  EXPECT_EQ(Field(log, "Class"), "std::runtime_error");
  EXPECT_EQ(Field(log, "Message"), "timer slot failed");
  EXPECT_EQ(Field(log, "Procedure"), "tv::(anonymous namespace)::ThrowFromTimer()");
  EXPECT_EQ(Field(log, "Unit"), "error_app_test");
  EXPECT_EQ(Field(log, "Line"), std::to_string(g_throwLine));

  // The binary tools read the same place from the same address.
  const std::string map = Field(log, "MAP-Address");
  ASSERT_FALSE(map.empty());
  // The logged MAP-Address is given in hex to addr2line for the running binary. Its first output
  // line must be the same demangled name, and its file:line must be the throw's line. These checks
  // run only when the command exits with status 0.
  const std::string command = "addr2line -f -C -e '" + RunningProgramPath() + "' 0x" + map + " 2>/dev/null";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[1024];
    std::string out;
    while (fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
    if (::pclose(pipe) == 0) {
      EXPECT_EQ(out.substr(0, out.find('\n')), Field(log, "Procedure"));
      EXPECT_NE(out.find("error_app_test.cpp:" + std::to_string(g_throwLine)), std::string::npos) << out;
    }
  }
  handler.SetActive(false);
}

// The halt message makes exec return 0. The log holds no exception block but does hold the stop
// notice. If the loop never ends, the 30-second timer makes exec return 99, so the test fails
// rather than hangs.
TEST_F(ErrorApp, HaltMessageEndsTheEventLoopSilently) {
  TQtErrorPrompt prompt;
  {
    TErrorHandler handler(program_, prompt, nullptr);
    handler.SetActive(true);
    App().SetErrorHandler(&handler);
    QTimer::singleShot(0, &HaltFromTimer);
    QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });  // never reached when it works
    EXPECT_EQ(QCoreApplication::exec(), 0);
    App().SetErrorHandler(nullptr);
  }
  const std::string log = Log();
  EXPECT_EQ(log.find("> Exception"), std::string::npos);
  EXPECT_NE(log.find("Error handler is stopped"), std::string::npos);
}

// For each language, 0 and 1, Qt's texts are set to the other language, so the Yes label can only
// match if it follows the prompt. A 5 ms poll waits for the modal box named ErrorBox, records its
// title, text and Yes label, and clicks No so the loop keeps running. Each round deletes the log
// so the next one starts fresh.
TEST_F(ErrorApp, BoxSpeaksTheLanguageAndNoKeepsRunning) {
  struct Case {
    uint16_t language;
    const char* opening;
    const char* yes;
  };
  for (const Case c : {Case{0, "Произошла непредвиденная ошибка", "Да"},
                       Case{1, "An unexpected error has occurred", "Yes"}}) {
    SCOPED_TRACE(c.language);
    // Qt's own texts set to the other language: the box's buttons follow the prompt's.
    ASSERT_TRUE(ApplyQtTranslation(1 - c.language));
    TQtErrorPrompt prompt;
    prompt.SetLanguage(c.language);
    TErrorHandler handler(program_, prompt, nullptr);
    handler.LanguageIndex = c.language;
    handler.SetActive(true);
    App().SetErrorHandler(&handler);
    QString title;
    QString text;
    QString yes;
    QTimer::singleShot(0, [] { throw std::logic_error("box test"); });
    // Answers the box once it is up.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || box->objectName() != QStringLiteral("ErrorBox")) return;
      title = box->windowTitle();
      text = box->text();
      yes = box->button(QMessageBox::Yes)->text();
      box->button(QMessageBox::No)->click();
    });
    poll.start(5);
    ASSERT_TRUE(SpinUntil([&] { return !text.isEmpty(); }));
    poll.stop();
    EXPECT_EQ(title, QCoreApplication::applicationName());
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.opening))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Message: box test"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"tarvelin_debug.log\""))) << text.toStdString();
    EXPECT_TRUE(yes.contains(QString::fromUtf8(c.yes))) << yes.toStdString();
    handler.SetActive(false);
    App().SetErrorHandler(nullptr);
    fs::remove(program_ + "_debug.log");
  }
}

// Arm installs the host's handler on the application and Disarm removes it. A worker thread hands
// its exception over with HandOffCurrentException. The box appears only while SpinUntil runs the
// event loop, and both the box text and the log's Message carry the worker's message.
TEST_F(ErrorApp, HostTakesWorkerErrorsThroughTheEventLoop) {
  TErrorHandlerHost host(program_);
  std::string panel = "Ready";
  host.Arm(
      1, nullptr, [&] { return panel; }, [&](const std::string& text) { panel = text; });
  EXPECT_EQ(App().ErrorHandler(), host.Handler());
  EXPECT_FALSE(host.SetDebugMode(false));
  std::thread([] {
    try {
      throw std::runtime_error("worker failed");
    } catch (...) {
      HandOffCurrentException();
    }
  }).join();
  QString text;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || box->objectName() != QStringLiteral("ErrorBox")) return;
    text = box->text();
    box->button(QMessageBox::No)->click();
  });
  poll.start(5);
  ASSERT_TRUE(SpinUntil([&] { return !text.isEmpty(); }));
  poll.stop();
  EXPECT_TRUE(text.contains(QStringLiteral("Message: worker failed"))) << text.toStdString();
  host.Disarm();
  EXPECT_EQ(App().ErrorHandler(), nullptr);
  const std::string log = Log();
  EXPECT_EQ(Field(log, "Message"), "worker failed");
  EXPECT_NE(log.find("Error handler is stopped"), std::string::npos);
}

}  // namespace
}  // namespace tv

// Uses the offscreen platform unless one is already set, so the widgets need no display. The
// TErrorApplication must exist before any test runs, and the name set here is what the error box
// title is compared with.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  tv::TErrorApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tarvelin"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

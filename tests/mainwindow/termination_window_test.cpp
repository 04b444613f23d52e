// A termination request closes the window as the user would, with nobody there to answer what
// the close asks. Apart from the other window tests: once a request came, the process answers
// every box by itself until it ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <csignal>
#include <filesystem>

#include "mw_test_util.h"
#include "support/spin_events.h"
#include "ui/mainwindow/loading.h"
#include "ui/termination.h"

using namespace tv;
using namespace tv::test;

namespace {

// Notes the text of every message box as it shows.
class TBoxTexts final : public QObject {
 public:
  TBoxTexts() { QApplication::instance()->installEventFilter(this); }
  ~TBoxTexts() override { QApplication::instance()->removeEventFilter(this); }
  QStringList texts;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(watched)) texts.append(box->text());
    }
    return false;
  }
};

// Ends a box the request left open, so that a failure ends the test instead of leaving it
// waiting; far above any delay. Goes with `context`.
void Backstop(QObject* context, bool& answeredByTest) {
  QTimer::singleShot(20000, context, [&answeredByTest] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      answeredByTest = true;
      modal->close();
    }
  });
}

// When the close's save fails, its box is answered at once, the close goes on, and later boxes
// of the run are answered too: one request always ends the program.
TEST(Termination, OneRequestAnswersTheBoxesThatFollowIt) {
  ResetProgramSettings();
  TProgramFolder folder(ThreeClusters());
  IStartupServices quiet;
  TMainOptions options = folder.Options();
  options.Services = &quiet;
  options.Prompt = nullptr;  // the real boxes
  std::unique_ptr<TMain> w = CreateMainWindowWithSplash(options);
  int requests = 0;
  TTerminationRequests termination([&] {
    ++requests;
    w->close();
  });
  ASSERT_TRUE(termination.Installed());
  w->show();
  // A folder has taken the settings file's name: the save at the close fails.
  std::filesystem::create_directories(folder.Path() + "/Tarvelin.json/taken");
  TBoxTexts boxes;
  bool answeredByTest = false;
  Backstop(&boxes, answeredByTest);

  ::raise(SIGTERM);
  ASSERT_TRUE(SpinUntil([&] { return !w->isVisible(); }));
  ASSERT_EQ(boxes.texts.size(), 1);
  EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("The settings could not be saved")))
      << boxes.texts[0].toStdString();
  EXPECT_EQ(requests, 1);

  // A question after the close: its default, at once.
  QMessageBox later(QMessageBox::Question, QStringLiteral("Tarvelin"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
  later.setDefaultButton(QMessageBox::Yes);
  EXPECT_EQ(later.exec(), QMessageBox::Yes);
  EXPECT_FALSE(answeredByTest);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  w.reset();
  ResetProgramSettings();
}

}  // namespace

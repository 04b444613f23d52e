// The program entry: the splash's language and its place in the start-up order.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "mw_test_util.h"
#include "settings/language.h"
#include "ui/mainwindow/loading.h"

using namespace tv;
using namespace tv::test;

namespace {

TEST(Splash, CaptionFollowsTheSystemLanguage) {
  struct Case {
    const char* lang;
    const char* text;
  };
  for (const Case& c : {Case{"ru_RU.UTF-8", "Загрузка данных..."}, Case{"C", "Data loading..."}}) {
    qputenv("LC_ALL", "");
    qputenv("LC_MESSAGES", "");
    qputenv("LANG", c.lang);
    TLoading splash;
    splash.SetLanguage(SystemLanguageIndex());
    EXPECT_EQ(splash.findChild<QLabel*>(QStringLiteral("lLoading"))->text(), QString::fromUtf8(c.text))
        << c.lang;
  }
  TLoading splash;
  EXPECT_THROW(splash.SetLanguage(2), std::out_of_range);
  EXPECT_TRUE(splash.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
}

TEST(Splash, ShownBeforeTheWindowIsCreatedAndGoneBeforeItShows) {
  ResetProgramSettings();
  TProgramFolder folder(ThreeClusters());
  TMainOptions options = folder.Options();
  std::vector<std::string> events;
  auto splashState = [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* s = qobject_cast<TLoading*>(w)) {
        return std::string(s->isVisible() ? "visible:" : "hidden:") + s->Label()->text().toStdString();
      }
    }
    return std::string("none");
  };
  options.OnStep = [&](const char* step) {
    events.push_back(std::string(step) + " splash " + splashState());
  };
  std::unique_ptr<TMain> w = CreateMainWindowWithSplash(options);
  w->show();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front(), "create splash visible:Data loading...");
  EXPECT_EQ(events.back(), "shown splash none");
  w.reset();
  ResetProgramSettings();
}

}  // namespace

// The program entry: the splash's language and its place in the start-up order, and the
// boxes of the start-up.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTest>

#include "../ui/modal_script.h"
#include "mw_test_util.h"
#include "settings/language.h"
#include "support/spin_events.h"
#include "ui/mainwindow/loading.h"
#include "ui/ui_text.h"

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

// The question about a newer cluster list comes while the settings are read, before the window
// applies its language: its buttons speak the stored language all the same.
TEST(StartUpBoxes, TheCatalogueQuestionHasButtonsInTheStoredLanguage) {
  ResetProgramSettings();
  ApplyQtTranslation(kLanguageEnglish);
  TProgramFolder folder(ThreeClusters());
  IStartupServices quiet;
  TMainOptions options = folder.Options();
  options.Services = &quiet;
  // A first run keeps Russian and the catalogue check in the settings file.
  LanguageIndex = kLanguageRussian;
  ProgramSettings.AutoCheckUpdate = true;
  CreateMainWindowWithSplash(options).reset();

  // A newer catalogue, and a start in English until the file is read.
  QFile catalogue(folder.File(QStringLiteral("ClustersList.json")));
  ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
  QByteArray text = catalogue.readAll();
  catalogue.close();
  text.replace("01.01.2030", "02.01.2030");
  ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly | QIODevice::Truncate));
  catalogue.write(text);
  catalogue.close();
  ResetProgramSettings();
  ApplyQtTranslation(kLanguageEnglish);
  options.Prompt = nullptr;  // the real boxes

  QString question;
  QString yes;
  QString no;
  TModalScript answer([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box == nullptr) return true;
    question = box->text();
    yes = box->button(QMessageBox::Yes)->text();
    no = box->button(QMessageBox::No)->text();
    box->button(QMessageBox::No)->click();
    return false;
  });
  std::unique_ptr<TMain> w = CreateMainWindowWithSplash(options);
  EXPECT_EQ(question, QUtf8(MessageText(115, kLanguageRussian)));
  EXPECT_TRUE(yes.contains(QString::fromUtf8("Да"))) << yes.toStdString();
  EXPECT_TRUE(no.contains(QString::fromUtf8("Нет"))) << no.toStdString();
  w.reset();
  ResetProgramSettings();
  ApplyQtTranslation(kLanguageEnglish);
}

}  // namespace

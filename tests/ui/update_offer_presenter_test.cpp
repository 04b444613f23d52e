/*
 * Tests TUpdateOfferPresenter's message boxes, which addresses it opens, how it closes the main
 * window, and a full update check against a local HTTP server that ends in an offer. Each modal
 * box is answered by a TModalScript made by Answer, which records the box's title, text, icon and
 * object name and then clicks the requested button. Each script is kept in its own block so that
 * its answer covers only the calls inside that block.
 */
#include "ui/update_offer_presenter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <chrono>
#include <optional>

#include "modal_script.h"
#include "support/http_server.h"
#include "support/spin_events.h"
#include "ui/qt_dispatcher.h"

namespace tv {
namespace {

// What each box showed, copied before the box is closed.
struct TBoxSeen {
  QString Title;
  QString Text;
  QMessageBox::Icon Icon = QMessageBox::NoIcon;
  QString ObjectName;
};

// Answers every message box with `button` and keeps what it showed.
test::TModalScript Answer(std::vector<TBoxSeen>& seen, QMessageBox::StandardButton button) {
  return test::TModalScript([&seen, button](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    // A modal that is not a QMessageBox is neither recorded nor clicked.
    if (box == nullptr) return true;
    seen.push_back({box->windowTitle(), box->text(), box->icon(), box->objectName()});
    // The box must offer the requested button, as the result of button() is used without a check.
    box->button(button)->click();
    return true;
  });
}

TEST(UpdateOfferPresenter, ShowsInformationAndQuestionsWithTheCaption) {
  TUpdateOfferPresenter presenter(nullptr);
  std::vector<TBoxSeen> seen;
  {
    auto script = Answer(seen, QMessageBox::Ok);
    // The CRLF line breaks passed in reach the box's text as plain LF.
    presenter.Inform("Tarvelin", "One.\r\n\r\nTwo.");
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Title, QStringLiteral("Tarvelin"));
  EXPECT_EQ(seen[0].Text, QStringLiteral("One.\n\nTwo."));
  EXPECT_EQ(seen[0].Icon, QMessageBox::Information);
  {
    auto script = Answer(seen, QMessageBox::Yes);
    // Yes makes Ask return true and No makes it return false.
    EXPECT_TRUE(presenter.Ask("Обновление", "Перейти?"));
  }
  {
    auto script = Answer(seen, QMessageBox::No);
    EXPECT_FALSE(presenter.Ask("Обновление", "Перейти?"));
  }
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].Title, QStringLiteral("Обновление"));
  EXPECT_EQ(seen[1].Icon, QMessageBox::Question);
}

// Of the three addresses only the https one with a valid host reaches the opener; the file URL and
// the host containing a space do not.
TEST(UpdateOfferPresenter, OpensOnlyWebAddressesAndClosesTheWindowWhileItExists) {
  QStringList opened;
  auto* window = new QWidget;
  window->show();
  TUpdateOfferPresenter presenter(window, [&](const QString& url) { opened << url; });
  presenter.OpenUrl("https://update.example/pub/QXV/Tarvelin_2.zip");
  presenter.OpenUrl("file:///etc/passwd");
  presenter.OpenUrl("https://bad host/x");
  EXPECT_EQ(opened, QStringList{QStringLiteral("https://update.example/pub/QXV/Tarvelin_2.zip")});
  presenter.CloseMainForm();
  EXPECT_FALSE(window->isVisible());
  delete window;
  presenter.CloseMainForm();  // the window is gone: nothing happens
  // DefaultCaption is the application name.
  EXPECT_EQ(presenter.DefaultCaption(), QCoreApplication::applicationName().toStdString());
}

TEST(UpdateOfferPresenter, ANewerBuildIsOfferedInRussianAndYesOpensTheDownloadAndClosesTheWindow) {
  test::TTestHttpServer server;
  // The version file names build 999, above the settings' CurrentBuild of 188; its third line is
  // the download's file name.
  server.SetRoute("/pub/QXV/Tarvelin.upd",
                  {.Body = "999\r\n2.0.0.999\r\nTarvelin_2.zip\r\nDebugInfo.7z\r\n"});
  server.SetRoute("/pub/QXV/UpdateInfo_ru.upd", {.Body = "- быстрее"});
  server.SetRoute("/pub/QXV/UpdateInfo_en.upd", {.Body = "- faster"});

  TQtDispatcher dispatcher;
  QWidget window;
  window.show();
  QStringList opened;
  TUpdateOfferPresenter presenter(&window, [&](const QString& url) { opened << url; });
  TWebUpdateSettings settings;
  settings.CurrentBuild = "188";
  // Language 0 selects the Russian change list, as the expected offer text shows.
  settings.Language = 0;
  settings.EnglishChangeList = "UpdateInfo_en.upd";
  settings.RussianChangeList = "UpdateInfo_ru.upd";
  settings.VersionFile = "Tarvelin.upd";
  settings.BaseUrl = server.Url("/pub/QXV/");

  std::vector<TBoxSeen> seen;
  // The script is in place before TWebUpdate is built, because no call after construction starts
  // the check and the offer can open while SpinUntil processes events.
  auto script = Answer(seen, QMessageBox::Yes);
  TWebUpdate update(dispatcher, presenter, settings);
  ASSERT_TRUE(test::SpinUntil([&] { return !window.isVisible(); }));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Icon, QMessageBox::Question);
  EXPECT_EQ(seen[0].ObjectName, QStringLiteral("mbUpdateOffer"));
  EXPECT_EQ(seen[0].Text, UpdateBoxText(ComposeUpdateOffer(0, "2.0.0.999", true, "- быстрее").Text));
  EXPECT_TRUE(seen[0].Text.startsWith(QStringLiteral("Найдена новая версия программы: 2.0.0.999, перейти")));
  EXPECT_EQ(opened, QStringList{QString::fromStdString(server.Url("/pub/QXV/Tarvelin_2.zip"))});
  EXPECT_TRUE(update.QuitRequested());
}

}  // namespace
}  // namespace tv

/*
 * Shows the update checker's messages and offer as modal boxes over the main window, opens
 * download addresses through an injectable callback, and closes the window or quits the
 * application. The window is held by a QPointer, so once it is destroyed the boxes get no parent
 * and the close is skipped.
 */
#include "ui/update_offer_presenter.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "ui/held_keys.h"
#include "ui/ui_text.h"

namespace tv {

TUpdateOfferPresenter::TUpdateOfferPresenter(QWidget* mainWindow, TOpenUrl openUrl)
    : mainWindow_(mainWindow), openUrl_(std::move(openUrl)) {
  // Without an injected opener, addresses go to the desktop's default handler.
  if (!openUrl_)
    openUrl_ = [](const QString& url) { QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)); };
}

QString UpdateBoxText(const std::string& text) {
  QString out = QString::fromStdString(text);
  // Pairs are replaced first so each becomes one line feed, then lone CRs become line feeds too:
  // "a\r\nb\rc" gives "a\nb\nc".
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return out;
}

std::string TUpdateOfferPresenter::DefaultCaption() { return ApplicationTitle(); }

void TUpdateOfferPresenter::Inform(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Information, QString::fromStdString(caption), UpdateBoxText(text),
                  QMessageBox::Ok, mainWindow_.data());
  box.setObjectName(QStringLiteral("mbUpdateInfo"));
  ExecWithoutHeldKeys(box);
}

bool TUpdateOfferPresenter::Ask(const std::string& caption, const std::string& text) {
  QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), UpdateBoxText(text),
                  QMessageBox::Yes | QMessageBox::No, mainWindow_.data());
  box.setObjectName(QStringLiteral("mbUpdateOffer"));
  // Enter means Yes and Escape means No; any result other than Yes returns false.
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return ExecWithoutHeldKeys(box) == QMessageBox::Yes;
}

void TUpdateOfferPresenter::OpenUrl(const std::string& url) {
  // The checker offers only web addresses; anything else never reaches the desktop's handler.
  if (!IsWebAddress(url)) return;
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  // Even an address that passed IsWebAddress is dropped unless the strict parse succeeds with a
  // host and an http or https scheme.
  if (!parsed.isValid() || parsed.host().isEmpty() ||
      (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
    return;
  }
  openUrl_(parsed.toString());
}

void TUpdateOfferPresenter::CloseMainForm() {
  if (mainWindow_ != nullptr) mainWindow_->close();
}

void TUpdateOfferPresenter::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void TUpdateOfferPresenter::QuitProgram() { QCoreApplication::quit(); }

}  // namespace tv

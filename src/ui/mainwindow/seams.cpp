#include "ui/mainwindow/seams.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QUrl>

#include "settings/language.h"
#include "ui/ui_text.h"

namespace tv {

// Qt's own texts (the buttons) follow the interface language from the first box of a run on,
// which may come while the settings are read, before the window applies its language.
void TMessageBoxPrompt::Error(const std::string& text) {
  ApplyQtTranslation(LanguageIndex.load());
  QMessageBox::critical(parent_, QCoreApplication::applicationName(), QString::fromStdString(text));
}

bool TMessageBoxPrompt::AskYesNo(const std::string& text) {
  ApplyQtTranslation(LanguageIndex.load());
  return QMessageBox::question(parent_, QCoreApplication::applicationName(), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TMessageBoxPrompt::Inform(const std::string& text) {
  ApplyQtTranslation(LanguageIndex.load());
  QMessageBox::information(parent_, QCoreApplication::applicationName(), QString::fromStdString(text));
}

void TDesktopShell::OpenUrl(const QString& url) { QDesktopServices::openUrl(QUrl(url)); }

void TDesktopShell::OpenFolder(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

std::string ProgramFolder() {
  QString dir = qEnvironmentVariable("TARVELIN_DIR");
  if (dir.isEmpty()) dir = QCoreApplication::applicationDirPath();
  dir = QDir::cleanPath(QDir(dir).absolutePath());
  return dir.toStdString();
}

}  // namespace tv

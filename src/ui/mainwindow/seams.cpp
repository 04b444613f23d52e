#include "ui/mainwindow/seams.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QUrl>

namespace tv {

void TMessageBoxPrompt::Error(const std::string& text) {
  QMessageBox::critical(parent_, QCoreApplication::applicationName(), QString::fromStdString(text));
}

bool TMessageBoxPrompt::AskYesNo(const std::string& text) {
  return QMessageBox::question(parent_, QCoreApplication::applicationName(), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TMessageBoxPrompt::Inform(const std::string& text) {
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

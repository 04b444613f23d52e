#include "ui/mainwindow/seams.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QUrl>

#include "settings/language.h"
#include "ui/held_keys.h"
#include "ui/ui_text.h"

namespace tv {

namespace {

// Qt's own texts (the buttons) follow the interface language from the first box of a run on,
// which may come while the settings are read, before the window applies its language.
QMessageBox::StandardButton ShowBox(QMessageBox::Icon icon, const std::string& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton, QWidget* parent) {
  ApplyQtTranslation(LanguageIndex.load());
  // A box over a window not on screen yet (one that reads its settings) has none: as its parent
  // it would make that window before it is placed, and a window manager would then take the
  // window's place for its client area's.
  if (parent != nullptr && !parent->window()->isVisible()) parent = nullptr;
  QMessageBox box(icon, QCoreApplication::applicationName(), QString::fromStdString(text), buttons, parent);
  box.setDefaultButton(defaultButton);
  ExecWithoutHeldKeys(box);
  return box.standardButton(box.clickedButton());
}

}  // namespace

void TMessageBoxPrompt::Error(const std::string& text) {
  ShowBox(QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok, parent_);
}

bool TMessageBoxPrompt::AskYesNo(const std::string& text) {
  return ShowBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
                 parent_) == QMessageBox::Yes;
}

void TMessageBoxPrompt::Inform(const std::string& text) {
  ShowBox(QMessageBox::Information, text, QMessageBox::Ok, QMessageBox::Ok, parent_);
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

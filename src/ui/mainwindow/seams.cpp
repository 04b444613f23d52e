#include "ui/mainwindow/seams.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QUrl>
#include <map>

#include "settings/language.h"
#include "ui/ui_text.h"

namespace tv {

namespace {

// A key held down since before a box opened (the user still on Return, or a key a remote or
// automation tool pressed and never released) reaches the box only as repeats, and Qt's buttons
// take a repeated Return or Escape like a press: the box would end before it was seen, and a
// question would be answered for the user. The box takes no repeat; a key pressed while it is up
// ends it as usual.
class TRepeatedKeyFilter final : public QObject {
 public:
  explicit TRepeatedKeyFilter(QWidget* box) : box_(box) { qApp->installEventFilter(this); }
  ~TRepeatedKeyFilter() override { qApp->removeEventFilter(this); }
  TRepeatedKeyFilter(const TRepeatedKeyFilter&) = delete;
  TRepeatedKeyFilter& operator=(const TRepeatedKeyFilter&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // A shortcut is matched before the key press is sent: taking its override sends the key on
    // as a press, which is then dropped too.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
      return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || (widget != box_ && !box_->isAncestorOf(widget))) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (type == QEvent::KeyRelease) {
      releasedAt_[key->key()] = key->timestamp();
      return false;
    }
    // An X server repeats a key as a release and a press of one time. Qt marks the pair only when
    // it reads both at once; otherwise the press comes unmarked, with the time of the release.
    // Events sent with no time (0) cannot be told apart so.
    const auto released = releasedAt_.find(key->key());
    const bool repeat = key->isAutoRepeat() || (released != releasedAt_.end() && released->second != 0 &&
                                                released->second == key->timestamp());
    if (!repeat) return false;
    event->accept();
    return true;
  }

 private:
  QWidget* box_;
  std::map<int, quint64> releasedAt_;  // per key, the time of its last release in the box
};

// Qt's own texts (the buttons) follow the interface language from the first box of a run on,
// which may come while the settings are read, before the window applies its language.
QMessageBox::StandardButton ShowBox(QMessageBox::Icon icon, const std::string& text,
                                    QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton, QWidget* parent) {
  ApplyQtTranslation(LanguageIndex.load());
  QMessageBox box(icon, QCoreApplication::applicationName(), QString::fromStdString(text), buttons, parent);
  box.setDefaultButton(defaultButton);
  const TRepeatedKeyFilter repeats(&box);
  box.exec();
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

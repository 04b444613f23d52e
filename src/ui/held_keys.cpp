#include "ui/held_keys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <map>

namespace tv {

namespace {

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

}  // namespace

int ExecWithoutHeldKeys(QDialog& dialog) {
  const TRepeatedKeyFilter repeats(&dialog);
  return dialog.exec();
}

}  // namespace tv

#include "ui/held_keys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QScreen>
#include <map>
#include <optional>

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

// Over a window not on screen yet (the main window while it reads its settings) a box would stand
// over wherever that window happens to be: it stands in the middle of the screen instead, as the
// splash does. A message box settles its size only as it is shown, so it is centred again as that
// size comes, until it is on screen.
class TScreenCentring final : public QObject {
 public:
  explicit TScreenCentring(QDialog& box) : box_(box) { box_.installEventFilter(this); }
  ~TScreenCentring() override { box_.removeEventFilter(this); }
  TScreenCentring(const TScreenCentring&) = delete;
  TScreenCentring& operator=(const TScreenCentring&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &box_ || settled_) return false;
    if (event->type() == QEvent::ShowToParent) {
      settled_ = true;
    } else if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
      const QScreen* screen = box_.screen();
      if (screen == nullptr) return false;
      const QRect area = screen->availableGeometry();
      box_.move(area.x() + (area.width() - box_.width()) / 2, area.y() + (area.height() - box_.height()) / 2);
    }
    return false;
  }

 private:
  QDialog& box_;
  bool settled_ = false;
};

}  // namespace

int ExecWithoutHeldKeys(QDialog& dialog) {
  const TRepeatedKeyFilter repeats(&dialog);
  const QWidget* parent = dialog.parentWidget();
  std::optional<TScreenCentring> centring;
  if (parent == nullptr || !parent->window()->isVisible()) centring.emplace(dialog);
  return dialog.exec();
}

}  // namespace tv

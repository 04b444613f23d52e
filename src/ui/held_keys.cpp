#include "ui/held_keys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace tv {

namespace {

// Nested runs (a box raised from a dialog that runs through here too) share one filter, so a key
// held back in the inner box stays held back when it has gone and the key repeats into the dialog.
class TRepeatedKeyFilter final : public QObject {
 public:
  // Keeps the filter while the box runs; the first run makes it, the last one removes it.
  class TRun {
   public:
    explicit TRun(QWidget* box) {
      if (active_ == nullptr) active_ = new TRepeatedKeyFilter;
      active_->boxes_.emplace_back(box);
    }
    ~TRun() {
      active_->boxes_.pop_back();
      if (active_->boxes_.empty()) {
        delete active_;
        active_ = nullptr;
      }
    }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;
  };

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
    if (widget == nullptr) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    TKey& state = keys_[key->key()];
    if (type == QEvent::KeyRelease) {
      state.releasedAt = key->timestamp();
      return false;
    }
    // An X server repeats a key as a release and a press of one time. Qt marks the pair only when
    // it reads both at once; otherwise the press comes unmarked, with the time of the release.
    // Events sent with no time (0) cannot be told apart so.
    const bool repeat =
        key->isAutoRepeat() || (state.releasedAt != 0 && state.releasedAt == key->timestamp());
    QWidget* window = KeyWindow(widget);
    // A press is noted wherever it goes, so that a key pressed in a box that does not run through
    // here is not taken for one pressed in the dialog under it once that box has gone.
    if (!repeat) {
      state.pressedIn = window;
      return false;
    }
    if (state.pressedIn == window || !InBoxes(window)) return false;
    // Held back until it is pressed again, wherever it repeats next.
    state.pressedIn = nullptr;
    event->accept();
    return true;
  }

 private:
  struct TKey {
    QPointer<QWidget> pressedIn;  // the window its last press went to; null: none seen
    quint64 releasedAt = 0;
  };

  TRepeatedKeyFilter() { qApp->installEventFilter(this); }
  ~TRepeatedKeyFilter() override { qApp->removeEventFilter(this); }

  // A popup (a completer's list, a combo box's) takes the keys meant for the modal window it
  // opens over, and may come or go while a key is held.
  static QWidget* KeyWindow(QWidget* widget) {
    QWidget* window = widget->window();
    if (window->windowType() != Qt::Popup) return window;
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr ? modal : window;
  }

  // A box's own windows count as the box: the file dialog's question whether to replace a file
  // is a window of its own, with the dialog as its parent.
  bool InBoxes(const QWidget* window) const {
    for (const QWidget* w = window; w != nullptr; w = w->parentWidget()) {
      if (std::find(boxes_.begin(), boxes_.end(), w) != boxes_.end()) return true;
    }
    return false;
  }

  static inline TRepeatedKeyFilter* active_ = nullptr;
  std::vector<const QWidget*> boxes_;  // of the runs up, the innermost last
  std::map<int, TKey> keys_;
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
  const TRepeatedKeyFilter::TRun run(&dialog);
  const QWidget* parent = dialog.parentWidget();
  std::optional<TScreenCentring> centring;
  if (parent == nullptr || !parent->window()->isVisible()) centring.emplace(dialog);
  return dialog.exec();
}

}  // namespace tv

#include "ui/held_keys.h"

#include <QApplication>
#include <QBasicTimer>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimerEvent>
#include <map>
#include <optional>
#include <utility>

namespace tv {

namespace {

// Nested runs (a box raised from a dialog that runs through here too) share one filter, so a key
// held back in the inner box stays held back when it has gone and the key repeats into the dialog.
// The filter outlives the last run while a key it has seen is still held: a key pressed in a box
// goes on repeating into the window under it once the box has gone (Return that ended a box would
// store the field being edited there, Space that clicked Save would click the button that opened
// the dialog). Once no such key is held it goes, and typing costs nothing.
class TRepeatedKeyFilter final : public QObject {
 public:
  // Keeps the filter while the box runs; the first run makes it.
  class TRun {
   public:
    TRun() {
      if (active_ == nullptr) active_ = new TRepeatedKeyFilter;
      ++active_->runs_;
    }
    ~TRun() {
      --active_->runs_;
      active_->RetireWhenDone();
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
    // Once the last box has gone, only the keys still held from the time of the boxes are followed.
    auto found = keys_.find(PhysicalKey(*key));
    if (found == keys_.end()) {
      if (runs_ == 0) return false;
      found = keys_.emplace(PhysicalKey(*key), TKey{}).first;
    }
    TKey& state = found->second;
    if (type == QEvent::KeyRelease) {
      state.releasedAt = key->timestamp();
      // A release marked as a repeat's is not the key let go; an unmarked one may still be a
      // repeat's, which the press of the same time following it shows.
      state.letGo = !key->isAutoRepeat();
      if (state.letGo) letGoTimer_.start(kLetGoWaitMs, this);
      return false;
    }
    state.letGo = false;
    // An X server repeats a key as a release and a press of one time. Qt marks the pair only when
    // it reads both at once; otherwise the press comes unmarked, with the time of the release.
    // Events sent with no time (0) cannot be told apart so.
    const bool repeat =
        key->isAutoRepeat() || (state.releasedAt != 0 && state.releasedAt == key->timestamp());
    QWidget* window = KeyWindow(widget);
    if (!repeat) {
      // A press is noted wherever it goes, so that a key pressed in a box that does not run
      // through here is not taken for one pressed in the dialog under it once that box has gone.
      // Pressed again once no box is up, the key is the window's own.
      if (runs_ > 0) {
        state.pressedIn = window;
      } else {
        keys_.erase(found);
        RetireWhenDone();
      }
      return false;
    }
    if (state.pressedIn == window) return false;
    // Held back until it is pressed again, wherever it repeats next.
    state.pressedIn = nullptr;
    event->accept();
    return true;
  }

  void timerEvent(QTimerEvent* event) override {
    if (event->timerId() != letGoTimer_.timerId()) {
      QObject::timerEvent(event);
      return;
    }
    letGoTimer_.stop();
    std::erase_if(keys_, [](const auto& entry) { return entry.second.letGo; });
    RetireWhenDone();
  }

 private:
  // The key on the keyboard, whichever character Shift makes of it (7 and & are one key): the
  // platform's scan code, or the key code where there is none (events a program sends).
  using TKeyId = std::pair<quint32, int>;
  static TKeyId PhysicalKey(const QKeyEvent& key) {
    if (key.nativeScanCode() != 0) return {key.nativeScanCode(), 0};
    return {0, key.key()};
  }

  struct TKey {
    QPointer<QWidget> pressedIn;  // the window its last press went to; null: none seen
    quint64 releasedAt = 0;
    bool letGo = false;  // its last event a release that no repeat's press has followed yet
  };

  // A key released is taken as let go once no press of the release's time has come for this long:
  // a busy machine may be slow to read the press the X server sends with the release, and waiting
  // longer costs nothing but the filter staying a little.
  static constexpr int kLetGoWaitMs = 1000;

  // The filter is a child of the application, so that one retired while no event loop ran on is
  // still deleted with it.
  TRepeatedKeyFilter() : QObject(qApp) { qApp->installEventFilter(this); }

  // Called from the filter's own handlers: it leaves the application's filters at once, and is
  // deleted once they have returned.
  void RetireWhenDone() {
    if (runs_ > 0 || !keys_.empty()) return;
    qApp->removeEventFilter(this);
    active_ = nullptr;
    deleteLater();
  }

  // A popup (a completer's list, a combo box's) takes the keys meant for the modal window it
  // opens over, and may come or go while a key is held.
  static QWidget* KeyWindow(QWidget* widget) {
    QWidget* window = widget->window();
    if (window->windowType() != Qt::Popup) return window;
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr ? modal : window;
  }

  static inline TRepeatedKeyFilter* active_ = nullptr;
  int runs_ = 0;
  std::map<TKeyId, TKey> keys_;
  QBasicTimer letGoTimer_;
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
  const TRepeatedKeyFilter::TRun run;
  const QWidget* parent = dialog.parentWidget();
  std::optional<TScreenCentring> centring;
  if (parent == nullptr || !parent->window()->isVisible()) centring.emplace(dialog);
  return dialog.exec();
}

}  // namespace tv

#pragma once
// Answers the modal dialogs a widget test opens: each modal widget that shows up is handed to
// the script from inside its own event loop, one after the other.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tv::test {

class TModalScript {
 public:
  // script returns false to stop watching.
  explicit TModalScript(std::function<bool(QWidget* modal)> script) : script_(std::move(script)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal == last_) return;
      last_ = modal;
      ++Seen;
      if (!script_(modal)) timer_.stop();
    });
    timer_.start(10);
  }
  int Seen = 0;

 private:
  std::function<bool(QWidget*)> script_;
  // Guarded: a box raised again where the last one stood, once it has gone, is still a new one.
  QPointer<QWidget> last_;
  QTimer timer_;
};

}  // namespace tv::test

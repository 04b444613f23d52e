#include "ui/termination.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <csignal>

#include "platform/scoped_flag.h"

namespace tv {

namespace {

int signalPipe[2] = {-1, -1};
TUnattendedAnswer unattendedAnswer = TUnattendedAnswer::Default;

void OnSignal(int) {
  const int saved = errno;
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
  errno = saved;
}

// Requests that came while nobody listened are not this object's.
void Drain() {
  char buffer[64];
  while (::read(signalPipe[0], buffer, sizeof(buffer)) > 0) {
  }
}

// What Escape answers: the one button, else the first that rejects, else the first that says no
// (the box itself only knows an escape button set by hand).
QAbstractButton* EscapeAnswer(QMessageBox& box) {
  const QList<QAbstractButton*> buttons = box.buttons();
  if (buttons.size() == 1) return buttons.front();
  for (const QMessageBox::ButtonRole role : {QMessageBox::RejectRole, QMessageBox::NoRole}) {
    for (QAbstractButton* button : buttons) {
      if (box.buttonRole(button) == role) return button;
    }
  }
  return box.escapeButton();
}

// Answers each modal box or dialog as it shows, from inside its own loop, once a request came.
class TUnattendedAnswers final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && (widget->isModal() || qobject_cast<QDialog*>(widget) != nullptr)) {
        // Queued: the show comes before the dialog's loop runs, and its answer must end that loop.
        QTimer::singleShot(0, this, [] { AnswerOpenDialogs(unattendedAnswer); });
      }
    }
    return false;
  }
};

// Lives with the application object, so it outlasts the window that a request closes.
QPointer<TUnattendedAnswers> unattended;

void RememberRequest() {
  if (unattended || QCoreApplication::instance() == nullptr) return;
  unattended = new TUnattendedAnswers(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(unattended);
}

}  // namespace

TTerminationRequests::TTerminationRequests(std::function<void()> onRequest)
    : onRequest_(std::move(onRequest)) {
  if (signalPipe[0] < 0) {
    // Both ends non-blocking: the handler never waits, and the reader only takes what is there.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }
  Drain();
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    Drain();
    Request();
  });
}

TTerminationRequests::~TTerminationRequests() = default;

void TTerminationRequests::SetAnswer(TUnattendedAnswer answer) { unattendedAnswer = answer; }

void TTerminationRequests::Request() {
  requested_ = true;
  RememberRequest();
  AnswerOpenDialogs(unattendedAnswer);
  if (closing_) return;
  // Run from the event queue, not from inside the notifier: a box the close opens runs its own
  // loop, and the notifier must be free to take the next request meanwhile.
  QTimer::singleShot(0, notifier_.get(), [this] {
    if (closing_) return;
    const TScopedFlag closing(closing_);
    if (onRequest_) onRequest_();
  });
}

void AnswerOpenDialogs(TUnattendedAnswer answer) {
  QPointer<QWidget> previous;
  // Bounded all the same: a dialog that opens another as it closes must not hold the close.
  for (int round = 0; round < 64; ++round) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    // One that does not go away when answered is hidden, which ends its loop all the same.
    if (modal == previous) {
      modal->hide();
      continue;
    }
    previous = modal;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      QAbstractButton* button =
          answer == TUnattendedAnswer::Escape ? EscapeAnswer(*box) : box->defaultButton();
      if (button == nullptr)
        button = answer == TUnattendedAnswer::Escape ? box->defaultButton() : EscapeAnswer(*box);
      if (button != nullptr) {
        button->click();
        continue;
      }
    }
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }
}

}  // namespace tv

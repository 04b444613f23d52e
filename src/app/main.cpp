// Entry: language from the system, the splash while the window is created, then the event loop.
// SIGTERM and SIGINT close the window as the user would, so settings and queued log lines are kept.

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

#include "settings/language.h"
#include "ui/error_app.h"
#include "ui/mainwindow/loading.h"
#include "ui/mainwindow/main_window.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  const char c = 1;
  [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &c, 1);
  errno = saved;
}

}  // namespace

int main(int argc, char** argv) {
  // Catches what escapes an event handler; the main window arms it with the error handler.
  tv::TErrorApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tarvelin"));
  tv::LanguageIndex = tv::SystemLanguageIndex();

  std::unique_ptr<tv::TMain> window;
  try {
    window = tv::CreateMainWindowWithSplash({});
  } catch (const tv::EStartupAborted&) {
    // The error handler has shown its box and written its log.
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Tarvelin could not start: %s\n", e.what());
    return 1;
  }

  std::unique_ptr<QSocketNotifier> notifier;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0) {
    notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, window.get(), [&] {
      char c;
      [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &c, 1);
      window->close();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
  }

  window->show();
  const int rc = app.exec();
  notifier.reset();
  window.reset();
  return rc;
}

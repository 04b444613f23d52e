// Entry: language from the system, the splash while the window is created, then the event loop.
// SIGTERM and SIGINT close the window as the user would, so settings and queued log lines are kept.

#include <cstdio>
#include <exception>
#include <memory>

#include "settings/language.h"
#include "ui/error_app.h"
#include "ui/mainwindow/loading.h"
#include "ui/mainwindow/main_window.h"
#include "ui/termination.h"

int main(int argc, char** argv) {
  // Catches what escapes an event handler; the main window arms it with the error handler.
  tv::TErrorApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tarvelin"));
  tv::LanguageIndex = tv::SystemLanguageIndex();

  // Armed before the window is made, so that a request while a start-up box is up answers it, as
  // Escape would: nobody has seen the window yet, and what a box offers is declined. The window
  // then ends as soon as it exists, unseen, leaving the settings as the user left them. (The
  // close a request starts waits in the event queue, which only the window's own loop runs.)
  std::unique_ptr<tv::TMain> window;
  tv::TTerminationRequests termination([&] {
    if (window) window->close();
  });
  termination.SetAnswer(tv::TUnattendedAnswer::Escape);
  try {
    window = tv::CreateMainWindowWithSplash({});
  } catch (const tv::EStartupAborted&) {
    // The error handler has shown its box and written its log.
    return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Tarvelin could not start: %s\n", e.what());
    return 1;
  }

  int rc = 0;
  if (termination.Requested()) {
    window->CloseUnseen();
  } else {
    termination.SetAnswer(tv::TUnattendedAnswer::Default);
    window->show();
    rc = app.exec();
  }
  window.reset();
  return rc;
}

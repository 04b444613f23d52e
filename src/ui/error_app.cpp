/*
 * Connects the error handler to Qt. TErrorApplication catches whatever escapes an event handler in
 * notify and passes it to the installed handler. TQtErrorPrompt shows the handler's questions and
 * messages as modal boxes through ExecWithoutHeldKeys. TErrorHandlerHost builds the handler and
 * hands it to the application object. Arm comes first; until FinishStartUp the boxes have no
 * parent and Quit only records the request. Disarm detaches the handler from the application
 * before destroying it, so notify does not reach a destroyed handler.
 */
#include "error_app.h"

#include <QEventLoop>
#include <QInputMethod>
#include <QLocale>
#include <cstdio>

#include "services/systeminfo.h"
#include "ui/held_keys.h"
#include "ui/ui_text.h"

namespace tv {

TErrorApplication::TErrorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TErrorApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // Captured inside the catch-all, the only place where the exception is still current.
    const TCaughtError error = CaptureCurrentException();
    // A null or inactive handler (before Arm, after Disarm) falls back to a line on standard error
    // instead of a box.
    if (handler_ != nullptr && handler_->Active()) {
      handler_->HandleException(error);
    } else {
      std::fprintf(stderr, "Unhandled %s: %s\n", error.ClassName.c_str(), error.Message.c_str());
    }
    // False reports the event as unhandled; the event loop carries on rather than ending with the
    // exception.
    return false;
  }
}

std::unique_ptr<QMessageBox> MakeErrorBox(QMessageBox::Icon icon, const std::string& text,
                                          QMessageBox::StandardButtons buttons, QWidget* parent) {
  // The caption is always the application name, and the text goes through QUtf8 before it reaches
  // the box.
  auto box =
      std::make_unique<QMessageBox>(icon, QCoreApplication::applicationName(), QUtf8(text), buttons, parent);
  box->setObjectName(QStringLiteral("ErrorBox"));
  // Without a window to stand over (at start-up) the box must not hide behind the splash.
  if (parent == nullptr) box->setWindowFlag(Qt::WindowStaysOnTopHint);
  return box;
}

bool TQtErrorPrompt::Ask(QMessageBox::Icon icon, const std::string& text) {
  // Translation is applied before every box, so its buttons follow a language set with SetLanguage
  // since the last box.
  ApplyQtTranslation(language_);
  // The box lives only until this full expression ends, after exec has returned; anything but Yes,
  // closing the box included, gives false.
  return ExecWithoutHeldKeys(*MakeErrorBox(icon, text, QMessageBox::Yes | QMessageBox::No, mainWindow_)) ==
         QMessageBox::Yes;
}

void TQtErrorPrompt::Show(QMessageBox::Icon icon, const std::string& text) {
  ApplyQtTranslation(language_);
  ExecWithoutHeldKeys(*MakeErrorBox(icon, text, QMessageBox::Ok, mainWindow_));
}

// Exceptions and questions differ only in their icon, as do errors and information below.
bool TQtErrorPrompt::AskException(const std::string& text) { return Ask(QMessageBox::Critical, text); }
bool TQtErrorPrompt::AskQuestion(const std::string& text) { return Ask(QMessageBox::Question, text); }
void TQtErrorPrompt::ShowError(const std::string& text) { Show(QMessageBox::Critical, text); }
void TQtErrorPrompt::ShowInformation(const std::string& text) { Show(QMessageBox::Information, text); }

void TQtErrorPrompt::BringMainFormToFront() {
  if (mainWindow_) {
    mainWindow_->raise();
    mainWindow_->activateWindow();
  }
  // Pending events such as the raise and activation are handled now, not when control next reaches
  // the event loop.
  ProcessPendingEvents();
}

void TQtErrorPrompt::ProcessPendingEvents() {
  // Never user input: a click could otherwise re-enter the download that is waiting here.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TQtErrorPrompt::Quit() {
  // The flag stays set until SetStartingUp(true) clears it; FinishStartUp then returns false.
  if (startingUp_) {
    quitRequested_ = true;
    return;
  }
  // The window's own shutdown runs (settings, logs, the handler's log); then the loop ends.
  if (mainWindow_) mainWindow_->close();
  // The loop ends after close has run the window's shutdown; with no main window, only the loop
  // ends.
  QCoreApplication::quit();
}

TErrorHandlerHost::TErrorHandlerHost(std::string programPath) : programPath_(std::move(programPath)) {}

TErrorHandlerHost::~TErrorHandlerHost() { Disarm(); }

void TErrorHandlerHost::Arm(unsigned languageIndex, QWidget* mainWindow,
                            std::function<std::string()> getPanelText,
                            std::function<void(const std::string&)> setPanelText) {
  // Arming again first tears down any earlier handler, so the application is never left pointing
  // at a destroyed one.
  Disarm();
  InstallQtLocaleTextSources();
  // Until the start-up is through the window is not on screen: the boxes stand on their own.
  mainWindow_ = mainWindow;
  // The window is kept in mainWindow_ and handed to the prompt only by FinishStartUp.
  prompt_.SetMainWindow(nullptr);
  // This also clears a quit request left over from an earlier start-up.
  prompt_.SetStartingUp(true);
  handler_ = std::make_unique<TErrorHandler>(programPath_, prompt_, &dispatcher_);
  // Any index other than 0 becomes 1: 0 stays 0, while 2 or 7 become 1.
  handler_->LanguageIndex = languageIndex == 0 ? 0 : 1;
  prompt_.SetLanguage(handler_->LanguageIndex);
  handler_->GetPanelText = std::move(getPanelText);
  handler_->SetPanelText = std::move(setPanelText);
  handler_->SetActive(true);
  // The cast fails when the application is a plain QApplication; ReportStartupError still works
  // then, but exceptions from event handlers never reach the handler.
  if (auto* app = dynamic_cast<TErrorApplication*>(QCoreApplication::instance()))
    app->SetErrorHandler(handler_.get());
}

bool TErrorHandlerHost::ReportStartupError(const TCaughtError& error) {
  if (!handler_ || !handler_->Active()) return false;
  handler_->HandleException(error);
  return true;
}

bool TErrorHandlerHost::FinishStartUp() {
  prompt_.SetStartingUp(false);
  prompt_.SetMainWindow(mainWindow_);
  // A quit chosen in an error box during start-up comes back here as false.
  return !prompt_.QuitRequested();
}

bool TErrorHandlerHost::SetDebugMode(bool wanted) {
  if (!handler_) return false;
  handler_->SetDebugMode(wanted);
  // The mode is read back from the handler rather than echoing wanted, so the caller stores what
  // is in effect.
  return handler_->DebugMode();
}

void TErrorHandlerHost::SetLanguage(unsigned languageIndex) {
  if (!handler_) return;
  handler_->LanguageIndex = languageIndex == 0 ? 0 : 1;
  prompt_.SetLanguage(handler_->LanguageIndex);
}

void TErrorHandlerHost::Disarm() {
  if (!handler_) return;
  auto* app = dynamic_cast<TErrorApplication*>(QCoreApplication::instance());
  // The pointer is cleared only when it is this handler, leaving any other handler installed.
  if (app != nullptr && app->ErrorHandler() == handler_.get()) app->SetErrorHandler(nullptr);
  handler_->SetActive(false);
  handler_.reset();
  prompt_.SetMainWindow(nullptr);
}

void InstallQtLocaleTextSources() {
  TLocaleTextSources sources;
  sources.Language = [] {
    const QLocale locale = QLocale::system();
    // For example, a German system locale in Germany gives "German (Germany)".
    return (QLocale::languageToString(locale.language()) + QStringLiteral(" (") +
            QLocale::territoryToString(locale.territory()) + QStringLiteral(")"))
        .toStdString();
  };
  sources.Keyboard = []() -> std::string {
    const QInputMethod* input = QGuiApplication::inputMethod();
    if (input == nullptr) return {};
    const QLocale locale = input->locale();
    // The C locale or an unset language gives an empty string rather than a meaningless code.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage) return {};
    // A three-letter ISO 639-2 code in capitals: an English input locale gives "ENG".
    return QLocale::languageToCode(locale.language(), QLocale::ISO639Part2).toUpper().toStdString();
  };
  SetLocaleTextSources(std::move(sources));
}

}  // namespace tv

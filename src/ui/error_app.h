#pragma once
// The widget kit's side of the error handler (services/errorhandler.h): the application object
// that catches what escapes an event handler, and the message boxes the handler shows.
//
// Wiring: main creates TErrorApplication instead of QApplication; the window's start-up and
// shutdown drive a TErrorHandlerHost (below), which puts the pieces together.

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "services/errorhandler.h"
#include "ui/qt_dispatcher.h"

namespace tv {

class TErrorApplication : public QApplication {
  Q_OBJECT

 public:
  TErrorApplication(int& argc, char** argv);

  // The handler that receives what an event handler throws; without one the error is written
  // to standard error and the event loop goes on.
  void SetErrorHandler(TErrorHandler* handler) { handler_ = handler; }
  TErrorHandler* ErrorHandler() const { return handler_; }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  TErrorHandler* handler_ = nullptr;
};

// Message boxes captioned with the application's name, over the main window when there is one.
class TQtErrorPrompt final : public IErrorPrompt {
 public:
  void SetMainWindow(QWidget* window) { mainWindow_ = window; }
  // The boxes' own buttons follow the handler's language (0 Russian, 1 English).
  void SetLanguage(unsigned language) { language_ = language; }
  // While the window is being built the program ends by leaving its creation: Quit then only
  // notes the wish, which the start-up reads at its end.
  void SetStartingUp(bool value) {
    startingUp_ = value;
    if (value) quitRequested_ = false;
  }
  bool QuitRequested() const { return quitRequested_; }

  bool AskException(const std::string& text) override;
  bool AskQuestion(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  void BringMainFormToFront() override;
  void ProcessPendingEvents() override;
  void Quit() override;

 private:
  bool Ask(QMessageBox::Icon icon, const std::string& text);
  void Show(QMessageBox::Icon icon, const std::string& text);

  QPointer<QWidget> mainWindow_;
  unsigned language_ = 1;
  bool startingUp_ = false;
  bool quitRequested_ = false;
};

// The box every prompt above shows (also used by the screenshot tool).
std::unique_ptr<QMessageBox> MakeErrorBox(QMessageBox::Icon icon, const std::string& text,
                                          QMessageBox::StandardButtons buttons, QWidget* parent);

// The error handler as the main window runs it: armed first thing at the window's creation,
// debug mode set from the settings once they are loaded, disarmed at the window's destruction.
// Main thread only.
class TErrorHandlerHost {
 public:
  // programPath: the log is programPath + "_debug.log"; "DebugInfo.so" is looked for beside it.
  explicit TErrorHandlerHost(std::string programPath);
  ~TErrorHandlerHost();
  TErrorHandlerHost(const TErrorHandlerHost&) = delete;
  TErrorHandlerHost& operator=(const TErrorHandlerHost&) = delete;

  // Creates and activates the handler (report header, worker errors taken) and hands it to the
  // application object. The panel functions show download progress (panel 2 of the status bar).
  // Until FinishStartUp the boxes stand on their own, and "end the program" is only noted.
  void Arm(unsigned languageIndex, QWidget* mainWindow, std::function<std::string()> getPanelText,
           std::function<void(const std::string&)> setPanelText);
  // An error of a start-up step after Arm, reported as an event handler's is. The window is
  // still being built and is never shown: whatever the answer, nothing of the window runs (no
  // close, no save). False when not armed.
  bool ReportStartupError(const TCaughtError& error);
  // The window's start-up is complete. False when the user answered an error box meanwhile
  // with ending the program: the start-up is then abandoned.
  bool FinishStartUp();
  // The debug mode in effect after asking (and perhaps downloading); store it in the settings.
  bool SetDebugMode(bool wanted);
  void SetLanguage(unsigned languageIndex);
  // Stop line and log; the application object forgets the handler. Safe to call twice.
  void Disarm();
  TErrorHandler* Handler() const { return handler_.get(); }

 private:
  std::string programPath_;
  TQtDispatcher dispatcher_;
  TQtErrorPrompt prompt_;
  QPointer<QWidget> mainWindow_;
  std::unique_ptr<TErrorHandler> handler_;
};

// Hands the system information the language names and the keyboard layout Qt knows.
void InstallQtLocaleTextSources();

}  // namespace tv

#pragma once
// The widget kit's side of the error handler (services/errorhandler.h): the application object
// that catches what escapes an event handler, and the message boxes the handler shows.
//
// Wiring, on the main thread:
//   TErrorApplication app(argc, argv);                  // in main, instead of QApplication
//   TQtErrorPrompt prompt;  prompt.SetMainWindow(&window);
//   TErrorHandler handler(RunningProgramPath(), prompt, &dispatcher);
//   app.SetErrorHandler(&handler);  handler.SetActive(true);
//   ...
//   handler.SetActive(false);  app.SetErrorHandler(nullptr);

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <memory>
#include <string>

#include "services/errorhandler.h"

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
};

// The box every prompt above shows (also used by the screenshot tool).
std::unique_ptr<QMessageBox> MakeErrorBox(QMessageBox::Icon icon, const std::string& text,
                                          QMessageBox::StandardButtons buttons, QWidget* parent);

// Hands the system information the language names and the keyboard layout Qt knows.
void InstallQtLocaleTextSources();

}  // namespace tv

#pragma once
// What the main window asks of the desktop, behind small interfaces so that tests run headless:
// message boxes, opening a web address or a folder, and the program folder itself.
//
// Implementations: TMessageBoxPrompt (QMessageBox captioned with the application title) and
// TDesktopShell (QDesktopServices) for the program; tests pass their own.

#include <QString>
#include <string>

#include "program/startup_services.h"
#include "settings/user_prompt.h"

class QWidget;

namespace tv {

class IShell {
 public:
  virtual ~IShell() = default;
  virtual void OpenUrl(const QString& url) = 0;
  virtual void OpenFolder(const QString& path) = 0;
};

class TMessageBoxPrompt final : public IUserPrompt {
 public:
  explicit TMessageBoxPrompt(QWidget* parent = nullptr) : parent_(parent) {}
  void Error(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;
  void Inform(const std::string& text) override;

 private:
  QWidget* parent_;
};

class TDesktopShell final : public IShell {
 public:
  void OpenUrl(const QString& url) override;
  void OpenFolder(const QString& path) override;
};

// The folder that holds the settings, the catalogue and the logs: $TARVELIN_DIR when set and
// not empty, else the executable's folder. No trailing separator.
std::string ProgramFolder();

}  // namespace tv

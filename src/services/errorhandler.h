#pragma once
// The program's last line for unhandled exceptions. While active it receives every exception
// that reaches the event loop (the widget kit's application object forwards them, see
// ui/error_app.h) and every exception a worker thread hands off (platform/caught_error.h): each
// becomes a block in the error report, written to "<program path>_debug.log", and a message box
// in the current language that asks whether to end the program.
//
// The debug mode adds module, procedure, unit and line to each block, through the
// debug-information library "DebugInfo.so" beside the program. When that library is missing or
// belongs to another version, the handler offers to fetch the matching archive named by the
// update site's version file and unpacks its first item with the archive library (sevenzip.h).
//
// Everything here runs on the main thread. No widget code: boxes and window calls go through
// IErrorPrompt.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/caught_error.h"
#include "platform/dispatcher.h"
#include "platform/dynamic_library.h"
#include "services/sevenzip.h"

namespace tv {

class IErrorPrompt {
 public:
  virtual ~IErrorPrompt() = default;
  // The exception box: Yes/No with the error icon; true for Yes (end the program).
  virtual bool AskException(const std::string& text) = 0;
  // Yes/No with the question icon; true for Yes.
  virtual bool AskQuestion(const std::string& text) = 0;
  virtual void ShowError(const std::string& text) = 0;
  virtual void ShowInformation(const std::string& text) = 0;
  // Brings the main window to the front and lets it repaint.
  virtual void BringMainFormToFront() = 0;
  // Runs pending paint events, never user input, so nothing can re-enter a running download.
  virtual void ProcessPendingEvents() = 0;
  // Ends the program through its normal shutdown (the window closes, the handler writes its log).
  virtual void Quit() = 0;
};

// The message that ends the program at once, with no report and no box.
inline constexpr const char* kHaltMessage = "#^Rnfw";
inline constexpr const char* kDebugInfoLibrary = "DebugInfo.so";

class TErrorHandler {
 public:
  // programPath: the program's full path (the log is programPath + "_debug.log", the libraries
  // are looked for in its folder). dispatcher: where worker errors are posted; may be null.
  TErrorHandler(std::string programPath, IErrorPrompt& prompt, IDispatcher* dispatcher);
  ~TErrorHandler();
  TErrorHandler(const TErrorHandler&) = delete;
  TErrorHandler& operator=(const TErrorHandler&) = delete;

  // True: the report starts (header with the system section) and worker errors are taken.
  // False: the stop line, and the log is written when debug mode is on or an error was handled.
  void SetActive(bool value);
  bool Active() const { return active_; }
  // On possibly after asking and downloading; read DebugMode() back for the settings.
  void SetDebugMode(bool value);
  bool DebugMode() const { return debugMode_; }
  void HandleException(const TCaughtError& error);

  // "!" + 7-character ID + text, and a "?" prefix dropped; "n/a" for what is missing.
  static void SplitExceptionMessage(const std::string& message, std::string& id, std::string& text);
  // "DebugInfo.so" exists beside the program and carries the program's version.
  bool DebugInfoMatches() const;
  bool DownloadDebugInfo();

  // Update site: base URL (ends with "/"; the update endpoint's "/pub/QXV/" unless set, empty
  // when that endpoint is switched off) and the version file's name.
  std::string BaseUrl;
  std::string VersionFileName = "Tarvelin.upd";
  std::string CaFile;  // trust anchors instead of the system's (tests)
  // The archive library used when none lies beside the program.
  std::string SystemSevenZipLibrary = kSystemSevenZipLibrary;
  // The status-bar panel that shows download progress; either may be empty.
  std::function<std::string()> GetPanelText;
  std::function<void(const std::string&)> SetPanelText;
  uint16_t LanguageIndex = 1;  // 0 Russian, 1 English

  const std::string& LogFileName() const { return logFileName_; }
  const std::vector<std::string>& Report() const { return report_; }
  bool ErrorOccurred() const { return errorOccurred_; }
  const std::string& ProgramVersion() const { return programVersion_; }
  std::string ProgramFolder() const;

 private:
  struct TLookup {
    uintptr_t MapAddress = 0;
    std::string Module = "Not found";
    std::string Procedure = "Not found";
    std::string Unit = "Not found";
    int32_t Line = 0;
  };
  TLookup Lookup(uintptr_t address) const;
  void Append(std::string line);
  void AppendMark(const std::string& text);
  void AppendSystemReport();
  bool SaveNewPart();
  std::string Now() const;
  std::string Text(int pair) const;
  std::string KbText(int64_t bytes) const;

  std::string programPath_;
  std::string programVersion_;
  IErrorPrompt& prompt_;
  IDispatcher* dispatcher_;
  bool active_ = false;
  bool debugMode_ = false;
  bool busy_ = false;
  std::string logFileName_;
  std::vector<std::string> report_;
  size_t written_ = 0;  // report lines already in the log file
  bool errorOccurred_ = false;
  int64_t totalSize_ = 0;
  // Loaded at the first lookup and kept: the library parses the program's debug data once and
  // holds it, so loading it for every error would parse (and keep) it again each time.
  mutable TDynamicLibrary debugInfo_;
  // Worker errors posted to the main thread check this before they run.
  std::shared_ptr<TErrorHandler*> alive_;
};

}  // namespace tv

#pragma once
// The parts of start-up that other pieces of the program provide (error handler with debug
// mode, usage analytics, update check). The program calls them at their place in its start-up
// and closing; the default does nothing and accepts the debug mode as asked.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/caught_error.h"
#include "platform/worker.h"

namespace tv {

class IStartupServices {
 public:
  virtual ~IStartupServices() = default;
  virtual void Arm(unsigned /*languageIndex*/) {}
  // A start-up step after Arm failed: the error is reported as one from an event handler is
  // (error log and box). True when the user has been told; the start-up ends either way.
  virtual bool ReportStartupError(const TCaughtError& /*error*/) { return false; }
  // The start-up is complete. False when the user chose to end the program in an error box
  // meanwhile; the start-up is then abandoned.
  virtual bool FinishStartUp() { return true; }
  // The debug mode actually in effect.
  virtual bool SetDebugMode(bool wanted) { return wanted; }
  virtual void SetLanguage(unsigned /*languageIndex*/) {}
  // A value of the settings file that was rejected and replaced by its default.
  virtual void LogFallback(const std::string& /*key*/) {}
  // The settings are read: the start of a run is counted when the user allows statistics.
  virtual void ReportStart(bool /*sendStatistics*/, unsigned /*languageIndex*/) {}
  virtual void StartUpdateCheck() {}
  // The window closes, before the settings are saved: the time of use, when allowed then.
  virtual void ReportClose(bool /*sendStatistics*/) {}
  // Closing begins. The services add the workers that end with the program's own under its one
  // time limit, and may go on sending what they have queued until the deadline.
  virtual void BeginClose(std::chrono::steady_clock::time_point /*deadline*/,
                          std::vector<std::shared_ptr<TWorkerThread>>& /*workers*/) {}
  // Last of all, once the program's threads and logs have ended.
  virtual void Disarm() {}
};

}  // namespace tv

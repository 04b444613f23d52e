#pragma once
// The parts of start-up that other pieces of the program provide (error handler with debug
// mode, usage analytics, update check). The program calls them at their place in its start-up
// and closing; the default does nothing and accepts the debug mode as asked.

#include <string>

namespace tv {

class IStartupServices {
 public:
  virtual ~IStartupServices() = default;
  virtual void Arm(unsigned /*languageIndex*/) {}
  // The debug mode actually in effect.
  virtual bool SetDebugMode(bool wanted) { return wanted; }
  virtual void SetLanguage(unsigned /*languageIndex*/) {}
  // A value of the settings file that was rejected and replaced by its default.
  virtual void LogFallback(const std::string& /*key*/) {}
  virtual void StartUpdateCheck() {}
  virtual void Disarm() {}
};

}  // namespace tv

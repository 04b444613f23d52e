#pragma once
// The two questions the settings code may put to the user. The main window binds them to message
// boxes captioned with the application title; tests script them.

#include <string>

namespace tv {

class IUserPrompt {
 public:
  virtual ~IUserPrompt() = default;
  // An error message with an error icon.
  virtual void Error(const std::string& text) = 0;
  // A Yes/No question with a question icon; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
};

}  // namespace tv

#pragma once
// What the core may put to the user: errors, questions and plain information. The main window
// binds them to message boxes captioned with the application title; tests script them.

#include <string>

namespace tv {

class IUserPrompt {
 public:
  virtual ~IUserPrompt() = default;
  // An error message with an error icon.
  virtual void Error(const std::string& text) = 0;
  // A Yes/No question with a question icon; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // A message with an information icon. Prompts that only record errors may leave it out.
  virtual void Inform(const std::string& /*text*/) {}
};

}  // namespace tv

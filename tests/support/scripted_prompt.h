#pragma once
// The user's side of every message box and question in tests: records each message and answers
// questions from a script (No once the script runs out).

#include <string>
#include <vector>

#include "settings/user_prompt.h"

namespace tv::test {

class TScriptedPrompt final : public IUserPrompt {
 public:
  std::vector<std::string> Errors;
  std::vector<std::string> Questions;
  std::vector<bool> Answers;

  void Error(const std::string& text) override { Errors.push_back(text); }
  bool AskYesNo(const std::string& text) override {
    Questions.push_back(text);
    return Questions.size() <= Answers.size() && Answers[Questions.size() - 1];
  }
};

}  // namespace tv::test

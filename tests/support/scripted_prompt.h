#pragma once
// The user's side of every message box and question in tests: records each message and answers
// questions from a script (No once the script runs out).

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "settings/user_prompt.h"

namespace tv::test {

class TScriptedPrompt final : public IUserPrompt {
 public:
  std::vector<std::string> Errors;
  std::vector<std::string> Infos;
  std::vector<std::string> Questions;
  std::vector<bool> Answers;
  // Runs once, while the next error box is open, as the box's own event loop would run it.
  std::function<void()> WhileErrorOpen;

  void Error(const std::string& text) override {
    Errors.push_back(text);
    if (auto whileOpen = std::exchange(WhileErrorOpen, nullptr)) whileOpen();
  }
  void Inform(const std::string& text) override { Infos.push_back(text); }
  bool AskYesNo(const std::string& text) override {
    Questions.push_back(text);
    return Questions.size() <= Answers.size() && Answers[Questions.size() - 1];
  }
};

}  // namespace tv::test

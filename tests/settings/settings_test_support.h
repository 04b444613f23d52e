#pragma once
// Temporary folders, file helpers and a scripted prompt for the settings tests.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "settings/user_prompt.h"

namespace tv::test {

class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvelin-settings-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Records every message and answers questions from a script (No once the script runs out).
class TScriptedPrompt : public IUserPrompt {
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

namespace tv {
// Shows a model in failure messages as the document it would be saved as.
inline void PrintTo(const TSettingsModel& m, std::ostream* out) {
  *out << BuildSettingsDocument(m, "", "", nullptr)->ToJsonUtf8(true, false);
}
}  // namespace tv

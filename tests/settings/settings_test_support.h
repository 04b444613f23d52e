#pragma once
// File helpers for the settings tests; folders and the prompt come from the shared support.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "support/scripted_prompt.h"
#include "support/test_folder.h"

namespace tv::test {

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

}  // namespace tv::test

namespace tv {
// Shows a model in failure messages as the document it would be saved as.
inline void PrintTo(const TSettingsModel& m, std::ostream* out) {
  *out << BuildSettingsDocument(m, "", "", nullptr)->ToJsonUtf8(true, false);
}
}  // namespace tv

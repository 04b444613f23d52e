#pragma once
// What the settings tests share: folders, file contents and the prompt come from the shared
// support.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "support/file_bytes.h"
#include "support/scripted_prompt.h"
#include "support/test_folder.h"

namespace tv {
// Shows a model in failure messages as the document it would be saved as.
inline void PrintTo(const TSettingsModel& m, std::ostream* out) {
  *out << BuildSettingsDocument(m, "", "", nullptr)->ToJsonUtf8(true, false);
}
}  // namespace tv

#include "settings/settings_model.h"

#include <algorithm>

#include "settings/language.h"

namespace tv {

TSettingsValues CaptureSettingsValues(const TProgramSettings& s) {
  TSettingsValues v = s;
  // The interface reads the language-wide index; the copy in the record follows it.
  v.LanguageIndex = LanguageIndex.load();
  return v;
}

void StoreSettingsValues(const TSettingsValues& v, TProgramSettings& s) {
  LanguageIndex = v.LanguageIndex;
  StoreValuesExceptLanguage(v, s);
}

std::string ExpandLogFileName(const std::string& stored, const std::string& programFolder) {
  std::string result = stored;
  // Older settings files hold Windows names such as "%s\\Log\\Graph1.csv"; the stored text stays
  // as it was, only the name in use takes "/" (before the folder goes in, which keeps its own).
  std::replace(result.begin(), result.end(), '\\', '/');
  if (auto at = result.find("%s"); at != std::string::npos) result.replace(at, 2, programFolder);
  return result;
}

}  // namespace tv

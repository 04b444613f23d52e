#include "settings/settings_model.h"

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
  if (auto at = result.find("%s"); at != std::string::npos) result.replace(at, 2, programFolder);
  return result;
}

}  // namespace tv

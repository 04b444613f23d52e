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
  // Only the defaults' own form, "%s" and a separator in front, is a template. Any other name was
  // chosen in the save dialog, and there "%s" and "\\" are ordinary characters of a file name.
  if (stored.size() < 3 || stored.compare(0, 2, "%s") != 0 || (stored[2] != '/' && stored[2] != '\\'))
    return stored;
  std::string rest = stored.substr(2);
  // Older settings files hold Windows templates such as "%s\\Log\\Graph1.csv"; the folder goes in
  // after the separators are turned, so that it keeps its own.
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return programFolder + rest;
}

}  // namespace tv

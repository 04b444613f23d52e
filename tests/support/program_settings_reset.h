#pragma once
// Puts the program's live settings back to a quiet English start: no auto-start, no update
// check, no statistics, no online counts, so a test's window or program starts nothing by itself.

#include "settings/language.h"
#include "settings/program_settings.h"
#include "settings/settings_model.h"

namespace tv::test {

inline void ResetProgramSettings() {
  TSettingsValues v;
  v.LanguageIndex = kLanguageEnglish;
  v.AutoStartEnable = false;
  v.AutoCheckUpdate = false;
  v.SendStatistics = false;
  v.DownloadOnline = false;
  StoreSettingsValues(v, ProgramSettings);
  StoreProbeParameters(v, ProgramSettings);
  LanguageIndex = kLanguageEnglish;
}

}  // namespace tv::test

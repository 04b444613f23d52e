/*
 * Copies a settings record into the live settings in two separate steps, so the probe parameters
 * can be stored later than the other values.
 */
#include "program_settings.h"

namespace tv {

void StoreValuesExceptLanguage(const TSettingsValues& v, TProgramSettings& s) {
  const uint16_t language = s.LanguageIndex;
  const TProbeParameters probe = s;
  // Assigns only the TSettingsValues base, so ClustersCount and ClustersDate keep their values.
  // The saved language and probe parameters are restored just after.
  static_cast<TSettingsValues&>(s) = v;
  static_cast<TProbeParameters&>(s) = probe;
  s.LanguageIndex = language;
}

void StoreProbeParameters(const TSettingsValues& v, TProgramSettings& s) {
  static_cast<TProbeParameters&>(s) = v;
}

TProgramSettings ProgramSettings;

}  // namespace tv

#include "settings/settings_model.h"

#include <algorithm>

#include "settings/language.h"

namespace tv {

TSettingsValues CaptureSettingsValues(const TProgramSettings& s) {
  TSettingsValues v;
  // The interface reads the language-wide index; the copy in ProgramSettings follows it.
  v.LanguageIndex = LanguageIndex.load();
  v.DebugMode = s.DebugMode;
  v.AutoCheckUpdate = s.AutoCheckUpdate;
  v.SendStatistics = s.SendStatistics;
  v.DownloadOnline = s.DownloadOnline;
  v.Labels = s.Labels;
  for (int p = 0; p < kPageCount; ++p) {
    v.Delays[p] = s.Delays[p].load();
    v.TracerGetDns[p] = s.TracerGetDns[p].load();
  }
  v.AutoStartEnable = s.AutoStartEnable;
  v.AutoStartPlotters = s.AutoStartPlotters;
  v.FontName = s.FontName;
  v.FontSize = s.FontSize;
  v.FontStyle = s.FontStyle;
  v.SortField = s.SortField;
  v.LoggingEnable = s.LoggingEnable;
  v.Logs = s.Logs;
  v.YScales = s.YScales;
  v.UserYScaleInterval = s.UserYScaleInterval;
  v.XScales = s.XScales;
  v.UserXScaleInterval = s.UserXScaleInterval;
  v.UserXScaleAbbr = s.UserXScaleAbbr;
  v.TracerListEnable = s.TracerListEnable;
  v.PingTimeout = s.PingTimeout;
  v.PingTtl = s.PingTtl;
  v.PingAverageSmoothingWindow = s.PingAverageSmoothingWindow;
  v.TracingTimeout = s.TracingTimeout;
  v.TracingTtl = s.TracingTtl;
  v.TracingAttemptCount = s.TracingAttemptCount;
  v.TracingBadRouteMax = s.TracingBadRouteMax;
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

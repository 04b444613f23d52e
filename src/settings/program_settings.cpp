#include "program_settings.h"

namespace tv {

TProgramSettings::TProgramSettings() {
  const TSettingsValues defaults;
  StoreValuesExceptLanguage(defaults, *this);
  StoreProbeParameters(defaults, *this);
}

void StoreValuesExceptLanguage(const TSettingsValues& v, TProgramSettings& s) {
  s.DebugMode = v.DebugMode;
  s.AutoCheckUpdate = v.AutoCheckUpdate;
  s.SendStatistics = v.SendStatistics;
  s.DownloadOnline = v.DownloadOnline;
  s.Labels = v.Labels;
  for (int p = 0; p < kPageCount; ++p) {
    s.Delays[p] = v.Delays[p];
    s.TracerGetDns[p] = v.TracerGetDns[p];
  }
  s.AutoStartEnable = v.AutoStartEnable;
  s.AutoStartPlotters = v.AutoStartPlotters;
  s.FontName = v.FontName;
  s.FontSize = v.FontSize;
  s.FontStyle = v.FontStyle;
  s.SortField = v.SortField;
  s.LoggingEnable = v.LoggingEnable;
  s.Logs = v.Logs;
  s.YScales = v.YScales;
  s.UserYScaleInterval = v.UserYScaleInterval;
  s.XScales = v.XScales;
  s.UserXScaleInterval = v.UserXScaleInterval;
  s.UserXScaleAbbr = v.UserXScaleAbbr;
  s.TracerListEnable = v.TracerListEnable;
}

void StoreProbeParameters(const TSettingsValues& v, TProgramSettings& s) {
  s.PingTimeout = v.PingTimeout;
  s.PingTtl = v.PingTtl;
  s.PingAverageSmoothingWindow = v.PingAverageSmoothingWindow;
  s.TracingTimeout = v.TracingTimeout;
  s.TracingTtl = v.TracingTtl;
  s.TracingAttemptCount = v.TracingAttemptCount;
  s.TracingBadRouteMax = v.TracingBadRouteMax;
}

TProgramSettings ProgramSettings;

}  // namespace tv

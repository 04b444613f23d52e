#pragma once
// The one table of the settings file's keys: each value of the model with its path, kind and
// accepted range, in the order of the file's tree. Writing the document and reading it walk this
// same table, so a key can never be written under one name and read under another.
//
// A visitor provides:
//   Int(path, int32_t&/uint16_t&/uint8_t&, min, max)   integer checked against its range
//   LowByte(path, uint8_t&, max)                         the low byte of an integer, at most max
//   Bool(path, bool&)
//   Text(path, std::string&)                             plain text
//   Base64Text(path, std::string&)                       text stored in its Base64 form
//   Color(path, TColor&)                                 24-bit colour integer
//   IntArray(path, span of int32_t, min, max)            array read item by item
//   BoolArray(path, span of bool)
//   ColorArray(path, span of TColor pointers)            array of colours held in separate fields
//   FontStyle(prefix, uint8_t&)                          the three style bits as booleans
// The model is const when writing, so spans and references are of const values then.

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "settings/settings_model.h"

namespace tv {

inline constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
inline constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

inline const char* PageKey(int page) {
  static constexpr const char* kKeys[kPageCount] = {"overallgraph", "graph1", "graph2",
                                                    "graph3",       "graph4", "graph5"};
  return kKeys[page];
}

template <class Model, class Visitor>
void VisitSettingsKeys(Model& m, Visitor& v) {
  auto& w = m.Window;
  auto& s = m.Values;
  const std::string interface = "system.interface.";
  v.Int(interface + "windowleft", w.WindowLeft, kInt32Min, kInt32Max);
  v.Int(interface + "windowtop", w.WindowTop, kInt32Min, kInt32Max);
  // No window has a size of 0 or less; any larger size is fitted to the screen by the window.
  v.Int(interface + "windowwidth", w.WindowWidth, 1, kInt32Max);
  v.Int(interface + "windowheight", w.WindowHeight, 1, kInt32Max);
  v.Bool(interface + "windowstatemax", w.WindowStateMax);
  v.Int(interface + "leftpanelwidth", w.LeftPanelWidth, kInt32Min, kInt32Max);

  const std::string options = "system.options.";
  for (int p = 0; p < kPageCount; ++p) {
    const std::string page = options + PageKey(p) + ".";
    if (p == 0)
      v.Bool(page + "showlegend", w.ShowLegend);
    else
      v.Int(page + "height", w.GraphHeight[p], kInt32Min, kInt32Max);
    v.Int(page + "useryscale.interval", s.UserYScaleInterval[p], kInt32Min, kInt32Max);
    v.Int(page + "userxscale.interval", s.UserXScaleInterval[p], kInt32Min, kInt32Max);
    v.LowByte(page + "userxscale.abbr", s.UserXScaleAbbr[p], kMaxSpanUnit);
    if (p == 0) {
      v.Int(page + "metriclistview.width", w.MetricListWidth, kInt32Min, kInt32Max);
      v.IntArray(page + "metriclistview.columnswidth", std::span(w.MetricColumnsWidth), kMinColumnWidth,
                 kInt32Max);
      v.LowByte(page + "metriclistview.sortfield", s.SortField, 255);
      v.Int(page + "errorlistview.height", w.ErrorListHeight, kInt32Min, kInt32Max);
      v.IntArray(page + "errorlistview.columnswidth", std::span(w.ErrorColumnsWidth), kMinColumnWidth,
                 kInt32Max);
    } else {
      v.IntArray(page + "tracerlistview.columnswidth", std::span(w.TracerColumnsWidth[p]), kMinColumnWidth,
                 kInt32Max);
      v.Bool(page + "tracerlistview.enable", s.TracerListEnable[p]);
      v.Bool(page + "tracerlistview.getdns", s.TracerGetDns[p]);
    }
    std::array background{&w.BackgroundEndColor[p], &w.BackgroundStartColor[p]};
    v.ColorArray(page + "backgroundcolor", std::span(background));
    if (p == 0) v.Color(page + "legendcolor", w.LegendColor);
  }

  // A delay of 0 or less would flood the cluster with echoes.
  v.IntArray(options + "delays", std::span(s.Delays), 1, kInt32Max);
  v.BoolArray(options + "yscales", std::span(s.YScales));
  v.IntArray(options + "xscales", std::span(s.XScales), -1, kMaxTimeSpanPreset);
  v.BoolArray(options + "labels", std::span(s.Labels));
  // Only the two languages the message pairs hold; any other index would fail every text.
  v.Int(options + "language", s.LanguageIndex, 0, 1);
  v.Bool(options + "debugmode", s.DebugMode);
  v.Bool(options + "autostart.enable", s.AutoStartEnable);
  v.BoolArray(options + "autostart.plotters", std::span(s.AutoStartPlotters));
  v.Bool(options + "autocheckupdate", s.AutoCheckUpdate);
  v.Bool(options + "sendstatistics", s.SendStatistics);
  v.Bool(options + "downloadonline", s.DownloadOnline);

  v.Text(options + "font.name", s.FontName);
  v.Int(options + "font.size", s.FontSize, 1, kInt32Max);
  v.FontStyle(options + "font.style.", s.FontStyle);

  v.Bool(options + "logging.enable", s.LoggingEnable);
  for (int p = 0; p < kPageCount; ++p) {
    const std::string log = options + "logging." + PageKey(p) + ".";
    v.Bool(log + "enable", s.Logs[p].Enable);
    v.Base64Text(log + "filename", s.Logs[p].FileName);
  }

  // The options grid's limits.
  const std::string ping = options + "parameters.ping.";
  v.Int(ping + "timeout", s.PingTimeout, kMinProbeTimeout, kInt32Max);
  v.Int(ping + "ttl", s.PingTtl, 1, 255);
  v.Int(ping + "averagesmoothingwindow", s.PingAverageSmoothingWindow, kMinSmoothingWindow, kInt32Max);
  const std::string tracing = options + "parameters.tracing.";
  v.Int(tracing + "timeout", s.TracingTimeout, kMinProbeTimeout, kInt32Max);
  v.Int(tracing + "ttl", s.TracingTtl, 1, 255);
  v.Int(tracing + "attemptcount", s.TracingAttemptCount, kMinTracingAttempts, kInt32Max);
  v.Int(tracing + "badroutemax", s.TracingBadRouteMax, kMinBadRouteMax, kInt32Max);
}

}  // namespace tv

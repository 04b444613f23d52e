#pragma once
// The 115 two-language message pairs: every caption, hint, list text and message of the main
// window, the scale dialogs and the settings code. Element 0 is Russian, element 1 English;
// line breaks inside a text are CR LF. Texts are UTF-8.
//
// Pairs are numbered from 1, in table order; TMsg names each number so that callers read
// `Msg(TMsg::DataLoading)` rather than a bare number. Reading a pair checks both the pair number
// and the language index: anything outside throws std::out_of_range, never a neighbouring text.

#include <array>
#include <cstdint>
#include <string_view>

namespace tv {

inline constexpr int kMessagePairCount = 115;

using TMessagePair = std::array<std::string_view, 2>;

enum class TMsg : int {
  WikiClustersLink = 1,
  WikiClustersLinkOpen = 2,
  DataLoading = 3,
  IntervalList = 4,
  DebugMode = 5,
  Interval = 6,
  Ping = 7,
  Stop = 8,
  OverallGraph = 9,
  OverallGraphMs = 10,
  Graph1 = 11,
  Graph1Ms = 12,
  Graph2 = 13,
  Graph2Ms = 14,
  Graph3 = 15,
  Graph3Ms = 16,
  Graph4 = 17,
  Graph4Ms = 18,
  Graph5 = 19,
  Graph5Ms = 20,
  Options = 21,
  PingAtStartup = 22,
  LogRecord = 23,
  LogListHint = 24,
  Interface = 25,
  GraphFont = 26,
  FontFace = 27,
  FontSize = 28,
  Plotter = 29,
  LogFile = 30,
  Parameter = 31,
  Value = 32,
  About = 33,
  CheckForUpdates = 34,
  SendStatistics = 35,
  ReceiveOnline = 36,
  Requests = 37,
  Errors = 38,
  Version = 39,
  Site = 40,
  Clusters = 41,
  Repo = 42,
  PingAxis = 43,
  Autoscale = 44,
  Fixed = 45,
  PingAxisSettings = 46,
  TimeAxis = 47,
  Span15Seconds = 48,
  Span30Seconds = 49,
  Span60Seconds = 50,
  Span2Minutes = 51,
  Span5Minutes = 52,
  Span30Minutes = 53,
  Span1Hour = 54,
  Span2Hours = 55,
  Span6Hours = 56,
  Span12Hours = 57,
  SpanOther = 58,
  TimeAxisSettings = 59,
  CopyStatistics = 60,
  CopyTrace = 61,
  CopyAllErrors = 62,
  CopyError = 63,
  DeleteAll = 64,
  TakeScreenshot = 65,
  ResetAllStatistics = 66,
  CopyClusterStatistics = 67,
  ResetClusterStatistics = 68,
  Texts = 69,
  Colors = 70,
  BackgroundSingleColor = 71,
  LegendColor = 72,
  BackgroundColorLeft = 73,
  BackgroundColorRight = 74,
  ReturnByDefault = 75,
  ShowLegend = 76,
  ShowLabels = 77,
  CopyData = 78,
  AveragePingEstimate = 79,
  Online = 80,
  OnlinePlayers = 81,
  AverageMs = 82,
  Uniformity = 83,
  UniformityPercent = 84,
  Density = 85,
  DensityPercent = 86,
  SelectAll = 87,
  DeselectAll = 88,
  ExpandList = 89,
  CollapseList = 90,
  RouteTracing = 91,
  RequestDns = 92,
  SearchNewVersion = 93,
  TimeAxisDialog = 94,
  TimeAxisInterval = 95,
  TimeUnits = 96,
  PingAxisDialog = 97,
  MaxAxisLimit = 98,
  Ok = 99,
  Cancel = 100,
  Apply = 101,
  HintPingTimeout = 102,
  HintPingTtl = 103,
  HintSmoothingWindow = 104,
  HintTracingTimeout = 105,
  HintTracingTtl = 106,
  HintTracingAttempts = 107,
  HintTracingBadRouteMax = 108,
  HintOnlinePlayers = 109,
  HintAveragePing = 110,
  HintUniformity = 111,
  HintDensity = 112,
  StatusHintOverall = 113,
  SettingsUnreadable = 114,
  NewClusterList = 115,
};

// The pair with the given number (1..kMessagePairCount); throws std::out_of_range otherwise.
const TMessagePair& MessagePair(int pair);
inline const TMessagePair& MessagePair(TMsg pair) { return MessagePair(static_cast<int>(pair)); }

// One element of a pair; throws std::out_of_range for a bad pair number or a language index
// above 1.
std::string_view MessageText(int pair, unsigned languageIndex);
inline std::string_view MessageText(TMsg pair, unsigned languageIndex) {
  return MessageText(static_cast<int>(pair), languageIndex);
}

// The text in the current interface language (LanguageIndex, see language.h).
std::string_view Msg(int pair);
inline std::string_view Msg(TMsg pair) { return Msg(static_cast<int>(pair)); }

// Page names and chart titles of page 0..5 (pairs 9..20); throws std::out_of_range otherwise.
TMsg PageNameMsg(int page);
TMsg PageChartTitleMsg(int page);

}  // namespace tv

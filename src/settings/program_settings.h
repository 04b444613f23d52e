#pragma once
// The program-wide settings values with their compiled-in initial values.
// The main window writes them and the probe engine's workers read them while running, so the
// values a worker reads are atomic; clamping to sane ranges happens where a value is used.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace tv {

inline constexpr int kPageCount = 6;  // 0 the overall page, 1..5 the graph pages

struct TPageLogSettings {
  bool Enable = true;
  std::string FileName;  // may hold "%s" for the program folder
  bool operator==(const TPageLogSettings&) const = default;
};

// "%s" stands for the program folder and is replaced when a log is opened, so a moved program
// folder takes its logs along.
inline std::array<TPageLogSettings, kPageCount> DefaultLogSettings() {
  return {{
      {true, "%s/Log/OverallGraph.csv"},
      {true, "%s/Log/Graph1.csv"},
      {true, "%s/Log/Graph2.csv"},
      {true, "%s/Log/Graph3.csv"},
      {true, "%s/Log/Graph4.csv"},
      {true, "%s/Log/Graph5.csv"},
  }};
}

// The values the settings file keeps, as plain data, with the compiled-in defaults: the one place
// the defaults are written. The language is the interface's LanguageIndex (language.h).
struct TSettingsValues {
  uint16_t LanguageIndex = 0;
  bool DebugMode = false;
  bool AutoCheckUpdate = true;
  bool SendStatistics = true;
  bool DownloadOnline = true;
  std::array<bool, kPageCount> Labels{false, true, true, true, true, true};
  std::array<int32_t, kPageCount> Delays{500, 500, 500, 500, 500, 500};
  bool AutoStartEnable = true;
  std::array<bool, kPageCount> AutoStartPlotters{true, false, false, false, false, false};
  std::string FontName = "Segoe UI";
  int32_t FontSize = 9;
  uint8_t FontStyle = 0;  // bit 0 bold, bit 1 italic, bit 2 underline
  uint8_t SortField = 2;
  bool LoggingEnable = false;
  std::array<TPageLogSettings, kPageCount> Logs = DefaultLogSettings();
  std::array<bool, kPageCount> YScales{true, true, true, true, true, true};
  std::array<int32_t, kPageCount> UserYScaleInterval{150, 150, 150, 150, 150, 150};
  std::array<int32_t, kPageCount> XScales{1, 1, 1, 1, 1, 1};
  std::array<int32_t, kPageCount> UserXScaleInterval{30, 30, 30, 30, 30, 30};
  std::array<uint8_t, kPageCount> UserXScaleAbbr{0, 0, 0, 0, 0, 0};
  std::array<bool, kPageCount> TracerListEnable{true, true, true, true, true, true};  // pages 1..5 used
  std::array<bool, kPageCount> TracerGetDns{true, true, true, true, true, true};

  int32_t PingTimeout = 1500;
  uint8_t PingTtl = 64;
  int32_t PingAverageSmoothingWindow = 20;
  int32_t TracingTimeout = 1500;
  uint8_t TracingTtl = 64;
  int32_t TracingAttemptCount = 3;
  int32_t TracingBadRouteMax = 3;

  bool operator==(const TSettingsValues&) const = default;
};

// The live copy: the same values, those the workers read while running held as atomics.
// It starts from the defaults of TSettingsValues.
struct TProgramSettings {
  TProgramSettings();

  int32_t ClustersCount = 0;
  // The interface language lives in LanguageIndex (language.h), the program's one copy.
  bool DebugMode;
  std::string ClustersDate;
  bool AutoCheckUpdate;
  bool SendStatistics;
  bool DownloadOnline;
  std::array<bool, kPageCount> Labels;
  std::array<std::atomic<int32_t>, kPageCount> Delays;
  bool AutoStartEnable;
  std::array<bool, kPageCount> AutoStartPlotters;
  std::string FontName;
  int32_t FontSize;
  uint8_t FontStyle;
  uint8_t SortField;
  bool LoggingEnable;
  std::array<TPageLogSettings, kPageCount> Logs;
  std::array<bool, kPageCount> YScales;
  std::array<int32_t, kPageCount> UserYScaleInterval;
  std::array<int32_t, kPageCount> XScales;
  std::array<int32_t, kPageCount> UserXScaleInterval;
  std::array<uint8_t, kPageCount> UserXScaleAbbr;
  std::array<bool, kPageCount> TracerListEnable;
  std::array<std::atomic<bool>, kPageCount> TracerGetDns;

  std::atomic<int32_t> PingTimeout;
  std::atomic<uint8_t> PingTtl;
  std::atomic<int32_t> PingAverageSmoothingWindow;
  std::atomic<int32_t> TracingTimeout;
  std::atomic<uint8_t> TracingTtl;
  std::atomic<int32_t> TracingAttemptCount;
  std::atomic<int32_t> TracingBadRouteMax;
};

// Stores every value but the language and the probe parameters.
void StoreValuesExceptLanguage(const TSettingsValues& from, TProgramSettings& to);
// Stores the ping and tracing parameters.
void StoreProbeParameters(const TSettingsValues& from, TProgramSettings& to);

// The one instance the program reads.
extern TProgramSettings ProgramSettings;

}  // namespace tv

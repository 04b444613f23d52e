#pragma once
// The settings record with its compiled-in defaults, and the live copy of a running program.
// The main window writes it and the probe engine's workers read a few values while running;
// those are atomic. Clamping to sane ranges happens where a value is used.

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

// A value the main thread may change while workers read it: atomic, yet copied and compared
// like a plain value so that it can sit in the settings record.
template <class T>
class TShared {
 public:
  TShared(T value = T()) : value_(value) {}
  TShared(const TShared& other) : value_(other.load()) {}
  TShared& operator=(const TShared& other) {
    value_.store(other.load(), std::memory_order_relaxed);
    return *this;
  }
  TShared& operator=(T value) {
    value_.store(value, std::memory_order_relaxed);
    return *this;
  }
  T load() const { return value_.load(std::memory_order_relaxed); }
  operator T() const { return load(); }
  bool operator==(const TShared& other) const { return load() == other.load(); }

 private:
  std::atomic<T> value_;
};

// The probe parameters, which the workers read while running. They are stored apart from the
// rest at start-up: the clusters take the smoothing window in effect before the file is read.
struct TProbeParameters {
  TShared<int32_t> PingTimeout = 1500;
  TShared<uint8_t> PingTtl = 64;
  TShared<int32_t> PingAverageSmoothingWindow = 20;
  TShared<int32_t> TracingTimeout = 1500;
  TShared<uint8_t> TracingTtl = 64;
  TShared<int32_t> TracingAttemptCount = 3;
  TShared<int32_t> TracingBadRouteMax = 3;
  bool operator==(const TProbeParameters&) const = default;
};

// Every value the settings file keeps, with its compiled-in default: the one record of the
// settings. The key table (settings_keys.h) reads and writes it; adding a setting touches this
// record and one line of the table. The interface language in effect is LanguageIndex
// (language.h); the copy here is what the file holds.
struct TSettingsValues : TProbeParameters {
  uint16_t LanguageIndex = 0;
  bool DebugMode = false;
  bool AutoCheckUpdate = true;
  bool SendStatistics = true;
  bool DownloadOnline = true;
  std::array<bool, kPageCount> Labels{false, true, true, true, true, true};
  std::array<TShared<int32_t>, kPageCount> Delays{500, 500, 500, 500, 500, 500};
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
  std::array<TShared<bool>, kPageCount> TracerGetDns{true, true, true, true, true, true};

  bool operator==(const TSettingsValues&) const = default;
};

// The live settings of a running program: the record, and what the chosen catalogue adds.
struct TProgramSettings : TSettingsValues {
  int32_t ClustersCount = 0;
  std::string ClustersDate;
};

// Stores every value but the language and the probe parameters.
void StoreValuesExceptLanguage(const TSettingsValues& from, TProgramSettings& to);
// Stores the ping and tracing parameters.
void StoreProbeParameters(const TSettingsValues& from, TProgramSettings& to);

// The one instance the program reads.
extern TProgramSettings ProgramSettings;

}  // namespace tv

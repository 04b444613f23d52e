#pragma once
// Every value the settings file holds, as plain structs: what the main window hands over when the
// settings are saved and what it applies after they are read. Nothing here touches a widget.

#include <array>
#include <cstdint>
#include <string>

#include "settings/cluster_catalogue.h"
#include "settings/program_settings.h"

namespace tv {

inline constexpr int kListColumnCount = 5;
using TColumnWidths = std::array<int32_t, kListColumnCount>;

// Column widths may be -1 (fit the contents) or -2 (fit the header) besides real widths.
inline constexpr int32_t kMinColumnWidth = -2;

// The chart colours of the design and of the "Return by default" action.
inline constexpr TColor kDefaultBackgroundEndColor = 0xC8FFFF;
inline constexpr TColor kDefaultBackgroundStartColor = 0xFFFFFF;
inline constexpr TColor kDefaultLegendColor = 0xFFFFFF;

// Window, panel, list and chart values. The geometry is the window's normal (not maximized) one:
// the position of its frame, the size of its client area. The column widths show the header and
// a typical line at the window's font in both languages.
struct TWindowState {
  int32_t WindowLeft = 0;
  int32_t WindowTop = 0;
  int32_t WindowWidth = 982;
  int32_t WindowHeight = 545;
  bool WindowStateMax = false;
  int32_t LeftPanelWidth = 220;

  // Overall page.
  bool ShowLegend = true;
  int32_t MetricListWidth = 520;
  TColumnWidths MetricColumnsWidth{60, 125, 95, 135, 95};
  int32_t ErrorListHeight = 130;
  TColumnWidths ErrorColumnsWidth{100, 150, 120, 60, 300};
  TColor LegendColor = kDefaultLegendColor;

  // Per page; GraphHeight and TracerColumnsWidth are used on pages 1..5 only.
  std::array<TColor, kPageCount> BackgroundEndColor;
  std::array<TColor, kPageCount> BackgroundStartColor;
  std::array<int32_t, kPageCount> GraphHeight;
  std::array<TColumnWidths, kPageCount> TracerColumnsWidth;

  TWindowState() {
    BackgroundEndColor.fill(kDefaultBackgroundEndColor);
    BackgroundStartColor.fill(kDefaultBackgroundStartColor);
    GraphHeight.fill(330);
    TracerColumnsWidth.fill(TColumnWidths{40, 120, 200, 130, 135});
  }
  bool operator==(const TWindowState&) const = default;
};

struct TSettingsModel {
  TWindowState Window;
  TSettingsValues Values;
  bool operator==(const TSettingsModel&) const = default;
};

// Copies the program-wide values (everything but ClustersCount and ClustersDate); the language
// is the interface's LanguageIndex.
TSettingsValues CaptureSettingsValues(const TProgramSettings& from);
// Stores every value (the language also into LanguageIndex) except the probe parameters, which must wait
// until the clusters exist (the statistics take their smoothing factor from the window length at creation).
void StoreSettingsValues(const TSettingsValues& from, TProgramSettings& to);

// Validation limits shared with the options grid.
inline constexpr int32_t kMinProbeTimeout = 100;
inline constexpr int32_t kMinSmoothingWindow = 5;
inline constexpr int32_t kMinTracingAttempts = 1;
inline constexpr int32_t kMinBadRouteMax = 1;
inline constexpr int32_t kDefaultDelay = 500;
inline constexpr int32_t kMaxTimeSpanPreset = 9;  // -1 is the custom span
inline constexpr uint8_t kMaxSpanUnit = 2;        // 0 seconds, 1 minutes, 2 hours

// The log file name in use for a stored one. Only a template, a leading "%s" and a separator
// ("%s/Log/Graph1.csv", "%s\\Log\\Graph1.csv"), expands: "%s" becomes the program folder and
// each "\\" of the rest a separator. Any other name is used exactly as stored.
std::string ExpandLogFileName(const std::string& stored, const std::string& programFolder);

}  // namespace tv

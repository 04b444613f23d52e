#pragma once
// The cluster catalogue as plain data: which clusters exist, where they are probed, and how each
// page shows them. The catalogue comes from the built-in copy, "ClustersList.json" beside the
// program, a downloaded copy, or the settings file's own clusters section; this header only knows
// the resulting list. The probe engine turns the list into clusters, series and threads.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/program_settings.h"

namespace tv {

// 0x00BBGGRR, red in the low byte (the same layout the chart views use).
using TColor = uint32_t;

inline constexpr TColor RgbColor(uint8_t r, uint8_t g, uint8_t b) {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
inline constexpr uint8_t RedOf(TColor c) { return uint8_t(c & 0xFF); }
inline constexpr uint8_t GreenOf(TColor c) { return uint8_t((c >> 8) & 0xFF); }
inline constexpr uint8_t BlueOf(TColor c) { return uint8_t((c >> 16) & 0xFF); }

// One cluster, in the order it is created (its position is the cluster's index).
struct TClusterEntry {
  std::string Name;                        // short name shown in trees, legends and tables
  std::string Api;                         // key in the online-count answer; may be empty
  std::string Place;                       // "Country: City"
  std::string Address;                     // login host name that is probed
  std::array<TColor, kPageCount> Color{};  // ping series colour on each page
  std::array<bool, kPageCount> Visible{};  // series shown on each page at start

  bool operator==(const TClusterEntry&) const = default;
};

using TClusterList = std::vector<TClusterEntry>;

// Where the clusters in use came from.
enum class TClusterSource {
  None,      // nothing usable: no cluster is created
  Local,     // "ClustersList.json" beside the program
  Download,  // the catalogue repository
  Embedded,  // the copy built into the program
  Settings,  // the settings file's own clusters section
};

// The outcome of choosing the catalogue at start-up.
struct TClusterChoice {
  TClusterSource Source = TClusterSource::None;
  std::string ClustersDate;  // dd.mm.yyyy of the list in use; empty when nothing was chosen
  TClusterList Clusters;
  bool Offered = false;  // the user was asked whether to take a newer catalogue
};

// A catalogue date "dd.mm.yyyy" as a day count, or nothing when it is not a real calendar date.
std::optional<int64_t> ParseListDate(std::string_view text);
// 1 when the first date is strictly later than the second; 0 when not or when either is unreadable.
int CompareListDates(std::string_view first, std::string_view second);
// "#RRGGBB" (the last six characters count; a pair that is not hexadecimal reads as 0) to a colour.
TColor HexToColor(std::string_view text);

}  // namespace tv

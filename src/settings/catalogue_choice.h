#pragma once
// Reading the cluster catalogue from its three sources and choosing, at start-up, between a
// catalogue and the clusters the settings file keeps.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "json/json.h"
#include "settings/cluster_catalogue.h"
#include "settings/user_prompt.h"

namespace tv {

inline constexpr const char* kCatalogueFileName = "ClustersList.json";
inline constexpr const char* kCatalogueVersion = "1.3";
inline constexpr const char* kCatalogueDownloadPath = "/Tarvelin-ClustersList/master/ClustersList.json";

// Parses catalogue text (UTF-8; a leading byte-order mark is skipped).
TJsonParseResult ParseCatalogueText(std::string_view bytes);

// The copy built into the program.
TJsonParseResult LoadEmbeddedClustersList();
// "ClustersList.json" in the folder; an empty result when it is missing or cannot be read.
TJsonParseResult LoadLocalClustersList(const std::string& programFolder);

// A catalogue document as a cluster list, or nothing when it is not usable: no "system" member,
// a date that is not a real dd.mm.yyyy date, a "clusters.list" that is not an array of objects,
// or more than kMaxClusterCount entries. The version is not checked here.
struct TCatalogue {
  std::string Version;
  std::string Date;
  TClusterList Clusters;
};
std::optional<TCatalogue> ReadCatalogue(const TJsonParseResult& source);

// The catalogue repository's copy: the configured catalogue endpoint + kCatalogueDownloadPath;
// empty when no endpoint is configured.
std::string CatalogueDownloadUrl();
// The download runs on the main thread before the window is shown, so it gets a short total
// time-out; the catalogue is a few KiB, its limit leaves room for growth.
inline constexpr int32_t kCatalogueDownloadTimeout = 4000;               // ms, the whole download
inline constexpr int64_t kCatalogueDownloadSizeLimit = 4 * 1024 * 1024;  // bytes
// Fetches and parses the catalogue with the standard request and the limits above; an empty
// result on any failure.
TJsonParseResult DownloadClustersList(const std::string& url);

// The three catalogue sources; each gives an empty or failed result when it has nothing.
struct TCatalogueSources {
  std::function<TJsonParseResult()> Local;
  std::function<TJsonParseResult()> Download;
  std::function<TJsonParseResult()> Embedded;
};

struct TClusterChoiceInput {
  bool Defaulted = true;                         // the settings file was not applied
  bool AutoCheckUpdate = true;                   // as just read from the settings
  std::string SettingsDate;                      // "clusters.date" of the settings file
  std::optional<TClusterList> SettingsClusters;  // its clusters section, when usable
  unsigned LanguageIndex = 0;                    // for the question
};

// Picks the clusters to create: a newer catalogue is offered with pair 115; on a first run (or
// when the settings hold no usable clusters) the first usable catalogue is taken without asking.
// Clusters of the settings beside a date that cannot be read are kept without asking, dated as
// the built-in list so that they are saved again.
TClusterChoice ChooseClusters(const TClusterChoiceInput& input, const TCatalogueSources& sources,
                              IUserPrompt& prompt);

}  // namespace tv

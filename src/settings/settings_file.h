#pragma once
// The settings file "Tarvelin.json" beside the program: the defaults document, reading and
// checking the file at start-up, reading every value with its own validation, and writing the
// file back when the program closes.
//
// Typical use by the main window:
//   TSettings settings(folder + "/Tarvelin.json", defaultsModel);   // design values + ProgramSettings
//   settings.Load(prompt, LanguageIndex);
//   std::vector<std::string> fallbacks;
//   TSettingsModel model = settings.ReadModel(&fallbacks);          // validated values
//   ... apply model.Values (StoreSettingsValues), choose the clusters (ChooseClusters with
//       settings.Defaulted(), settings.SettingsClustersDate(), settings.SettingsClusters()),
//       create them, then StoreProbeParameters ...
//   at close: TSaveResult r = settings.Save(capturedModel, ProgramSettings.ClustersDate, clusters);

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"
#include "settings/cluster_catalogue.h"
#include "settings/settings_model.h"
#include "settings/user_prompt.h"

namespace tv {

inline constexpr const char* kSettingsFileName = "Tarvelin.json";
inline constexpr int64_t kSettingsVersionScaled = 17000;  // "1.7", stored as a number
// More clusters than this in a list makes it unusable: each cluster costs 16 threads.
inline constexpr int kMaxClusterCount = 256;

// Today as dd.mm.yyyy, whatever the user's date format.
std::string TodayString();

// The text of a scalar value; older writers put texts unquoted, so a number or a boolean is still
// read as its text. Nothing for null, objects, arrays and a missing value.
std::optional<std::string> JsonScalarText(const IJsonValue& v);

// The whole settings document as a tree. Without clusters "clusters.list" is an empty text, as
// in the defaults document.
IJsonValue BuildSettingsDocument(const TSettingsModel& model, const std::string& today,
                                 const std::string& clustersDate, const TClusterList* clusters);

// The settings' clusters section: {"count": n, "0": {...}, ...}.
IJsonValue ClustersSection(const TClusterList& clusters);

// Every value of the document, each key checked on its own: a missing key, a value of the wrong
// kind or out of range takes that key's value from defaults. The paths of rejected values are
// added to fallbacks (when given) so that the caller can log them.
TSettingsModel ReadSettingsModel(const IJsonValue& document, const TSettingsModel& defaults,
                                 std::vector<std::string>* fallbacks = nullptr);

// The document's clusters section, or nothing when it cannot be used (no integer count, a count
// outside 0..members present or above kMaxClusterCount, a member that is not an object).
// Colour components are clamped to 0..255.
std::optional<TClusterList> ReadSettingsClusters(const IJsonValue& document);

// Keeps the first cluster visible on each graph page and hides the others there: a graph page
// follows exactly one cluster.
void KeepOneVisiblePerGraphPage(TClusterList& clusters);

struct TSaveResult {
  bool Written = false;
  bool Skipped = false;  // nothing to save yet (no cluster list was applied)
  std::string Error;     // why nothing was written, for the error log
};

class TSettings {
 public:
  // defaults: the window's design values and the initial ProgramSettings values.
  TSettings(std::string fileName, const TSettingsModel& defaults);

  // Reads and checks the file. A damaged or unreadable file shows pair 114 in the given language
  // with the position or the system error; the defaults then apply as on a first run.
  void Load(IUserPrompt& prompt, unsigned languageIndex);

  // True while the defaults are the document in use: first run, damaged file, other version.
  bool Defaulted() const { return defaulted_; }
  const std::string& FileName() const { return fileName_; }
  const IJsonValue& Defaults() const { return defaults_; }
  const IJsonValue& Current() const { return current_; }
  const TSettingsModel& DefaultModel() const { return defaultModel_; }

  // The value at a dotted path in the document in use, else in the defaults; none when neither.
  IJsonValue LookupSetting(const std::string& path) const;

  // The validated values of the document in use.
  TSettingsModel ReadModel(std::vector<std::string>* fallbacks = nullptr) const;
  // "clusters.date" and the clusters section of the document in use.
  std::string SettingsClustersDate() const;
  std::optional<TClusterList> SettingsClusters() const;

  // Writes the file unless clustersDate is empty. Never throws: a failure is returned, the old
  // file stays intact, and a file that was not applied is first copied to "<file>.bak".
  TSaveResult Save(const TSettingsModel& model, const std::string& clustersDate,
                   const TClusterList& clusters);

 private:
  std::string fileName_;
  TSettingsModel defaultModel_;
  IJsonValue defaults_;
  IJsonValue current_;
  bool defaulted_ = false;
  bool notApplied_ = false;  // a file exists on disk that this run did not apply
  bool backedUp_ = false;
};

}  // namespace tv

#pragma once
// The reading half of applying the settings at start-up, in the order the window relies on:
// the values are validated, the language and the program-wide values are stored, then the
// clusters are chosen (the question about a newer catalogue is therefore asked in the file's
// language). The probe parameters are stored only after the clusters exist:
//
//   TSettingsApplication a = ReadSettingsForApply(settings, sources, prompt, ProgramSettings);
//   ... put a.Model.Window on the widgets, centre when a.CenterOnShow ...
//   ... create the clusters from a.Clusters.Clusters, build the server trees ...
//   StoreProbeParameters(a.Model.Values, ProgramSettings);

#include <string>
#include <vector>

#include "settings/catalogue_choice.h"
#include "settings/settings_file.h"

namespace tv {

struct TSettingsApplication {
  TSettingsModel Model;                // every value, validated
  std::vector<std::string> Fallbacks;  // keys whose stored value was rejected, for the error log
  bool CenterOnShow = false;           // defaulted run: ignore the stored position
  TClusterChoice Clusters;             // the clusters to create, in order
};

// Stores the values (except the probe parameters) into target, sets its ClustersDate and
// ClustersCount from the chosen list, and returns everything the window applies.
TSettingsApplication ReadSettingsForApply(const TSettings& settings, const TCatalogueSources& sources,
                                          IUserPrompt& prompt, TProgramSettings& target);

// The sources of a running program: the file beside the program, the download, the built-in copy.
TCatalogueSources ProgramCatalogueSources(const std::string& programFolder);

}  // namespace tv

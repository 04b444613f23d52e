/*
 * Reads the settings file and stores its values into the live record. It then chooses the cluster
 * list in the file's language and records the list's date and count. It also builds the three
 * catalogue sources of a running program: the local file, the download and the built-in copy.
 */
#include "settings/settings_apply.h"

namespace tv {

TSettingsApplication ReadSettingsForApply(const TSettings& settings, const TCatalogueSources& sources,
                                          IUserPrompt& prompt, TProgramSettings& target) {
  TSettingsApplication a;
  a.Model = settings.ReadModel(&a.Fallbacks);
  a.CenterOnShow = settings.Defaulted();
  StoreSettingsValues(a.Model.Values, target);

  TClusterChoiceInput input;
  // A defaulted run both centres the window and counts as defaulted for the cluster choice.
  input.Defaulted = settings.Defaulted();
  input.AutoCheckUpdate = a.Model.Values.AutoCheckUpdate;
  input.SettingsDate = settings.SettingsClustersDate();
  input.SettingsClusters = settings.SettingsClusters();
  input.LanguageIndex = a.Model.Values.LanguageIndex;
  a.Clusters = ChooseClusters(input, sources, prompt);
  target.ClustersDate = a.Clusters.ClustersDate;
  target.ClustersCount = int32_t(a.Clusters.Clusters.size());
  return a;
}

TCatalogueSources ProgramCatalogueSources(const std::string& programFolder) {
  // programFolder is captured by value, so the source does not depend on the caller's string
  // staying alive.
  return {[programFolder] { return LoadLocalClustersList(programFolder); },
          [] { return DownloadClustersList(CatalogueDownloadUrl()); },
          [] { return LoadEmbeddedClustersList(); }};
}

}  // namespace tv

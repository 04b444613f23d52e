#include "settings/catalogue_choice.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "services/http.h"
#include "services/http_endpoints.h"
#include "settings/embedded_catalogue.h"
#include "settings/messages.h"
#include "settings/settings_file.h"

namespace tv {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string TextMember(const IJsonValue& entry, const char* name) {
  return JsonScalarText(entry->Get(name)).value_or(std::string());
}

}  // namespace

TJsonParseResult ParseCatalogueText(std::string_view bytes) {
  if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  TJsonParseResult result;
  ParseJsonChecked(bytes, result);
  return result;
}

TJsonParseResult LoadEmbeddedClustersList() { return ParseCatalogueText(EmbeddedClustersListBytes()); }

TJsonParseResult LoadLocalClustersList(const std::string& programFolder) {
  const auto path = std::filesystem::path(programFolder) / kCatalogueFileName;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in || in.bad()) return {};
  return ParseCatalogueText(bytes.str());
}

std::string CatalogueDownloadUrl() { return ServiceUrl(TServiceEndpoint::Catalogue, kCatalogueDownloadPath); }

TJsonParseResult DownloadClustersList(const std::string& url) {
  if (url.empty()) return {};
  // The status is not examined: an error page is simply not a catalogue.
  RIRequest request = DefaultRequest(url);
  request.TotalTimeout = kCatalogueDownloadTimeout;
  request.MaxBodySize = kCatalogueDownloadSizeLimit;
  RIStringResult fetched = HttpGetString(request);
  if (fetched.Error || fetched.Empty) return {};
  return ParseCatalogueText(fetched.Body);
}

std::optional<TCatalogue> ReadCatalogue(const TJsonParseResult& source) {
  const IJsonValue& doc = source.Value;
  if (source.Failed || !doc || !doc->ToTable() || !doc->ToTable()->HasMember(u"system")) return std::nullopt;
  TCatalogue catalogue;
  catalogue.Version = doc->Get("system.version") ? doc->Get("system.version")->ToUtf8() : std::string();
  catalogue.Date = TextMember(doc, "system.date");
  // Without a readable date the list could never be saved nor replaced by a newer one.
  if (!ParseListDate(catalogue.Date)) return std::nullopt;

  IJsonValue list = doc->Get("clusters.list");
  if (!list) return catalogue;
  const TJsonArray* entries = list->ToArray();
  if (!entries || entries->Length() > kMaxClusterCount) return std::nullopt;
  for (const IJsonValue& entry : entries->Items()) {
    if (!JsonIsKind(entry, skObject)) return std::nullopt;
    TClusterEntry c;
    c.Name = TextMember(entry, "name");
    c.Api = TextMember(entry, "api");
    c.Place = TextMember(entry, "place");
    c.Address = TextMember(entry, "address");
    c.Color.fill(HexToColor(TextMember(entry, "color")));
    if (const TJsonArray* pages = entry->GetArray("visible")) {
      for (const IJsonValue& page : pages->Items()) {
        if (!JsonIsKind(page, skInt)) continue;
        const int64_t p = page->ToInteger();
        if (p >= 0 && p < kPageCount) c.Visible[size_t(p)] = true;
      }
    }
    catalogue.Clusters.push_back(std::move(c));
  }
  KeepOneVisiblePerGraphPage(catalogue.Clusters);
  return catalogue;
}

TClusterChoice ChooseClusters(const TClusterChoiceInput& input, const TCatalogueSources& sources,
                              IUserPrompt& prompt) {
  auto read = [](const std::function<TJsonParseResult()>& source) -> std::optional<TCatalogue> {
    if (!source) return std::nullopt;
    return ReadCatalogue(source());
  };
  // The user's own clusters are kept whenever the settings hold any, even beside a date that
  // cannot be read. Settings without a clusters section, or with neither clusters nor a readable
  // date, are treated like a first run, or the program would stay without clusters and never
  // save again.
  const bool dateReadable = ParseListDate(input.SettingsDate).has_value();
  const bool settingsUsable =
      input.SettingsClusters.has_value() && (dateReadable || !input.SettingsClusters->empty());
  const bool defaulted = input.Defaulted || !settingsUsable;

  auto fromSettings = [&] {
    TClusterChoice choice;
    if (defaulted) return choice;
    choice.Source = TClusterSource::Settings;
    choice.ClustersDate = input.SettingsDate;
    if (!dateReadable) {
      // A list in use needs a date, or it is never saved. The built-in list's date is what the
      // program knows: catalogues newer than it are still offered.
      const std::optional<TCatalogue> builtIn = read(sources.Embedded);
      choice.ClustersDate = builtIn ? builtIn->Date : std::string();
    }
    choice.Clusters = *input.SettingsClusters;
    KeepOneVisiblePerGraphPage(choice.Clusters);
    return choice;
  };
  auto fromCatalogue = [](TClusterSource source, TCatalogue&& catalogue) {
    TClusterChoice choice;
    choice.Source = source;
    choice.ClustersDate = std::move(catalogue.Date);
    choice.Clusters = std::move(catalogue.Clusters);
    return choice;
  };

  // A date that cannot be read makes no catalogue later than the settings: nothing to look for.
  if (!defaulted && (!input.AutoCheckUpdate || !dateReadable)) return fromSettings();

  TClusterSource source = TClusterSource::Local;
  std::optional<TCatalogue> catalogue = read(sources.Local);
  if (!catalogue) {
    source = TClusterSource::Download;
    catalogue = read(sources.Download);
  }
  if (!catalogue) {
    source = TClusterSource::Embedded;
    catalogue = read(sources.Embedded);
  }
  if (!catalogue) return fromSettings();

  if (catalogue->Version != kCatalogueVersion) {
    if (!defaulted) return fromSettings();
    // The built-in copy is ours and always usable, so its version is not tested.
    if (source != TClusterSource::Embedded) catalogue = read(sources.Embedded);
    if (!catalogue) return {};
    return fromCatalogue(TClusterSource::Embedded, std::move(*catalogue));
  }
  if (defaulted) return fromCatalogue(source, std::move(*catalogue));

  if (CompareListDates(catalogue->Date, input.SettingsDate) != 1) return fromSettings();
  const bool yes =
      prompt.AskYesNo(std::string(MessageText(115, input.LanguageIndex > 1 ? 1 : input.LanguageIndex)));
  TClusterChoice choice = yes ? fromCatalogue(source, std::move(*catalogue)) : fromSettings();
  choice.Offered = true;
  return choice;
}

}  // namespace tv

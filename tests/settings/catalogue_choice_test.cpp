/*
 * Tests how the cluster catalogue is read and chosen. They cover the built-in copy,
 * ReadCatalogue's checks on parsed catalogue text, ChooseClusters' choice between the settings'
 * own clusters, a local file, a download and the built-in copy, and ReadSettingsForApply, which
 * loads a settings file and stores its values into a TProgramSettings. Each source is a callable
 * that returns a parse result; FakeSources counts the calls, so the tests show both which sources
 * were read and that each was read at most once. TScriptedPrompt supplies yes/no answers and
 * records each question and error. Tests that change the global LanguageIndex set it back to 0 at
 * their end.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "settings/catalogue_choice.h"
#include "settings/embedded_catalogue.h"
#include "settings/language.h"
#include "settings/messages.h"
#include "settings/settings_apply.h"
#include "settings/settings_file.h"
#include "settings_test_support.h"

namespace tv {
namespace {

using test::TScriptedPrompt;
using test::TTestFolder;
using test::WriteFileBytes;

std::string CatalogueText(const std::string& version, const std::string& date, const std::string& firstName) {
  return "{system: {version: '" + version + "', date: '" + date + "'}, clusters: {list: [" + "{name: '" +
         firstName + "', place: 'P: Q', address: 'a.invalid', color: '#0000FF', visible: [0, 1]}," +
         "{name: 'Second', place: 'P: R', address: 'b.invalid', color: '#00FF00', visible: [1, 2]}]}}";
}

TJsonParseResult Parsed(const std::string& text) { return ParseCatalogueText(text); }

TEST(EmbeddedCatalogue, HoldsTheBuiltInListWithItsMarkAndComments) {
  std::string_view bytes = EmbeddedClustersListBytes();
  // The built-in bytes begin with a UTF-8 byte-order mark followed by a comment, and must still
  // parse.
  EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF//"));
  auto catalogue = ReadCatalogue(LoadEmbeddedClustersList());
  ASSERT_TRUE(catalogue.has_value());
  EXPECT_EQ(catalogue->Version, "1.3");
  EXPECT_EQ(catalogue->Date, "31.01.2023");
  const TClusterList& list = catalogue->Clusters;
  // The list has 19 entries; the loop checks the first 18 by name, and entry 18 is checked on its
  // own below.
  ASSERT_EQ(list.size(), 19u);

  const std::vector<std::string> names = {"RU1", "RU2", "RU4", "RU5", "RU6",   "RU7", "RU8", "RU9", "EU1",
                                          "EU2", "EU3", "EU4", "USC", "LATAM", "HK",  "ANZ", "CH1", "CH2"};
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(list[i].Name, names[i]);
    // Only the first 16 entries carry an Api name, equal to their Name.
    EXPECT_EQ(list[i].Api, i < 16 ? names[i] : "");
    // Graph page 0 shows exactly the eight entries whose names start with RU.
    EXPECT_EQ(list[i].Visible[0], i < 8);
  }
  EXPECT_EQ(list[18].Api, "");
  EXPECT_EQ(list[18].Place, "Germany: Falkenstein");
  EXPECT_EQ(list[2].Place, "Russia: Yekaterinburg");
  // Graph pages 1..5 follow RU1, RU2, RU4, RU5, RU6.
  for (int page = 1; page <= 5; ++page)
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].Visible[size_t(page)], i == size_t(page - 1));
  EXPECT_EQ(list[0].Color[3], RgbColor(0xFF, 0, 0));
  EXPECT_EQ(list[1].Color[0], RgbColor(0xEB, 0x91, 0x00));
  EXPECT_EQ(list[11].Color[5], RgbColor(0x03, 0x9A, 0xB5));
  EXPECT_EQ(list[17].Color[0], RgbColor(0xFF, 0x8C, 0x00));

  // Placeholder hosts that can never be resolved, of the length the catalogue format allows.
  std::set<std::string> hosts;
  // Every address must end in ".invalid" and be 15 to 28 characters long, and no two may be alike.
  for (const auto& c : list) {
    EXPECT_TRUE(c.Address.ends_with(".invalid")) << c.Address;
    EXPECT_GE(c.Address.size(), 15u);
    EXPECT_LE(c.Address.size(), 28u);
    hosts.insert(c.Address);
  }
  EXPECT_EQ(hosts.size(), list.size());
}

TEST(ReadCatalogue, RejectsCataloguesThatCannotBeUsed) {
  const std::string entry = "{name: 'A', color: '#010203', visible: [0]}";
  std::string many = "[";
  // The loop runs kMaxClusterCount + 1 times, one entry over the limit.
  for (int i = 0; i <= kMaxClusterCount; ++i) many += entry + ",";
  many += "]";
  struct Case {
    std::string name;
    std::string text;
    bool usable;
  };
  // A version may be a number and the list may be missing. A system section with a real calendar
  // date is required, so 31.02 fails, and the list must be an array of objects.
  const std::vector<Case> cases = {
      {"good", "{system: {version: '1.3', date: '01.02.2023'}, clusters: {list: [" + entry + "]}}", true},
      {"version as number", "{system: {version: 1.3, date: '01.02.2023'}, clusters: {list: []}}", true},
      {"no list", "{system: {version: '1.3', date: '01.02.2023'}}", true},
      {"no system", "{clusters: {list: [" + entry + "]}}", false},
      {"no date", "{system: {version: '1.3'}, clusters: {list: []}}", false},
      {"impossible date", "{system: {version: '1.3', date: '31.02.2023'}, clusters: {list: []}}", false},
      {"list is an object", "{system: {version: '1.3', date: '01.02.2023'}, clusters: {list: {}}}", false},
      {"entry is a text", "{system: {version: '1.3', date: '01.02.2023'}, clusters: {list: ['A']}}", false},
      {"too many", "{system: {version: '1.3', date: '01.02.2023'}, clusters: {list: " + many + "}}", false},
      {"error page", "<html><body>404 Not Found</body></html>", false},
      {"damaged", "{system: {version: '1.3', date: '01.02.2023'}, clusters: {list: [", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadCatalogue(Parsed(c.text)).has_value(), c.usable);
  }
  // A default parse result, holding no document, is never usable.
  EXPECT_FALSE(ReadCatalogue(TJsonParseResult()).has_value());
}

TEST(ReadCatalogue, ReadsEntriesWithMissingMembersAsEmpty) {
  // Entry 0 has only a name, with an escaped quote and backslash. Entry 1 has a bad colour and a
  // visible list holding out-of-range, non-numeric and duplicate values. Entry 2 names pages 2 and
  // 1.
  auto catalogue = ReadCatalogue(Parsed(
      "{system: {version: '1.3', date: '01.02.2023'}, clusters: {list: [{name: 'A\"B\\\\C'}, "
      "{address: 'h.invalid', color: '#GG00FF', visible: [7, -1, 'x', 2, 2, 0]}, {visible: [2, 1]}]}}"));
  ASSERT_TRUE(catalogue.has_value());
  const TClusterList& list = catalogue->Clusters;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Name, "A\"B\\C");
  EXPECT_EQ(list[0].Address, "");
  EXPECT_EQ(list[0].Color[0], 0u);
  // An entry without a visible list is shown on no page.
  EXPECT_EQ(list[0].Visible, (std::array<bool, 6>{}));
  // The invalid pair "GG" reads as zero, so "#GG00FF" yields pure blue.
  EXPECT_EQ(list[1].Color[4], RgbColor(0, 0, 0xFF));
  // Of 7, -1, 'x', 2, 2 and 0, only the in-range numbers 0 and 2 count, and repeating 2 is
  // harmless.
  EXPECT_EQ(list[1].Visible, (std::array<bool, 6>{true, false, true, false, false, false}));
  // Page 2 already follows the second entry.
  EXPECT_EQ(list[2].Visible, (std::array<bool, 6>{false, true, false, false, false, false}));
}

// Fake sources that count how often they are read.
struct FakeSources {
  std::string local, download, embedded;
  int localReads = 0, downloadReads = 0, embeddedReads = 0;

  // The lambdas capture this, so the FakeSources must outlive the returned sources. Each lambda
  // counts the read first, then parses its text on every call.
  TCatalogueSources Sources() {
    return {[this] { return ++localReads, Parsed(local); },
            [this] { return ++downloadReads, Parsed(download); },
            [this] { return ++embeddedReads, Parsed(embedded); }};
  }
};

TEST(ChooseClusters, FollowsTheSourceRulesForEveryStartingPoint) {
  const std::string kEmbedded = CatalogueText("1.3", "31.01.2023", "Built");
  const std::string kNewer = CatalogueText("1.3", "01.02.2023", "Newer");
  const std::string kOlder = CatalogueText("1.3", "30.01.2023", "Older");
  const std::string kSameDate = CatalogueText("1.3", "31.01.2023", "Same");
  const std::string kOldVersion = CatalogueText("1.2", "01.02.2025", "Old");
  const std::string kNoDate = "{system: {version: '1.3'}, clusters: {list: [{name: 'X'}]}}";
  const std::string kUnusable = "";
  // The settings' own single cluster, visible on pages 0 and 1.
  const TClusterList kOwn = {TClusterEntry{"Own", "", "P", "own.invalid", {}, {true, true}}};

  struct Case {
    std::string name;
    bool defaulted;
    bool autoCheck;
    std::string settingsDate;
    bool settingsHaveClusters;
    std::string local, download;
    std::vector<bool> answers;
    // Expected:
    TClusterSource source;
    std::string firstCluster;
    std::string date;
    bool asked;
    // The expected total is compared against the three counters added together.
    int reads;  // local + download + embedded reads
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"first run, nothing local, no network", true, true, "", false, kUnusable, kUnusable, {},
       TClusterSource::Embedded, "Built", "31.01.2023", false, 3},
      {"first run with a local catalogue", true, true, "", false, kNewer, kUnusable, {},
       TClusterSource::Local, "Newer", "01.02.2023", false, 1},
      {"first run, downloaded", true, false, "", false, kUnusable, kNewer, {},
       TClusterSource::Download, "Newer", "01.02.2023", false, 2},
      {"first run, local of another version", true, true, "", false, kOldVersion, kNewer, {},
       TClusterSource::Embedded, "Built", "31.01.2023", false, 2},
      {"first run, local without a date", true, true, "", false, kNoDate, kNewer, {},
       TClusterSource::Download, "Newer", "01.02.2023", false, 2},
      {"autocheck off", false, false, "31.01.2023", true, kNewer, kNewer, {},
       TClusterSource::Settings, "Own", "31.01.2023", false, 0},
      {"newer local, Yes", false, true, "31.01.2023", true, kNewer, kUnusable, {true},
       TClusterSource::Local, "Newer", "01.02.2023", true, 1},
      {"newer local, No", false, true, "31.01.2023", true, kNewer, kUnusable, {false},
       TClusterSource::Settings, "Own", "31.01.2023", true, 1},
      {"newer download, Yes", false, true, "31.01.2023", true, kUnusable, kNewer, {true},
       TClusterSource::Download, "Newer", "01.02.2023", true, 2},
      {"equal dates", false, true, "31.01.2023", true, kSameDate, kUnusable, {true},
       TClusterSource::Settings, "Own", "31.01.2023", false, 1},
      {"older catalogue", false, true, "31.01.2023", true, kOlder, kUnusable, {true},
       TClusterSource::Settings, "Own", "31.01.2023", false, 1},
      {"local of another version stops the search", false, true, "31.01.2023", true, kOldVersion, kNewer, {true},
       TClusterSource::Settings, "Own", "31.01.2023", false, 1},
      {"nothing usable but the built-in copy", false, true, "31.01.2023", true, kUnusable, kUnusable, {true},
       TClusterSource::Settings, "Own", "31.01.2023", false, 3},
      {"settings without clusters act as a first run", false, false, "31.01.2023", false, kUnusable, kNewer, {true},
       TClusterSource::Download, "Newer", "01.02.2023", false, 2},
      // Clusters beside a date that cannot be read are kept, dated as the built-in list.
      {"settings clusters without a date", false, true, "", true, kNewer, kNewer, {true},
       TClusterSource::Settings, "Own", "31.01.2023", false, 1},
      {"unreadable settings date", false, true, "32.01.2023", true, kUnusable, kUnusable, {true},
       TClusterSource::Settings, "Own", "31.01.2023", false, 1},
      {"unreadable settings date, autocheck off", false, false, "2023-01-31", true, kNewer, kNewer, {true},
       TClusterSource::Settings, "Own", "31.01.2023", false, 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The built-in copy is always dated 31.01.2023, the date the settings cases start from.
    FakeSources fake{c.local, c.download, kEmbedded};
    TScriptedPrompt prompt;
    prompt.Answers = c.answers;
    TClusterChoiceInput input;
    input.Defaulted = c.defaulted;
    input.AutoCheckUpdate = c.autoCheck;
    input.SettingsDate = c.settingsDate;
    if (c.settingsHaveClusters) input.SettingsClusters = kOwn;
    // Language 1 selects the English question text compared below.
    input.LanguageIndex = 1;
    TClusterChoice choice = ChooseClusters(input, fake.Sources(), prompt);
    EXPECT_EQ(choice.Source, c.source);
    ASSERT_FALSE(choice.Clusters.empty());
    EXPECT_EQ(choice.Clusters[0].Name, c.firstCluster);
    EXPECT_EQ(choice.ClustersDate, c.date);
    EXPECT_EQ(choice.Offered, c.asked);
    EXPECT_EQ(prompt.Questions.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(prompt.Questions[0], MessageText(115, 1));
    }
    EXPECT_EQ(fake.localReads + fake.downloadReads + fake.embeddedReads, c.reads);
    // No source may be read twice in one choice.
    EXPECT_LE(fake.localReads, 1);
    EXPECT_LE(fake.downloadReads, 1);
    EXPECT_LE(fake.embeddedReads, 1);
    EXPECT_TRUE(prompt.Errors.empty());
  }
}

TEST(ChooseClusters, CreatesNothingWhenNoSourceIsUsableOnAFirstRun) {
  FakeSources fake{"", "", ""};
  TScriptedPrompt prompt;
  // With every source unusable and default input, nothing is chosen, and the clusters and date
  // stay empty.
  TClusterChoice choice = ChooseClusters(TClusterChoiceInput(), fake.Sources(), prompt);
  EXPECT_EQ(choice.Source, TClusterSource::None);
  EXPECT_TRUE(choice.Clusters.empty());
  EXPECT_TRUE(choice.ClustersDate.empty());
}

TEST(ChooseClusters, SettingsWithNeitherClustersNorADateActAsAFirstRun) {
  FakeSources fake{"", CatalogueText("1.3", "01.02.2023", "Newer"), ""};
  TScriptedPrompt prompt;
  TClusterChoiceInput input;
  input.Defaulted = false;
  input.SettingsDate = "";
  // Empty clusters with an empty date take the first-run path: the download is used without
  // asking.
  input.SettingsClusters = TClusterList{};
  TClusterChoice choice = ChooseClusters(input, fake.Sources(), prompt);
  EXPECT_EQ(choice.Source, TClusterSource::Download);
  EXPECT_EQ(choice.ClustersDate, "01.02.2023");
  EXPECT_TRUE(prompt.Questions.empty());
}

TEST(ChooseClusters, FirstRunWithTheRealSourcesUsesTheBuiltInCopy) {
  TTestFolder folder;
  TScriptedPrompt prompt;
  // Real loaders: an empty folder and a download that yields nothing leave only the built-in copy,
  // with its 19 entries.
  TCatalogueSources sources{[&] { return LoadLocalClustersList(folder.Path()); },
                            [] { return TJsonParseResult(); }, [] { return LoadEmbeddedClustersList(); }};
  TClusterChoice choice = ChooseClusters(TClusterChoiceInput(), sources, prompt);
  EXPECT_EQ(choice.Source, TClusterSource::Embedded);
  EXPECT_EQ(choice.ClustersDate, "31.01.2023");
  EXPECT_EQ(choice.Clusters.size(), 19u);
  EXPECT_TRUE(prompt.Questions.empty());
}

TEST(ChooseClusters, ANewerLocalFileBesideTheProgramIsOffered) {
  TTestFolder folder;
  // The example catalogue shipped with the sources, pointing at loopback addresses.
  const std::string example =
      test::ReadFileBytes(std::string(TARVELIN_TEST_DATA) + "/../../src/settings/ClustersList.loopback.json");
  ASSERT_FALSE(example.empty());
  // Written with a byte-order mark, like the built-in copy.
  WriteFileBytes(folder / kCatalogueFileName, "\xEF\xBB\xBF" + example);
  TScriptedPrompt prompt;
  prompt.Answers = {true};
  TClusterChoiceInput input;
  input.Defaulted = false;
  input.SettingsDate = "31.01.2023";
  input.SettingsClusters = TClusterList{};
  TCatalogueSources sources{[&] { return LoadLocalClustersList(folder.Path()); },
                            [] { return TJsonParseResult(); }, [] { return LoadEmbeddedClustersList(); }};
  TClusterChoice choice = ChooseClusters(input, sources, prompt);
  EXPECT_EQ(prompt.Questions.size(), 1u);
  EXPECT_EQ(choice.Source, TClusterSource::Local);
  ASSERT_FALSE(choice.Clusters.empty());
  // Answering yes takes the local file, whose addresses are all loopback.
  for (const auto& c : choice.Clusters) EXPECT_TRUE(c.Address.starts_with("127.0.0.")) << c.Address;

  // A local file that cannot be read counts as missing.
  std::filesystem::remove(folder / kCatalogueFileName);
  // A directory under the catalogue's name makes the file unreadable.
  std::filesystem::create_directory(folder / kCatalogueFileName);
  EXPECT_FALSE(ReadCatalogue(LoadLocalClustersList(folder.Path())).has_value());
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

TEST(ReadSettingsForApply, StoresValuesBeforeChoosingAndLeavesTheProbeParametersForLater) {
  TTestFolder folder;
  const std::string file = folder / "Tarvelin.json";
  TSettingsModel saved;
  // Saves non-default values, then reloads them, so the choice below runs against a real settings
  // file.
  saved.Values.LanguageIndex = 1;
  saved.Values.PingAverageSmoothingWindow = 50;
  saved.Values.Delays[2] = 3000;
  TScriptedPrompt prompt;
  {
    TSettings first(file, TSettingsModel());
    first.Load(prompt, 0);
    ASSERT_TRUE(
        first.Save(saved, "31.01.2023", {TClusterEntry{"Own", "", "P", "own.invalid", {}, {true}}}).Written);
  }
  TSettings settings(file, TSettingsModel());
  settings.Load(prompt, 0);
  FakeSources fake{CatalogueText("1.3", "01.02.2023", "Newer"), "", ""};
  // The newer local catalogue is offered, and "no" keeps the clusters from the file.
  prompt.Answers = {false};
  TProgramSettings target;
  TSettingsApplication a = ReadSettingsForApply(settings, fake.Sources(), prompt, target);

  EXPECT_FALSE(a.CenterOnShow);
  EXPECT_EQ(a.Model, saved);
  ASSERT_EQ(prompt.Questions.size(), 1u);
  // The question is in English because the language was stored before the clusters were chosen.
  EXPECT_EQ(prompt.Questions[0], MessageText(115, 1));  // in the file's language
  EXPECT_EQ(a.Clusters.Source, TClusterSource::Settings);
  EXPECT_EQ(target.ClustersDate, "31.01.2023");
  EXPECT_EQ(target.ClustersCount, 1);
  EXPECT_EQ(LanguageIndex.load(), 1);
  EXPECT_EQ(target.Delays[2].load(), 3000);
  // The default 20 stays until StoreProbeParameters runs after the clusters are chosen.
  EXPECT_EQ(target.PingAverageSmoothingWindow.load(), 20);  // not yet: the clusters come first
  StoreProbeParameters(a.Model.Values, target);
  EXPECT_EQ(target.PingAverageSmoothingWindow.load(), 50);
  // Sets the global language back so later tests start in Russian.
  LanguageIndex = 0;
}

// A settings file whose clusters date was emptied (by hand or by an older writer) keeps its
// clusters through the real load, and the next save gives them a readable date again.
TEST(ReadSettingsForApply, KeepsTheClustersOfAFileWithAnEmptyDate) {
  TTestFolder folder;
  const std::string file = folder / "Tarvelin.json";
  const TClusterList own = {TClusterEntry{"Own", "OWN", "P: Q", "own.invalid", {}, {true, false, true}},
                            TClusterEntry{"Mine", "", "R: S", "mine.invalid", {}, {false, true}}};
  TScriptedPrompt prompt;
  {
    TSettings first(file, TSettingsModel());
    first.Load(prompt, 0);
    ASSERT_TRUE(first.Save(TSettingsModel(), "15.03.2024", own).Written);
  }
  std::string text = test::ReadFileBytes(file);
  // The saved date appears as a quoted 12-character string; the next steps replace it with an
  // empty pair of quotes.
  const size_t at = text.find("\"15.03.2024\"");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 12, "\"\"");
  WriteFileBytes(file, text);

  TCatalogueSources sources{[] { return TJsonParseResult(); }, [] { return TJsonParseResult(); },
                            [] { return LoadEmbeddedClustersList(); }};
  TSettings settings(file, TSettingsModel());
  settings.Load(prompt, 0);
  ASSERT_EQ(settings.SettingsClustersDate(), "");
  TProgramSettings target;
  TSettingsApplication a = ReadSettingsForApply(settings, sources, prompt, target);
  // The clusters are kept without a question, and the built-in copy's date fills the empty one.
  EXPECT_TRUE(prompt.Questions.empty());
  EXPECT_EQ(a.Clusters.Source, TClusterSource::Settings);
  EXPECT_EQ(a.Clusters.Clusters, own);
  EXPECT_EQ(target.ClustersDate, "31.01.2023");

  // Saving with the filled-in date makes it readable again on the next load.
  ASSERT_TRUE(settings.Save(a.Model, target.ClustersDate, a.Clusters.Clusters).Written);
  TSettings reloaded(file, TSettingsModel());
  reloaded.Load(prompt, 0);
  EXPECT_EQ(reloaded.SettingsClustersDate(), "31.01.2023");
  EXPECT_EQ(reloaded.SettingsClusters(), own);
  EXPECT_TRUE(prompt.Errors.empty());
  LanguageIndex = 0;
}

}  // namespace
}  // namespace tv

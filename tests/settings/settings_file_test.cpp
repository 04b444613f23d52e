/*
 * Checks that TSettings loads, saves and reads back its JSON file. A first save writes exactly the
 * keys of a golden list, and changed values and awkward texts survive a save and a load. Damaged
 * or unreadable files report message 114 and fall back to the defaults, a file that was not
 * applied is kept once as a .bak copy, and a save with an empty clusters date writes nothing. Each
 * test calls Load before reading or saving. The fixture gives every test a folder, a file path, a
 * default model and a scripted prompt that records the errors shown.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "settings/messages.h"
#include "settings/settings_file.h"
#include "settings_test_support.h"

namespace tv {
namespace {

using test::ReadFileBytes;
using test::TScriptedPrompt;
using test::TTestFolder;
using test::WriteFileBytes;

// Fixture files, such as the golden key list and the older settings files, are read from the
// settings folder under the test data root.
const std::string kDataFolder = std::string(TARVELIN_TEST_DATA) + "/settings/";

// Page 0 is always visible and visiblePage adds at most one more page, so MakeCluster("A", c, 2)
// is visible on pages 0 and 2, and a visiblePage of 0 leaves only page 0. The API name copies the
// name and the address embeds it, so awkward names are also tested inside those fields.
TClusterEntry MakeCluster(std::string name, TColor color, int visiblePage) {
  TClusterEntry c;
  c.Name = std::move(name);
  c.Api = c.Name;
  c.Place = "Russia: Moscow";
  c.Address = "login-" + c.Name + ".tarvelin.invalid";
  c.Color.fill(color);
  c.Visible[0] = true;
  if (visiblePage > 0) c.Visible[size_t(visiblePage)] = true;
  return c;
}

// A model in which every group of values differs from the defaults.
TSettingsModel ChangedModel() {
  TSettingsModel m;
  m.Window.WindowLeft = -1200;
  m.Window.WindowTop = 40;
  m.Window.WindowWidth = 1400;
  m.Window.WindowHeight = 900;
  m.Window.WindowStateMax = true;
  m.Window.LeftPanelWidth = 310;
  m.Window.ShowLegend = false;
  m.Window.MetricListWidth = 500;
  // Widths -1 and -2 lie in the accepted range, while the values test rejects -3.
  m.Window.MetricColumnsWidth = {-1, -2, 10, 20, 30};
  m.Window.ErrorListHeight = 77;
  m.Window.ErrorColumnsWidth = {1, 2, 3, 4, 5};
  m.Window.LegendColor = 0x123456;
  // Values derive from p so that a value saved under the wrong page fails the comparison; for p =
  // 3 the background end is 0x040404, the start 0x3C3C3C, the delay 253 and the X scale -1.
  for (int p = 0; p < kPageCount; ++p) {
    m.Window.BackgroundEndColor[p] = TColor(0x010101 * (p + 1));
    m.Window.BackgroundStartColor[p] = TColor(0x0F0F0F * (p + 1));
    if (p > 0) {  // the overall page has no chart panel height nor trace list
      m.Window.GraphHeight[p] = 200 + p;
      m.Window.TracerColumnsWidth[p] = {p, p + 1, -1, -2, 99};
      m.Values.TracerListEnable[p] = p != 2;
      m.Values.TracerGetDns[p] = p != 4;
    }
    m.Values.Delays[p] = 250 + p;  // 250 is not in the interval list and must be kept
    m.Values.YScales[p] = p % 2 == 0;
    m.Values.XScales[p] = p == 3 ? -1 : p;
    m.Values.Labels[p] = p % 2 == 1;
    m.Values.AutoStartPlotters[p] = p % 3 == 0;
    m.Values.UserYScaleInterval[p] = 1000 + p;
    m.Values.UserXScaleInterval[p] = 5 + p;
    m.Values.UserXScaleAbbr[p] = uint8_t(p % 3);
    m.Values.Logs[p] = {p % 2 == 0, "%s/Log/Own" + std::to_string(p) + ".csv"};
  }
  // Page 1 keeps the template form that starts with %s, next to the own names of the other pages.
  m.Values.Logs[1].FileName = "%s/Log/Graph1.csv";
  m.Values.Logs[2].FileName = "/var/log/\xD0\xBF\xD0\xB8\xD0\xBD\xD0\xB3 2.csv";  // absolute, Cyrillic
  m.Values.Logs[3].FileName = "\xD0\x9F/log.csv";  // its Base64 text starts with a digit
  m.Values.LanguageIndex = 1;
  m.Values.DebugMode = true;
  m.Values.AutoCheckUpdate = false;
  m.Values.SendStatistics = false;
  m.Values.DownloadOnline = false;
  m.Values.AutoStartEnable = false;
  m.Values.FontName = "3270 Test";
  m.Values.FontSize = 13;
  m.Values.FontStyle = 5;
  m.Values.SortField = 4;
  m.Values.LoggingEnable = true;
  m.Values.PingTimeout = 900;
  m.Values.PingTtl = 255;
  m.Values.PingAverageSmoothingWindow = 50;
  m.Values.TracingTimeout = 2500;
  m.Values.TracingTtl = 30;
  m.Values.TracingAttemptCount = 2;
  m.Values.TracingBadRouteMax = 7;
  return m;
}

// Every leaf path of a document; arrays count as leaves with their length, and the clusters
// section is one leaf.
void CollectLeaves(const IJsonValue& value, const std::string& path, std::set<std::string>& out) {
  // Tables recurse with dotted paths, arrays become one leaf named with their length, and anything
  // else is a leaf under its path; six delays, for example, give system.options.delays[6]. The
  // clusters.list table is not entered, so the saved table and the defaults document's empty-text
  // list both yield the single leaf clusters.list.
  if (const TJsonTableString* table = value->ToTable(); table && path != "clusters.list") {
    for (const auto& [key, member] : *table)
      CollectLeaves(member, (path.empty() ? "" : path + ".") + JsonUtf16ToUtf8(key.name), out);
  } else if (const TJsonArray* array = value->ToArray()) {
    out.insert(path + "[" + std::to_string(array->Length()) + "]");
  } else {
    out.insert(path);
  }
}

// Reads the expected key paths one per line, skipping empty lines and lines that start with #.
std::set<std::string> GoldenKeys() {
  std::set<std::string> keys;
  std::istringstream lines(ReadFileBytes(kDataFolder + "document_keys.txt"));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line[0] != '#') keys.insert(line);
  return keys;
}

// The file must begin with the three UTF-8 mark bytes, which are cut off before parsing. A parse
// failure is reported with the bad character and its line and column, and the result's value is
// still returned.
IJsonValue ParseFile(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF")) << "the file starts with the UTF-8 mark";
  TJsonParseResult r;
  ParseJsonChecked(std::string_view(bytes).substr(3), r);
  EXPECT_FALSE(r.Failed) << "<" << r.BadChar << "> (" << r.Line << ":" << r.Column << ")";
  return r.Value;
}

std::string Pair114(unsigned language) { return std::string(MessageText(114, language)); }

class SettingsFileTest : public ::testing::Test {
 protected:
  TTestFolder folder;
  // Members initialise in declaration order, so folder must stay declared above this path, which
  // is built from it.
  std::string file = folder / "Tarvelin.json";
  TSettingsModel defaults;
  TScriptedPrompt prompt;
};

// With no file present, Load defaults without an error. The save afterwards must leave no .bak,
// since there was nothing to keep, and no file with .tmp in its name.
TEST_F(SettingsFileTest, FirstRunSavesEveryKeyWithVersionAndTodayAndReadsBackAsDefaults) {
  TSettings settings(file, defaults);
  settings.Load(prompt, 1);
  EXPECT_TRUE(settings.Defaulted());
  EXPECT_TRUE(prompt.Errors.empty());
  EXPECT_EQ(settings.ReadModel(), defaults);

  TSaveResult saved = settings.Save(defaults, "31.01.2023", {});
  ASSERT_TRUE(saved.Written) << saved.Error;
  EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << "a temporary file stayed behind";
  }

  IJsonValue doc = ParseFile(file);
  ASSERT_TRUE(doc);
  std::set<std::string> leaves;
  CollectLeaves(doc, "", leaves);
  EXPECT_EQ(leaves, GoldenKeys());
  // The version is stored as an skCurrency number rather than as text, and reads back as 1.7.
  EXPECT_EQ(JsonKind(doc->Get("system.settingsfile.version")), skCurrency);
  EXPECT_EQ(doc->GetUtf8("system.settingsfile.version"), "1.7");
  // The file date is today's, while the clusters date is the one passed to Save.
  EXPECT_EQ(doc->GetUtf8("system.settingsfile.date"), TodayString());
  EXPECT_EQ(doc->GetUtf8("clusters.date"), "31.01.2023");
  EXPECT_EQ(doc->GetInteger("clusters.list.count", -1), 0);
  EXPECT_EQ(doc->GetUtf8("system.options.font.name"), "Segoe UI");
  // Log file names are stored as Base64 text, so the default name appears encoded here.
  EXPECT_EQ(doc->GetUtf8("system.options.logging.graph1.filename"), "JXMvTG9nL0dyYXBoMS5jc3Y=");

  std::vector<std::string> fallbacks;
  // Reading the saved document over an empty model must give the defaults with no fallback, so
  // every default value passes the read checks.
  EXPECT_EQ(ReadSettingsModel(doc, TSettingsModel(), &fallbacks), defaults);
  EXPECT_TRUE(fallbacks.empty());

  // The defaults document holds the same keys, with an empty clusters list.
  std::set<std::string> defaultLeaves;
  CollectLeaves(settings.Defaults(), "", defaultLeaves);
  EXPECT_EQ(defaultLeaves, GoldenKeys());
  // GetUtf8 returns the empty text rather than the fallback x, so clusters.list exists there as an
  // empty text instead of a table.
  EXPECT_EQ(settings.Defaults()->GetUtf8("clusters.list", "x"), "");
}

TEST_F(SettingsFileTest, ChangedValuesAndAwkwardTextsSurviveSaveAndLoad) {
  const TSettingsModel changed = ChangedModel();
  // The names hold a quote and backslashes, JSON punctuation, and non-ASCII bytes with literal
  // backslash sequences, none of which may be unescaped on the way back.
  TClusterList clusters = {MakeCluster("A\"B\\C", 0x0000FF, 1), MakeCluster("{x: [1,}", 0x80FF00, 2),
                           MakeCluster("\xD0\xAF\\n\\u0041", 0xFFFFFF, 0)};
  clusters[1].Place = "line\nbreak, \"quoted\"";
  clusters[2].Color[4] = 0x010203;
  // Page 0 is hidden here too, overriding MakeCluster, so an all-false array must survive.
  clusters[2].Visible = {false, false, false, false, false, false};
  {
    TSettings settings(file, defaults);
    settings.Load(prompt, 0);
    ASSERT_TRUE(settings.Save(changed, "01.02.2023", clusters).Written);
  }
  TSettings settings(file, defaults);
  settings.Load(prompt, 0);
  EXPECT_TRUE(prompt.Errors.empty());
  EXPECT_FALSE(settings.Defaulted());
  std::vector<std::string> fallbacks;
  EXPECT_EQ(settings.ReadModel(&fallbacks), changed);
  EXPECT_TRUE(fallbacks.empty()) << fallbacks.front();
  EXPECT_EQ(settings.SettingsClustersDate(), "01.02.2023");
  EXPECT_EQ(settings.SettingsClusters(), clusters);
}

TEST_F(SettingsFileTest, DamagedFileShowsPair114WithCharacterAndPositionAndAppliesDefaults) {
  struct Case {
    std::string text;
    std::string detail;
  };
  // Details read <bad character> (line:column), with 1-based columns and an empty character at the
  // end of input. In {"a" 1} the 1 is the sixth character, giving <1> (1:6). A CRLF ends a line,
  // so the 2 in the fourth case sits at 3:5. The nested object breaks off after 44 characters,
  // giving <> (1:45).
  const std::vector<Case> cases = {
      {"{\"a\":1", "<> (1:7)"},                // breaks off inside an object
      {"{\"a\" 1}", "<1> (1:6)"},              // colon missing
      {"\xEF\xBB\xBF{\"a\" 1}", "<1> (1:6)"},  // the mark does not count as a column
      {"{\r\n\"a\": 1,\r\n\"b\" 2}", "<2> (3:5)"},
      {"{\"system\": {\"settingsfile\": {\"version\": 1.7}", "<> (1:45)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    WriteFileBytes(file, c.text);
    TScriptedPrompt p;
    TSettings settings(file, defaults);
    settings.Load(p, 1);
    ASSERT_EQ(p.Errors.size(), 1u);
    EXPECT_EQ(p.Errors[0], Pair114(1) + c.detail);
    EXPECT_TRUE(settings.Defaulted());
    EXPECT_EQ(settings.ReadModel(), defaults);
    // A damaged file gives no cluster list at all, not an empty one.
    EXPECT_FALSE(settings.SettingsClusters().has_value());
  }
}

TEST_F(SettingsFileTest, UnreadableFileIsReportedAndDefaulted) {
  // A folder at the file path makes reading fail. The error starts with message 114 and adds a
  // detail after it.
  std::filesystem::create_directory(file);  // a folder where the file should be
  TSettings settings(file, defaults);
  settings.Load(prompt, 0);
  ASSERT_EQ(prompt.Errors.size(), 1u);
  EXPECT_TRUE(prompt.Errors[0].starts_with(Pair114(0)));
  EXPECT_GT(prompt.Errors[0].size(), Pair114(0).size());
  EXPECT_TRUE(settings.Defaulted());
  // Saving over a folder fails, is reported, and does not throw.
  TSaveResult r = settings.Save(defaults, "31.01.2023", {});
  EXPECT_FALSE(r.Written);
  EXPECT_FALSE(r.Error.empty());
}

TEST_F(SettingsFileTest, FileNotAppliedIsLoadedSilentlyAndKeptOnceAsBackup) {
  // None of these files is applied: another version, no version, no bytes, only the mark, a
  // non-object, or damaged text. Only the damaged one shows an error.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"other version", ReadFileBytes(kDataFolder + "version_1_6.json")},
      {"no version", "{system: {options: {language: 1}}, clusters: {date: \"01.01.2020\"}}"},
      {"empty file", ""},
      {"only the mark", "\xEF\xBB\xBF"},
      {"not an object", "[1, 2, 3]"},
      {"damaged", "{system: {"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    WriteFileBytes(file, bytes);
    std::filesystem::remove(file + ".bak");
    TScriptedPrompt p;
    TSettings settings(file, defaults);
    settings.Load(p, 0);
    EXPECT_EQ(p.Errors.size(), name == "damaged" ? 1u : 0u);
    EXPECT_TRUE(settings.Defaulted());
    EXPECT_EQ(settings.ReadModel(), defaults);

    ASSERT_TRUE(settings.Save(defaults, "31.01.2023", {}).Written);
    // The first save keeps the original bytes unchanged as the .bak file, even when they are
    // empty.
    EXPECT_EQ(ReadFileBytes(file + ".bak"), bytes);
    // Saving again in the same run keeps the user's copy, not our first save.
    ASSERT_TRUE(settings.Save(ChangedModel(), "31.01.2023", {}).Written);
    EXPECT_EQ(ReadFileBytes(file + ".bak"), bytes);
    EXPECT_EQ(ReadSettingsModel(ParseFile(file), defaults), ChangedModel());
  }
}

TEST_F(SettingsFileTest, AppliedFileIsReplacedWithoutBackup) {
  {
    TSettings first(file, defaults);
    first.Load(prompt, 0);
    ASSERT_TRUE(first.Save(defaults, "31.01.2023", {}).Written);
  }
  TSettings settings(file, defaults);
  settings.Load(prompt, 0);
  // The file the first object wrote has the current version, so it is applied, and replacing it
  // keeps no backup.
  ASSERT_FALSE(settings.Defaulted());
  ASSERT_TRUE(settings.Save(ChangedModel(), "31.01.2023", {}).Written);
  EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
}

TEST_F(SettingsFileTest, NothingIsWrittenWithoutAClusterList) {
  WriteFileBytes(file, "{old: 1}");
  // The modification time is compared to the nanosecond, so even a rewrite with the same bytes
  // would show.
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  TSettings settings(file, defaults);
  settings.Load(prompt, 0);
  // Unlike the other saves, the clusters date is empty. The save is then skipped, so the old
  // bytes, the modification time and the absence of a .bak all hold.
  TSaveResult r = settings.Save(ChangedModel(), "", {});
  EXPECT_TRUE(r.Skipped);
  EXPECT_FALSE(r.Written);
  EXPECT_EQ(ReadFileBytes(file), "{old: 1}");
  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
}

TEST_F(SettingsFileTest, MissingFoldersAreCreatedAndAnImpossibleFolderIsReported) {
  // Two missing folders lie between the test folder and the file, and the save creates them.
  const std::string nested = folder / "a/b/Tarvelin.json";
  TSettings settings(nested, defaults);
  settings.Load(prompt, 0);
  EXPECT_TRUE(settings.Save(defaults, "31.01.2023", {}).Written);

  // A plain file named plain makes the folder plain/sub impossible, and the save reports this in
  // Error instead of writing.
  WriteFileBytes(folder / "plain", "x");
  TSettings blocked(folder / "plain/sub/Tarvelin.json", defaults);
  blocked.Load(prompt, 0);
  TSaveResult r = blocked.Save(defaults, "31.01.2023", {});
  EXPECT_FALSE(r.Written);
  EXPECT_FALSE(r.Error.empty());
}

TEST_F(SettingsFileTest, FileWrittenByTheOlderTextBuilderIsRead) {
  // Unquoted names, an unquoted font name and unquoted Base64 names, as the format allows.
  std::filesystem::copy_file(kDataFolder + "relaxed_1_7.json", file);
  TSettings settings(file, defaults);
  settings.Load(prompt, 0);
  ASSERT_TRUE(prompt.Errors.empty()) << prompt.Errors[0];
  ASSERT_FALSE(settings.Defaulted());
  std::vector<std::string> fallbacks;
  TSettingsModel m = settings.ReadModel(&fallbacks);
  EXPECT_TRUE(fallbacks.empty());
  EXPECT_EQ(m.Values.FontName, "Segoe UI");
  EXPECT_EQ(m.Values.Logs[0].FileName, "%s/Log/OverallGraph.csv");
  EXPECT_EQ(m.Values.Logs[5].FileName, "%s/Log/Graph5.csv");
  EXPECT_EQ(m.Values.Delays, (std::array<TShared<int32_t>, 6>{500, 1000, 500, 500, 500, 500}));
  EXPECT_EQ(m.Values.LanguageIndex, 1);
  EXPECT_EQ(m.Window.WindowWidth, 1100);
  EXPECT_EQ(m.Window.BackgroundEndColor[2], 13172735u);
  EXPECT_EQ(settings.SettingsClustersDate(), "31.01.2023");
  auto clusters = settings.SettingsClusters();
  ASSERT_TRUE(clusters.has_value());
  ASSERT_EQ(clusters->size(), 2u);
  // Colours and visibility are read per page: the second cluster shows on page 2 but not on page
  // 1.
  EXPECT_EQ((*clusters)[1].Name, "RU2");
  EXPECT_EQ((*clusters)[1].Color[2], RgbColor(235, 145, 0));
  EXPECT_TRUE((*clusters)[1].Visible[2]);
  EXPECT_FALSE((*clusters)[1].Visible[1]);
}

TEST_F(SettingsFileTest, LookupFallsBackToTheDefaultsForMissingKeys) {
  // The file has the current version but holds only the language, so it is applied and the rest
  // comes from the defaults.
  WriteFileBytes(file, "{system: {settingsfile: {version: 1.7}, options: {language: 1}}}");
  TSettings settings(file, defaults);
  settings.Load(prompt, 0);
  ASSERT_FALSE(settings.Defaulted());
  // LookupSetting takes the file's value when present and the defaults document's value otherwise
  // (delays[2] is 500). It gives an empty value for a key that neither document holds.
  EXPECT_EQ(settings.LookupSetting("system.options.language")->ToInteger(), 1);
  EXPECT_EQ(settings.LookupSetting("system.options.delays[2]")->ToInteger(), 500);
  EXPECT_FALSE(settings.LookupSetting("system.options.nothing"));
  // With no clusters section there is no list, and the date is empty.
  EXPECT_FALSE(settings.SettingsClusters().has_value());
  EXPECT_EQ(settings.SettingsClustersDate(), "");
}

}  // namespace
}  // namespace tv

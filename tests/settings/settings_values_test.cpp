/*
 * Checks how values are read from a settings document and passed on. The value tests build a
 * complete document from a model, replace or delete keys, and compare what ReadSettingsModel
 * returns with an expected model. Each bad value falls back to its own default and is reported
 * under its own path, while a missing key falls back without a report. Other tests cover when a
 * clusters section is used, cluster visibility per page, copying values into the live program
 * settings, log file name expansion, and a save and load under a Russian locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "settings/language.h"
#include "settings/settings_file.h"
#include "settings_test_support.h"

namespace tv {
namespace {

using test::ReadFileBytes;
using test::TScriptedPrompt;
using test::TTestFolder;

IJsonValue DocumentOf(const TSettingsModel& m) {
  return BuildSettingsDocument(m, "12.12.2026", "31.01.2023", nullptr);
}

// Each case puts one value into a complete, valid document and says how the model must read.
struct KeyCase {
  std::string name;
  std::string path;
  // JSON text for the new value. The text null parses to no value, so the loop replaces it with a
  // real null.
  std::string valueJson;
  std::function<void(TSettingsModel&)> expect;  // changes the defaults into the expected model
  bool rejected;                                // reported as a fallback
};

TEST(SettingsValues, EachBadValueFallsBackToItsOwnDefaultOnly) {
  // Worked cases: abbr 258 reads as 2 and sort field 259 as 3, since only the low byte counts,
  // while abbr 3 is out of range. A width of 2^40 does not fit and falls back. Numeric text such
  // as "800" is read as a number, but "wide" is not.
  const std::vector<KeyCase> cases = {
      {"language 2", "system.options.language", "2", [](TSettingsModel&) {}, true},
      {"language 1", "system.options.language", "1", [](TSettingsModel& m) { m.Values.LanguageIndex = 1; },
       false},
      {"ping ttl 300", "system.options.parameters.ping.ttl", "300", [](TSettingsModel&) {}, true},
      {"ping ttl 0", "system.options.parameters.ping.ttl", "0", [](TSettingsModel&) {}, true},
      {"tracing ttl 255", "system.options.parameters.tracing.ttl", "255",
       [](TSettingsModel& m) { m.Values.TracingTtl = 255; }, false},
      {"window 0", "system.options.parameters.ping.averagesmoothingwindow", "0", [](TSettingsModel&) {},
       true},
      {"window -3", "system.options.parameters.ping.averagesmoothingwindow", "-3", [](TSettingsModel&) {},
       true},
      {"window 5", "system.options.parameters.ping.averagesmoothingwindow", "5",
       [](TSettingsModel& m) { m.Values.PingAverageSmoothingWindow = 5; }, false},
      {"timeout 99", "system.options.parameters.tracing.timeout", "99", [](TSettingsModel&) {}, true},
      {"attempts 0", "system.options.parameters.tracing.attemptcount", "0", [](TSettingsModel&) {}, true},
      {"bad route 0", "system.options.parameters.tracing.badroutemax", "0", [](TSettingsModel&) {}, true},
      {"three delays", "system.options.delays", "[100, 0, 2000]",
       [](TSettingsModel& m) {
         // Pages 0 and 2 take 100 and 2000, and pages 3 to 5 keep their defaults. The rejection
         // comes from the 0 at page 1, since a short array alone is not reported, as the labels
         // short case shows.
         m.Values.Delays[0] = 100;
         m.Values.Delays[2] = 2000;
       },
       true},
      {"negative delay", "system.options.delays", "[-1, 250, 500, 500, 500, 500]",
       [](TSettingsModel& m) { m.Values.Delays[1] = 250; }, true},
      {"delays not an array", "system.options.delays", "700", [](TSettingsModel&) {}, true},
      {"width 2^40", "system.interface.windowwidth", "1099511627776", [](TSettingsModel&) {}, true},
      {"width as text", "system.interface.windowwidth", "\"800\"",
       [](TSettingsModel& m) { m.Window.WindowWidth = 800; }, false},
      {"width as word", "system.interface.windowwidth", "\"wide\"", [](TSettingsModel&) {}, true},
      {"width as array", "system.interface.windowwidth", "[800]", [](TSettingsModel&) {}, true},
      {"width as boolean", "system.interface.windowwidth", "true", [](TSettingsModel&) {}, true},
      {"width -500", "system.interface.windowwidth", "-500", [](TSettingsModel&) {}, true},
      {"height 0", "system.interface.windowheight", "0", [](TSettingsModel&) {}, true},
      {"height 1", "system.interface.windowheight", "1", [](TSettingsModel& m) { m.Window.WindowHeight = 1; },
       false},
      {"height 99999999", "system.interface.windowheight", "99999999",
       [](TSettingsModel& m) { m.Window.WindowHeight = 99999999; }, false},
      {"width as null", "system.interface.windowwidth", "null", [](TSettingsModel&) {}, true},
      {"left negative", "system.interface.windowleft", "-1920",
       [](TSettingsModel& m) { m.Window.WindowLeft = -1920; }, false},
      {"maximized as 1", "system.interface.windowstatemax", "1",
       [](TSettingsModel& m) { m.Window.WindowStateMax = true; }, false},
      {"maximized as text", "system.interface.windowstatemax", "\"false\"", [](TSettingsModel&) {}, true},
      {"column -2", "system.options.overallgraph.metriclistview.columnswidth", "[-2, -1, 0, 1, 2]",
       [](TSettingsModel& m) {
         // Every width from -2 upward is kept. The next case shows -3 falling back while the 60
         // beside it is still read.
         m.Window.MetricColumnsWidth = {-2, -1, 0, 1, 2};
       },
       false},
      {"column -3", "system.options.graph2.tracerlistview.columnswidth", "[-3, 60]",
       [](TSettingsModel& m) { m.Window.TracerColumnsWidth[2][1] = 60; }, true},
      {"span preset 10", "system.options.xscales", "[10, -1, 9, 1, 1, 1]",
       [](TSettingsModel& m) {
         m.Values.XScales[1] = -1;
         m.Values.XScales[2] = 9;
       },
       true},
      {"span unit low byte", "system.options.graph3.userxscale.abbr", "258",
       [](TSettingsModel& m) { m.Values.UserXScaleAbbr[3] = 2; }, false},
      {"span unit 3", "system.options.graph3.userxscale.abbr", "3", [](TSettingsModel&) {}, true},
      {"sort field low byte", "system.options.overallgraph.metriclistview.sortfield", "259",
       [](TSettingsModel& m) { m.Values.SortField = 3; }, false},
      {"system colour", "system.options.overallgraph.legendcolor", "-16777201", [](TSettingsModel&) {}, true},
      {"background item", "system.options.graph5.backgroundcolor", "[255]",
       [](TSettingsModel& m) { m.Window.BackgroundEndColor[5] = 255; }, false},
      {"font size 0", "system.options.font.size", "0", [](TSettingsModel&) {}, true},
      {"font name number", "system.options.font.name", "3270",
       [](TSettingsModel& m) { m.Values.FontName = "3270"; }, false},
      {"font name object", "system.options.font.name", "{a: 1}", [](TSettingsModel&) {}, true},
      {"font italic", "system.options.font.style.italic", "true",
       [](TSettingsModel& m) { m.Values.FontStyle = 2; }, false},
      {"log name not Base64", "system.options.logging.graph4.filename", "\"%s/x.csv\"",
       [](TSettingsModel&) {}, true},
      {"log name empty", "system.options.logging.graph4.filename", "\"\"", [](TSettingsModel&) {}, true},
      {"labels short", "system.options.labels", "[true]",
       [](TSettingsModel& m) { m.Values.Labels[0] = true; }, false},
      {"labels wrong item", "system.options.labels", "[1, \"x\"]",
       [](TSettingsModel& m) { m.Values.Labels[0] = true; }, true},
  };
  const TSettingsModel defaults;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document for each case keeps earlier changes from leaking into later cases.
    IJsonValue doc = DocumentOf(defaults);
    IJsonValue value = ParseJsonValue(c.valueJson);
    ASSERT_TRUE(value || c.valueJson == "null");
    // Put must succeed, and a real JSON null is stored when the text was null.
    ASSERT_TRUE(doc->Put(c.path, value ? value : TJsonValue::NewNull()));
    TSettingsModel expected = defaults;
    c.expect(expected);
    std::vector<std::string> fallbacks;
    EXPECT_EQ(ReadSettingsModel(doc, defaults, &fallbacks), expected);
    // A case counts as rejected exactly when at least one fallback is reported.
    EXPECT_EQ(!fallbacks.empty(), c.rejected);
    // Each fallback must begin with the case's path, so the bad value is blamed on its own key and
    // no other key falls back.
    for (const auto& f : fallbacks) EXPECT_TRUE(f.starts_with(c.path)) << f;
  }
}

TEST(SettingsValues, MissingKeysTakeTheDefaultsWhileTheRestComesFromTheFile) {
  TSettingsModel changed;
  changed.Values.Delays.fill(2000);
  changed.Values.PingTtl = 32;
  changed.Window.WindowWidth = 1234;
  IJsonValue doc = DocumentOf(changed);
  // Deleting a key, or the whole interface group, is not a fault: nothing is reported and the
  // defaults fill in.
  doc->Delete("system.options.delays");
  doc->Delete("system.interface");
  std::vector<std::string> fallbacks;
  TSettingsModel m = ReadSettingsModel(doc, TSettingsModel(), &fallbacks);
  EXPECT_TRUE(fallbacks.empty());
  EXPECT_EQ(m.Values.Delays, (std::array<TShared<int32_t>, 6>{500, 500, 500, 500, 500, 500}));
  // 982 is the window width of a plain TSettingsModel, not the 1234 that was saved.
  EXPECT_EQ(m.Window.WindowWidth, 982);
  EXPECT_EQ(m.Values.PingTtl.load(), 32);
}

TEST(SettingsValues, ClustersSectionIsUsedOnlyWhenItsCountMatchesItsMembers) {
  // Each section lives in a document that holds only clusters.list and is read with
  // ReadSettingsClusters.
  auto section = [](const std::string& listJson) {
    IJsonValue doc = TJsonValue::NewObject();
    doc->Put("clusters.list", ParseJsonValue(listJson));
    return ReadSettingsClusters(doc);
  };
  // The colour lists test clamping and gaps: [256, -1, 7] clamps to 255, 0, 7, [1, 2] lacks its
  // last component, and [] and 'x' carry no components.
  const std::string member =
      "{name: 'A', api: '', place: 'P', address: 'h.invalid', "
      "visible: [true, false, false, false, false, false], "
      "color: [[256, -1, 7], [1, 2, 3], [1, 2], [], 'x', [1, 2, 3]]}";
  // value_or with a one-element list tells an empty list apart from no value, so count 0 must give
  // an empty list.
  EXPECT_EQ(section("{count: 0}").value_or(TClusterList{{}}), TClusterList{});
  EXPECT_FALSE(section("{}").has_value());                               // no count
  EXPECT_FALSE(section("{count: '1', 0: " + member + "}").has_value());  // count is not an integer
  EXPECT_FALSE(section("{count: -1}").has_value());
  // The count must equal the number of members: 1000000 or 3 with two members gives no list, and
  // so does a member that is not an object.
  EXPECT_FALSE(section("{count: 1000000, 0: " + member + ", 1: " + member + "}").has_value());
  EXPECT_FALSE(section("{count: 3, 0: " + member + ", 1: " + member + "}").has_value());
  EXPECT_FALSE(section("{count: 1, 0: 5}").has_value());
  EXPECT_FALSE(section("''").has_value());  // the defaults document's empty list

  auto one = section("{count: 1, 0: " + member + ", 7: 'ignored'}");
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->size(), 1u);
  const TClusterEntry& c = (*one)[0];
  EXPECT_EQ(c.Name, "A");
  EXPECT_EQ(c.Color[0], RgbColor(255, 0, 7));  // clamped, not fatal
  EXPECT_EQ(c.Color[1], RgbColor(1, 2, 3));
  EXPECT_EQ(c.Color[2], RgbColor(1, 2, 0));  // a missing component reads 0
  EXPECT_EQ(c.Color[3], 0u);
  EXPECT_EQ(c.Color[4], 0u);
  EXPECT_EQ(c.Visible, (std::array<bool, 6>{true, false, false, false, false, false}));
}

TEST(SettingsValues, ClustersSectionWithoutClustersHoldsOnlyTheCount) {
  // An empty list is saved as a count of zero with no members.
  IJsonValue s = ClustersSection({});
  EXPECT_EQ(s->ToJsonUtf8(), "{\"count\":0}");
}

TEST(SettingsValues, OnlyTheFirstClusterStaysVisibleOnEachGraphPage) {
  // On every page from 1 on, only the first visible cluster stays visible, and page 0 is
  // untouched. Trace: pages 1 and 3 are visible for all three clusters, so only list[0] keeps
  // them. Page 4 is visible for list[2] alone, so it stays.
  TClusterList list(3);
  for (auto& c : list) c.Visible = {true, true, false, true, false, false};
  list[2].Visible[4] = true;
  KeepOneVisiblePerGraphPage(list);
  EXPECT_EQ(list[0].Visible, (std::array<bool, 6>{true, true, false, true, false, false}));
  EXPECT_EQ(list[1].Visible, (std::array<bool, 6>{true, false, false, false, false, false}));
  EXPECT_EQ(list[2].Visible, (std::array<bool, 6>{true, false, false, false, true, false}));
}

TEST(SettingsValues, ProbeParametersAreStoredSeparatelyFromTheOtherValues) {
  TProgramSettings target;
  TSettingsValues v;
  v.PingAverageSmoothingWindow = 50;
  v.Delays[3] = 250;
  v.FontName = "Other";
  // StoreSettingsValues copies every value except the probe parameters, so the smoothing window
  // keeps the target's 20 until StoreProbeParameters copies the 50. After that, capturing the
  // target gives back v.
  StoreSettingsValues(v, target);
  EXPECT_EQ(target.Delays[3].load(), 250);
  EXPECT_EQ(target.FontName, "Other");
  EXPECT_EQ(target.PingAverageSmoothingWindow.load(), 20);
  StoreProbeParameters(v, target);
  EXPECT_EQ(target.PingAverageSmoothingWindow.load(), 50);
  EXPECT_EQ(CaptureSettingsValues(target), v);
}

// A value that the copy routines leave out would start at zero in the live settings.
TEST(SettingsValues, TheLiveSettingsStartFromThePlainDefaults) {
  const TProgramSettings fresh;
  TSettingsValues captured = CaptureSettingsValues(fresh);
  captured.LanguageIndex = TSettingsValues{}.LanguageIndex;  // the interface's, not a default
  // Apart from the language, capturing a default TProgramSettings must match a default
  // TSettingsValues field by field.
  EXPECT_EQ(captured, TSettingsValues{});
}

TEST(SettingsValues, OnlyTheTemplateFormOfALogNameExpands) {
  struct Case {
    const char* stored;
    const char* folder;
    const char* expanded;
  };
  // Only names that start with %s followed by a slash or backslash expand. The %s becomes the
  // folder and backslashes in the rest become slashes, while the folder's own backslashes stay.
  // For example, %s\Log/Graph2.csv with /home/a\b gives /home/a\b/Log/Graph2.csv. A second %s, as
  // in %s/%s.csv, stays as it is.
  const Case cases[] = {
      {"%s/Log/Graph1.csv", "/opt/tarvelin", "/opt/tarvelin/Log/Graph1.csv"},
      // Older settings files use "\\" between folders; a folder keeps its own.
      {"%s\\Log\\Graph1.csv", "/opt/tarvelin", "/opt/tarvelin/Log/Graph1.csv"},
      {"%s\\Log/Graph2.csv", "/home/a\\b", "/home/a\\b/Log/Graph2.csv"},
      {"%s/%s.csv", "/p", "/p/%s.csv"},
      // Names a user chose are file names as they are: "%s" and "\\" are ordinary characters.
      {"/var/log/x.csv", "/opt/tarvelin", "/var/log/x.csv"},
      {"/home/u/Log/100%sure.csv", "/p", "/home/u/Log/100%sure.csv"},
      {"/home/u/Log/a\\b.csv", "/p", "/home/u/Log/a\\b.csv"},
      {"/home/u/Журнал/Пинг.csv", "/p", "/home/u/Журнал/Пинг.csv"},
      {"Logs\\x.csv", "/p", "Logs\\x.csv"},
      {"%sLog.csv", "/p", "%sLog.csv"},
      {"%s", "/p", "%s"},
      {"/%s/Log.csv", "/p", "/%s/Log.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ExpandLogFileName(c.stored, c.folder), c.expanded);
  }
}

// A Russian locale uses "," as its decimal separator; the file must keep ".".
TEST(SettingsValues, RoundTripUnderARussianLocaleKeepsThePoint) {
  TTestFolder locales;
  // localedef builds the Russian locale into a temporary folder that LOCPATH then points at, so
  // the locale need not be installed. If it cannot be built, the test is skipped.
  const std::string command =
      "localedef -i ru_RU -f UTF-8 " + (locales / "ru_RU.UTF-8").string() + " >/dev/null 2>&1";
  const char* oldPath = std::getenv("LOCPATH");
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "cannot build the ru_RU.UTF-8 locale";
  ::setenv("LOCPATH", locales.Path().c_str(), 1);
  // The locale name is copied into a string, since the text setlocale returns can be overwritten
  // by later setlocale calls.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8")) GTEST_SKIP() << "ru_RU.UTF-8 is not available";
  // Confirms that the locale really uses a comma, without which the test would show nothing.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");

  TTestFolder folder;
  TScriptedPrompt prompt;
  TSettingsModel m;
  m.Values.Delays[1] = 1500;
  {
    TSettings settings(folder / "Tarvelin.json", TSettingsModel());
    settings.Load(prompt, 0);
    ASSERT_TRUE(settings.Save(m, "31.01.2023", {}).Written);
  }
  const std::string bytes = ReadFileBytes(folder / "Tarvelin.json");
  TSettings settings(folder / "Tarvelin.json", TSettingsModel());
  settings.Load(prompt, 0);
  // Locale and LOCPATH are restored before the checks, so that other tests run in the previous
  // locale.
  std::setlocale(LC_ALL, previous.c_str());
  if (oldPath)
    ::setenv("LOCPATH", oldPath, 1);
  else
    ::unsetenv("LOCPATH");

  // The version 1.7 must be written with a point, and no 1,7 may appear anywhere.
  EXPECT_NE(bytes.find("1.7"), std::string::npos);
  EXPECT_EQ(bytes.find("1,7"), std::string::npos);
  EXPECT_FALSE(settings.Defaulted());
  EXPECT_EQ(settings.ReadModel(), m);
}

}  // namespace
}  // namespace tv

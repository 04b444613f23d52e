// Pictures of the running window for a person to look at: the overall page with three live
// clusters and a graph page with its hop list, in both languages.
#include <gtest/gtest.h>
#include <QTabWidget>
#include <QTest>

#include "mw_test_util.h"
#include "settings/language.h"

using namespace tv;
using namespace tv::test;

namespace {

// Parameter is the language index written to LanguageIndex; 0 names the files "_ru", any other
// value "_en".
class Screenshots : public ::testing::TestWithParam<int> {
 protected:
  // Resetting before and after keeps the delays and language set here out of other tests.
  void SetUp() override { ResetProgramSettings(); }
  void TearDown() override { ResetProgramSettings(); }
};

TEST_P(Screenshots, OverallPageAndGraphPageWithHops) {
  const int lang = GetParam();
  // Lowers every entry of ProgramSettings.Delays to 100 before the window reads the settings.
  for (auto& d : ProgramSettings.Delays) d = 100;
  LanguageIndex = uint16_t(lang);
  TProgramFolder folder({{"RU1", "127.0.0.4", {0, 1}, "#FF0000"},
                         {"RU2", "127.0.0.6", {0, 2}, "#EB9100"},
                         {"EU1", "127.0.0.9", {0, 3}, "#0000FF"}});
  TMain w(folder.Options());
  w.resize(1100, 640);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.TogglePagePinging(0);
  w.TogglePagePinging(1);
  // Waits up to 15000 ms until the third cluster has sent more than 30 pings, so the picture shows
  // data.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Clusters()[2]->PingInfo[0]->Sent > 30; }, 15000));
  const QString suffix = lang == 0 ? QStringLiteral("_ru") : QStringLiteral("_en");
  QTest::qWait(100);
  const QString overall = SaveShot(w.grab().toImage(), QStringLiteral("overall") + suffix);
  // Tab index 1 is graph page 1; its tracer view must list at least three hops before the grab.
  w.findChild<QTabWidget*>(QStringLiteral("Pages"))->setCurrentIndex(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.PageTracerView(1)->Count() >= 3; }, 10000));
  QTest::qWait(600);
  const QString graph = SaveShot(w.grab().toImage(), QStringLiteral("graph1") + suffix);
  EXPECT_TRUE(QFile::exists(overall));
  EXPECT_TRUE(QFile::exists(graph));
  std::printf("saved %s and %s\n", qPrintable(overall), qPrintable(graph));
}

// Runs the same test once per language, index 0 and index 1.
INSTANTIATE_TEST_SUITE_P(BothLanguages, Screenshots, ::testing::Values(0, 1));

}  // namespace

// The charts as a user first sees them, at the window's default size in both languages: a graph
// page right after its start, once with a cluster answering in 0 ms (its name label on the time
// axis), and once its time window follows the newest sample (the label at the plot's right edge);
// and the overall page with 24 clusters (the legend and the time labels).

#include <QTabWidget>
#include <QTest>

#include "mw_test_util.h"
#include "screenshots.h"
#include "settings/language.h"
#include "settings/settings_model.h"
#include "ui/chart_axis_math.h"
#include "ui/chart_view.h"

namespace tv::shots {

namespace {

std::vector<test::TTestCluster> ManyClusters(int count) {
  static const char* const kColours[] = {"#FF0000", "#EB9100", "#0000FF", "#00A000", "#A000A0", "#008080"};
  static const char* const kRegions[] = {"LO", "RU", "EU", "US"};
  std::vector<test::TTestCluster> list;
  for (int i = 0; i < count; ++i) {
    const std::string name = std::string(kRegions[i % 4]) + std::to_string(i / 4 + 1);
    std::vector<int> pages{0};
    if (i < 5) pages.push_back(i + 1);
    list.push_back({name, "127.0.0." + std::to_string(i + 1), pages, kColours[i % 6]});
  }
  return list;
}

QString Suffix(int lang) { return lang == 0 ? QStringLiteral("_ru") : QStringLiteral("_en"); }

bool Save(QWidget& w, const QString& out, const char* name, int lang) {
  QTest::qWait(TChartView::kMinReplotGapMs * 2);
  return w.grab().save(out + QLatin1Char('/') + QString::fromLatin1(name) + Suffix(lang) +
                       QStringLiteral(".png"));
}

}  // namespace

bool SaveChartLayoutShots(const QString& out) {
  bool ok = true;
  for (int lang : {0, 1}) {
    test::ResetProgramSettings();
    for (auto& d : ProgramSettings.Delays) d = 100;
    LanguageIndex = uint16_t(lang);
    test::TProgramFolder folder(ManyClusters(24));
    // The second cluster answers at once, as a host on the local network does.
    testing::FakeNetwork::Route instant;
    instant.rtt = 0;
    folder.network->SetRoute(testing::Ip(127, 0, 0, 2), instant);
    TMain w(folder.Options());
    const TWindowState design;
    w.resize(design.WindowWidth, design.WindowHeight);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return false;
    auto* pages = w.findChild<QTabWidget*>(QStringLiteral("Pages"));

    // A graph page right after its start: one sample, the time window still empty.
    pages->setCurrentIndex(1);
    w.TogglePagePinging(1);
    ok = QTest::qWaitFor([&] { return w.Clusters()[0]->PingInfo[1]->Sent >= 2; }, 10000) && ok;
    ok = Save(w, out, "layout_graph_start", lang) && ok;
    // A page of the cluster answering in 0 ms, right after its start.
    pages->setCurrentIndex(2);
    w.TogglePagePinging(2);
    ok = QTest::qWaitFor([&] { return w.Clusters()[1]->PingInfo[2]->Sent >= 2; }, 10000) && ok;
    ok = Save(w, out, "layout_graph_start_0ms", lang) && ok;
    pages->setCurrentIndex(1);
    // The first page once its window follows the newest sample: the axis ends a second after it.
    ok = QTest::qWaitFor([&] { return w.Clusters()[0]->PingInfo[1]->Sent >= 20; }, 10000) && ok;
    TChartView* chart = w.PageChart(1);
    const double newest = *chart->MaxXValue();
    chart->BottomAxis().SetMinMax(newest + kOneSecond - w.XSpanSeconds(1) * kOneSecond, newest + kOneSecond);
    ok = Save(w, out, "layout_graph_following", lang) && ok;

    // The overall page with every cluster shown.
    pages->setCurrentIndex(0);
    w.TogglePagePinging(0);
    ok = QTest::qWaitFor([&] { return w.Clusters()[23]->PingInfo[0]->Sent >= 5; }, 15000) && ok;
    ok = Save(w, out, "layout_overall_24", lang) && ok;
  }
  test::ResetProgramSettings();
  return ok;
}

}  // namespace tv::shots

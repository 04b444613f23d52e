// The main window offscreen: captions in both languages, starting and
// stopping pages, the automatic start, live results, axes and the metric table.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <atomic>

#include "mw_test_util.h"
#include "settings/language.h"
#include "support/patience.h"
#include "ui/chart_axis_math.h"
#include "ui/mainwindow/page_rules.h"

using namespace tv;
using namespace tv::test;

namespace {

class MainWindowTest : public WindowTest {
 protected:
  TMain& Open(const std::vector<TTestCluster>& clusters = ThreeClusters()) {
    folder = std::make_unique<TProgramFolder>(clusters);
    window = std::make_unique<TMain>(folder->Options());
    return *window;
  }
  QTreeWidgetItem* Node(int page, int cluster) {
    TXPCheckTreeView* tree = window->PageTreeView(page);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      if (TCustomCheckTreeView::ImageIndex(tree->topLevelItem(i)) == cluster) return tree->topLevelItem(i);
    }
    return nullptr;
  }
};

TEST_F(MainWindowTest, CaptionsFollowTheLanguageAndRunningState) {
  TMain& w = Open();
  w.TogglePagePinging(2);
  struct Case {
    const char* object;
    const char* russian;
    const char* english;
  };
  const Case labels[] = {
      {"lAllInterval", "Интервал: ", "Interval: "},
      {"lLanguage", "Интерфейс: ", "Interface: "},
      {"lFont", "Название шрифта: ", "Font face: "},
      {"lFontSize", "Размер: ", "Size: "},
  };
  const Case checks[] = {
      {"cbAutoRun", "Пинговать при запуске", "Ping at startup"},
      {"cbLog", "Вести лог", "Log record"},
      {"cbCheckUpdate", "Проверять обновления", "Check for updates"},
      {"cbServerOnline", "Получать данные об онлайне игроков", "Receive data about online players"},
      {"cbTestMode", "Режим тестирования", "Debug mode"},
      {"cbAutoRunGraph2", "График №2", "Graph #2"},
  };
  const Case actions[] = {
      {"aPMXScale15s", "15 cекунд", "15 seconds"},
      {"aPMXScale2h", "2 часа", "2 hours"},
      {"aPMGetServerData", "Скопировать статистику кластера", "Copy claster statistics"},
      {"aPMFullCollapse", "Cвернуть список", "Collapse list"},
      {"aPMClear", "Обнулить всю статистику", "Reset all statistics"},
      {"aPMGetDNS", "Запрашивать DNS", "Request DNS"},
      {"aPing2", "Остановить", "Stop"},
      {"aPing1", "Пинговать", "Ping"},
  };
  auto* pages = Find<QTabWidget>(&w, "Pages");
  for (int lang : {0, 1}) {
    SCOPED_TRACE(lang);
    LanguageIndex = uint16_t(lang);
    w.ApplyLanguage(lang);
    auto pick = [lang](const Case& c) { return QString::fromUtf8(lang == 0 ? c.russian : c.english); };
    for (const Case& c : labels) EXPECT_EQ(Find<QLabel>(&w, c.object)->text(), pick(c)) << c.object;
    for (const Case& c : checks) EXPECT_EQ(Find<QCheckBox>(&w, c.object)->text(), pick(c)) << c.object;
    for (const Case& c : actions) EXPECT_EQ(Find<QAction>(&w, c.object)->text(), pick(c)) << c.object;
    EXPECT_EQ(Find<QGroupBox>(&w, "gbGraphsFont")->title(),
              QString::fromUtf8(lang == 0 ? " Шрифт графиков: " : " Graph font: "));
    EXPECT_EQ(pages->tabText(2), QString::fromUtf8(lang == 0 ? "[График №2]" : "[Graph #2]"));
    EXPECT_EQ(pages->tabText(1), QString::fromUtf8(lang == 0 ? "График №1" : "Graph #1"));
    EXPECT_EQ(pages->tabText(6), QString::fromUtf8(lang == 0 ? "Настройки" : "Options"));
    EXPECT_EQ(Find<QPushButton>(&w, "bPing2")->text(), QString::fromUtf8(lang == 0 ? "Остановить" : "Stop"));
    EXPECT_EQ(Find<QPushButton>(&w, "bping4")->text(), QString::fromUtf8(lang == 0 ? "Пинговать" : "Ping"));
    EXPECT_EQ(w.PageChart(3)->Title(), QString::fromUtf8(lang == 0 ? "График №3, мс" : "Graph #3, ms"));
    QTreeWidgetItem* metricHeader = Find<TListView>(&w, "lvAllMetric")->headerItem();
    EXPECT_EQ(metricHeader->text(0), QStringLiteral("Cluster"));
    EXPECT_EQ(metricHeader->text(2), QString::fromUtf8(lang == 0 ? "Средний, ms" : "Average, ms"));
    EXPECT_EQ(Find<QComboBox>(&w, "cbDelay1")->itemText(13),
              QString::fromUtf8(lang == 0 ? "10 сек" : "10 sec"));
    EXPECT_TRUE(Find<QLabel>(&w, "lAboutVersion")
                    ->text()
                    .startsWith(QString::fromUtf8(lang == 0 ? "Версия: " : "Version: ")));
  }
}

// Qt fires index changes while a combo is refilled; the stored interval must not follow them.
TEST_F(MainWindowTest, LanguageSwitchKeepsStoredIntervals) {
  TMain& w = Open();
  ProgramSettings.Delays[0] = 250;
  ProgramSettings.Delays[1] = 2000;
  ProgramSettings.Delays[2] = 10000;
  for (int lang : {0, 1, 0}) w.ApplyLanguage(lang);
  EXPECT_EQ(ProgramSettings.Delays[0].load(), 250);
  EXPECT_EQ(ProgramSettings.Delays[1].load(), 2000);
  EXPECT_EQ(Find<QComboBox>(&w, "cbAllDelay")->currentIndex(), 4);
  EXPECT_EQ(Find<QComboBox>(&w, "cbDelay1")->currentIndex(), 10);
  EXPECT_EQ(Find<QComboBox>(&w, "cbDelay2")->currentIndex(), 13);
  // The user's pick does change it, and reaches the running thread.
  w.TogglePagePinging(0);
  Find<QComboBox>(&w, "cbAllDelay")->activated(9);
  EXPECT_EQ(ProgramSettings.Delays[0].load(), 1000);
  EXPECT_EQ(w.Clusters()[0]->PingThreads[0]->Interval.load(), 1000);
}

// The panels of a page that no longer runs hold counters and a status made in the old language.
TEST_F(MainWindowTest, LanguageSwitchRetellsTheStatusOfAStoppedPage) {
  ProgramSettings.Delays[2] = 100;
  TMain& w = Open();
  w.show();
  Find<QTabWidget>(&w, "Pages")->setCurrentIndex(2);
  w.TogglePagePinging(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Clusters()[1]->PingInfo[2]->Sent > 2; }, kPatienceMs));
  w.TogglePagePinging(2);
  QApplication::processEvents();
  TStatusBarPro* bar = Find<TStatusBarPro>(&w, "sBar");
  const QString english = bar->Panels()[2].Text();
  EXPECT_TRUE(english.startsWith(QStringLiteral("Average ping estimate"))) << qPrintable(english);
  // Away and back, as the user would look at it after switching.
  Find<QTabWidget>(&w, "Pages")->setCurrentIndex(kOptionsPage);
  Find<QComboBox>(&w, "cbLanguage")->activated(0);
  Find<QTabWidget>(&w, "Pages")->setCurrentIndex(2);
  EXPECT_TRUE(bar->Panels()[0].Text().startsWith(QString::fromUtf8("Запросы: ")))
      << qPrintable(bar->Panels()[0].Text());
  EXPECT_TRUE(bar->Panels()[1].Text().startsWith(QString::fromUtf8("Ошибки: ")))
      << qPrintable(bar->Panels()[1].Text());
  EXPECT_NE(bar->Panels()[2].Text(), english);
  EXPECT_EQ(bar->Panels()[2].Text().left(6),
            QString::fromUtf8(MessageText(TMsg::AveragePingEstimate, 0).data()).left(6));
}

// Lines the probe adds to a cluster's node while the page runs look like the lines already there.
TEST_F(MainWindowTest, DetailLinesOfARunningPageFollowThePageLook) {
  ProgramSettings.Delays[1] = 100;
  TMain& w = Open();
  w.show();
  QTreeWidgetItem* a = Node(1, 0);
  const int before = a->childCount();
  w.TogglePagePinging(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return a->childCount() > before; }, kPatienceMs));
  QTest::qWait(300);
  for (int k = 0; k < a->childCount(); ++k) {
    EXPECT_EQ(a->child(k)->foreground(0).color(), kRunningNodeColour) << qPrintable(a->child(k)->text(0));
  }
  w.TogglePagePinging(1);
  for (int k = 0; k < a->childCount(); ++k) {
    EXPECT_FALSE(a->child(k)->data(0, Qt::ForegroundRole).isValid()) << qPrintable(a->child(k)->text(0));
  }
}

// At the window's own font, in both languages, a fresh window's columns show their header and a
// typical line in full.
TEST_F(MainWindowTest, DefaultColumnsShowHeaderAndTypicalContent) {
  TMain& w = Open();
  w.show();
  struct Sample {
    const char* list;
    std::vector<std::string> row;  // caption, then cells
  };
  const Sample samples[] = {
      {"lvAllMetric", {"LATAM", "12345", "1234", "100", "100"}},
      {"lvAllMess", {"LATAM", "18:34:47  12/12/2026", "255.255.255.255", "11010", "IP_REQ_TIMED_OUT"}},
      {"lvTracer1", {"30", "255.255.255.255", "", "140-1280(750) ms", "IP_REQ_TIMED_OUT"}},
  };
  // The message list reads its rows from a table; this one holds the sample row.
  struct SampleRows : IMessageRows {
    std::vector<std::string> cells;
    uint64_t FirstRow() const override { return 0; }
    uint64_t EndRow() const override { return 1; }
    std::string CellText(uint64_t, int column) const override { return cells.at(size_t(column)); }
  };
  auto check = [](auto* list, const Sample& s, int lang) {
    for (int c = 0; c < list->columnCount(); ++c) {
      QStyleOptionViewItem option;
      option.initFrom(list->viewport());
      option.font = list->font();
      option.fontMetrics = list->fontMetrics();
      const QModelIndex index = list->model()->index(0, c);
      int content = list->itemDelegateForIndex(index)->sizeHint(option, index).width();
      if constexpr (std::is_same_v<decltype(list), TListView*>) {
        if (c == 0 && list->rootIsDecorated()) content += list->indentation();
      }
      const int need = std::max(content, list->header()->sectionSizeHint(c));
      EXPECT_GE(list->columnWidth(c), need)
          << s.list << " column " << c << " language " << lang << ": "
          << qPrintable(list->model()->headerData(c, Qt::Horizontal).toString()) << " / " << s.row[size_t(c)];
    }
  };
  for (int lang : {0, 1}) {
    LanguageIndex = uint16_t(lang);
    w.ApplyLanguage(lang);
    for (const Sample& s : samples) {
      if (auto* messages = qobject_cast<TMessageListView*>(Find<QWidget>(&w, s.list))) {
        SampleRows rows;
        rows.cells = s.row;
        messages->SetRows(&rows);
        ASSERT_EQ(messages->Count(), 1);
        check(messages, s, lang);
        messages->SetRows(w.Program().MessInfo());
        continue;
      }
      auto* list = Find<TListView>(&w, s.list);
      list->clear();
      list->AddItem(s.row[0], std::vector<std::string>(s.row.begin() + 1, s.row.end()), -1);
      check(list, s, lang);
    }
  }
  // The metric list at its default width holds its columns without a horizontal scroll bar.
  auto* metric = Find<TListView>(&w, "lvAllMetric");
  QApplication::processEvents();
  int total = 0;
  for (int c = 0; c < metric->columnCount(); ++c) total += metric->columnWidth(c);
  EXPECT_LE(total, metric->viewport()->width());
  EXPECT_FALSE(metric->horizontalScrollBar()->isVisible());
}

TEST_F(MainWindowTest, LanguageComboSwitchesTheWholeInterface) {
  TMain& w = Open();
  auto* combo = Find<QComboBox>(&w, "cbLanguage");
  EXPECT_EQ(combo->currentIndex(), 1);
  combo->setCurrentIndex(0);
  combo->activated(0);
  EXPECT_EQ(LanguageIndex.load(), 0);
  EXPECT_EQ(Find<QTabWidget>(&w, "Pages")->tabText(0), QString::fromUtf8("Общий график"));
  EXPECT_EQ(Find<QLabel>(&w, "lLanguage")->text(), QString::fromUtf8("Интерфейс: "));
}

TEST_F(MainWindowTest, StartAndStopFollowTheCheckedClusters) {
  TMain& w = Open();
  // Page 0 follows A, B, C; graph page 4 has no cluster, so its action is off.
  EXPECT_EQ(w.CheckedClusterCount(0), 3);
  EXPECT_EQ(w.CheckedClusterCount(4), 0);
  w.UpdateActions();
  EXPECT_TRUE(w.PageAction(0)->isEnabled());
  EXPECT_FALSE(w.PageAction(4)->isEnabled());
  EXPECT_FALSE(Find<QPushButton>(&w, "bping4")->isEnabled());

  Find<QPushButton>(&w, "bAllPing")->click();
  EXPECT_TRUE(w.PageRunning(0));
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(PingRunning(c, 0)) << c;
  EXPECT_FALSE(PingRunning(0, 1));
  EXPECT_FALSE(w.PageScrollBar(0)->isEnabled());
  EXPECT_TRUE(w.PageChart(0)->AxesVisible());

  // Unchecking clusters of running page 0 stops their threads; the last one stops the page.
  TXPCheckTreeView* tree = w.PageTreeView(0);
  ASSERT_TRUE(tree->SetState(Node(0, 1), 1));
  EXPECT_FALSE(PingRunning(1, 0));
  EXPECT_TRUE(w.PageRunning(0));
  tree->SetState(Node(0, 0), 1);
  tree->SetState(Node(0, 2), 1);
  EXPECT_FALSE(w.PageRunning(0));
  EXPECT_EQ(Find<QTabWidget>(&w, "Pages")->tabText(0), QStringLiteral("Overall Graph"));
  EXPECT_EQ(Find<QPushButton>(&w, "bAllPing")->text(), QStringLiteral("Ping"));
  EXPECT_TRUE(w.PageScrollBar(0)->isEnabled());
  EXPECT_EQ(w.PageScrollBar(0)->value(), 100);
  // Checking never starts a stopped page.
  tree->SetState(Node(0, 1), 2);
  EXPECT_FALSE(w.PageRunning(0));
  EXPECT_FALSE(PingRunning(1, 0));
}

TEST_F(MainWindowTest, GraphPageFollowsExactlyOneCluster) {
  TMain& w = Open();
  TXPCheckTreeView* tree = w.PageTreeView(1);
  w.TogglePagePinging(1);
  EXPECT_TRUE(PingRunning(0, 1));
  EXPECT_TRUE(TracerRunning(0, 1));
  // Unchecking the only cluster is refused, by the mouse and by the keyboard alike.
  EXPECT_FALSE(tree->SetState(Node(1, 0), 1));
  tree->setCurrentItem(Node(1, 0));
  QTest::keyClick(tree, Qt::Key_Space);
  EXPECT_EQ(TCustomCheckTreeView::State(Node(1, 0)), 2);
  EXPECT_TRUE(PingRunning(0, 1));
  // Checking another replaces it: the old cluster's threads stop, the new one's start.
  EXPECT_TRUE(tree->SetState(Node(1, 2), 2));
  EXPECT_EQ(TCustomCheckTreeView::State(Node(1, 0)), 1);
  EXPECT_FALSE(PingRunning(0, 1));
  EXPECT_FALSE(TracerRunning(0, 1));
  EXPECT_TRUE(w.Clusters()[0]->DnsThreads[1]->IsSuspended());
  EXPECT_TRUE(PingRunning(2, 1));
  EXPECT_TRUE(TracerRunning(2, 1));
  EXPECT_EQ(w.CheckedClusterCount(1), 1);
  // Stopped: checking another empties the hop list and starts nothing.
  w.TogglePagePinging(1);
  EXPECT_FALSE(PingRunning(2, 1));
  w.PageTracerView(1)->AddItem("1", {"10.0.0.1", "", "?", ""}, -1);
  tree->SetState(Node(1, 1), 2);
  EXPECT_EQ(w.PageTracerView(1)->Count(), 0);
  EXPECT_FALSE(PingRunning(1, 1));
}

TEST_F(MainWindowTest, RouteTracingOffRunsOnlyThePingThread) {
  TMain& w = Open();
  ProgramSettings.TracerListEnable[2] = false;
  w.TogglePagePinging(2);
  EXPECT_TRUE(PingRunning(1, 2));
  EXPECT_FALSE(TracerRunning(1, 2));
  EXPECT_TRUE(w.Clusters()[1]->DnsThreads[2]->IsSuspended());
}

TEST_F(MainWindowTest, FirstStartSetsTheWindowAndRestartKeepsIt) {
  TMain& w = Open();
  const TDateTime before = Now();
  w.TogglePagePinging(3);
  TChartView* chart = w.PageChart(3);
  const double lo = chart->BottomAxis().Minimum();
  EXPECT_GE(lo, before - kOneSecond);
  EXPECT_NEAR((chart->BottomAxis().Maximum() - lo) / kOneSecond, 30, 0.01);
  EXPECT_EQ(chart->LeftAxis().Maximum(), 10);
  w.TogglePagePinging(3);
  chart->BottomAxis().SetMinMax(lo - 1, lo - 1 + 30 * kOneSecond);
  w.TogglePagePinging(3);
  EXPECT_DOUBLE_EQ(chart->BottomAxis().Minimum(), lo - 1);
}

TEST_F(MainWindowTest, AutoStartStartsMarkedPagesAndShowsTheFirstWithClusters) {
  ProgramSettings.AutoStartEnable = true;
  ProgramSettings.AutoStartPlotters = {false, false, true, false, true, false};
  // Defaults for a first run come from the values in effect.
  TMain& w = Open();
  w.show();
  QTimer* timer = Find<QTimer>(&w, "tmAutoStart");
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.PageRunning(2); }, kPatienceMs));
  EXPECT_FALSE(w.PageRunning(4));  // no cluster there: its action is disabled
  EXPECT_FALSE(w.PageRunning(0));
  EXPECT_EQ(w.ActivePage(), 2);
  EXPECT_FALSE(timer->isActive());
}

TEST_F(MainWindowTest, AutoStartOffStartsNothing) {
  ProgramSettings.AutoStartEnable = false;
  TMain& w = Open();
  w.show();
  QTest::qWait(700);
  for (int p = 0; p < kPageCount; ++p) EXPECT_FALSE(w.PageRunning(p)) << p;
  EXPECT_FALSE(Find<QTimer>(&w, "tmAutoStart")->isActive());
}

TEST_F(MainWindowTest, LiveResultsReachCountersChartAndMetricTable) {
  ProgramSettings.Delays[0] = 100;
  TMain& w = Open();
  w.show();
  w.TogglePagePinging(0);
  TStatusBarPro* bar = Find<TStatusBarPro>(&w, "sBar");
  // Window length 20: 21 samples per cluster fill the metric table.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Clusters()[2]->PingInfo[0]->Sent > 21; }, kPatienceMs));
  QTest::qWait(50);
  EXPECT_TRUE(bar->Panels()[0].Text().startsWith(QStringLiteral("Requests: ")));
  int sent = 0;
  for (auto& c : w.Clusters()) sent += c->PingInfo[0]->Sent;
  EXPECT_NEAR(bar->Panels()[0].Text().mid(10).toInt(), sent, 3);
  EXPECT_EQ(bar->Panels()[1].Text(), QStringLiteral("Errors: 0"));
  EXPECT_EQ(bar->Panels()[2].Text(), QStringLiteral("A: 10 ms; B: 20 ms; C: 30 ms"));
  EXPECT_GT(w.PageChart(0)->MaxXValue().value_or(0), 0);
  // Fastest 10, slowest 30: max(10, 0.1 x 30) + 30.
  EXPECT_EQ(w.PageChart(0)->LeftAxis().Maximum(), 40);
  auto* metric = Find<TListView>(&w, "lvAllMetric");
  EXPECT_EQ(metric->Count(), 3);
  // Sorted by the average (column 2) by default; clicking "Cluster" stores 0.
  metric->header()->sectionClicked(0);
  EXPECT_EQ(ProgramSettings.SortField, 0);
  EXPECT_EQ(w.MetricInfo()->SortColumn(), 0);
}

TEST_F(MainWindowTest, LossRaisesLostCounterErrorRowAndBand) {
  ProgramSettings.Delays[0] = 100;
  ProgramSettings.PingTimeout = 300;
  TMain& w = Open();
  w.show();
  folder->network->Drop(0x0200007F, true);  // B, 127.0.0.2
  w.TogglePagePinging(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Clusters()[1]->PingInfo[0]->Lost >= 2; }, kPatienceMs));
  QTest::qWait(20);
  TStatusBarPro* bar = Find<TStatusBarPro>(&w, "sBar");
  EXPECT_GE(bar->Panels()[1].Text().mid(8).toInt(), 2) << qPrintable(bar->Panels()[1].Text());
  EXPECT_GE(Find<TMessageListView>(&w, "lvAllMess")->Count(), 1);
  EXPECT_EQ(Find<TMessageListView>(&w, "lvAllMess")->CellText(0, 0), QStringLiteral("B"));
  // The hint over panel 1 lists the losses per cluster; none over panel 0 before any request.
  QRect area;
  const QString hint = w.StatusHint(bar->PanelRect(1).center(), &area);
  EXPECT_TRUE(hint.startsWith(QStringLiteral("B: "))) << qPrintable(hint);
  EXPECT_TRUE(area.contains(bar->PanelRect(1).adjusted(-3, -3, 3, 3)));
  // On B's graph page the losses draw the band at the height of the time-out.
  Find<QTabWidget>(&w, "Pages")->setCurrentIndex(2);
  w.TogglePagePinging(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Clusters()[1]->PingInfo[2]->Lost >= 2; }, kPatienceMs));
  EXPECT_GT(w.Clusters()[1]->Series[2].EventSeries->Count(), 0);
}

TEST_F(MainWindowTest, StatusHintsPerPage) {
  TMain& w = Open();
  w.show();
  TStatusBarPro* bar = Find<TStatusBarPro>(&w, "sBar");
  // No losses anywhere: no hint over panel 1 of page 0.
  EXPECT_TRUE(w.StatusHint(bar->PanelRect(1).center(), nullptr).isEmpty());
  w.Clusters()[0]->PingInfo[0]->Sent = 5;
  w.Clusters()[2]->PingInfo[0]->Sent = 7;
  EXPECT_EQ(w.StatusHint(bar->PanelRect(0).center(), nullptr), QStringLiteral("A: 5\r\nC: 7"));
  // Graph pages: the explanation over a panel 2 that has text.
  Find<QTabWidget>(&w, "Pages")->setCurrentIndex(1);
  EXPECT_TRUE(w.StatusHint(bar->PanelRect(2).center(), nullptr).isEmpty());
  w.PanelsText()->SetText(2, "A: 10 ms");
  EXPECT_TRUE(
      w.StatusHint(bar->PanelRect(2).center(), nullptr).startsWith(QStringLiteral("Basic parameters:")));
}

// The hint comes from a real help event on the bar, as the mouse resting there would send it.
TEST_F(MainWindowTest, HoveringTheLostCounterShowsLossesPerCluster) {
  TMain& w = Open();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  TStatusBarPro* bar = Find<TStatusBarPro>(&w, "sBar");
  auto hover = [&](int panel) {
    const QPoint pos = bar->PanelRect(panel).center();
    QHelpEvent event(QEvent::ToolTip, pos, bar->mapToGlobal(pos));
    QApplication::sendEvent(bar, &event);
  };
  // A tip left by an earlier test fades out on a timer; start from none.
  QToolTip::hideText();
  ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, kPatienceMs));
  hover(1);
  EXPECT_FALSE(QToolTip::isVisible()) << qPrintable(QToolTip::text());
  w.Clusters()[0]->PingInfo[0]->Lost = 2;
  w.Clusters()[2]->PingInfo[0]->Lost = 3;
  hover(1);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("A: 2\r\nC: 3"));
  QToolTip::hideText();
}

// A handle that cannot send: refused for lack of rights, or failed for another reason.
class TUnusableHandle final : public IIcmpHandle {
 public:
  explicit TUnusableHandle(bool refused) : refused_(refused) {}
  uint32_t SendEcho(uint32_t, TEchoReply&, uint8_t, int) override { return kErrorBadHandle; }
  void Wake() override {}
  bool NotPermitted() const override { return refused_; }
  std::string FailureReason() const override {
    return refused_ ? "ICMP not permitted: grant CAP_NET_RAW"
                    : "ICMP socket could not be opened: Too many open files";
  }

 private:
  bool refused_;
};

// With ICMP unusable the user is told what happens, once per cause however many threads open a
// handle: without rights nothing is sent, counted or drawn until they come; after any other
// failure the echoes count as lost. A refusal after another failure is told too.
TEST_F(MainWindowTest, UnusableIcmpIsExplainedOncePerCause) {
  const std::string waits = "Pinging is not possible";
  const std::string fails = "Pinging failed";
  struct Case {
    const char* name;
    int failedOpens;  // the first opens fail otherwise, the rest are refused
    int refusedOpens;
    std::vector<std::string> told;
  };
  const Case cases[] = {
      {"refused", 0, 1000, {waits}},
      {"failed", 1000, 0, {fails}},
      {"failed, then refused", 1, 1000, {fails, waits}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetProgramSettings();
    ProgramSettings.Delays[0] = 100;
    ProgramSettings.Delays[1] = 100;
    folder = std::make_unique<TProgramFolder>(ThreeClusters());
    TMainOptions options = folder->Options();
    auto opens = std::make_shared<std::atomic<int>>(0);
    options.Icmp = [opens, c]() -> std::unique_ptr<IIcmpHandle> {
      const int n = opens->fetch_add(1);
      return std::make_unique<TUnusableHandle>(n >= c.failedOpens);
    };
    window = std::make_unique<TMain>(options);
    window->show();
    window->TogglePagePinging(0);
    window->TogglePagePinging(1);
    // Three ping threads on page 0, the ping thread and the tracer of page 1, and their retries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *opens >= 5 && folder->prompt.Errors.size() >= c.told.size(); },
                                kPatienceMs))
        << *opens;
    window->TogglePagePinging(0);
    window->TogglePagePinging(0);
    QTest::qWait(300);
    std::vector<std::string> told;
    for (const std::string& e : folder->prompt.Errors) {
      told.push_back(e.rfind(waits, 0) == 0 ? waits : e.rfind(fails, 0) == 0 ? fails : e);
      EXPECT_NE(
          e.find(told.back() == waits ? "ICMP not permitted: grant CAP_NET_RAW" : "Too many open files"),
          std::string::npos)
          << e;
    }
    std::sort(told.begin(), told.end());
    std::vector<std::string> expected = c.told;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected);
    if (c.failedOpens == 0) {
      // Nothing left, so nothing is counted as sent: not even the resolution of the cluster.
      for (int page : {0, 1}) {
        Find<QTabWidget>(window.get(), "Pages")->setCurrentIndex(page);
        // No count was ever shown, or none.
        const QString requests = Find<TStatusBarPro>(window.get(), "sBar")->Panels()[0].Text();
        EXPECT_TRUE(requests.isEmpty() || requests == QStringLiteral("Requests: 0"))
            << page << " " << requests.toStdString();
        for (const auto& cluster : window->Clusters()) EXPECT_EQ(cluster->PingInfo[page]->Sent, 0) << page;
      }
    }
    window.reset();
  }
}

TEST_F(MainWindowTest, AxisModesSpansAndScrolling) {
  TMain& w = Open();
  TChartView* chart = w.PageChart(0);
  w.TogglePagePinging(0);
  // Fixed mode shows 0..max at once; automatic waits for the next sample.
  ProgramSettings.UserYScaleInterval[0] = 150;
  w.SetYAutoScale(false);
  EXPECT_EQ(chart->LeftAxis().Maximum(), 150);
  w.SetYAutoScale(true);
  EXPECT_EQ(chart->LeftAxis().Maximum(), 150);
  // "30 minutes" keeps the window's start and spans what its caption says.
  const double lo = chart->BottomAxis().Minimum();
  Find<QAction>(&w, "aPMXScale30m")->trigger();
  EXPECT_EQ(ProgramSettings.XScales[0], 5);
  EXPECT_NEAR((chart->BottomAxis().Maximum() - lo) / kOneSecond, 1800, 0.01);
  Find<QAction>(&w, "aPMXScale60s")->trigger();
  w.TogglePagePinging(0);
  // Ten recorded minutes with a 60 s window: the scroll bar walks from the oldest to the newest.
  const TDateTime t0 = chart->BottomAxis().Minimum();
  w.Clusters()[0]->Series[0].PingSeries->Add(t0, 20);
  w.Clusters()[0]->Series[0].PingSeries->Add(t0 + 600 * kOneSecond, 20);
  QScrollBar* bar = w.PageScrollBar(0);
  bar->setValue(0);
  EXPECT_NEAR(chart->BottomAxis().Minimum(), t0, 1e-9);
  EXPECT_NEAR((chart->BottomAxis().Maximum() - t0) / kOneSecond, 60, 0.01);
  bar->setValue(100);
  EXPECT_NEAR((chart->BottomAxis().Maximum() - t0) / kOneSecond, 602, 0.01);
  // A custom span that cannot be a window is kept usable.
  ProgramSettings.XScales[0] = -1;
  ProgramSettings.UserXScaleInterval[0] = -5;
  ProgramSettings.UserXScaleAbbr[0] = 1;
  EXPECT_EQ(w.XSpanSeconds(0), 60);
  ProgramSettings.UserXScaleInterval[0] = 999999;
  ProgramSettings.UserXScaleAbbr[0] = 2;
  EXPECT_GT(w.XSpanSeconds(0), 0);
}

TEST_F(MainWindowTest, ResetKeepsARunningPageSampling) {
  ProgramSettings.Delays[1] = 100;
  TMain& w = Open();
  w.TogglePagePinging(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Clusters()[0]->PingInfo[1]->Sent > 3; }, kPatienceMs));
  Find<QTabWidget>(&w, "Pages")->setCurrentIndex(1);
  const int restarts = w.Clusters()[0]->Tracers[1]->RestartsAsked();
  Find<QAction>(&w, "aPMClear")->trigger();
  EXPECT_LE(w.Clusters()[0]->PingInfo[1]->Sent, 1);
  EXPECT_TRUE(PingRunning(0, 1));
  EXPECT_EQ(w.Clusters()[0]->Tracers[1]->RestartsAsked(), restarts + 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Clusters()[0]->PingInfo[1]->Sent > 3; }, kPatienceMs));
  // A stopped page stays stopped.
  Find<QTabWidget>(&w, "Pages")->setCurrentIndex(2);
  Find<QAction>(&w, "aPMClear")->trigger();
  EXPECT_FALSE(PingRunning(1, 2));
}

TEST_F(MainWindowTest, MetricTableHintsAndColours) {
  TMain& w = Open();
  w.resize(1100, 640);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  TMetricInfo* metric = w.MetricInfo();
  metric->Update(0, 1000, 40, 0.95, 0.75);
  metric->Update(1, 999, 60, 0.5, -0.01);
  auto* list = Find<TListView>(&w, "lvAllMetric");
  ASSERT_EQ(list->Count(), 2);
  const int x1 = list->header()->sectionViewportPosition(1) + 5;
  auto rowY = [&](int cluster) {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      if (list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == cluster) {
        return list->visualItemRect(list->topLevelItem(i)).center().y();
      }
    }
    return -1;
  };
  // The header hint goes as soon as the mouse comes down into the rows.
  w.MetricColumnHint(3, list->mapToGlobal(QPoint(10, 5)));
  EXPECT_TRUE(list->toolTip().startsWith(QStringLiteral("Uniformity shows")));
  w.MetricRowHover(QPoint(x1, rowY(1)));
  EXPECT_EQ(list->HintColumn, -1);
  EXPECT_TRUE(list->toolTip().isEmpty());
  w.MetricRowHover(QPoint(x1, rowY(0)));
  EXPECT_EQ(list->toolTip(), QStringLiteral("1000"));
  // Cells painted by quality: uniformity 95 good, density 75 middling.
  QTest::qWait(50);
  const QImage image = list->viewport()->grab().toImage();
  const int y = rowY(0);
  const QPoint uniformity(list->header()->sectionViewportPosition(3) + 3, y);
  const QPoint density(list->header()->sectionViewportPosition(4) + 3, y);
  const qreal dpr = image.devicePixelRatio();
  auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 &&
           std::abs(a.blue() - b.blue()) <= 8;
  };
  EXPECT_TRUE(near(image.pixelColor(uniformity * dpr), kGoodCellColour))
      << qPrintable(image.pixelColor(uniformity * dpr).name());
  EXPECT_TRUE(near(image.pixelColor(density * dpr), kMiddlingCellColour))
      << qPrintable(image.pixelColor(density * dpr).name());
}

TEST_F(MainWindowTest, SettingsRoundTripThroughTheFile) {
  TMain& first = Open();
  EXPECT_TRUE(first.CenterOnShow());
  ProgramSettings.Delays[3] = 250;
  ProgramSettings.XScales[2] = 7;
  LanguageIndex = kLanguageRussian;
  first.PageTreeView(2)->SetState(Node(2, 0), 2);
  ASSERT_TRUE(first.SaveSettings());
  window.reset();
  ResetProgramSettings();
  window = std::make_unique<TMain>(folder->Options());
  TMain& second = *window;
  EXPECT_FALSE(second.CenterOnShow());
  EXPECT_EQ(ProgramSettings.Delays[3].load(), 250);
  EXPECT_EQ(Find<QComboBox>(&second, "cbDelay3")->currentIndex(), 4);
  EXPECT_EQ(ProgramSettings.XScales[2], 7);
  EXPECT_EQ(LanguageIndex.load(), kLanguageRussian);
  EXPECT_EQ(Find<QComboBox>(&second, "cbLanguage")->currentIndex(), 0);
  EXPECT_EQ(Find<QTabWidget>(&second, "Pages")->tabText(2), QString::fromUtf8("График №2"));
  // Graph page 2 now follows A instead of B.
  EXPECT_EQ(TCustomCheckTreeView::State(Node(2, 0)), 2);
  EXPECT_EQ(TCustomCheckTreeView::State(Node(2, 1)), 1);
  EXPECT_TRUE(folder->prompt.Errors.empty());
}

TEST_F(MainWindowTest, MissingFontSelectsTheWindowsOwnFamily) {
  ProgramSettings.FontName = "No Such Font 123";
  // 15 is no entry of the size box (13 is).
  ProgramSettings.FontSize = 15;
  TMain& w = Open();
  // The family the window is drawn with, which the system has, not the one it asks for.
  const QString own = QFontInfo(w.font()).family();
  ASSERT_TRUE(QFontDatabase::families().contains(own));
  auto* fonts = Find<QListWidget>(&w, "lsFonts");
  ASSERT_NE(fonts->currentItem(), nullptr);
  EXPECT_EQ(fonts->currentItem()->text(), own);
  // Only the system's faces, in their order.
  QStringList listed;
  for (int i = 0; i < fonts->count(); ++i) listed << fonts->item(i)->text();
  EXPECT_EQ(listed, QFontDatabase::families());
  EXPECT_EQ(Find<QComboBox>(&w, "cbFontSize")->currentIndex(), -1);
  EXPECT_EQ(ProgramSettings.FontSize, 15);
}

}  // namespace

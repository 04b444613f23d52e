// The copies and switches of the chart pages' context menus, at the widget they act on.
#include <gtest/gtest.h>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTest>
#include <string>
#include <vector>

#include "ui/chart_view.h"
#include "ui/check_tree_view.h"
#include "ui/link_label.h"
#include "ui/list_view.h"
#include "ui/page_layout.h"
#include "ui/popup_rules.h"
#include "ui/status_bar_pro.h"

namespace tv {
namespace {

// Reads the clipboard as UTF-8 bytes, so the expected copies below can be written as byte literals
// with their tabs, CR-LF pairs and non-ASCII text.
QByteArray ClipboardBytes() { return QGuiApplication::clipboard()->text().toUtf8(); }

// Builds three rows in five columns. AddItem's first string fills column 0 and the four strings
// fill columns 1 to 4, as the expected copies in the tests below confirm.
class HopListCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_.setColumnCount(5);
    list_.AddItem("1", {"10.0.0.1", "gw.example", "3", "OK"}, -1);
    list_.AddItem("2", {"-", "", "", "Тайм-аут"}, -1);  // an empty cell stays a field
    list_.AddItem("3", {"10.0.0.9", "?", "12", "OK"}, -1);
    list_.resize(400, 200);
    list_.show();
  }
  TListView list_;
};

// CopyAllRows joins each row's cells with tabs and ends every row with CR-LF, the last row
// included. It replaces the earlier "old". Row 2 shows that its two empty cells still give their
// tabs: three tabs in a row sit between "-" and the last cell, whose non-ASCII text appears as its
// encoded bytes.
TEST_F(HopListCopyTest, AllRowsAreTabSeparatedAndEndInCrLf) {
  QGuiApplication::clipboard()->setText(QStringLiteral("old"));
  list_.CopyAllRows();
  EXPECT_EQ(ClipboardBytes(),
            QByteArray("1\t10.0.0.1\tgw.example\t3\tOK\r\n"
                       "2\t-\t\t\t\xD0\xA2\xD0\xB0\xD0\xB9\xD0\xBC-\xD0\xB0\xD1\x83\xD1\x82\r\n"
                       "3\t10.0.0.9\t?\t12\tOK\r\n"));
}

// With nothing selected, CopySelectedRow returns false and leaves "old" on the clipboard. Once the
// third row (index 2) is selected, the copy is that one row, tab-separated, with no CR-LF after
// it.
TEST_F(HopListCopyTest, TheSelectedRowHasNoLineEnd) {
  QGuiApplication::clipboard()->setText(QStringLiteral("old"));
  EXPECT_FALSE(list_.HasSelectedRow());
  EXPECT_FALSE(list_.CopySelectedRow());
  EXPECT_EQ(ClipboardBytes(), QByteArray("old"));
  list_.topLevelItem(2)->setSelected(true);
  EXPECT_TRUE(list_.CopySelectedRow());
  EXPECT_EQ(ClipboardBytes(), QByteArray("3\t10.0.0.9\t?\t12\tOK"));
}

// With columns but no rows, CopyAllRows still writes to the clipboard. The earlier "old" is
// replaced by an empty text rather than kept.
TEST(ListViewCopy, AnEmptyListCopiesAnEmptyText) {
  TListView list;
  list.setColumnCount(5);
  QGuiApplication::clipboard()->setText(QStringLiteral("old"));
  list.CopyAllRows();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

// Makes three clusters numbered 0 to 2 through AddNode's last argument, each with three detail
// lines that pass -1 there. The third argument is the value State() reads back later: 0 for detail
// lines, and 2 for cluster 1 but 1 for the others, so the bulk check also meets an already-set
// node.
class ClusterTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.resize(300, 400);
    for (int c = 0; c < 3; ++c) {
      QTreeWidgetItem* node = tree_.AddNode(nullptr, QStringLiteral("Cluster %1").arg(c), c == 1 ? 2 : 1, c);
      for (int d = 0; d < 3; ++d) tree_.AddNode(node, QStringLiteral("line %1.%2").arg(c).arg(d), 0, -1);
    }
    tree_.expandAll();
    tree_.show();
    // The tree must be shown and exposed so the rows have laid-out rectangles. At() and itemAt
    // depend on those rectangles.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree_));
  }
  // Gives the centre of a node's row in viewport coordinates, the same coordinates that
  // ClusterNodeAt, CopyClusterAt and itemAt take.
  QPoint At(QTreeWidgetItem* node) const { return tree_.visualItemRect(node).center(); }

  TCustomCheckTreeView tree_;
  std::vector<std::string> calls_;
  // Bundles the show/hide, start and stop callbacks, each of which logs its call as text into
  // calls_. The tests can then compare the exact order in which clusters are switched.
  TClusterSwitches Recorder() {
    return {[this](int c, bool shown) { calls_.push_back((shown ? "show " : "hide ") + std::to_string(c)); },
            [this](int c) { calls_.push_back("start " + std::to_string(c)); },
            [this](int c) { calls_.push_back("stop " + std::to_string(c)); }};
  }
};

TEST_F(ClusterTreeTest, CopyOnADetailLineCopiesItsClusterAndEveryLine) {
  QTreeWidgetItem* cluster = tree_.topLevelItem(1);
  for (QTreeWidgetItem* node : {cluster, cluster->child(2)}) {
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    EXPECT_EQ(tree_.ClusterNodeAt(At(node)), cluster);
    EXPECT_TRUE(tree_.CopyClusterAt(At(node)));
    EXPECT_EQ(ClipboardBytes(), QByteArray("Cluster 1\r\nline 1.0\r\nline 1.1\r\nline 1.2\r\n"));
  }
}

// Below the last row itemAt finds no node, so CopyClusterAt returns false. The clipboard keeps
// "old" through this check and the odd-node check.
TEST_F(ClusterTreeTest, CopyWhereNoClusterIsDoesNothing) {
  QGuiApplication::clipboard()->setText(QStringLiteral("old"));
  const QPoint below(20, tree_.viewport()->height() - 2);
  ASSERT_EQ(tree_.itemAt(below), nullptr);
  EXPECT_FALSE(tree_.CopyClusterAt(below));
  // A node with no cluster (image index below -1) is no cluster either.
  QTreeWidgetItem* odd = tree_.AddNode(nullptr, QStringLiteral("odd"), 0, -2);
  EXPECT_EQ(tree_.ClusterNodeAt(At(odd)), nullptr);
  EXPECT_EQ(ClipboardBytes(), QByteArray("old"));
}

// With running true, each cluster in turn is shown and then started. Every top-level node ends at
// state 2, even cluster 1 which already had it, while detail lines stay at 0. The notice counter
// staying at 0 shows the bulk check sets states without calling OnStateChange.
TEST_F(ClusterTreeTest, SelectAllOnARunningOverallPageShowsChecksAndStartsEveryCluster) {
  int notices = 0;
  tree_.OnStateChange = [&](TCustomCheckTreeView&, QTreeWidgetItem*, int) { ++notices; };
  CheckAllClusters(tree_, true, Recorder());
  EXPECT_EQ(calls_,
            (std::vector<std::string>{"show 0", "start 0", "show 1", "start 1", "show 2", "start 2"}));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(TCustomCheckTreeView::State(tree_.topLevelItem(c)), 2);
  EXPECT_EQ(TCustomCheckTreeView::State(tree_.topLevelItem(0)->child(0)), 0);  // detail lines untouched
  EXPECT_EQ(notices, 0);
}

// With running false, only one show call per cluster is made, in order, and no start is recorded.
TEST_F(ClusterTreeTest, SelectAllOnAStoppedPageStartsNothing) {
  CheckAllClusters(tree_, false, Recorder());
  EXPECT_EQ(calls_, (std::vector<std::string>{"show 0", "show 1", "show 2"}));
}

// Hides and stops each cluster in order and puts every cluster node at state 1. The result follows
// the running flag: true when running, false otherwise. When not running, no stop calls are made.
TEST_F(ClusterTreeTest, DeselectAllStopsEveryClusterAndAsksToStopARunningPage) {
  EXPECT_TRUE(UncheckAllClusters(tree_, true, Recorder()));
  EXPECT_EQ(calls_, (std::vector<std::string>{"hide 0", "stop 0", "hide 1", "stop 1", "hide 2", "stop 2"}));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(TCustomCheckTreeView::State(tree_.topLevelItem(c)), 1);
  calls_.clear();
  EXPECT_FALSE(UncheckAllClusters(tree_, false, Recorder()));
  EXPECT_EQ(calls_, (std::vector<std::string>{"hide 0", "hide 1", "hide 2"}));
}

// The text of panel 2 is copied exactly, tab and the sign after it included. Index 3 lies past the
// three panels and returns false. An empty panel text still counts as a copy and empties the
// clipboard.
TEST(StatusBarCopy, CopiesThePanelTextUnchanged) {
  TStatusBarPro bar;
  for (int i = 0; i < 3; ++i) bar.Panels().Add();
  bar.Panels()[2].SetText(QStringLiteral("Cluster A: 20 (12 ms)\t×"));
  QGuiApplication::clipboard()->setText(QStringLiteral("old"));
  EXPECT_TRUE(bar.CopyPanelText(2));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Cluster A: 20 (12 ms)\t×"));
  EXPECT_FALSE(bar.CopyPanelText(3));
  bar.Panels()[2].SetText(QString());
  EXPECT_TRUE(bar.CopyPanelText(2));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

// SetGradient gets the same colour twice, so every chart pixel should be that blue. A green widget
// is then raised over the chart's top-left corner. Pixel (5,5) lies under the cover, so finding
// blue there shows the picture comes from the chart itself, not from what the window shows. The
// size check scales the widget size by devicePixelRatio.
TEST(ChartScreenshot, PutsTheChartsOwnPixelsAtItsSize) {
  QWidget window;
  window.resize(500, 400);
  TChartView chart(&window);
  chart.setGeometry(10, 10, 437, 251);
  chart.SetGradient(QColor(0, 0, 200), QColor(0, 0, 200));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Another widget lying over the chart must not show in the picture.
  QWidget cover(&window);
  cover.setAutoFillBackground(true);
  QPalette p = cover.palette();
  p.setColor(QPalette::Window, QColor(0, 200, 0));
  cover.setPalette(p);
  cover.setGeometry(10, 10, 100, 100);
  cover.show();
  cover.raise();
  // Clearing first means a non-null image can only have come from CopyScreenshot.
  QGuiApplication::clipboard()->clear();
  chart.CopyScreenshot();
  const QImage image = QGuiApplication::clipboard()->image();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), chart.size() * chart.devicePixelRatio());
  EXPECT_EQ(QColor(image.pixel(5, 5)), QColor(0, 0, 200));
}

// Hover is simulated by sending enter and leave events straight to the label. Entering sets Hot,
// blue text and a pointing-hand cursor; leaving restores the earlier colour and the arrow cursor.
// Only the left click calls OnOpen, with the address given to SetUrl.
TEST(LinkLabel, HoverTurnsItBlueAndAClickOpensItsAddress) {
  QWidget window;
  window.resize(300, 100);
  TLinkLabel label(&window);
  label.setText(QStringLiteral("Site: tarvelin"));
  label.setGeometry(10, 10, 200, 30);
  label.SetUrl(QStringLiteral("https://tarvelin.invalid/"));
  std::vector<QString> opened;
  label.OnOpen = [&](const QString& url) { opened.push_back(url); };
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // Recorded before hovering, so that the leave check compares against the label's own starting
  // colour.
  const QColor normal = label.palette().color(QPalette::WindowText);
  QEnterEvent enter(QPointF(5, 5), QPointF(15, 15), QPointF(15, 15));
  QCoreApplication::sendEvent(&label, &enter);
  EXPECT_TRUE(label.Hot());
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::blue));
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&label, &leave);
  EXPECT_FALSE(label.Hot());
  EXPECT_EQ(label.palette().color(QPalette::WindowText), normal);
  EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
  QTest::mouseClick(&label, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_TRUE(opened.empty());
  QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("https://tarvelin.invalid/")}));
}

// CentredPanel halves the leftover space with truncation: (801-400)/2 = 200 and (600-301)/2 = 149.
// For an area smaller than the panel, (300-400)/2 = -50 and (200-301)/2 = -101/2 = -50. The
// AboutLayout points fit x = (width - 3*step)/2 and y = (height - 2*picture height)/2, with the
// second picture one step to the right. For example, (800-408)/2 = 196 and 196+136 = 332, while
// (801-450)/2 = 175.5 becomes 175.
TEST(PageLayout, CentresTheOptionsPanelAndPlacesTheAboutPicture) {
  EXPECT_EQ(CentredPanel(QSize(801, 600), QSize(400, 301)), QPoint(200, 149));
  EXPECT_EQ(CentredPanel(QSize(300, 200), QSize(400, 301)), QPoint(-50, -50));  // towards zero
  // 1.3 x 105 = 136.5 rounds to 136 (even); 1.3 x 115 = 149.5 to 150.
  EXPECT_EQ(AboutLayout(QSize(800, 600), QSize(105, 100)),
            (TAboutPlaces{QPoint(196, 200), QPoint(332, 200)}));
  EXPECT_EQ(AboutLayout(QSize(801, 601), QSize(115, 100)),
            (TAboutPlaces{QPoint(175, 200), QPoint(325, 200)}));
  EXPECT_EQ(AboutLayout(QSize(100, 100), QSize(100, 100)),
            (TAboutPlaces{QPoint(-145, -50), QPoint(-15, -50)}));
}

// Every case starts from a page-2 state in which each list and tree has rows. Each case changes
// only the fields its rule depends on. HopRows of -1 counts as no rows, just like 0.
// aPMCopyStatusData is enabled on page 5 but not on 6 or 7, and aPMCheckAll is off on page 2 but
// on for page 0. The last two actions are enabled even in an all-default state.
TEST(PopupRules, EnableEachCommandExactlyWhenItsRuleHolds) {
  const TPopupState graphPage{.ActivePage = 2,
                              .HopRows = 4,
                              .HopRowSelected = true,
                              .ErrorRows = 2,
                              .ErrorRowSelected = true,
                              .ClusterCount = 3,
                              .StatusTextEmpty = false,
                              .ActiveTreeNodes = 3,
                              .OverallTreeNodes = 3};
  struct Case {
    const char* action;
    TPopupState state;
    bool enabled;
  };
  // Copies graphPage and applies one change to the copy, so every case shares one base and
  // graphPage itself never changes.
  auto with = [&](auto change) {
    TPopupState s = graphPage;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"aPMGetTracingData", graphPage, true},
      {"aPMGetTracingData", with([](TPopupState& s) { s.HopRows = 0; }), false},
      {"aPMGetTracingData", with([](TPopupState& s) { s.HopRows = -1; }), false},
      {"aPMGetCurrentTrace", graphPage, true},
      {"aPMGetCurrentTrace", with([](TPopupState& s) { s.HopRowSelected = false; }), false},
      {"aPMGetCurrentTrace", with([](TPopupState& s) { s.HopRows = 0; }), false},
      {"aPMGetErrorsData", with([](TPopupState& s) { s.ErrorRows = 0; }), false},
      {"aPMClearErrorList", graphPage, true},
      {"aPMClearErrorList", with([](TPopupState& s) { s.ErrorRows = 0; }), false},
      {"aPMGetCurrentError", with([](TPopupState& s) { s.ErrorRowSelected = false; }), false},
      {"aPMGetCurrentError", graphPage, true},
      {"aPMGetServerData", with([](TPopupState& s) { s.ClusterCount = 0; }), false},
      {"aPMClearServerData", graphPage, true},
      {"aPMClearServerData", with([](TPopupState& s) { s.StatusTextEmpty = true; }), false},
      {"aPMCopyStatusData", with([](TPopupState& s) { s.ActivePage = 5; }), true},
      {"aPMCopyStatusData", with([](TPopupState& s) { s.ActivePage = 6; }), false},
      {"aPMCopyStatusData", with([](TPopupState& s) { s.ActivePage = 7; }), false},
      {"aPMFullExpand", with([](TPopupState& s) { s.ActiveTreeNodes = 0; }), false},
      {"aPMFullCollapse", graphPage, true},
      {"aPMCheckAll", graphPage, false},
      {"aPMCheckAll", with([](TPopupState& s) { s.ActivePage = 0; }), true},
      {"aPMUnCheckAll", with([](TPopupState& s) {
         s.ActivePage = 0;
         s.OverallTreeNodes = 0;
       }),
       false},
      {"aPMGetScreenshort", TPopupState{}, true},
      {"aPMTracing", TPopupState{}, true},
  };
  // Several cases share an action, so the trace names the action in any failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    EXPECT_EQ(PopupActionEnabled(c.action, c.state), c.enabled);
  }
}

// ApplyPopupRules looks up owner's QAction children by object name and sets each one's enabled
// state from its rule. aPMClear has no rule and keeps the disabled state given to it. The second
// state, page 3 with a selected hop row, flips both ruled actions, which shows the first results
// were not just defaults.
TEST(PopupRules, ApplySetsTheActionsFoundByName) {
  QObject owner;
  auto* copy = new QAction(&owner);
  copy->setObjectName(QStringLiteral("aPMGetCurrentTrace"));
  auto* check = new QAction(&owner);
  check->setObjectName(QStringLiteral("aPMCheckAll"));
  auto* clear = new QAction(&owner);
  clear->setObjectName(QStringLiteral("aPMClear"));
  clear->setEnabled(false);  // no rule: left as it is
  ApplyPopupRules(owner, TPopupState{.ActivePage = 0, .OverallTreeNodes = 2});
  EXPECT_FALSE(copy->isEnabled());
  EXPECT_TRUE(check->isEnabled());
  EXPECT_FALSE(clear->isEnabled());
  ApplyPopupRules(owner, TPopupState{.ActivePage = 3, .HopRows = 1, .HopRowSelected = true});
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_FALSE(check->isEnabled());
}

}  // namespace
}  // namespace tv

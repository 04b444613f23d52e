// Starting and stopping pages, the server trees, the live results and the chart axes.
#include <QAction>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolTip>
#include <algorithm>

#include "settings/language.h"
#include "ui/chart_axis_math.h"
#include "ui/mainwindow/main_window.h"
#include "ui/mainwindow/page_rules.h"
#include "ui/ui_text.h"

namespace tv {

// This delegates to program_ without a range check or null check, so program_ must already exist.
bool TMain::PageRunning(int page) const { return program_->PageRunning(page); }

void TMain::TogglePagePinging(int page) {
  if (page < 0 || page >= kPageCount) return;
  // The span is read before any axis change so the first-time window and a later start use the
  // same width.
  TChartPage& w = *page_[size_t(page)];
  const int span = XSpanSeconds(page);
  TChartView* chart = w.chart;
  // Hidden axes mean the chart has not been started since it was built. The window opens at now
  // and spans the page's span. The y axis runs from 0 to kMinAutoYMax under autoscale, or to the
  // fixed maximum otherwise.
  if (!chart->AxesVisible()) {
    const TDateTime now = Now();
    chart->LeftAxis().SetMinMax(0, IsYAutoScale(page) ? kMinAutoYMax : YFixedMax(page));
    chart->BottomAxis().SetMinMax(now, now + span * kOneSecond);
    chart->SetAxesVisible(true);
  }
  // Pressing the control on a running page stops it. FinishStoppedPage then resets and re-enables
  // the scroll bar.
  if (program_->PageRunning(page)) {
    program_->StopPage(page);
    FinishStoppedPage(page);
    return;
  }
  // The scroll bar stays disabled while the page runs; only FinishStoppedPage turns it back on.
  w.scroll->setEnabled(false);
  // m holds the largest MaxPing over visible clusters that have data. With 40 and 120, m is 120.
  // If no cluster qualifies, m stays empty, and the axis falls back to kMinAutoYMax whenever
  // AutoYMaxFromMaxPing gives nothing or less.
  if (IsYAutoScale(page)) {
    std::optional<double> m;
    for (auto& c : Clusters()) {
      const TPingInfo& info = *c->PingInfo[page];
      if (c->Series[page].Visible && info.HasData) m = std::max(m.value_or(0.0), double(info.MaxPing));
    }
    const std::optional<int> y = AutoYMaxFromMaxPing(m);
    chart->LeftAxis().SetMinMax(0, y ? std::max(*y, kMinAutoYMax) : kMinAutoYMax);
  }
  program_->StartPage(page);
  ShowPageState(page);
}

void TMain::FinishStoppedPage(int page) {
  QScrollBar* scroll = page_[size_t(page)]->scroll;
  scroll->setEnabled(false);
  {
    QSignalBlocker block(scroll);
    scroll->setRange(0, 100);
    scroll->setValue(100);
  }
  scroll->setEnabled(true);
  ShowPageState(page);
}

// The button copies the action's text. The tab caption, chart, tree colours and actions are then
// refreshed to match the program's running state.
void TMain::ShowPageState(int page) {
  TChartPage& w = *page_[size_t(page)];
  const bool running = program_->PageRunning(page);
  w.action->setText(QUtf8(Msg(running ? TMsg::Stop : TMsg::Ping)));
  w.button->setText(w.action->text());
  pages_->setTabText(page, PageTabCaption(page, running));
  w.chart->RequestReplot();
  RefreshTreeLook(page);
  UpdateActions();
}

void TMain::SetPageDelay(int page, int comboIndex) {
  // An index outside DelayTable, such as -1 from a cleared combo, leaves the page's delay
  // unchanged.
  if (comboIndex < 0 || comboIndex >= int(DelayTable.size())) return;
  program_->SetPageDelay(page, DelayTable[size_t(comboIndex)]);
}

void TMain::BuildServerTrees() {
  // Trees and the clusters' node pointers are cleared together, before treeNodes_, so no cluster
  // keeps a pointer into a cleared tree.
  for (TChartPage* w : page_) w->tree->clear();
  for (auto& c : Clusters()) {
    for (int p = 0; p < kPageCount; ++p) c->TreeNodes[p] = nullptr;
  }
  treeNodes_.clear();
  for (auto& c : Clusters()) {
    for (int p = 0; p < kPageCount; ++p) {
      TXPCheckTreeView* tree = page_[size_t(p)]->tree;
      QTreeWidgetItem* root =
          tree->AddNode(nullptr, QString::fromStdString(c->Name), c->Series[p].Visible ? 2 : 1, c->Index);
      tree->AddNode(root, QString::fromStdString(c->Place), 0, -1);
      tree->AddNode(root, QString::fromStdString(c->Address), 0, -1);
      treeNodes_.push_back(tree->NodeFor(root));
      // The cluster keeps a raw pointer; the node object itself stays held in treeNodes_ until the
      // next rebuild clears it.
      c->TreeNodes[p] = treeNodes_.back().get();
    }
  }
  for (int p = 0; p < kPageCount; ++p) {
    TXPCheckTreeView* tree = page_[size_t(p)]->tree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      // Each tree scrolls its first checked cluster to the top, then its colours are refreshed.
      if (TCustomCheckTreeView::State(tree->topLevelItem(i)) == 2) {
        tree->scrollToItem(tree->topLevelItem(i), QAbstractItemView::PositionAtTop);
        break;
      }
    }
    RefreshTreeLook(p);
  }
}

void TMain::RefreshTreeLook(int page) {
  if (page < 0 || page >= kPageCount) return;
  TXPCheckTreeView* tree = page_[size_t(page)]->tree;
  const bool running = PageRunning(page);
  // A look without a colour resets the foreground role to the view default instead of leaving the
  // previous colour.
  auto paint = [&](QTreeWidgetItem* node, const TNodeLook& look) {
    QFont f = tree->font();
    f.setBold(look.bold);
    node->setFont(0, f);
    if (look.colour)
      node->setForeground(0, *look.colour);
    else
      node->setData(0, Qt::ForegroundRole, QVariant());
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = tree->topLevelItem(i);
    const TCluster* c = ClusterOf(node);
    const size_t ci = c ? size_t(c->Index) : 0;
    // Nodes that are not clusters, or whose index is past the program's cluster list, get colour
    // 0.
    const TColor colour = c && ci < program_->ClusterList().size() ? program_->ClusterList()[ci].Color[0] : 0;
    paint(node, ServerNodeLook(c != nullptr, TCustomCheckTreeView::State(node) == 2, running, colour));
    // Child rows always use the look for non-cluster nodes, changing only with the running state.
    for (int k = 0; k < node->childCount(); ++k)
      paint(node->child(k), ServerNodeLook(false, false, running, 0));
  }
  tree->viewport()->update();
}

void TMain::TreeStateChange(int page, QTreeWidgetItem* node, int newState) {
  // A node already at state 0 that stays at 0 raises nothing, and child rows without a cluster are
  // ignored.
  if (TCustomCheckTreeView::State(node) == 0 && newState == 0) return;
  TCluster* c = ClusterOf(node);
  if (!c) return;
  bool emptied = false;
  // emptied is set by the program when this change leaves the page with no shown cluster.
  program_->SetClusterShown(page, c->Index, newState == 2, &emptied);
  page_[size_t(page)]->chart->RequestReplot();
  // The overall page lost its last cluster: it stops as if the user pressed Stop.
  if (emptied) FinishStoppedPage(page);
  RefreshTreeLook(page);
  UpdateActions();
}

void TMain::TreeStateChanging(int page, QTreeWidgetItem* node, int newState, bool& allow) {
  if (!ClusterOf(node)) return;
  // Checking a cluster first drops every checked cluster on the page to state 1. Its notifications
  // are silenced, so the page shows one cluster at a time.
  if (newState != 2) {
    allow = false;  // a graph page is never left without its cluster
    return;
  }
  UncheckPageClusters(page);
}

void TMain::UncheckPageClusters(int page) {
  if (page < 0 || page >= kPageCount) return;
  TXPCheckTreeView* tree = page_[size_t(page)]->tree;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = tree->topLevelItem(i);
    // SetStateSilently changes the state without going back through TreeStateChanging or
    // TreeStateChange.
    if (TCustomCheckTreeView::State(node) == 2) tree->SetStateSilently(node, 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Live results

void TMain::ShowPingCounters(int clusterIndex, int page) {
  // Counters are shown only for the page the user is looking at; results for hidden pages are
  // dropped here.
  if (page == ActivePage()) program_->ShowCounters(clusterIndex, page);
}

void TMain::SetAutoYMax(int page, int value) {
  TChartAxis& left = page_[size_t(page)]->chart->LeftAxis();
  // Values below kMinAutoYMax are raised to it. The chart is replotted only when the maximum
  // actually changes, not on every result.
  value = std::max(value, kMinAutoYMax);
  if (left.Maximum() != value) {
    left.SetMaximum(value);
    page_[size_t(page)]->chart->RequestReplot();
  }
}

void TMain::OnPingResult(int clusterIndex, int page) {
  // Only results for the active page rescale and show. The range check also guards the PingInfo
  // and page_ indexing below.
  if (page != ActivePage() || page < 0 || page >= kPageCount) return;
  if (clusterIndex < 0 || clusterIndex >= int(Clusters().size())) return;
  TCluster& cluster = *Clusters()[size_t(clusterIndex)];
  if (IsYAutoScale(page)) {
    // Graph pages scale by this cluster's fast average and last ping. Page 0 instead gathers a
    // sample from every visible cluster that has sent probes.
    if (page > 0) {
      const TPingInfo& info = *cluster.PingInfo[page];
      if (info.HasData) SetAutoYMax(page, AutoYMaxGraph(info.FastAverage, info.LastPing));
    } else {
      std::vector<TAutoYSample> samples;
      samples.reserve(Clusters().size());
      for (auto& c : Clusters()) {
        const TPingInfo& info = *c->PingInfo[0];
        // A cluster whose statistics were just reset has no sample to scale by: its last
        // ping then stands at the time-out and would throw the axis up to it.
        if (c->Series[0].Visible && info.HasData && info.Sent > 0)
          samples.push_back({info.FastAverage, double(info.LastPing)});
      }
      // The ping timeout is passed as the limit. With no result, the axis keeps its current
      // maximum.
      if (auto y = AutoYMaxOverall(samples, ProgramSettings.PingTimeout.load())) SetAutoYMax(0, *y);
    }
  }
  program_->ShowResult(clusterIndex, page);
}

void TMain::RetellStatusPanels() { program_->RetellStatusPanels(ActivePage()); }

// On page 0, panels 0 and 1 list each cluster's sent or lost count when above zero, joined by
// CRLF. On other pages, a non-empty panel 2 gets a fixed hint. An empty string means no hint. The
// reported area is grown by 3 pixels on each side.
QString TMain::StatusHint(const QPoint& pos, QRect* area) const {
  const int page = ActivePage();
  if (page == 0) {
    for (int panel = 0; panel < 2; ++panel) {
      const QRect r = sBar_->PanelRect(panel);
      if (!r.contains(pos)) continue;
      QStringList lines;
      for (const auto& c : Clusters()) {
        const int count = panel == 0 ? c->PingInfo[0]->Sent : c->PingInfo[0]->Lost;
        if (count > 0)
          lines << QString::fromStdString(c->Name) + QStringLiteral(": ") + QString::number(count);
      }
      if (area) *area = r.adjusted(-3, -3, 3, 3);
      return lines.join(QStringLiteral("\r\n"));
    }
    return {};
  }
  if (page >= 1 && page < kPageCount && sBar_->Panels().Count() > 2 && sBar_->PanelRect(2).contains(pos) &&
      !sBar_->Panels()[2].Text().isEmpty()) {
    if (area) *area = sBar_->PanelRect(2).adjusted(-3, -3, 3, 3);
    return QUtf8(Msg(TMsg::StatusHintOverall));
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Axes

bool TMain::IsYAutoScale(int page) const { return ProgramSettings.YScales[size_t(std::clamp(page, 0, 5))]; }
// These readers clamp with 0..5 rather than kPageCount-1.
int TMain::YFixedMax(int page) const {
  return ProgramSettings.UserYScaleInterval[size_t(std::clamp(page, 0, 5))];
}
int TMain::XSpanIndex(int page) const { return ProgramSettings.XScales[size_t(std::clamp(page, 0, 5))]; }

int TMain::XSpanSeconds(int page) const {
  const size_t p = size_t(std::clamp(page, 0, 5));
  const int index = ProgramSettings.XScales[p];
  // For the user span, unit 0 has a floor of 5 and the others a floor of 1. With unit 1 and
  // interval 3, value is 3 and per is 60. The cap 2147483647/60 = 35791394 keeps the scaled
  // seconds within int. An interval of 0 with unit 0 becomes 5.
  if (index < 0) {
    // A pasted or hand-edited value may be 0, negative or huge: keep a usable window.
    const uint8_t unit = ProgramSettings.UserXScaleAbbr[p];
    int64_t value = std::max<int64_t>(ProgramSettings.UserXScaleInterval[p], unit == 0 ? 5 : 1);
    const int64_t per = unit == 1 ? 60 : unit == 2 ? 3600 : 1;
    value = std::min<int64_t>(value, 2147483647 / per);
    return ToSeconds(value, unit);
  }
  // The settings reader allows only 0..9; anything else is the default preset.
  return XSpanPresetSeconds(index <= 9 ? index : 1);
}

// This acts on the active page. Turning autoscale on leaves the axis as it is until the next
// result or scroll rescales it.
void TMain::SetYAutoScale(bool automatic) {
  const int page = ActivePage();
  if (page < 0 || page >= kPageCount) return;
  ProgramSettings.YScales[size_t(page)] = automatic;
  if (!automatic) {
    page_[size_t(page)]->chart->LeftAxis().SetMinMax(0, YFixedMax(page));
    page_[size_t(page)]->chart->RequestReplot();
  }
}

void TMain::SetXSpan(int index) {
  const int page = ActivePage();
  if (page < 0 || page >= kPageCount) return;
  ProgramSettings.XScales[size_t(page)] = index;
  TChartAxis& bottom = page_[size_t(page)]->chart->BottomAxis();
  // The left edge of the window stays fixed; only the right edge moves to the new span.
  bottom.SetMaximum(bottom.Minimum() + XSpanSeconds(page) * kOneSecond);
  page_[size_t(page)]->chart->RequestReplot();
}

void TMain::ScrollTimeWindow(int page) {
  if (page < 0 || page >= kPageCount) return;
  TChartView* chart = page_[size_t(page)]->chart;
  QScrollBar* bar = page_[size_t(page)]->scroll;
  const TAxisRange axis{chart->BottomAxis().Minimum(), chart->BottomAxis().Maximum()};
  // The helper places the window from the bar position, the data extent and the span. With no
  // result, the x axis is left unchanged.
  if (auto r = tv::ScrollTimeWindow(axis, chart->MinXValue(), chart->MaxXValue(), XSpanSeconds(page),
                                    bar->value(), bar->maximum())) {
    chart->BottomAxis().SetMinMax(r->lo, r->hi);
  }
  if (IsYAutoScale(page)) {
    std::optional<double> m;
    for (auto& c : Clusters()) {
      const TPingInfo& info = *c->PingInfo[page];
      if (c->Series[page].Visible && info.HasData) m = std::max(m.value_or(0.0), double(info.MaxPing));
    }
    // Unlike starting a page, an empty result here leaves the y maximum untouched.
    if (auto y = AutoYMaxFromMaxPing(m)) chart->LeftAxis().SetMaximum(std::max(*y, kMinAutoYMax));
  }
  chart->RequestReplot();
}

void TMain::ResetPageStatistics() {
  const int p = ActivePage();
  if (p < 0 || p >= kPageCount) return;
  // After the program clears the statistics, the tree is repainted and both axes restart as on a
  // first start: time from now, y from 0.
  program_->ResetStatistics(p);
  page_[size_t(p)]->tree->viewport()->update();
  const TDateTime now = Now();
  TChartView* chart = page_[size_t(p)]->chart;
  chart->LeftAxis().SetMinMax(0, IsYAutoScale(p) ? kMinAutoYMax : YFixedMax(p));
  chart->BottomAxis().SetMinMax(now, now + XSpanSeconds(p) * kOneSecond);
  chart->RequestReplot();
}

}  // namespace tv

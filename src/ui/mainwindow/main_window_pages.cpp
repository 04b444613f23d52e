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

namespace tv {

namespace {

QString Qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

bool TMain::PageRunning(int page) const {
  return page >= 0 && page < kPageCount && page_[size_t(page)].running;
}

void TMain::StartClusterOnPage(TCluster& c, int page) {
  c.PingThreads[page]->Interval = ProgramSettings.Delays[size_t(page)].load();
  c.PingThreads[page]->Start();
  if (page > 0 && ProgramSettings.TracerListEnable[size_t(page)]) {
    c.Tracers[page]->Interval = ProgramSettings.Delays[size_t(page)].load();
    c.Tracers[page]->Start();
    c.DnsThreads[page]->Restart();
  }
}

void TMain::StopClusterOnPage(TCluster& c, int page) {
  c.PingThreads[page]->Stop();
  if (page > 0) {
    if (!c.Tracers[page]->IsSuspended()) c.Tracers[page]->Stop();
    if (!c.DnsThreads[page]->IsSuspended()) c.DnsThreads[page]->Stop();
  }
}

void TMain::TogglePagePinging(int page) {
  if (page < 0 || page >= kPageCount) return;
  TPageWidgets& w = page_[size_t(page)];
  const int span = XSpanSeconds(page);
  TChartView* chart = w.chart;
  if (!chart->AxesVisible()) {
    const TDateTime now = Now();
    chart->LeftAxis().SetMinMax(0, IsYAutoScale(page) ? kMinAutoYMax : YFixedMax(page));
    chart->BottomAxis().SetMinMax(now, now + span * kOneSecond);
    chart->SetAxesVisible(true);
  }
  if (w.running) {
    for (auto& c : clusters_) {
      if (!c->Series[page].Visible) continue;
      StopClusterOnPage(*c, page);
      if (page > 0) break;  // a graph page follows one cluster
    }
    w.scroll->setEnabled(false);
    {
      QSignalBlocker block(w.scroll);
      w.scroll->setRange(0, 100);
      w.scroll->setValue(100);
    }
    w.scroll->setEnabled(true);
    w.running = false;
  } else {
    w.scroll->setEnabled(false);
    if (IsYAutoScale(page)) {
      std::optional<double> m;
      for (auto& c : clusters_) {
        const TPingInfo& info = *c->PingInfo[page];
        if (c->Series[page].Visible && info.HasData) m = std::max(m.value_or(0.0), double(info.MaxPing));
      }
      const std::optional<int> y = AutoYMaxFromMaxPing(m);
      chart->LeftAxis().SetMinMax(0, y ? std::max(*y, kMinAutoYMax) : kMinAutoYMax);
    }
    for (auto& c : clusters_) {
      if (!c->Series[page].Visible) continue;
      StartClusterOnPage(*c, page);
      if (page > 0 && ProgramSettings.TracerListEnable[size_t(page)]) break;
    }
    w.running = true;
  }
  w.action->setText(Qs(Msg(w.running ? TMsg::Stop : TMsg::Ping)));
  w.button->setText(w.action->text());
  pages_->setTabText(page, PageTabCaption(page, w.running));
  chart->RequestReplot();
  RefreshTreeLook(page);
  UpdateActions();
}

void TMain::SetPageDelay(int page, int comboIndex) {
  if (page < 0 || page >= kPageCount || comboIndex < 0 || comboIndex >= int(DelayTable.size())) return;
  const int32_t ms = DelayTable[size_t(comboIndex)];
  ProgramSettings.Delays[size_t(page)] = ms;
  for (auto& c : clusters_) {
    if (!c->Series[page].Visible) continue;
    c->PingThreads[page]->Interval = ms;
    if (page > 0) c->Tracers[page]->Interval = ms;
  }
}

void TMain::BuildServerTrees() {
  for (auto& w : page_) w.tree->clear();
  for (auto& c : clusters_) {
    for (int p = 0; p < kPageCount; ++p) c->TreeNodes[p] = nullptr;
  }
  treeNodes_.clear();
  for (auto& c : clusters_) {
    for (int p = 0; p < kPageCount; ++p) {
      TXPCheckTreeView* tree = page_[size_t(p)].tree;
      QTreeWidgetItem* root =
          tree->AddNode(nullptr, QString::fromStdString(c->Name), c->Series[p].Visible ? 2 : 1, c->Index);
      tree->AddNode(root, QString::fromStdString(c->Place), 0, -1);
      tree->AddNode(root, QString::fromStdString(c->Address), 0, -1);
      treeNodes_.push_back(tree->NodeFor(root));
      c->TreeNodes[p] = treeNodes_.back().get();
    }
  }
  for (int p = 0; p < kPageCount; ++p) {
    TXPCheckTreeView* tree = page_[size_t(p)].tree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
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
  TXPCheckTreeView* tree = page_[size_t(page)].tree;
  const bool running = page_[size_t(page)].running;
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
    const TColor colour = c && ci < clusterList_.size() ? clusterList_[ci].Color[0] : 0;
    paint(node, ServerNodeLook(c != nullptr, TCustomCheckTreeView::State(node) == 2, running, colour));
    for (int k = 0; k < node->childCount(); ++k)
      paint(node->child(k), ServerNodeLook(false, false, running, 0));
  }
  tree->viewport()->update();
}

void TMain::TreeStateChange(int page, QTreeWidgetItem* node, int newState) {
  if (TCustomCheckTreeView::State(node) == 0 && newState == 0) return;
  TCluster* c = ClusterOf(node);
  if (!c) return;
  const bool checked = newState == 2;
  c->Series[page].SetVisible(checked);
  page_[size_t(page)].chart->RequestReplot();
  if (page == 0) {
    if (page_[0].running) {
      if (checked) {
        c->PingThreads[0]->Interval = ProgramSettings.Delays[0].load();
        c->PingThreads[0]->Start();
      } else {
        c->PingThreads[0]->Stop();
      }
      if (CheckedClusterCount(0) == 0) TogglePagePinging(0);
    }
  } else if (checked) {
    if (page_[size_t(page)].running) {
      StartClusterOnPage(*c, page);
    } else if (page_[size_t(page)].tracer) {
      page_[size_t(page)].tracer->Clear();
    }
  }
  RefreshTreeLook(page);
  UpdateActions();
}

void TMain::TreeStateChanging(int page, QTreeWidgetItem* node, int newState, bool& allow) {
  if (!ClusterOf(node)) return;
  if (newState != 2) {
    allow = false;  // a graph page is never left without its cluster
    return;
  }
  UncheckPageClusters(page);
}

void TMain::UncheckPageClusters(int page) {
  if (page < 0 || page >= kPageCount) return;
  for (auto& c : clusters_) {
    QTreeWidgetItem* node = nullptr;
    TXPCheckTreeView* tree = page_[size_t(page)].tree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      if (TCustomCheckTreeView::ImageIndex(tree->topLevelItem(i)) == c->Index) node = tree->topLevelItem(i);
    }
    if (!node || TCustomCheckTreeView::State(node) != 2) continue;
    if (page_[size_t(page)].running) StopClusterOnPage(*c, page);
    tree->SetStateSilently(node, 1);
    c->Series[page].SetVisible(false);
  }
}

// ---------------------------------------------------------------------------------------------
// Live results

void TMain::ShowPingCounters(int clusterIndex, int page) {
  if (page != ActivePage() || page < 0 || page >= kPageCount) return;
  int sent = 0;
  int lost = 0;
  if (page == 0) {
    for (auto& c : clusters_) {
      if (!c->Series[0].Visible) continue;
      sent += c->PingInfo[0]->Sent;
      lost += c->PingInfo[0]->Lost;
    }
  } else if (clusterIndex >= 0 && clusterIndex < int(clusters_.size())) {
    sent = clusters_[size_t(clusterIndex)]->PingInfo[page]->Sent;
    lost = clusters_[size_t(clusterIndex)]->PingInfo[page]->Lost;
  }
  panelsText_->SetText(0, std::to_string(sent));
  panelsText_->SetText(1, std::to_string(lost));
}

void TMain::SetAutoYMax(int page, int value) {
  TChartAxis& left = page_[size_t(page)].chart->LeftAxis();
  value = std::max(value, kMinAutoYMax);
  if (left.Maximum() != value) {
    left.SetMaximum(value);
    page_[size_t(page)].chart->RequestReplot();
  }
}

void TMain::OnPingResult(int clusterIndex, int page) {
  if (page != ActivePage() || page < 0 || page >= kPageCount) return;
  if (clusterIndex < 0 || clusterIndex >= int(clusters_.size())) return;
  TCluster& cluster = *clusters_[size_t(clusterIndex)];
  const int window = cluster.PingInfo[page]->WindowLength();
  if (IsYAutoScale(page)) {
    if (page > 0) {
      const TPingInfo& info = *cluster.PingInfo[page];
      if (info.HasData) SetAutoYMax(page, AutoYMaxGraph(info.FastAverage, info.LastPing));
    } else {
      std::vector<TAutoYSample> samples;
      for (auto& c : clusters_) {
        const TPingInfo& info = *c->PingInfo[0];
        if (c->Series[0].Visible && info.HasData)
          samples.push_back({info.FastAverage, double(info.LastPing)});
      }
      if (auto y = AutoYMaxOverall(samples, ProgramSettings.PingTimeout.load())) SetAutoYMax(0, *y);
    }
  }
  if (page == 0 && metricInfo_) {
    lvAllMetric_->BeginUpdate();
    for (auto& c : clusters_) {
      const TPingInfo& info = *c->PingInfo[0];
      if (c->Series[0].Visible) {
        if (info.Sent - info.Lost > window) {
          metricInfo_->Update(c->Index, info.Online, info.Average, info.Uniformity, info.Density);
        } else {
          metricInfo_->Show(c->Index);
        }
      } else if (metricInfo_->IsShown(c->Index)) {
        metricInfo_->Hide(c->Index);
      }
    }
    lvAllMetric_->EndUpdate();
  }
  panelsText_->SetText(2, PageStatusText(page, clusterIndex));
}

std::string TMain::PageStatusText(int page, int clusterIndex) const {
  if (page > 0) {
    if (clusterIndex < 0 || clusterIndex >= int(clusters_.size())) return {};
    const TCluster& cluster = *clusters_[size_t(clusterIndex)];
    const TPingInfo& info = *cluster.PingInfo[page];
    return GraphStatusText({cluster.Name, info.Sent - info.Lost, info.WindowLength(), info.Average,
                            info.Uniformity, info.Density, info.Online});
  }
  std::vector<TOverallEntry> entries;
  int window = clusterIndex >= 0 && clusterIndex < int(clusters_.size())
                   ? clusters_[size_t(clusterIndex)]->PingInfo[0]->WindowLength()
                   : -1;
  for (auto& c : clusters_) {
    if (!c->Series[0].Visible) continue;
    const TPingInfo& info = *c->PingInfo[0];
    if (window < 0) window = info.WindowLength();
    entries.push_back({c->Name, info.Sent - info.Lost, info.Average});
  }
  return OverallStatusText(entries, std::max(window, 0));
}

void TMain::RetellStatusPanels() {
  if (!panelsText_) return;
  for (int p = 0; p < kPageCount; ++p) {
    // Only pages that have shown a result have a text to tell again.
    if (panelsText_->RawText(p, 2).empty()) continue;
    int followed = -1;
    for (auto& c : clusters_) {
      if (c->Series[p].Visible) {
        followed = c->Index;
        break;
      }
    }
    panelsText_->SetPageText(p, 2, PageStatusText(p, followed));
  }
  const int active = ActivePage();
  if (active >= 0 && active < kPageCount) panelsText_->Show(active);
}

QString TMain::StatusHint(const QPoint& pos, QRect* area) const {
  const int page = ActivePage();
  if (page == 0) {
    for (int panel = 0; panel < 2; ++panel) {
      const QRect r = sBar_->PanelRect(panel);
      if (!r.contains(pos)) continue;
      QStringList lines;
      for (const auto& c : clusters_) {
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
    return Qs(Msg(TMsg::StatusHintOverall));
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// Axes

bool TMain::IsYAutoScale(int page) const { return ProgramSettings.YScales[size_t(std::clamp(page, 0, 5))]; }
int TMain::YFixedMax(int page) const {
  return ProgramSettings.UserYScaleInterval[size_t(std::clamp(page, 0, 5))];
}
int TMain::XSpanIndex(int page) const { return ProgramSettings.XScales[size_t(std::clamp(page, 0, 5))]; }

int TMain::XSpanSeconds(int page) const {
  const size_t p = size_t(std::clamp(page, 0, 5));
  const int index = ProgramSettings.XScales[p];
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

void TMain::SetYAutoScale(bool automatic) {
  const int page = ActivePage();
  if (page < 0 || page >= kPageCount) return;
  ProgramSettings.YScales[size_t(page)] = automatic;
  if (!automatic) {
    page_[size_t(page)].chart->LeftAxis().SetMinMax(0, YFixedMax(page));
    page_[size_t(page)].chart->RequestReplot();
  }
}

void TMain::SetXSpan(int index) {
  const int page = ActivePage();
  if (page < 0 || page >= kPageCount) return;
  ProgramSettings.XScales[size_t(page)] = index;
  TChartAxis& bottom = page_[size_t(page)].chart->BottomAxis();
  bottom.SetMaximum(bottom.Minimum() + XSpanSeconds(page) * kOneSecond);
  page_[size_t(page)].chart->RequestReplot();
}

void TMain::ScrollTimeWindow(int page) {
  if (page < 0 || page >= kPageCount) return;
  TChartView* chart = page_[size_t(page)].chart;
  QScrollBar* bar = page_[size_t(page)].scroll;
  const TAxisRange axis{chart->BottomAxis().Minimum(), chart->BottomAxis().Maximum()};
  if (auto r = tv::ScrollTimeWindow(axis, chart->MinXValue(), chart->MaxXValue(), XSpanSeconds(page),
                                    bar->value(), bar->maximum())) {
    chart->BottomAxis().SetMinMax(r->lo, r->hi);
  }
  if (IsYAutoScale(page)) {
    std::optional<double> m;
    for (auto& c : clusters_) {
      const TPingInfo& info = *c->PingInfo[page];
      if (c->Series[page].Visible && info.HasData) m = std::max(m.value_or(0.0), double(info.MaxPing));
    }
    if (auto y = AutoYMaxFromMaxPing(m)) chart->LeftAxis().SetMaximum(std::max(*y, kMinAutoYMax));
  }
  chart->RequestReplot();
}

void TMain::ResetPageStatistics() {
  const int p = ActivePage();
  if (p < 0 || p >= kPageCount) return;
  for (auto& c : clusters_) {
    const bool running = c->Series[p].Visible && !c->PingThreads[p]->IsSuspended();
    if (running) c->PingThreads[p]->Stop();
    c->Series[p].Clear();
    c->PingInfo[p]->Reset();
    c->ClearTreeNode(p);
    if (running) c->PingThreads[p]->Start();
  }
  page_[size_t(p)].tree->viewport()->update();
  const TDateTime now = Now();
  TChartView* chart = page_[size_t(p)].chart;
  chart->LeftAxis().SetMinMax(0, IsYAutoScale(p) ? kMinAutoYMax : YFixedMax(p));
  chart->BottomAxis().SetMinMax(now, now + XSpanSeconds(p) * kOneSecond);
  chart->RequestReplot();
  if (p == 0) {
    if (metricInfo_) metricInfo_->Clear();
    if (messInfo_) messInfo_->Clear();
  } else {
    for (auto& c : clusters_) {
      c->Tracers[p]->Restart();
      if (c->DnsThreads[p]->IsSuspended()) {
        c->HopLists[p]->Clear();
      } else {
        c->DnsThreads[p]->Stop();
        c->HopLists[p]->Clear();
        c->DnsThreads[p]->Restart();
      }
    }
  }
}

}  // namespace tv

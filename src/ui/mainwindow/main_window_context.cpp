// The popup menus' commands: copies to the clipboard, the chart screenshot, the per-cluster
// reset, selecting every cluster of the overall page, a graph page's route tracing and name
// lookups, and the enable rules.
#include <QAction>
#include <QMenu>
#include <QTabWidget>

#include "settings/language.h"
#include "ui/chart_axis_math.h"
#include "ui/mainwindow/main_window.h"
#include "ui/popup_rules.h"

namespace tv {

QAction* TMain::ActionNamed(const char* name) const {
  return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

void TMain::WireContextActions() {
  auto on = [this](const char* name, auto handler) {
    if (QAction* a = ActionNamed(name)) connect(a, &QAction::triggered, this, handler);
  };
  on("aPMGetScreenshort", [this] { PageChart(ActivePage())->CopyScreenshot(); });
  on("aPMGetTracingData", [this] {
    if (TListView* hops = PageTracerView(ActivePage())) hops->CopyAllRows();
  });
  on("aPMGetCurrentTrace", [this] {
    if (TListView* hops = PageTracerView(ActivePage())) hops->CopySelectedRow();
  });
  on("aPMGetErrorsData", [this] { lvAllMess_->CopyAllRows(); });
  on("aPMGetCurrentError", [this] { lvAllMess_->CopySelectedRow(); });
  on("aPMClearErrorList", [this] {
    if (MessInfo()) MessInfo()->Clear();
  });
  on("aPMCopyStatusData", [this] { sBar_->CopyPanelText(2); });
  on("aPMFullExpand", [this] { PageTreeView(ActivePage())->expandAll(); });
  on("aPMFullCollapse", [this] { PageTreeView(ActivePage())->collapseAll(); });
  on("aPMGetServerData", [this] { PageTreeView(ActivePage())->CopyClusterAt(treeMenuPos_); });
  on("aPMClearServerData", [this] { ResetClusterAt(treeMenuPos_); });
  on("aPMXScaleSettings", [this] { ExecXScaleDialog(); });
  on("aPMYScaleSettings", [this] { ExecYScaleDialog(); });
  on("aPMCheckAll", [this] { SetAllOverallClusters(true); });
  on("aPMUnCheckAll", [this] { SetAllOverallClusters(false); });
  on("aPMTracing", [this](bool checked) {
    const int p = ActivePage();
    if (p < 1 || p >= kPageCount) return;
    program_->SetRouteTracing(p, checked);
  });
  on("aPMGetDNS", [this](bool checked) {
    const int p = ActivePage();
    if (p >= 1 && p < kPageCount) ProgramSettings.TracerGetDns[size_t(p)] = checked;
  });
  connect(pmTracerList_, &QMenu::aboutToShow, this, [this] { ShowTracerSwitches(); });
  for (QMenu* m : {pmPlotter_, pmServerList_, pmTracerList_, pmErrorList_, pmStatusPanel_})
    connect(m, &QMenu::aboutToShow, this, [this] { UpdatePopupActions(); });
}

void TMain::ShowTracerSwitches() {
  const int p = ActivePage();
  if (p < 1 || p >= kPageCount) return;
  // A running page shows what its tracer does; a stopped one what it will do when started.
  const bool running = PageRunning(p);
  ActionNamed("aPMTracing")
      ->setChecked(running ? program_->TracingRuns(p) : ProgramSettings.TracerListEnable[size_t(p)]);
  // The lookups also stop with the tracer; the mark is the page's own switch, so that a click
  // on it turns that switch the way the user reads it.
  ActionNamed("aPMGetDNS")->setChecked(ProgramSettings.TracerGetDns[size_t(p)].load());
}

void TMain::UpdatePopupActions() {
  TPopupState s;
  s.ActivePage = ActivePage();
  if (TListView* hops = PageTracerView(s.ActivePage)) {
    s.HopRows = hops->topLevelItemCount();
    s.HopRowSelected = hops->HasSelectedRow();
  }
  s.ErrorRows = lvAllMess_->Count();
  s.ErrorRowSelected = lvAllMess_->HasSelectedRow();
  s.ClusterCount = int(Clusters().size());
  s.StatusTextEmpty = sBar_->Panels().Count() < 3 || sBar_->Panels()[2].Text().isEmpty();
  s.ActiveTreeNodes = PageTreeView(s.ActivePage)->topLevelItemCount();
  s.OverallTreeNodes = page_[0]->tree->topLevelItemCount();
  ApplyPopupRules(*this, s);
}

void TMain::ResetClusterAt(const QPoint& viewportPos) {
  const int p = ActivePage();
  if (p < 0 || p >= kPageCount) return;
  TXPCheckTreeView* tree = PageTreeView(p);
  const TCluster* c = ClusterOf(tree->ClusterNodeAt(viewportPos));
  if (!c) return;
  const bool resetAxes = program_->ResetClusterStatistics(p, c->Index);
  tree->viewport()->update();
  TChartView* chart = PageChart(p);
  if (resetAxes) {
    const TDateTime now = Now();
    chart->LeftAxis().SetMinMax(0, IsYAutoScale(p) ? kMinAutoYMax : YFixedMax(p));
    chart->BottomAxis().SetMinMax(now, now + XSpanSeconds(p) * kOneSecond);
  }
  chart->RequestReplot();
}

void TMain::SetAllOverallClusters(bool shown) {
  if (ActivePage() != 0) return;
  TClusterSwitches sw;
  sw.SetShown = [this](int cluster, bool on) { program_->SetOverallClusterShown(cluster, on); };
  // The program starts and stops the threads with the shown flag while the page runs.
  sw.Start = [](int) {};
  sw.Stop = [](int) {};
  TXPCheckTreeView* tree = page_[0]->tree;
  const bool running = PageRunning(0);
  if (shown) {
    CheckAllClusters(*tree, running, sw);
  } else if (UncheckAllClusters(*tree, running, sw)) {
    TogglePagePinging(0);
  }
  page_[0]->chart->RequestReplot();
  RefreshTreeLook(0);
  UpdateActions();
}

}  // namespace tv

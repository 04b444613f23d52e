#pragma once
// A page with a chart: the overall page and the five graph pages share the server tree on the
// left with the interval and the start button below it, the chart with its time scroll bar, and
// the four series templates a cluster copies. TOverallPage (overall_page.h) and TGraphPage
// (graph_page.h) add their lists.

#include <QWidget>
#include <array>

#include "settings/settings_model.h"
#include "ui/chart_view.h"
#include "ui/check_tree_view.h"
#include "ui/list_view.h"
#include "ui/mainwindow/pane_splitter.h"

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace tv {

// Object names per page: overall page first, then graph pages 1..5.
QString PageObjectName(int page, const char* overall, const char* graphPrefix, const char* graphSuffix = "");

// Every column keeps the width the user gave it, the last one too, so that it is saved as set.
void KeepLastColumnWidth(TListView* list);

class TChartPage : public QWidget {
 public:
  // window: the stored values whose pane sizes the page keeps.
  TChartPage(int page, TWindowState& window);

  const int Page;
  TPaneSplitter* vert = nullptr;  // the tree beside the chart
  TPaneSplitter* hor = nullptr;   // the chart above its list
  QWidget* left = nullptr;
  QWidget* graphPanel = nullptr;
  TChartView* chart = nullptr;
  TXPCheckTreeView* tree = nullptr;
  QScrollBar* scroll = nullptr;
  QPushButton* button = nullptr;
  QAction* action = nullptr;  // set by the window with its actions
  QLabel* intervalLabel = nullptr;
  QComboBox* delay = nullptr;
  TListView* tracer = nullptr;               // graph pages only
  std::array<TSeriesTemplate, 4> templates;  // Ping, Border, End, Error

  // Whether the page has been on screen in this run.
  bool WasShown() const { return wasShown_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool wasShown_ = false;
};

}  // namespace tv

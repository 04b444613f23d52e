#pragma once
// The overall page: every cluster on one chart, the metric table beside it and the message list
// below.

#include "ui/mainwindow/chart_page.h"

namespace tv {

class TOverallPage final : public TChartPage {
 public:
  explicit TOverallPage(TWindowState& window);

  TPaneSplitter* spAllMetric = nullptr;
  TListView* lvAllMetric = nullptr;
  TListView* lvAllMess = nullptr;
};

}  // namespace tv

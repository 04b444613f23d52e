#pragma once
// The overall page: every cluster on one chart, the metric table beside it and the message list
// below.

#include "ui/mainwindow/chart_page.h"
#include "ui/message_list_view.h"

namespace tv {

class TOverallPage final : public TChartPage {
 public:
  explicit TOverallPage(TWindowState& window);

  TPaneSplitter* spAllMetric = nullptr;
  TListView* lvAllMetric = nullptr;
  TMessageListView* lvAllMess = nullptr;
};

}  // namespace tv

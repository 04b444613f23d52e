#pragma once
// A graph page: one cluster on the chart and the hops of its route below.

#include "ui/mainwindow/chart_page.h"

namespace tv {

class TGraphPage final : public TChartPage {
 public:
  TGraphPage(int page, TWindowState& window);
};

}  // namespace tv

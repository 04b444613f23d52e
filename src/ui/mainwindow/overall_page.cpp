/*
 * Builds page 0 on top of TChartPage. The inherited chart panel and a five-column metric list
 * share a splitter, and the message list is added after that splitter in the inherited layout hor.
 * Only the first metric header is named here.
 */
#include "ui/mainwindow/overall_page.h"

#include <QHeaderView>

namespace tv {

namespace {

QString Name(const char* s) { return QString::fromLatin1(s); }

}  // namespace

TOverallPage::TOverallPage(TWindowState& window) : TChartPage(0, window) {
  // keptIndex 1 makes the metric list, the second pane added, the one whose width is kept in
  // window.MetricListWidth.
  spAllMetric = new TPaneSplitter(Qt::Horizontal, 1, &window.MetricListWidth);
  spAllMetric->addWidget(graphPanel);
  lvAllMetric = new TListView;
  lvAllMetric->setObjectName(Name("lvAllMetric"));
  lvAllMetric->setColumnCount(5);
  lvAllMetric->setHeaderLabels({Name("Cluster"), QString(), QString(), QString(), QString()});
  lvAllMetric->setMouseTracking(true);
  lvAllMetric->header()->setSectionsClickable(true);
  lvAllMetric->setSelectionMode(QAbstractItemView::SingleSelection);
  KeepLastColumnWidth(lvAllMetric);
  spAllMetric->addWidget(lvAllMetric);
  spAllMetric->setStretchFactor(0, 1);
  hor->addWidget(spAllMetric);
  lvAllMess = new TMessageListView;
  lvAllMess->setObjectName(Name("lvAllMess"));
  lvAllMess->setHeaderLabels({Name("Cluster"), Name("Time"), Name("IP"), Name("Code"), Name("Error")});
  lvAllMess->setContextMenuPolicy(Qt::CustomContextMenu);
  lvAllMess->header()->setStretchLastSection(false);
  hor->addWidget(lvAllMess);
  // Stretch 1 on the splitter gives it the space the message list does not need.
  hor->setStretchFactor(0, 1);
}

}  // namespace tv

/*
 * Adds a five-column tracer list to a chart page, placed after the graph panel in the same split.
 */
#include "ui/mainwindow/graph_page.h"

#include <QHeaderView>

namespace tv {

namespace {

QString Name(const char* s) { return QString::fromLatin1(s); }

}  // namespace

TGraphPage::TGraphPage(int page, TWindowState& window) : TChartPage(page, window) {
  hor->addWidget(graphPanel);
  tracer = new TListView;
  tracer->setObjectName(PageObjectName(page, "", "lvTracer"));
  tracer->setColumnCount(5);
  tracer->setHeaderLabels({Name("Hop"), Name("IP"), Name("DNS"), Name("Ping"), Name("Status")});
  tracer->setContextMenuPolicy(Qt::CustomContextMenu);
  KeepLastColumnWidth(tracer);
  hor->addWidget(tracer);
  // Extra space when the page grows goes to the graph panel, which is index 0.
  hor->setStretchFactor(0, 1);
}

}  // namespace tv

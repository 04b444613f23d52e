/*
 * Builds the widgets every chart page shares. These are a horizontal splitter holding the server
 * tree, with the interval box and start button below it, then a vertical splitter. A chart panel
 * holds the chart over its time scroll bar. Object names come from PageObjectName, so page 0 and
 * pages 1..5 follow different patterns. Each cluster copies the four series templates for its
 * ping, border, end and error series.
 */
#include "ui/mainwindow/chart_page.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace tv {

namespace {

QString Name(const char* s) { return QString::fromLatin1(s); }

}  // namespace

// Only records that the page has been shown; WasShown stays true from then on.
void TChartPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  wasShown_ = true;
}

// With stretching off, the last column keeps its set width instead of filling the rest of the
// header.
void KeepLastColumnWidth(TListView* list) { list->header()->setStretchLastSection(false); }

// Page 0 takes `overall` as it is. Page 3 with "tsGraph" gives "tsGraph3", and with prefix "" and
// suffix "pGraph" gives "3pGraph".
QString PageObjectName(int page, const char* overall, const char* graphPrefix, const char* graphSuffix) {
  if (page == 0) return Name(overall);
  return Name(graphPrefix) + QString::number(page) + Name(graphSuffix);
}

TChartPage::TChartPage(int page, TWindowState& window) : Page(page) {
  setObjectName(PageObjectName(page, "tsAllGraph", "tsGraph"));
  auto* sheetLayout = new QHBoxLayout(this);
  sheetLayout->setContentsMargins(0, 0, 0, 0);

  // Every page passes the same LeftPanelWidth field, so all pages share one stored tree width.
  vert = new TPaneSplitter(Qt::Horizontal, 0, &window.LeftPanelWidth, this);
  vert->setObjectName(PageObjectName(page, "spAllVert", "spVert"));
  sheetLayout->addWidget(vert);

  left = new QWidget;
  left->setObjectName(PageObjectName(page, "pAllLeft", "pLeft"));
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  tree = new TXPCheckTreeView(left);
  tree->setObjectName(PageObjectName(page, "tvAllServer", "tvServer"));
  tree->setHeaderHidden(true);
  tree->SetPropagateChecks(false);
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  // A focused node gets no highlight: the node colours carry the meaning.
  QPalette pal = tree->palette();
  pal.setColor(QPalette::Highlight, pal.color(QPalette::Base));
  pal.setColor(QPalette::HighlightedText, pal.color(QPalette::Text));
  tree->setPalette(pal);
  leftLayout->addWidget(tree, 1);
  auto* row = new QHBoxLayout;
  intervalLabel = new QLabel(left);
  intervalLabel->setObjectName(PageObjectName(page, "lAllInterval", "lInterval"));
  delay = new QComboBox(left);
  delay->setObjectName(PageObjectName(page, "cbAllDelay", "cbDelay"));
  delay->setMaxVisibleItems(12);
  row->addWidget(intervalLabel);
  row->addWidget(delay, 1);
  leftLayout->addLayout(row);
  button = new QPushButton(left);
  button->setObjectName(page == 4 ? Name("bping4") : PageObjectName(page, "bAllPing", "bPing"));
  leftLayout->addWidget(button);
  vert->addWidget(left);

  // The overall page keeps the message list's height, a graph page its chart's.
  hor = page == 0 ? new TPaneSplitter(Qt::Vertical, 1, &window.ErrorListHeight)
                  : new TPaneSplitter(Qt::Vertical, 0, &window.GraphHeight[size_t(page)]);
  hor->setObjectName(PageObjectName(page, "spAllHor", "spHor"));
  graphPanel = new QWidget;
  graphPanel->setObjectName(page == 0 ? Name("pAllGraph") : PageObjectName(page, "", "pGraph"));
  auto* graphLayout = new QVBoxLayout(graphPanel);
  graphLayout->setContentsMargins(0, 0, 0, 0);
  graphLayout->setSpacing(0);
  chart = new TChartView(graphPanel);
  chart->setObjectName(PageObjectName(page, "chAllGraph", "chGraph"));
  chart->setContextMenuPolicy(Qt::CustomContextMenu);
  chart->setMinimumSize(200, 120);
  graphLayout->addWidget(chart, 1);
  scroll = new QScrollBar(Qt::Horizontal, graphPanel);
  scroll->setObjectName(PageObjectName(page, "hAllScroll", "hScroll"));
  // The bar starts at its right end, 100 of 0..100.
  scroll->setRange(0, 100);
  scroll->setValue(100);
  graphLayout->addWidget(scroll);

  vert->addWidget(hor);
  // Stretch factor 1 on pane 1 gives any extra width to the right-hand splitter, so the tree keeps
  // its width as the window resizes.
  vert->setStretchFactor(1, 1);

  // Templates of the four series roles a cluster copies.
  const QString prefix = page == 0 ? Name("sAllTemplate") : Name("sTemplate") + QString::number(page);
  // Titles are the prefix plus the role, e.g. "sTemplate2Ping" on page 2 and "sAllTemplatePing" on
  // the overall page. Each tag equals the template's index, and only the overall page's ping
  // series shows in the legend.
  templates[0] = {.kind = TSeriesKind::InvertedStairsLine,
                  .title = prefix + Name("Ping"),
                  .colour = QColor(255, 0, 0),
                  .pointMarks = true,
                  .markSize = 2,
                  .showInLegend = page == 0,
                  .tag = 0,
                  .marksFont = {}};
  templates[1] = {.kind = TSeriesKind::DottedLine,
                  .title = prefix + Name("Border"),
                  .colour = QColor(255, 0, 0),
                  .pointMarks = false,
                  .markSize = 2,
                  .showInLegend = false,
                  .tag = 1,
                  .marksFont = {}};
  templates[2] = {.kind = TSeriesKind::MarkedPoint,
                  .title = prefix + Name("End"),
                  .colour = QColor(255, 0, 0),
                  .pointMarks = true,
                  .markSize = 2,
                  .showInLegend = false,
                  .tag = 2,
                  .marksFont = {}};
  // The error series is a lighter red area in the same inverted-stairs shape as the ping line.
  templates[3] = {.kind = TSeriesKind::InvertedStairsArea,
                  .title = prefix + Name("Error"),
                  .colour = QColor(255, 150, 150),
                  .pointMarks = false,
                  .markSize = 2,
                  .showInLegend = false,
                  .tag = 3,
                  .marksFont = {}};
}

}  // namespace tv

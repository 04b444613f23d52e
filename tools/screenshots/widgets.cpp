// Pictures of the widget kit: every kind of chart series, a server tree with its three check
// states and the status bar, filled as the main window fills them.

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>
#include <cmath>

#include "ui/chart_axis_math.h"
#include "ui/chart_view.h"
#include "ui/check_tree_view.h"
#include "ui/status_bar_pro.h"

#include "screenshots.h"

namespace tv::shots {

// The chart, tree and status bar share one window so the layout sizes them together. Each one is
// saved on its own and then the whole window is saved. A second, separate tree shows the check
// states.
bool SaveWidgetShots(const QString& out) {
  QWidget window;
  window.setWindowTitle(QStringLiteral("Tarvelin widgets"));
  auto* layout = new QVBoxLayout(&window);
  auto* chart = new TChartView;
  chart->setObjectName(QStringLiteral("chGraph1"));
  chart->setMinimumSize(900, 420);
  layout->addWidget(chart);
  auto* tree = new TXPCheckTreeView;
  tree->setObjectName(QStringLiteral("tvServer1"));
  tree->setMinimumHeight(170);
  layout->addWidget(tree);
  auto* bar = new TStatusBarPro;
  bar->setObjectName(QStringLiteral("sBar"));
  layout->addWidget(bar);
  // With no margins, the window picture is just the three widgets stacked.
  layout->setContentsMargins(0, 0, 0, 0);

  chart->SetLegendVisible(true);
  chart->SetBottomDateTime(QStringLiteral("h:mm.ss"), 10, 2 * kOneSecond);
  chart->SetTitle(QStringLiteral("Graph #1"));
  const TDateTime start = EncodeDateTime({2024, 5, 1, 21, 58, 0, 0});
  // The axis spans 165 s. The last sample is at 279 × 0.5 s = 139.5 s, plus the 15 s gap, which
  // gives 154.5 s, so every point fits.
  chart->BottomAxis().SetMinMax(start, start + 165 * kOneSecond);
  // 120 leaves room for the 110 ms marks used for lost samples.
  chart->LeftAxis().SetMinMax(0, 120);

  struct Cluster {
    const char* name;
    QColor colour;
    double base;
  };
  const Cluster clusters[] = {{"RU1", QColor(255, 0, 0), 40}, {"RU2", QColor(235, 145, 0), 65}};
  std::vector<std::unique_ptr<TChartSeries>> keep;
  for (const Cluster& c : clusters) {
    const QString name = QString::fromLatin1(c.name);
    // Each cluster gets four series in this order: the ping line, a name label, a dotted cursor
    // and a grey event area.
    auto ping = chart->AddSeries({.kind = TSeriesKind::InvertedStairsLine,
                                  .title = name,
                                  .colour = c.colour,
                                  .pointMarks = true,
                                  .showInLegend = true},
                                 0);
    auto label = chart->AddSeries({.kind = TSeriesKind::MarkedPoint, .title = name, .colour = c.colour}, 0);
    label->OnGetMarkText = [](const TChartSeries& s, int) { return s.Title(); };
    auto cursor = chart->AddSeries({.kind = TSeriesKind::DottedLine, .colour = c.colour, .tag = 1}, 0);
    auto event = chart->AddSeries(
        {.kind = TSeriesKind::InvertedStairsArea, .colour = QColor(88, 88, 88), .tag = 3}, 0);
    double prev = -1;
    // There are 280 samples half a second apart.
    for (int i = 0; i < 280; ++i) {
      const TDateTime t = start + i * 0.5 * kOneSecond;
      // Sample 120 is dropped and replaced by a null 15 s later, which breaks the lines. Every
      // later sample is shifted by those 15 s.
      if (i == 120) {  // the page was stopped for 15 s
        ping->AddNull(t + 15 * kOneSecond, 0);
        event->AddNull(t + 15 * kOneSecond, 0);
        continue;
      }
      const TDateTime x = i > 120 ? t + 15 * kOneSecond : t;
      // Samples 40–42, 130–132 and 220–222 are lost, because (i/10)%9 == 4 only for i/10 = 4, 13
      // and 22.
      const bool lost = (i / 10) % 9 == 4 && i % 10 < 3;
      if (lost) {
        // The grey block starts at the last ping point unless the event area already reaches past
        // it. It is skipped right after a null, so the block begins where the line ended.
        if (!ping->LastIsNull() && ping->Count() > 0 && event->LastX() <= ping->LastX())
          event->Add(ping->LastX(), 110);
        event->Add(x, 110);
        ping->Add(x, 110);
        // prev is reset so the first sample after a loss counts as flat and adds a zero event.
        prev = -1;
        continue;
      }
      // The round-trip time is the base plus a sine of ±4 ms. It adds 12 ms when (i/25)%3 == 1,
      // that is for i = 25–49, 100–124, 175–199 and 250–274.
      const double rtt = c.base + 4 * std::sin(i / 7.0) + ((i / 25) % 3 == 1 ? 12 : 0);
      ping->Add(x, rtt);
      // A change of more than 5 ms marks an event at the new height, with 0x78FFFF for a rise and
      // 0xA0FFA0 for a fall. For example, at i = 25 the 12 ms step is a rise.
      if (prev < 0 || std::abs(rtt - prev) <= 5) {
        event->Add(x, 0);
      } else {
        const TColor colour = rtt > prev ? 0x78FFFF : 0xA0FFA0;
        event->Add(x, rtt, colour);
      }
      prev = rtt;
      // The cursor and label are cleared on every sample, so they end at the newest point: a
      // dotted line from rtt down to 0 and the name at its top.
      cursor->Clear();
      cursor->Add(x, rtt);
      cursor->Add(x, 0);
      label->Clear();
      label->Add(x, rtt);
    }
    keep.push_back(std::move(ping));
    keep.push_back(std::move(label));
    keep.push_back(std::move(cursor));
    keep.push_back(std::move(event));
  }

  // A plain stairs line: each sample's height holds until the next one.
  auto stairs = chart->AddSeries({.kind = TSeriesKind::StairsLine,
                                  .title = QStringLiteral("EU1 (stairs)"),
                                  .colour = QColor(0, 128, 0),
                                  .showInLegend = true});
  // There are 33 samples 5 s apart, from 0 to 160 s, with heights cycling 15, 19, 23, 27.
  for (int i = 0; i < 33; ++i) stairs->Add(start + i * 5 * kOneSecond, 15 + (i % 4) * 4);
  keep.push_back(std::move(stairs));

  // The third number follows the labels of the state tree below: 3 is grayed, 2 is checked, 1 is
  // unchecked and 0 is a detail line with no box.
  QTreeWidgetItem* ru1 = tree->AddNode(nullptr, QStringLiteral("RU1"), 2, 0);
  tree->AddNode(ru1, QStringLiteral("Russia: Moscow"), 0, -1);
  tree->AddNode(ru1, QStringLiteral("Ping: 36-58(44) ms"), 0, -1);
  tree->AddNode(nullptr, QStringLiteral("RU2"), 1, 1);
  QTreeWidgetItem* eu = tree->AddNode(nullptr, QStringLiteral("EU (mixed)"), 3, 2);
  tree->AddNode(eu, QStringLiteral("EU1"), 2, 3);
  tree->AddNode(eu, QStringLiteral("EU2"), 1, 4);
  tree->expandAll();

  QPixmap image(16, 16);
  image.fill(QColor(40, 120, 220));
  // This is the one image in the list; panel 2 uses it by index 0 further down.
  bar->SetImages({image});
  // Three panels are added with widths 150, 150 and 50. Only the 50-wide panel is left-aligned;
  // the others are centred.
  for (auto [text, width] :
       {std::pair{"Requests: 560", 150}, std::pair{"Errors: 12", 150}, std::pair{"", 50}}) {
    TStatusPanelPro& p = bar->Panels().Add();
    p.SetText(QString::fromLatin1(text));
    p.SetWidth(width);
    p.SetAlignment(width == 50 ? TPanelAlignment::Left : TPanelAlignment::Center);
  }
  // Index 1 is the "Errors" panel. Panel 2 starts empty and then gets the long summary text and
  // the image.
  bar->Panels()[1].SetColor(QColor(255, 220, 220));
  bar->Panels()[2].SetText(QStringLiteral("RU1: 44 ms; Uniformity: 71%; Density: 93%"));
  bar->Panels()[2].SetImageIndex(0);

  window.resize(900, 640);
  window.show();
  QApplication::processEvents();
  // Each save is called before it is ANDed with ok, so one failure does not stop the later
  // pictures.
  bool ok = chart->Snapshot().save(out + QStringLiteral("/chart.png"));
  ok = tree->grab().save(out + QStringLiteral("/tree.png")) && ok;
  ok = bar->grab().save(out + QStringLiteral("/status_bar.png")) && ok;
  ok = window.grab().save(out + QStringLiteral("/window.png")) && ok;

  // This tree is separate and small, so all four row kinds fit in one picture without the main
  // window.
  TXPCheckTreeView states;
  states.resize(220, 160);
  QTreeWidgetItem* root = states.AddNode(nullptr, QStringLiteral("Grayed cluster"), 3, 0);
  states.AddNode(root, QStringLiteral("Checked"), 2, 1);
  states.AddNode(root, QStringLiteral("Unchecked"), 1, 2);
  states.AddNode(root, QStringLiteral("Detail line, no box"), 0, -1);
  states.expandAll();
  states.show();
  QApplication::processEvents();
  ok = states.grab().save(out + QStringLiteral("/check_tree.png")) && ok;
  return ok;
}

}  // namespace tv::shots

#include "ui/chart_view.h"

#include <gtest/gtest.h>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "support/patience.h"
#include "ui/chart_axis_math.h"
#include "ui_test_util.h"

namespace tv {
namespace {

using test::CountColour;
using test::Near;

const QColor kWhite(255, 255, 255);
const QColor kRed(255, 0, 0);
const QColor kGreen(0, 160, 0);
const QColor kYellow(255, 255, 120);
const QColor kLightGreen(160, 255, 160);

// A chart on a plain white background with ten-second sample slots t(0), t(1), ...
class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chart_.resize(600, 300);
    chart_.SetGradient(kWhite, kWhite);
    chart_.SetAxesVisible(true);
    chart_.LeftAxis().SetMinMax(0, 10);
    chart_.BottomAxis().SetMinMax(T(0) - 5 * kOneSecond, T(7) + 5 * kOneSecond);
    chart_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart_));
  }
  static TDateTime T(int i) { return kBase + i * 10 * kOneSecond; }
  int X(int i) const { return qRound(chart_.xAxis->coordToPixel(DaysToKey(T(i)))); }
  int XMid(int i, int j) const { return (X(i) + X(j)) / 2; }
  int Y(double v) const { return qRound(chart_.yAxis->coordToPixel(v)); }
  QImage Shot() { return chart_.Snapshot(); }
  // Pixels of a colour on a row band between two sample slots (ends left out).
  int Between(const QImage& img, int i, int j, double value, QColor c) const {
    return CountColour(img, QRect(QPoint(X(i) + 3, Y(value) - 1), QPoint(X(j) - 3, Y(value) + 1)), c);
  }

  static constexpr TDateTime kBase = 45413.5;  // 2024-05-01 12:00 local
  TChartView chart_;
};

TEST_F(ChartTest, SeriesKeepsPointsNullsAndLastX) {
  const TSeriesKind kinds[] = {TSeriesKind::StairsLine, TSeriesKind::InvertedStairsLine,
                               TSeriesKind::DottedLine, TSeriesKind::MarkedPoint,
                               TSeriesKind::InvertedStairsArea};
  for (TSeriesKind kind : kinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    auto s = chart_.AddSeries({.kind = kind});
    ISeries& engine = *s;
    EXPECT_EQ(engine.Count(), 0);
    EXPECT_FALSE(engine.LastIsNull());
    engine.Add(T(1), 20);
    engine.Add(T(2), 30, 0x0000FF);
    EXPECT_EQ(engine.Count(), 2);
    EXPECT_NEAR(engine.LastX(), T(2), 1e-9);
    engine.AddNull(T(3), 0);
    EXPECT_TRUE(engine.LastIsNull());
    EXPECT_NEAR(engine.LastX(), T(3), 1e-9);
    engine.Add(T(4), 0, kColorNone);  // the core's way of saying "null point"
    EXPECT_TRUE(engine.LastIsNull());
    EXPECT_EQ(engine.Count(), 4);
    engine.Add(T(5), 10);
    EXPECT_FALSE(engine.LastIsNull());
    engine.Clear();
    EXPECT_EQ(engine.Count(), 0);
  }
}

TEST_F(ChartTest, NullPointBreaksTheLineOverTheStoppedTime) {
  auto s = chart_.AddSeries({.kind = TSeriesKind::InvertedStairsLine, .colour = kRed});
  s->Add(T(0), 5);
  s->Add(T(1), 5);
  s->Add(T(2), 5);
  s->AddNull(T(3), 0);  // page stopped after t(2), restarted at t(3)
  s->Add(T(4), 5);
  s->Add(T(5), 5);
  const QImage img = Shot();
  EXPECT_GT(Between(img, 1, 2, 5, kRed), 0);
  EXPECT_EQ(Between(img, 2, 3, 5, kRed), 0) << "line drawn across the stopped time";
  EXPECT_GT(Between(img, 3, 4, 5, kRed), 0) << "first interval after the restart missing";
  EXPECT_GT(Between(img, 4, 5, 5, kRed), 0);
}

TEST_F(ChartTest, DenseLinesKeepGapsAndSpikes) {
  // 20,000 samples on 600 pixels: the line is drawn from per-pixel extremes.
  auto s = chart_.AddSeries({.kind = TSeriesKind::InvertedStairsLine, .colour = kRed, .pointMarks = true});
  const TDateTime t0 = kBase;
  auto at = [&](int i) { return t0 + (i < 10000 ? i : i + 1000) * kOneSecond; };  // stopped 1000 s
  for (int i = 0; i < 20000; ++i) {
    if (i == 10000)
      s->AddNull(at(i), 0);
    else
      s->Add(at(i), i == 5000 ? 9 : 5);
  }
  chart_.BottomAxis().SetMinMax(t0, at(20000));
  const QImage img = Shot();
  auto px = [&](TDateTime t) { return qRound(chart_.xAxis->coordToPixel(DaysToKey(t))); };
  auto redAt = [&](int x0, int x1, double v) {
    return CountColour(img, QRect(QPoint(x0, Y(v) - 1), QPoint(x1, Y(v) + 1)), kRed);
  };
  const int gapFrom = px(at(9999)), gapTo = px(at(10000));
  ASSERT_GT(gapTo - gapFrom, 10);
  EXPECT_EQ(redAt(gapFrom + 3, gapTo - 3, 5), 0) << "the stopped time was bridged";
  EXPECT_GT(redAt(gapFrom - 20, gapFrom - 3, 5), 0);
  EXPECT_GT(redAt(gapTo + 3, gapTo + 20, 5), 0);
  EXPECT_GT(redAt(px(at(5000)) - 2, px(at(5000)) + 2, 9), 0) << "a one-sample spike vanished";
  EXPECT_EQ(redAt(px(at(3000)) - 20, px(at(3000)) + 20, 9), 0);
}

// Dense charts keep what they worked out for earlier replots and only add the new points;
// a chart grown in steps between replots must look exactly like one drawn in one go.
TEST(ChartIncremental, ReplotsBetweenAppendsGiveThePictureOfOneDrawing) {
  constexpr TDateTime kStart = 45413.5;
  constexpr int kPoints = 12000;
  auto fill = [](TChartSeries& line, TChartSeries& area, int from, int to) {
    for (int i = from; i < to; ++i) {
      const TDateTime x = kStart + i * kOneSecond;
      if (i % 4000 == 3999) {
        line.AddNull(x, 0);
        area.AddNull(x, 0);
        continue;
      }
      const double y = 5 + 3 * std::sin(i / 37.0) + (i % 500 == 0 ? 4 : 0);
      line.Add(x, y);
      area.Add(x, i % 97 < 3 ? y : 0, i % 2 ? 0x78FFFF : kColorDefault);
    }
  };
  auto make = [](TChartView& chart) {
    chart.resize(500, 250);
    chart.SetGradient(QColor(255, 255, 255), QColor(255, 255, 255));
    chart.LeftAxis().SetMinMax(0, 10);
    chart.BottomAxis().SetMinMax(kStart, kStart + kPoints * kOneSecond);
    chart.show();
  };
  TChartView stepped, once;
  make(stepped);
  make(once);
  auto sArea = stepped.AddSeries({.kind = TSeriesKind::InvertedStairsArea, .colour = QColor(88, 88, 88)});
  auto sLine = stepped.AddSeries({.kind = TSeriesKind::InvertedStairsLine, .colour = QColor(255, 0, 0)});
  auto oArea = once.AddSeries({.kind = TSeriesKind::InvertedStairsArea, .colour = QColor(88, 88, 88)});
  auto oLine = once.AddSeries({.kind = TSeriesKind::InvertedStairsLine, .colour = QColor(255, 0, 0)});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&stepped));
  int done = 0;
  for (int upTo : {1, 37, 3000, 3999, 4001, 7777, 9000, 11999, kPoints}) {
    fill(*sLine, *sArea, done, upTo);
    done = upTo;
    (void)stepped.Snapshot();
  }
  fill(*oLine, *oArea, 0, kPoints);
  const QImage a = stepped.Snapshot();
  const QImage b = once.Snapshot();
  EXPECT_EQ(a, b);
  // A changed value axis and colour are taken into account as well.
  for (TChartView* c : {&stepped, &once}) c->LeftAxis().SetMinMax(0, 20);
  sArea->SetColour(QColor(0, 0, 200));
  oArea->SetColour(QColor(0, 0, 200));
  EXPECT_EQ(stepped.Snapshot(), once.Snapshot());
}

// Series keep their points in a compact form of their own; drawn, a line with its marks must be
// pixel for pixel what a stock graph draws from the same points, gaps and points beyond both
// ends of the axis included.
TEST(ChartCompactPoints, DrawTheLinesAStockGraphDraws) {
  constexpr TDateTime kStart = 45413.5;
  struct Case {
    TSeriesKind kind;
    QCPGraph::LineStyle style;
    Qt::PenStyle pen;
    bool marks;
  };
  const Case cases[] = {{TSeriesKind::StairsLine, QCPGraph::lsStepLeft, Qt::SolidLine, false},
                        {TSeriesKind::InvertedStairsLine, QCPGraph::lsStepRight, Qt::SolidLine, true},
                        {TSeriesKind::DottedLine, QCPGraph::lsLine, Qt::DotLine, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    TChartView ours, stock;
    for (TChartView* chart : {&ours, &stock}) {
      chart->resize(500, 250);
      chart->SetGradient(kWhite, kWhite);
      chart->LeftAxis().SetMinMax(0, 100);
      chart->BottomAxis().SetMinMax(kStart + 3 * kOneSecond, kStart + 57 * kOneSecond);
      chart->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));
    auto series = ours.AddSeries({.kind = c.kind, .colour = kRed, .pointMarks = c.marks, .markSize = 2});
    QCPGraph* graph = stock.addGraph();
    graph->setAdaptiveSampling(false);
    graph->setLineStyle(c.style);
    QPen pen(kRed);
    pen.setCosmetic(true);
    pen.setStyle(c.pen);
    graph->setPen(pen);
    if (c.marks) graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, kRed, kRed, 2));
    for (int i = 0; i < 60; ++i) {
      const TDateTime x = kStart + i * kOneSecond;
      const double key = std::round(DaysToKey(x) * 1000) / 1000;  // series keep whole milliseconds
      if (i == 30) {
        series->AddNull(x, 0);
        graph->addData(key, qQNaN());
        continue;
      }
      const double y = 20 + (i * 37) % 60;
      series->Add(x, y);
      graph->addData(key, y);
    }
    EXPECT_EQ(ours.Snapshot(), stock.Snapshot());
  }
}

TEST_F(ChartTest, StairsTakeTheEarlierHeightAndInvertedStairsTheLater) {
  struct Case {
    TSeriesKind kind;
    double shown, notShown;
  };
  for (const Case& c : {Case{TSeriesKind::StairsLine, 2, 8}, Case{TSeriesKind::InvertedStairsLine, 8, 2}}) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    auto s = chart_.AddSeries({.kind = c.kind, .colour = kRed});
    s->Add(T(1), 2);
    s->Add(T(2), 8);
    s->Add(T(3), 8);
    const QImage img = Shot();
    EXPECT_GT(Between(img, 1, 2, c.shown, kRed), 0);
    EXPECT_EQ(Between(img, 1, 2, c.notShown, kRed), 0);
  }
}

TEST_F(ChartTest, AreaColoursEachIntervalByItsLaterPoint) {
  auto s = chart_.AddSeries({.kind = TSeriesKind::InvertedStairsArea, .colour = kGreen});
  s->Add(T(0), 0);
  s->Add(T(1), 0);
  s->Add(T(2), 6, ToTColor(kYellow));  // a rise: light yellow over [t1, t2]
  s->Add(T(3), 0);
  s->Add(T(4), 6);  // a loss band in the series' own colour
  s->AddNull(T(5), 0);
  s->Add(T(6), 6, ToTColor(kLightGreen));
  const QImage img = Shot();
  struct Probe {
    int i, j;
    double y;
    QColor expected;
  };
  const Probe probes[] = {
      {0, 1, 3, kWhite}, {1, 2, 3, kYellow}, {1, 2, 8, kWhite},      {2, 3, 3, kWhite},
      {3, 4, 3, kGreen}, {4, 5, 3, kWhite},  {5, 6, 3, kLightGreen},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << "interval " << p.i << "-" << p.j << " at " << p.y);
    const QColor got = img.pixelColor(XMid(p.i, p.j), Y(p.y));
    EXPECT_TRUE(Near(got, p.expected)) << got.name().toStdString();
  }
  EXPECT_EQ(s->PointColour(2), kYellow);
  EXPECT_EQ(s->PointColour(4), kGreen);
}

TEST_F(ChartTest, MarksShowTheTextOfTheMarkEventBesideThePoint) {
  auto s =
      chart_.AddSeries({.kind = TSeriesKind::MarkedPoint, .title = QStringLiteral("RU1"), .colour = kRed});
  s->Add(T(3), 5);
  EXPECT_EQ(s->MarkText(0), QStringLiteral("5"));
  s->OnGetMarkText = [](const TChartSeries& series, int) { return series.Title(); };
  EXPECT_EQ(s->MarkText(0), QStringLiteral("RU1"));
  const QImage img = Shot();
  const QRect right(X(3) + 4, Y(5) - 12, 80, 24);
  const QRect left(X(3) - 84, Y(5) - 12, 80, 24);
  EXPECT_GT(CountColour(img, right, QColor(255, 255, 225), 2), 40);
  EXPECT_EQ(CountColour(img, left, QColor(255, 255, 225), 2), 0);
  s->SetActive(false);
  EXPECT_EQ(CountColour(Shot(), right, QColor(255, 255, 225), 2), 0);
}

// The cluster's name at its newest point stays whole inside the plot wherever the point is: at the
// right edge, where a running page keeps it, on the time axis, at the top and above it; and the
// cluster's ping line, which leads to the point from the left, never runs through it.
TEST_F(ChartTest, MarkLabelStaysWholeInsideThePlot) {
  const QColor kLabel(255, 255, 225);
  auto label =
      chart_.AddSeries({.kind = TSeriesKind::MarkedPoint, .title = QStringLiteral("LO1"), .colour = kRed});
  label->OnGetMarkText = [](const TChartSeries& series, int) { return series.Title(); };
  auto line = chart_.AddSeries({.kind = TSeriesKind::InvertedStairsLine, .colour = kRed});
  auto place = [&](TDateTime x, double y) {
    label->Clear();
    label->Add(x, y);
    line->Clear();
    line->Add(T(0) - 6 * kOneSecond, y);
    line->Add(x, y);
  };
  place(T(3), 5);
  const QImage middle = Shot();  // nothing in its way
  const QSize whole = test::ColourBox(middle, kLabel).size();
  const int fill = CountColour(middle, middle.rect(), kLabel, 2);
  ASSERT_GT(whole.width(), 20);
  struct Case {
    const char* where;
    TDateTime x;
    double y;
  };
  const Case cases[] = {
      {"right edge", T(7) + 4.5 * kOneSecond, 5},
      {"bottom right corner", T(7) + 5 * kOneSecond, 0},
      {"top right corner", T(7) + 5 * kOneSecond, 10},
      {"time axis, left", T(0) - 4 * kOneSecond, 0},
      {"top", T(3), 10},
      {"above the top", T(3), 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    place(c.x, c.y);
    const QImage img = Shot();
    const QRect box = test::ColourBox(img, kLabel);
    EXPECT_EQ(box.size(), whole);
    EXPECT_EQ(CountColour(img, img.rect(), kLabel, 2), fill) << "something drawn over the label";
    const QRect plot = chart_.axisRect()->rect();
    EXPECT_TRUE(plot.contains(box)) << "label " << box.left() << ".." << box.right() << " x " << box.top()
                                    << ".." << box.bottom() << ", plot " << plot.left() << ".."
                                    << plot.right() << " x " << plot.top() << ".." << plot.bottom();
  }
}

// A cluster's four series, made the way the window makes them: each at the front of the list in
// the order the engine asks for them, so a newer cluster's series are drawn before an older one's.
struct TClusterSeries {
  std::unique_ptr<TChartSeries> ping, label, cursor, event;

  TClusterSeries(TChartView& chart, const QString& name, QColor colour) {
    ping = chart.AddSeries(
        {.kind = TSeriesKind::InvertedStairsLine, .title = name, .colour = colour, .pointMarks = true}, 0);
    label = chart.AddSeries({.kind = TSeriesKind::MarkedPoint, .title = name, .colour = colour}, 0);
    label->OnGetMarkText = [](const TChartSeries& series, int) { return series.Title(); };
    cursor = chart.AddSeries({.kind = TSeriesKind::DottedLine, .title = name, .colour = colour}, 0);
    event = chart.AddSeries(
        {.kind = TSeriesKind::InvertedStairsArea, .title = name, .colour = QColor(255, 150, 150)}, 0);
  }
  // Samples every 500 ms up to the newest one; `value(k)` is the ping k samples before it, and the
  // last `eventSamples` of them have the event area under them.
  void Run(TDateTime newest, const std::function<double(int)>& value, int eventSamples, int samples = 80) {
    for (int k = samples; k >= 0; --k) {
      const TDateTime x = newest - k * kOneSecond / 2;
      ping->Add(x, value(k));
      event->Add(x, k < eventSamples ? value(k) : 0);
    }
    cursor->Add(newest, value(0));
    cursor->Add(newest, 0);
    label->Add(newest, value(0));
  }
  void ShowOnlyTheLabel(bool only) {
    for (TChartSeries* s : {ping.get(), cursor.get(), event.get()}) s->SetActive(!only);
  }
};

// The whole boxes of the name labels in a picture: the outlined areas of their fill colour (the
// text's enclosed counters left out).
std::vector<QRect> LabelBoxes(const QImage& img) {
  const QColor kFill(255, 255, 225);
  std::vector<QRect> found;
  std::vector<bool> seen(static_cast<size_t>(img.width() * img.height()), false);
  auto at = [&](int x, int y) { return static_cast<size_t>(y * img.width() + x); };
  for (int y0 = 0; y0 < img.height(); ++y0) {
    for (int x0 = 0; x0 < img.width(); ++x0) {
      if (seen[at(x0, y0)] || !Near(img.pixelColor(x0, y0), kFill, 2)) continue;
      QRect r;
      std::vector<QPoint> todo{{x0, y0}};
      seen[at(x0, y0)] = true;
      while (!todo.empty()) {
        const QPoint p = todo.back();
        todo.pop_back();
        r |= QRect(p, QSize(1, 1));
        for (const QPoint& n : {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)}) {
          if (!img.rect().contains(n) || seen[at(n.x(), n.y())] || !Near(img.pixelColor(n), kFill, 2))
            continue;
          seen[at(n.x(), n.y())] = true;
          todo.push_back(n);
        }
      }
      found.push_back(r.adjusted(-1, -1, 1, 1));
    }
  }
  std::vector<QRect> boxes;
  for (const QRect& r : found) {
    const bool inner =
        std::any_of(found.begin(), found.end(), [&](const QRect& o) { return o != r && o.contains(r); });
    if (!inner) boxes.push_back(r);
  }
  return boxes;
}

// The name label at a cluster's newest point is always readable: whatever its own line did before
// that point, wherever the point is and whichever side the label takes, no line, area, cursor or
// other cluster's series is drawn over its box, and two clusters' labels keep apart.
TEST_F(ChartTest, NothingIsDrawnOverAMarkLabel) {
  chart_.LeftAxis().SetMinMax(0, 100);
  const TDateTime left = T(0) - 5 * kOneSecond, right = T(7) + 5 * kOneSecond;
  const QColor kBlue(0, 0, 255);
  // What a lone label of each name looks like.
  std::map<QString, std::pair<QSize, int>> lone;
  for (const QString& name : {QStringLiteral("LO1"), QStringLiteral("EU2")}) {
    TClusterSeries c(chart_, name, kRed);
    c.label->Add(T(3), 50);
    const QImage img = Shot();
    const std::vector<QRect> boxes = LabelBoxes(img);
    ASSERT_EQ(boxes.size(), 1u);
    lone[name] = {boxes[0].size(), CountColour(img, img.rect(), QColor(255, 255, 225), 2)};
  }
  // The ping k samples before the newest point.
  using Shape = std::function<double(int k)>;
  const Shape rising = [](int k) { return std::max(20.0, 50.0 - k); };
  const Shape falling = [](int k) { return std::min(95.0, 50.0 + 2 * k); };
  const Shape zigzag = [](int k) { return 25 + ((k + 1) * 37) % 56; };  // 25..80 ms
  const Shape spike = [](int k) { return k == 1 ? 97.0 : 45.0; };
  const Shape toTop = [](int k) { return std::max(10.0, 99.0 - 3 * k); };
  const Shape toBottom = [](int k) { return std::min(90.0, 1.0 + 3 * k); };
  const Shape steps = [](int k) { return 60.0 - (k % 2) * 20; };
  struct Older {
    TDateTime newest;
    double value;
  };
  struct Case {
    const char* what;
    TDateTime newest;  // of the cluster whose label is watched
    Shape shape;
    int eventSamples;
    std::optional<Older> older;  // a cluster made before it, its line zigzagging over the whole plot
  };
  const TDateTime nearRight = right - kOneSecond, nearLeft = left + kOneSecond;
  const Case cases[] = {
      {"rising to the right edge", nearRight, rising, 0, {}},
      {"falling to the right edge", nearRight, falling, 0, {}},
      {"zigzag at the right edge", nearRight, zigzag, 6, {}},
      {"spike before the newest, right edge", nearRight, spike, 0, {}},
      {"zigzag at the left edge", nearLeft, zigzag, 6, {}},
      {"rising to the top", T(3), toTop, 4, {}},
      {"rising to the top right corner", nearRight, toTop, 0, {}},
      {"falling to the bottom", T(3), toBottom, 0, {}},
      {"falling to the bottom right corner", nearRight, toBottom, 3, {}},
      {"zigzag in the middle", T(3) + kOneSecond / 2, zigzag, 10, {}},
      {"older cluster's line and area across it", T(3), zigzag, 4, Older{nearRight, 50}},
      {"older cluster's label beside it", nearRight, steps, 4, Older{right - 2 * kOneSecond, 55}},
      {"older cluster's label at the same point, left edge", nearLeft, zigzag, 0, Older{nearLeft, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<TClusterSeries> older;
    size_t labels = 1;
    int fill = lone[QStringLiteral("LO1")].second;
    if (c.older) {
      older.emplace(chart_, QStringLiteral("EU2"), kBlue);
      const Older o = *c.older;
      const int reach = static_cast<int>(std::ceil((o.newest - left) / (kOneSecond / 2)));
      older->Run(
          o.newest, [&](int k) { return k == 0 ? o.value : (k % 2 ? 95.0 : 5.0); }, reach, reach);
      labels = 2;
      fill += lone[QStringLiteral("EU2")].second;
    }
    TClusterSeries watched(chart_, QStringLiteral("LO1"), kRed);
    watched.Run(c.newest, c.shape, c.eventSamples);
    const QImage all = Shot();
    watched.ShowOnlyTheLabel(true);
    if (older) older->ShowOnlyTheLabel(true);
    const QImage alone = Shot();
    const std::vector<QRect> boxes = LabelBoxes(alone);
    ASSERT_EQ(boxes.size(), labels);
    EXPECT_EQ(CountColour(alone, alone.rect(), QColor(255, 255, 225), 2), fill) << "labels overlap";
    const QRect plot = chart_.axisRect()->rect();
    for (const QRect& box : boxes) {
      EXPECT_TRUE(plot.contains(box));
      EXPECT_TRUE(box.size() == lone[QStringLiteral("LO1")].first ||
                  box.size() == lone[QStringLiteral("EU2")].first)
          << "a label cut";
      int covered = 0;
      for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) covered += all.pixel(x, y) != alone.pixel(x, y);
      }
      EXPECT_EQ(covered, 0) << "label at " << box.left() << "," << box.top() << " " << box.width() << "x"
                            << box.height();
    }
  }
}

TEST_F(ChartTest, GradientRunsFromEndColourLeftToStartColourRight) {
  chart_.SetGradient(QColor(255, 0, 0), QColor(0, 0, 255));
  const QImage img = Shot();
  EXPECT_TRUE(Near(img.pixelColor(1, 2), QColor(255, 0, 0), 6));
  EXPECT_TRUE(Near(img.pixelColor(img.width() - 2, 2), QColor(0, 0, 255), 6));
  EXPECT_TRUE(Near(img.pixelColor(img.width() / 2, 2), QColor(128, 0, 128), 8));
  chart_.SetGradient(QColor(10, 200, 10), QColor(10, 200, 10));
  EXPECT_TRUE(Near(Shot().pixelColor(img.width() - 2, 2), QColor(10, 200, 10), 2));
}

// Neighbouring time labels leave at least the gap the chart asks for (10 % of a label).
void ExpectTimeLabelsApart(const TChartView& chart) {
  const QVector<double> ticks = chart.xAxis->tickVector();
  const QVector<QString> labels = chart.xAxis->tickVectorLabels();
  const QFontMetrics fm(chart.xAxis->tickLabelFont());
  ASSERT_EQ(ticks.size(), labels.size());
  for (int i = 1; i < labels.size(); ++i) {
    const double gap = chart.xAxis->coordToPixel(ticks[i]) - chart.xAxis->coordToPixel(ticks[i - 1]);
    const double halfWidths = (fm.horizontalAdvance(labels[i]) + fm.horizontalAdvance(labels[i - 1])) / 2.0;
    ASSERT_GE(gap, halfWidths * 1.1) << labels[i - 1].toStdString() << " / " << labels[i].toStdString()
                                     << " of " << labels.size() << " labels on " << chart.axisRect()->width()
                                     << " px";
  }
}

TEST_F(ChartTest, TimeLabelsUseTheFormatAndNeverOverlap) {
  chart_.SetBottomDateTime(QStringLiteral("h:mm.ss"), 10, 2 * kOneSecond);
  const TDateTime nine = EncodeDateTime({2024, 5, 1, 9, 0, 0, 0});
  const QRegularExpression format(QStringLiteral("^\\d{1,2}:\\d\\d\\.\\d\\d$"));
  for (int spanSeconds : {20, 60, 3600, 6 * 3600}) {
    SCOPED_TRACE(spanSeconds);
    chart_.BottomAxis().SetMinMax(nine, nine + spanSeconds * kOneSecond);
    Shot();
    const QVector<double> ticks = chart_.xAxis->tickVector();
    const QVector<QString> labels = chart_.xAxis->tickVectorLabels();
    ASSERT_GE(ticks.size(), 2);
    const double step = ticks[1] - ticks[0];
    EXPECT_GE(step, 2.0);
    EXPECT_EQ(std::fmod(ticks[0], step), 0.0) << "ticks not on whole steps";
    for (const QString& label : labels) EXPECT_TRUE(format.match(label).hasMatch()) << label.toStdString();
    ExpectTimeLabelsApart(chart_);
  }
  EXPECT_TRUE(chart_.xAxis->tickVectorLabels().contains(QStringLiteral("9:00.00")) ||
              chart_.xAxis->tickVectorLabels().contains(QStringLiteral("10:00.00")));
}

// The tick step is chosen for the width the axis has in the picture being painted: the first
// paint of a chart filled while hidden, a narrower chart and wider ping labels each get labels
// that fit at once, not one replot later.
TEST(ChartTimeAxis, EveryPaintGetsLabelsThatFitItsWidth) {
  TChartView chart;
  chart.resize(600, 300);
  chart.SetBottomDateTime(QStringLiteral("h:mm.ss"), 10, 2 * kOneSecond);
  const TDateTime nine = EncodeDateTime({2024, 5, 1, 9, 0, 0, 0});
  chart.BottomAxis().SetMinMax(nine, nine + 86400 * kOneSecond);
  chart.LeftAxis().SetMinMax(0, 10);
  QSignalSpy replots(&chart, &QCustomPlot::afterReplot);
  chart.show();  // lays the chart out and draws it for the first time
  ASSERT_EQ(replots.count(), 1);
  {
    SCOPED_TRACE("first paint");
    ExpectTimeLabelsApart(chart);
  }
  chart.resize(250, 300);
  ASSERT_EQ(replots.count(), 2);
  {
    SCOPED_TRACE("narrower");
    ExpectTimeLabelsApart(chart);
  }
  chart.LeftAxis().SetMinMax(0, 5e6);
  chart.replot(QCustomPlot::rpImmediateRefresh);
  {
    SCOPED_TRACE("wider ping labels");
    ExpectTimeLabelsApart(chart);
  }
}

TEST_F(ChartTest, AxisRefusesInvertedRangesAndWidensEmptyOnes) {
  TChartAxis& left = chart_.LeftAxis();
  left.SetMinMax(0, 150);
  left.SetMinMax(100, 50);
  EXPECT_EQ(left.Minimum(), 0);
  EXPECT_EQ(left.Maximum(), 150);
  left.SetMinMax(5, 5);
  EXPECT_EQ(left.Minimum(), 5);
  EXPECT_GT(left.Maximum(), 5);
  IChartAxis& bottom = chart_.BottomAxis();
  bottom.SetMinMax(T(0), T(6));
  EXPECT_NEAR(bottom.Minimum(), T(0), 1e-9);
  EXPECT_NEAR(bottom.Maximum(), T(6), 1e-9);
  bottom.SetMinMax(T(6), T(0));
  EXPECT_NEAR(bottom.Maximum(), T(6), 1e-9);
}

TEST_F(ChartTest, SeriesListOrderDecidesDrawingAndLegend) {
  chart_.SetLegendVisible(true);
  auto a = chart_.AddSeries({.title = QStringLiteral("A"), .showInLegend = true});
  auto b = chart_.AddSeries({.title = QStringLiteral("B"), .showInLegend = true}, 0);
  auto hidden = chart_.AddSeries({.title = QStringLiteral("label")}, 0);
  auto c = chart_.AddSeries({.title = QStringLiteral("C"), .showInLegend = true}, 1);
  auto legendNames = [&] {
    QStringList names;
    for (int i = 0; i < chart_.legend->itemCount(); ++i) {
      names << static_cast<QCPPlottableLegendItem*>(chart_.legend->item(i))->plottable()->name();
    }
    return names;
  };
  EXPECT_EQ(chart_.IndexOf(hidden.get()), 0);
  EXPECT_EQ(legendNames(), (QStringList{QStringLiteral("C"), QStringLiteral("B"), QStringLiteral("A")}));
  // Drawing order follows the list: the front of the list is painted first.
  QList<QCPLayerable*> drawn = chart_.layer(QStringLiteral("main"))->children();
  EXPECT_LT(drawn.indexOf(c->Plottable()), drawn.indexOf(b->Plottable()));
  EXPECT_LT(drawn.indexOf(b->Plottable()), drawn.indexOf(a->Plottable()));
  b->SetActive(false);
  EXPECT_EQ(legendNames(), (QStringList{QStringLiteral("C"), QStringLiteral("A")}));
  chart_.MoveSeries(a.get(), 0);
  b->SetActive(true);
  EXPECT_EQ(legendNames(), (QStringList{QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("B")}));
  c.reset();  // the engine drops a cluster's series
  EXPECT_EQ(chart_.SeriesCount(), 3);
  EXPECT_EQ(legendNames(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

// With more clusters than rows fit, the legend wraps into columns while they leave half of the
// plot free, and then counts the names it leaves out; it never runs past the plot.
TEST(ChartLegendLayout, StaysInsideThePlotWithManyClusters) {
  struct Case {
    const char* what;
    QSize size;
    int columns;
    bool allShown;
  };
  const Case cases[] = {
      {"tall: one column", {700, 800}, 1, true},
      {"short and wide: two columns", {650, 330}, 2, true},
      {"short and narrow: the rest counted", {350, 330}, 1, false},
      {"small", {200, 220}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TChartView chart;
    chart.resize(c.size);
    chart.SetLegendVisible(true);
    std::vector<std::unique_ptr<TChartSeries>> series;
    for (int i = 0; i < 24; ++i) {
      const QString name = QStringLiteral("%1%2").arg(QLatin1String(i % 2 ? "EU" : "LO")).arg(i / 2 + 1);
      series.push_back(chart.AddSeries({.title = name, .showInLegend = true}));
    }
    const QImage shot = chart.Snapshot();
    const QRect plot = chart.axisRect()->rect();
    const QRect legend = chart.legend->outerRect();
    EXPECT_TRUE(plot.contains(legend))
        << "legend " << legend.height() << " px high in a plot of " << plot.height();
    int named = 0, entries = 0;
    for (int i = 0; i < chart.legend->itemCount(); ++i) {
      const QCPAbstractLegendItem* item = chart.legend->item(i);  // empty cells of a last column: none
      if (!item) continue;
      ++entries;
      EXPECT_TRUE(legend.contains(item->outerRect())) << i;
      if (dynamic_cast<const QCPPlottableLegendItem*>(item)) ++named;
    }
    EXPECT_EQ(named + chart.LegendHiddenCount(), 24);
    EXPECT_EQ(entries, named + (chart.LegendHiddenCount() > 0 ? 1 : 0));
    EXPECT_EQ(chart.LegendHiddenCount() == 0, c.allShown);
    EXPECT_EQ(chart.legend->columnCount(), c.columns);
    EXPECT_GT(named, 0);
  }
}

// A legend wrapped into columns may leave cells of its last column empty; a new chart font still
// reaches every entry.
TEST(ChartLegendLayout, NewFontReachesEveryEntryOfAWrappedLegend) {
  TChartView chart;
  chart.SetLegendVisible(true);
  std::vector<std::unique_ptr<TChartSeries>> series;
  for (int i = 0; i < 5; ++i) {
    series.push_back(chart.AddSeries({.title = QStringLiteral("LO%1").arg(i + 1), .showInLegend = true}));
  }
  auto emptyCell = [&] {
    for (int i = 0; i < chart.legend->itemCount(); ++i) {
      if (!chart.legend->item(i)) return true;
    }
    return false;
  };
  for (int height = 100; height < 400 && !(chart.legend->columnCount() == 2 && emptyCell()); height += 4) {
    chart.resize(600, height);
    (void)chart.Snapshot();
  }
  ASSERT_EQ(chart.legend->columnCount(), 2);
  ASSERT_TRUE(emptyCell());
  QFont font = chart.LegendFont();
  font.setPointSize(font.pointSize() + 2);
  chart.SetLegendFont(font);
  (void)chart.Snapshot();
  int named = 0;
  for (int i = 0; i < chart.legend->itemCount(); ++i) {
    if (const QCPAbstractLegendItem* item = chart.legend->item(i)) {
      EXPECT_EQ(item->font(), font) << i;
      if (dynamic_cast<const QCPPlottableLegendItem*>(item)) ++named;
    }
  }
  EXPECT_EQ(named + chart.LegendHiddenCount(), 5);
}

TEST_F(ChartTest, SmallestAndLargestXCountActiveSeriesOnly) {
  auto a = chart_.AddSeries({});
  auto b = chart_.AddSeries({});
  EXPECT_FALSE(chart_.MinXValue());
  a->Add(T(2), 1);
  a->Add(T(4), 1);
  b->Add(T(1), 1);
  b->AddNull(T(6), 0);
  EXPECT_NEAR(*chart_.MinXValue(), T(1), 1e-9);
  EXPECT_NEAR(*chart_.MaxXValue(), T(6), 1e-9);
  b->SetActive(false);
  EXPECT_NEAR(*chart_.MinXValue(), T(2), 1e-9);
  EXPECT_NEAR(*chart_.MaxXValue(), T(4), 1e-9);
}

TEST(ChartReplot, ManyPointsInOneTurnGiveOneReplotAndHiddenChartsWait) {
  TChartView chart;
  chart.resize(400, 200);
  QSignalSpy replots(&chart, &QCustomPlot::afterReplot);
  QTest::qWait(20);  // whatever the plot queues for itself at construction
  const int atStart = static_cast<int>(replots.count());
  auto s = chart.AddSeries({});
  for (int i = 0; i < 200; ++i) s->Add(45000 + i * kOneSecond, i % 50);
  QTest::qWait(20);
  EXPECT_EQ(replots.count(), atStart) << "a hidden chart replotted";
  EXPECT_TRUE(chart.ReplotPending());
  chart.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !chart.ReplotPending(); }, test::kPatienceMs));
  QTest::qWait(50);  // let showing and resizing settle
  const int shown = static_cast<int>(replots.count());
  for (int i = 200; i < 400; ++i) s->Add(45000 + i * kOneSecond, i % 50);
  EXPECT_TRUE(QTest::qWaitFor([&] { return replots.count() > shown; }, test::kPatienceMs));
  // Right after a replot, samples of two clusters in separate event-loop turns wait
  // together for the next one.
  s->Add(45000 + 400 * kOneSecond, 1);
  QCoreApplication::processEvents();
  s->Add(45000 + 401 * kOneSecond, 2);
  EXPECT_TRUE(QTest::qWaitFor([&] { return replots.count() > shown + 1; }, test::kPatienceMs));
  QTest::qWait(TChartView::kMinReplotGapMs + 20);
  EXPECT_EQ(replots.count(), shown + 2);
}

// The user plays with the monitor minimized: its charts must not draw until it is restored.
TEST(ChartReplot, AChartInAMinimizedWindowWaitsForTheRestore) {
  QWidget window;
  window.resize(400, 200);
  auto* chart = new TChartView(&window);
  chart->resize(400, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto s = chart->AddSeries({});
  s->Add(45000, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !chart->ReplotPending(); }, test::kPatienceMs));
  QSignalSpy replots(chart, &QCustomPlot::afterReplot);
  window.showMinimized();
  QTest::qWait(20);
  for (int i = 1; i < 50; ++i) s->Add(45000 + i * kOneSecond, i);
  QTest::qWait(3 * TChartView::kMinReplotGapMs);
  EXPECT_EQ(replots.count(), 0);
  EXPECT_TRUE(chart->ReplotPending());
  window.showNormal();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !chart->ReplotPending(); }, test::kPatienceMs));
  EXPECT_GE(replots.count(), 1);
}

TEST(ChartLifetime, SeriesOutlivingItsChartTurnsInert) {
  auto chart = std::make_unique<TChartView>();
  auto s = chart->AddSeries({.kind = TSeriesKind::InvertedStairsArea});
  auto line = chart->AddSeries({});
  s->Add(45000, 3);
  line.reset();
  EXPECT_EQ(chart->SeriesCount(), 1);
  EXPECT_EQ(chart->plottableCount(), 1);
  chart.reset();
  s->Add(45001, 4);
  s->SetActive(false);
  s->SetTitle(QStringLiteral("gone"));
  EXPECT_EQ(s->Count(), 0);
}

}  // namespace
}  // namespace tv

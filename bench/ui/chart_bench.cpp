// How long one chart of the overall page takes to paint first and to replot when it holds 1, 6
// or 24 hours of samples at 500 ms for 19 clusters (a ping line with marks and an event area
// each), next to a stock QCustomPlot holding the same samples; what appending one point costs as a
// series grows; and how many bytes the chart keeps per sample, fed through a cluster's own
// handlers as in the running program. Runs on the offscreen platform unless another is set.
//
//   tarvelin_bench_ui [--benchmark_filter=...]
//
// The memory figures count the heap in use before and after (not the resident size, which
// stays flat while freed memory of earlier benchmarks is reused), so they hold in any order.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "probe/cluster.h"
#include "settings/program_settings.h"
#include "ui/chart_axis_math.h"
#include "ui/chart_view.h"

namespace {

using namespace tv;

constexpr int kClusters = 19;
constexpr double kInterval = 0.5 * kOneSecond;
constexpr int kSamplesPerHour = 7200;
constexpr TDateTime kStart = 45413.0;
constexpr int kWidth = 982;
constexpr int kHeight = 545;

// Samples like a real run: a wavy ping, a loss now and then, a stop every few hours. The event
// area gets what a cluster adds to it: 0 while the ping is steady, the new height in a jump's
// colour, the timeout for a loss.
struct TSampleSink {
  std::function<void(TDateTime)> nullPoint;
  std::function<void(TDateTime, double)> ping;
  std::function<void(TDateTime, double, TColor)> event;
};

void Generate(int cluster, int samples, const TSampleSink& sink) {
  double prev = -1;
  for (int i = 0; i < samples; ++i) {
    const TDateTime x = kStart + i * kInterval;
    if (i > 0 && i % 20000 == 0) {
      sink.nullPoint(x);
      continue;
    }
    if ((i * 7 + cluster) % 997 == 0) {
      sink.event(x, 1000, kColorDefault);
      sink.ping(x, 1000);
      prev = -1;
      continue;
    }
    const double rtt =
        std::round(30 + cluster * 3 + 6 * std::sin(i / 40.0 + cluster) + ((i / 300) % 5 == 0 ? 9 : 0));
    sink.ping(x, rtt);
    if (prev < 0 || std::abs(rtt - prev) <= 5)
      sink.event(x, 0, kColorDefault);
    else
      sink.event(x, rtt, rtt > prev ? 0x78FFFF : 0xA0FFA0);
    prev = rtt;
  }
}

// A chart with a day of samples is built hidden, as the program builds it before the window
// shows; `show` paints it at once.
struct FilledChart {
  std::unique_ptr<TChartView> chart;
  std::vector<std::unique_ptr<TChartSeries>> series;
};

FilledChart Fill(int hours, bool show = true) {
  FilledChart f;
  f.chart = std::make_unique<TChartView>();
  f.chart->resize(kWidth, kHeight);
  f.chart->SetLegendVisible(true);
  f.chart->SetBottomDateTime(QStringLiteral("h:mm.ss"), 10, 2 * kOneSecond);
  const int samples = hours * kSamplesPerHour;
  for (int c = 0; c < kClusters; ++c) {
    const QColor colour = QColor::fromHsv(c * 360 / kClusters, 255, 200);
    auto ping = f.chart->AddSeries({.kind = TSeriesKind::InvertedStairsLine,
                                    .title = QStringLiteral("C%1").arg(c),
                                    .colour = colour,
                                    .pointMarks = true,
                                    .showInLegend = true},
                                   0);
    auto area =
        f.chart->AddSeries({.kind = TSeriesKind::InvertedStairsArea, .colour = QColor(88, 88, 88)}, 0);
    TChartSeries* p = ping.get();
    TChartSeries* a = area.get();
    Generate(c, samples,
             {[&](TDateTime x) {
                p->AddNull(x, 0);
                a->AddNull(x, 0);
              },
              [&](TDateTime x, double y) { p->Add(x, y); },
              [&](TDateTime x, double y, TColor colour) { a->Add(x, y, colour); }});
    f.series.push_back(std::move(ping));
    f.series.push_back(std::move(area));
  }
  f.chart->LeftAxis().SetMinMax(0, 120);
  f.chart->BottomAxis().SetMinMax(kStart, kStart + samples * kInterval);
  if (show) {
    f.chart->show();
    QApplication::processEvents();
  }
  return f;
}

// The ping lines of the same samples on a stock QCustomPlot: a step line with square marks per
// cluster, a date-time axis and the legend. The event areas are left out: a stock filled step graph
// of a day takes seconds to draw, which would make any comparison meaningless, and it has no colour per
// interval anyway. So the stock plot draws less than ours.
std::unique_ptr<QCustomPlot> FillStock(int hours, bool show = true) {
  auto plot = std::make_unique<QCustomPlot>();
  plot->resize(kWidth, kHeight);
  plot->legend->setVisible(true);
  auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
  ticker->setDateTimeFormat(QStringLiteral("h:mm.ss"));
  ticker->setDateTimeSpec(Qt::UTC);
  plot->xAxis->setTicker(ticker);
  plot->setNotAntialiasedElements(QCP::aeAll);
  const int samples = hours * kSamplesPerHour;
  for (int c = 0; c < kClusters; ++c) {
    const QColor colour = QColor::fromHsv(c * 360 / kClusters, 255, 200);
    QCPGraph* ping = plot->addGraph();
    ping->setName(QStringLiteral("C%1").arg(c));
    ping->setLineStyle(QCPGraph::lsStepRight);
    ping->setPen(QPen(colour));
    ping->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, colour, colour, 2));
    Generate(
        c, samples,
        {[&](TDateTime x) { ping->addData(DaysToKey(x), qQNaN()); },
         [&](TDateTime x, double y) { ping->addData(DaysToKey(x), y); }, [](TDateTime, double, TColor) {}});
  }
  plot->yAxis->setRange(0, 120);
  plot->xAxis->setRange(DaysToKey(kStart), DaysToKey(kStart + samples * kInterval));
  if (show) {
    plot->show();
    QApplication::processEvents();
  }
  return plot;
}

const char* Who(bool stock) {
  return stock ? "stock QCustomPlot, ping lines only" : "TChartView, ping lines and event areas";
}

void BM_ReplotWholeRecording(benchmark::State& state) {
  const int hours = static_cast<int>(state.range(0));
  FilledChart f = Fill(hours);
  for (auto _ : state) f.chart->replot(QCustomPlot::rpImmediateRefresh);
  state.counters["points"] = static_cast<double>(kClusters) * 2 * hours * kSamplesPerHour;
  state.SetLabel("19 clusters, ping line + event area, whole span on screen, unchanged axes");
}
BENCHMARK(BM_ReplotWholeRecording)->Arg(1)->Arg(6)->Arg(24)->Unit(benchmark::kMillisecond);

// The first paint of a chart filled before it is shown: the time axis has had no width yet.
void BM_FirstPaintOfFilledDay(benchmark::State& state) {
  const bool stock = state.range(0) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    FilledChart ours;
    std::unique_ptr<QCustomPlot> theirs;
    if (stock)
      theirs = FillStock(24, false);
    else
      ours = Fill(24, false);
    QWidget* widget = stock ? static_cast<QWidget*>(theirs.get()) : ours.chart.get();
    state.ResumeTiming();
    widget->show();
    QApplication::processEvents();
    state.PauseTiming();
    ours = FilledChart();
    theirs.reset();
    state.ResumeTiming();
  }
  state.SetLabel(Who(stock));
}
BENCHMARK(BM_FirstPaintOfFilledDay)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The whole day on screen while the axis moves on by one sample per replot, so that nothing worked
// out for the previous picture can be kept as it was.
void BM_ReplotDayAxisMovedBySample(benchmark::State& state) {
  const bool stock = state.range(0) != 0;
  FilledChart ours;
  std::unique_ptr<QCustomPlot> theirs;
  if (stock)
    theirs = FillStock(24);
  else
    ours = Fill(24);
  const double lo = DaysToKey(kStart), hi = DaysToKey(kStart + 24 * kSamplesPerHour * kInterval);
  double shift = 0;
  for (auto _ : state) {
    shift += kInterval * kSecondsPerDay;
    if (stock) {
      theirs->xAxis->setRange(lo + shift, hi + shift);
      theirs->replot(QCustomPlot::rpImmediateRefresh);
    } else {
      ours.chart->xAxis->setRange(lo + shift, hi + shift);
      ours.chart->replot(QCustomPlot::rpImmediateRefresh);
    }
  }
  state.SetLabel(Who(stock));
}
BENCHMARK(BM_ReplotDayAxisMovedBySample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The running chart shows only its time window (30 minutes here) of a long recording.
void BM_ReplotLatestWindow(benchmark::State& state) {
  const int hours = static_cast<int>(state.range(0));
  FilledChart f = Fill(hours);
  const TDateTime end = kStart + hours * kSamplesPerHour * kInterval;
  f.chart->BottomAxis().SetMinMax(end - 1800 * kOneSecond, end);
  for (auto _ : state) f.chart->replot(QCustomPlot::rpImmediateRefresh);
  state.SetLabel("30-minute window at the end");
}
BENCHMARK(BM_ReplotLatestWindow)->Arg(24)->Unit(benchmark::kMillisecond);

// One sampling tick of every cluster and the repaint it leads to. The chart gathers requests
// for up to TChartView::kMinReplotGapMs, so at most one such repaint happens per gap.
void BM_TickOfAllClustersThenReplot(benchmark::State& state) {
  FilledChart f = Fill(static_cast<int>(state.range(0)));
  TDateTime x = kStart + state.range(0) * kSamplesPerHour * kInterval;
  for (auto _ : state) {
    x += kInterval;
    for (size_t i = 0; i < f.series.size(); i += 2) {
      f.series[i]->Add(x, 40);
      f.series[i + 1]->Add(x, 0);
    }
    f.chart->BottomAxis().SetMinMax(x - 1800 * kOneSecond, x + kOneSecond);
    f.chart->replot(QCustomPlot::rpImmediateRefresh);
  }
  state.SetLabel("30-minute window");
}
BENCHMARK(BM_TickOfAllClustersThenReplot)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_AppendPoint(benchmark::State& state) {
  TChartView chart;  // hidden: appending alone
  const bool area = state.range(1) != 0;
  auto s =
      chart.AddSeries({.kind = area ? TSeriesKind::InvertedStairsArea : TSeriesKind::InvertedStairsLine});
  TDateTime x = kStart;
  for (int64_t i = 0; i < state.range(0); ++i) s->Add(x += kInterval, 40);
  for (auto _ : state) s->Add(x += kInterval, 40);
  state.SetLabel(area ? "area" : "line");
}
BENCHMARK(BM_AppendPoint)->ArgsProduct({{0, 100000, 1000000}, {0, 1}});

// Bytes of heap in use, whatever the allocator keeps mapped.
double HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

void BM_MemoryPerPoint(benchmark::State& state) {
  const bool area = state.range(0) != 0;
  constexpr int kPoints = 2000000;
  double perPoint = 0;
  for (auto _ : state) {
    TChartView chart;
    auto s =
        chart.AddSeries({.kind = area ? TSeriesKind::InvertedStairsArea : TSeriesKind::InvertedStairsLine});
    const double before = HeapInUse();
    TDateTime x = kStart;
    for (int i = 0; i < kPoints; ++i) s->Add(x += kInterval, 40);
    perPoint = (HeapInUse() - before) / kPoints;
  }
  state.counters["bytes_per_point"] = perPoint;
  state.SetLabel(area ? "area" : "line");
}
BENCHMARK(BM_MemoryPerPoint)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the chart keeps per sample once a cluster's handlers have fed 1,000,000 echoes at 100 ms
// into the series of a page: on the overall page a ping line and its name label, on a graph page
// also the cursor line and the event area. The cursor and label hold only the newest sample.
void BM_MemoryPerSample(benchmark::State& state) {
  const int page = static_cast<int>(state.range(0));
  constexpr int kSamples = 1000000;
  double perSample = 0;
  for (auto _ : state) {
    TChartView chart;
    TProgramSettings settings;
    TDateTime now = kStart;
    TCluster cluster(0, nullptr, nullptr, settings, [&] { return now; });
    cluster.SetName("LO1");
    TPlotterSeries& s = cluster.Series[page];
    const QColor red(255, 0, 0);
    s.PingSeries =
        chart.AddSeries({.kind = TSeriesKind::InvertedStairsLine, .colour = red, .pointMarks = true});
    s.LabelSeries = chart.AddSeries({.kind = TSeriesKind::MarkedPoint, .colour = red, .pointMarks = true});
    if (page > 0) {
      s.CursorSeries = chart.AddSeries({.kind = TSeriesKind::DottedLine, .colour = red});
      s.EventSeries =
          chart.AddSeries({.kind = TSeriesKind::InvertedStairsArea, .colour = QColor(255, 150, 150)});
    }
    s.SetVisible(true);
    const double before = HeapInUse();
    int echoes = 0;
    // The generator's times are replaced by the cluster's clock: an echo every 100 ms, and a
    // minute of stopped page where the generator breaks the line.
    Generate(3, kSamples,
             {[&](TDateTime) {
                now += 60 * kOneSecond;
                cluster.OnPingStart(page, false);
              },
              [&](TDateTime, double y) {
                now += 0.1 * kOneSecond;
                cluster.OnBeforeEcho(page);
                TEchoReply reply;
                reply.Address = 0x0100007F;
                reply.Status = y >= 1000 ? kStatusTimedOut : 0;
                reply.RoundTripTime = static_cast<uint32_t>(y);
                reply.Ttl = 64;
                cluster.OnEchoResult(page, "127.0.0.1", 0, reply);
                ++echoes;
              },
              [](TDateTime, double, TColor) {}});
    perSample = (HeapInUse() - before) / echoes;
    state.counters["samples"] = echoes;
  }
  state.counters["bytes_per_sample"] = perSample;
  state.SetLabel(page == 0 ? "overall page: ping + label" : "graph page: ping + cursor + label + event area");
}
BENCHMARK(BM_MemoryPerSample)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

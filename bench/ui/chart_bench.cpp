// How long one chart of the overall page takes to replot when it holds 1, 6 or 24 hours of
// samples at 500 ms for 19 clusters (a ping line with marks and an event area each), what
// appending one point costs as a series grows, and how many bytes a stored point takes.
// Runs on the offscreen platform unless another is set.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <cmath>
#include <memory>
#include <vector>

#include "ui/chart_axis_math.h"
#include "ui/chart_view.h"

namespace {

using namespace tv;

constexpr int kClusters = 19;
constexpr double kInterval = 0.5 * kOneSecond;
constexpr TDateTime kStart = 45413.0;

struct FilledChart {
  std::unique_ptr<TChartView> chart;
  std::vector<std::unique_ptr<TChartSeries>> series;
};

// Samples like a real run: a wavy ping, a loss now and then, a stop every few hours.
FilledChart Fill(int hours) {
  FilledChart f;
  f.chart = std::make_unique<TChartView>();
  f.chart->resize(982, 545);
  f.chart->SetLegendVisible(true);
  const int samples = hours * 7200;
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
    double prev = -1;
    for (int i = 0; i < samples; ++i) {
      const TDateTime x = kStart + i * kInterval;
      if (i > 0 && i % 20000 == 0) {
        ping->AddNull(x, 0);
        area->AddNull(x, 0);
        continue;
      }
      if ((i * 7 + c) % 997 == 0) {
        area->Add(x, 1000);
        ping->Add(x, 1000);
        prev = -1;
        continue;
      }
      const double rtt = 30 + c * 3 + 6 * std::sin(i / 40.0 + c) + ((i / 300) % 5 == 0 ? 9 : 0);
      ping->Add(x, rtt);
      if (prev < 0 || std::abs(rtt - prev) <= 5)
        area->Add(x, 0);
      else
        area->Add(x, rtt, rtt > prev ? 0x78FFFF : 0xA0FFA0);
      prev = rtt;
    }
    f.series.push_back(std::move(ping));
    f.series.push_back(std::move(area));
  }
  f.chart->LeftAxis().SetMinMax(0, 120);
  f.chart->BottomAxis().SetMinMax(kStart, kStart + samples * kInterval);
  f.chart->show();
  QApplication::processEvents();
  return f;
}

void BM_ReplotWholeRecording(benchmark::State& state) {
  const int hours = static_cast<int>(state.range(0));
  FilledChart f = Fill(hours);
  for (auto _ : state) f.chart->replot(QCustomPlot::rpImmediateRefresh);
  state.counters["points"] = static_cast<double>(kClusters) * 2 * hours * 7200;
  state.SetLabel("19 clusters, ping line + event area, whole span on screen");
}
BENCHMARK(BM_ReplotWholeRecording)->Arg(1)->Arg(6)->Arg(24)->Unit(benchmark::kMillisecond);

// The running chart shows only its time window (30 minutes here) of a long recording.
void BM_ReplotLatestWindow(benchmark::State& state) {
  const int hours = static_cast<int>(state.range(0));
  FilledChart f = Fill(hours);
  const TDateTime end = kStart + hours * 7200 * kInterval;
  f.chart->BottomAxis().SetMinMax(end - 1800 * kOneSecond, end);
  for (auto _ : state) f.chart->replot(QCustomPlot::rpImmediateRefresh);
  state.SetLabel("30-minute window at the end");
}
BENCHMARK(BM_ReplotLatestWindow)->Arg(24)->Unit(benchmark::kMillisecond);

// One sampling tick of every cluster and the repaint it leads to. The chart gathers requests
// for up to TChartView::kMinReplotGapMs, so at most one such repaint happens per gap.
void BM_TickOfAllClustersThenReplot(benchmark::State& state) {
  FilledChart f = Fill(static_cast<int>(state.range(0)));
  TDateTime x = kStart + state.range(0) * 7200 * kInterval;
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

long ResidentBytes() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toLong() * 4096 : 0;
}

void BM_MemoryPerPoint(benchmark::State& state) {
  const bool area = state.range(0) != 0;
  constexpr int kPoints = 2000000;
  double perPoint = 0;
  for (auto _ : state) {
    TChartView chart;
    auto s =
        chart.AddSeries({.kind = area ? TSeriesKind::InvertedStairsArea : TSeriesKind::InvertedStairsLine});
    const long before = ResidentBytes();
    TDateTime x = kStart;
    for (int i = 0; i < kPoints; ++i) s->Add(x += kInterval, 40);
    perPoint = static_cast<double>(ResidentBytes() - before) / kPoints;
  }
  state.counters["bytes_per_point"] = perPoint;
  state.SetLabel(area ? "area" : "line");
}
BENCHMARK(BM_MemoryPerPoint)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

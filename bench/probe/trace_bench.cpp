// A complete trace of the three-hop test path by our tracer and by `traceroute -I -n`, each
// timed the same way: from the fork of a process that enters the client namespace until that
// process has ended (ours runs the tracer until the route is complete, then ends; traceroute
// is executed). Median of several runs each, with the ratio; then the CSV writer's throughput
// and the main-thread cost of one echo result.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "netlab/netlab.h"
#include "platform/dispatcher.h"
#include "probe/cluster.h"
#include "probe/csv_log.h"
#include "probe_fakes.h"

using namespace tv;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One trace by our tracer in a child process inside the client namespace: the child runs it
// from Start until the target's hop is listed, then ends. Returns the time from the fork until
// the child has ended, and in *inside the time from Start until the route was complete; -1
// when the route was not complete.
double OurTrace(const netlab::TTestNetwork& net, int interval, int* hops, double* inside) {
  const auto t0 = Clock::now();
  const netlab::TProcessResult result = net.RunProcess(net.Client(), [&](std::string& out) {
    TManualDispatcher dispatcher;
    auto tracer = std::make_shared<TTracerThread>(
        dispatcher, 0, netlab::kServer, 1, [] { return CreateIcmpHandle(); }, SystemResolver(),
        ProgramSettings);
    tracer->Interval = interval;
    bool complete = false;
    int listed = 0;
    tracer->OnHop = [&](int32_t, int32_t n, uint32_t, uint32_t, const TIPEntry& hop) {
      listed = n;
      complete = hop.Text == netlab::kServer;
    };
    const auto start = Clock::now();
    tracer->Start();
    const bool done = dispatcher.PumpUntil([&] { return complete; }, std::chrono::seconds(10));
    out = std::to_string(Ms(Clock::now() - start));
    tracer->TerminateAndWait(std::chrono::seconds(3));
    return done ? listed : 100;
  });
  const double ms = Ms(Clock::now() - t0);
  if (result.ExitCode <= 0 || result.ExitCode >= 100) return -1;
  *hops = result.ExitCode;
  *inside = std::strtod(result.Output.c_str(), nullptr);
  return ms;
}

// One run of a tool, started the same way: from the fork of a process inside the client
// namespace, which then executes the tool, until it has ended. -1 when it failed.
double ToolTrace(const netlab::TTestNetwork& net, std::vector<std::string> argv) {
  const auto t0 = Clock::now();
  const netlab::TProcessResult result = net.RunProcess(net.Client(), [&](std::string&) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    return 127;
  });
  const double ms = Ms(Clock::now() - t0);
  return result.ExitCode == 0 ? ms : -1;
}

// The runs that worked; how many failed goes to *failed.
std::vector<double> Valid(const std::vector<double>& v, int* failed) {
  std::vector<double> out;
  for (double x : v) {
    if (x >= 0) out.push_back(x);
  }
  *failed = int(v.size() - out.size());
  return out;
}

void CsvThroughput() {
  const auto dir =
      std::filesystem::temp_directory_path() / ("tarvelin_csvbench_" + std::to_string(::getpid()));
  const int lines = 200000;
  const std::string line = "12-03-2024;10:11:12.345;RU1;12345;45;44.57;0.5;0.75;0";
  Clock::duration addTime{};
  const auto t0 = Clock::now();
  {
    TLog log((dir / "g.csv").string(), kCsvLogHeader);
    log.Resume();
    for (int i = 0; i < lines; ++i) {
      const auto a = Clock::now();
      log.Add(line);
      addTime += Clock::now() - a;
    }
  }  // closing flushes everything
  const double total = Ms(Clock::now() - t0);
  std::printf("CSV writer: %d lines in %.1f ms = %.0f lines/s; TLog::Add on the main thread %.3f us/line\n",
              lines, total, lines / (total / 1000), Ms(addTime) * 1000 / lines);
  std::filesystem::remove_all(dir);
}

class NoHooks : public IMainWindowHooks {
 public:
  IChartAxis* PageBottomAxis(int) override { return &axis; }
  int ActivePage() const override { return 1; }
  void OnPingResult(int, int) override {}
  void ShowPingCounters(int, int) override {}
  IListView* PageTracerList(int) override { return nullptr; }
  std::unique_ptr<ISeries> CreateSeries(int, TSeriesRole, int, const std::string&, TColor) override {
    return nullptr;
  }
  testing::FakeAxis axis;
};

// Series that keep only their last point: the cost measured is the engine's, not a container's.
class TailSeries : public ISeries {
 public:
  void Add(TDateTime x, double, TColor) override { last = x, ++n, null = false; }
  void AddNull(TDateTime x, double) override { last = x, ++n, null = true; }
  void Clear() override { n = 0; }
  int Count() const override { return n; }
  TDateTime LastX() const override { return last; }
  bool LastIsNull() const override { return null; }
  bool Active() const override { return true; }
  void SetActive(bool) override {}
  double last = 0;
  int n = 0;
  bool null = false;
};

void HandlerCost() {
  NoHooks hooks;
  testing::FakeMessageView messages;
  TMessInfo mess(&messages, [](int) { return std::string("RU1"); });
  TDateTime now = 45000;
  TCluster c(0, &hooks, &mess, ProgramSettings, [&] { return now; });
  c.SetName("RU1");
  testing::FakeTreeNode node;
  node.children = {"a", "b", "c"};
  c.TreeNodes[1] = &node;
  auto& s = c.Series[1];
  s.PingSeries = std::make_unique<TailSeries>();
  s.CursorSeries = std::make_unique<TailSeries>();
  s.LabelSeries = std::make_unique<TailSeries>();
  s.EventSeries = std::make_unique<TailSeries>();
  std::vector<std::string> log;
  log.reserve(1000);
  c.PingInfo[1]->OnLog = [&](const std::string& l) {
    if (log.size() == 1000) log.clear();
    log.push_back(l);
  };
  const int n = 200000;
  const auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) {
    now += 0.5 / 86400;
    c.OnBeforeEcho(1);
    TEchoReply r{1, i % 50 == 49 ? 11010u : 0u, static_cast<uint32_t>(40 + i % 13), 60};
    c.OnEchoResult(1, "192.0.2.1", r.Status, r);
  }
  std::printf("main thread per sample (before-echo + result handlers, CSV line, tree lines): %.2f us\n",
              Ms(Clock::now() - t0) * 1000 / n);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 10, interval = 100;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--interval")) interval = std::atoi(argv[i + 1]);
  }
  std::string why;
  auto net = netlab::TTestNetwork::TryCreate({}, &why);
  if (!net) {
    std::printf("trace comparison skipped: %s\n", why.c_str());
  } else {
    std::vector<double> ours, inside, traceroute;
    int hops = 0;
    for (int i = 0; i < runs; ++i) {
      // Taking turns, so that a change in the machine's load falls on both sides alike.
      double in = -1;
      ours.push_back(OurTrace(*net, interval, &hops, &in));
      if (ours.back() >= 0) inside.push_back(in);
      traceroute.push_back(ToolTrace(*net, {"traceroute", "-I", "-n", netlab::kServer}));
    }
    int oursFailed = 0, tracerouteFailed = 0;
    const double o = Median(Valid(ours, &oursFailed));
    const double t = Median(Valid(traceroute, &tracerouteFailed));
    const double in = Median(inside);
    std::printf(
        "complete trace of the 3-hop path, median of %d runs, each from the fork of a process in the "
        "client namespace until it has ended:\n",
        runs);
    std::printf(
        "  ours           %8.1f ms  (%d hops; %d failed; one %d ms pause after reaching the target)\n", o,
        hops, oursFailed, interval);
    std::printf("  traceroute -I  %8.1f ms  (%d failed)\n", t, tracerouteFailed);
    std::printf("  ratio ours/traceroute %.2f; without our pause %.2f\n", t > 0 ? o / t : 0.0,
                t > 0 ? (o - interval) / t : 0.0);
    std::printf("  ours inside the process, Start until the route is complete: %.1f ms\n", in);
  }
  CsvThroughput();
  HandlerCost();
  return 0;
}

#pragma once
// A headless run of the probe engine on the private test network: three clusters probed on the
// overall page, logged to a CSV file, with no window. Shared by the short end-to-end test and
// the soak benchmark, which differ only in duration and settings.
//
//   A 198.18.4.1 answered by a user-space responder after 40 ms
//   B 198.18.4.2 the same, but router 2 drops every 4th echo request to it
//   C 198.18.9.1 router 2 holds an "unreachable" route for it

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "netlab/netlab.h"
#include "platform/dispatcher.h"
#include "probe/cluster_factory.h"
#include "probe/csv_log.h"
#include "probe_fakes.h"
#include "support/patience.h"

namespace tv::testing {

struct TClusterFigures {
  std::string Name;
  int Sent = 0, Lost = 0, Samples = 0;
  double Average = 0, Uniformity = 0, Density = 0;
};

struct TRunFigures {
  std::vector<TClusterFigures> Clusters;
  std::map<int, std::vector<int32_t>> MessageCodes;  // cluster index -> codes of its rows
  std::map<int, std::vector<uint8_t>> MessageKinds;
  size_t CsvLines = 0;  // in the file, header included
  size_t ExpectedCsvLines = 0;
  double MainThreadUsPerCall = 0;  // time on the main thread per handler call
  int HandlerCalls = 0;
};

class TRunHooks : public IMainWindowHooks {
 public:
  IChartAxis* PageBottomAxis(int page) override { return &axes[page]; }
  int ActivePage() const override { return 0; }
  void OnPingResult(int index, int) override { ++samples[index]; }
  void ShowPingCounters(int, int) override {}
  IListView* PageTracerList(int page) override { return &hopViews[page]; }
  std::unique_ptr<ISeries> CreateSeries(int, TSeriesRole, int, const std::string&, TColor) override {
    return std::make_unique<FakeSeries>();
  }
  FakeAxis axes[kPageCount];
  FakeListView hopViews[kPageCount];
  std::map<int, int> samples;
};

// Times every main-thread call it passes on.
class TTimingDispatcher : public IDispatcher {
 public:
  explicit TTimingDispatcher(IDispatcher& inner) : inner_(inner) {}
  void Post(std::function<void()> fn) override {
    inner_.Post([this, fn = std::move(fn)] {
      const auto t0 = std::chrono::steady_clock::now();
      fn();
      busy += std::chrono::steady_clock::now() - t0;
      ++calls;
    });
  }
  std::chrono::steady_clock::duration busy{};
  int calls = 0;

 private:
  IDispatcher& inner_;
};

inline size_t CountLines(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  size_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

// Runs for the duration, and then on until cluster i has leastResults[i] results (samples and
// losses), if it has not yet: a busy machine may fall behind the pace that the duration allows for.
inline TRunFigures RunThreeClusters(const netlab::TTestNetwork& net, std::chrono::milliseconds duration,
                                    int intervalMs, int pingTimeoutMs, const std::filesystem::path& csv,
                                    const std::vector<int>& leastResults = {}) {
  net.DropIcmp(net.Router2(), "forward", "ip daddr 198.18.4.2 icmp type echo-request numgen inc mod 4 3");
  net.Ip(net.Router2(), "route add unreachable 198.18.9.0/24");
  netlab::TEchoResponder responder(net, 40);
  ProgramSettings.PingTimeout = pingTimeoutMs;
  TRunFigures f;
  net.RunIn(net.Client(), [&] {
    TManualDispatcher dispatcher;
    TTimingDispatcher timing(dispatcher);
    TRunHooks hooks;
    FakeMessageView messageView;
    TMessInfo messages(&messageView, [](int i) { return std::string(1, char('A' + i)); });
    TClusterList list(3);
    const char* addresses[] = {"198.18.4.1", "198.18.4.2", "198.18.9.1"};
    for (int i = 0; i < 3; ++i) {
      list[i].Name = std::string(1, char('A' + i));
      list[i].Address = addresses[i];
      list[i].Visible[0] = true;
    }
    {
      TLog log(csv.string(), kCsvLogHeader);
      log.Resume();
      auto clusters = CreateClusters(
          list,
          {.Dispatcher = &timing, .Hooks = &hooks, .Messages = &messages, .Settings = &ProgramSettings});
      for (auto& c : clusters) {
        c->PingInfo[0]->OnLog = [&log](const std::string& line) { log.Add(line); };
        c->PingThreads[0]->Interval = intervalMs;
        c->PingThreads[0]->Start();
      }
      dispatcher.PumpFor(duration);
      if (!leastResults.empty()) {
        dispatcher.PumpUntil(
            [&] {
              for (size_t i = 0; i < leastResults.size() && i < clusters.size(); ++i) {
                const TCluster& c = *clusters[i];
                if (c.PingInfo[0]->Lost + hooks.samples[c.Index] < leastResults[i]) return false;
              }
              return true;
            },
            test::kPatience);
      }
      for (auto& c : clusters) c->PingThreads[0]->Stop();
      for (auto& c : clusters) {
        const TPingInfo& info = *c->PingInfo[0];
        f.Clusters.push_back({c->Name, info.Sent, info.Lost, hooks.samples[c->Index], info.Average,
                              info.Uniformity, info.Density});
        f.ExpectedCsvLines += static_cast<size_t>(info.Lost + hooks.samples[c->Index]);
      }
      for (int i = 0; i < messages.Count(); ++i) {
        const TMessRow row = messages.Row(i);
        f.MessageCodes[row.ClusterIndex].push_back(row.Code);
        f.MessageKinds[row.ClusterIndex].push_back(row.Kind);
      }
      f.HandlerCalls = timing.calls;
      if (f.HandlerCalls > 0)
        f.MainThreadUsPerCall =
            std::chrono::duration<double, std::micro>(timing.busy).count() / f.HandlerCalls;
      clusters.clear();  // ends every thread; whatever they had queued never runs
    }                    // the log writes what is still queued
    f.ExpectedCsvLines += 1;
    f.CsvLines = CountLines(csv);
  });
  ProgramSettings.PingTimeout = 1500;
  return f;
}

}  // namespace tv::testing

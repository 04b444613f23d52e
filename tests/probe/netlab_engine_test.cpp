// The tracer, the hop names and the whole probe engine on the private three-hop network.
// Every test skips without root (no network namespaces).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine_run.h"
#include "netlab/netlab.h"
#include "platform/dispatcher.h"
#include "probe/cluster.h"
#include "probe/csv_log.h"
#include "probe_fakes.h"
#include "support/patience.h"
#include "support/test_folder.h"

namespace tv {
namespace {
// Declared ahead so that PrintTo, outside the unnamed namespace where gtest finds it next to the
// mode type, can use it.
const char* ModeName(TIcmpSocketMode m);
}  // namespace

// Names the socket mode in test listings instead of a byte dump.
inline void PrintTo(TIcmpSocketMode m, std::ostream* os) { *os << ModeName(m); }

namespace {

using namespace std::chrono_literals;
using test::kPatience;
using testing::FakeListView;

const char* ModeName(TIcmpSocketMode m) { return m == TIcmpSocketMode::Raw ? "Raw" : "Datagram"; }

// Window hooks that do nothing except hand each page its own fake list view, so the hop rows can
// be read back.
class HopHooks : public IMainWindowHooks {
 public:
  IChartAxis* PageBottomAxis(int) override { return nullptr; }
  int ActivePage() const override { return 1; }
  void OnPingResult(int, int) override {}
  void ShowPingCounters(int, int) override {}
  IListView* PageTracerList(int page) override { return &views[page]; }
  std::unique_ptr<ISeries> CreateSeries(int, TSeriesRole, int, const std::string&, TColor) override {
    return nullptr;
  }
  FakeListView views[kPageCount];
};

// One cluster traced on page 1 from inside the client namespace.
struct TraceRig {
  // The tracer is built with a factory, so each socket it opens has the mode under test. It is
  // stored in slot 1 before WireTracer(1) is called for that page.
  TraceRig(const std::string& host, TIcmpSocketMode mode) : cluster(0, &hooks, nullptr, ProgramSettings) {
    cluster.SetName("T");
    cluster.Tracers[1] = std::make_shared<TTracerThread>(
        dispatcher, 0, host, 1, [mode] { return CreateIcmpHandle(mode); }, SystemResolver(), ProgramSettings);
    cluster.Tracers[1]->Interval = 100;
    cluster.WireTracer(1);
  }
  // Stops the tracer thread before the cluster, hooks and dispatcher members are destroyed.
  ~TraceRig() { cluster.Tracers[1]->TerminateAndWait(kPatience); }
  // Any column other than IP or name yields the status.
  std::vector<std::string> Column(int column) const {
    std::vector<std::string> v;
    for (const auto& r : cluster.HopLists[1]->Rows()) {
      v.push_back(column == THopiesInfo::kColIp    ? r.Entry.Text
                  : column == THopiesInfo::kColDns ? r.Dns
                                                   : r.Status);
    }
    return v;
  }
  // Waits until every answering hop was pinged at least once.
  bool PumpUntilPinged(size_t hops) {
    return dispatcher.PumpUntil(
        [&] {
          const auto& rows = cluster.HopLists[1]->Rows();
          if (rows.size() < hops) return false;
          for (const auto& r : rows)
            if (r.Entry.IP != kNoAddress && r.LastPing < 0) return false;
          return true;
        },
        kPatience);
  }

  // Declared before the cluster, so both exist before the cluster is built with them and outlive
  // it.
  TManualDispatcher dispatcher;
  HopHooks hooks;
  TCluster cluster;
};

// Runs each case once per ICMP socket mode. The short timeout and the bad-route limit keep the
// silent-hop cases quick.
class NetlabEngine : public ::testing::TestWithParam<TIcmpSocketMode> {
 protected:
  void SetUp() override {
    ProgramSettings.TracingTimeout = 300;
    ProgramSettings.TracingTtl = 64;
    ProgramSettings.TracingAttemptCount = 2;
    ProgramSettings.TracingBadRouteMax = 3;
    std::string why;
    net_ = netlab::TTestNetwork::TryCreate(options_, &why);
    if (!net_) GTEST_SKIP() << why;
  }
  // The settings are global to the test binary, so the timeout and attempt count go back to the
  // values the other tests assume.
  void TearDown() override {
    ProgramSettings.TracingTimeout = 1500;
    ProgramSettings.TracingAttemptCount = 3;
  }
  netlab::TNetworkOptions options_;
  std::unique_ptr<netlab::TTestNetwork> net_;
};

TEST_P(NetlabEngine, TracesTheThreeHopsAndPingsThem) {
  net_->RunIn(net_->Client(), [&] {
    TraceRig rig(netlab::kServer, GetParam());
    rig.cluster.Tracers[1]->Start();
    ASSERT_TRUE(rig.PumpUntilPinged(3));
    EXPECT_EQ(rig.Column(THopiesInfo::kColIp),
              (std::vector<std::string>{netlab::kHop1, netlab::kHop2, netlab::kServer}));
    EXPECT_EQ(rig.Column(THopiesInfo::kColStatus), (std::vector<std::string>{"OK", "OK", "OK"}));
    // No name thread runs here, so every name stays at "?".
    EXPECT_EQ(rig.Column(THopiesInfo::kColDns), (std::vector<std::string>{"?", "?", "?"}));
  });
}

TEST_P(NetlabEngine, SilentMiddleHopIsListedAsTimedOut) {
  // Router 2 no longer sends time-exceeded, so hop 2 answers nothing within the TTL.
  net_->DropIcmp(net_->Router2(), "output", "icmp type time-exceeded");
  net_->RunIn(net_->Client(), [&] {
    TraceRig rig(netlab::kServer, GetParam());
    rig.cluster.Tracers[1]->Start();
    ASSERT_TRUE(rig.PumpUntilPinged(3));
    EXPECT_EQ(rig.Column(THopiesInfo::kColIp),
              (std::vector<std::string>{netlab::kHop1, "-", netlab::kServer}));
    // The status carries the 300 ms TracingTimeout set in SetUp.
    EXPECT_EQ(rig.Column(THopiesInfo::kColStatus)[1], "IP_REQ_TIMED_OUT: The request timed out 300 ms");
    EXPECT_EQ(rig.Column(THopiesInfo::kColDns)[1], "-");
    EXPECT_EQ(HopPingText(rig.cluster.HopLists[1]->Rows()[1]), "?") << "a silent hop is never pinged";
  });
}

TEST_P(NetlabEngine, SilentTargetEndsAtTheBadRouteLimit) {
  // The server ignores echo requests, so every hop from 3 onwards is silent.
  net_->Sysctl(net_->Server(), "net/ipv4/icmp_echo_ignore_all", "1");
  net_->RunIn(net_->Client(), [&] {
    TraceRig rig(netlab::kServer, GetParam());
    rig.cluster.Tracers[1]->Start();
    // Silent rows are exempt from the ping check, so this is met once five rows exist and hops 1
    // and 2 have answered. The extra 300 ms gives a sixth row time to appear; exactly five shows
    // the trace stopped at TracingBadRouteMax, 3 silent rows.
    ASSERT_TRUE(rig.PumpUntilPinged(5));
    rig.dispatcher.PumpFor(300ms);
    EXPECT_EQ(rig.Column(THopiesInfo::kColIp),
              (std::vector<std::string>{netlab::kHop1, netlab::kHop2, "-", "-", "-"}));
  });
}

TEST_P(NetlabEngine, ARestartMidTraceLeavesACorrectList) {
  net_->RunIn(net_->Client(), [&] {
    TraceRig rig(netlab::kServer, GetParam());
    auto& tracer = *rig.cluster.Tracers[1];
    rig.cluster.Tracers[1]->Start();
    // Reset as soon as the first hop is listed, while discovery is still going on.
    ASSERT_TRUE(rig.dispatcher.PumpUntil([&] { return rig.cluster.HopLists[1]->Count() >= 1; }, kPatience));
    tracer.Restart();
    rig.cluster.HopLists[1]->Clear();
    ASSERT_TRUE(rig.PumpUntilPinged(3));
    // And once more while the hops are being pinged.
    tracer.Restart();
    rig.cluster.HopLists[1]->Clear();
    ASSERT_TRUE(rig.PumpUntilPinged(3));
    // Lets late answers from the old run arrive before the list is checked.
    rig.dispatcher.PumpFor(300ms);
    EXPECT_EQ(rig.Column(THopiesInfo::kColIp),
              (std::vector<std::string>{netlab::kHop1, netlab::kHop2, netlab::kServer}));
    EXPECT_EQ(rig.hooks.views[1].Count(), 3);
  });
}

// Each case is named after its socket mode.
INSTANTIATE_TEST_SUITE_P(BothSockets, NetlabEngine,
                         ::testing::Values(TIcmpSocketMode::Datagram, TIcmpSocketMode::Raw),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

TEST(NetlabHopNames, NamesComeFromTheNamespaceHostsFile) {
  netlab::TNetworkOptions options;
  // The server has no name here: its row gets the hyphens.
  options.ClientHosts = std::string("127.0.0.1 localhost\n") + netlab::kHop1 + " r1.lab.test\n";
  std::string why;
  auto net = netlab::TTestNetwork::TryCreate(options, &why);
  if (!net) GTEST_SKIP() << why;
  net->DropIcmp(net->Router2(), "output", "icmp type time-exceeded");  // hop 2 silent: a "-" row
  ProgramSettings.TracingTimeout = 300;
  ProgramSettings.TracerGetDns[1] = true;
  // A child process sees /etc/netns/<client>/hosts over /etc, as the C library resolver needs.
  const auto result = net->RunProcess(net->Client(), [&](std::string& out) {
    TraceRig rig(netlab::kServer, TIcmpSocketMode::Auto);
    rig.cluster.DnsThreads[1] =
        std::make_shared<TDNSThread>(rig.dispatcher, rig.cluster.HopLists[1].get(), 1);
    rig.cluster.Tracers[1]->Start();
    rig.cluster.DnsThreads[1]->Restart();
    const bool named = rig.dispatcher.PumpUntil(
        [&] {
          const auto names = rig.Column(THopiesInfo::kColDns);
          // Row 2 is the silent hop and keeps "-", so only rows 1 and 3 are waited on.
          return names.size() == 3 && names[0] != "?" && names[2] != "?";
        },
        kPatience);
    for (const auto& n : rig.Column(THopiesInfo::kColDns)) out += n + "|";
    rig.cluster.DnsThreads[1]->TerminateAndWait(kPatience);
    return named ? 0 : 1;
  });
  ProgramSettings.TracingTimeout = 1500;
  EXPECT_EQ(result.ExitCode, 0) << result.Output;
  EXPECT_EQ(result.Output, "r1.lab.test|-|---------------|");
}

// Counts, losses and the lower bound only: how close the average stays to the delay, and the
// uniformity and density, depend on the machine's load; bench_probe_soak prints them.
TEST(NetlabEndToEnd, ThreeClustersOnTheOverallPage) {
  std::string why;
  auto net = netlab::TTestNetwork::TryCreate({}, &why);
  if (!net) GTEST_SKIP() << why;
  const test::TTestFolder dir("tarvelin_e2e");
  const testing::TRunFigures f =
      testing::RunThreeClusters(*net, 6s, 100, 300, dir / "Log/OverallGraph.csv", {25, 8, 5});
  ASSERT_EQ(f.Clusters.size(), 3u);

  const auto& a = f.Clusters[0];
  EXPECT_GE(a.Samples, 25);
  EXPECT_EQ(a.Lost, 0);
  EXPECT_GE(a.Average, 40) << "never below the responder's delay";

  const auto& b = f.Clusters[1];
  const int results = b.Samples + b.Lost;
  EXPECT_GE(results, 8);
  // Every fourth echo is lost, e.g. 12 results means exactly 3 losses.
  EXPECT_EQ(b.Lost, results / 4) << "every 4th echo is lost, no more, no less";

  const auto& c = f.Clusters[2];
  EXPECT_EQ(c.Samples, 0);
  EXPECT_GE(c.Lost, 5);
  const auto& codes = f.MessageCodes.at(2);
  // Cluster 3 gets no samples, only losses, each logged as a message row whose kind is a reply and
  // among whose codes the host-unreachable status appears; cluster 1 logs none.
  EXPECT_EQ(static_cast<int>(codes.size()), c.Lost) << "one message row per loss";
  EXPECT_NE(std::find(codes.begin(), codes.end(), kStatusHostUnreachable), codes.end())
      << "the router's unreachable answers";
  for (uint8_t kind : f.MessageKinds.at(2)) EXPECT_EQ(kind, kKindReply);
  EXPECT_EQ(f.MessageCodes.count(0), 0u);

  EXPECT_EQ(f.CsvLines, f.ExpectedCsvLines) << "header plus one line per sample and per loss";
}

}  // namespace
}  // namespace tv

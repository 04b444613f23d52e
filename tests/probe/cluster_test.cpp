/*
 * Tests for TCluster, which turns echo, resolution and hop results for each page into chart
 * points, tree-node lines, message rows, hop-list rows and ping counters. The fixture builds a
 * cluster at index 3 named EU1 with fake series, tree nodes and hooks, and gives it a clock that
 * returns the fixture's own `now`. Echo drives one sample the way a ping thread would: it moves
 * the clock on a second, calls OnBeforeEcho and then OnEchoResult. The later tests wire real ping,
 * tracer and DNS threads to a manual dispatcher and a fake network, to check what reaches the
 * cluster across stops, missing ICMP rights and destruction. The last test builds clusters through
 * CreateClusters.
 */
#include "probe/cluster.h"
#include "probe/cluster_factory.h"

#include <gtest/gtest.h>

#include "platform/dispatcher.h"
#include "probe_fakes.h"
#include "rights_gate.h"
#include "settings/language.h"
#include "support/fake_icmp.h"
#include "support/patience.h"
#include "support/pump_until.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using namespace std::chrono_literals;
using test::kPatience;
using testing::FakeAxis;
using testing::FakeListView;
using testing::FakeMessageView;
using testing::FakePoint;
using testing::FakeSeries;
using testing::FakeTreeNode;

// Stands in for the main window. It hands out per-page fake axes and tracer lists and a new
// FakeSeries for each CreateSeries call. It counts OnPingResult and ShowPingCounters calls, so the
// lifetime test can tell whether any handler ran after the cluster was freed.
class FakeHooks : public IMainWindowHooks {
 public:
  IChartAxis* PageBottomAxis(int page) override { return &axes[page]; }
  int ActivePage() const override { return active; }
  void OnPingResult(int, int) override { ++results; }
  void ShowPingCounters(int, int) override { ++counters; }
  IListView* PageTracerList(int page) override { return &tracerLists[page]; }
  std::unique_ptr<ISeries> CreateSeries(int, TSeriesRole, int, const std::string&, TColor) override {
    return std::make_unique<FakeSeries>();
  }
  // Both arrays are indexed by page, and the two getters return addresses into them, so the page
  // must lie in 0..kPageCount-1.
  FakeAxis axes[kPageCount];
  FakeListView tracerLists[kPageCount];
  // Page 1 starts as the active page, so tests on page 1 see their tree-node lines rebuilt unless
  // they change this.
  int active = 1;
  int results = 0, counters = 0;
};

// Answers only the key "EU1", with 4321, and gives -1 for any other key; calls lets a test prove
// the count was never asked for.
class FakeOnline : public IOnlineCounts {
 public:
  int32_t OnlineCount(const std::string& key) override {
    ++calls;
    return key == "EU1" ? 4321 : -1;
  }
  int calls = 0;
};

// Ok builds a success reply (first field 1, status 0) with the given round trip and a TTL of 60 by
// default; Failed builds a failure with the given status, a zero round trip and a zero TTL.
TEchoReply Ok(uint32_t rtt, uint8_t ttl = 60) { return {1, 0, rtt, ttl}; }
TEchoReply Failed(uint32_t status) { return {0, status, 0, 0}; }

class ClusterTest : public ::testing::Test {
 protected:
  // Both time-outs are set to 1500, which is the value that losses and over-long replies are
  // plotted at in the tests below. Page 0 gets only ping and label series, while every other page
  // also gets cursor and event series. Each tree node starts with three children, so tests can see
  // which lines the cluster adds or trims.
  void SetUp() override {
    ProgramSettings.PingTimeout = 1500;
    ProgramSettings.TracingTimeout = 1500;
    ProgramSettings.PingTtl = 64;
    // The clock lambda reads the fixture's `now`, so every point's x value is the time the last
    // Echo call set.
    cluster = std::make_unique<TCluster>(3, &hooks, &messages, ProgramSettings, [this] { return now; });
    cluster->SetName("EU1");
    cluster->Online = &online;
    for (int p = 0; p < kPageCount; ++p) {
      auto& s = cluster->Series[p];
      s.PingSeries = std::make_unique<FakeSeries>();
      s.LabelSeries = std::make_unique<FakeSeries>();
      if (p > 0) {
        s.CursorSeries = std::make_unique<FakeSeries>();
        s.EventSeries = std::make_unique<FakeSeries>();
      }
      cluster->TreeNodes[p] = &nodes[p];
      nodes[p].text = "EU1";
      nodes[p].children = {"place", "address", "addr"};
    }
  }
  FakeSeries& S(int page, ISeries* TPlotterSeries::*) = delete;
  // These accessors downcast to FakeSeries because SetUp put a FakeSeries in each slot it filled;
  // they hold only for the slots SetUp filled.
  FakeSeries& Ping(int p) { return static_cast<FakeSeries&>(*cluster->Series[p].PingSeries); }
  FakeSeries& Event(int p) { return static_cast<FakeSeries&>(*cluster->Series[p].EventSeries); }
  FakeSeries& Cursor(int p) { return static_cast<FakeSeries&>(*cluster->Series[p].CursorSeries); }
  FakeSeries& Label(int p) { return static_cast<FakeSeries&>(*cluster->Series[p].LabelSeries); }
  // Moving the clock first keeps samples one second apart. OnBeforeEcho comes before the result so
  // the cluster sees the echo as sent, which the reset test relies on to recognise a stale result.
  void Echo(int page, const TEchoReply& r, uint32_t error = 0) {
    now += kOneSecond;
    cluster->OnBeforeEcho(page);
    cluster->OnEchoResult(page, "192.0.2.1", error, r);
  }

  TDateTime now = 45000.5;
  FakeHooks hooks;
  FakeMessageView messageView;
  // The name lookup returns "EU1" for every index.
  TMessInfo messages{&messageView, [](int) { return std::string("EU1"); }};
  FakeOnline online;
  FakeTreeNode nodes[kPageCount];
  std::unique_ptr<TCluster> cluster;
};

// The samples are 40, 43, 52 and 50 at t1..t4. With these numbers only the rise from 43 to 52 gets
// a marker, drawn at 52 in the up colour, while the other samples put 0 on the event series. The
// cursor ends as a vertical pair at t4 (50 and 0), and the label sits at the last value.
TEST_F(ClusterTest, JumpMarkersFollowTheSpecimenSequence) {
  const TDateTime t0 = now;
  for (uint32_t rtt : {40u, 43u, 52u, 50u}) Echo(1, Ok(rtt));
  const double t1 = t0 + kOneSecond, t2 = t1 + kOneSecond, t3 = t2 + kOneSecond, t4 = t3 + kOneSecond;
  EXPECT_EQ(Event(1).points, (std::vector<FakePoint>{{t1, 0, kColorDefault, false},
                                                     {t2, 0, kColorDefault, false},
                                                     {t3, 52, kJumpUpColor, false},
                                                     {t4, 0, kColorDefault, false}}));
  EXPECT_EQ(Ping(1).points.size(), 4u);
  EXPECT_EQ(Cursor(1).points,
            (std::vector<FakePoint>{{t4, 50, kColorDefault, false}, {t4, 0, kColorDefault, false}}));
  EXPECT_EQ(Label(1).points, (std::vector<FakePoint>{{t4, 50, kColorDefault, false}}));
  // A first sample after an empty event series draws its jump from the last ping point.
  Event(1).points.clear();
  // With the event series emptied, the jump runs from the last ping point, 50, down to 20, and
  // both ends are drawn at `now` in the down colour.
  Echo(1, Ok(20));
  EXPECT_EQ(Event(1).points,
            (std::vector<FakePoint>{{now, 50, kJumpDownColor, false}, {now, 20, kJumpDownColor, false}}));
}

TEST_F(ClusterTest, ALossMarksTheNodeAndASuccessRestoresIt) {
  Echo(1, Ok(40));
  // The time-out status is passed both as the reply status and as the error. After it, the node is
  // marked " (?)", the cursor and label are removed, and ping and event both plot the 1500
  // time-out.
  Echo(1, Failed(11010), 11010);
  EXPECT_EQ(nodes[1].text, "EU1 (?)");
  EXPECT_TRUE(Cursor(1).points.empty());
  EXPECT_TRUE(Label(1).points.empty());
  EXPECT_EQ(Ping(1).points.back(), (FakePoint{now, 1500, kColorDefault, false}));
  EXPECT_EQ(Event(1).points.back(), (FakePoint{now, 1500, kColorDefault, false}));
  EXPECT_EQ(cluster->PingInfo[1]->Lost, 1);
  EXPECT_EQ(cluster->PingInfo[1]->LastPing, 1500);

  Echo(1, Ok(2000));  // above the time-out: recorded as the time-out
  EXPECT_EQ(nodes[1].text, "EU1");
  EXPECT_EQ(Ping(1).points.back().y, 1500);
  EXPECT_EQ(Label(1).points.size(), 1u);
  EXPECT_EQ(Cursor(1).points.size(), 2u);
  EXPECT_EQ(cluster->PingInfo[1]->MaxPing, 1500);
  // Three counts the loss as well as the two replies.
  EXPECT_EQ(cluster->PingInfo[1]->Sent, 3);
}

// "Reset all statistics" on a running page stops the thread with an echo out; its result is
// handed over after the restart and must not count against the fresh counters.
TEST_F(ClusterTest, AResultWhoseEchoWasCountedBeforeAResetIsDropped) {
  // The late result is tried both as a success and as a loss, since each path has its own counting
  // and drawing.
  for (const TEchoReply& late : {Ok(40), Failed(11010)}) {
    SCOPED_TRACE(late.Status);
    TPingInfo& info = *cluster->PingInfo[1];
    Echo(1, Ok(30));
    // This echo is counted as sent before the reset, as a running page would have done, and the
    // clear and Reset that follow stand for "reset all statistics".
    cluster->OnBeforeEcho(1);
    cluster->Series[1].Clear();
    info.Reset();
    const size_t points = Ping(1).points.size();
    // When the late result is delivered after the reset, it must leave the counters, the window
    // and the ping points as they are.
    cluster->OnEchoResult(1, "192.0.2.1", late.Status, late);
    EXPECT_EQ(info.Sent, 0);
    EXPECT_EQ(info.Lost, 0);
    EXPECT_EQ(info.MaxPing, 0);
    EXPECT_TRUE(info.Window.empty());
    EXPECT_EQ(Ping(1).points.size(), points);
    // The next normal echo counts from zero, so Sent is 1 and MaxPing is 44.
    Echo(1, Ok(44));
    EXPECT_EQ(info.Sent, 1);
    EXPECT_EQ(info.Lost, 0);
    EXPECT_EQ(info.MaxPing, 44);
  }
}

TEST_F(ClusterTest, NodeLinesOnTheActivePageOnly) {
  // With page 2 active, a sample on page 1 must not touch page 1's node lines.
  hooks.active = 2;
  Echo(1, Ok(40));
  EXPECT_EQ(nodes[1].children.size(), 3u) << "inactive page keeps its old lines";
  hooks.active = 1;
  Echo(1, Ok(44));
  // Lines are appended after the three fixed children. "Hops: 4" matches the 64 TTL setting less
  // the reply's TTL of 60.
  EXPECT_EQ(nodes[1].children, (std::vector<std::string>{"place", "address", "addr", "Ping: 40-44(40) ms",
                                                         "Hops: 4", "Errors: 0"}));
  Echo(1, Failed(11010), 11010);
  EXPECT_EQ(nodes[1].children[5], "Errors: 1");
  EXPECT_EQ(nodes[1].children.size(), 6u);

  hooks.active = 2;
  // A loss with no sample yet gives "None" for ping and hops, and counts one error.
  Echo(2, Failed(11010), 11010);
  EXPECT_EQ(nodes[2].children,
            (std::vector<std::string>{"place", "address", "addr", "Ping: None", "Hops: None", "Errors: 1"}));
  // ClearTreeNode trims the node back to its three fixed children.
  cluster->ClearTreeNode(2);
  EXPECT_EQ(nodes[2].children.size(), 3u);
}

TEST_F(ClusterTest, OnlyTheOverallPageWritesMessageRows) {
  struct Case {
    int page;
    TEchoReply reply;
    uint32_t error;
    std::string code, text;
  };
  // In the second case the reply status is the sentinel, so the code shown is the error 10004. In
  // the third the error is 0, so the code comes from the reply status 11003. The last case is on
  // page 1 and must write no row.
  const std::vector<Case> cases = {
      {0, Failed(11010), 11010, "11010", "IP_REQ_TIMED_OUT: The request timed out 1500 ms"},
      {0, Failed(kStatusSentinel), 10004, "10004", "WSA_EINTR"},
      {0, Failed(11003), 0, "11003", "IP_DEST_HOST_UNREACHABLE: The destination host was unreachable"},
      {1, Failed(11010), 11010, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    messages.Clear();
    Echo(c.page, c.reply, c.error);
    if (c.code.empty()) {
      EXPECT_EQ(messageView.Count(), 0);
      continue;
    }
    ASSERT_EQ(messageView.Count(), 1);
    EXPECT_EQ(messageView.Cell(0, 2), "192.0.2.1");
    EXPECT_EQ(messageView.Cell(0, 3), c.code);
    EXPECT_EQ(messageView.Cell(0, 4).substr(0, c.text.size()), c.text);
  }
  messages.Clear();
  // A failed resolution writes a row only on page 0, with "?" as the address and the resolve kind.
  cluster->OnResolved(1, "", 11001, {});
  EXPECT_EQ(messageView.Count(), 0);
  cluster->OnResolved(0, "", 11001, {});
  ASSERT_EQ(messageView.Count(), 1);
  EXPECT_EQ(messageView.Cell(0, 2), "?");
  EXPECT_EQ(messages.Row(messages.Count() - 1).Kind, kKindResolve);
}

// Without ICMP rights the user is told once elsewhere; the page itself must not fill up with a
// loss, a loss point and a message row per echo that never left. Once the rights come, it
// measures by itself.
TEST_F(ClusterTest, WithoutIcmpRightsNothingIsCountedDrawnOrListedUntilTheyCome) {
  TManualDispatcher dispatcher;
  testing::FakeResolver resolver;
  resolver.hosts["eu1.test"] = {{testing::Ip(192, 0, 2, 1), "192.0.2.1"}};
  auto net = std::make_shared<testing::FakeNetwork>();
  net->SetAnswer(testing::FakeNetwork::Answer::Ok);
  testing::TRightsGate gate;
  // The rights gate makes the factory refuse ICMP until `granted` is set, and Opens counts the
  // attempts.
  auto thread = std::make_shared<TPingThread>(dispatcher, 3, "eu1.test", 0, gate.Factory(net), resolver,
                                              ProgramSettings);
  thread->Interval = 1;
  thread->IcmpRetryInterval = 30;
  cluster->PingThreads[0] = thread;
  cluster->WirePingThread(0);
  const TPingInfo& info = *cluster->PingInfo[0];
  // Waiting for rights queues no call, so the pump also looks every few milliseconds.
  auto pumpUntil = [&](const std::function<bool()>& pred) { return test::PumpUntil(dispatcher, pred); };

  thread->Start();
  // Four refused attempts show the thread has kept retrying. The extra 20 ms of pumping lets any
  // queued result arrive before the checks.
  ASSERT_TRUE(pumpUntil([&] { return gate.Opens() >= 4; }));
  dispatcher.PumpFor(20ms);
  EXPECT_EQ(info.Sent, 0);
  EXPECT_EQ(info.Lost, 0);
  EXPECT_TRUE(Ping(0).points.empty());
  EXPECT_EQ(messages.Count(), 0);
  EXPECT_EQ(nodes[0].text, "EU1");

  gate.granted = true;
  // Once rights are granted, the thread measures by itself, with no Start call. The page must then
  // count three sends with no losses and no message rows.
  ASSERT_TRUE(pumpUntil([&] { return info.Sent >= 3 && Ping(0).points.size() >= 2; }));
  EXPECT_EQ(info.Lost, 0);
  EXPECT_EQ(Ping(0).points[0].y, 12);
  EXPECT_EQ(messages.Count(), 0);
  EXPECT_TRUE(thread->TerminateAndWait(kPatience));
}

TEST_F(ClusterTest, ResolutionLinesCountsAndAxisFollow) {
  // The axis is set to show the last 60 seconds up to `now`.
  hooks.axes[1].min = now - 60 * kOneSecond;
  hooks.axes[1].max = now;
  // A failed lookup (11001) counts as one sent and one lost echo, plots the time-out, and moves
  // the axis so it ends one second past now with its width unchanged.
  cluster->OnResolved(1, "", 11001, {});
  EXPECT_EQ(nodes[1].children[2], "IP not found");
  EXPECT_EQ(nodes[1].text, "EU1 (?)");
  EXPECT_EQ(cluster->PingInfo[1]->Sent, 1);
  EXPECT_EQ(cluster->PingInfo[1]->Lost, 1);
  EXPECT_EQ(Ping(1).points.back().y, 1500);
  EXPECT_EQ(Event(1).points.back().y, 1500);
  EXPECT_NEAR(hooks.axes[1].max, now + kOneSecond, 1e-9);
  EXPECT_NEAR(hooks.axes[1].max - hooks.axes[1].min, 60 * kOneSecond, 1e-9) << "the window keeps its width";

  // Resolved addresses are joined with ", " into child 2, and the node loses its " (?)" mark.
  cluster->OnResolved(1, "192.0.2.1", 0, {{1, "192.0.2.1"}, {2, "192.0.2.2"}});
  EXPECT_EQ(nodes[1].children[2], "192.0.2.1, 192.0.2.2");
  EXPECT_EQ(nodes[1].text, "EU1");
  cluster->OnResolved(1, "192.0.2.9", 0, {});
  EXPECT_EQ(nodes[1].children[2], "192.0.2.9");
  EXPECT_EQ(nodes[1].children.size(), 3u);
  nodes[3].children = {"place", "address"};
  // Node 3 has only two children, so the address line is appended as the third rather than
  // replacing one.
  cluster->OnResolved(3, "192.0.2.9", 0, {});
  EXPECT_EQ(nodes[3].children.size(), 3u) << "the address line is added as child 2";
}

TEST_F(ClusterTest, OnlineCountIsReadBeforeTheSampleOnlyWithAnApiKey) {
  std::vector<std::string> lines;
  cluster->PingInfo[1]->OnLog = [&](const std::string& l) { lines.push_back(l); };
  // With an empty Api the online count is never read, and Online stays -1.
  cluster->Api = "";
  Echo(1, Ok(40));
  EXPECT_EQ(online.calls, 0);
  EXPECT_EQ(cluster->PingInfo[1]->Online, -1);
  cluster->Api = "EU1";
  Echo(1, Ok(40));
  EXPECT_EQ(online.calls, 1);
  EXPECT_EQ(cluster->PingInfo[1]->Online, 4321);
  ASSERT_EQ(lines.size(), 2u);
  // The second log line carries the name, the online count read just before the sample, and the
  // ping, in that order.
  EXPECT_NE(lines[1].find(";EU1;4321;40;"), std::string::npos) << lines[1];
}

TEST_F(ClusterTest, ARestartBreaksTheLinesOnce) {
  // Starting a fresh page draws no break, since there is nothing to separate yet.
  cluster->OnPingStart(1, true);
  EXPECT_TRUE(Ping(1).points.empty());
  EXPECT_TRUE(Event(1).points.empty());
  Echo(1, Ok(40));
  // A restart puts one null point with no colour on the ping and event series, which breaks their
  // lines at `now`.
  cluster->OnPingStart(1, false);
  EXPECT_EQ(Ping(1).points.back(), (FakePoint{now, 0, kColorNone, true}));
  EXPECT_EQ(Event(1).points.back(), (FakePoint{now, 0, kColorNone, true}));
  EXPECT_EQ(Ping(1).points.size(), 2u);
  // A loss right after the break draws no band back to the null point.
  Echo(1, Failed(11010), 11010);
  // The event series then holds three points: the first sample's marker, the break, and a single
  // point for the loss.
  EXPECT_EQ(Event(1).points.size(), 3u);
  cluster->OnPingStart(0, false);
  // Page 0 has no samples yet, so its ping series holds only the break point.
  EXPECT_EQ(Ping(0).points.size(), 1u);
}

TEST_F(ClusterTest, SeriesVisibility) {
  TPlotterSeries& s = cluster->Series[1];
  s.SetVisible(true);
  EXPECT_TRUE(Ping(1).active && Label(1).active && Cursor(1).active && Event(1).active);
  // The label switch is kept apart from the series' own visibility, so hiding and showing the
  // whole series does not turn labels back on.
  s.SetLabelVisible(false);
  EXPECT_FALSE(Label(1).active);
  s.SetVisible(false);
  s.SetVisible(true);
  EXPECT_FALSE(Label(1).active) << "labels stay off";
  s.SetLabelVisible(true);
  EXPECT_TRUE(Label(1).active);
  s.Clear();
  EXPECT_TRUE(Ping(1).points.empty());
}

TEST_F(ClusterTest, HopRowsFromTracerResults) {
  struct Case {
    uint32_t error, status;
    TIPEntry hop;
    std::string dns, statusText;
  };
  // Statuses 11013, 11014 and 0 all read "OK" with "?" DNS. A time-out or sentinel hop has no
  // address, so its DNS cell is "-", and the sentinel case takes its text from the error 10004.
  const std::vector<Case> cases = {
      {0, 11013, {1, "10.0.0.1"}, "?", "OK"},
      {0, 11014, {2, "10.0.0.2"}, "?", "OK"},
      {11010, 11010, {kNoAddress, "-"}, "-", "IP_REQ_TIMED_OUT: The request timed out 1500 ms"},
      {10004, kStatusSentinel, {kNoAddress, "-"}, "-", "WSA_EINTR: " + IcmpStatusText(10004, kKindEchoCall)},
      {0, 0, {7, "192.0.2.7"}, "?", "OK"},
  };
  FakeListView& view = hooks.tracerLists[2];
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.hop.Text);
    cluster->OnHop(2, static_cast<int32_t>(i + 1), c.error, c.status, c.hop);
    ASSERT_EQ(view.Count(), static_cast<int>(i + 1));
    EXPECT_EQ(view.rows[i].cells,
              (std::vector<std::string>{std::to_string(i + 1), c.hop.Text, c.dns, "?", c.statusText}));
  }
  // Hop 2 is already listed, so a second result for it adds no row.
  cluster->OnHop(2, 2, 0, 0, {9, "10.9.9.9"});
  EXPECT_EQ(view.Count(), 5) << "a hop already listed is not added again";

  cluster->OnHopPing(2, 1, 0, Ok(30));
  // The 9000 reply is above the time-out and is recorded as 1500, which gives the "30-1500(1500)"
  // range.
  cluster->OnHopPing(2, 1, 0, Ok(9000));
  EXPECT_EQ(view.Cell(0, THopiesInfo::kColPing), "30-1500(1500) ms");
  // A lost hop ping shows "?" and the time-out text, but keeps the row's min and max from the
  // earlier replies.
  cluster->OnHopPing(2, 1, 11010, Failed(11010));
  EXPECT_EQ(view.Cell(0, THopiesInfo::kColPing), "?");
  EXPECT_EQ(view.Cell(0, THopiesInfo::kColStatus), "IP_REQ_TIMED_OUT: The request timed out 1500 ms");
  EXPECT_EQ(cluster->HopLists[2]->Rows()[0].MinPing, 30);
  EXPECT_EQ(cluster->HopLists[2]->Rows()[0].MaxPing, 1500);

  view.Clear();
  // The rows are kept in HopLists, so a start after the view was cleared lists the same five
  // again.
  cluster->OnTraceStart(2, false);
  EXPECT_EQ(view.Count(), 5) << "a start shows the kept rows again";
}

TEST(ClusterLifetime, DestroyingWithACallPendingRunsNoHandler) {
  TManualDispatcher dispatcher;
  auto net = std::make_shared<testing::FakeNetwork>();
  testing::FakeResolver resolver;
  resolver.hosts["h"] = {{testing::Ip(192, 0, 2, 1), "192.0.2.1"}};
  // The target is two hops away, so the tracer soon lists two rows.
  net->SetRoute(testing::Ip(192, 0, 2, 1), {.targetHop = 2});
  FakeHooks hooks;
  auto cluster = std::make_unique<TCluster>(0, &hooks, nullptr, ProgramSettings);
  for (int p = 0; p < kPageCount; ++p) {
    cluster->PingThreads[p] = std::make_shared<TPingThread>(
        dispatcher, 0, "h", p, testing::FakeIcmpFactory(net), resolver, ProgramSettings);
    cluster->PingThreads[p]->Interval = 1;
    cluster->WirePingThread(p);
    if (p > 0) {
      cluster->Tracers[p] = std::make_shared<TTracerThread>(
          dispatcher, 0, "h", p, testing::FakeIcmpFactory(net), resolver, ProgramSettings);
      cluster->Tracers[p]->Interval = 1;
      cluster->WireTracer(p);
      cluster->DnsThreads[p] =
          std::make_shared<TDNSThread>(dispatcher, cluster->HopLists[p].get(), p, resolver);
    }
  }
  cluster->PingThreads[0]->Start();
  cluster->Tracers[1]->Start();
  cluster->DnsThreads[1]->Restart();
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return hooks.tracerLists[1].Count() >= 2 && hooks.results >= 2; },
                                   kPatience));
  // The destroy must happen while at least one posted call is still queued, or the test would
  // prove nothing.
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return dispatcher.Pending() > 0; }, kPatience));
  // Weak pointers let the test wait for threads the cluster no longer owns without keeping them
  // alive. Page 3's thread was never started.
  std::vector<std::weak_ptr<TWorkerThread>> threads{cluster->PingThreads[0], cluster->Tracers[1],
                                                    cluster->DnsThreads[1], cluster->PingThreads[3]};
  cluster.reset();
  const int results = hooks.results, counters = hooks.counters;
  dispatcher.PumpFor(100ms);  // whatever was queued must not reach the freed cluster
  EXPECT_EQ(hooks.results, results);
  EXPECT_EQ(hooks.counters, counters);
  for (auto& w : threads) {
    if (auto t = w.lock()) {
      EXPECT_TRUE(t->WaitFor(kPatience));
    }
  }
}

// An echo out when its page is stopped comes back while the page stands and reaches the
// cluster at the next Start; it belongs to the stopped run and must not be counted, drawn or
// logged as if it had come at the restart.
TEST(ClusterThreads, AnEchoInFlightAcrossAStopIsDropped) {
  TManualDispatcher dispatcher;
  auto net = std::make_shared<testing::FakeNetwork>();
  testing::FakeResolver resolver;
  resolver.hosts["h"] = {{testing::Ip(192, 0, 2, 1), "192.0.2.1"}};
  // Every echo is lost, so a late result that slipped through would show as a loss, a non-null
  // point or a log line.
  net->SetRoute(testing::Ip(192, 0, 2, 1), {.silentTarget = true});  // every echo is a loss
  FakeHooks hooks;
  auto cluster = std::make_unique<TCluster>(0, &hooks, nullptr, ProgramSettings);
  cluster->Series[1].PingSeries = std::make_unique<FakeSeries>();
  TPingInfo& info = *cluster->PingInfo[1];
  std::vector<std::string> logged;
  info.OnLog = [&](const std::string& line) { logged.push_back(line); };
  auto thread = std::make_shared<TPingThread>(dispatcher, 0, "h", 1, testing::FakeIcmpFactory(net), resolver,
                                              ProgramSettings);
  cluster->PingThreads[1] = thread;
  thread->Interval = 1;
  cluster->WirePingThread(1);

  // An echo going out queues no call, so the pump also looks at the network every few
  // milliseconds.
  auto pumpUntil = [&](const std::function<bool()>& pred) { return test::PumpUntil(dispatcher, pred); };
  // Pausing the network holds the first echo out, so Stop catches it in flight.
  net->Pause(true);
  thread->Start();
  // Two sends are the resolution and the held echo, as the later message states.
  ASSERT_TRUE(pumpUntil([&] { return net->Echoes().size() == 1 && info.Sent == 2; }));
  thread->Stop();
  net->Pause(false);
  ASSERT_TRUE(test::WaitUntil([&] { return net->answered.load() >= 1; }, "the held echo to come back"));
  // The held result comes back while the page is stopped; pumping here shows it is not handed over
  // before the restart.
  dispatcher.PumpFor(20ms);
  net->Pause(true);
  thread->Start();
  // The next echo goes out only after the late result was handed over.
  ASSERT_TRUE(pumpUntil([&] { return net->Echoes().size() == 2; }));
  dispatcher.PumpUntil([&] { return info.Sent >= 2; }, kPatience);
  // The counts show only the new run, so the stale result added no loss.
  EXPECT_EQ(info.Sent, 2) << "the resolution and the echo now out";
  EXPECT_EQ(info.Lost, 0);
  EXPECT_TRUE(logged.empty());
  // Every ping point must be null: the late loss from the stopped run must not be drawn.
  for (const FakePoint& p : static_cast<FakeSeries&>(*cluster->Series[1].PingSeries).points) {
    EXPECT_TRUE(p.null) << "only the break of the stop may be drawn";
  }
  net->Pause(false);
  cluster.reset();
}

TEST(ClusterFactory, BuildsSeriesHiddenOrShownAndSuspendedThreads) {
  // Each CreateSeries call is recorded as page:role:index:title:color, so the test can check both
  // the order and the count of series created.
  struct RecordingHooks : FakeHooks {
    std::unique_ptr<ISeries> CreateSeries(int page, TSeriesRole role, int index, const std::string& title,
                                          TColor color) override {
      calls.push_back(std::to_string(page) + ":" + std::to_string(static_cast<int>(role)) + ":" +
                      std::to_string(index) + ":" + title + ":" + std::to_string(color));
      return std::make_unique<FakeSeries>();
    }
    std::vector<std::string> calls;
  } hooks;
  TManualDispatcher dispatcher;
  testing::FakeResolver resolver;
  TClusterEntry a{.Name = "RU1", .Api = "RU1", .Place = "Russia: Moscow", .Address = "ru1.test"};
  // Every colour is 0xFF, which is printed as 255 in the recorded calls. RU1 is shown only on
  // pages 0 and 1.
  a.Color.fill(0xFF);
  a.Visible = {true, true, false, false, false, false};
  TClusterEntry b{.Name = "CH1", .Api = "", .Place = "China: Shanghai", .Address = "ch1.test"};
  b.Color.fill(0x00FF00);
  FakeOnline online;
  auto clusters = CreateClusters({a, b}, {.Dispatcher = &dispatcher,
                                          .Hooks = &hooks,
                                          .Online = &online,
                                          .Resolver = &resolver,
                                          .Settings = &ProgramSettings});
  ASSERT_EQ(clusters.size(), 2u);
  // Each of the two clusters makes two series on page 0 and four on each of the five other pages.
  EXPECT_EQ(hooks.calls.size(), 2u * (2 + 5 * 4));
  EXPECT_EQ(hooks.calls[0], "0:0:0:RU1:255");
  EXPECT_EQ(hooks.calls[1], "0:1:0:RU1:255");
  EXPECT_EQ(hooks.calls[2], "1:0:0:RU1:255");
  // Creation runs page by page and role by role: page 0 gets roles 0 and 1, and page 1 starts at
  // call 2 with role 0, so role 3 is call 5.
  EXPECT_EQ(hooks.calls[5], "1:3:0:RU1:255");
  const TCluster& ru = *clusters[0];
  EXPECT_EQ(ru.Index, 0);
  EXPECT_EQ(clusters[1]->Index, 1);
  EXPECT_EQ(ru.PingInfo[4]->Name, "RU1");
  EXPECT_EQ(ru.Address, "ru1.test");
  EXPECT_EQ(ru.Online, &online);
  for (int p = 0; p < kPageCount; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(ru.Series[p].Visible, a.Visible[p]);
    EXPECT_EQ(ru.Series[p].PingSeries->Active(), a.Visible[p]);
    EXPECT_FALSE(clusters[1]->Series[p].PingSeries->Active());
    ASSERT_TRUE(ru.PingThreads[p]);
    // The factory leaves every ping thread suspended, so nothing runs until a page is started.
    EXPECT_TRUE(ru.PingThreads[p]->IsSuspended());
    EXPECT_EQ(ru.PingThreads[p]->Host, "ru1.test");
    EXPECT_EQ(static_cast<bool>(ru.Tracers[p]), p > 0);
    EXPECT_EQ(static_cast<bool>(ru.DnsThreads[p]), p > 0);
    EXPECT_EQ(static_cast<bool>(ru.HopLists[p]), p > 0);
    EXPECT_EQ(static_cast<bool>(ru.Series[p].EventSeries), p > 0);
  }
  EXPECT_TRUE(ru.Series[0].LabelSeries->Active()) << "labels follow the holder";
}

}  // namespace
}  // namespace tv

#include "probe/tracer_thread.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/dispatcher.h"
#include "rights_gate.h"
#include "support/fake_icmp.h"
#include "support/patience.h"
#include "support/pump_until.h"

namespace tv {
namespace {

using namespace std::chrono_literals;
using test::kPatience;
using testing::FakeNetwork;
using testing::FakeResolver;
using testing::Ip;
using testing::RouterIp;

const uint32_t kTarget = Ip(192, 0, 2, 7);

struct Event {
  char kind;  // 'H' hop found, 'P' hop pinged
  int hop;
  uint32_t error;
  uint32_t status;
  std::string text;
};

class TracerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.TracingTimeout = 1500;
    settings.TracingTtl = 64;
    settings.TracingAttemptCount = 3;
    settings.TracingBadRouteMax = 3;
    resolver.hosts["cluster.test"] = {{kTarget, IPToStr(kTarget)}};
  }
  void TearDown() override {
    if (tracer) {
      EXPECT_TRUE(tracer->TerminateAndWait(kPatience));
    }
  }

  // gated: the handles come from `gate`, refused until it grants rights.
  void Make(bool gated = false) {
    tracer = std::make_shared<TTracerThread>(dispatcher, 0, "cluster.test", 1,
                                             gated ? gate.Factory(net) : testing::FakeIcmpFactory(net),
                                             resolver, settings);
    tracer->Interval = 1;
    tracer->OnTraceStart = [this](int32_t, bool pending) { starts.push_back(pending); };
    tracer->OnHop = [this](int32_t, int32_t hop, uint32_t error, uint32_t status, const TIPEntry& e) {
      events.push_back({'H', hop, error, status, e.Text});
    };
    tracer->OnHopPing = [this](int32_t, int32_t hop, uint32_t error, const TEchoReply& r) {
      events.push_back({'P', hop, error, r.Status, IPToStr(r.Address)});
    };
  }

  std::vector<Event> Of(char kind) const {
    std::vector<Event> v;
    for (const auto& e : events)
      if (e.kind == kind) v.push_back(e);
    return v;
  }
  // Also for conditions that change without a call being queued.
  bool PumpUntil(const std::function<bool()>& pred) { return test::PumpUntil(dispatcher, pred); }
  bool PumpUntilPings(size_t n) {
    return dispatcher.PumpUntil([&] { return Of('P').size() >= n; }, kPatience);
  }

  TProgramSettings settings;
  TManualDispatcher dispatcher;
  std::shared_ptr<FakeNetwork> net = std::make_shared<FakeNetwork>();
  testing::TRightsGate gate;
  FakeResolver resolver;
  std::shared_ptr<TTracerThread> tracer;
  std::vector<Event> events;
  std::vector<bool> starts;
};

TEST_F(TracerTest, FindsEveryHopThenPingsThemFromLastToFirst) {
  net->SetRoute(kTarget, {.targetHop = 7});
  Make();
  tracer->Start();
  ASSERT_TRUE(PumpUntilPings(14));
  EXPECT_EQ(starts, std::vector<bool>{true});

  const auto hops = Of('H');
  ASSERT_EQ(hops.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(hops[i].hop, i + 1);
    EXPECT_EQ(hops[i].error, 0u);
    EXPECT_EQ(hops[i].text, i < 6 ? IPToStr(RouterIp(i + 1)) : IPToStr(kTarget));
    EXPECT_EQ(hops[i].status, i < 6 ? 11013u : 0u);
  }
  const auto pings = Of('P');
  for (int i = 0; i < 14; ++i) EXPECT_EQ(pings[i].hop, 7 - i % 7) << i;
  EXPECT_EQ(pings[0].text, IPToStr(kTarget));
  EXPECT_EQ(pings[6].text, IPToStr(RouterIp(1)));
}

// Without rights nothing leaves, so no hop may be listed as silent: the tracer waits, asks for a
// handle again after each retry interval, and traces once one is permitted.
TEST_F(TracerTest, WithoutIcmpRightsListsNothingAndTracesOnceTheyAreGranted) {
  net->SetRoute(kTarget, {.targetHop = 3});
  Make(true);
  tracer->IcmpRetryInterval = 60;
  tracer->Start();
  ASSERT_TRUE(PumpUntil([&] { return gate.Opens() >= 4; }));
  dispatcher.PumpFor(20ms);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(gate.refusedEchoes, 0);
  {
    std::lock_guard l(gate.m);
    for (size_t i = 1; i < gate.opens.size(); ++i)
      EXPECT_GE(gate.opens[i] - gate.opens[i - 1], 60ms) << "retry " << i << " came too soon";
  }

  gate.granted = true;
  ASSERT_TRUE(PumpUntilPings(3));
  const auto hops = Of('H');
  ASSERT_EQ(hops.size(), 3u);
  EXPECT_EQ(hops[2].text, IPToStr(kTarget));
  EXPECT_EQ(gate.refusedEchoes, 0);
}

TEST_F(TracerTest, SilentHopsAndTheBadRouteLimit) {
  struct Case {
    const char* name;
    int badRouteMax;
    int attempts;
    FakeNetwork::Route route;
    std::vector<std::string> hops;
  };
  const std::vector<Case> cases = {
      // The target answered in the reach phase; a silent first hop must not look like it.
      {"silent first hop", 3, 3, {.targetHop = 3, .silentHops = {1}}, {"-", "10.0.0.2", "192.0.2.7"}},
      {"three silent hops end discovery",
       3,
       3,
       {.targetHop = 9, .silentHops = {3, 4, 5}},
       {"10.0.0.1", "10.0.0.2", "-", "-", "-"}},
      {"silent target",
       3,
       3,
       {.targetHop = 3, .silentTarget = true},
       {"10.0.0.1", "10.0.0.2", "-", "-", "-"}},
      {"limit 0 lists nothing", 0, 3, {.targetHop = 3}, {}},
      {"no attempts still sends one", 3, 0, {.targetHop = 3}, {"10.0.0.1", "10.0.0.2", "192.0.2.7"}},
      // An echo reply from another address (NAT) ends discovery: each further TTL would list it again.
      {"echo reply from elsewhere",
       3,
       3,
       {.targetHop = 3, .answerFrom = Ip(192, 0, 2, 99)},
       {"10.0.0.1", "10.0.0.2", "192.0.2.99"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    starts.clear();
    net = std::make_shared<FakeNetwork>();
    net->SetRoute(kTarget, c.route);
    settings.TracingBadRouteMax = c.badRouteMax;
    settings.TracingAttemptCount = c.attempts;
    Make();
    tracer->Start();
    // Discovery is over once the hops are pinged, or after a few idle rounds with no hop.
    const size_t answered = std::count_if(c.hops.begin(), c.hops.end(), [](auto& h) { return h != "-"; });
    if (answered > 0) {
      ASSERT_TRUE(PumpUntilPings(answered * 2));
    } else {
      dispatcher.PumpFor(200ms);
    }
    std::vector<std::string> got;
    for (const auto& e : Of('H')) got.push_back(e.text);
    EXPECT_EQ(got, c.hops);
    for (const auto& e : Of('P')) EXPECT_NE(e.text, "-") << "silent hops are not pinged";
    EXPECT_TRUE(tracer->TerminateAndWait(kPatience));
    tracer.reset();
  }
}

TEST_F(TracerTest, SilentHopGetsEveryAttemptAndReportsTheTimeOut) {
  net->SetRoute(kTarget, {.targetHop = 2, .silentHops = {1}});
  Make();
  tracer->Start();
  ASSERT_TRUE(PumpUntilPings(2));
  int ttl1 = 0;
  for (const auto& e : net->Echoes()) ttl1 += e.ip == kTarget && e.ttl == 1;
  EXPECT_EQ(ttl1, 3);
  const auto hops = Of('H');
  ASSERT_GE(hops.size(), 1u);
  EXPECT_EQ(hops[0].error, 11010u);
  EXPECT_EQ(hops[0].status, 11010u);
}

TEST_F(TracerTest, RestartDropsQueuedCallsAndTracesAnew) {
  net->SetRoute(kTarget, {.targetHop = 4});
  Make();
  tracer->Start();
  ASSERT_TRUE(PumpUntilPings(6));
  // The tracer now waits in a hop-ping or hop call that nobody has run yet; a reset comes first.
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return dispatcher.Pending() > 0; }, kPatience));
  tracer->Restart();
  const size_t before = events.size();
  const size_t pings = Of('P').size();
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return Of('P').size() >= pings + 4; }, kPatience));
  std::vector<Event> after(events.begin() + static_cast<long>(before), events.end());
  std::string seen;
  for (const auto& e : after) {
    // Appended piece by piece: GCC 12 at -O3 warns falsely about the temporaries of a + b + c.
    seen += e.kind;
    seen += std::to_string(e.hop);
    seen += ' ';
  }
  ASSERT_GE(after.size(), 8u) << seen;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(after[i].kind, 'H') << i;
    EXPECT_EQ(after[i].hop, i + 1) << "the new run starts at hop 1";
  }
  EXPECT_EQ(after[4].kind, 'P');
  EXPECT_EQ(after[4].hop, 4);
  EXPECT_EQ(resolver.forward, 1) << "the last resolved target stays";
}

TEST_F(TracerTest, StartAfterStopPassesNoRestartAndTerminationWakesABlockedEcho) {
  net->SetRoute(kTarget, {.targetHop = 2});
  Make();
  tracer->Start();
  ASSERT_TRUE(PumpUntilPings(2));
  tracer->Stop();
  dispatcher.PumpFor(50ms);
  tracer->Start();
  EXPECT_EQ(starts, (std::vector<bool>{true, false}));
  const size_t sent = net->Echoes().size();
  net->Pause(true);  // the next echo hangs until woken
  // The echo count wakes no pump; poll it.
  ASSERT_TRUE(PumpUntil([&] { return net->Echoes().size() > sent; }));
  // The echo hangs until woken, so only the wake can let the tracer end.
  EXPECT_TRUE(tracer->TerminateAndWait(kPatience));
  tracer.reset();
}

}  // namespace
}  // namespace tv

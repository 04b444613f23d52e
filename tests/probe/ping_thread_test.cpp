/*
 * Tests the probe's ping worker against fake ICMP handles, a scripted resolver and a manual
 * dispatcher whose queued handler calls run only when the test thread pumps it. TPingRig builds a
 * thread for page 3, records each handler call as a string in events, and terminates and waits for
 * the thread in its destructor. The tests cover the TIPList cursor, the rounding of pauses,
 * resolution retries and fallback, moving to the next address after failures, Stop/Start/Terminate
 * while echoes are in flight or queued, and the wait for ICMP rights.
 */
#include "probe/ping_thread.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "probe/ip_list.h"
#include "rights_gate.h"
#include "support/fake_icmp.h"
#include "support/patience.h"
#include "support/pump_until.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::kPatience;

// Pairs the address as inet_addr returns it with the text it came from, so a test can compare
// targets by text.
TIPEntry Entry(const std::string& text) { return {::inet_addr(text.c_str()), text}; }

using testing::FakeIcmpFactory;
using testing::FakeNetwork;
using testing::FakeResolver;
using testing::TRightsGate;
using TAnswer = FakeNetwork::Answer;
using TResolveStep = FakeResolver::Step;

// ---- the rig ----------------------------------------------------------------------------

// A ping thread wired to fakes, with its handler calls written down in order by the test
// thread, which plays the main thread.
struct TPingRig {
  TManualDispatcher dispatcher;
  TProgramSettings settings;
  // Shared with each handle the factory opens, so the test can set answers, hold echoes in flight
  // and read the sent echoes under net->m.
  std::shared_ptr<FakeNetwork> net = std::make_shared<FakeNetwork>();
  FakeResolver resolver;
  std::shared_ptr<TPingThread> thread;
  std::vector<std::string> events;
  // One time per OnBeforeEcho call, for measuring the pause between two echoes.
  std::vector<Clock::time_point> beforeEchoTimes;
  // Count of OnEchoResult calls, which PumpUntilResults waits on.
  int results = 0;

  explicit TPingRig(std::deque<TResolveStep> addrInfo = {{0, {"10.0.0.1"}}},
                    std::deque<TResolveStep> byName = {{11001, {}}}, TRightsGate* gate = nullptr) {
    // Echoes succeed unless a test changes the answer before Start.
    net->SetAnswer(TAnswer::Ok);
    resolver.addrInfoScript = std::move(addrInfo);
    resolver.byNameScript = std::move(byName);
    // With a gate the handles come from it, so ICMP rights can be withheld; otherwise they come
    // straight from the fake network.
    thread =
        std::make_shared<TPingThread>(dispatcher, 4, "eu1.example.test", 3,
                                      gate ? gate->Factory(net) : FakeIcmpFactory(net), resolver, settings);
    // 10 ms keeps the tests quick; tests that measure pauses set their own interval.
    thread->Interval = 10;
    thread->OnStart = [this](int32_t page, bool first) {
      EXPECT_EQ(page, 3);
      events.push_back(first ? "start first" : "start");
    };
    thread->OnResolved = [this](int32_t page, const std::string& address, uint32_t error,
                                const TIPEntryList& list) {
      EXPECT_EQ(page, 3);
      // An empty address is written as '' so a failed resolution still shows a field in the event
      // text.
      std::string e =
          "resolved " + (address.empty() ? std::string("''") : address) + " " + std::to_string(error);
      for (const auto& a : list) e += " " + a.Text;
      events.push_back(e);
    };
    thread->OnBeforeEcho = [this](int32_t page) {
      EXPECT_EQ(page, 3);
      beforeEchoTimes.push_back(Clock::now());
      events.push_back("before");
    };
    thread->OnEchoResult = [this](int32_t page, const std::string& address, uint32_t error,
                                  const TEchoReply& reply) {
      EXPECT_EQ(page, 3);
      ++results;
      events.push_back("result " + address + " " + std::to_string(error) + " " +
                       std::to_string(reply.Status));
    };
  }
  // Every lookup must have asked for the rig's host name.
  ~TPingRig() {
    for (const auto& host : resolver.asked) EXPECT_EQ(host, "eu1.example.test");
    // A test may have reset the pointer to drop its own share of the thread.
    if (thread) {
      EXPECT_TRUE(thread->TerminateAndWait(kPatience));
    }
  }

  // Also for conditions that change without a call being queued (an echo going out).
  bool PumpUntil(const std::function<bool()>& pred) { return test::PumpUntil(dispatcher, pred); }
  bool PumpUntilResults(int n) {
    return PumpUntil([&] { return results >= n; });
  }
  // Waits without running anything on the "main thread" until the worker has queued a call.
  ::testing::AssertionResult WaitForQueuedCall() {
    // Only the queue length is polled, so nothing queued runs until the test pumps.
    return test::WaitUntil([&] { return dispatcher.Pending() > 0; }, "a call queued by the thread");
  }
  std::vector<std::string> EchoTargets() {
    // The worker thread appends to echoes, so reading them needs the network's lock.
    std::lock_guard l(net->m);
    std::vector<std::string> to;
    for (const auto& e : net->echoes) to.push_back(IPToStr(e.ip));
    return to;
  }
};

// ---- TIPList ----------------------------------------------------------------------------

TEST(IPList, CursorWrapsBothWaysAndStaysOnASingleEntry) {
  TIPList list;
  TIPEntry out = Entry("9.9.9.9");
  // On an empty list Current, Next and Previous all leave out as it was.
  list.Current(out);
  list.Next(out);
  list.Previous(out);
  EXPECT_EQ(out.Text, "9.9.9.9") << "an empty list leaves the out value alone";
  EXPECT_EQ(list.Position(), 0);

  list.Assign({Entry("10.0.0.1"), Entry("10.0.0.2"), Entry("10.0.0.3")});
  EXPECT_EQ(list.Count, 3);
  // Position reads 1 here and 0 on the empty list, while Index reads 0 after the Assign at the
  // end.
  EXPECT_EQ(list.Position(), 1);
  std::string walk;
  // Next moves before it reads. From the first entry, four steps give 2,3,1,2, and four Previous
  // steps from 2 give 1,3,2,1, so the cursor ends on the first entry again; substr(7) keeps only
  // the last digit.
  for (int i = 0; i < 4; ++i) {
    list.Next(out);
    walk += out.Text.substr(7) + ",";
  }
  for (int i = 0; i < 4; ++i) {
    list.Previous(out);
    walk += out.Text.substr(7) + ",";
  }
  EXPECT_EQ(walk, "2,3,1,2,1,3,2,1,");
  EXPECT_EQ(list.Position(), 1);

  list.Clear();
  // With one entry, Next and Previous wrap onto that entry and Index stays 0.
  list.Add(Entry("10.0.0.7"));
  EXPECT_EQ(list.Count, 1);
  list.Next(out);
  list.Previous(out);
  list.Next(out);
  EXPECT_EQ(out.Text, "10.0.0.7");
  EXPECT_EQ(list.Index, 0);
  // The new entry is appended at index 1, so Next from index 0 reaches it.
  list.Add(Entry("10.0.0.8"));
  list.Next(out);
  EXPECT_EQ(out.Text, "10.0.0.8");
  list.Assign({Entry("10.0.0.5")});
  EXPECT_EQ(list.Index, 0) << "Assign puts the cursor back on the first entry";
}

// ---- pause rule -------------------------------------------------------------------------

TEST(PingThread, PauseLengthRoundsLongIntervalsUpToHalfSeconds) {
  // Intervals up to 1000 stay as they are, except that anything below 1 becomes 1. Above 1000 they
  // round up to the next multiple of 500: 1001 gives 1500, 1501 gives 2000 and 10000 stays.
  const std::pair<int32_t, int32_t> cases[] = {{-500, 1},    {0, 1},        {1, 1},       {250, 250},
                                               {999, 999},   {1000, 1000},  {1001, 1500}, {1500, 1500},
                                               {1501, 2000}, {10000, 10000}};
  for (const auto& [interval, pause] : cases) {
    SCOPED_TRACE(interval);
    EXPECT_EQ(TPingThread::PauseLength(interval), pause);
  }
}

// ---- the thread -------------------------------------------------------------------------

TEST(PingThread, ResolvesThenPausesThenAnnouncesAndReportsEachEcho) {
  TPingRig rig;
  // A 150 ms interval, so the gap between the two OnBeforeEcho times can be checked against one
  // pause.
  rig.thread->Interval = 150;
  rig.thread->Start();
  ASSERT_TRUE(rig.PumpUntilResults(2));
  const std::vector<std::string> expected = {"start first", "resolved 10.0.0.1 0 10.0.0.1",
                                             "before",      "result 10.0.0.1 0 0",
                                             "before",      "result 10.0.0.1 0 0"};
  // Only the first six events are compared, because more may have been recorded by the time the
  // pump stops.
  EXPECT_EQ(std::vector<std::string>(rig.events.begin(), rig.events.begin() + 6), expected);
  ASSERT_GE(rig.beforeEchoTimes.size(), 2u);
  EXPECT_GE(rig.beforeEchoTimes[1] - rig.beforeEchoTimes[0], 150ms) << "one pause between echoes";
  EXPECT_EQ(rig.resolver.AddrInfoCalls(), 1);
  EXPECT_EQ(rig.resolver.ByNameCalls(), 0);
  std::lock_guard l(rig.net->m);
  // A single handle serves every echo; it is not opened again for each one.
  EXPECT_EQ(rig.net->handlesOpened, 1);
}

// One row of the table: the addresses the resolver returns, the answer every echo gets, the first
// five echo targets, and the text of the first result event.
struct TRoundRobinCase {
  const char* name;
  std::vector<std::string> addresses;
  TAnswer answer;
  std::vector<std::string> targets;
  const char* firstResult;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const TRoundRobinCase& c, std::ostream* os) { *os << c.name; }

class PingThreadRoundRobin : public ::testing::TestWithParam<TRoundRobinCase> {};

TEST_P(PingThreadRoundRobin, MovesToTheNextAddressOnlyAfterAFailure) {
  const auto& c = GetParam();
  // The first addrinfo call succeeds with the case's addresses.
  TPingRig rig({{0, c.addresses}});
  rig.net->SetAnswer(c.answer);
  rig.thread->Start();
  ASSERT_TRUE(rig.PumpUntilResults(5));
  rig.thread->Terminate();
  // More than five echoes may have gone out before Terminate took effect, so only the first five
  // targets are compared.
  auto targets = rig.EchoTargets();
  targets.resize(5);
  EXPECT_EQ(targets, c.targets);
  // events[3] is the first result, after the start, resolved and before events.
  EXPECT_EQ(rig.events[3], c.firstResult);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, PingThreadRoundRobin,
    ::testing::ValuesIn(std::vector<TRoundRobinCase>{
        {"TwoAddressesTimingOut", {"10.0.0.1", "10.0.0.2"}, TAnswer::TimedOut,
         {"10.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.2", "10.0.0.1"}, "result 10.0.0.1 11010 11010"},
        {"TwoAddressesWhoseCallFails", {"10.0.0.1", "10.0.0.2"}, TAnswer::CallFails,
         {"10.0.0.1", "10.0.0.2", "10.0.0.1", "10.0.0.2", "10.0.0.1"}, "result 10.0.0.1 10065 2147483647"},
        {"OneAddressFailing", {"10.0.0.1"}, TAnswer::TimedOut,
         {"10.0.0.1", "10.0.0.1", "10.0.0.1", "10.0.0.1", "10.0.0.1"}, "result 10.0.0.1 11010 11010"},
        {"TwoAddressesAnswering", {"10.0.0.1", "10.0.0.2"}, TAnswer::Ok,
         {"10.0.0.1", "10.0.0.1", "10.0.0.1", "10.0.0.1", "10.0.0.1"}, "result 10.0.0.1 0 0"},
    }),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct TResolveCase {
  const char* name;
  std::deque<TResolveStep> addrInfo;
  std::deque<TResolveStep> byName;
  std::vector<std::string> resolved;  // the OnResolved calls, in order
  // How many times the by-name lookup must have been called.
  int byNameCalls;
  const char* firstTarget;
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const TResolveCase& c, std::ostream* os) { *os << c.name; }

class PingThreadResolution : public ::testing::TestWithParam<TResolveCase> {};

// In the table, an addrinfo failure is reported with an empty address and retried after a pause.
// An addrinfo success without addresses falls back to the by-name lookup. That lookup's addresses,
// its error, or its own empty success (reported as 11001) then make the OnResolved call.
TEST_P(PingThreadResolution, RetriesAfterEachPauseUntilAnAddressIsKnown) {
  const auto& c = GetParam();
  TPingRig rig(c.addrInfo, c.byName);
  rig.thread->Start();
  ASSERT_TRUE(rig.PumpUntilResults(1));
  std::vector<std::string> resolved;
  for (const auto& e : rig.events)
    if (e.rfind("resolved", 0) == 0) resolved.push_back(e);
  EXPECT_EQ(resolved, c.resolved);
  // Each OnResolved call stands for exactly one addrinfo call, so there is no second lookup within
  // one attempt.
  EXPECT_EQ(rig.resolver.AddrInfoCalls(), static_cast<int>(c.resolved.size()));
  EXPECT_EQ(rig.resolver.ByNameCalls(), c.byNameCalls);
  rig.thread->Terminate();
  // The worker appends to echoes; Terminate comes first, so the first target no longer changes.
  EXPECT_EQ(rig.EchoTargets().front(), c.firstTarget);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, PingThreadResolution,
    ::testing::ValuesIn(std::vector<TResolveCase>{
        {"AddrInfoFailsTwice",
         {{11001, {}}, {11002, {}}, {0, {"10.0.0.1", "10.0.0.2"}}},
         {{0, {"10.9.9.9"}}},
         {"resolved '' 11001", "resolved '' 11002", "resolved 10.0.0.1 0 10.0.0.1 10.0.0.2"},
         0,
         "10.0.0.1"},
        {"EmptySuccessFallsBackToTheOlderLookup",
         {{0, {}}},
         {{0, {"10.0.0.3"}}},
         {"resolved 10.0.0.3 0 10.0.0.3"},
         1,
         "10.0.0.3"},
        {"OlderLookupErrorIsReported",
         {{0, {}}, {0, {"10.0.0.1"}}},
         {{11004, {}}},
         {"resolved '' 11004", "resolved 10.0.0.1 0 10.0.0.1"},
         1,
         "10.0.0.1"},
        // Both lookups claiming success without an address is a failure, not a resolved host.
        {"EmptySuccessFromBothIsNotFound",
         {{0, {}}, {0, {"10.0.0.1"}}},
         {{0, {}}},
         {"resolved '' 11001", "resolved 10.0.0.1 0 10.0.0.1"},
         1,
         "10.0.0.1"},
    }),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(PingThread, ReadsTtlAndTimeoutAtEveryEchoAndClampsThem) {
  TPingRig rig;
  // Both values are out of range; the first echo shows each raised to 1.
  rig.settings.PingTtl = 0;
  rig.settings.PingTimeout = -20;
  int before = 0;
  // The settings change inside the second announcement, yet the second echo already carries them,
  // so they are read for each echo after its announcement has run.
  rig.thread->OnBeforeEcho = [&](int32_t) {
    if (++before == 2) {
      rig.settings.PingTtl = 30;
      rig.settings.PingTimeout = 700;
    }
  };
  rig.thread->Start();
  ASSERT_TRUE(rig.PumpUntilResults(2));
  std::lock_guard l(rig.net->m);
  ASSERT_GE(rig.net->echoes.size(), 2u);
  EXPECT_EQ(rig.net->echoes[0].ttl, 1);
  EXPECT_EQ(rig.net->echoes[0].timeout, 1);
  EXPECT_EQ(rig.net->echoes[1].ttl, 30);
  EXPECT_EQ(rig.net->echoes[1].timeout, 700);
}

TEST(PingThread, FirstStartOnlyOnTheVeryFirstStartAndStopStartKeepsTheAddresses) {
  TPingRig rig({{0, {"10.0.0.1", "10.0.0.2"}}});
  // Timeouts make the thread move between the two addresses, which is checked across the restart
  // below.
  rig.net->SetAnswer(TAnswer::TimedOut);
  rig.thread->Start();
  rig.thread->Start();  // already running: no second notification
  ASSERT_TRUE(rig.PumpUntilResults(3));
  rig.thread->Stop();
  const size_t eventsAtStop = rig.events.size();
  // Runs queued calls for 100 ms; none of them may reach a handler while the thread is stopped.
  rig.dispatcher.PumpFor(100ms);
  EXPECT_EQ(rig.events.size(), eventsAtStop) << "no handler while stopped";
  const size_t sentBeforeStart = rig.net->EchoCount();
  rig.thread->Start();
  // Two new echoes need no handler call, so the predicate polls the network rather than the
  // events.
  ASSERT_TRUE(rig.PumpUntil([&] { return rig.net->EchoCount() >= sentBeforeStart + 2; }));
  rig.thread->Terminate();

  std::vector<std::string> starts;
  for (const auto& e : rig.events)
    if (e.rfind("start", 0) == 0) starts.push_back(e);
  // Only the first Start announces first as true, and the restart is announced again.
  EXPECT_EQ(starts, (std::vector<std::string>{"start first", "start"}));
  EXPECT_EQ(rig.resolver.AddrInfoCalls(), 1) << "no second resolution after Stop/Start";
  const auto targets = rig.EchoTargets();
  // The targets keep alternating across the Stop/Start, because the address list and its place are
  // kept.
  for (size_t i = 1; i < targets.size(); ++i)
    EXPECT_NE(targets[i], targets[i - 1]) << "round robin goes on at " << i;
}

struct TStopCase {
  const char* name;
  bool resultQueuedBeforeStop;  // else the echo is still in flight when Stop arrives
};
// Names the case in test listings instead of a byte dump.
void PrintTo(const TStopCase& c, std::ostream* os) { *os << c.name; }

class PingThreadStopped : public ::testing::TestWithParam<TStopCase> {};

TEST_P(PingThreadStopped, HoldsBackTheResultOfAnEchoUntilTheNextStart) {
  TPingRig rig;
  // Holds each echo in flight until Pause(false) releases it.
  rig.net->Pause(true);
  rig.thread->Start();
  ASSERT_TRUE(rig.PumpUntil([&] { return rig.net->EchoCount() == 1; }));
  if (GetParam().resultQueuedBeforeStop) {
    rig.net->Pause(false);
    // Here the result is already waiting in the dispatcher queue when Stop comes.
    ASSERT_TRUE(rig.WaitForQueuedCall());
    rig.thread->Stop();
  } else {
    // Here Stop comes first and the echo completes afterwards.
    rig.thread->Stop();
    rig.net->Pause(false);
  }
  const size_t seen = rig.events.size();
  // For 300 ms the held result must not run and no new echo may go out.
  rig.dispatcher.PumpFor(300ms);
  EXPECT_EQ(rig.events.size(), seen) << "no handler while stopped";
  EXPECT_EQ(rig.net->EchoCount(), 1u) << "no echo while stopped";
  rig.thread->Start();
  ASSERT_TRUE(rig.PumpUntilResults(1));
  // After Start the held result follows the start notice directly, with no new announcement or
  // echo in between.
  EXPECT_EQ(std::vector<std::string>(rig.events.begin() + static_cast<long>(seen), rig.events.end()),
            (std::vector<std::string>{"start", "result 10.0.0.1 0 0"}));
}

INSTANTIATE_TEST_SUITE_P(Table, PingThreadStopped,
                         ::testing::Values(TStopCase{"EchoInFlight", false}, TStopCase{"ResultQueued", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PingThread, StopDuringTheEchoAnnouncementSendsNothingUntilStart) {
  TPingRig rig;
  bool stopped = false;
  rig.thread->OnBeforeEcho = [&](int32_t) {
    // Stops the thread from inside the first announcement, only once.
    if (!stopped) rig.thread->Stop();
    stopped = true;
    rig.events.push_back("before");
  };
  rig.thread->Start();
  ASSERT_TRUE(rig.PumpUntil([&] { return stopped; }));
  rig.dispatcher.PumpFor(200ms);
  // The announced echo was never sent and no result came.
  EXPECT_EQ(rig.net->EchoCount(), 0u);
  EXPECT_EQ(rig.results, 0);
  rig.thread->Start();
  ASSERT_TRUE(rig.PumpUntilResults(1));
  // The first echo leaves only after the restart.
  EXPECT_EQ(rig.net->EchoCount(), 1u);
}

// Without rights no echo leaves, so none may be announced or reported: the page would count
// every one as sent and lost. The thread asks for a handle again after each retry interval and
// measures as soon as one is permitted.
TEST(PingThread, WithoutIcmpRightsReportsNoEchoAndResumesOnceTheyAreGranted) {
  TRightsGate gate;
  TPingRig rig({{0, {"10.0.0.1"}}}, {{11001, {}}}, &gate);
  // 60 ms between tries, checked against the open times below.
  rig.thread->IcmpRetryInterval = 60;
  rig.thread->Start();
  // Four opens mean at least three retries while the rights were refused.
  ASSERT_TRUE(rig.PumpUntil([&] { return gate.Opens() >= 4; }));
  rig.dispatcher.PumpFor(20ms);
  // Even the resolution is held back while no permitted handle exists; it comes after the grant,
  // as the expected list below shows.
  EXPECT_EQ(rig.events, (std::vector<std::string>{"start first"}));
  // SendEcho was never called on a refused handle.
  EXPECT_EQ(gate.refusedEchoes, 0);
  {
    std::lock_guard l(gate.m);
    for (size_t i = 1; i < gate.opens.size(); ++i)
      EXPECT_GE(gate.opens[i] - gate.opens[i - 1], 60ms) << "retry " << i << " came too soon";
  }

  // Set from the test thread; the next open after the retry interval gets a handle from the fake
  // network.
  gate.granted = true;
  ASSERT_TRUE(rig.PumpUntilResults(2));
  const std::vector<std::string> expected = {"resolved 10.0.0.1 0 10.0.0.1", "before", "result 10.0.0.1 0 0",
                                             "before", "result 10.0.0.1 0 0"};
  EXPECT_EQ(std::vector<std::string>(rig.events.begin() + 1, rig.events.begin() + 6), expected);
  EXPECT_EQ(gate.refusedEchoes, 0);
}

TEST(PingThread, TerminationEndsTheWaitForIcmpRights) {
  TRightsGate gate;
  TPingRig rig({{0, {"10.0.0.1"}}}, {{11001, {}}}, &gate);
  // A ten-minute retry interval, so only termination can end this wait.
  rig.thread->IcmpRetryInterval = 600000;
  rig.thread->Start();
  // Waits until the start notice has run and the first handle has been refused.
  ASSERT_TRUE(rig.PumpUntil([&] { return rig.events.size() >= 1 && gate.Opens() >= 1; }));
  rig.thread->Terminate();
  ASSERT_TRUE(rig.thread->WaitFor(kPatience));
  // Termination ended the wait without another open.
  EXPECT_EQ(gate.Opens(), 1u);
  EXPECT_EQ(rig.results, 0);
}

// The pause is ten minutes long: only the wake of termination can end the thread in the wait.
TEST(PingThread, TerminationEndsALongPause) {
  TPingRig rig;
  // Set during the first announcement, so the pause that follows the first echo is ten minutes
  // long.
  rig.thread->OnBeforeEcho = [&](int32_t) { rig.thread->Interval = 600000; };
  rig.thread->Start();
  ASSERT_TRUE(rig.PumpUntilResults(1));
  std::this_thread::sleep_for(120ms);  // inside the first 500 ms slice
  rig.thread->Terminate();
  ASSERT_TRUE(rig.thread->WaitFor(kPatience));
  std::lock_guard l(rig.net->m);
  // The thread closed its handle on the way out.
  EXPECT_EQ(rig.net->handlesClosed, 1);
}

TEST(PingThread, LongIntervalsPauseInWholeHalfSeconds) {
  TPingRig rig;
  rig.thread->OnBeforeEcho = [&](int32_t) {
    rig.beforeEchoTimes.push_back(Clock::now());
    // 1001 ms, which PauseLength rounds up to 1500, so the next announcement comes at least 1500
    // ms later.
    rig.thread->Interval = 1001;
  };
  rig.thread->Start();
  ASSERT_TRUE(rig.PumpUntil([&] { return rig.beforeEchoTimes.size() >= 2; }));
  EXPECT_GE(rig.beforeEchoTimes[1] - rig.beforeEchoTimes[0], 1500ms);
}

TEST(PingThread, TerminationWakesABlockedEchoAndItsResultNeverRuns) {
  TPingRig rig;
  rig.net->Pause(true);
  rig.thread->Start();
  ASSERT_TRUE(rig.PumpUntil([&] { return rig.net->EchoCount() == 1; }));
  // Terminates while the only echo is blocked in the handle.
  rig.thread->Terminate();
  ASSERT_TRUE(rig.thread->WaitFor(kPatience));
  rig.dispatcher.PumpFor(50ms);
  // The blocked echo's result is not delivered, even after pumping.
  EXPECT_EQ(rig.results, 0);
  std::lock_guard l(rig.net->m);
  // Terminate woke the blocked handle at least once.
  EXPECT_GT(rig.net->wakes, 0);
  EXPECT_EQ(rig.net->handlesClosed, 1);
}

// Stands for the cluster: owns the thread, its handlers touch its own members, and its
// destructor terminates the thread.
struct TOwner {
  std::shared_ptr<TPingThread> thread;
  std::vector<int> touched;
  // Terminates but does not wait for the thread.
  ~TOwner() { thread->Terminate(); }
};

TEST(PingThread, DestroyingTheOwnerWithAPendingCallRunsNothing) {
  TPingRig rig;
  int callsAfterDestruction = 0;
  bool destroyed = false;
  auto owner = std::make_unique<TOwner>();
  owner->thread = rig.thread;
  // The handler writes through a raw pointer to the owner; callsAfterDestruction shows whether it
  // ran after the owner was gone.
  rig.thread->OnEchoResult = [&, o = owner.get()](int32_t, const std::string&, uint32_t, const TEchoReply&) {
    if (destroyed) ++callsAfterDestruction;
    o->touched.push_back(1);
  };
  rig.net->Pause(true);
  rig.thread->Start();
  ASSERT_TRUE(rig.PumpUntil([&] { return rig.net->EchoCount() == 1; }));
  rig.net->Pause(false);
  ASSERT_TRUE(rig.WaitForQueuedCall());  // OnEchoResult waits for the main thread

  // Both the test's share of the thread and the owner go while the result call is still queued;
  // the owner's destructor terminates the thread.
  std::weak_ptr<TPingThread> weak = rig.thread;
  rig.thread.reset();
  owner.reset();
  destroyed = true;
  // Pumping drains the queued call; the thread object must be freed and the handler must not run.
  ASSERT_TRUE(rig.PumpUntil([&] { return weak.expired(); })) << "the thread frees itself";
  EXPECT_EQ(callsAfterDestruction, 0);
}

}  // namespace
}  // namespace tv

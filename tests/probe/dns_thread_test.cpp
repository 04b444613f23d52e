/*
 * Tests of TDNSThread, which fills the Dns column of a THopiesInfo list from FakeResolver answers
 * and hands results back through a TManualDispatcher that the test pumps. Each test adds its hops,
 * then calls Make and Restart in that order. Progress is seen only by pumping the dispatcher until
 * a row leaves "?".
 */
#include "probe/dns_thread.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/dispatcher.h"
#include "probe_fakes.h"
#include "support/fake_icmp.h"
#include "support/patience.h"
#include "support/pump_until.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using namespace std::chrono_literals;
using test::kPatience;
using testing::FakeListView;
using testing::FakeResolver;

class DnsThreadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (dns) {
      // Stopping the thread must finish within kPatience, or the test fails here instead of
      // hanging.
      EXPECT_TRUE(dns->TerminateAndWait(kPatience));
    }
  }
  void Make() {
    // Built after the hops are added, so the first pass already sees them.
    dns = std::make_shared<TDNSThread>(dispatcher, &hops, 1, resolver);
    // The hook reads the fixture flag on every call, so a test can turn lookups off and back on
    // without a restart.
    dns->Enabled = [this] { return enabled; };
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> v;
    for (const auto& r : hops.Rows()) v.push_back(r.Dns);
    return v;
  }

  TManualDispatcher dispatcher;
  FakeResolver resolver;
  FakeListView view;
  THopiesInfo hops{&view};
  std::shared_ptr<TDNSThread> dns;
  bool enabled = true;
};

TEST_F(DnsThreadTest, NamesPendingHopsInOrderWithHyphensForUnnamedOnes) {
  resolver.names[1] = "r1.test";
  resolver.names[3] = "r3.test";
  hops.Add({1, "0.0.0.1"}, "?", "OK");
  hops.Add({2, "0.0.0.2"}, "?", "OK");
  hops.Add({kNoAddress, "-"}, "-", "x");
  hops.Add({3, "0.0.0.3"}, "?", "OK");
  Make();
  dns->Restart();
  // Waiting on the last row is enough because rows are named in order.
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return hops.Rows()[3].Dns != "?"; }, kPatience));
  EXPECT_EQ(Names(), (std::vector<std::string>{"r1.test", "---------------", "-", "r3.test"}));
  // The kNoAddress row is shown as "-" yet never reaches the resolver, so only three addresses are
  // recorded.
  EXPECT_EQ(resolver.reverse, (std::vector<uint32_t>{1, 2, 3})) << "silent hops are never looked up";
  EXPECT_EQ(view.Cell(1, THopiesInfo::kColDns), "---------------");

  // A hop added later is named by the next pass, about a second on.
  hops.Add({4, "0.0.0.4"}, "?", "OK");
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return hops.Rows()[4].Dns != "?"; }, kPatience));
  EXPECT_EQ(hops.Rows()[4].Dns, "---------------");
  EXPECT_EQ(resolver.ReverseCount(), 4u);
}

TEST_F(DnsThreadTest, SwitchedOffMakesNoLookups) {
  enabled = false;
  hops.Add({1, "0.0.0.1"}, "?", "OK");
  Make();
  dns->Restart();
  // Pumping for 300 ms while the flag is false gives the thread time in which it must make no
  // lookup.
  dispatcher.PumpFor(300ms);
  EXPECT_EQ(resolver.ReverseCount(), 0u);
  enabled = true;
  // Setting the flag back to true lets the running thread go on naming the row with no Restart.
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return hops.Rows()[0].Dns != "?"; }, kPatience));
}

TEST_F(DnsThreadTest, ALookupThatOutlivesAResetNamesNoOtherHop) {
  resolver.names[1] = "old.test";
  resolver.names[2] = "new.test";
  hops.Add({1, "0.0.0.1"}, "?", "OK");
  resolver.Block(true);
  Make();
  dns->Restart();
  // The lookup wakes no pump; the pump also looks for it every few milliseconds.
  ASSERT_TRUE(test::PumpUntil(dispatcher, [&] { return resolver.ReverseCount() > 0; }));
  ASSERT_EQ(resolver.ReverseCount(), 1u);
  // What the page's reset does: stop the thread, clear the list, restart it.
  dns->Stop();
  hops.Clear();
  hops.Add({2, "0.0.0.2"}, "?", "OK");
  dns->Restart();
  // Unblocking lets the stale lookup return "old.test"; row 0 must still end up with the name for
  // address 2.
  resolver.Block(false);
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return hops.Rows()[0].Dns != "?"; }, kPatience));
  EXPECT_EQ(hops.Rows()[0].Dns, "new.test");
}

TEST_F(DnsThreadTest, AnEmptyListOnlyChecksOncePerSecond) {
  Make();
  dns->Restart();
  // The first check comes whenever the thread gets to run; from it on, 1.5 s hold one more at most.
  int calls = 0;
  // The count starts only after the first handler call, because when that first check happens
  // depends on thread start-up.
  ASSERT_TRUE(test::WaitUntil(
      [&] {
        calls += dispatcher.PumpOnce();
        return calls > 0;
      },
      "the first check"));
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < 1500ms) {
    calls += dispatcher.PumpOnce();
    std::this_thread::sleep_for(5ms);
  }
  // The count includes the first check, so at most two calls fit in 1.5 s at about one per second.
  EXPECT_LE(calls, 2);
  EXPECT_EQ(resolver.ReverseCount(), 0u);
}

}  // namespace
}  // namespace tv

/*
 * Runs a TPingThread with the default ICMP factory and the system resolver against 127.0.0.1. It
 * pumps a manual dispatcher on the test thread until three echo results have arrived, then checks
 * that one resolution with one address was reported and that every result came back from that
 * address. A single probe echo goes out first, so a machine where ICMP cannot be used skips the
 * test instead of failing it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "probe/ping_thread.h"
#include "support/patience.h"

namespace tv {
namespace {

using test::kPatience;

// The real echo handle and resolver against this machine's own loopback address.
TEST(PingThreadLoopback, EchoesReachTheLoopbackAddressWithTheRealHandle) {
  {
    auto probe = CreateIcmpHandle();
    TEchoReply reply;
    reply.Status = kStatusSentinel;
    // Only a SendEcho result of 10009 from this probe counts as ICMP being unusable here; any
    // other result lets the test go on.
    if (probe->SendEcho(0x0100007Fu, reply, 64, 500) == 10009)
      GTEST_SKIP() << "ICMP not usable here: " << probe->FailureReason();
  }
  TManualDispatcher dispatcher;
  TProgramSettings settings;
  settings.PingTimeout = 1000;
  auto thread = std::make_shared<TPingThread>(dispatcher, 0, "127.0.0.1", 0,
                                              TPingThread::DefaultIcmpFactory(), SystemResolver(), settings);
  thread->Interval = 20;
  std::vector<std::string> resolved;
  std::vector<std::string> results;
  thread->OnResolved = [&](int32_t, const std::string& address, uint32_t error, const TIPEntryList& list) {
    resolved.push_back(address + " " + std::to_string(error) + " " + std::to_string(list.size()));
  };
  thread->OnEchoResult = [&](int32_t, const std::string& address, uint32_t error, const TEchoReply& reply) {
    results.push_back(address + " " + std::to_string(error) + " " + std::to_string(reply.Status) + " " +
                      IPToStr(reply.Address));
    EXPECT_GT(reply.Ttl, 0);
  };
  thread->Start();
  // The handlers run only while the dispatcher is pumped here, so the two vectors are touched by
  // this thread alone.
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return results.size() >= 3; }, kPatience));
  EXPECT_TRUE(thread->TerminateAndWait(kPatience));
  EXPECT_EQ(resolved, std::vector<std::string>{"127.0.0.1 0 1"});
  for (const auto& r : results) EXPECT_EQ(r, "127.0.0.1 0 0 127.0.0.1");
}

}  // namespace
}  // namespace tv

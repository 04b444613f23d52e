/*
 * Polls a local HTTP server for a document of per-name online counts and checks what the poller
 * keeps. TOnline runs its fetches on a thread and delivers the answers through the dispatcher, so
 * each check pumps the dispatcher until the counts change or enough requests have been seen. Stop
 * and the destructor must end a fetch that the server holds open.
 */
#include "probe/online.h"

#include <gtest/gtest.h>

#include "platform/dispatcher.h"
#include "support/http_server.h"
#include "support/patience.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using namespace std::chrono_literals;
using test::kPatience;

TEST(OnlinePoller, CountsFromTheLocalServer) {
  test::TTestHttpServer server;
  server.SetRoute(kOnlinePath, {.Body = R"({"EU1": 12345, "RU1": 7, "BIG": 5000000000})"});
  TManualDispatcher dispatcher;
  TOnline online(dispatcher, server.Url(kOnlinePath), 200);
  EXPECT_EQ(online.OnlineCount("EU1"), -1) << "nothing fetched yet";
  online.Start();
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return online.OnlineCount("EU1") == 12345; }, kPatience));
  EXPECT_EQ(online.OnlineCount("RU1"), 7);
  EXPECT_EQ(online.OnlineCount("US1"), -1) << "missing member";
  EXPECT_EQ(online.OnlineCount(""), -1);
  // Names missing from the document, an empty name and a value that does not fit 32 bits all read
  // as -1.
  EXPECT_EQ(online.OnlineCount("BIG"), -1) << "beyond 32 bits";

  const auto requests = server.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].Target, kOnlinePath);
  EXPECT_EQ(requests[0].Header("Accept-Language"), "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7");
  EXPECT_NE(requests[0].Header("User-Agent").find("Chrome/94.0.4606.81"), std::string::npos);

  // Invalid text and failed fetches keep the last good counts.
  server.SetRoute(kOnlinePath, {.Body = "{EU1: 1,,,"});
  const size_t seen = server.Requests().size();
  // Two more requests mean at least one fetch answered from the new route; the 50 ms pump then
  // delivers any result still queued.
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return server.Requests().size() >= seen + 2; }, kPatience));
  dispatcher.PumpFor(50ms);
  EXPECT_EQ(online.OnlineCount("EU1"), 12345);
  server.SetRoute(kOnlinePath, {.Status = 500, .Body = R"({"EU1": 1})"});
  const size_t seen2 = server.Requests().size();
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return server.Requests().size() >= seen2 + 2; }, kPatience));
  dispatcher.PumpFor(50ms);
  EXPECT_EQ(online.OnlineCount("EU1"), 12345);

  online.Stop();
  // Stop forgets the counts, and data arriving after it is dropped.
  EXPECT_EQ(online.OnlineCount("EU1"), -1);
  online.OnData(R"({"EU1": 99})");  // a fetch that finished after the Stop
  EXPECT_EQ(online.OnlineCount("EU1"), -1);
}

// The server stalls for a minute: only the cancelled transfer lets the poller end before that.
TEST(OnlinePoller, EndsDuringASlowResponse) {
  test::TTestHttpServer server;
  server.SetRoute(kOnlinePath, {.StallBeforeHeadersMs = 60000});
  TManualDispatcher dispatcher;
  // A weak pointer lets the test wait for the thread to end without keeping it alive once TOnline
  // is gone.
  std::weak_ptr<TOnlineThread> thread;
  // The 10 s interval ensures only the stalled fetch is in flight.
  auto online = std::make_unique<TOnline>(dispatcher, server.Url(kOnlinePath), 10000);
  thread = online->Thread();
  online->Start();
  ASSERT_TRUE(test::WaitUntil([&] { return !server.Requests().empty(); }, "the request"));
  online.reset();
  if (auto t = thread.lock()) {
    // kPatience is far below the 60 s stall, so the thread can only end this soon if the transfer
    // was cancelled.
    EXPECT_TRUE(t->WaitFor(kPatience));
  }
  EXPECT_EQ(dispatcher.PumpOnce(), 0) << "nothing is delivered after the end";
}

TEST(OnlinePoller, StopAbortsTheTransferAndStartFetchesAgain) {
  test::TTestHttpServer server;
  server.SetRoute(kOnlinePath, {.StallBeforeHeadersMs = 60000});
  TManualDispatcher dispatcher;
  TOnline online(dispatcher, server.Url(kOnlinePath), 100);
  online.Start();
  ASSERT_TRUE(test::WaitUntil([&] { return !server.Requests().empty(); }, "the request"));
  online.Stop();
  server.SetRoute(kOnlinePath, {.Body = R"({"EU1": 5})"});
  online.Start();
  // Start after Stop makes a new fetch that sees the changed route.
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return online.OnlineCount("EU1") == 5; }, kPatience));
}

}  // namespace
}  // namespace tv

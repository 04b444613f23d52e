// What the poller does with answers that are not a counts document, and with servers that would
// hold its fetch: against the local HTTP server.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/dispatcher.h"
#include "probe/online.h"
#include "services/http.h"
#include "support/http_server.h"
#include "support/patience.h"

namespace tv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::kPatience;

TEST(OnlinePoller, APageThatIsNoCountsDocumentKeepsTheCounts) {
  test::TTestHttpServer server;
  server.SetRoute(kOnlinePath, {.Body = R"({"EU1": 12345, "RU1": 7})"});
  TManualDispatcher dispatcher;
  TOnline online(dispatcher, server.Url(kOnlinePath), 100);
  online.Start();
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return online.OnlineCount("EU1") == 12345; }, kPatience));

  // Each of these parses (an HTML or text page reads as one string) but holds no counts.
  const std::vector<std::string> pages = {
      "<html><head><title>503</title></head><body>Service Temporarily Unavailable</body></html>",
      "Too many requests, try again later",
      "[1, 2, 3]",
      "12345",
      "null",
  };
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    server.SetRoute(kOnlinePath, {.Body = page});
    const size_t seen = server.Requests().size();
    // Two more requests: the page was delivered at least once in between.
    ASSERT_TRUE(dispatcher.PumpUntil([&] { return server.Requests().size() >= seen + 2; }, kPatience));
    dispatcher.PumpFor(50ms);
    EXPECT_EQ(online.OnlineCount("EU1"), 12345);
    EXPECT_EQ(online.OnlineCount("RU1"), 7);
  }

  // A new counts document is taken again.
  server.SetRoute(kOnlinePath, {.Body = R"({"EU1": 1})"});
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return online.OnlineCount("EU1") == 1; }, kPatience));
  EXPECT_EQ(online.OnlineCount("RU1"), -1);
}

TEST(OnlineFetch, ATricklingServerEndsAtTheTotalTimeout) {
  test::TTestHttpServer server;
  server.SetRoute(
      kOnlinePath,
      {.Body = R"({"EU1": 12345})" + std::string(1000, ' '), .ChunkSize = 1, .ChunkDelayMs = 500});
  const auto start = Clock::now();
  EXPECT_EQ(HttpOnlineFetch(server.Url(kOnlinePath), std::make_shared<THttpCancel>()), "");
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(kHttpTotalTimeout));
  EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(OnlineFetch, AHugeAnswerIsRefused) {
  test::TTestHttpServer server;
  server.SetRoute(kOnlinePath,
                  {.Body = R"({"EU1": 12345, "pad": ")", .Chunked = true, .FillBytes = 256 << 20});
  EXPECT_EQ(HttpOnlineFetch(server.Url(kOnlinePath), std::make_shared<THttpCancel>()), "");
  EXPECT_EQ(server.ConnectionCount(), 1);
  EXPECT_LT(server.BodyBytesSent(), 32 << 20);
}

}  // namespace
}  // namespace tv

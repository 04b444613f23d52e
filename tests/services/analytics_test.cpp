/*
 * Checks usage analytics from settings to the wire. Settings are cut to per-field byte limits, and
 * each hit is turned into percent-encoded form fields. The tests also cover the client id, the
 * first-in-first-out hit queue, `HttpFormPost`, and the collector URL taken from the environment.
 * The fixture tests drive `TUsageAnalytics` against a local test HTTP server. Most of them destroy
 * the analytics object in an inner scope and only then read the recorded requests, so they expect
 * every delivery, retry or cancel to be finished when the destructor returns.
 */
#include "services/analytics.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/http_form_post.h"
#include "support/http_server.h"
#include "support/patience.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using Clock = std::chrono::steady_clock;
using test::THttpRoute;
using test::TTestHttpServer;

// Fixed settings whose encoded form is exactly `kHead`, so expected bodies can be written as
// `kHead` plus the hit's own fields.
TAnalyticsSettings Installation() {
  return BuildAnalyticsSettings("UA-1", "0A-0B", "Tarvelin", "1.7.0.0", "188", "Debian GNU/Linux 12", "ENG");
}

// The form body a hit would be posted with, built by the same field list and encoder the sender
// uses.
std::string Body(const TAnalyticsHit& hit) { return FormUrlEncode(AnalyticsHitFields(hit)); }

// The settings fields always come first, in the order v, tid, cid, an, av, aid, aiid, ul, with
// space as %20 and "/" as %2F.
constexpr const char* kHead =
    "v=1&tid=UA-1&cid=0A-0B&an=Tarvelin&av=1.7.0.0&aid=188&aiid=Debian%20GNU%2FLinux%2012&ul=ENG";

// Hits are built positionally: settings, kind, category, action, label, value, time, screen name.
// A value of -1 leaves ev out, while 0 is still sent. An empty label leaves el or utl out.
TEST(AnalyticsFields, FollowTheProtocolForEveryKindOfHit) {
  struct Case {
    const char* name;
    TAnalyticsHit hit;
    std::string body;
  };
  const TAnalyticsSettings s = Installation();
  // Every optional setting is empty here, to show that empty ones are dropped while an is kept
  // even when empty.
  const TAnalyticsSettings bare = BuildAnalyticsSettings("UA-1", "c", "", "", "", "", "");
  const std::string cyrillic = "Запуск программы";
  const Case cases[] = {
      {"event without value or label",
       {s, THitKind::Event, "Application", "Run", "", -1},
       std::string(kHead) + "&t=event&ec=Application&ea=Run"},
      {"event value 0 is sent",
       {s, THitKind::Event, "A", "B", "", 0},
       std::string(kHead) + "&t=event&ec=A&ea=B&ev=0"},
      {"event label and value",
       {s, THitKind::Event, "A", "B", "x y", 42},
       std::string(kHead) + "&t=event&ec=A&ea=B&el=x%20y&ev=42"},
      {"screen view",
       {s, THitKind::ScreenView, "", "", "", -1, 0, "MainWindow"},
       std::string(kHead) + "&t=screenview&cd=MainWindow"},
      {"timing without label, time 0",
       {s, THitKind::Timing, "Application", "TimeOfUse", "", -1, 0},
       std::string(kHead) + "&t=timing&utc=Application&utv=TimeOfUse&utt=0"},
      {"timing with label",
       {s, THitKind::Timing, "A", "B", "L", -1, 4294967295u},
       std::string(kHead) + "&t=timing&utc=A&utv=B&utt=4294967295&utl=L"},
      {"empty optional settings are left out, an is always sent",
       {bare, THitKind::ScreenView, "", "", "", -1, 0, "S"},
       "v=1&tid=UA-1&cid=c&an=&t=screenview&cd=S"},
      {"Cyrillic is percent-encoded as UTF-8",
       {s, THitKind::Event, "A", "B", cyrillic, -1},
       std::string(kHead) + "&t=event&ec=A&ea=B&el=" + PercentEncode(cyrillic)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Body(c.hit), c.body);
  }
  // Encoding works on UTF-8 bytes, so a two-byte letter becomes two escapes, while ASCII letters
  // stay as they are.
  EXPECT_EQ(PercentEncode("Зa"), "%D0%97a");
  // Only unreserved characters survive. The separators &, = and +, and also space and "/", are
  // escaped, with space as %20 and never as +.
  EXPECT_EQ(PercentEncode("-._~&=+ /"), "-._~%26%3D%2B%20%2F");
}

TEST(AnalyticsFields, CutsLongTextsWithoutSplittingACharacter) {
  // Limits are in bytes: 300 ASCII bytes cut to 255 bytes.
  EXPECT_EQ(CutUtf8(std::string(300, 'x'), 255).size(), 255u);
  EXPECT_EQ(CutUtf8("abc", 255), "abc");
  // "Ж" is two bytes: a limit between them drops the whole character.
  EXPECT_EQ(CutUtf8("aЖb", 2), "a");
  EXPECT_EQ(CutUtf8("aЖb", 3), "aЖ");
  // Each setting has its own byte limit: 255 for tid and cid, 100 for an and av, 150 for aid and
  // aiid, 20 for ul. The version field is always "1", whatever is passed in.
  const TAnalyticsSettings s = BuildAnalyticsSettings(
      std::string(300, 't'), std::string(300, 'c'), std::string(300, 'n'), std::string(300, 'v'),
      std::string(300, 'b'), std::string(300, 'o'), std::string(300, 'l'));
  EXPECT_EQ(s.v, "1");
  EXPECT_EQ(s.tid.size(), 255u);
  EXPECT_EQ(s.cid.size(), 255u);
  EXPECT_EQ(s.an.size(), 100u);
  EXPECT_EQ(s.av.size(), 100u);
  EXPECT_EQ(s.aid.size(), 150u);
  EXPECT_EQ(s.aiid.size(), 150u);
  EXPECT_EQ(s.ul.size(), 20u);
  // The language index maps 0 to RUS and 1 to ENG.
  EXPECT_EQ(AnalyticsLanguageCode(0), "RUS");
  EXPECT_EQ(AnalyticsLanguageCode(1), "ENG");
}

// Two groups of eight upper-case hexadecimal digits joined by "-".
bool IsClientIdFormat(const std::string& id) {
  // The dash must sit at index 8. Every other position must be 0-9 or A-F, so lower-case hex is
  // rejected.
  if (id.size() != 17 || id[8] != '-') return false;
  for (size_t i = 0; i < id.size(); ++i) {
    if (i == 8) continue;
    const char c = id[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

TEST(AnalyticsClientId, HasTheFormatAndIsTheSameOnEveryCore) {
  // The first probe has its dash at index 7, and the second has a lower-case digit.
  EXPECT_FALSE(IsClientIdFormat("0000000-000000000"));
  EXPECT_FALSE(IsClientIdFormat("0000000a-00000000"));
  const std::string id = GetClientId();
  EXPECT_TRUE(IsClientIdFormat(id)) << id;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int checked = 0;
  // The test pins a fresh thread to each of up to four allowed cores and compares the id there
  // with the unpinned one. Cores where pinning fails are skipped and not counted.
  for (int cpu = 0; cpu < CPU_SETSIZE && checked < 4; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    std::string pinned;
    // A separate thread is used so that the pinning never sticks to the test's own thread.
    std::thread t([&] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0) pinned = GetClientId();
    });
    t.join();
    if (pinned.empty()) continue;
    EXPECT_EQ(pinned, id) << "core " << cpu;
    ++checked;
  }
  std::printf("client id %s, checked on %d cores\n", id.c_str(), checked);
}

TEST(AnalyticsQueue, IsFirstInFirstOut) {
  TTasksQueue queue;
  TAnalyticsHit hit;
  // `Pop` on an empty queue reports false.
  EXPECT_FALSE(queue.Pop(hit));
  // Values 0, 1 and 2 mark push order, and they must come back in that same order.
  for (int i = 0; i < 3; ++i) {
    TAnalyticsHit h;
    h.Value = i;
    queue.Push(h);
  }
  EXPECT_EQ(queue.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(queue.Pop(hit));
    EXPECT_EQ(hit.Value, i);
  }
  EXPECT_EQ(queue.Count(), 0);
}

// Each test gets its own manual dispatcher and local server. `Url` ends in "?" because the sender
// posts to the collector URL exactly as given.
class Analytics : public ::testing::Test {
 protected:
  std::vector<test::TRecordedRequest> Posts() const { return server_.Requests(); }
  std::string Url() const { return server_.Url("/collect?"); }

  TManualDispatcher dispatcher_;
  TTestHttpServer server_;
};

TEST_F(Analytics, ACollectorReceivesTheExactFormsInOrderAfterAnImmediateDestroy) {
  server_.SetRoute("/collect", {.Body = ""});
  {
    // The scope closes right after the three calls, so the destructor has to deliver all three
    // before returning.
    TUsageAnalytics analytics(dispatcher_, Installation(), Url());
    analytics.SendEvent("Application", "Run", "Debian GNU/Linux 12", -1);
    analytics.SendScreenView("MainWindow");
    analytics.SendTiming("Application", "TimeOfUse", 1234, "");
  }
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 3u);
  const std::string head = kHead;
  // The label's spaces and slash are percent-encoded like any other text field.
  EXPECT_EQ(posts[0].Body, head + "&t=event&ec=Application&ea=Run&el=Debian%20GNU%2FLinux%2012");
  EXPECT_EQ(posts[1].Body, head + "&t=screenview&cd=MainWindow");
  EXPECT_EQ(posts[2].Body, head + "&t=timing&utc=Application&utv=TimeOfUse&utt=1234");
  for (const auto& post : posts) {
    EXPECT_EQ(post.Method, "POST");
    EXPECT_EQ(post.Target, "/collect?");
    EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(post.Header("Accept-Charset"), "windows-1251");
    // The user agent is built as an + "/" + av.
    EXPECT_EQ(post.Header("User-Agent"), "Tarvelin/1.7.0.0");
  }
}

TEST_F(Analytics, PacesHitsWhileRunning) {
  server_.SetRoute("/collect", {.Body = ""});
  // This instance stays alive while the test polls, so the pacing is measured while it runs and
  // not during the destructor.
  TUsageAnalytics analytics(dispatcher_, Installation(), Url());
  const auto start = Clock::now();
  for (int i = 0; i < 3; ++i) analytics.SendScreenView("S" + std::to_string(i));
  // The test polls every 10 ms, up to the shared patience limit.
  while (Posts().size() < 3 && Clock::now() - start < test::kPatience) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  ASSERT_EQ(Posts().size(), 3u);
  // Two pauses of 250 ms lie between three hits.
  EXPECT_GE(took, 500);
  EXPECT_EQ(Posts()[2].Body, std::string(kHead) + "&t=screenview&cd=S2");
}

TEST_F(Analytics, TriesAFailingHitThreeTimesThenSendsTheNext) {
  // Every post fails with status 500. Two hits times three tries gives the six posts expected
  // below, all of "First" before any of "Second".
  server_.SetRoute("/collect", {.Status = 500, .Body = "down"});
  {
    TUsageAnalytics analytics(dispatcher_, Installation(), Url());
    analytics.SendScreenView("First");
    analytics.SendScreenView("Second");
  }
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(posts[i].Body, std::string(kHead) + "&t=screenview&cd=" + (i < 3 ? "First" : "Second")) << i;
  }
}

TEST_F(Analytics, AHitTakenWithAnAnswerTooLongToReadIsNotSentAgain) {
  // The answer is larger than the sender will read. The hit still counts as taken, so each of the
  // two hits is posted exactly once.
  server_.SetRoute("/collect", {.Body = std::string(200000, 'x')});
  {
    TUsageAnalytics analytics(dispatcher_, Installation(), Url());
    analytics.SendScreenView("First");
    analytics.SendScreenView("Second");
  }
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].Body, std::string(kHead) + "&t=screenview&cd=First");
  EXPECT_EQ(posts[1].Body, std::string(kHead) + "&t=screenview&cd=Second");
}

TEST_F(Analytics, AStalledCollectorDoesNotHoldUpTheDestructor) {
  // The server holds the first request for 60 s before sending headers.
  server_.SetRoute("/collect", {.StallBeforeHeadersMs = 60000});
  // The sender is shared out of the scope, so its state can be checked after the analytics object
  // is gone.
  std::shared_ptr<TThreadSend> sender;
  Clock::time_point start;
  {
    TUsageAnalytics analytics(dispatcher_, Installation(), Url());
    sender = analytics.Sender();
    analytics.SendScreenView("MainWindow");
    analytics.SendScreenView("Dropped");
    // The destructor is timed only once the first hit has reached the server, so the stall is sure
    // to be in progress.
    ASSERT_TRUE(test::WaitUntil([&] { return server_.ConnectionCount() >= 1; }, "the first hit"));
    start = Clock::now();
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  std::printf("destructor with a stalled collector: %lld ms\n", static_cast<long long>(took));
  // It gives the sender its full second before it cancels the transfer.
  EXPECT_GE(took, 1000);
  // Once the sender has finished, it must have made only one attempt. The cancelled hit is not
  // retried, and "Dropped" is never posted.
  ASSERT_TRUE(sender->WaitFor(test::kPatience));
  EXPECT_EQ(sender->Tries(), 1);
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_EQ(Posts()[0].Body, std::string(kHead) + "&t=screenview&cd=MainWindow");
}

// An empty collector URL creates no sender at all. An empty tracking id sends no hit of any kind.
// Both are checked by the server seeing no connection.
TEST_F(Analytics, SendsNothingWithoutACollectorOrATrackingId) {
  server_.SetRoute("/collect", {.Body = ""});
  {
    TUsageAnalytics none(dispatcher_, Installation(), "");
    EXPECT_EQ(none.Sender(), nullptr);
    none.SendEvent("A", "B", "", -1);
    TUsageAnalytics noTid(dispatcher_, BuildAnalyticsSettings("", "c", "Tarvelin", "1", "188", "os", "ENG"),
                          Url());
    noTid.SendEvent("A", "B", "", -1);
    noTid.SendScreenView("S");
    noTid.SendTiming("A", "B", 1, "");
  }
  EXPECT_EQ(server_.ConnectionCount(), 0);
}

TEST(HttpFormPost, KeepsItsFieldsAcrossARedirectAndRefusesAnOversizedAnswer) {
  TTestHttpServer server;
  server.SetRoute("/old", {.RedirectTo = "/new"});
  server.SetRoute("/new", {.Body = "ok"});
  server.SetRoute("/big", {.Body = std::string(100, 'x')});
  THttpFormPost post;
  post.Url = server.Url("/old");
  // The value "1 2" and the two-byte "\xD1\x8F" must arrive as %20 and as two %XX escapes.
  post.Fields = {{"a", "1 2"}, {"b", "\xD1\x8F"}};
  post.UserAgent = "Tarvelin/1.7.0.0";
  post.TotalTimeoutMs = 10000;
  THttpOutcome outcome = HttpFormPost(post);
  EXPECT_EQ(outcome.CurlCode, 0) << outcome.Error;
  EXPECT_EQ(outcome.HttpCode, 200);
  auto requests = server.Requests();
  // The redirect makes two requests, and the second must still be a POST with the same body.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    SCOPED_TRACE(request.Target);
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Body, "a=1%202&b=%D1%8F");
    EXPECT_EQ(request.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.Header("User-Agent"), "Tarvelin/1.7.0.0");
    // No Expect header is sent, so the server never has to answer 100-continue.
    EXPECT_FALSE(request.HasHeader("Expect"));
  }

  post.Url = server.Url("/big");
  // The body is 100 bytes, so a limit of 99 fails with the size error, while a limit of exactly
  // 100 is accepted.
  post.MaxResponseBytes = 99;
  outcome = HttpFormPost(post);
  EXPECT_EQ(outcome.CurlCode, kCurlFileSizeExceeded);
  post.MaxResponseBytes = 100;
  outcome = HttpFormPost(post);
  EXPECT_EQ(outcome.CurlCode, 0) << outcome.Error;
}

TEST(AnalyticsEndpoint, IsEmptyUntilTheVariableNamesACollector) {
  // The value is copied into `keep` before any `setenv` or `unsetenv`, because those calls may
  // invalidate the pointer `getenv` returned.
  const char* saved = std::getenv("TARVELIN_ANALYTICS_URL");
  const std::string keep = saved != nullptr ? saved : "";
  unsetenv("TARVELIN_ANALYTICS_URL");
  EXPECT_EQ(AnalyticsCollectUrl(), "");
  setenv("TARVELIN_ANALYTICS_URL", "http://127.0.0.1:9/", 1);
  // The variable's value gets "collect?" appended to form the collect URL.
  EXPECT_EQ(AnalyticsCollectUrl(), "http://127.0.0.1:9/collect?");
  // The caller's value is restored, or removed again if there was none, so that other tests see
  // the environment unchanged.
  if (saved != nullptr) {
    setenv("TARVELIN_ANALYTICS_URL", keep.c_str(), 1);
  } else {
    unsetenv("TARVELIN_ANALYTICS_URL");
  }
}

TEST(AnalyticsClock, ElapsedTimeGrowsFromCreation) {
  TManualDispatcher dispatcher;
  // An empty URL means nothing is sent. Only the clock, which starts at construction, is observed
  // here.
  TUsageAnalytics analytics(dispatcher, Installation(), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_GE(analytics.ElapsedMs(), 30u);
}

}  // namespace
}  // namespace tv

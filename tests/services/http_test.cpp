/*
 * Tests the HTTP client. Covered are request headers, body framings, UTF-8 decoding, error
 * statuses with retries and pauses, read, total and connect timeouts, and body limits that keep
 * memory bounded. Also covered are cancellation, calls on parallel threads, and file downloads
 * with progress callbacks that leave an existing target as it was when they fail. URL splitting,
 * service addresses taken from environment variables, and HTTPS peer checks are tested too. Most
 * tests drive a local TTestHttpServer whose THttpRoute per path sets status, chunking, delays,
 * early closes and filler bytes. The server also counts connections and body bytes sent. A few
 * tests fork helpers: a private network namespace, and a python HTTPS server with a freshly made
 * certificate.
 */
#include "services/http.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "services/encoding_files.h"
#include "services/http_endpoints.h"
#include "support/http_server.h"
#include "support/test_folder.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::THttpRoute;
using test::TTestHttpServer;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The process's peak resident memory so far, in MiB.
long PeakMemoryMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB. Being a peak, it only
  // grows.
  return usage.ru_maxrss / 1024;
}

// 256 MiB, far beyond any limit the tests allow to be read.
constexpr int64_t kHugeBody = int64_t{256} << 20;
// What the loopback socket buffers can hold beyond what the client read is far below this.
constexpr int64_t kFarBelowHuge = int64_t{32} << 20;

// One attempt and a one-second read timeout by default, so failure tests end quickly.
RIRequest Quick(const std::string& url, int attempts = 1) {
  RIRequest r = DefaultRequest(url);
  r.Attempts = attempts;
  r.ReadTimeout = 1000;
  return r;
}

// Collects the download callbacks. totals gets one entry per attempt with the announced length (0
// when none), progress gets the bytes so far, and done counts completions.
struct TDownloadLog {
  std::vector<int64_t> totals;
  std::vector<int64_t> progress;
  int done = 0;
};

// The callbacks hold log by reference, so log must outlive every use of the request.
RIFileRequest DownloadRequest(const std::string& url, TDownloadLog& log, int attempts = 1) {
  RIFileRequest request = InitFileRequest(
      url, kHttpDownloadBufferSize, kHttpUserAgent, kHttpConnectTimeout, 1000, true, attempts,
      [&log](int64_t n) { log.totals.push_back(n); }, [&log](int64_t n) { log.progress.push_back(n); },
      [&log] { ++log.done; });
  return request;
}

class Http : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::FreshTestFolder("tv_http"); }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Counts only top-level entries, which is enough to spot a leftover temporary file beside a
  // target.
  size_t FilesInDir() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  TTestHttpServer server_;
  fs::path dir_;
};

TEST_F(Http, SendsTheStandardHeadersInOrder) {
  server_.SetRoute("/h", {.Body = "ok"});
  const RIStringResult result = HttpGet(DefaultRequest(server_.Url("/h")));
  EXPECT_FALSE(result.Error);
  EXPECT_EQ(result.Status, 200);
  EXPECT_EQ(result.HttpCode, 200);
  EXPECT_EQ(result.Body, "ok");
  ASSERT_EQ(server_.Requests().size(), 1u);
  const test::TRecordedRequest request = server_.Requests()[0];
  EXPECT_EQ(request.Method, "GET");
  EXPECT_EQ(request.Header("User-Agent"), kHttpUserAgent);
  EXPECT_EQ(request.Header("Accept-Language"), kHttpAcceptLanguage);
  EXPECT_EQ(request.Header("Accept"), kHttpAccept);
  std::vector<std::string> order;
  // Headers keeps the order received, so the three names must appear in this relative order.
  for (const auto& [name, value] : request.Headers) {
    if (name == "User-Agent" || name == "Accept-Language" || name == "Accept") order.push_back(name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"User-Agent", "Accept-Language", "Accept"}));
}

TEST_F(Http, EmptyHeaderValuesSendNoHeader) {
  server_.SetRoute("/h", {.Body = "ok"});
  // With the three header values empty, none of those three headers is sent at all.
  const RIRequest request = InitRequestSettings(server_.Url("/h"), "", "", "", 5000, 3000, true, 1);
  EXPECT_FALSE(HttpGet(request).Error);
  const test::TRecordedRequest seen = server_.Requests().at(0);
  EXPECT_FALSE(seen.HasHeader("User-Agent"));
  EXPECT_FALSE(seen.HasHeader("Accept-Language"));
  EXPECT_FALSE(seen.HasHeader("Accept"));
}

// Every framing must yield the same body: Content-Length, 5-byte chunks, end at close, a redirect
// to /length, and a path with a query.
TEST_F(Http, BodiesInEveryFraming) {
  const std::string body = "{\"online\": 1234}";
  const std::vector<std::pair<std::string, THttpRoute>> routes{
      {"/length", {.Body = body}},
      {"/chunked", {.Body = body, .Chunked = true, .ChunkSize = 5}},
      {"/close", {.Body = body, .SendContentLength = false}},
      {"/redirect", {.RedirectTo = "/length"}},
      {"/q?online=all", {.Body = body}},
  };
  for (const auto& [path, route] : routes) server_.SetRoute(path, route);
  for (const auto& [path, route] : routes) {
    SCOPED_TRACE(path);
    const RIStringResult result = HttpGet(Quick(server_.Url(path)));
    EXPECT_FALSE(result.Error);
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.Body, body);
    EXPECT_FALSE(result.Empty);
  }
}

TEST_F(Http, EmptyBodyIsASuccessWithTheEmptyFlag) {
  server_.SetRoute("/empty", {.Body = ""});
  const RIStringResult result = HttpGetString(Quick(server_.Url("/empty")));
  EXPECT_FALSE(result.Error);
  EXPECT_EQ(result.Status, 200);
  EXPECT_TRUE(result.Empty);
  EXPECT_EQ(result.Body, "");
}

// HttpGetString drops a leading UTF-8 byte order mark and turns the invalid byte 0xFF into U+FFFD
// (EF BF BD). HttpGet returns the bytes as sent.
TEST_F(Http, GetStringDecodesUtf8AndDropsTheMark) {
  server_.SetRoute("/bom", {.Body = "\xEF\xBB\xBF{\"name\": \"Москва\"}"});
  // The literal is split because, written together, the escape \xFF would swallow the hex digit b.
  server_.SetRoute("/bad", {.Body = "a\xFF"
                                    "b"});
  EXPECT_EQ(HttpGetString(Quick(server_.Url("/bom"))).Body, "{\"name\": \"Москва\"}");
  EXPECT_EQ(HttpGet(Quick(server_.Url("/bom"))).Body.substr(0, 3), "\xEF\xBB\xBF");  // raw keeps it
  EXPECT_EQ(HttpGetString(Quick(server_.Url("/bad"))).Body,
            "a\xEF\xBF\xBD"
            "b");
}

TEST_F(Http, ErrorStatusesAreFailuresAfterEveryAttempt) {
  for (int status : {404, 500}) {
    SCOPED_TRACE(status);
    const std::string path = "/status" + std::to_string(status);
    server_.SetRoute(path, {.Status = status, .Body = "<html>error page</html>"});
    const size_t before = server_.Requests().size();
    // Two attempts, so two requests are expected for each status.
    const RIStringResult result = HttpGetString(Quick(server_.Url(path), 2));
    EXPECT_TRUE(result.Error);
    EXPECT_EQ(result.Status, status);
    EXPECT_EQ(result.HttpCode, status);
    EXPECT_EQ(result.Body, "<html>error page</html>");  // kept, not decoded
    EXPECT_EQ(server_.Requests().size() - before, 2u);
  }
}

TEST_F(Http, ABodyCutShortIsAFailure) {
  // The server sends 100 of the 1000 announced bytes, then closes.
  server_.SetRoute("/cut", {.Body = std::string(1000, 'x'), .CloseAfter = 100});
  const RIStringResult result = HttpGet(Quick(server_.Url("/cut")));
  EXPECT_TRUE(result.Error);
  EXPECT_EQ(result.Status, kCurlPartialFile);
}

TEST_F(Http, AStalledServerFailsAfterTheReadTimeout) {
  // Stalling before the headers and stalling between 2-byte chunks must both hit the one-second
  // read timeout.
  server_.SetRoute("/stall-head", {.Body = "late", .StallBeforeHeadersMs = 60000});
  server_.SetRoute("/stall-body", {.Body = "late", .ChunkSize = 2, .ChunkDelayMs = 60000});
  for (const char* path : {"/stall-head", "/stall-body"}) {
    SCOPED_TRACE(path);
    const auto start = Clock::now();
    const RIStringResult result = HttpGet(Quick(server_.Url(path), 1));
    const long long elapsed = MsSince(start);
    EXPECT_TRUE(result.Error);
    EXPECT_EQ(result.Status, kCurlOperationTimedOut);
    // One second of silence, then the 500 ms pause.
    EXPECT_GE(elapsed, 1400);
  }
}

TEST_F(Http, TwoFailedAttemptsOnAClosedPortPauseTwice) {
  // Nothing listens on this port, so every attempt of the default request fails to connect. At
  // least 1000 ms elapse, the sum of two 500 ms pauses.
  const std::string url = "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/";
  const auto start = Clock::now();
  const RIStringResult result = HttpGet(DefaultRequest(url));
  const long long elapsed = MsSince(start);
  EXPECT_TRUE(result.Error);
  EXPECT_EQ(result.Status, kCurlCouldNotConnect);
  // No response ever arrived, so HttpCode stays 0.
  EXPECT_EQ(result.HttpCode, 0);
  EXPECT_GE(elapsed, 1000);
}

TEST_F(Http, NoAttemptsIsAnErrorWithoutTraffic) {
  RIRequest request = DefaultRequest(server_.Url("/x"));
  request.Attempts = 0;
  const RIStringResult result = HttpGet(request);
  EXPECT_TRUE(result.Error);
  // Zero attempts gives status -1, and the server is never contacted.
  EXPECT_EQ(result.Status, -1);
  EXPECT_EQ(server_.ConnectionCount(), 0);
}

TEST_F(Http, OnlyHttpAndHttpsAreFetched) {
  std::ofstream(Path("local.txt")) << "secret";
  const RIStringResult result = HttpGet(Quick("file://" + Path("local.txt")));
  EXPECT_TRUE(result.Error);
  EXPECT_NE(result.Body, "secret");
}

TEST_F(Http, ATricklingServerEndsAtTheTotalTimeout) {
  // A byte every half second never looks stalled, yet the body would take 500 s.
  server_.SetRoute("/trickle", {.Body = std::string(1000, 't'), .ChunkSize = 1, .ChunkDelayMs = 500});
  // Both calls get two attempts. The total timeout of 2000 ms is below the 3000 ms read timeout,
  // so only the overall deadline can end them.
  RIRequest request = Quick(server_.Url("/trickle"), 2);
  request.ReadTimeout = 3000;
  request.TotalTimeout = 2000;
  TDownloadLog log;
  RIFileRequest download = DownloadRequest(server_.Url("/trickle"), log, 2);
  download.SendReceiveTimeout = 3000;
  download.TotalTimeout = 2000;
  // An existing file that the failed download must leave untouched.
  std::ofstream(Path("kept.bin")) << "old file";

  auto start = Clock::now();
  const RIStringResult got = HttpGet(request);
  long long elapsed = MsSince(start);
  EXPECT_TRUE(got.Error);
  EXPECT_EQ(got.Status, kCurlOperationTimedOut);
  EXPECT_LT(got.Body.size(), 1000u);
  EXPECT_GE(elapsed, 2000);

  start = Clock::now();
  const RIFileResult saved = HttpDownloadToFile(download, Path("kept.bin"));
  elapsed = MsSince(start);
  EXPECT_TRUE(saved.Error);
  EXPECT_EQ(saved.Status, kCurlOperationTimedOut);
  EXPECT_GE(elapsed, 2000);
  EXPECT_EQ(ReadFileRaw(Path("kept.bin")), "old file");
  // Only the old file is in the folder; no temporary file stays beside it.
  EXPECT_EQ(FilesInDir(), 1u);
  // The deadline covers the whole call: the first attempt spent it, so there was no second.
  EXPECT_EQ(server_.ConnectionCount(), 2);
}

TEST_F(Http, AnOversizedBodyIsRefusedWithMemoryBounded) {
  // Too large in four ways: ending at close, chunked, as an error page, and a two-byte body
  // announcing 256 MiB.
  const std::vector<std::pair<std::string, THttpRoute>> routes{
      {"/until-close", {.SendContentLength = false, .FillBytes = kHugeBody}},
      {"/chunked", {.Chunked = true, .FillBytes = kHugeBody}},
      {"/error-page", {.Status = 500, .SendContentLength = false, .FillBytes = kHugeBody}},
      {"/announced", {.Body = "{}", .DeclaredLength = kHugeBody}},
  };
  for (const auto& [path, route] : routes) server_.SetRoute(path, route);
  const long peakBefore = PeakMemoryMiB();
  for (const auto& [path, route] : routes) {
    SCOPED_TRACE(path);
    const int connectionsBefore = server_.ConnectionCount();
    const int64_t sentBefore = server_.BodyBytesSent();
    // The standard request is the one for small documents.
    const RIStringResult result = HttpGetString(DefaultRequest(server_.Url(path)));
    EXPECT_TRUE(result.Error);
    EXPECT_EQ(result.Status, kCurlFileSizeExceeded);
    // The body kept is cut at kHttpSmallBodyLimit.
    EXPECT_LE(static_cast<int64_t>(result.Body.size()), kHttpSmallBodyLimit);
    // The same body would come again: no second attempt.
    EXPECT_EQ(server_.ConnectionCount() - connectionsBefore, 1);
    // The client stopped reading early, so the server sent far less than the 256 MiB.
    EXPECT_LT(server_.BodyBytesSent() - sentBefore, kFarBelowHuge);
  }
  // Across all four routes the peak grew by less than 64 MiB.
  EXPECT_LT(PeakMemoryMiB() - peakBefore, 64);

  // A caller that expects more sets its own limit.
  RIRequest larger = DefaultRequest(server_.Url("/chunked"));
  // 2 << 20 is 2 MiB. The body now runs past the small limit before this larger one refuses it.
  larger.MaxBodySize = 2 << 20;
  const RIStringResult result = HttpGet(larger);
  EXPECT_EQ(result.Status, kCurlFileSizeExceeded);
  EXPECT_GT(result.Body.size(), static_cast<size_t>(kHttpSmallBodyLimit));
  EXPECT_LE(result.Body.size(), size_t{2} << 20);
}

TEST_F(Http, AnEmptyOrExactBodyFitsItsLimit) {
  // 1000 bytes against a limit of exactly 1000 fit, whole or in chunks of 300, 300, 300 and 100.
  // An empty body fits too.
  server_.SetRoute("/exact", {.FillBytes = 1000});
  server_.SetRoute("/exact-chunked", {.Chunked = true, .ChunkSize = 300, .FillBytes = 1000});
  server_.SetRoute("/empty", {});
  for (const char* path : {"/exact", "/exact-chunked", "/empty"}) {
    SCOPED_TRACE(path);
    RIRequest request = Quick(server_.Url(path));
    request.MaxBodySize = 1000;
    const RIStringResult result = HttpGet(request);
    EXPECT_FALSE(result.Error);
    EXPECT_EQ(result.Status, 200);
  }
  RIRequest request = Quick(server_.Url("/exact"));
  // One byte over: 1000 bytes against a limit of 999 are refused.
  request.MaxBodySize = 999;
  EXPECT_EQ(HttpGet(request).Status, kCurlFileSizeExceeded);
}

TEST_F(Http, CancelEndsASlowTransferAndThePause) {
  // 200 bytes at 200 ms each would take 40 s, so only the cancel can end the call early.
  server_.SetRoute("/slow", {.Body = std::string(200, 's'), .ChunkSize = 1, .ChunkDelayMs = 200});
  // After 300 ms the cancel lands mid-transfer; with 0 it lands about as the call begins.
  for (int delayMs : {300, 0}) {
    SCOPED_TRACE(delayMs);
    RIRequest request = Quick(server_.Url("/slow"), 2);
    request.Cancel = std::make_shared<THttpCancel>();
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      request.Cancel->Cancel();
    });
    const RIStringResult result = HttpGet(request);
    canceller.join();
    EXPECT_TRUE(result.Error);
    EXPECT_EQ(result.Status, kCurlAbortedByCallback);
  }
}

TEST_F(Http, ParallelCallsShareNothing) {
  for (int i = 0; i < 8; ++i)
    server_.SetRoute("/p" + std::to_string(i), {.Body = "body" + std::to_string(i)});
  std::vector<RIStringResult> results(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // Each of the eight threads fetches its own route into its own slot, so any mix-up between
    // calls shows as a wrong body.
    threads.emplace_back(
        [&, i] { results[i] = HttpGetString(Quick(server_.Url("/p" + std::to_string(i)))); });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(results[i].Body, "body" + std::to_string(i));
}

TEST_F(Http, DownloadReportsSizeAndProgress) {
  std::string body(300000, '\0');
  // Bytes from i * 7 cut to a char, zero bytes included, so the file must be written as binary.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  server_.SetRoute("/with", {.Body = body, .ChunkSize = 50000, .ChunkDelayMs = 5});
  server_.SetRoute("/without",
                   {.Body = body, .SendContentLength = false, .ChunkSize = 50000, .ChunkDelayMs = 5});
  for (const auto& [path, announced] :
       {std::pair{"/with", int64_t{300000}}, std::pair{"/without", int64_t{0}}}) {
    SCOPED_TRACE(path);
    TDownloadLog log;
    // The target lies under sub/dir, which does not exist yet, so the download must create its
    // folders.
    const std::string target = Path(std::string("sub/dir") + path + ".bin");
    const RIFileResult result = HttpDownloadToFile(DownloadRequest(server_.Url(path), log), target);
    EXPECT_FALSE(result.Error);
    EXPECT_EQ(result.Status, 200);
    EXPECT_EQ(result.Size, 300000);
    // Exactly one total for the single attempt: the Content-Length, or 0 without one.
    EXPECT_EQ(log.totals, std::vector<int64_t>{announced});
    ASSERT_GE(log.progress.size(), 2u);
    // is_sorted with less_equal fails on any value at or below the one before it, and
    // adjacent_find fails on any repeat. Progress must therefore rise strictly.
    EXPECT_TRUE(std::is_sorted(log.progress.begin(), log.progress.end(), std::less_equal<>()) &&
                std::adjacent_find(log.progress.begin(), log.progress.end()) == log.progress.end());
    EXPECT_EQ(log.progress.back(), 300000);
    EXPECT_EQ(log.done, 1);
    EXPECT_EQ(ReadFileRaw(target), body);
    // Only .bin targets may stand in the folder, no temporary files.
    for (const auto& entry : fs::directory_iterator(fs::path(target).parent_path())) {
      EXPECT_EQ(entry.path().extension(), ".bin") << "left behind: " << entry.path();
    }
  }
  EXPECT_EQ(server_.Requests().at(0).Header("User-Agent"), kHttpUserAgent);
}

TEST_F(Http, AFailedDownloadLeavesNoFileInPlace) {
  server_.SetRoute("/cut", {.Body = std::string(1000, 'n'), .CloseAfter = 100});
  server_.SetRoute("/missing", {.Status = 404, .Body = "<html>no such file</html>"});
  for (const auto& [path, status] : {std::pair{"/cut", kCurlPartialFile}, std::pair{"/missing", 404}}) {
    SCOPED_TRACE(path);
    TDownloadLog log;
    // path + 1 skips the slash: "/cut" gives "freshcut" and "existingcut".
    const std::string fresh = Path(std::string("fresh") + (path + 1));
    const std::string existing = Path(std::string("existing") + (path + 1));
    std::ofstream(existing) << "old library";
    const int connectionsBefore = server_.ConnectionCount();
    RIFileResult result = HttpDownloadToFile(DownloadRequest(server_.Url(path), log, 2), fresh);
    EXPECT_TRUE(result.Error);
    EXPECT_EQ(result.Status, status);
    EXPECT_EQ(result.Size, 0);
    // Both attempts were made, so there were two connections.
    EXPECT_EQ(server_.ConnectionCount() - connectionsBefore, 2);
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(log.done, 0);
    result = HttpDownloadToFile(DownloadRequest(server_.Url(path), log, 1), existing);
    EXPECT_TRUE(result.Error);
    EXPECT_EQ(ReadFileRaw(existing), "old library");
  }
  EXPECT_EQ(FilesInDir(), 2u);  // the two "existing" files, no partial ones
}

TEST_F(Http, ARetryStartsTheFileAfresh) {
  // The first attempt is cut, the second whole: the file must not hold the first one's bytes.
  server_.SetRoute("/flaky", {.Body = "0123456789", .CloseAfter = 4, .CloseAfterTimes = 1});
  TDownloadLog log;
  const RIFileResult result =
      HttpDownloadToFile(DownloadRequest(server_.Url("/flaky"), log, 2), Path("f.bin"));
  EXPECT_EQ(server_.ConnectionCount(), 2);
  EXPECT_FALSE(result.Error);
  EXPECT_EQ(result.Size, 10);
  EXPECT_EQ(ReadFileRaw(Path("f.bin")), "0123456789");
  EXPECT_EQ(log.totals, (std::vector<int64_t>{10, 10}));  // once per attempt
  EXPECT_EQ(log.progress.back(), 10);
  EXPECT_EQ(log.done, 1);
}

TEST_F(Http, AThrowingCallbackFailsTheAttempt) {
  server_.SetRoute("/file", {.Body = std::string(1000, 'f')});
  TDownloadLog log;
  RIFileRequest request = DownloadRequest(server_.Url("/file"), log, 1);
  // A progress callback that throws fails the attempt with status -1, never reaches done, and
  // leaves no file.
  request.OnProgress = [](int64_t) { throw std::runtime_error("progress bar gone"); };
  const RIFileResult result = HttpDownloadToFile(request, Path("out.bin"));
  EXPECT_TRUE(result.Error);
  EXPECT_EQ(result.Status, -1);
  EXPECT_EQ(log.done, 0);
  EXPECT_EQ(FilesInDir(), 0u);
}

TEST_F(Http, DownloadIntoAFolderThatCannotBeMade) {
  // file.txt is a plain file, so the folder file.txt/sub cannot be made. The call fails with Size
  // -1 before any connection.
  std::ofstream(Path("file.txt")) << "x";
  TDownloadLog log;
  const RIFileResult result =
      HttpDownloadToFile(DownloadRequest(server_.Url("/any"), log), Path("file.txt/sub/out.bin"));
  EXPECT_TRUE(result.Error);
  EXPECT_EQ(result.Size, -1);
  EXPECT_EQ(server_.ConnectionCount(), 0);
  EXPECT_TRUE(log.totals.empty());
}

TEST_F(Http, ADownloadOverItsLimitIsRefusedAndLeavesTheFileAsItWas) {
  server_.SetRoute("/huge", {.SendContentLength = false, .FillBytes = kHugeBody});
  server_.SetRoute("/announced", {.Body = "MZ", .DeclaredLength = kHugeBody});
  for (const char* path : {"/huge", "/announced"}) {
    SCOPED_TRACE(path);
    std::ofstream(Path("library.so")) << "old library";
    TDownloadLog log;
    RIFileRequest request = DownloadRequest(server_.Url(path), log, 2);
    // 1 MiB limit. Two attempts are allowed, yet only one connection is expected, since the same
    // body would come again.
    request.MaxSize = 1 << 20;
    const int connectionsBefore = server_.ConnectionCount();
    const int64_t sentBefore = server_.BodyBytesSent();
    const RIFileResult result = HttpDownloadToFile(request, Path("library.so"));
    EXPECT_TRUE(result.Error);
    EXPECT_EQ(result.Status, kCurlFileSizeExceeded);
    EXPECT_EQ(result.Size, 0);
    EXPECT_EQ(log.done, 0);
    // Progress, if reported at all, never went past the limit.
    EXPECT_TRUE(log.progress.empty() || log.progress.back() <= (1 << 20));
    EXPECT_EQ(server_.ConnectionCount() - connectionsBefore, 1);
    EXPECT_LT(server_.BodyBytesSent() - sentBefore, kFarBelowHuge);
    EXPECT_EQ(ReadFileRaw(Path("library.so")), "old library");
    EXPECT_EQ(FilesInDir(), 1u);
  }
}

// In a private network namespace, a rule that drops SYNs to one port makes a peer that never
// answers the connect; the connect time-out must end the attempt. Needs root with CAP_SYS_ADMIN
// and CAP_NET_ADMIN (skips without).
TEST(HttpConnect, AnUnansweredConnectEndsAtTheConnectTimeout) {
  // The child reports two numbers through the pipe: the status and the elapsed ms, or -1 and the
  // errno of a failed unshare.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    long long report[2] = {-1, -1};
    // The new network namespace affects only the child. Its loopback must be brought up, and the
    // nft rule drops incoming TCP to port 9, so the connect gets no answer.
    const bool privateNetwork = unshare(CLONE_NEWNET) == 0;
    if (!privateNetwork) report[1] = errno;
    if (privateNetwork && std::system("ip link set lo up >/dev/null 2>&1") == 0 &&
        std::system("nft add table inet tvtest && "
                    "nft add chain inet tvtest in '{ type filter hook input priority 0; }' && "
                    "nft add rule inet tvtest in tcp dport 9 drop >/dev/null 2>&1") == 0) {
      RIRequest request = DefaultRequest("http://127.0.0.1:9/");
      request.ConnectTimeout = 500;
      request.Attempts = 1;
      const auto start = Clock::now();
      report[0] = HttpGet(request).Status;
      report[1] = MsSince(start);
    }
    // _exit leaves the forked child without running the parent's atexit handlers or test teardown.
    if (write(out[1], report, sizeof report) != sizeof report) _exit(1);
    _exit(0);
  }
  close(out[1]);
  long long report[2] = {-1, -1};
  const ssize_t got = read(out[0], report, sizeof report);
  close(out[0]);
  waitpid(pid, nullptr, 0);
  // report[0] still -1 with a positive report[1] means unshare failed and report[1] holds its
  // errno. Both still -1 means a tool or the rule failed.
  if (got == sizeof report && report[0] == -1 && report[1] > 0)
    GTEST_SKIP() << "needs CAP_SYS_ADMIN for a private network namespace: unshare: "
                 << std::strerror(int(report[1]));
  if (got != sizeof report || report[0] == -1)
    GTEST_SKIP() << "needs ip and nft, and CAP_NET_ADMIN, in a private network namespace";
  EXPECT_EQ(report[0], kCurlOperationTimedOut);
  EXPECT_GE(report[1], 1000);  // 500 ms connect time-out + 500 ms pause
}

TEST(HttpUri, SplitsUrls) {
  struct Case {
    std::string url;
    RIURI expected;
  };
  // Cases cover user info with a port, a dropped fragment, and an upper-case scheme still counted
  // as HTTPS. They also cover brackets removed from an IPv6 host, a missing path becoming "/", and
  // a query right after the host getting "/" in front.
  const std::vector<Case> cases{
      {"https://example.invalid/pub/api/v2/list.php?online=all",
       {"https", "", "", "example.invalid", "", "/pub/api/v2/list.php?online=all", true}},
      {"http://user:pw@127.0.0.1:8080/a/b.txt#frag",
       {"http", "user", "pw", "127.0.0.1", "8080", "/a/b.txt", false}},
      {"HTTPS://host", {"HTTPS", "", "", "host", "", "/", true}},
      {"http://[::1]:81/x", {"http", "", "", "::1", "81", "/x", false}},
      {"http://host?q=1", {"http", "", "", "host", "", "/?q=1", false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const RIURI u = SplitURL(c.url);
    EXPECT_EQ(u.Protocol, c.expected.Protocol);
    EXPECT_EQ(u.User, c.expected.User);
    EXPECT_EQ(u.Password, c.expected.Password);
    EXPECT_EQ(u.Host, c.expected.Host);
    EXPECT_EQ(u.Port, c.expected.Port);
    EXPECT_EQ(u.Path, c.expected.Path);
    EXPECT_EQ(u.Https, c.expected.Https);
  }
  // The Https flag follows the URL's scheme in both request kinds.
  EXPECT_TRUE(InitRequestSettings("https://h/", "", "", "", -1, -1, true, 2).Https);
  EXPECT_FALSE(InitFileRequest("http://h/", 65536, "", -1, -1, true, 2).Https);
}

// A service without an address of its own is never contacted: every caller takes an empty
// address for "not configured", and no address is built in.
TEST(HttpEndpoints, AServiceHasAnAddressOnlyWhenOneIsGiven) {
  const struct {
    TServiceEndpoint endpoint;
    const char* variable;
    const char* path;
  } services[] = {
      {TServiceEndpoint::Online, "TARVELIN_ONLINE_URL", "/pub/api/v2/qov_online.php?online=all"},
      {TServiceEndpoint::Update, "TARVELIN_UPDATE_URL", "/pub/QXV/"},
      {TServiceEndpoint::Analytics, "TARVELIN_ANALYTICS_URL", "/collect?"},
      {TServiceEndpoint::Catalogue, "TARVELIN_CATALOGUE_URL",
       "/Tarvelin-ClustersList/master/ClustersList.json"},
  };
  for (const auto& s : services) {
    SCOPED_TRACE(s.variable);
    // Copied before the variable is changed, because getenv's pointer may not survive setenv or
    // unsetenv.
    const char* saved = std::getenv(s.variable);
    const std::string keep = saved ? saved : "";
    EXPECT_EQ(ServiceEndpointVariable(s.endpoint), s.variable);
    EXPECT_EQ(ServiceEndpointDefault(s.endpoint), std::string_view());
    unsetenv(s.variable);
    // Unset and empty variables both yield an empty address, which callers take as "not
    // configured".
    EXPECT_EQ(ServiceEndpointBase(s.endpoint), "");
    EXPECT_EQ(ServiceUrl(s.endpoint, s.path), "");
    setenv(s.variable, "", 1);
    EXPECT_EQ(ServiceUrl(s.endpoint, s.path), "");
    setenv(s.variable, "http://127.0.0.1:8080/", 1);
    EXPECT_EQ(ServiceEndpointBase(s.endpoint), "http://127.0.0.1:8080/");
    EXPECT_EQ(ServiceUrl(s.endpoint, s.path), std::string("http://127.0.0.1:8080") + s.path);
    setenv(s.variable, "https://svc.test", 1);
    // A base without a trailing slash gets one added before "x".
    EXPECT_EQ(ServiceUrl(s.endpoint, "x"), "https://svc.test/x");
    if (saved) {
      setenv(s.variable, keep.c_str(), 1);
    } else {
      unsetenv(s.variable);
    }
  }
}

// A python HTTPS server with a certificate the test makes; killed when the test ends.
class HttpsServer {
 public:
  bool Start(const fs::path& dir) {
    cert_ = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
    const std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert_ + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) return false;
    int out[2];
    if (pipe(out) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
      // The child's standard output becomes the pipe's write end.
      dup2(out[1], 1);
      close(out[0]);
      const std::string script = std::string(TARVELIN_TEST_DATA) + "/services/https_server.py";
      execlp("python3", "python3", script.c_str(), cert_.c_str(), key.c_str(), static_cast<char*>(nullptr));
      // Reached only if exec failed; 127 is the shell's usual code for a command that could not be
      // found.
      _exit(127);
    }
    close(out[1]);
    // The port line, read to its end: the text may arrive in more than one piece, and closing
    // the pipe early would kill the server with a broken pipe.
    std::string line;
    char c = 0;
    for (;;) {
      const ssize_t n = read(out[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      // Stops at end of file, on a read error, at the newline, or once more than 16 characters
      // have been gathered.
      if (n <= 0 || c == '\n' || line.size() > 16) break;
      line.push_back(c);
    }
    close(out[0]);
    port_ = std::atoi(line.c_str());
    // If no number was read, atoi gives 0 and Start reports failure.
    return port_ > 0;
  }
  // SIGTERM ends the server and waitpid reaps it, so no server process outlives the test.
  ~HttpsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  const std::string& Cert() const { return cert_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string cert_;
};

TEST_F(Http, HttpsVerifiesThePeer) {
  HttpsServer https;
  if (!https.Start(dir_)) GTEST_SKIP() << "openssl or python3 missing";
  RIRequest request = Quick(https.Url());
  EXPECT_TRUE(request.Https);
  // Without a CA file the self-signed certificate is rejected.
  const RIStringResult untrusted = HttpGet(request);
  EXPECT_TRUE(untrusted.Error);
  EXPECT_EQ(untrusted.Status, 60);  // the peer's certificate is not trusted
  // With the server's own certificate as the CA file, the same request succeeds.
  request.CaFile = https.Cert();
  const RIStringResult trusted = HttpGetString(request);
  EXPECT_FALSE(trusted.Error) << trusted.Status;
  EXPECT_EQ(trusted.Body, "secure hello");
}

}  // namespace
}  // namespace tv

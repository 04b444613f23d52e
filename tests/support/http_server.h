#pragma once
// A tiny HTTP/1.1 server for tests: 127.0.0.1, an ephemeral port, one thread per connection,
// one request per connection (it always answers "Connection: close").
//
// Target: tarvelin_test_support (tests/support/CMakeLists.txt, defined before every test
// folder). Include "support/http_server.h" (the target puts tests/ on the include path).
//
// Use:
//   tv::test::TTestHttpServer server;                        // listening once constructed
//   server.SetRoute("/a.json", {.Body = "{\"x\":1}"});       // 200 with Content-Length
//   server.SetRoute("/missing", {.Status = 404, .Body = "<html>gone</html>"});
//   server.SetRoute("/cut", {.Body = std::string(1000, 'x'), .CloseAfter = 100});  // cut short
//   server.SetRoute("/flaky", {.Body = "abc", .CloseAfter = 1, .CloseAfterTimes = 1}); // then whole
//   server.SetRoute("/stall", {.StallBeforeHeadersMs = 60000});   // never answers in time
//   server.SetRoute("/slow", {.Body = "abc", .ChunkSize = 1, .ChunkDelayMs = 500}); // trickles
//   server.SetRoute("/old", {.RedirectTo = "/a.json"});      // 302 with Location
//   server.SetRoute("/huge", {.FillBytes = 256 << 20});      // 256 MiB made while sending
//   fetch server.Url("/a.json"); then check server.Requests(), server.ConnectionCount() and
//   server.BodyBytesSent().
// A path without a route answers 404 "not found". A route matches the request target exactly
// (with its query), or else its path without the query. Every wait (stall, trickle) ends at
// once when the server stops, so destroying it never hangs on a slow scenario.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tv::test {

struct THttpRoute {
  int Status = 200;
  std::string Body;
  std::vector<std::pair<std::string, std::string>> Headers;  // extra response headers
  bool SendContentLength = true;          // false: the body ends when the connection closes
  bool Chunked = false;                   // Transfer-Encoding: chunked (no Content-Length)
  int64_t DeclaredLength = -1;            // Content-Length to announce; -1: the body's size
  size_t CloseAfter = std::string::npos;  // close after this many body bytes ...
  int CloseAfterTimes = -1;               // ... in the first this many requests of the route (-1: all)
  int StallBeforeHeadersMs = 0;           // wait this long before sending anything
  size_t ChunkSize = 0;                   // send the body in pieces of this size ...
  int ChunkDelayMs = 0;                   // ... with this pause before each piece
  std::string RedirectTo;                 // answer 302 with this Location instead
  int64_t FillBytes = 0;                  // this many 'x' after Body, made while sending
};

struct TRecordedRequest {
  std::string Method;
  std::string Target;
  std::vector<std::pair<std::string, std::string>> Headers;  // in the order received
  std::string Body;  // as many bytes as the request's Content-Length announced
  // The value of the first header of that name (case-insensitive); empty when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

class TTestHttpServer {
 public:
  TTestHttpServer();
  ~TTestHttpServer();
  TTestHttpServer(const TTestHttpServer&) = delete;
  TTestHttpServer& operator=(const TTestHttpServer&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>" + path.
  std::string Url(std::string_view path) const;
  void SetRoute(const std::string& path, THttpRoute route);

  std::vector<TRecordedRequest> Requests() const;
  int ConnectionCount() const { return connections_.load(); }
  // Body bytes handed to the network so far, over every connection.
  int64_t BodyBytesSent() const { return bodyBytesSent_.load(); }
  // Stops accepting, ends every wait and joins every thread. Called by the destructor.
  void Stop();

 private:
  void AcceptLoop();
  void Serve(int fd);
  bool WaitStopped(int ms);  // true when the server stopped during the wait
  bool SendAll(int fd, std::string_view data);

  int listenFd_ = -1;
  int wakeFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<int64_t> bodyBytesSent_{0};
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::string, THttpRoute> routes_;
  std::map<std::string, int> hits_;  // requests served per route
  std::vector<TRecordedRequest> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptThread_;
};

// A port on 127.0.0.1 where nothing listens (bound, then released), for "connection refused".
uint16_t ClosedLoopbackPort();

}  // namespace tv::test

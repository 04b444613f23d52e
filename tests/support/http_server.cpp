/*
 * Runs a loopback HTTP server for tests: the constructor binds an ephemeral port and starts an
 * accept thread, which starts one worker thread per connection to run Serve. Serve reads one
 * request head, and a body when Content-Length is given, records it, picks a route under the
 * mutex, then writes a response shaped by that route's options and half-closes the socket. One
 * eventfd, written once by Stop and never read, is polled beside the blocking accept and every
 * worker read and send, so those polls return once Stop runs; the condition variable ends timed
 * stalls. Stop joins the accept thread, then the workers, and only then closes the descriptors
 * they poll.
 */
#include "support/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace tv::test {
namespace {

// Goes through unsigned char so that bytes above 127 never reach tolower as negative values; used
// for case-insensitive header names.
std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Any status other than these five gets the generic phrase "Status"; the number is what clients
// act on.
std::string Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Port 0 lets the kernel pick a free port, and getsockname reads the chosen one back into `port`
// in host byte order; on failure the socket is closed before the exception.
int ListenLoopback(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

// Scans in received order, so of two headers with the same name the earlier value is returned.
std::string TRecordedRequest::Header(std::string_view name) const {
  const std::string wanted = Lower(name);
  for (const auto& [key, value] : Headers) {
    if (Lower(key) == wanted) return value;
  }
  return {};
}

bool TRecordedRequest::HasHeader(std::string_view name) const {
  const std::string wanted = Lower(name);
  return std::any_of(Headers.begin(), Headers.end(), [&](const auto& h) { return Lower(h.first) == wanted; });
}

TTestHttpServer::TTestHttpServer() {
  listenFd_ = ListenLoopback(port_);
  if (::listen(listenFd_, 64) != 0) throw std::runtime_error("listen failed");
  // Created before the thread starts, since AcceptLoop polls it at once.
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TTestHttpServer::~TTestHttpServer() { Stop(); }

std::string TTestHttpServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void TTestHttpServer::SetRoute(const std::string& path, THttpRoute route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

std::vector<TRecordedRequest> TTestHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void TTestHttpServer::Stop() {
  {
    std::lock_guard lock(mutex_);
    // A second call returns here: the first set stopping_ and joined the accept thread.
    if (stopping_ && !acceptThread_.joinable()) return;
    stopping_ = true;
  }
  cv_.notify_all();
  const uint64_t one = 1;
  // The eventfd stays readable because nothing reads it, so every later poll on it returns too.
  if (::write(wakeFd_, &one, sizeof one) < 0) {
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  // Workers are moved out under the lock and joined outside it, since each worker takes the mutex
  // to record its request; no new worker appears once the accept thread is joined.
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
}

// True as soon as Stop sets stopping_, false when `ms` pass first.
bool TTestHttpServer::WaitStopped(int ms) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void TTestHttpServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // Counted before the stopping check, so a connection accepted during shutdown is still
    // counted.
    connections_.fetch_add(1);
    std::lock_guard lock(mutex_);
    // Checked under the lock Stop uses to swap workers_ out, so no worker is added after that
    // swap.
    if (stopping_) {
      ::close(fd);
      return;
    }
    workers_.emplace_back([this, fd] {
      Serve(fd);
      ::close(fd);
    });
  }
}

bool TTestHttpServer::SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // A client that stops reading must not keep the server from stopping.
    pollfd fds[2] = {{fd, POLLOUT, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[1].revents != 0) return false;
    // Polling first and sending without blocking lets the wake fd interrupt a peer that stops
    // reading; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) {
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void TTestHttpServer::Serve(int fd) {
  // Read the request head.
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // Gives up after 10 seconds of silence, on stop, on close, or once the head passes 64 KiB.
    if (::poll(fds, 2, 10000) <= 0 || fds[1].revents != 0) return;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
    if (head.size() > 65536) return;
  }
  TRecordedRequest request;
  size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  // For "GET /a?b=1 HTTP/1.1" this yields Method "GET" and Target "/a?b=1".
  const size_t sp1 = requestLine.find(' ');
  const size_t sp2 = requestLine.find(' ', sp1 + 1);
  request.Method = requestLine.substr(0, sp1);
  request.Target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
  size_t pos = lineEnd + 2;
  while (pos < head.size()) {
    const size_t end = head.find("\r\n", pos);
    if (end == pos || end == std::string::npos) break;
    const std::string line = head.substr(pos, end - pos);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      request.Headers.emplace_back(line.substr(0, colon), line.substr(v));
    }
    pos = end + 2;
  }

  // A request body (a form POST) follows the head; the head's buffer may hold its start.
  if (const std::string length = request.Header("Content-Length"); !length.empty()) {
    // The announced length is capped at 1 MiB; bytes past it that arrived with the head are
    // trimmed by the resize below.
    const size_t want = std::min<size_t>(std::stoul(length), 1 << 20);
    request.Body = head.substr(head.find("\r\n\r\n") + 4);
    while (request.Body.size() < want) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
      if (::poll(fds, 2, 10000) <= 0 || fds[1].revents != 0) return;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.Body.append(buffer, static_cast<size_t>(n));
    }
    request.Body.resize(want);
  }

  THttpRoute route;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    auto it = routes_.find(request.Target);
    // With no exact match, "/a.json?v=2" falls back to the route "/a.json".
    if (it == routes_.end()) it = routes_.find(request.Target.substr(0, request.Target.find('?')));
    if (it != routes_.end()) {
      route = it->second;
      // With CloseAfterTimes 1, the first request has hit 1 and is cut; the second has hit 2, so
      // CloseAfter becomes npos and the whole body goes out.
      const int hit = ++hits_[it->first];
      if (route.CloseAfterTimes >= 0 && hit > route.CloseAfterTimes) route.CloseAfter = std::string::npos;
    } else {
      route.Status = 404;
      route.Body = "not found";
    }
  }

  if (route.StallBeforeHeadersMs > 0 && WaitStopped(route.StallBeforeHeadersMs)) return;
  if (!route.RedirectTo.empty()) {
    route.Status = 302;
    route.Headers.emplace_back("Location", route.RedirectTo);
  }

  std::string response = "HTTP/1.1 " + std::to_string(route.Status) + " " + Reason(route.Status) + "\r\n";
  response += "Connection: close\r\n";
  for (const auto& [key, value] : route.Headers) response += key + ": " + value + "\r\n";
  if (route.Chunked) {
    response += "Transfer-Encoding: chunked\r\n";
  } else if (route.SendContentLength) {
    // DeclaredLength can announce a length other than what is actually sent.
    const int64_t length = route.DeclaredLength >= 0
                               ? route.DeclaredLength
                               : static_cast<int64_t>(route.Body.size()) + route.FillBytes;
    response += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  response += "\r\n";
  if (!SendAll(fd, response)) return;

  // The body is Body followed by FillBytes of 'x'; only the piece on its way is held.
  const size_t bodySize = route.Body.size();
  size_t total = bodySize + static_cast<size_t>(route.FillBytes);
  bool cut = false;
  // A cut body also skips the terminating zero chunk below, so a chunked reply ends incomplete.
  if (route.CloseAfter < total) {
    total = route.CloseAfter;
    cut = true;
  }
  const size_t piece =
      route.ChunkSize > 0 ? route.ChunkSize : (route.FillBytes > 0 ? 65536 : std::max<size_t>(total, 1));
  std::string part;
  for (size_t at = 0; at < total; at += piece) {
    if (route.ChunkDelayMs > 0 && WaitStopped(route.ChunkDelayMs)) return;
    const size_t size = std::min(piece, total - at);
    part.clear();
    // A piece straddling Body's end is padded: Body "abc", FillBytes 2, piece 4 gives "abcx" then
    // "x".
    if (at < bodySize) part.append(route.Body, at, std::min(size, bodySize - at));
    part.append(size - part.size(), 'x');
    std::string wire;
    if (route.Chunked) {
      char header[32];
      // Chunk sizes are written in hex, as chunked encoding requires.
      snprintf(header, sizeof header, "%zx\r\n", part.size());
      wire = std::string(header) + part + "\r\n";
    } else {
      wire = part;
    }
    if (!SendAll(fd, wire)) return;
    // Counts payload only, not chunk framing.
    bodyBytesSent_.fetch_add(static_cast<int64_t>(part.size()));
  }
  if (route.Chunked && !cut) SendAll(fd, "0\r\n\r\n");
  ::shutdown(fd, SHUT_WR);
  // Let the client read everything before the socket closes.
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  ::poll(fds, 2, 2000);
}

uint16_t ClosedLoopbackPort() {
  uint16_t port = 0;
  const int fd = ListenLoopback(port);
  ::close(fd);
  return port;
}

}  // namespace tv::test

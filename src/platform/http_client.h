#pragma once
// One HTTP(S) GET or POST over libcurl: the seam under the HTTP functions of src/services/http.h
// and the form posts of http_form_post.h.
//
// Implementation: http_client.cpp (libcurl, one easy handle per call driven through a multi
// handle so that a cancel wakes it at once). No fake: tests run it against the local server of
// tests/support/http_server.h.
//
// A call blocks the calling thread; its callbacks run on that thread. Calls share no state and
// may run at the same time on any threads. Only http and https are allowed, redirects (up to 10)
// are followed, TLS peers are always verified.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// Initialises libcurl for the process once; every transfer calls it, and the program's main may
// call it early, before its threads start. Thread-safe.
void HttpGlobalInit();

// Ends a transfer in progress (and a caller's pause between attempts) from another thread. A
// worker keeps one, passes it with its requests and cancels it from its termination (for
// example from TWorkerThread::WakeBlocking), so the worker ends within milliseconds even while a
// slow server trickles its answer. Once cancelled it stays cancelled.
class THttpCancel {
 public:
  THttpCancel() = default;
  THttpCancel(const THttpCancel&) = delete;
  THttpCancel& operator=(const THttpCancel&) = delete;

  void Cancel();
  bool IsCancelled() const;
  // Waits up to timeout; returns true at once when cancelled (before or during the wait).
  bool WaitFor(std::chrono::milliseconds timeout) const;

 private:
  friend class THttpTransferRun;
  void Attach(void* multi);
  void Detach();

  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool cancelled_ = false;
  void* multi_ = nullptr;  // the multi handle of the transfer in progress
};

struct THttpTransfer {
  std::string Url;
  std::vector<std::string> Headers;  // "Name: value"; "Name:" removes a header curl would add
  int32_t ConnectTimeoutMs = -1;     // negative: libcurl's own
  // The transfer fails when no byte arrives for this long (a stalled peer); negative: never.
  int32_t StallTimeoutMs = -1;
  // The whole transfer, connect included, fails with kCurlOperationTimedOut after this long, so a
  // peer that trickles bytes cannot hold the caller; negative: no limit.
  int32_t TotalTimeoutMs = -1;
  // A body beyond this many bytes fails the transfer with kCurlFileSizeExceeded: at once when the
  // announced length is larger, else as soon as the bytes received pass it (OnData never sees
  // more than this). Negative: no limit.
  int64_t MaxBodyBytes = -1;
  int32_t BufferSize = 0;  // receive buffer; 0: libcurl's own
  std::string CaFile;      // extra trust anchor (tests); empty: the system's store
  std::shared_ptr<THttpCancel> Cancel;
  // Sent as the body of a POST, which stays a POST across redirects; unset: a GET.
  std::optional<std::string> PostBody;
  // Called once, before the first body byte (or after the transfer when the body is empty), with
  // the final response's status and its Content-Length (-1 when not sent).
  std::function<void(long httpCode, int64_t contentLength)> OnResponse;
  // Each piece of the final response's body; return false to abort the transfer.
  std::function<bool(std::string_view chunk)> OnData;
};

struct THttpOutcome {
  int CurlCode = 0;   // CURLcode; 0 when the transfer ran through
  long HttpCode = 0;  // status of the final response; 0 when none arrived
  int64_t ContentLength = -1;
  std::string Error;  // libcurl's message for a failure
};

// Runs the transfer. An exception thrown by a callback aborts it and propagates to the caller.
THttpOutcome HttpTransfer(const THttpTransfer& transfer);

// CURLcode values the callers name.
inline constexpr int kCurlFailedInit = 2;
inline constexpr int kCurlCouldNotConnect = 7;
inline constexpr int kCurlPartialFile = 18;
inline constexpr int kCurlWriteError = 23;
inline constexpr int kCurlOperationTimedOut = 28;
inline constexpr int kCurlAbortedByCallback = 42;
inline constexpr int kCurlFileSizeExceeded = 63;

}  // namespace tv

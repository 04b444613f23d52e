#pragma once
// The HTTP GET functions every network caller of the program goes through: the online-count
// poller, the catalogue download, the update check and the debug mode's downloads.
//
// They never throw; the outcome is in the result record. Each call blocks the calling thread
// and runs its callbacks on it; calls share no state, so any threads may call at once. A
// transfer that stalls for the read time-out fails, and every failed attempt costs a 500 ms
// pause, the last one included. Every request also has a total time-out for the whole call
// (attempts and pauses included), so a server that trickles its answer cannot hold the caller
// past it, and a body limit, so an endless or huge answer is refused while memory and disk stay
// bounded; both are chosen by what is fetched (see the limits below). A worker ends a call early
// through the request's Cancel (see THttpCancel in platform/http_client.h).
//
// Status: 200 when an attempt succeeded; otherwise the failure of the last attempt: the
// transfer's error code (below 100: 7 refused, 28 timed out, the total time-out included, 18 cut
// short, 63 body over the request's limit ...), the server's HTTP status when it answered with
// one outside 2xx, 42 when the caller cancelled, or -1 when no attempt was made (attempts below
// 1) or a callback threw. A body over the limit is not fetched again: the next attempt would
// only bring the same body.
//
// The program's main calls HttpGlobalInit() (platform/http_client.h) before it starts threads.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/http_client.h"

namespace tv {

// Limits by what is fetched. Small documents (online counts, version files) and the catalogue are
// read into memory; a download streams into its file.
inline constexpr int32_t kHttpTotalTimeout = 10000;                   // ms, a small document
inline constexpr int64_t kHttpSmallBodyLimit = 64 * 1024;             // bytes, a small document
inline constexpr int32_t kHttpDownloadTotalTimeout = 10 * 60 * 1000;  // ms, a file download
inline constexpr int64_t kHttpDownloadSizeLimit = 64 * 1024 * 1024;   // bytes, a file download

struct RIURI {
  std::string Protocol;
  std::string User;
  std::string Password;
  std::string Host;
  std::string Port;  // empty when the URL names none
  std::string Path;  // path and query, e.g. "/pub/api/v2/list.php?online=all"
  bool Https = false;
};

struct RIRequest {
  std::string Url;
  std::string UserAgent;        // empty: no User-Agent header
  std::string AcceptLanguage;   // empty: no Accept-Language header
  std::string Accept;           // empty: no Accept header
  int32_t ConnectTimeout = -1;  // ms; negative: the library's own
  int32_t ReadTimeout = -1;     // ms without a byte that fails the attempt; negative: none
  bool Flag = true;             // carried for callers; has no effect
  int32_t Attempts = 0;
  bool Https = false;
  int32_t TotalTimeout = kHttpTotalTimeout;   // ms for the whole call; negative: none
  int64_t MaxBodySize = kHttpSmallBodyLimit;  // bytes; negative: none
  std::shared_ptr<THttpCancel> Cancel;        // optional
  std::string CaFile;                         // trust anchors instead of the system's (tests)
};

using TByteCountEvent = std::function<void(int64_t bytes)>;
using TNotifyEvent = std::function<void()>;

struct RIFileRequest {
  std::string Url;
  std::string UserAgent;
  int32_t ConnectTimeout = -1;
  int32_t SendReceiveTimeout = -1;
  bool Flag = true;
  int32_t Attempts = 0;
  TByteCountEvent OnTotalSize;  // the announced length, 0 when none; once per attempt
  TByteCountEvent OnProgress;   // the bytes received so far, after each piece
  TNotifyEvent OnDone;          // after a successful attempt
  int32_t BufferSize = 0;
  bool Https = false;
  int32_t TotalTimeout = kHttpDownloadTotalTimeout;  // ms for the whole call; negative: none
  int64_t MaxSize = kHttpDownloadSizeLimit;          // bytes of the file; negative: none
  std::shared_ptr<THttpCancel> Cancel;
  std::string CaFile;
};

struct RIStringResult {
  bool Error = false;
  int32_t Status = 0;
  std::string Body;  // bytes of the last attempt's body (an error page included)
  bool Empty = true;
  int32_t HttpCode = 0;  // the server's HTTP status of the last attempt; 0 when none arrived
};

struct RIFileResult {
  bool Error = false;
  int32_t Status = 0;
  // Bytes in the file after a successful download; 0 after a failed one (the file is then left
  // as it was); -1 when its folder could not be created.
  int64_t Size = 0;
  int32_t HttpCode = 0;
};

// The values every caller passes.
inline constexpr const char* kHttpUserAgent =
    "Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/94.0.4606.81 Safari/537.36";
inline constexpr const char* kHttpAcceptLanguage = "ru-RU,ru;q=0.9,en-US;q=0.8,en;q=0.7";
inline constexpr const char* kHttpAccept =
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8,"
    "application/signed-exchange;v=b3";
inline constexpr int32_t kHttpConnectTimeout = 5000;
inline constexpr int32_t kHttpReadTimeout = 3000;
inline constexpr int32_t kHttpAttempts = 2;
inline constexpr int32_t kHttpDownloadBufferSize = 65536;
inline constexpr int kHttpRetryPauseMs = 500;

RIURI SplitURL(const std::string& url);

RIRequest InitRequestSettings(const std::string& url, const std::string& userAgent,
                              const std::string& acceptLanguage, const std::string& accept,
                              int32_t connectTimeout, int32_t readTimeout, bool flag, int32_t attempts);
// The request every caller makes: the standard headers, time-outs and attempts.
RIRequest DefaultRequest(const std::string& url);

RIFileRequest InitFileRequest(const std::string& url, int32_t bufferSize, const std::string& userAgent,
                              int32_t connectTimeout, int32_t sendReceiveTimeout, bool flag, int32_t attempts,
                              TByteCountEvent onTotalSize = {}, TByteCountEvent onProgress = {},
                              TNotifyEvent onDone = {});

RIStringResult HttpGet(const RIRequest& request);
// HttpGet, then the body decoded from UTF-8 (mark dropped, invalid bytes as U+FFFD) when the
// call succeeded with a non-empty body.
RIStringResult HttpGetString(const RIRequest& request);
// Streams the body into a temporary file beside fileName, which replaces fileName only once the
// whole body arrived (TFileReplacement, platform/file_replace.h); a failed download leaves
// fileName as it was.
RIFileResult HttpDownloadToFile(const RIFileRequest& request, const std::string& fileName);

}  // namespace tv

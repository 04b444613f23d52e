/*
 * Implements the GET calls on top of HttpTransfer. Each request record becomes one THttpTransfer
 * through TransferOf. RunAttempts repeats it under a single deadline and cancel token, pausing
 * between tries, and TakeOutcome turns the transfer and HTTP codes into Error and Status. HttpGet
 * gathers the body in memory. HttpDownloadToFile streams it into a TFileReplacement that is
 * committed only when an attempt succeeds. SplitURL splits a URL into its parts, and its Https
 * flag fills the request records built by the Init functions.
 */
#include "http.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/file_replace.h"
#include "services/encoding.h"

namespace tv {
namespace {

// Any 2xx counts, so 204 succeeds while 301 or 404 fails the attempt.
bool IsSuccessCode(long code) { return code >= 200 && code <= 299; }

using Clock = std::chrono::steady_clock;

// The end of a call's total time-out.
class TDeadline {
 public:
  // A negative ms means no limit: end_ is still computed but never read, and Left() returns -1.
  explicit TDeadline(int32_t ms) : limited_(ms >= 0), end_(Clock::now() + std::chrono::milliseconds(ms)) {}
  // Milliseconds left, 0 once spent; -1 without a limit. Rounded up, so that a transfer given
  // this much ends at the deadline, not a fraction before it with a sliver left for another.
  int32_t Left() const {
    if (!limited_) return -1;
    // Rounding up means 1.2 ms left gives 2. Once past the end the difference is negative and is
    // clamped to 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return static_cast<int32_t>(std::max<int64_t>(left, 0));
  }

 private:
  bool limited_;
  Clock::time_point end_;
};

// Waits the pause after a failed attempt, no longer than the deadline leaves; true when the
// caller cancelled meanwhile.
bool PauseAfterFailure(const THttpCancel& cancel, const TDeadline& deadline) {
  const int32_t left = deadline.Left();
  // With 300 ms left the pause is 300 ms; with no limit it is the full kHttpRetryPauseMs of 500.
  const int32_t pause = left < 0 ? kHttpRetryPauseMs : std::min(left, kHttpRetryPauseMs);
  return cancel.WaitFor(std::chrono::milliseconds(pause));
}

// Without a caller's token, a fresh one that nobody else holds is used, so the code below can
// always dereference it.
std::shared_ptr<THttpCancel> CancelOf(const std::shared_ptr<THttpCancel>& given) {
  return given ? given : std::make_shared<THttpCancel>();
}

// The first part of every transfer: address, agent, time-outs, trust and cancellation.
THttpTransfer TransferOf(const std::string& url, const std::string& userAgent, int32_t connectTimeout,
                         int32_t stallTimeout, const std::string& caFile,
                         const std::shared_ptr<THttpCancel>& cancel) {
  THttpTransfer transfer;
  transfer.Url = url;
  if (!userAgent.empty()) transfer.Headers.push_back("User-Agent: " + userAgent);
  transfer.ConnectTimeoutMs = connectTimeout;
  transfer.StallTimeoutMs = stallTimeout;
  transfer.CaFile = caFile;
  transfer.Cancel = cancel;
  return transfer;
}

// Runs attempt(msLeft) up to `attempts` times, pausing after each failure, until one succeeds
// (it returns true), the call is cancelled or its deadline has passed. A failing attempt sets
// Error and Status itself; an exception counts as a failure with Status -1.
template <class Result, class Attempt>
void RunAttempts(int32_t attempts, const THttpCancel& cancel, const TDeadline& deadline, Result& result,
                 Attempt&& attempt) {
  // The deadline is checked only from the second attempt on, so the first attempt always runs.
  for (int32_t i = 0; i < attempts; ++i) {
    if (cancel.IsCancelled()) {
      result.Error = true;
      result.Status = kCurlAbortedByCallback;
      return;
    }
    // Past the deadline the last attempt's failure stands.
    if (i > 0 && deadline.Left() == 0) return;
    // Error and HttpCode are cleared before each try, so a success after a failure is not reported
    // as failed. Status keeps the earlier failure's value, and the callers overwrite it with 200
    // on success.
    result.Error = false;
    result.HttpCode = 0;
    try {
      if (attempt(deadline.Left())) return;
    } catch (...) {
      result.Error = true;
      result.Status = -1;
    }
    // A body over the limit is final: a new attempt would only bring the same body.
    if (result.Status == kCurlFileSizeExceeded) return;
    // The pause also follows the last attempt. A cancel during the pause ends the call with status
    // 42.
    if (PauseAfterFailure(cancel, deadline)) {
      result.Error = true;
      result.Status = kCurlAbortedByCallback;
      return;
    }
  }
}

// Takes a finished transfer's codes into the result. True when it succeeded.
template <class Result>
bool TakeOutcome(const THttpOutcome& outcome, Result& result) {
  // The HTTP code is kept even on failure, so callers can see it beside a transfer error.
  result.HttpCode = static_cast<int32_t>(outcome.HttpCode);
  if (outcome.CurlCode != 0) {
    result.Error = true;
    result.Status = outcome.CurlCode;
    return false;
  }
  // A clean transfer with a non-2xx answer puts the HTTP code itself in Status, e.g. 404.
  if (!IsSuccessCode(outcome.HttpCode)) {
    result.Error = true;
    result.Status = result.HttpCode;
    return false;
  }
  return true;
}
}  // namespace

RIURI SplitURL(const std::string& url) {
  RIURI uri;
  std::string_view rest = url;
  const size_t schemeEnd = rest.find("://");
  if (schemeEnd != std::string_view::npos &&
      std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(schemeEnd),
                  [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; })) {
    uri.Protocol = rest.substr(0, schemeEnd);
    rest.remove_prefix(schemeEnd + 3);
  }
  // The authority ends at the first '/', '?' or '#'. The fragment is then cut off the path, so it
  // never reaches Path.
  const size_t authorityEnd = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authorityEnd);
  std::string_view path =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
  path = path.substr(0, path.find('#'));
  // The last '@' separates the user info, so an '@' inside a password stays in the password.
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    const size_t colon = userInfo.find(':');
    uri.User = userInfo.substr(0, colon);
    if (colon != std::string_view::npos) uri.Password = userInfo.substr(colon + 1);
    authority.remove_prefix(at + 1);
  }
  // A bracketed host such as "[::1]" keeps its inner colons; only a colon right after ']' starts
  // the port.
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    uri.Host = authority.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    if (close != std::string_view::npos && close + 1 < authority.size() && authority[close + 1] == ':') {
      uri.Port = authority.substr(close + 2);
    }
  } else {
    // The last colon splits the port: "host:80" gives "80". Without a colon, substr(0, npos) keeps
    // the whole host and Port stays empty.
    const size_t colon = authority.rfind(':');
    uri.Host = authority.substr(0, colon);
    if (colon != std::string_view::npos) uri.Port = authority.substr(colon + 1);
  }
  // Built by appending: GCC 12 warns of a false overlap in a string assignment here at -O3.
  if (path.empty() || path.front() == '?') uri.Path.push_back('/');
  uri.Path.append(path.data(), path.size());
  std::string upper = uri.Protocol;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // The upper-cased protocol is searched for a substring, so "https" and "HTTPS" both match while
  // "http" does not.
  uri.Https = upper.find("HTTPS") != std::string::npos;
  return uri;
}

RIRequest InitRequestSettings(const std::string& url, const std::string& userAgent,
                              const std::string& acceptLanguage, const std::string& accept,
                              int32_t connectTimeout, int32_t readTimeout, bool flag, int32_t attempts) {
  RIRequest request;
  request.Url = url;
  request.UserAgent = userAgent;
  request.AcceptLanguage = acceptLanguage;
  request.Accept = accept;
  request.ConnectTimeout = connectTimeout;
  request.ReadTimeout = readTimeout;
  request.Flag = flag;
  request.Attempts = attempts;
  request.Https = SplitURL(url).Https;
  return request;
}

RIRequest DefaultRequest(const std::string& url) {
  // Flag is passed as true; as the header notes, it has no effect.
  return InitRequestSettings(url, kHttpUserAgent, kHttpAcceptLanguage, kHttpAccept, kHttpConnectTimeout,
                             kHttpReadTimeout, true, kHttpAttempts);
}

RIFileRequest InitFileRequest(const std::string& url, int32_t bufferSize, const std::string& userAgent,
                              int32_t connectTimeout, int32_t sendReceiveTimeout, bool flag, int32_t attempts,
                              TByteCountEvent onTotalSize, TByteCountEvent onProgress, TNotifyEvent onDone) {
  RIFileRequest request;
  request.Url = url;
  request.BufferSize = bufferSize;
  request.UserAgent = userAgent;
  request.ConnectTimeout = connectTimeout;
  request.SendReceiveTimeout = sendReceiveTimeout;
  request.Flag = flag;
  request.Attempts = attempts;
  request.OnTotalSize = std::move(onTotalSize);
  request.OnProgress = std::move(onProgress);
  request.OnDone = std::move(onDone);
  request.Https = SplitURL(url).Https;
  return request;
}

RIStringResult HttpGet(const RIRequest& request) {
  RIStringResult result;
  try {
    // With no attempts no transfer is set up at all.
    if (request.Attempts <= 0) {
      // No request is made; that is no success.
      result.Error = true;
      result.Status = -1;
      return result;
    }
    const auto cancel = CancelOf(request.Cancel);
    THttpTransfer transfer = TransferOf(request.Url, request.UserAgent, request.ConnectTimeout,
                                        request.ReadTimeout, request.CaFile, cancel);
    if (!request.AcceptLanguage.empty()) {
      transfer.Headers.push_back("Accept-Language: " + request.AcceptLanguage);
    }
    // An empty value removes the Accept header libcurl would otherwise send.
    transfer.Headers.push_back(request.Accept.empty() ? "Accept:" : "Accept: " + request.Accept);
    transfer.MaxBodyBytes = request.MaxBodySize;
    // The result is captured by reference; this is valid because the transfer runs only within
    // this call.
    transfer.OnData = [&result](std::string_view chunk) {
      result.Body.append(chunk);
      return true;
    };
    const TDeadline deadline(request.TotalTimeout);
    RunAttempts(request.Attempts, *cancel, deadline, result, [&](int32_t msLeft) {
      // Each attempt starts with an empty body, so Body holds only the last attempt's bytes, an
      // error page included.
      result.Body.clear();
      transfer.TotalTimeoutMs = msLeft;
      return TakeOutcome(HttpTransfer(transfer), result);
    });
    result.Empty = result.Body.empty();
    // Any success is reported as status 200; HttpCode keeps the server's actual code, e.g. 204.
    if (!result.Error) result.Status = 200;
  } catch (...) {
    result.Error = true;
    result.Status = -1;
    result.Empty = result.Body.empty();
  }
  return result;
}

RIStringResult HttpGetString(const RIRequest& request) {
  RIStringResult result = HttpGet(request);
  // Only a successful, non-empty body is converted; a failed conversion turns the result into
  // status -1.
  if (!result.Error && !result.Empty) {
    try {
      result.Body = TEncoding::ConvertToAnsi(result.Body, &TEncoding::GetUTF8());
    } catch (...) {
      result.Error = true;
      result.Status = -1;
    }
  }
  return result;
}

RIFileResult HttpDownloadToFile(const RIFileRequest& request, const std::string& fileName) {
  RIFileResult result;
  try {
    // The target's folder is created first. If that fails or the name is empty, Size -1 marks the
    // case and no request is made.
    const std::filesystem::path parent = std::filesystem::path(fileName).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec || fileName.empty()) {
      result.Error = true;
      result.Size = -1;
      return result;
    }
    if (request.Attempts <= 0) {
      result.Error = true;
      result.Status = -1;
      return result;
    }
    const auto cancel = CancelOf(request.Cancel);
    THttpTransfer transfer = TransferOf(request.Url, request.UserAgent, request.ConnectTimeout,
                                        request.SendReceiveTimeout, request.CaFile, cancel);
    transfer.BufferSize = request.BufferSize;
    transfer.MaxBodyBytes = request.MaxSize;
    const TDeadline deadline(request.TotalTimeout);
    RunAttempts(request.Attempts, *cancel, deadline, result, [&](int32_t msLeft) {
      transfer.TotalTimeoutMs = msLeft;
      // Every attempt starts from an empty file: a retry never appends to a failed one's bytes.
      TFileReplacement part(fileName);
      bool accepted = false;
      bool writeFailed = false;
      // Both callbacks are reassigned on every attempt because they capture this attempt's locals
      // (part, accepted, writeFailed).
      transfer.OnResponse = [&](long code, int64_t length) {
        accepted = IsSuccessCode(code);
        // An unknown length arrives as a negative value and is reported as 0.
        if (accepted && request.OnTotalSize) request.OnTotalSize(length < 0 ? 0 : length);
      };
      // Returning false from here stops the transfer; writeFailed records why it stopped.
      transfer.OnData = [&](std::string_view chunk) {
        if (!accepted) return true;  // an error page is not the file
        try {
          part.Write(chunk);
        } catch (const std::system_error&) {
          writeFailed = true;
          return false;
        }
        if (request.OnProgress) request.OnProgress(part.Size());
        return true;
      };
      const THttpOutcome outcome = HttpTransfer(transfer);
      // A write failure on a transfer that reports no error of its own is still a failure, with
      // status kCurlWriteError.
      if (outcome.CurlCode == 0 && writeFailed) {
        result.HttpCode = static_cast<int32_t>(outcome.HttpCode);
        result.Error = true;
        result.Status = kCurlWriteError;
        return false;
      }
      if (!TakeOutcome(outcome, result)) return false;
      part.Commit();  // a failure throws: status -1
      // Size is read after the commit, i.e. the bytes of the file that now stands under fileName.
      result.Size = part.Size();
      if (request.OnDone) request.OnDone();
      return true;
    });
    if (result.Error) {
      // After a failed call Size is 0 even though an earlier file under fileName is left
      // untouched.
      result.Size = 0;
    } else {
      result.Status = 200;
    }
  } catch (...) {
    result.Error = true;
    result.Status = -1;
    result.Size = 0;
  }
  return result;
}

}  // namespace tv

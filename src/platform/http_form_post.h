#pragma once
// One HTTP form POST over libcurl (application/x-www-form-urlencoded), for senders that only
// deliver data and throw the answer away, such as the usage statistics.
//
// Implementation: http_form_post.cpp (a POST through HttpTransfer of http_client.h). No fake:
// tests run it against the local server of tests/support/http_server.h.
//
// A call blocks the calling thread. Calls share no state. Only http and https are allowed,
// redirects are followed, TLS peers are always verified, the response body is read and dropped.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http_client.h"

namespace tv {

using THttpFormFields = std::vector<std::pair<std::string, std::string>>;

struct THttpFormPost {
  std::string Url;
  THttpFormFields Fields;               // sent in this order, each value percent-encoded
  std::string UserAgent;                // empty: no User-Agent header
  std::vector<std::string> Headers;     // extra "Name: value" lines
  int32_t ConnectTimeoutMs = -1;        // negative: libcurl's own
  int32_t StallTimeoutMs = -1;          // no byte for this long fails the call; negative: never
  int32_t TotalTimeoutMs = -1;          // the whole call; negative: no limit
  int64_t MaxResponseBytes = 65536;     // a longer answer fails the call (kCurlFileSizeExceeded)
  std::shared_ptr<THttpCancel> Cancel;  // optional; a cancel ends the call at once
};

// The body the call sends: key=value pairs joined by "&"; every byte of a key or value other
// than the unreserved ones (letters, digits, "-", ".", "_", "~") is written as %XX.
std::string FormUrlEncode(const THttpFormFields& fields);
std::string PercentEncode(std::string_view text);

// Runs the POST. CurlCode is 0 when the transfer ran through (HttpCode then says what the
// server answered); kCurlAbortedByCallback when it was cancelled.
THttpOutcome HttpFormPost(const THttpFormPost& post);

}  // namespace tv

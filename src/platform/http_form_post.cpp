#include "http_form_post.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>

namespace tv {

namespace {

// How often a transfer looks at its cancel while nothing happens on the socket.
constexpr int kCancelPollMs = 20;

bool Unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

struct TPostRun {
  int64_t received = 0;
  int64_t limit = 0;
};

size_t Discard(char* /*data*/, size_t size, size_t count, void* user) {
  auto* run = static_cast<TPostRun*>(user);
  run->received += static_cast<int64_t>(size * count);
  if (run->limit >= 0 && run->received > run->limit) return 0;
  return size * count;
}

}  // namespace

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (Unreserved(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string FormUrlEncode(const THttpFormFields& fields) {
  std::string body;
  for (const auto& [key, value] : fields) {
    if (!body.empty()) body.push_back('&');
    body += PercentEncode(key);
    body.push_back('=');
    body += PercentEncode(value);
  }
  return body;
}

THttpOutcome HttpFormPost(const THttpFormPost& post) {
  HttpGlobalInit();
  THttpOutcome outcome;
  CURL* easy = curl_easy_init();
  CURLM* multi = curl_multi_init();
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE]{};
  const std::string body = FormUrlEncode(post.Fields);
  TPostRun run{0, post.MaxResponseBytes};
  std::string noProxy = "localhost,127.0.0.1,::1";

  if (easy == nullptr || multi == nullptr) {
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (easy != nullptr) curl_easy_cleanup(easy);
    outcome.CurlCode = CURLE_FAILED_INIT;
    outcome.Error = "cannot create a transfer";
    return outcome;
  }

  curl_easy_setopt(easy, CURLOPT_URL, post.Url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
  // A 301/302/303 answer to a form must not silently turn it into a GET without its fields.
  curl_easy_setopt(easy, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      noProxy = std::string(value) + "," + noProxy;
      break;
    }
  }
  curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  // A collector that ignores "100-continue" would cost every larger hit a second's pause.
  headers = curl_slist_append(headers, "Expect:");
  for (const std::string& header : post.Headers) headers = curl_slist_append(headers, header.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  if (!post.UserAgent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, post.UserAgent.c_str());
  if (post.ConnectTimeoutMs >= 0) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(post.ConnectTimeoutMs));
  }
  if (post.StallTimeoutMs >= 0) {
    const long seconds = std::max(1L, (static_cast<long>(post.StallTimeoutMs) + 999) / 1000);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, seconds);
  }
  if (post.TotalTimeoutMs >= 0) {
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(post.TotalTimeoutMs));
  }
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &run);

  curl_multi_add_handle(multi, easy);
  int result = CURLE_OK;
  for (;;) {
    if (post.Cancel != nullptr && post.Cancel->IsCancelled()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    bool finished = false;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) break;
    curl_multi_poll(multi, nullptr, 0, kCancelPollMs, nullptr);
  }

  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.HttpCode);
  outcome.CurlCode = result;
  if (result != CURLE_OK) {
    outcome.Error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(static_cast<CURLcode>(result));
  }
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  return outcome;
}

}  // namespace tv

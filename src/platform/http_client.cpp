/*
 * Runs one HTTP transfer by driving a single libcurl easy handle through its own multi handle, so
 * that THttpCancel can interrupt the wait at once. HttpTransfer builds a THttpTransferRun on the
 * stack. Run creates the handles, Configure sets every option from the THttpTransfer, and a loop
 * performs, reads completion messages and polls for up to one second at a time. Write is libcurl's
 * body callback: it reports the response once, enforces MaxBodyBytes and forwards chunks to
 * OnData. The cancel object holds the multi handle under its mutex only between Attach in Run and
 * Detach in the destructor.
 */
#include "http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace tv {

void HttpGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void THttpCancel::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  // Wakes a curl_multi_poll in progress, so the transfer loop sees the flag without waiting out
  // its one-second poll; holding the lock keeps Detach from clearing multi_ during the call.
  if (multi_ != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi_));
  // Also ends any WaitFor in progress, which waits on cv_ with the same flag as its predicate.
  cv_.notify_all();
}

bool THttpCancel::IsCancelled() const {
  std::lock_guard lock(mutex_);
  return cancelled_;
}

bool THttpCancel::WaitFor(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [this] { return cancelled_; });
}

void THttpCancel::Attach(void* multi) {
  std::lock_guard lock(mutex_);
  multi_ = multi;
}

void THttpCancel::Detach() {
  std::lock_guard lock(mutex_);
  multi_ = nullptr;
}

// One transfer's handles and callback state.
class THttpTransferRun {
 public:
  explicit THttpTransferRun(const THttpTransfer& transfer) : transfer_(transfer) {}
  // Detaches the cancel first, so a concurrent Cancel cannot wake a multi handle that is being
  // cleaned up; the easy handle is removed from the multi before either is freed.
  ~THttpTransferRun() {
    if (cancel_ != nullptr) cancel_->Detach();
    if (multi_ != nullptr && easy_ != nullptr) curl_multi_remove_handle(multi_, easy_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (headers_ != nullptr) curl_slist_free_all(headers_);
  }
  THttpTransferRun(const THttpTransferRun&) = delete;
  THttpTransferRun& operator=(const THttpTransferRun&) = delete;

  THttpOutcome Run() {
    HttpGlobalInit();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    // Either handle failing gives CURLE_FAILED_INIT; the destructor frees whichever one was
    // created.
    if (easy_ == nullptr || multi_ == nullptr) {
      outcome_.CurlCode = CURLE_FAILED_INIT;
      outcome_.Error = "cannot create a transfer";
      return outcome_;
    }
    Configure();
    curl_multi_add_handle(multi_, easy_);
    // A Cancel that arrives before Attach is still caught by the IsCancelled check at the top of
    // the loop.
    cancel_ = transfer_.Cancel.get();
    if (cancel_ != nullptr) cancel_->Attach(multi_);

    int result = CURLE_OK;
    bool finished = false;
    for (;;) {
      // Checked before each perform, so a cancel that woke the poll ends the loop with
      // CURLE_ABORTED_BY_CALLBACK.
      if (cancel_ != nullptr && cancel_->IsCancelled()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      int running = 0;
      if (curl_multi_perform(multi_, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      int queued = 0;
      // Drains every queued message; with one easy handle, a CURLMSG_DONE carries this transfer's
      // result.
      while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          result = msg->data.result;
          finished = true;
        }
      }
      if (finished || running == 0) break;
      // Returns on socket activity, on a wakeup from Cancel, or after at most 1000 ms.
      curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
    // An exception caught in Write propagates from here; the destructor still frees the handles
    // while it does.
    if (error_) std::rethrow_exception(error_);
    // libcurl reports the refused write as a write error; the caller needs to know why.
    if (tooLarge_) result = CURLE_FILESIZE_EXCEEDED;

    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &outcome_.HttpCode);
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
      outcome_.ContentLength = length;
    }
    // A response with no body never calls Write, so OnResponse is called here instead, once a
    // status is known.
    if (!responseSeen_ && outcome_.HttpCode > 0 && transfer_.OnResponse) {
      responseSeen_ = true;
      transfer_.OnResponse(outcome_.HttpCode, outcome_.ContentLength);
    }
    outcome_.CurlCode = result;
    // The error buffer holds libcurl's own message when it wrote one; otherwise the generic text
    // for the code is used.
    if (result != CURLE_OK) {
      outcome_.Error =
          errorBuffer_[0] != '\0' ? errorBuffer_ : curl_easy_strerror(static_cast<CURLcode>(result));
    }
    return outcome_;
  }

 private:
  void Configure() {
    // Cleared before libcurl gets the buffer, so Run can tell whether libcurl wrote a message into
    // it.
    errorBuffer_[0] = '\0';
    curl_easy_setopt(easy_, CURLOPT_URL, transfer_.Url.c_str());
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorBuffer_);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 10L);
    // Proxies come from the environment as usual, but loopback is never sent through one.
    noProxy_ = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
      if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
        noProxy_ = std::string(value) + "," + noProxy_;
        break;
      }
    }
    curl_easy_setopt(easy_, CURLOPT_NOPROXY, noProxy_.c_str());
    for (const std::string& header : transfer_.Headers) {
      headers_ = curl_slist_append(headers_, header.c_str());
    }
    if (headers_ != nullptr) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    if (transfer_.PostBody) {
      curl_easy_setopt(easy_, CURLOPT_POST, 1L);
      // libcurl reads the body from transfer_.PostBody without copying it, so the THttpTransfer
      // must stay alive for the whole of Run.
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, transfer_.PostBody->c_str());
      curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(transfer_.PostBody->size()));
      // A 301/302/303 answer to a form must not silently turn it into a GET without its fields.
      curl_easy_setopt(easy_, CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_ALL));
    }
    if (transfer_.ConnectTimeoutMs >= 0) {
      curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(transfer_.ConnectTimeoutMs));
    }
    if (transfer_.StallTimeoutMs >= 0) {
      // Less than one byte a second for the whole period counts as stalled.
      const long seconds = std::max(1L, (static_cast<long>(transfer_.StallTimeoutMs) + 999) / 1000);
      curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
      curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, seconds);
    }
    if (transfer_.TotalTimeoutMs >= 0) {
      // Zero would mean "no limit" to libcurl; a spent deadline must still end the transfer.
      curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(transfer_.TotalTimeoutMs)));
    }
    if (transfer_.MaxBodyBytes >= 0) {
      // Refuses an announced length at once; the bytes that arrive are counted in Write.
      curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(transfer_.MaxBodyBytes));
    }
    if (transfer_.BufferSize > 0) {
      curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, static_cast<long>(transfer_.BufferSize));
    }
    if (!transfer_.CaFile.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, transfer_.CaFile.c_str());
    // Write receives this run as its last argument through CURLOPT_WRITEDATA.
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &THttpTransferRun::Write);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  }

  // Returning anything but bytes makes libcurl stop with a write error; the caller sees
  // kCurlWriteError when OnData refused, kCurlFileSizeExceeded when the limit was passed, or the
  // exception itself.
  static size_t Write(char* data, size_t size, size_t count, void* self) {
    auto* run = static_cast<THttpTransferRun*>(self);
    const size_t bytes = size * count;
    // Exceptions must not cross libcurl; they end the transfer and are rethrown by Run.
    try {
      // Reports the response once, before the first chunk reaches OnData; responseSeen_ also keeps
      // Run from reporting it a second time.
      if (!run->responseSeen_) {
        run->responseSeen_ = true;
        long code = 0;
        curl_off_t length = -1;
        curl_easy_getinfo(run->easy_, CURLINFO_RESPONSE_CODE, &code);
        curl_easy_getinfo(run->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (run->transfer_.OnResponse) run->transfer_.OnResponse(code, length);
      }
      run->received_ += static_cast<int64_t>(bytes);
      // With MaxBodyBytes 100, chunks of 60 and 60 bring received_ to 120 on the second, so that
      // whole chunk is refused and OnData has seen only 60 bytes.
      if (run->transfer_.MaxBodyBytes >= 0 && run->received_ > run->transfer_.MaxBodyBytes) {
        run->tooLarge_ = true;
        return 0;
      }
      if (run->transfer_.OnData && !run->transfer_.OnData(std::string_view(data, bytes))) return 0;
      return bytes;
    } catch (...) {
      run->error_ = std::current_exception();
      return 0;
    }
  }

  // A reference, so the THttpTransfer must outlive this object.
  const THttpTransfer& transfer_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  THttpCancel* cancel_ = nullptr;
  std::string noProxy_;
  char errorBuffer_[CURL_ERROR_SIZE]{};
  bool responseSeen_ = false;
  int64_t received_ = 0;
  bool tooLarge_ = false;
  std::exception_ptr error_;
  THttpOutcome outcome_;
};

// The handles are created and freed within each call, so calls share no libcurl state.
THttpOutcome HttpTransfer(const THttpTransfer& transfer) {
  THttpTransferRun run(transfer);
  return run.Run();
}

}  // namespace tv

#include "online.h"

#include <algorithm>
#include <limits>

namespace tv {

namespace {
constexpr int32_t kSlice = 500;
}

TOnlineThread::TOnlineThread(IDispatcher& dispatcher, std::string url, int32_t intervalMs, TOnlineFetch fetch)
    : TWorkerThread(dispatcher), URL(std::move(url)), Interval(intervalMs), fetch_(std::move(fetch)) {}

void TOnlineThread::CancelFetch() {
  std::lock_guard lock(cancelMutex_);
  if (cancel_) cancel_->Cancel();
}

void TOnlineThread::Execute() {
  while (CheckPoint()) {
    text_.clear();
    std::shared_ptr<THttpCancel> cancel = std::make_shared<THttpCancel>();
    {
      std::lock_guard lock(cancelMutex_);
      cancel_ = cancel;
    }
    // A termination requested before the cancel existed could not reach it.
    if (Terminated()) return;
    if (fetch_) text_ = fetch_(URL, cancel);
    {
      std::lock_guard lock(cancelMutex_);
      cancel_.reset();
    }
    if (Terminated()) return;
    if (!Synchronize([this] {
          if (OnData) OnData(text_);
        }))
      return;
    if (!Pause()) return;
  }
}

bool TOnlineThread::Pause() {
  const int32_t interval = std::max<int32_t>(Interval, 1);
  if (interval < 1000) return Sleep(interval);
  for (int32_t done = 0; done < interval; done += kSlice) {
    if (!Sleep(kSlice)) return false;
  }
  return true;
}

TOnline::TOnline(IDispatcher& dispatcher, const std::string& url, int32_t intervalMs, TOnlineFetch fetch)
    : thread_(std::make_shared<TOnlineThread>(dispatcher, url, intervalMs, std::move(fetch))) {
  thread_->OnData = [this](const std::string& text) { OnData(text); };
}

TOnline::~TOnline() {
  // The transfer in flight is cancelled; the body ends within a poll of its abort check.
  JoinWorkers({thread_}, kWorkerJoinLimit, "online counts");
  thread_->OnData = nullptr;
  document_.reset();
}

void TOnline::Start() {
  if (thread_->IsSuspended()) thread_->Start();
}

void TOnline::Stop() {
  if (!thread_->IsSuspended()) {
    thread_->Stop();
    thread_->CancelFetch();
  }
  document_.reset();
}

bool TOnline::IsRunning() const { return !thread_->IsSuspended(); }

int32_t TOnline::OnlineCount(const std::string& apiKey) {
  if (apiKey.empty() || !document_) return -1;
  const IJsonValue member = document_->Get(apiKey);
  if (!member) return -1;
  const int64_t v = member->ToInteger();
  // A count beyond 32 bits is no count we can show.
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(v);
}

void TOnline::OnData(const std::string& text) {
  // Fetched before a Stop: the option is off now, so the counts stay unknown.
  if (!IsRunning()) return;
  if (text.empty()) return;
  TJsonParseResult result;
  ParseJsonChecked(text, result);
  // The relaxed parser reads an HTML or text page as one string; only an object holds counts.
  if (!result.Failed && JsonIsKind(result.Value, skObject)) document_ = result.Value;
}

}  // namespace tv

#pragma once
// The online counts of the game's clusters: a worker fetches the service's document every
// interval and hands the text to TOnline on the main thread, which keeps the last one that
// parses. Clusters read their count by their api key.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <mutex>

#include "json/json.h"
#include "platform/http_client.h"
#include "platform/worker.h"

namespace tv {

// What a cluster asks of the online counts.
class IOnlineCounts {
 public:
  virtual ~IOnlineCounts() = default;
  // -1 when unknown.
  virtual int32_t OnlineCount(const std::string& apiKey) = 0;
};

// One GET of the document: the body, or "" on any failure. The transfer is given up at once
// when `cancel` is cancelled.
using TOnlineFetch =
    std::function<std::string(const std::string& url, const std::shared_ptr<THttpCancel>& cancel)>;

// The real fetch: the program's HTTP GET with the request settings every caller uses.
std::string HttpOnlineFetch(const std::string& url, const std::shared_ptr<THttpCancel>& cancel);

class TOnlineThread final : public TWorkerThread {
 public:
  TOnlineThread(IDispatcher& dispatcher, std::string url, int32_t intervalMs, TOnlineFetch fetch);

  const std::string URL;
  const int32_t Interval;
  // Main thread only; cleared by the owner before it lets go.
  std::function<void(const std::string& text)> OnData;

  // Any thread: gives up the transfer in progress (a stopped poller must not sit in a slow
  // download, and shutdown must not wait for one).
  void CancelFetch();

 protected:
  void Execute() override;
  void WakeBlocking() override { CancelFetch(); }

 private:
  bool Pause();
  TOnlineFetch fetch_;
  std::string text_;
  std::mutex cancelMutex_;
  std::shared_ptr<THttpCancel> cancel_;
};

class TOnline final : public IOnlineCounts {
 public:
  TOnline(IDispatcher& dispatcher, const std::string& url, int32_t intervalMs,
          TOnlineFetch fetch = HttpOnlineFetch);
  // Ends the worker: a transfer in flight is aborted, and nothing it fetched is delivered.
  ~TOnline() override;
  TOnline(const TOnline&) = delete;
  TOnline& operator=(const TOnline&) = delete;

  void Start();
  void Stop();
  bool IsRunning() const;
  int32_t OnlineCount(const std::string& apiKey) override;
  void OnData(const std::string& text);

  // The worker, for tests: waiting for its end.
  std::shared_ptr<TOnlineThread> Thread() const { return thread_; }

 private:
  std::shared_ptr<TOnlineThread> thread_;
  IJsonValue document_;
};

// The online-count request path on the service host.
inline constexpr const char* kOnlinePath = "/pub/api/v2/qov_online.php?online=all";
inline constexpr int32_t kOnlineInterval = 10000;

}  // namespace tv

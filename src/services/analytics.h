#pragma once
// Anonymous usage statistics: hits of the collection protocol (version "1") posted as forms to
// "/collect?" on the analytics service.
//
// TUsageAnalytics stamps each hit with this installation's settings and queues it; one sender
// (TThreadSend) posts the queue in the background, at most four hits a second, three tries per
// hit, and forgets a hit that failed three times. Nothing comes back to the program and no call
// of the front end blocks. With no collector address (the default: TARVELIN_ANALYTICS_URL
// unset) or an empty tracking identifier nothing is queued and nothing is sent.
//
// The queue, the sender and its transfer are shared with the sender's thread, so they stay valid
// for as long as it runs, whatever the owner does. Destruction lets the sender drain the queue
// for up to one second, then cancels the transfer in flight and drops what is left.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/http_form_post.h"
#include "platform/worker.h"

namespace tv {

// The fixed fields of every hit; each is cut to its limit (on a UTF-8 character boundary).
struct TAnalyticsSettings {
  std::string v;     // protocol version, always "1"
  std::string tid;   // tracking identifier
  std::string cid;   // client identifier
  std::string an;    // application title
  std::string av;    // application version
  std::string aid;   // build number
  std::string aiid;  // operating system name
  std::string ul;    // "RUS" or "ENG"
};

TAnalyticsSettings BuildAnalyticsSettings(std::string_view tid, std::string_view cid, std::string_view an,
                                          std::string_view av, std::string_view aid, std::string_view aiid,
                                          std::string_view ul);

enum class THitKind : uint8_t { Event = 0, ScreenView = 1, Timing = 3 };

// One queue entry, copied by value.
struct TAnalyticsHit {
  TAnalyticsSettings Settings;
  THitKind Kind = THitKind::Event;
  std::string Name;        // event or timing category (150)
  std::string Second;      // event action or timing variable (255)
  std::string Label;       // event or timing label (255)
  int32_t Value = -1;      // event value; negative: none
  uint32_t Time = 0;       // timing in milliseconds
  std::string ScreenName;  // screen view (255)
};

// The form fields of one hit, in the order they are posted.
THttpFormFields AnalyticsHitFields(const TAnalyticsHit& hit);

// The client identifier from the processor's signature and feature words: "XXXXXXXX-XXXXXXXX",
// upper-case hexadecimal. The same on every core of one machine; "00000000-00000000" where the
// processor cannot tell.
std::string GetClientId();
// The language code sent as "ul".
std::string AnalyticsLanguageCode(unsigned languageIndex);

// Cuts text to at most maxBytes without splitting a UTF-8 character.
std::string CutUtf8(std::string_view text, size_t maxBytes);

// The collector's address: the analytics endpoint's base + "/collect?"; empty when none is set.
std::string AnalyticsCollectUrl();

// A locked FIFO of hits, oldest first.
class TTasksQueue {
 public:
  void Push(const TAnalyticsHit& hit);
  bool Pop(TAnalyticsHit& hit);
  int Count() const;

 private:
  mutable std::mutex mutex_;
  std::deque<TAnalyticsHit> hits_;
};

// The transport of one try; the real one is HttpFormPost. True when the collector took the hit.
using TAnalyticsPost = std::function<bool(const THttpFormPost& post)>;

// The sender. It runs from the client's creation to its end; after Drain it sends what is queued
// without pauses and ends when the queue is empty.
class TThreadSend final : public TWorkerThread {
 public:
  TThreadSend(IDispatcher& dispatcher, std::shared_ptr<TTasksQueue> queue, std::string url,
              std::string userAgent, TAnalyticsPost post);

  // Any thread: no more pauses; end once the queue is empty.
  void Drain();
  // Tries made so far, for tests.
  int Tries() const { return tries_.load(); }

  static constexpr int kTries = 3;
  static constexpr int kIdleMs = 250;
  static constexpr int32_t kConnectTimeoutMs = 10000;
  static constexpr int32_t kReadTimeoutMs = 5000;
  static constexpr int32_t kTotalTimeoutMs = 20000;

 protected:
  void Execute() override;
  void WakeBlocking() override;

 private:
  void Send(const TAnalyticsHit& hit);
  bool Draining();

  const std::shared_ptr<TTasksQueue> queue_;
  const std::string url_;
  const std::string userAgent_;
  const TAnalyticsPost post_;
  const std::shared_ptr<THttpCancel> cancel_ = std::make_shared<THttpCancel>();
  std::mutex mutex_;
  std::condition_variable cv_;
  bool draining_ = false;
  std::atomic<int> tries_{0};
};

class TUsageAnalytics {
 public:
  // Starts the sender at once. An empty url sends nothing (no sender is started).
  TUsageAnalytics(IDispatcher& dispatcher, const TAnalyticsSettings& settings,
                  std::string url = AnalyticsCollectUrl(), TAnalyticsPost post = {});
  // Lets the sender drain the queue for up to DrainLimit, then cancels what is in flight.
  ~TUsageAnalytics();
  TUsageAnalytics(const TUsageAnalytics&) = delete;
  TUsageAnalytics& operator=(const TUsageAnalytics&) = delete;

  void SendEvent(std::string_view category, std::string_view action, std::string_view label, int32_t value);
  void SendScreenView(std::string_view screenName);
  void SendTiming(std::string_view category, std::string_view variable, uint32_t timeMs,
                  std::string_view label);
  // Milliseconds since creation, on the monotonic clock; 0xFFFFFFFF past 49 days.
  uint32_t ElapsedMs() const;

  // Closing, in two steps so that the sending overlaps the rest of the shutdown. Drain: no more
  // pauses, what is queued goes out back to back. Finish: waits for that until the deadline (at
  // most DrainLimit), then cancels what is in flight and drops the rest; nothing is sent after.
  void Drain();
  void Finish(std::chrono::steady_clock::time_point deadline);

  const TAnalyticsSettings& Settings() const { return settings_; }
  // The sender, for tests; none when nothing is sent.
  std::shared_ptr<TThreadSend> Sender() const { return sender_; }

  static constexpr std::chrono::milliseconds kDrainLimit{1000};

 private:
  bool Enabled() const;
  void Push(TAnalyticsHit hit);

  const std::chrono::steady_clock::time_point start_;
  const TAnalyticsSettings settings_;
  const std::shared_ptr<TTasksQueue> queue_ = std::make_shared<TTasksQueue>();
  std::shared_ptr<TThreadSend> sender_;
};

// What the main window sends.
inline constexpr const char* kAnalyticsTrackingId = "UA-71930248-3";
inline constexpr const char* kAnalyticsBuild = "188";

}  // namespace tv

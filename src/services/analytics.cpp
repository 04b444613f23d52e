/*
 * Builds analytics hit records and posts them from a background sender. Field values are cut to
 * byte limits when settings and hits are made. TUsageAnalytics stamps each hit with its settings
 * and pushes it into a TTasksQueue shared with TThreadSend. That thread pops the oldest hit, turns
 * it into form fields and posts it with up to three tries. Closing calls Drain, then Finish, which
 * waits until a deadline and otherwise terminates the sender.
 */
#include "analytics.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cstdio>

#include "http_endpoints.h"

namespace tv {

namespace {

// Field limits of the settings and the hit record, in bytes.
constexpr size_t kLimitLong = 255;
constexpr size_t kLimitAppName = 100;
constexpr size_t kLimitBuild = 150;
constexpr size_t kLimitLanguage = 20;
constexpr size_t kLimitCategory = 150;

bool DefaultPost(const THttpFormPost& post) {
  const THttpOutcome outcome = HttpFormPost(post);
  // The collector's answer is thrown away: one too long to read still took the hit, and
  // posting it again would count it twice.
  const bool answered = outcome.CurlCode == 0 || outcome.CurlCode == kCurlFileSizeExceeded;
  // A try counts as taken only with a 2xx status: 204 passes, while 302 or 500 fails and is tried
  // again.
  return answered && outcome.HttpCode >= 200 && outcome.HttpCode < 300;
}

}  // namespace

std::string CutUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // Cutting "Привет" (12 bytes, two per letter) to 5 finds byte 5 to be a continuation byte, steps
  // back to 4 and keeps "Пр".
  size_t end = maxBytes;
  // Step back over continuation bytes to the start of the character that would be split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

TAnalyticsSettings BuildAnalyticsSettings(std::string_view tid, std::string_view cid, std::string_view an,
                                          std::string_view av, std::string_view aid, std::string_view aiid,
                                          std::string_view ul) {
  return TAnalyticsSettings{.v = std::string(1, '1'),
                            .tid = CutUtf8(tid, kLimitLong),
                            .cid = CutUtf8(cid, kLimitLong),
                            .an = CutUtf8(an, kLimitAppName),
                            .av = CutUtf8(av, kLimitAppName),
                            .aid = CutUtf8(aid, kLimitBuild),
                            .aiid = CutUtf8(aiid, kLimitBuild),
                            .ul = CutUtf8(ul, kLimitLanguage)};
}

THttpFormFields AnalyticsHitFields(const TAnalyticsHit& hit) {
  const TAnalyticsSettings& s = hit.Settings;
  // Version, tracking, client and title are always posted, even when empty; the other settings are
  // posted only when set.
  THttpFormFields f{{"v", s.v}, {"tid", s.tid}, {"cid", s.cid}, {"an", s.an}};
  if (!s.av.empty()) f.emplace_back("av", s.av);
  if (!s.aid.empty()) f.emplace_back("aid", s.aid);
  if (!s.aiid.empty()) f.emplace_back("aiid", s.aiid);
  if (!s.ul.empty()) f.emplace_back("ul", s.ul);
  switch (hit.Kind) {
    case THitKind::Event:
      f.emplace_back("t", "event");
      f.emplace_back("ec", hit.Name);
      f.emplace_back("ea", hit.Second);
      if (!hit.Label.empty()) f.emplace_back("el", hit.Label);
      // Only a value of zero or more is sent, so the default -1 posts no "ev".
      if (hit.Value >= 0) f.emplace_back("ev", std::to_string(hit.Value));
      break;
    case THitKind::ScreenView:
      f.emplace_back("t", "screenview");
      f.emplace_back("cd", hit.ScreenName);
      break;
    case THitKind::Timing:
      f.emplace_back("t", "timing");
      f.emplace_back("utc", hit.Name);
      f.emplace_back("utv", hit.Second);
      f.emplace_back("utt", std::to_string(hit.Time));
      if (!hit.Label.empty()) f.emplace_back("utl", hit.Label);
      break;
  }
  return f;
}

std::string GetClientId() {
  try {
    // Without cpuid, or when it fails, all four words stay 0xFFFFFFFF, and both XORs give 0, so
    // the result is "00000000-00000000".
    uint32_t a = 0xFFFFFFFF, b = 0xFFFFFFFF, c = 0xFFFFFFFF, d = 0xFFFFFFFF;
#if defined(__x86_64__) || defined(__i386__)
    unsigned int ra = 0, rb = 0, rc = 0, rd = 0;
    if (__get_cpuid(1, &ra, &rb, &rc, &rd) != 0) {
      a = ra;
      // Bits 31-24 hold the APIC id of the core the thread happens to run on; without them the
      // identifier stays the same from run to run.
      b = rb & 0x00FFFFFFu;
      c = rc;
      d = rd;
    }
#endif
    char text[32];
    std::snprintf(text, sizeof text, "%08X-%08X", a ^ c, b ^ d);
    return text;
  } catch (...) {
    return "None";
  }
}

std::string AnalyticsLanguageCode(unsigned languageIndex) { return languageIndex == 0 ? "RUS" : "ENG"; }

std::string AnalyticsCollectUrl() { return ServiceUrl(TServiceEndpoint::Analytics, "/collect?"); }

void TTasksQueue::Push(const TAnalyticsHit& hit) {
  std::lock_guard lock(mutex_);
  hits_.push_back(hit);
}

bool TTasksQueue::Pop(TAnalyticsHit& hit) {
  std::lock_guard lock(mutex_);
  if (hits_.empty()) return false;
  // Moves the oldest hit out; when the queue is empty it returns false and leaves hit untouched.
  hit = std::move(hits_.front());
  hits_.pop_front();
  return true;
}

int TTasksQueue::Count() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(hits_.size());
}

// An empty post function selects DefaultPost.
TThreadSend::TThreadSend(IDispatcher& dispatcher, std::shared_ptr<TTasksQueue> queue, std::string url,
                         std::string userAgent, TAnalyticsPost post)
    : TWorkerThread(dispatcher),
      queue_(std::move(queue)),
      url_(std::move(url)),
      userAgent_(std::move(userAgent)),
      post_(post ? std::move(post) : TAnalyticsPost(DefaultPost)) {}

void TThreadSend::Drain() {
  {
    // The flag is set under the same mutex the sender's wait checks, so the notify cannot fall
    // between that check and the sleep.
    std::lock_guard lock(mutex_);
    draining_ = true;
  }
  cv_.notify_all();
}

bool TThreadSend::Draining() {
  std::lock_guard lock(mutex_);
  return draining_;
}

void TThreadSend::WakeBlocking() {
  // Cancelling the shared token stops a transfer in progress, and Drain ends the pause, so the
  // thread soon reaches its Terminated check.
  cancel_->Cancel();
  Drain();
}

void TThreadSend::Execute() {
  // Hits queued before the drain are still sent; a termination drops the rest.
  while (!Terminated() && !(Draining() && queue_->Count() == 0)) {
    // Every pass ends in the wait, so a running program sends at most one hit per 250 ms. Once
    // draining, the predicate is already true and the wait returns at once: three queued hits go
    // out in three passes with no pause, and the loop then exits.
    TAnalyticsHit hit;
    if (queue_->Pop(hit)) Send(hit);
    std::unique_lock lock(mutex_);
    // The pause paces the hits while the program runs; draining sends the rest back to back.
    cv_.wait_for(lock, std::chrono::milliseconds(kIdleMs), [this] { return draining_; });
  }
}

void TThreadSend::Send(const TAnalyticsHit& hit) {
  THttpFormPost post;
  post.Url = url_;
  post.Fields = AnalyticsHitFields(hit);
  post.UserAgent = userAgent_;
  post.Headers = {"Accept-Charset: windows-1251"};
  post.ConnectTimeoutMs = kConnectTimeoutMs;
  post.StallTimeoutMs = kReadTimeoutMs;
  post.TotalTimeoutMs = kTotalTimeoutMs;
  post.Cancel = cancel_;
  // Each hit gets at most kTries posts, stopping at the first success or once the thread is
  // terminated; a hit that fails every try is dropped. Every attempt is counted in tries_.
  for (int attempt = 0; attempt < kTries && !Terminated(); ++attempt) {
    tries_.fetch_add(1);
    bool sent = false;
    try {
      sent = post_(post);
    } catch (...) {
      sent = false;
    }
    if (sent) return;
  }
}

TUsageAnalytics::TUsageAnalytics(IDispatcher& dispatcher, const TAnalyticsSettings& settings, std::string url,
                                 TAnalyticsPost post)
    : start_(std::chrono::steady_clock::now()), settings_(settings) {
  // With no url there is no sender, so Enabled stays false and every Send call returns at once.
  if (url.empty()) return;
  std::string userAgent;
  // A user agent is sent only when both title and version are set, as "title/version".
  if (!settings_.an.empty() && !settings_.av.empty()) userAgent = settings_.an + "/" + settings_.av;
  sender_ = std::make_shared<TThreadSend>(dispatcher, queue_, std::move(url), std::move(userAgent),
                                          std::move(post));
  sender_->Start();
}

// When Finish has already run, sender_ is null and this returns at once.
TUsageAnalytics::~TUsageAnalytics() { Finish(std::chrono::steady_clock::now() + kDrainLimit); }

void TUsageAnalytics::Drain() {
  if (sender_) sender_->Drain();
}

void TUsageAnalytics::Finish(std::chrono::steady_clock::time_point deadline) {
  if (!sender_) return;
  sender_->Drain();
  // The time left is rounded up to whole milliseconds and clamped to 0..kDrainLimit; a deadline
  // already past gives 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (!sender_->WaitFor(std::clamp(left, std::chrono::milliseconds(0), kDrainLimit))) {
    // A stalled collector must not hold up the exit: the transfer is cancelled and the sender,
    // which owns a share of the queue, ends within a poll of its cancel.
    sender_->TerminateAndWait(std::chrono::milliseconds(150));
  }
  // Nothing more is queued; a sender still ending holds itself.
  sender_.reset();
}

// Needs both a sender and a tracking identifier; an empty tid queues nothing.
bool TUsageAnalytics::Enabled() const { return sender_ != nullptr && !settings_.tid.empty(); }

void TUsageAnalytics::Push(TAnalyticsHit hit) {
  // Settings are stamped at queuing time, so each hit carries its own copy.
  hit.Settings = settings_;
  queue_->Push(hit);
}

void TUsageAnalytics::SendEvent(std::string_view category, std::string_view action, std::string_view label,
                                int32_t value) {
  if (!Enabled()) return;
  TAnalyticsHit hit;
  hit.Kind = THitKind::Event;
  // Each text is cut to its field limit before queuing: 150 bytes for the category, 255 for action
  // and label.
  hit.Name = CutUtf8(category, kLimitCategory);
  hit.Second = CutUtf8(action, kLimitLong);
  hit.Label = CutUtf8(label, kLimitLong);
  hit.Value = value;
  Push(std::move(hit));
}

void TUsageAnalytics::SendScreenView(std::string_view screenName) {
  if (!Enabled()) return;
  TAnalyticsHit hit;
  hit.Kind = THitKind::ScreenView;
  hit.ScreenName = CutUtf8(screenName, kLimitLong);
  Push(std::move(hit));
}

void TUsageAnalytics::SendTiming(std::string_view category, std::string_view variable, uint32_t timeMs,
                                 std::string_view label) {
  if (!Enabled()) return;
  TAnalyticsHit hit;
  hit.Kind = THitKind::Timing;
  hit.Name = CutUtf8(category, kLimitCategory);
  hit.Second = CutUtf8(variable, kLimitLong);
  hit.Time = timeMs;
  hit.Label = CutUtf8(label, kLimitLong);
  Push(std::move(hit));
}

uint32_t TUsageAnalytics::ElapsedMs() const {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
          .count();
  // Clamped to the uint32 range; 0xFFFFFFFF ms is about 49.7 days.
  if (ms <= 0) return 0;
  if (ms > 0xFFFFFFFFLL) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(ms);
}

}  // namespace tv

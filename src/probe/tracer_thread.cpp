#include "tracer_thread.h"

#include <algorithm>

namespace tv {

namespace {
constexpr int32_t kSlice = 500;
constexpr uint32_t kTimedOut = 11010;
constexpr uint32_t kHandleError = 10009;

// A reply that ends discovery: the echo came back (from the target or, behind NAT or anycast,
// from another address), or a router says the destination cannot be reached. Each further TTL
// would only list the same answer again.
bool EndsDiscovery(const TEchoReply& r) { return r.Status == 0 || (r.Status >= 11002 && r.Status <= 11005); }
}  // namespace

int32_t TracingTimeoutInUse(const TProgramSettings& s) {
  return std::max<int32_t>(s.TracingTimeout.load(), 1);
}
uint8_t TracingTtlInUse(const TProgramSettings& s) { return std::max<uint8_t>(s.TracingTtl.load(), 1); }
int32_t TracingAttemptsInUse(const TProgramSettings& s) {
  return std::max<int32_t>(s.TracingAttemptCount.load(), 1);
}
int32_t BadRouteMaxInUse(const TProgramSettings& s) {
  return std::max<int32_t>(s.TracingBadRouteMax.load(), 0);
}

TTracerThread::TTracerThread(IDispatcher& dispatcher, int32_t clusterIndex, std::string host, int32_t page,
                             TIcmpFactory icmp, IResolver& resolver, const TProgramSettings& settings)
    : TTracerWorker(dispatcher),
      ClusterIndex(clusterIndex),
      Page(page),
      Host(std::move(host)),
      icmpFactory_(std::move(icmp)),
      resolver_(resolver),
      settings_(settings) {}

TTracerThread::~TTracerThread() = default;

void TTracerThread::Starting() {
  if (OnTraceStart) OnTraceStart(Page, restartPending_.load());
}

void TTracerThread::WakeBlocking() { handle_.Wake(); }

void TTracerThread::Execute() {
  while (!Terminated()) {
    restartPending_ = false;
    // What a restart asked to forget; the last resolved target stays and is probed again.
    targets_.Clear();
    hopList_.Clear();
    handle_.Open(icmpFactory_);
    if (Terminated()) break;  // a termination before the handle existed could not wake it
    TStep step = ReachTarget();
    if (step == TStep::Go) step = Discover();
    if (step == TStep::Go) step = PingHops();
    handle_.Close();
    if (step == TStep::End) break;
  }
  handle_.Close();
}

TTracerThread::TStep TTracerThread::Check() {
  if (!CheckPoint()) return TStep::End;
  return restartPending_ ? TStep::Abandon : TStep::Go;
}

uint32_t TTracerThread::Echo(uint32_t ip, uint8_t ttl) {
  // A fresh reply each time: nothing of an earlier answer may pass for this one.
  reply_ = TEchoReply{};
  reply_.Status = kStatusSentinel;
  IIcmpHandle* handle = handle_.Get();
  if (handle == nullptr) return kHandleError;
  return handle->SendEcho(ip, reply_, ttl, TracingTimeoutInUse(settings_));
}

void TTracerThread::ResolveTarget() { lastError_ = ResolveInto(resolver_, Host, targets_, target_); }

TTracerThread::TStep TTracerThread::ReachTarget() {
  reply_ = TEchoReply{};
  reply_.Status = kStatusSentinel;
  while (reply_.Status != 0 && reply_.Status != kTimedOut) {
    if (TStep s = Check(); s != TStep::Go) return s;
    if (target_.Text.empty()) {
      ResolveTarget();
      if (restartPending_) return TStep::Abandon;
    }
    if (!target_.Text.empty()) {
      if (TStep s = Check(); s != TStep::Go) return s;
      lastError_ = Echo(target_.IP, TracingTtlInUse(settings_));
      if (restartPending_) return TStep::Abandon;
      if (reply_.Status != 0 && reply_.Status != kTimedOut) targets_.Next(target_);
    }
    if (restartPending_) return TStep::Abandon;
    if (TStep s = Pause(); s != TStep::Go) return s;
  }
  return TStep::Go;
}

TTracerThread::TStep TTracerThread::Discover() {
  int32_t bad = 0;
  int32_t ttl = 0;
  while (ttl < TracingTtlInUse(settings_)) {
    if (TStep s = Check(); s != TStep::Go) return s;
    if (bad == BadRouteMaxInUse(settings_)) break;
    ++ttl;
    hopNumber_ = ttl;
    const int32_t attempts = TracingAttemptsInUse(settings_);
    for (int32_t i = 0; i < attempts; ++i) {
      if (TStep s = Check(); s != TStep::Go) return s;
      lastError_ = Echo(target_.IP, static_cast<uint8_t>(ttl));
      if (lastError_ == 0 || restartPending_) break;
    }
    lastStatus_ = reply_.Status;
    if (lastError_ != 0) {
      hop_ = TIPEntry{kNoAddress, "-"};
      ++bad;
    } else {
      hop_ = TIPEntry{reply_.Address, IPToStr(reply_.Address)};
      bad = 0;
    }
    if (restartPending_) return TStep::Abandon;
    hopList_.Add(hop_);
    const bool ran = Synchronize([this] {
      // Queued before a reset: the hop belongs to a list that no longer exists.
      if (restartPending_ || !OnHop) return;
      OnHop(Page, hopNumber_, lastError_, lastStatus_, hop_);
    });
    if (!ran) return TStep::End;
    if (restartPending_) return TStep::Abandon;
    // Only a reply to this very echo can complete the route.
    if (lastError_ == 0 && (reply_.Address == target_.IP || EndsDiscovery(reply_))) break;
  }
  return TStep::Go;
}

TTracerThread::TStep TTracerThread::PingHops() {
  for (;;) {
    const int32_t count = hopList_.Count;
    for (int32_t i = 0; i < count; ++i) {
      if (TStep s = Check(); s != TStep::Go) return s;
      TIPEntry hop;
      hopList_.Previous(hop);
      hop_ = hop;
      hopNumber_ = hopList_.Position();
      if (hop_.IP == kNoAddress) continue;
      lastError_ = Echo(hop_.IP, TracingTtlInUse(settings_));
      if (restartPending_) return TStep::Abandon;
      const bool ran = Synchronize([this] {
        if (restartPending_ || !OnHopPing) return;
        OnHopPing(Page, hopNumber_, lastError_, reply_);
      });
      if (!ran) return TStep::End;
    }
    if (TStep s = Pause(); s != TStep::Go) return s;
  }
}

// Below 1000 ms one wait; from 1000 ms on, 500 ms slices that a restart cuts short.
TTracerThread::TStep TTracerThread::Pause() {
  const int32_t interval = std::max<int32_t>(Interval.load(), 1);
  if (interval < 1000) return Sleep(interval) ? TStep::Go : TStep::End;
  for (int32_t done = 0; done < interval; done += kSlice) {
    if (!Sleep(kSlice)) return TStep::End;
    if (restartPending_) return TStep::Abandon;
  }
  return TStep::Go;
}

}  // namespace tv

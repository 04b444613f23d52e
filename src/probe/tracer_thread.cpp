#include "tracer_thread.h"

#include <algorithm>

namespace tv {

namespace {
// A reply that ends discovery: the echo came back (from the target or, behind NAT or anycast,
// from another address), or a router says the destination cannot be reached. Each further TTL
// would only list the same answer again.
bool EndsDiscovery(const TEchoReply& r) { return r.Status == 0 || IsUnreachableStatus(r.Status); }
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
    : TProbeThread(dispatcher, clusterIndex, std::move(host), page, std::move(icmp), resolver, settings) {}

TTracerThread::~TTracerThread() = default;

void TTracerThread::Starting(bool) {
  if (OnTraceStart) OnTraceStart(Page, restartPending_.load());
}

void TTracerThread::Execute() {
  while (!Terminated()) {
    restartPending_ = false;
    // What a restart asked to forget; the last resolved target stays and is probed again.
    targets_.Clear();
    hopList_.Clear();
    if (!OpenHandle()) break;
    TStep step = ReachTarget();
    if (step == TStep::Go) step = Discover();
    if (step == TStep::Go) step = PingHops();
    CloseHandle();
    if (step == TStep::End) break;
  }
  CloseHandle();
}

TTracerThread::TStep TTracerThread::Check() {
  if (!CheckPoint()) return TStep::End;
  return restartPending_ ? TStep::Abandon : TStep::Go;
}

uint32_t TTracerThread::Echo(uint32_t ip, uint8_t ttl) {
  // A fresh reply each time: nothing of an earlier answer may pass for this one.
  reply_ = TEchoReply{};
  reply_.Status = kStatusSentinel;
  IIcmpHandle* handle = Handle();
  if (handle == nullptr) return kErrorBadHandle;
  return handle->SendEcho(ip, reply_, ttl, TracingTimeoutInUse(Settings()));
}

void TTracerThread::ResolveTarget() { lastError_ = ResolveInto(Resolver(), Host, targets_, target_); }

TTracerThread::TStep TTracerThread::ReachTarget() {
  reply_ = TEchoReply{};
  reply_.Status = kStatusSentinel;
  while (reply_.Status != 0 && reply_.Status != kStatusTimedOut) {
    if (TStep s = Check(); s != TStep::Go) return s;
    if (target_.Text.empty()) {
      ResolveTarget();
      if (restartPending_) return TStep::Abandon;
    }
    if (!target_.Text.empty()) {
      if (TStep s = Check(); s != TStep::Go) return s;
      // Without rights nothing would leave and every hop would pass for silent.
      switch (AwaitIcmpRights([this] { return restartPending_.load(); })) {
        case TPauseEnd::Done:
          break;
        case TPauseEnd::Cut:
          return TStep::Abandon;
        case TPauseEnd::Ended:
          return TStep::End;
      }
      lastError_ = Echo(target_.IP, TracingTtlInUse(Settings()));
      if (restartPending_) return TStep::Abandon;
      if (reply_.Status != 0 && reply_.Status != kStatusTimedOut) targets_.Next(target_);
    }
    if (restartPending_) return TStep::Abandon;
    if (TStep s = PauseStep(); s != TStep::Go) return s;
  }
  return TStep::Go;
}

TTracerThread::TStep TTracerThread::Discover() {
  int32_t bad = 0;
  int32_t ttl = 0;
  while (ttl < TracingTtlInUse(Settings())) {
    if (TStep s = Check(); s != TStep::Go) return s;
    if (bad == BadRouteMaxInUse(Settings())) break;
    ++ttl;
    hopNumber_ = ttl;
    const int32_t attempts = TracingAttemptsInUse(Settings());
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
      lastError_ = Echo(hop_.IP, TracingTtlInUse(Settings()));
      if (restartPending_) return TStep::Abandon;
      const bool ran = Synchronize([this] {
        if (restartPending_ || !OnHopPing) return;
        OnHopPing(Page, hopNumber_, lastError_, reply_);
      });
      if (!ran) return TStep::End;
    }
    if (TStep s = PauseStep(); s != TStep::Go) return s;
  }
}

// A restart cuts a long pause short at its next slice.
TTracerThread::TStep TTracerThread::PauseStep() {
  switch (Pause([this] { return restartPending_.load(); })) {
    case TPauseEnd::Done:
      return TStep::Go;
    case TPauseEnd::Cut:
      return TStep::Abandon;
    case TPauseEnd::Ended:
      return TStep::End;
  }
  return TStep::End;
}

}  // namespace tv

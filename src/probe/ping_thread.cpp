#include "ping_thread.h"

#include <algorithm>

namespace tv {

namespace {
constexpr int32_t kSlice = 500;
}

TPingThread::TPingThread(IDispatcher& dispatcher, int32_t clusterIndex, std::string host, int32_t page,
                         TIcmpFactory icmp, IResolver& resolver, const TProgramSettings& settings)
    : TPingWorker(dispatcher),
      ClusterIndex(clusterIndex),
      Page(page),
      Host(std::move(host)),
      icmpFactory_(std::move(icmp)),
      resolver_(resolver),
      settings_(settings) {}

TPingThread::~TPingThread() = default;

int32_t TPingThread::PauseLength(int32_t interval) {
  // A negative or zero interval from a hand-edited settings file must not make the thread spin.
  interval = std::max<int32_t>(interval, 1);
  if (interval < 1000) return interval;
  return (interval + kSlice - 1) / kSlice * kSlice;
}

void TPingThread::Starting(bool firstStart) {
  if (OnStart) OnStart(Page, firstStart);
}

void TPingThread::WakeBlocking() { handle_.Wake(); }

void TPingThread::Execute() {
  handle_.Open(icmpFactory_);
  // A termination that came before the handle existed could not wake it; see it here.
  if (!Terminated() && Resolve()) {
    while (EchoOnce() && Pause()) {
    }
  }
  handle_.Close();
}

// Repeats until an address is known. False when the thread is to end.
bool TPingThread::Resolve() {
  while (current_.Text.empty()) {
    if (!CheckPoint()) return false;
    lastError_ = ResolveInto(resolver_, Host, addresses_, current_);
    if (!CheckPoint()) return false;
    const bool ran = Synchronize([this] {
      if (OnResolved) OnResolved(Page, current_.Text, lastError_, addresses_.Entries);
    });
    if (!ran || !Pause()) return false;
  }
  return true;
}

// One echo with its two handler calls. False when the thread is to end.
bool TPingThread::EchoOnce() {
  if (!CheckPoint()) return false;
  reply_.Status = kStatusSentinel;
  if (!Synchronize([this] {
        if (OnBeforeEcho) OnBeforeEcho(Page);
      }))
    return false;
  // The page may have been stopped while the handler ran: send nothing until it starts again.
  if (!CheckPoint()) return false;
  lastError_ = SendEcho();
  if (!CheckPoint()) return false;
  if (!Synchronize([this] {
        if (OnEchoResult) OnEchoResult(Page, current_.Text, lastError_, reply_);
      }))
    return false;
  if (reply_.Status != 0) addresses_.Next(current_);
  return true;
}

uint32_t TPingThread::SendEcho() {
  const int32_t timeout = std::max<int32_t>(settings_.PingTimeout.load(), 1);
  const uint8_t ttl = std::max<uint8_t>(settings_.PingTtl.load(), 1);
  // Only this thread replaces or frees the handle, so it may be used outside the lock.
  IIcmpHandle* handle = handle_.Get();
  if (handle == nullptr) return 10009;
  return handle->SendEcho(current_.IP, reply_, ttl, timeout);
}

// Below 1000 ms one wait; from 1000 ms on, 500 ms slices. Termination ends either at once.
bool TPingThread::Pause() {
  const int32_t length = PauseLength(Interval.load());
  if (length < 1000) return Sleep(length);
  for (int32_t done = 0; done < length; done += kSlice) {
    if (!Sleep(kSlice)) return false;
  }
  return true;
}

}  // namespace tv

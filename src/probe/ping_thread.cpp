#include "ping_thread.h"

#include <algorithm>

namespace tv {

TPingThread::TPingThread(IDispatcher& dispatcher, int32_t clusterIndex, std::string host, int32_t page,
                         TIcmpFactory icmp, IResolver& resolver, const TProgramSettings& settings)
    : TProbeThread(dispatcher, clusterIndex, std::move(host), page, std::move(icmp), resolver, settings) {}

TPingThread::~TPingThread() = default;

void TPingThread::Starting(bool firstStart) {
  if (OnStart) OnStart(Page, firstStart);
}

void TPingThread::Execute() {
  // Without ICMP rights the host is not even resolved: the resolution counts as a request, and
  // no request may be counted while none can be sent.
  if (OpenHandle() && AwaitIcmpRights() == TPauseEnd::Done && Resolve()) {
    while (EchoOnce() && PauseStep()) {
    }
  }
  CloseHandle();
}

// Repeats until an address is known. False when the thread is to end.
bool TPingThread::Resolve() {
  while (current_.Text.empty()) {
    if (!CheckPoint()) return false;
    lastError_ = ResolveInto(Resolver(), Host, addresses_, current_);
    if (!CheckPoint()) return false;
    const bool ran = Synchronize([this] {
      if (OnResolved) OnResolved(Page, current_.Text, lastError_, addresses_.Entries);
    });
    if (!ran || !PauseStep()) return false;
  }
  return true;
}
// One echo with its two handler calls. False when the thread is to end.
bool TPingThread::EchoOnce() {
  if (!CheckPoint()) return false;
  // An echo that cannot leave is neither sent nor lost: the page waits for the rights instead.
  if (AwaitIcmpRights() != TPauseEnd::Done) return false;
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
  const int32_t timeout = std::max<int32_t>(Settings().PingTimeout.load(), 1);
  const uint8_t ttl = std::max<uint8_t>(Settings().PingTtl.load(), 1);
  IIcmpHandle* handle = Handle();
  if (handle == nullptr) return kErrorBadHandle;
  return handle->SendEcho(current_.IP, reply_, ttl, timeout);
}

}  // namespace tv

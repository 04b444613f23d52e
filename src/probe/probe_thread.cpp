/*
 * Holds what both probe threads need: the echo handle, opened in the worker body and woken from
 * any thread under one mutex, and the pauses between steps. The body opens the handle before
 * AwaitIcmpRights looks at it and releases it with CloseHandle.
 */
#include "probe_thread.h"

#include <algorithm>

namespace tv {

namespace {
constexpr int32_t kSlice = 500;
}

TProbeThread::TProbeThread(IDispatcher& dispatcher, int32_t clusterIndex, std::string host, int32_t page,
                           TIcmpFactory icmp, IResolver& resolver, const TProgramSettings& settings)
    : TWorkerThread(dispatcher),
      ClusterIndex(clusterIndex),
      Page(page),
      Host(std::move(host)),
      icmpFactory_(std::move(icmp)),
      resolver_(resolver),
      settings_(settings) {}

TProbeThread::~TProbeThread() = default;

int32_t TProbeThread::PauseLength(int32_t interval) {
  // A negative or zero interval from a hand-edited settings file must not make the thread spin.
  interval = std::max<int32_t>(interval, 1);
  if (interval < 1000) return interval;
  // Rounds up to whole slices: 1200 gives 1500, while 1000 stays 1000.
  return (interval + kSlice - 1) / kSlice * kSlice;
}

void TProbeThread::WakeBlocking() {
  std::lock_guard lock(handleMutex_);
  // woken_ stays set, so a handle opened after this wake is woken at once in OpenHandle.
  woken_ = true;
  if (handle_) handle_->Wake();
}

bool TProbeThread::OpenHandle() {
  if (Terminated() || !icmpFactory_) return !Terminated();
  std::unique_ptr<IIcmpHandle> opened = icmpFactory_();
  {
    std::lock_guard lock(handleMutex_);
    handle_ = std::move(opened);
    if (woken_ && handle_) handle_->Wake();
  }
  return !Terminated();
}

void TProbeThread::CloseHandle() {
  std::unique_ptr<IIcmpHandle> closing;
  {
    std::lock_guard lock(handleMutex_);
    // The handle is destroyed once the lock is released, when closing leaves this scope.
    closing = std::move(handle_);
  }
}

TProbeThread::TPauseEnd TProbeThread::Pause(const std::function<bool()>& cut) {
  const int32_t length = PauseLength(Interval.load());
  if (length < 1000) return Sleep(length) ? TPauseEnd::Done : TPauseEnd::Ended;
  for (int32_t done = 0; done < length; done += kSlice) {
    if (!Sleep(kSlice)) return TPauseEnd::Ended;
    if (cut && cut()) return TPauseEnd::Cut;
  }
  return TPauseEnd::Done;
}

TProbeThread::TPauseEnd TProbeThread::AwaitIcmpRights(const std::function<bool()>& cut) {
  // With no handle this returns Done at once; only a handle that reports missing rights holds the
  // thread here.
  while (handle_ && handle_->NotPermitted()) {
    const int32_t wait = std::max<int32_t>(IcmpRetryInterval.load(), 1);
    if (!cut) {
      if (!Sleep(wait)) return TPauseEnd::Ended;
    } else {
      for (int32_t done = 0; done < wait; done += kSlice) {
        // The last slice is shortened so the wait matches the interval: 1200 ms waits 500, 500 and
        // 200.
        if (!Sleep(std::min(kSlice, wait - done))) return TPauseEnd::Ended;
        if (cut()) return TPauseEnd::Cut;
      }
    }
    // A stopped page asks for nothing, not even a handle, until it is started again.
    if (!CheckPoint() || !OpenHandle()) return TPauseEnd::Ended;
  }
  return TPauseEnd::Done;
}

}  // namespace tv

#include "dns_thread.h"

#include "settings/program_settings.h"

namespace tv {

namespace {
constexpr int kPassPauseMs = 1000;
}

TDNSThread::TDNSThread(IDispatcher& dispatcher, THopiesInfo* hops, int32_t page, IResolver& resolver)
    : TWorkerThread(dispatcher), Page(page), hops_(hops), resolver_(resolver) {}

void TDNSThread::Restart() {
  if (!IsSuspended()) return;
  restartPending_ = true;
  Start();
}

void TDNSThread::Execute() {
  while (!Terminated()) {
    restartPending_ = false;
    while (CheckPoint()) {
      TIPEntry entry;
      int found = -1;
      if (!Synchronize([&] {
            if (hops_) found = hops_->FindUnresolved(entry, !Enabled || Enabled());
          }))
        return;
      if (restartPending_ || found < 0) break;
      std::string name;
      // A lookup cannot be interrupted: start none once the end was requested.
      if (Terminated()) return;
      if (entry.IP == kNoAddress || resolver_.ReverseLookup(entry.IP, name) != 0 || name.empty())
        name = kNoHopName;
      if (Terminated()) return;
      if (!Synchronize([&] {
            // A lookup that outlived a reset must not name whatever hop now has that number.
            if (!restartPending_ && hops_) hops_->SetDnsFor(found, entry.IP, name);
          }))
        return;
      if (restartPending_) break;
    }
    if (!Sleep(kPassPauseMs)) return;
  }
}

}  // namespace tv

#pragma once
// Names the hops of one graph page's hop list in the background: it picks the first hop whose
// name is pending, looks its address up in reverse and writes the name (or a row of hyphens)
// back on the main thread. Create it with std::make_shared; it starts suspended. The page's
// "Request DNS" switch decides whether any lookup is made.

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/icmp.h"
#include "platform/worker.h"
#include "probe/hop_list.h"

namespace tv {

// What a hop that has no name, or did not answer, is called.
inline constexpr const char* kNoHopName = "---------------";

class TDNSThread final : public TWorkerThread {
 public:
  // hops may be null (nothing is ever looked up then); it must outlive every main-thread call,
  // which the owner ensures by terminating the thread before freeing the list.
  TDNSThread(IDispatcher& dispatcher, THopiesInfo* hops, int32_t page,
             IResolver& resolver = SystemResolver());

  // Main thread. Only when suspended: abandon the current pass and resume.
  void Restart();
  bool RestartPending() const { return restartPending_.load(); }

  // Whether lookups are wanted; by default the page's "Request DNS" setting. Main thread.
  std::function<bool()> Enabled;

  const int32_t Page;

 protected:
  void Execute() override;

 private:
  THopiesInfo* const hops_;
  IResolver& resolver_;
  std::atomic<bool> restartPending_{true};
};

}  // namespace tv

#pragma once
// What the ping thread and the tracer share: the cluster and page they probe, the resolver and
// settings they read, the echo handle each opens in its own body, and the pause between steps.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/icmp.h"
#include "platform/worker.h"
#include "settings/program_settings.h"

namespace tv {

class TProbeThread : public TWorkerThread {
 public:
  const int32_t ClusterIndex;
  const int32_t Page;
  const std::string Host;

  // Pause after each step, ms. Written by the main thread at any time.
  std::atomic<int32_t> Interval{500};
  // While the system refuses ICMP for lack of rights, how long the thread waits before it asks
  // for a handle again, ms.
  std::atomic<int32_t> IcmpRetryInterval{5000};

  // The length of one pause, as the thread takes it: below 1000 ms the interval itself (at
  // least 1 ms), from 1000 ms on the interval rounded up to whole 500 ms slices.
  static int32_t PauseLength(int32_t interval);

 protected:
  TProbeThread(IDispatcher& dispatcher, int32_t clusterIndex, std::string host, int32_t page,
               TIcmpFactory icmp, IResolver& resolver, const TProgramSettings& settings);
  ~TProbeThread() override;

  // The start notification under a name of its own, so that a probe thread can keep OnStart
  // for its handler.
  void OnStart(bool firstStart) final { Starting(firstStart); }
  virtual void Starting(bool firstStart) = 0;
  void WakeBlocking() final;

  // Opens the echo handle, unless the end was requested; false when the thread is to end. The
  // factory runs outside the lock that Wake takes, so a factory that blocks never holds up the
  // main thread; a wake that came meanwhile reaches the new handle at once.
  bool OpenHandle();
  void CloseHandle();
  // The body only: it alone replaces the handle, so it may use it outside the lock.
  IIcmpHandle* Handle() const { return handle_.get(); }

  enum class TPauseEnd : uint8_t { Done, Cut, Ended };
  // Waits PauseLength(Interval): below 1000 ms in one wait, from 1000 ms on in 500 ms slices
  // after each of which `cut` may end the pause early. Termination ends either at once.
  TPauseEnd Pause(const std::function<bool()>& cut = {});

  // Sends nothing while the system refuses ICMP for lack of rights: asks for a handle again
  // after each IcmpRetryInterval until one is permitted (Done). Termination ends the wait at once
  // (Ended); with `cut`, looked at every 500 ms, the wait ends early when it turns true (Cut).
  TPauseEnd AwaitIcmpRights(const std::function<bool()>& cut = {});

  IResolver& Resolver() const { return resolver_; }
  const TProgramSettings& Settings() const { return settings_; }

 private:
  const TIcmpFactory icmpFactory_;
  IResolver& resolver_;
  const TProgramSettings& settings_;

  std::mutex handleMutex_;
  std::unique_ptr<IIcmpHandle> handle_;
  bool woken_ = false;  // under handleMutex_
};

}  // namespace tv

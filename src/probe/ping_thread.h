#pragma once
// Probes one cluster for one chart page: resolves its host once, then sends one ICMP echo per
// interval to the current address and reports every step to the cluster's handlers on the main
// thread. Create it with std::make_shared; it starts suspended. The owner calls Terminate()
// before letting go of it, which also wakes an echo in flight.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/icmp.h"
#include "platform/worker.h"
#include "probe/ip_list.h"
#include "settings/program_settings.h"

namespace tv {

namespace detail {
// Gives the start notification a name of its own, so that TPingThread can keep OnStart for
// its handler.
class TPingWorker : public TWorkerThread {
 protected:
  using TWorkerThread::TWorkerThread;
  void OnStart(bool firstStart) final { Starting(firstStart); }
  virtual void Starting(bool firstStart) = 0;
};
}  // namespace detail

class TPingThread final : public detail::TPingWorker {
 public:
  // (page, first start): on the main thread inside Start, before the worker resumes.
  using TStartHandler = std::function<void(int32_t page, bool firstStart)>;
  using TBeforeEchoHandler = std::function<void(int32_t page)>;
  using TEchoResultHandler =
      std::function<void(int32_t page, const std::string& address, uint32_t error, const TEchoReply& reply)>;
  using TResolvedHandler = std::function<void(int32_t page, const std::string& address, uint32_t error,
                                              const TIPEntryList& addresses)>;

  // Opens the real handle, in the thread that uses it.
  static TIcmpFactory DefaultIcmpFactory() {
    return [] { return CreateIcmpHandle(); };
  }

  // Resolution code reported when a resolver claims success but yields no address.
  static constexpr uint32_t kHostNotFound = tv::kHostNotFound;

  TPingThread(IDispatcher& dispatcher, int32_t clusterIndex, std::string host, int32_t page,
              TIcmpFactory icmp, IResolver& resolver, const TProgramSettings& settings);
  ~TPingThread() override;

  const int32_t ClusterIndex;
  const int32_t Page;
  const std::string Host;

  // Set by the creator on the main thread before the first Start; run on the main thread only,
  // and only when set. Their reference arguments are valid for the call only.
  TStartHandler OnStart;
  TBeforeEchoHandler OnBeforeEcho;
  TEchoResultHandler OnEchoResult;
  TResolvedHandler OnResolved;

  // Pause after each step, ms. Written by the main thread at any time.
  std::atomic<int32_t> Interval{500};

  // The length of one pause, as the thread takes it: below 1000 ms the interval itself (at
  // least 1 ms), from 1000 ms on the interval rounded up to whole 500 ms slices.
  static int32_t PauseLength(int32_t interval);

 protected:
  void Execute() override;
  void WakeBlocking() override;
  void Starting(bool firstStart) override;

 private:
  bool Resolve();
  bool EchoOnce();
  bool Pause();
  uint32_t SendEcho();

  const TIcmpFactory icmpFactory_;
  IResolver& resolver_;
  const TProgramSettings& settings_;

  // Worker-owned; the handlers read them while the worker waits for them.
  TIPEntry current_;
  TIPList addresses_;
  TEchoReply reply_;
  uint32_t lastError_ = 0;

  TEchoHandleSlot handle_;
};

}  // namespace tv

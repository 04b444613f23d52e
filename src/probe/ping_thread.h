#pragma once
// Probes one cluster for one chart page: resolves its host once, then sends one ICMP echo per
// interval to the current address and reports every step to the cluster's handlers on the main
// thread. Create it with std::make_shared; it starts suspended. The owner calls Terminate()
// before letting go of it, which also wakes an echo in flight.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/icmp.h"
#include "probe/ip_list.h"
#include "probe/probe_thread.h"
#include "settings/program_settings.h"

namespace tv {

class TPingThread final : public TProbeThread {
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

  // Set by the creator on the main thread before the first Start; run on the main thread only,
  // and only when set. Their reference arguments are valid for the call only.
  TStartHandler OnStart;
  TBeforeEchoHandler OnBeforeEcho;
  TEchoResultHandler OnEchoResult;
  TResolvedHandler OnResolved;

 protected:
  void Execute() override;
  void Starting(bool firstStart) override;

 private:
  bool Resolve();
  bool EchoOnce();
  bool PauseStep() { return Pause() != TPauseEnd::Ended; }
  uint32_t SendEcho();

  // Worker-owned; the handlers read them while the worker waits for them.
  TIPEntry current_;
  TIPList addresses_;
  TEchoReply reply_;
  uint32_t lastError_ = 0;
};

}  // namespace tv

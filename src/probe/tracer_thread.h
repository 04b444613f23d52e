#pragma once
// Traces the route to a cluster on one graph page: waits until the cluster answers (or times
// out), discovers the hops with growing TTL, then pings every hop found, round after round.
// Create it with std::make_shared; it starts suspended. The owner calls Terminate() before
// letting go of it, which also wakes an echo in flight.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/icmp.h"
#include "probe/ip_list.h"
#include "probe/probe_thread.h"
#include "settings/program_settings.h"

namespace tv {

// The tracing settings as the tracer uses them: a hand-edited settings file may hold values the
// options grid never produces, and none of them may fake a hop or stall the trace.
int32_t TracingTimeoutInUse(const TProgramSettings& s);   // >= 1 ms
uint8_t TracingTtlInUse(const TProgramSettings& s);       // >= 1
int32_t TracingAttemptsInUse(const TProgramSettings& s);  // >= 1
int32_t BadRouteMaxInUse(const TProgramSettings& s);      // >= 0; 0 = no hops

class TTracerThread final : public TProbeThread {
 public:
  using TTraceStartHandler = std::function<void(int32_t page, bool restartPending)>;
  using THopHandler = std::function<void(int32_t page, int32_t hopNumber, uint32_t error, uint32_t status,
                                         const TIPEntry& hop)>;
  using THopPingHandler =
      std::function<void(int32_t page, int32_t hopNumber, uint32_t error, const TEchoReply& reply)>;

  TTracerThread(IDispatcher& dispatcher, int32_t clusterIndex, std::string host, int32_t page,
                TIcmpFactory icmp, IResolver& resolver, const TProgramSettings& settings);
  ~TTracerThread() override;

  // Set by the creator before the first Start; run on the main thread only, and only when set.
  // OnHop and OnHopPing never run once a restart was requested, until the next run begins.
  TTraceStartHandler OnTraceStart;
  THopHandler OnHop;
  THopPingHandler OnHopPing;

  // Main thread. Abandons the current run at its next check; the next run starts with empty
  // target and hop lists (the tracer clears them itself, never under its own feet).
  void Restart() {
    ++restartsAsked_;
    restartPending_ = true;
  }
  bool RestartPending() const { return restartPending_.load(); }
  // How often a restart was asked for; the flag itself is taken back by the thread at its next check.
  int RestartsAsked() const { return restartsAsked_.load(); }

 protected:
  void Execute() override;
  void Starting(bool firstStart) override;

 private:
  enum class TStep { Go, Abandon, End };
  TStep ReachTarget();
  TStep Discover();
  TStep PingHops();
  TStep PauseStep();
  TStep Check();
  uint32_t Echo(uint32_t ip, uint8_t ttl);
  void ResolveTarget();

  std::atomic<bool> restartPending_{true};
  std::atomic<int> restartsAsked_{0};

  // Worker-owned; the handlers read them while the worker waits for them.
  TEchoReply reply_;
  uint32_t lastStatus_ = kStatusSentinel;
  uint32_t lastError_ = 0;
  int32_t hopNumber_ = 0;
  TIPEntry target_;
  TIPEntry hop_;
  TIPList targets_;
  TIPList hopList_;
};

}  // namespace tv

#pragma once
// One probed server cluster with everything it owns on the six chart pages: statistics, chart
// series, ping threads, and on graph pages 1..5 its hop list, tracer and hop-name thread. Its
// handlers run on the main thread and turn every resolution and echo into statistics, chart
// points, message rows and the texts of the cluster's tree nodes.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "platform/icmp.h"
#include "probe/dns_thread.h"
#include "probe/hop_list.h"
#include "probe/online.h"
#include "probe/ping_info.h"
#include "probe/ping_thread.h"
#include "probe/tables.h"
#include "probe/tracer_thread.h"
#include "probe/views.h"
#include "settings/program_settings.h"

namespace tv {

// Colours of the jump markers, 0x00BBGGRR.
inline constexpr TColor kJumpUpColor = 0x78FFFF;    // light yellow
inline constexpr TColor kJumpDownColor = 0xA0FFA0;  // light green
inline constexpr int kJumpThresholdMs = 5;

// The chart series of a cluster on one page; any of them may be absent (page 0 has only the
// ping and label series).
struct TPlotterSeries {
  bool Visible = false;
  bool LabelsOn = true;
  std::unique_ptr<ISeries> PingSeries;
  std::unique_ptr<ISeries> CursorSeries;
  std::unique_ptr<ISeries> LabelSeries;
  std::unique_ptr<ISeries> EventSeries;

  void SetVisible(bool v);
  void SetLabelVisible(bool v);
  void Clear();
};

class TCluster {
 public:
  // hooks and messages may be null (headless use); clock gives "now".
  TCluster(int32_t index, IMainWindowHooks* hooks, TMessInfo* messages, const TProgramSettings& settings,
           std::function<TDateTime()> clock = Now);
  // Ends and joins every thread of the cluster (see JoinWorkers); calls they still had queued
  // never run.
  ~TCluster();
  TCluster(const TCluster&) = delete;
  TCluster& operator=(const TCluster&) = delete;

  const int32_t Index;
  std::string Name;
  std::string Api;
  std::string Place;
  std::string Address;
  // Indexed by page 0..5; the hop lists, tracers and hop-name threads exist on pages 1..5.
  std::array<std::unique_ptr<TPingInfo>, kPageCount> PingInfo;
  std::array<TPlotterSeries, kPageCount> Series;
  std::array<std::shared_ptr<TPingThread>, kPageCount> PingThreads;
  std::array<std::unique_ptr<THopiesInfo>, kPageCount> HopLists;
  std::array<std::shared_ptr<TTracerThread>, kPageCount> Tracers;
  std::array<std::shared_ptr<TDNSThread>, kPageCount> DnsThreads;
  std::array<ITreeNode*, kPageCount> TreeNodes{};  // set by the main window; not owned
  IOnlineCounts* Online = nullptr;                 // shared; not owned

  void SetName(const std::string& name);
  // Keeps children 0..2 of the page's node.
  void ClearTreeNode(int32_t page);

  // Ping-thread handlers.
  void OnPingStart(int32_t page, bool firstStart);
  void OnResolved(int32_t page, const std::string& address, uint32_t error, const TIPEntryList& addresses);
  void OnBeforeEcho(int32_t page);
  void OnEchoResult(int32_t page, const std::string& address, uint32_t error, const TEchoReply& reply);
  // Tracer handlers.
  void OnTraceStart(int32_t page, bool restartPending);
  void OnHop(int32_t page, int32_t hopNumber, uint32_t error, uint32_t status, const TIPEntry& hop);
  void OnHopPing(int32_t page, int32_t hopNumber, uint32_t error, const TEchoReply& reply);

  // Adds every thread of the cluster to `out`, so that an owner of many clusters can end them
  // all within one time limit before it lets them go.
  void CollectWorkers(std::vector<std::shared_ptr<TWorkerThread>>& out) const;

  // Binds the handlers of the page's threads to this cluster.
  void WirePingThread(int32_t page);
  void WireTracer(int32_t page);

 private:
  bool ValidPage(int32_t page) const { return page >= 0 && page < kPageCount; }
  void FollowAxis(int32_t page, TDateTime now);
  void MarkNode(int32_t page, bool failed);
  void UpdateNodeLines(int32_t page);

  IMainWindowHooks* hooks_;
  TMessInfo* messages_;
  const TProgramSettings& settings_;
  std::function<TDateTime()> clock_;
};

// "NAME: text" of a failed hop echo: the call's error when no reply was written, else the
// reply status (with the tracing time-out after the text of a time-out).
std::string HopFailureText(uint32_t error, uint32_t status);
// The status text of a hop found by the tracer: "OK" for an answer (a router's included).
std::string HopStatusText(uint32_t error, uint32_t status);

}  // namespace tv

/*
 * Holds a cluster's state for each of the chart pages and turns callbacks from its threads into
 * statistics, chart points, message rows and tree-node texts, all on the main thread. The factory
 * wires the threads to the handlers through WirePingThread and WireTracer. A ping run reports in
 * order: OnPingStart, OnResolved, OnBeforeEcho (which sets EchoPending and counts a request), then
 * OnEchoResult (which consumes EchoPending). A tracer reports through OnTraceStart, OnHop and
 * OnHopPing into the page's hop list. The destructor collects every thread of every page and ends
 * them together under one time limit.
 */
#include "cluster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "probe/probe_texts.h"

namespace tv {

namespace {

// Child indices of a page's tree node; ClearTreeNode keeps children 0..2, so everything from
// kPingLine on can be rebuilt.
constexpr int kAddressLine = 2;
constexpr int kPingLine = 3;
constexpr int kHopLine = 4;
constexpr int kErrorLine = 5;

// The child line `index`: appended while the node has at most `index` children, else rewritten.
void PutLine(ITreeNode& node, int index, const std::string& text) {
  // AddChild appends at the end, so lines must be written in ascending index order: with 3
  // children, PutLine for index 4 would land at position 3.
  if (node.ChildCount() <= index) {
    node.AddChild(text);
  } else {
    node.SetChildText(index, text);
  }
}

}  // namespace

void TPlotterSeries::SetVisible(bool v) {
  if (v == Visible) return;
  if (PingSeries) PingSeries->SetActive(v);
  if (CursorSeries) CursorSeries->SetActive(v);
  if (EventSeries) EventSeries->SetActive(v);
  // Labels appear only when both the holder is visible and labels are on.
  if (LabelSeries) LabelSeries->SetActive(v && LabelsOn);
  Visible = v;
}

void TPlotterSeries::SetLabelVisible(bool v) {
  if (v == LabelsOn) return;
  if (LabelSeries) LabelSeries->SetActive(v && Visible);
  LabelsOn = v;
}

void TPlotterSeries::Clear() {
  // Only the points are cleared; Visible and LabelsOn keep their values.
  for (auto* s : {PingSeries.get(), CursorSeries.get(), LabelSeries.get(), EventSeries.get()}) {
    if (s) s->Clear();
  }
}

std::string HopFailureText(uint32_t error, uint32_t status) {
  // The time-out comes from the program-wide ProgramSettings.
  const int32_t timeout = TracingTimeoutInUse(ProgramSettings);
  // kStatusSentinel means no reply was written, so the echo call's error is named; otherwise the
  // reply status is named.
  const TCodeTexts t = status == kStatusSentinel ? CodeTexts(error, kKindEchoCall, timeout)
                                                 : CodeTexts(status, kKindReply, timeout);
  return t.Name + ": " + t.Text;
}

std::string HopStatusText(uint32_t error, uint32_t status) {
  // A TTL-expired answer is what a tracer gets from an intermediate router, so it counts as OK as
  // well.
  if (status == 0 || IsTtlExpiredStatus(status)) return "OK";
  return HopFailureText(error, status);
}

TCluster::TCluster(int32_t index, IMainWindowHooks* hooks, TMessInfo* messages,
                   const TProgramSettings& settings, std::function<TDateTime()> clock)
    : Index(index),
      hooks_(hooks),
      messages_(messages),
      settings_(settings),
      clock_(clock ? std::move(clock) : std::function<TDateTime()>(Now)) {
  for (int32_t p = 0; p < kPageCount; ++p) {
    TPingInfoHandler onSample, onChanged;
    // Without hooks, both handlers stay empty.
    if (hooks_) {
      onSample = [h = hooks_](int32_t i, int32_t pg) { h->OnPingResult(i, pg); };
      onChanged = [h = hooks_](int32_t i, int32_t pg) { h->ShowPingCounters(i, pg); };
    }
    PingInfo[p] = std::make_unique<TPingInfo>(index, nullptr, onSample, onChanged, p, settings_);
    // Shares the cluster's clock, so statistics and chart points carry the same time.
    PingInfo[p]->Clock = clock_;
    // Page 0 gets no hop list; the hop list takes the page's tracer list from the hooks, or null.
    if (p >= 1) HopLists[p] = std::make_unique<THopiesInfo>(hooks_ ? hooks_->PageTracerList(p) : nullptr);
  }
}

TCluster::~TCluster() {
  Online = nullptr;
  // Termination wakes a stopped thread so that its body can end, cancels the main-thread call it
  // may be waiting for, and aborts a blocking echo.
  std::vector<std::shared_ptr<TWorkerThread>> workers;
  CollectWorkers(workers);
  // Every page's threads are ended together under one limit, as CollectWorkers gathers them all.
  JoinWorkers(workers, kWorkerJoinLimit, "cluster");
  TreeNodes.fill(nullptr);
}

void TCluster::CollectWorkers(std::vector<std::shared_ptr<TWorkerThread>>& out) const {
  // Page 0 has no tracer or DNS thread, so those null entries are skipped.
  for (int32_t p = 0; p < kPageCount; ++p) {
    if (PingThreads[p]) out.push_back(PingThreads[p]);
    if (Tracers[p]) out.push_back(Tracers[p]);
    if (DnsThreads[p]) out.push_back(DnsThreads[p]);
  }
}

void TCluster::WirePingThread(int32_t page) {
  auto& t = PingThreads[page];
  if (!t) return;
  // The handlers capture a raw this; the destructor's termination cancels any call still pending,
  // which keeps them from running after the cluster is gone.
  t->OnStart = [this](int32_t pg, bool first) { OnPingStart(pg, first); };
  t->OnResolved = [this](int32_t pg, const std::string& a, uint32_t e, const TIPEntryList& l) {
    OnResolved(pg, a, e, l);
  };
  t->OnBeforeEcho = [this](int32_t pg) { OnBeforeEcho(pg); };
  t->OnEchoResult = [this](int32_t pg, const std::string& a, uint32_t e, const TEchoReply& r) {
    OnEchoResult(pg, a, e, r);
  };
}

void TCluster::WireTracer(int32_t page) {
  auto& t = Tracers[page];
  if (!t) return;
  t->OnTraceStart = [this](int32_t pg, bool pending) { OnTraceStart(pg, pending); };
  t->OnHop = [this](int32_t pg, int32_t n, uint32_t e, uint32_t s, const TIPEntry& h) {
    OnHop(pg, n, e, s, h);
  };
  t->OnHopPing = [this](int32_t pg, int32_t n, uint32_t e, const TEchoReply& r) { OnHopPing(pg, n, e, r); };
}

void TCluster::SetName(const std::string& name) {
  Name = name;
  for (auto& info : PingInfo) info->Name = name;
}

void TCluster::ClearTreeNode(int32_t page) {
  if (!ValidPage(page) || !TreeNodes[page]) return;
  ITreeNode& node = *TreeNodes[page];
  // Deletes from the end, so the indices still to be deleted stay valid: with 6 children it
  // deletes 5, 4 and then 3.
  for (int i = node.ChildCount() - 1; i >= 3; --i) node.DeleteChild(i);
}

void TCluster::FollowAxis(int32_t page, TDateTime now) {
  IChartAxis* axis = hooks_ ? hooks_->PageBottomAxis(page) : nullptr;
  if (!axis) return;
  // Keeps the right edge one second past now and shifts both ends by the same amount, so the span
  // stays: with 100..160 and t 165, the axis becomes 105..165.
  const double t = now + kOneSecond;
  const double max = axis->Maximum();
  if (max < t) axis->SetMinMax(axis->Minimum() + (t - max), t);
}

void TCluster::MarkNode(int32_t page, bool failed) {
  ITreeNode* node = TreeNodes[page];
  if (!node) return;
  // A failure appends " (?)" to the name; the node is rewritten only when its text changes.
  const std::string text = failed ? Name + " (?)" : Name;
  if (node->Text() != text) node->SetText(text);
}

void TCluster::OnPingStart(int32_t page, bool firstStart) {
  if (!ValidPage(page)) return;
  TPingInfo& info = *PingInfo[page];
  if (info.EchoPending) {
    // An echo was out when the page stopped; its result comes after this start and belongs to
    // the stopped run, so it is dropped like one that outlived a reset, and its request with it.
    info.EchoPending = false;
    info.AddSent(-1);
  }
  // On the first start there is no earlier line to break.
  if (firstStart) return;
  // The lines break over the time the page was stopped.
  const TDateTime now = clock_();
  TPlotterSeries& s = Series[page];
  // Null points at now make the gap.
  if (s.PingSeries) s.PingSeries->AddNull(now, 0);
  if (s.EventSeries) s.EventSeries->AddNull(now, 0);
}

void TCluster::OnResolved(int32_t page, const std::string& address, uint32_t error,
                          const TIPEntryList& addresses) {
  if (!ValidPage(page)) return;
  const TDateTime now = clock_();
  TPingInfo& info = *PingInfo[page];
  TPlotterSeries& s = Series[page];
  info.AddSent(1);  // every resolution attempt counts as a request
  std::string line;
  // An empty address means the resolution failed.
  if (!address.empty()) {
    MarkNode(page, false);
    if (addresses.empty()) {
      line = address;
    } else {
      for (size_t i = 0; i < addresses.size(); ++i) line += (i ? ", " : "") + addresses[i].Text;
    }
  } else {
    // Only page 0 writes message rows.
    if (page == 0 && messages_) messages_->Add(Index, error, kKindResolve, now, "");
    line = "IP not found";
    MarkNode(page, true);
    // The failure counts as a loss and is plotted at the ping time-out value.
    info.AddLoss(1);
    const int32_t timeout = info.PingTimeout();
    if (s.EventSeries) s.EventSeries->Add(now, timeout);
    if (s.PingSeries) {
      s.PingSeries->Add(now, timeout);
      FollowAxis(page, now);
    }
  }
  if (ITreeNode* node = TreeNodes[page]) {
    // Appended while the node has fewer than three children, which puts it at kAddressLine when
    // children 0 and 1 exist; later results rewrite that line.
    if (node->ChildCount() < 3) {
      node->AddChild(line);
    } else {
      node->SetChildText(kAddressLine, line);
    }
  }
}

void TCluster::OnBeforeEcho(int32_t page) {
  if (!ValidPage(page)) return;
  // The request is counted before the echo goes out; OnEchoResult or OnPingStart clears the flag.
  PingInfo[page]->EchoPending = true;
  PingInfo[page]->AddSent(1);
}

void TCluster::OnEchoResult(int32_t page, const std::string& address, uint32_t error,
                            const TEchoReply& reply) {
  if (!ValidPage(page)) return;
  TPingInfo& info = *PingInfo[page];
  // The statistics were reset after this echo was counted: it belongs to the old measurement.
  if (!info.EchoPending) return;
  info.EchoPending = false;
  const TDateTime now = clock_();
  TPlotterSeries& s = Series[page];
  const int32_t timeout = info.PingTimeout();
  ISeries* ping = s.PingSeries.get();
  ISeries* event = s.EventSeries.get();
  // Gives the x of the last real ping point; false when there is no ping series, it is empty, or
  // it ends in a null gap.
  auto pingTail = [&](double& x0) {
    if (!ping || ping->Count() == 0 || ping->LastIsNull()) return false;
    x0 = ping->LastX();
    return true;
  };

  if (reply.Status != 0) {
    if (page == 0 && messages_) {
      if (reply.Status == kStatusSentinel) {
        messages_->Add(Index, error, kKindEchoCall, now, address);
      } else {
        messages_->Add(Index, reply.Status, kKindReply, now, address);
      }
    }
    MarkNode(page, true);
    // A failed echo is shown as taking the full time-out.
    info.LastPing = timeout;
    info.AddLoss(1);
    // Cursor and label are cleared, so no stale current value stays shown.
    if (s.CursorSeries && s.CursorSeries->Count() > 0) s.CursorSeries->Clear();
    if (s.LabelSeries && s.LabelSeries->Count() > 0) s.LabelSeries->Clear();
    if (event) {
      double x0 = 0;
      if (pingTail(x0) && (event->Count() == 0 || event->LastX() > x0)) event->Add(x0, timeout);
      event->Add(now, timeout);
    }
    if (ping) ping->Add(now, timeout);
  } else {
    MarkNode(page, false);
    // Clamped to the time-out: an RTT of 1200 with a time-out of 1000 gives 1000.
    const int32_t rtt =
        static_cast<int32_t>(std::min<uint32_t>(reply.RoundTripTime, static_cast<uint32_t>(timeout)));
    // -1 when there is no data yet, which turns off the jump comparison below.
    const int32_t prev = info.HasData ? info.LastPing : -1;
    // Before the sample, so that its log line carries the fresh count.
    if (!Api.empty() && Online) info.SetOnline(Online->OnlineCount(Api));
    info.AddSample(rtt, reply.Ttl, now);
    if (ping) ping->Add(now, rtt);
    if (s.CursorSeries) {
      s.CursorSeries->Clear();
      s.CursorSeries->Add(now, rtt);
      // Two points at the same x draw the cursor as a vertical mark from rtt down to 0.
      s.CursorSeries->Add(now, 0);
    }
    if (s.LabelSeries && s.LabelSeries->Active()) {
      s.LabelSeries->Clear();
      s.LabelSeries->Add(now, rtt);
    }
    if (event) {
      // A jump is a change of more than 5 ms: from 40 to 48 the jump-up colour is used; from 40 to
      // 43 a plain 0 point is added.
      if (prev < 0 || std::abs(rtt - prev) <= kJumpThresholdMs) {
        event->Add(now, 0);
      } else {
        const TColor color = rtt > prev ? kJumpUpColor : kJumpDownColor;
        double x0 = 0;
        if (pingTail(x0) && (event->Count() == 0 || event->LastX() > x0)) event->Add(x0, prev, color);
        event->Add(now, rtt, color);
      }
    }
  }
  if (ping) FollowAxis(page, now);
  // The node lines are refreshed only for the page on show.
  if (TreeNodes[page] && hooks_ && page == hooks_->ActivePage()) UpdateNodeLines(page);
}

void TCluster::UpdateNodeLines(int32_t page) {
  ITreeNode& node = *TreeNodes[page];
  const TPingInfo& info = *PingInfo[page];
  char buf[96];
  if (info.HasData) {
    std::snprintf(buf, sizeof buf, "Ping: %d-%d(%d) ms", info.MinPing, info.MaxPing,
                  static_cast<int>(std::nearbyint(info.Average)));
    PutLine(node, kPingLine, buf);
    PutLine(node, kHopLine, "Hops: " + std::to_string(info.Hops));
  } else {
    PutLine(node, kPingLine, "Ping: None");
    PutLine(node, kHopLine, "Hops: None");
  }
  PutLine(node, kErrorLine, "Errors: " + std::to_string(info.Lost));
}

void TCluster::OnTraceStart(int32_t page, bool) {
  // The restart flag is not used; every trace start rebuilds the list.
  if (ValidPage(page) && HopLists[page]) HopLists[page]->Rebuild();
}

void TCluster::OnHop(int32_t page, int32_t hopNumber, uint32_t error, uint32_t status, const TIPEntry& hop) {
  if (!ValidPage(page) || !HopLists[page]) return;
  THopiesInfo& hops = *HopLists[page];
  // A hop number at or below the count is taken as already listed: with 3 hops, hop 3 is ignored
  // and hop 4 is added.
  if (hops.Count() >= hopNumber) return;
  // The middle field is "-" for a hop whose text is "-", and "?" otherwise.
  hops.Add(hop, hop.Text != "-" ? "?" : "-", HopStatusText(error, status));
}

void TCluster::OnHopPing(int32_t page, int32_t hopNumber, uint32_t error, const TEchoReply& reply) {
  if (!ValidPage(page) || !HopLists[page]) return;
  THopiesInfo& hops = *HopLists[page];
  if (reply.Status == 0) {
    const int32_t rtt = static_cast<int32_t>(
        std::min<uint32_t>(reply.RoundTripTime, static_cast<uint32_t>(TracingTimeoutInUse(settings_))));
    hops.UpdatePing(hopNumber, rtt, "OK");
  } else {
    // -1 marks a failed hop ping.
    hops.UpdatePing(hopNumber, -1, HopFailureText(error, reply.Status));
  }
}

}  // namespace tv

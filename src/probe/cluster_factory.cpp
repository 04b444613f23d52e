/*
 * Builds one cluster per list entry, in list order, each with chart series made by the hooks and
 * with its threads wired to its handlers. All threads of all clusters share one dispatcher, one
 * ICMP factory and one resolver; the default ICMP handle and the system resolver are used when the
 * environment gives none. A dispatcher is required and the settings are dereferenced, so both must
 * be set. The threads are only created here and stay suspended until started.
 */
#include "cluster_factory.h"

#include <stdexcept>

namespace tv {

std::vector<std::unique_ptr<TCluster>> CreateClusters(const TClusterList& list,
                                                      const TProbeEnvironment& env) {
  // Thrown before any cluster is built.
  if (!env.Dispatcher) throw std::invalid_argument("CreateClusters needs a dispatcher");
  const TIcmpFactory icmp = env.Icmp ? env.Icmp : TIcmpFactory([] { return CreateIcmpHandle(); });
  // One resolver reference is shared by every thread of every cluster.
  IResolver& resolver = env.Resolver ? *env.Resolver : SystemResolver();
  std::vector<std::unique_ptr<TCluster>> clusters;
  clusters.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const TClusterEntry& e = list[i];
    const int32_t index = static_cast<int32_t>(i);
    auto c = std::make_unique<TCluster>(index, env.Hooks, env.Messages, *env.Settings, env.Clock);
    c->SetName(e.Name);
    c->Api = e.Api;
    c->Place = e.Place;
    c->Address = e.Address;
    c->Online = env.Online;
    for (int32_t p = 0; p < kPageCount; ++p) {
      TPlotterSeries& s = c->Series[p];
      // Without hooks the series stay null, and SetVisible then only changes the flag.
      if (env.Hooks) {
        const TColor color = e.Color[p];
        s.PingSeries = env.Hooks->CreateSeries(p, TSeriesRole::Ping, index, e.Name, color);
        s.LabelSeries = env.Hooks->CreateSeries(p, TSeriesRole::Label, index, e.Name, color);
        // Page 0 gets only the ping and label series.
        if (p > 0) {
          s.CursorSeries = env.Hooks->CreateSeries(p, TSeriesRole::Cursor, index, e.Name, color);
          s.EventSeries = env.Hooks->CreateSeries(p, TSeriesRole::Event, index, e.Name, color);
        }
      }
      // A new holder counts as hidden; its series must agree, whatever the template showed.
      for (auto* series :
           {s.PingSeries.get(), s.LabelSeries.get(), s.CursorSeries.get(), s.EventSeries.get()}) {
        if (series) series->SetActive(false);
      }
      // Visible starts false, so SetVisible(false) returns early; the loop above is what makes the
      // series inactive in that case.
      s.SetVisible(e.Visible[p]);

      c->PingThreads[p] =
          std::make_shared<TPingThread>(*env.Dispatcher, index, e.Address, p, icmp, resolver, *env.Settings);
      c->WirePingThread(p);
      if (p > 0) {
        c->Tracers[p] = std::make_shared<TTracerThread>(*env.Dispatcher, index, e.Address, p, icmp, resolver,
                                                        *env.Settings);
        c->WireTracer(p);
        // The DNS thread gets a raw pointer to the hop list the cluster made for this page.
        c->DnsThreads[p] = std::make_shared<TDNSThread>(*env.Dispatcher, c->HopLists[p].get(), p, resolver);
        // The atomic is read on every call, so a change to the setting applies without rebuilding;
        // the settings object must outlive the thread.
        c->DnsThreads[p]->Enabled = [settings = env.Settings, p] { return settings->TracerGetDns[p].load(); };
      }
    }
    clusters.push_back(std::move(c));
  }
  return clusters;
}

}  // namespace tv

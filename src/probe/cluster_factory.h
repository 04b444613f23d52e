#pragma once
// Builds the clusters of the catalogue: for each entry a TCluster with its series on the six
// pages (hidden except where the entry shows them) and its suspended probe threads, bound to
// the cluster's handlers. The clusters' positions are their indexes.

#include <functional>
#include <memory>
#include <vector>

#include "platform/dispatcher.h"
#include "platform/icmp.h"
#include "probe/cluster.h"
#include "settings/cluster_catalogue.h"

namespace tv {

struct TProbeEnvironment {
  IDispatcher* Dispatcher = nullptr;           // required: the main thread's dispatcher
  IMainWindowHooks* Hooks = nullptr;           // series, axes, hop views and the two callbacks; may be null
  TMessInfo* Messages = nullptr;               // the overall page's error list; may be null
  IOnlineCounts* Online = nullptr;             // the shared online counts; may be null
  TIcmpFactory Icmp;                           // empty: the real ICMP handle
  IResolver* Resolver = nullptr;               // null: the system resolver
  std::function<TDateTime()> Clock;            // empty: the local clock
  const TProgramSettings* Settings = nullptr;  // required: the values the workers read
};

std::vector<std::unique_ptr<TCluster>> CreateClusters(const TClusterList& list, const TProbeEnvironment& env);

}  // namespace tv

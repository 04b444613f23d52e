/*
 * Keeps resolved addresses in a list whose cursor wraps at both ends, and fills the list from a
 * resolver, trying the second lookup only when the first reports success yet yields nothing.
 */
#include "ip_list.h"

namespace tv {

void TIPList::Assign(const TIPEntryList& entries) {
  Entries = entries;
  Count = static_cast<int32_t>(Entries.size());
  Index = 0;
}

void TIPList::Current(TIPEntry& out) const {
  if (Count <= 0) return;
  out = Entries[static_cast<size_t>(Index)];
}

void TIPList::Next(TIPEntry& out) {
  if (Count <= 0) return;
  // With three entries and Index 2, Next wraps to 0; a single entry keeps Index 0.
  if (Count != 1) Index = Index + 1 >= Count ? 0 : Index + 1;
  out = Entries[static_cast<size_t>(Index)];
}

void TIPList::Previous(TIPEntry& out) {
  if (Count <= 0) return;
  if (Count != 1) Index = Index <= 0 ? Count - 1 : Index - 1;
  out = Entries[static_cast<size_t>(Index)];
}

void TIPList::Add(const TIPEntry& entry) {
  Entries.push_back(entry);
  ++Count;
}

void TIPList::Clear() {
  Entries.clear();
  Count = 0;
  Index = 0;
}

uint32_t ResolveInto(IResolver& resolver, const std::string& host, TIPList& list, TIPEntry& current) {
  TIPEntryList entries;
  uint32_t error = resolver.ResolveHostByAddrInfo(host, entries);
  list.Assign(entries);
  list.Current(current);
  // Current leaves current unchanged on an empty list, so an empty Text here reads as no address
  // only when current came in empty.
  if (current.Text.empty() && error == 0) {
    entries.clear();
    error = resolver.ResolveHostByName(host, entries);
    list.Assign(entries);
    list.Current(current);
  }
  // Both resolvers claiming success without an address must not pass for a resolved host.
  if (current.Text.empty() && error == 0) error = kHostNotFound;
  return error;
}

}  // namespace tv

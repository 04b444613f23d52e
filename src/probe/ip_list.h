#pragma once
// Resolved addresses with a round-robin cursor, used by the ping thread and the tracer.

#include <cstdint>
#include <string>

#include "platform/icmp.h"

namespace tv {

class TIPList {
 public:
  TIPEntryList Entries;
  int32_t Count = 0;
  int32_t Index = 0;  // 0-based cursor

  void Assign(const TIPEntryList& entries);
  // 1-based position of the cursor, 0 for an empty list.
  int32_t Position() const { return Count <= 0 ? 0 : Index + 1; }
  // The out value is left unchanged on an empty list, for these three.
  void Current(TIPEntry& out) const;
  void Next(TIPEntry& out);
  void Previous(TIPEntry& out);
  void Add(const TIPEntry& entry);
  void Clear();
};

// Resolves host into list (the address-info lookup first, the older host lookup when that one
// succeeded without an address) and sets current to the list's current entry. Returns the
// resolution error, which is never 0 when no address came back.
uint32_t ResolveInto(IResolver& resolver, const std::string& host, TIPList& list, TIPEntry& current);

}  // namespace tv

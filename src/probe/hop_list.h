#pragma once
// The hop rows of one graph page's route and the hop list view they drive (columns "Hop",
// "IP", "DNS", "Ping", "Status"). Main thread only: the tracer and the name lookup reach it
// through main-thread calls.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/icmp.h"
#include "probe/views.h"

namespace tv {

struct THopRow {
  TIPEntry Entry;
  std::string Dns;
  std::string Status;
  int32_t LastPing = -1;  // -1 = none yet
  int32_t MinPing = 0;
  int32_t MaxPing = 0;
};

// "?" before the first answer, else "min-max(last) ms".
std::string HopPingText(const THopRow& row);

class THopiesInfo {
 public:
  // View columns after the caption.
  enum Column { kColIp = 1, kColDns = 2, kColPing = 3, kColStatus = 4 };

  explicit THopiesInfo(IListView* view);

  void Add(const TIPEntry& entry, const std::string& dns, const std::string& status);
  void Rebuild();
  void Clear();
  // rtt -1 keeps the minimum and maximum.
  void UpdatePing(int number, int32_t rtt, const std::string& status);
  void SetDns(int number, const std::string& name);
  // Writes the name only while row `number` still holds the address that was looked up: a
  // lookup that outlived a reset must not name another hop.
  bool SetDnsFor(int number, uint32_t ip, const std::string& name);
  // The first row whose name is pending ("" or "?"): its entry and 1-based number; -1 for none.
  int FindUnresolved(TIPEntry& entry, bool enabled) const;

  int Count() const { return static_cast<int>(rows_.size()); }
  const std::vector<THopRow>& Rows() const { return rows_; }
  IListView* View() const { return view_; }

 private:
  std::vector<THopRow> rows_;
  IListView* view_;
};

}  // namespace tv

/*
 * Keeps the rows of a page's hop list, numbered from 1, and mirrors each change into the list view
 * when there is one. The DNS thread asks FindUnresolved for the first row still unnamed and writes
 * its result back with SetDnsFor, which first checks that the row still has the same address.
 */
#include "hop_list.h"

#include <algorithm>

#include "settings/program_settings.h"

namespace tv {

std::string HopPingText(const THopRow& row) {
  // A last ping of -1 shows as "?"; otherwise min 12, max 30 and last 18 give "12-30(18) ms".
  if (row.LastPing == -1) return "?";
  return std::to_string(row.MinPing) + "-" + std::to_string(row.MaxPing) + "(" +
         std::to_string(row.LastPing) + ") ms";
}

THopiesInfo::THopiesInfo(IListView* view) : view_(view) {}

void THopiesInfo::Add(const TIPEntry& entry, const std::string& dns, const std::string& status) {
  THopRow row;
  row.Entry = entry;
  row.Dns = dns;
  row.Status = status;
  // Starting at the tracing timeout lets the first reply's std::min take its place.
  row.MinPing = ProgramSettings.TracingTimeout.load();
  rows_.push_back(row);
  if (!view_) return;
  view_->BeginUpdate();
  view_->AddItem(std::to_string(Count()), {entry.Text, dns, "?", status}, -1);
  view_->MakeVisible(view_->Count() - 1);
  view_->EndUpdate();
}

void THopiesInfo::Rebuild() {
  if (!view_) return;
  view_->BeginUpdate();
  view_->Clear();
  for (size_t i = 0; i < rows_.size(); ++i) {
    const THopRow& r = rows_[i];
    view_->AddItem(std::to_string(i + 1), {r.Entry.Text, r.Dns, HopPingText(r), r.Status}, -1);
  }
  if (view_->Count() > 0) view_->MakeVisible(view_->Count() - 1);
  view_->EndUpdate();
}

void THopiesInfo::Clear() {
  rows_.clear();
  if (view_) view_->Clear();
}

void THopiesInfo::UpdatePing(int number, int32_t rtt, const std::string& status) {
  if (number < 1 || number > Count()) return;
  THopRow& r = rows_[static_cast<size_t>(number - 1)];
  // A negative rtt leaves the range alone but still becomes the last ping.
  if (rtt >= 0) {
    r.MinPing = std::min(r.MinPing, rtt);
    r.MaxPing = std::max(r.MaxPing, rtt);
  }
  r.LastPing = rtt;
  r.Status = status;
  // The view may hold fewer rows than the list; cells are set only for rows it has.
  if (view_ && view_->Count() >= number) {
    view_->SetCell(number - 1, kColPing, HopPingText(r));
    view_->SetCell(number - 1, kColStatus, r.Status);
  }
}

void THopiesInfo::SetDns(int number, const std::string& name) {
  if (number < 1 || number > Count()) return;
  rows_[static_cast<size_t>(number - 1)].Dns = name;
  if (view_ && view_->Count() >= number) view_->SetCell(number - 1, kColDns, name);
}

bool THopiesInfo::SetDnsFor(int number, uint32_t ip, const std::string& name) {
  // A row that now holds another address keeps its name and gets no stale lookup result.
  if (number < 1 || number > Count() || rows_[static_cast<size_t>(number - 1)].Entry.IP != ip) return false;
  SetDns(number, name);
  return true;
}

int THopiesInfo::FindUnresolved(TIPEntry& entry, bool enabled) const {
  if (rows_.empty() || !enabled) return -1;
  for (size_t i = 0; i < rows_.size(); ++i) {
    // An empty name or "?" counts as pending.
    if (rows_[i].Dns.empty() || rows_[i].Dns == "?") {
      entry = rows_[i].Entry;
      return static_cast<int>(i + 1);
    }
  }
  return -1;
}

}  // namespace tv

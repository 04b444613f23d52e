#pragma once
// The tables between the probe engine and the main window's views: the error list of the
// overall page (TMessInfo, which keeps the rows its view reads), the metric table (TMetricInfo)
// and the per-page status-bar texts (TPanelsText). Main thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/datetime.h"
#include "probe/text_pool.h"
#include "probe/views.h"
#include "settings/program_settings.h"

namespace tv {

// Gives a cluster's display name by its index.
using TClusterNameFn = std::function<std::string(int clusterIndex)>;

struct TMessRow {
  TDateTime Time = 0;
  int32_t ClusterIndex = 0;
  int32_t Code = 0;
  uint8_t Kind = 0;
  std::string Address;
  std::string CodeName;
  std::string Description;
};

// "hh:nn:ss  dd/mm/yyyy", as the error list shows a time.
std::string FormatMessageTime(TDateTime t);

// The newest rows the message table keeps; older ones leave first.
inline constexpr int kMessageRowLimit = 100000;

class TMessInfo final : public IMessageRows {
 public:
  TMessInfo(IMessageView* view, TClusterNameFn clusterName, int rowLimit = kMessageRowLimit);
  ~TMessInfo() override;
  TMessInfo(const TMessInfo&) = delete;
  TMessInfo& operator=(const TMessInfo&) = delete;

  void Add(int clusterIndex, uint32_t code, uint8_t kind, TDateTime time, const std::string& address);
  void Clear();

  int Count() const { return static_cast<int>(count_); }
  int RowLimit() const { return static_cast<int>(limit_); }
  // Row i, 0 being the oldest held.
  TMessRow Row(int i) const;
  // Distinct texts held for the rows (names, addresses, code names and descriptions).
  size_t TextCount() const { return texts_.Size(); }

  uint64_t FirstRow() const override { return first_; }
  uint64_t EndRow() const override { return first_ + count_; }
  std::string CellText(uint64_t row, int column) const override;

 private:
  // A row as kept: its texts are ids in texts_, since the same few recur in every row.
  struct TSlot {
    TDateTime Time = 0;
    int32_t ClusterIndex = 0;
    int32_t Code = 0;
    uint32_t Name = 0;
    uint32_t Address = 0;
    uint32_t CodeName = 0;
    uint32_t Description = 0;
    uint8_t Kind = 0;
  };
  const TSlot& Slot(uint64_t row) const { return ring_[(head_ + (row - first_)) % ring_.size()]; }
  void Release(const TSlot& slot);

  IMessageView* view_;
  TClusterNameFn clusterName_;
  size_t limit_;
  TTextPool texts_;
  std::vector<TSlot> ring_;  // grows to limit_, then the oldest slot is reused
  size_t head_ = 0;          // the oldest row's slot
  size_t count_ = 0;
  uint64_t first_ = 0;  // the oldest row's number
};

struct TMetricRow {
  bool Shown = false;
  bool Filled = false;  // the cells show values, not the placeholder's "..."
  int32_t Online = 0;
  int32_t Average = 0;
  int32_t Uniformity = 0;  // percent; negative = no value yet
  int32_t Density = 0;     // percent; negative = no value yet
};

// Cell texts of the metric table.
std::string FormatOnlineCell(int32_t online);
std::string FormatPercentCell(int32_t percent);

class TMetricInfo {
 public:
  TMetricInfo(IListView* view, int sortColumn, int clusterCount, TClusterNameFn clusterName);

  void Update(int clusterIndex, int32_t online, double average, double uniformity, double density);
  void Show(int clusterIndex);
  void Hide(int clusterIndex);
  void Remove(int clusterIndex);
  void Clear();
  bool IsShown(int clusterIndex) const;
  void SetSortColumn(int column);
  void Sort();

  int SortColumn() const { return sortColumn_; }
  // The stored values of a cluster's row (for the view's hints); null beyond the rows.
  const TMetricRow* Row(int clusterIndex) const;
  // Cluster indexes in the order the view shows them.
  const std::vector<int>& Order() const { return order_; }

 private:
  bool Valid(int clusterIndex) const {
    return clusterIndex >= 0 && clusterIndex < static_cast<int>(rows_.size());
  }
  int Position(int clusterIndex) const;
  void AddItem(int clusterIndex, const std::vector<std::string>& cells);
  void DeleteItem(int clusterIndex);

  IListView* view_;
  int sortColumn_;
  std::vector<TMetricRow> rows_;
  std::vector<int> order_;  // the shown rows, by cluster index, in view order
  TClusterNameFn clusterName_;
};

// The status-bar texts of every chart page; the active page's texts are on show.
class TPanelsText {
 public:
  TPanelsText(IStatusPanels* panels, std::function<int()> activePage);

  // Texts without their prefix ("Requests: "); the prefix is added in the language of the moment
  // each time a text is shown, so a language switch reaches every page.
  void SetText(int panel, const std::string& text);
  void SetPageText(int page, int panel, const std::string& text);
  void Show(int page);

  // The text as shown, prefix included.
  std::string Text(int page, int panel) const;
  // The text as set.
  const std::string& RawText(int page, int panel) const;

 private:
  IStatusPanels* panels_;
  std::function<int()> activePage_;
  std::array<std::vector<std::string>, kPageCount> texts_;
};

}  // namespace tv

/*
 * Holds the rows behind the main window's error list, metric table and status-bar panels, and
 * tells their views what changed. TMessInfo keeps messages in a ring of slots whose texts are ids
 * in a shared pool. Rows are numbered by a counter that only rises, so the view reads cells by
 * number through CellText after each RowsChanged. TMetricInfo keeps one stored row per cluster
 * index plus the shown order, and pushes cells, deletions and reorders to its list view as values
 * arrive. TPanelsText stores unprefixed texts per page and writes them, prefixed, only for the
 * active page.
 */
#include "tables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "probe/probe_texts.h"

namespace tv {

namespace {

// Zero-pads to at least two digits: 7 gives "07", 12 stays "12".
std::string TwoDigits(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// Halves to even; values outside int32 (or NaN) are clamped so a wild figure cannot overflow.
int32_t RoundToInt(double x) {
  if (std::isnan(x)) return 0;
  const double r = std::nearbyint(x);
  // The int32 limits are exact in a double, so these bounds tests are exact: 3e9 gives INT32_MAX.
  if (r <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (r >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

// Shown in every cell of a row that Show adds before the cluster's first Update.
constexpr const char* kPlaceholder = "...";

}  // namespace

// With hour 9, minute 5 and second 3 the time part reads "09:05:03", followed by two spaces, then
// day and month as two digits each and a year of at least four.
std::string FormatMessageTime(TDateTime t) {
  const TDateParts p = DecodeDateTime(t);
  char year[8];
  std::snprintf(year, sizeof year, "%04d", p.year);
  return TwoDigits(p.hour) + ":" + TwoDigits(p.minute) + ":" + TwoDigits(p.second) + "  " + TwoDigits(p.day) +
         "/" + TwoDigits(p.month) + "/" + year;
}

// A rowLimit below 1 becomes 1, so the ring never has zero capacity. The view reads through this
// table from here on, until the destructor hands it null.
TMessInfo::TMessInfo(IMessageView* view, TClusterNameFn clusterName, int rowLimit)
    : view_(view), clusterName_(std::move(clusterName)), limit_(static_cast<size_t>(std::max(rowLimit, 1))) {
  if (view_) view_->SetRows(this);
}

TMessInfo::~TMessInfo() {
  if (view_) view_->SetRows(nullptr);
}

// Gives back the four ids this slot took in Add; each must be released once, before the slot is
// overwritten or dropped.
void TMessInfo::Release(const TSlot& slot) {
  texts_.Release(slot.Name);
  texts_.Release(slot.Address);
  texts_.Release(slot.CodeName);
  texts_.Release(slot.Description);
}

void TMessInfo::Add(int clusterIndex, uint32_t code, uint8_t kind, TDateTime time,
                    const std::string& address) {
  // The code's texts depend on the ping timeout at this moment.
  const TCodeTexts codeTexts = CodeTexts(code, kind, ProgramSettings.PingTimeout.load());
  TSlot slot;
  slot.Time = time;
  slot.ClusterIndex = clusterIndex;
  slot.Code = static_cast<int32_t>(code);
  slot.Kind = kind;
  // Kept as it is now: renaming a cluster later does not rewrite its old messages.
  slot.Name = texts_.Acquire(clusterName_ ? clusterName_(clusterIndex) : std::string());
  slot.Address = texts_.Acquire(address.empty() ? std::string("?") : address);
  slot.CodeName = texts_.Acquire(codeTexts.Name);
  slot.Description = texts_.Acquire(codeTexts.Text);
  // Until the limit, rows are appended and head_ stays 0. Growth is capped at the limit; with a
  // limit of 100000, capacity runs 16, 32, 64 and so on, ending at 100000.
  if (ring_.size() < limit_) {
    // Grows as a vector does, but never past the limit: the slots beyond it would stay unused.
    if (ring_.size() == ring_.capacity())
      ring_.reserve(std::min(limit_, std::max<size_t>(16, 2 * ring_.size())));
    ring_.push_back(slot);
    // count_ stops at limit_; from then on each new row pushes one old row out.
    ++count_;
  } else {
    // With limit 3, rows 0..2 sit in slots 0..2. Adding row 3 releases slot 0's texts and reuses
    // it, head_ becomes 1 and first_ 1, so Slot(1) is ring_[(1+0)%3], still row 1.
    Release(ring_[head_]);
    ring_[head_] = slot;
    head_ = (head_ + 1) % ring_.size();
    ++first_;
  }
  if (view_) view_->RowsChanged();
}

void TMessInfo::Clear() {
  // Row numbers keep counting past the dropped rows, so a view holding old numbers gets empty
  // cells instead of new rows' text.
  first_ += count_;
  count_ = 0;
  head_ = 0;
  ring_ = {};
  // Dropping the whole pool at once stands in for releasing each slot, since no slot remains.
  texts_.Clear();
  if (view_) view_->RowsChanged();
}

// i counts from the oldest row held; out of range gives a default row with empty texts. The
// cluster name is not copied here; CellText's column 0 gives it.
TMessRow TMessInfo::Row(int i) const {
  TMessRow row;
  if (i < 0 || static_cast<size_t>(i) >= count_) return row;
  const TSlot& slot = Slot(first_ + static_cast<uint64_t>(i));
  row.Time = slot.Time;
  row.ClusterIndex = slot.ClusterIndex;
  row.Code = slot.Code;
  row.Kind = slot.Kind;
  row.Address = texts_.Text(slot.Address);
  row.CodeName = texts_.Text(slot.CodeName);
  row.Description = texts_.Text(slot.Description);
  return row;
}

// Rows already dropped or not yet added give empty text.
std::string TMessInfo::CellText(uint64_t row, int column) const {
  if (row < first_ || row >= EndRow()) return {};
  const TSlot& slot = Slot(row);
  switch (column) {
    case 0:
      return texts_.Text(slot.Name);
    case 1:
      return FormatMessageTime(slot.Time);
    case 2:
      return texts_.Text(slot.Address);
    case 3:
      return std::to_string(slot.Code);
    case 4: {
      const std::string& name = texts_.Text(slot.CodeName);
      const std::string& description = texts_.Text(slot.Description);
      return description.empty() ? name : name + ": " + description;
    }
    default:
      return {};
  }
}

// Thousands are truncated, not rounded: 1999 shows "1k", 999 shows "999".
std::string FormatOnlineCell(int32_t online) {
  if (online < 0) return "-";
  if (online >= 1000) return std::to_string(online / 1000) + "k";
  return std::to_string(online);
}

std::string FormatPercentCell(int32_t percent) { return std::to_string(percent) + "%"; }

// rows_ is sized once here and never resized; a negative clusterCount gives no rows, and Valid
// rejects every index outside them.
TMetricInfo::TMetricInfo(IListView* view, int sortColumn, int clusterCount, TClusterNameFn clusterName)
    : view_(view),
      sortColumn_(std::clamp(sortColumn, 0, 4)),
      rows_(static_cast<size_t>(std::max(clusterCount, 0))),
      clusterName_(std::move(clusterName)) {}

// Linear search; a cluster's index in order_ is its row in the view, since AddItem and DeleteItem
// change both together.
int TMetricInfo::Position(int clusterIndex) const {
  const auto it = std::find(order_.begin(), order_.end(), clusterIndex);
  return it == order_.end() ? -1 : static_cast<int>(it - order_.begin());
}

void TMetricInfo::AddItem(int clusterIndex, const std::vector<std::string>& cells) {
  order_.push_back(clusterIndex);
  if (view_) view_->AddItem(clusterName_ ? clusterName_(clusterIndex) : std::string(), cells, clusterIndex);
}

void TMetricInfo::DeleteItem(int clusterIndex) {
  const int pos = Position(clusterIndex);
  if (pos < 0) return;
  order_.erase(order_.begin() + pos);
  if (view_) view_->DeleteItem(pos);
}

// Uniformity and density arrive as fractions and are stored as percent: 0.456 becomes 45.6, then
// 46.
void TMetricInfo::Update(int clusterIndex, int32_t online, double average, double uniformity,
                         double density) {
  if (!Valid(clusterIndex)) return;
  TMetricRow& row = rows_[static_cast<size_t>(clusterIndex)];
  const int32_t a = RoundToInt(average);
  const int32_t u = RoundToInt(uniformity * 100);
  const int32_t d = RoundToInt(density * 100);
  // A hidden row's first values add it to the view and sort it at once.
  if (!row.Shown) {
    row.Online = online;
    row.Average = a;
    row.Uniformity = u;
    row.Density = d;
    AddItem(clusterIndex,
            {FormatOnlineCell(online), std::to_string(a), FormatPercentCell(u), FormatPercentCell(d)});
    row.Shown = true;
    row.Filled = true;
    Sort();
    return;
  }
  const int pos = Position(clusterIndex);
  bool resort = false;
  // A placeholder's stored values are no measurement: a value equal to one still replaces "...".
  auto change = [&](int column, int32_t& stored, int32_t value, const std::string& text) {
    // An unchanged value leaves its cell alone, and only a change in the sort column's value
    // forces a resort.
    if (stored == value && row.Filled) return;
    stored = value;
    if (view_ && pos >= 0) view_->SetCell(pos, column, text);
    if (column == sortColumn_) resort = true;
  };
  change(1, row.Online, online, FormatOnlineCell(online));
  change(2, row.Average, a, std::to_string(a));
  change(3, row.Uniformity, u, FormatPercentCell(u));
  change(4, row.Density, d, FormatPercentCell(d));
  row.Filled = true;
  if (resort) Sort();
}

// Placeholder values sort the row late under each column: 0 online, 10000 average, -1 percents.
// The row is not sorted here; it moves at the next Sort.
void TMetricInfo::Show(int clusterIndex) {
  if (!Valid(clusterIndex)) return;
  TMetricRow& row = rows_[static_cast<size_t>(clusterIndex)];
  if (row.Shown) return;
  AddItem(clusterIndex, {kPlaceholder, kPlaceholder, kPlaceholder, kPlaceholder});
  row.Online = 0;
  row.Average = 10000;
  row.Uniformity = -1;
  row.Density = -1;
  row.Shown = true;
  row.Filled = false;
}

// Stored values stay; the next Update sees Shown false and re-adds the row with fresh values.
void TMetricInfo::Hide(int clusterIndex) {
  if (!Valid(clusterIndex)) return;
  TMetricRow& row = rows_[static_cast<size_t>(clusterIndex)];
  if (!row.Shown) return;
  DeleteItem(clusterIndex);
  row.Shown = false;
}

// Unlike Hide, deletes even when Shown is false; DeleteItem does nothing if the cluster is not
// listed.
void TMetricInfo::Remove(int clusterIndex) {
  if (!Valid(clusterIndex)) return;
  DeleteItem(clusterIndex);
  rows_[static_cast<size_t>(clusterIndex)].Shown = false;
}

// Only the Shown flags are reset; stored values remain until the next Update overwrites them.
void TMetricInfo::Clear() {
  for (auto& row : rows_) row.Shown = false;
  order_.clear();
  if (view_) view_->Clear();
}

bool TMetricInfo::IsShown(int clusterIndex) const {
  return Valid(clusterIndex) && rows_[static_cast<size_t>(clusterIndex)].Shown;
}

// Not clamped here; Sort treats anything outside 1..4 as column 0, cluster-index order.
void TMetricInfo::SetSortColumn(int column) {
  if (column == sortColumn_) return;
  sortColumn_ = column;
  Sort();
}

// Sorts view positions rather than clusters, stably so ties keep their current order. With order_
// {5,2,7} and online 10,30,20 under column 1, positions become {1,2,0} and order_ {2,7,5}, and the
// view reorders by the same positions.
void TMetricInfo::Sort() {
  if (order_.size() < 2) return;
  const int column = sortColumn_ >= 1 && sortColumn_ <= 4 ? sortColumn_ : 0;
  std::vector<int> positions(order_.size());
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<int>(i);
  auto value = [&](int pos) -> const TMetricRow& {
    return rows_[static_cast<size_t>(order_[static_cast<size_t>(pos)])];
  };
  std::stable_sort(positions.begin(), positions.end(), [&](int x, int y) {
    const TMetricRow& a = value(x);
    const TMetricRow& b = value(y);
    switch (column) {
      case 1:
        return a.Online > b.Online;
      case 2:
        return a.Average < b.Average;
      case 3:
        return a.Uniformity > b.Uniformity;
      case 4:
        return a.Density > b.Density;
      default:
        return order_[static_cast<size_t>(x)] < order_[static_cast<size_t>(y)];
    }
  });
  std::vector<int> sorted(order_.size());
  for (size_t i = 0; i < positions.size(); ++i) sorted[i] = order_[static_cast<size_t>(positions[i])];
  order_ = std::move(sorted);
  if (view_) {
    view_->BeginUpdate();
    view_->Reorder(positions);
    view_->EndUpdate();
  }
}

// The pointer stays valid for the object's life, since rows_ never resizes.
const TMetricRow* TMetricInfo::Row(int clusterIndex) const {
  return Valid(clusterIndex) ? &rows_[static_cast<size_t>(clusterIndex)] : nullptr;
}

TPanelsText::TPanelsText(IStatusPanels* panels, std::function<int()> activePage)
    : panels_(panels), activePage_(std::move(activePage)) {
  // Without panels, each page still keeps three texts.
  const int count = panels_ ? panels_->PanelCount() : 3;
  for (auto& page : texts_) page.assign(static_cast<size_t>(std::max(count, 0)), std::string());
}

void TPanelsText::SetText(int panel, const std::string& text) {
  // Goes to the page active at the call; without a callback, page 0.
  SetPageText(activePage_ ? activePage_() : 0, panel, text);
}

void TPanelsText::SetPageText(int page, int panel, const std::string& text) {
  if (page < 0 || page >= kPageCount) return;
  auto& texts = texts_[static_cast<size_t>(page)];
  // Only panels 0..2 are accepted, even when the bar has more.
  if (panel < 0 || panel > 2 || panel >= static_cast<int>(texts.size())) return;
  if (texts[static_cast<size_t>(panel)] == text) return;
  texts[static_cast<size_t>(panel)] = text;
  const int active = activePage_ ? activePage_() : 0;
  // The text is always stored; only the active page reaches the bar, other pages when Show is
  // called for them.
  if (panels_ && page == active) panels_->SetPanelText(panel, PanelPrefix(panel) + text);
}

// Rewrites every panel with the prefix as PanelPrefix gives it now; an empty text clears its panel
// without a prefix.
void TPanelsText::Show(int page) {
  if (page < 0 || page >= kPageCount || !panels_) return;
  const auto& texts = texts_[static_cast<size_t>(page)];
  for (size_t i = 0; i < texts.size(); ++i) {
    const int panel = static_cast<int>(i);
    panels_->SetPanelText(panel, texts[i].empty() ? std::string() : PanelPrefix(panel) + texts[i]);
  }
}

std::string TPanelsText::Text(int page, int panel) const {
  const std::string& raw = RawText(page, panel);
  // An empty text stays empty, as Show leaves it.
  return raw.empty() ? raw : PanelPrefix(panel) + raw;
}

const std::string& TPanelsText::RawText(int page, int panel) const {
  // Out-of-range pages and panels get this shared empty string; a stored text's reference lasts
  // until that panel is set again.
  static const std::string empty;
  if (page < 0 || page >= kPageCount) return empty;
  const auto& texts = texts_[static_cast<size_t>(page)];
  return panel >= 0 && panel < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(panel)] : empty;
}

}  // namespace tv

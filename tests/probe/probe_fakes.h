/*
 * Keeps everything the probe engine writes to its views in public fields, so tests can read back
 * rows, cells, panel texts, chart points, axis limits and tree texts. Counters record cell writes,
 * reorders, row-change notices and panel writes, which lets a test see not only the result but
 * whether a write was skipped. The message view holds no rows of its own: it reads them from the
 * table it was given each time a test asks.
 */
#pragma once
// In-memory stand-ins for the views the probe engine writes to.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "probe/views.h"

namespace tv::testing {

struct FakeRow {
  std::vector<std::string> cells;  // [0] caption
  // Stays -1 until AddItem sets it.
  int image = -1;
};

class FakeListView : public IListView {
 public:
  // Counts nesting of update brackets; nothing here checks that they balance.
  void BeginUpdate() override { ++depth; }
  void EndUpdate() override { --depth; }
  int Count() const override { return static_cast<int>(rows.size()); }
  // The caption becomes cell 0 and the other cells follow, so cell n of a row is column n.
  void AddItem(const std::string& caption, const std::vector<std::string>& cells, int imageIndex) override {
    FakeRow r;
    r.cells.push_back(caption);
    r.cells.insert(r.cells.end(), cells.begin(), cells.end());
    r.image = imageIndex;
    rows.push_back(r);
  }
  // Each call is counted, even when the text is the same, so a test can see whether a write was
  // skipped; a write past the last cell grows the row.
  void SetCell(int row, int column, const std::string& text) override {
    ++cellWrites;
    auto& c = rows.at(static_cast<size_t>(row)).cells;
    if (static_cast<int>(c.size()) <= column) c.resize(static_cast<size_t>(column) + 1);
    c[static_cast<size_t>(column)] = text;
  }
  void DeleteItem(int row) override { rows.erase(rows.begin() + row); }
  void Clear() override { rows.clear(); }
  void MakeVisible(int row) override { lastVisible = row; }
  // Rebuilds the rows so that new row i is old row order[i]; rows that order leaves out are
  // dropped.
  void Reorder(const std::vector<int>& order) override {
    ++reorders;
    std::vector<FakeRow> next;
    for (int i : order) next.push_back(rows.at(static_cast<size_t>(i)));
    rows = next;
  }
  std::string Cell(int row, int column) const {
    return rows.at(static_cast<size_t>(row)).cells.at(static_cast<size_t>(column));
  }
  // The image of each row in current order; tests compare it with row indices to read the sort
  // order.
  std::vector<int> Images() const {
    std::vector<int> v;
    for (const auto& r : rows) v.push_back(r.image);
    return v;
  }

  std::vector<FakeRow> rows;
  int depth = 0;
  int cellWrites = 0;
  int reorders = 0;
  int lastVisible = -1;
};

// Reads the message rows as the list does: through the table, at the moment of asking.
class FakeMessageView : public IMessageView {
 public:
  void SetRows(const IMessageRows* r) override { rows = r; }
  void RowsChanged() override { ++changes; }
  // Rows are numbered from FirstRow up to EndRow, so the count is their difference and view row 0
  // is table row FirstRow.
  int Count() const { return rows ? static_cast<int>(rows->EndRow() - rows->FirstRow()) : 0; }
  std::string Cell(int row, int column) const {
    return rows->CellText(rows->FirstRow() + static_cast<uint64_t>(row), column);
  }
  std::vector<std::string> Cells(int row) const {
    std::vector<std::string> cells;
    // Reads the five columns of one row.
    for (int column = 0; column < 5; ++column) cells.push_back(Cell(row, column));
    return cells;
  }

  // Set by the table and not owned here.
  const IMessageRows* rows = nullptr;
  int changes = 0;
};

class FakeStatusPanels : public IStatusPanels {
 public:
  // The count is fixed at 3 panels.
  int PanelCount() const override { return 3; }
  void SetPanelText(int panel, const std::string& text) override {
    texts[panel] = text;
    ++writes;
  }
  std::map<int, std::string> texts;
  int writes = 0;
};

struct FakePoint {
  double x, y;
  TColor color;
  bool null;
  bool operator==(const FakePoint&) const = default;
};

class FakeSeries : public ISeries {
 public:
  void Add(TDateTime x, double y, TColor color) override { points.push_back({x, y, color, false}); }
  // A null point carries kColorNone, and the null flag is set.
  void AddNull(TDateTime x, double y) override { points.push_back({x, y, kColorNone, true}); }
  void Clear() override { points.clear(); }
  int Count() const override { return static_cast<int>(points.size()); }
  TDateTime LastX() const override { return points.back().x; }
  // Returns false on an empty series.
  bool LastIsNull() const override { return !points.empty() && points.back().null; }
  bool Active() const override { return active; }
  void SetActive(bool a) override { active = a; }
  std::vector<FakePoint> points;
  bool active = true;
};

class FakeAxis : public IChartAxis {
 public:
  double Minimum() const override { return min; }
  double Maximum() const override { return max; }
  void SetMinMax(double a, double b) override {
    min = a;
    max = b;
  }
  double min = 0, max = 0;
};

class FakeTreeNode : public ITreeNode {
 public:
  std::string Text() const override { return text; }
  void SetText(const std::string& t) override {
    text = t;
    ++textWrites;
  }
  int ChildCount() const override { return static_cast<int>(children.size()); }
  std::string ChildText(int i) const override { return children.at(static_cast<size_t>(i)); }
  void SetChildText(int i, const std::string& t) override { children.at(static_cast<size_t>(i)) = t; }
  void AddChild(const std::string& t) override { children.push_back(t); }
  void DeleteChild(int i) override { children.erase(children.begin() + i); }
  std::string text;
  std::vector<std::string> children;
  int textWrites = 0;
};

}  // namespace tv::testing

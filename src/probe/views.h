#pragma once
// What the probe engine writes to on screen, as small interfaces of the core.
// The Qt widgets of src/ui implement them; the engine's tests use fakes.
// All calls happen on the main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/datetime.h"

namespace tv {

// 0x00BBGGRR, red in the low byte. A value with the top bit set is a system colour.
using TColor = uint32_t;
inline constexpr TColor kColorNone = 0x1FFFFFFF;     // "no colour": marks a null point
inline constexpr TColor kColorDefault = 0x20000000;  // the series' own colour

// One chart series. X is a TDateTime (days), Y milliseconds.
class ISeries {
 public:
  virtual ~ISeries() = default;
  // Adds a point in the series' own colour (kColorDefault) or in the given colour.
  virtual void Add(TDateTime x, double y, TColor color = kColorDefault) = 0;
  // Adds a null point: it breaks the line there.
  virtual void AddNull(TDateTime x, double y) = 0;
  virtual void Clear() = 0;
  virtual int Count() const = 0;
  // X of the last point; only meaningful when Count() > 0.
  virtual TDateTime LastX() const = 0;
  virtual bool LastIsNull() const = 0;
  virtual bool Active() const = 0;
  virtual void SetActive(bool active) = 0;
};

// The bottom (time) axis of a page's chart.
class IChartAxis {
 public:
  virtual ~IChartAxis() = default;
  virtual double Minimum() const = 0;
  virtual double Maximum() const = 0;
  virtual void SetMinMax(double minimum, double maximum) = 0;
};

// A cluster's node in a page's server tree, with its child lines.
class ITreeNode {
 public:
  virtual ~ITreeNode() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
  virtual int ChildCount() const = 0;
  virtual std::string ChildText(int index) const = 0;
  virtual void SetChildText(int index, const std::string& text) = 0;
  // Appends a child line without a check box (state image 0, image index -1).
  virtual void AddChild(const std::string& text) = 0;
  virtual void DeleteChild(int index) = 0;
};

// A list view of rows: column 0 is the row's caption, columns 1.. its cells; each row carries an
// image index. Rows are addressed by their position in the view. Serves the metric table
// (lvAllMetric) and the hop lists (lvTracer1..lvTracer5).
class IListView {
 public:
  virtual ~IListView() = default;
  // Brackets several changes so the view repaints once.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual int Count() const = 0;
  virtual void AddItem(const std::string& caption, const std::vector<std::string>& cells, int imageIndex) = 0;
  // column 0 is the caption.
  virtual void SetCell(int row, int column, const std::string& text) = 0;
  virtual void DeleteItem(int row) = 0;
  virtual void Clear() = 0;
  virtual void MakeVisible(int row) = 0;
  // Puts the rows in a new order: row i afterwards is the row order[i] before.
  virtual void Reorder(const std::vector<int>& order) = 0;
};

// The rows of a message table as its view reads them. A row's number counts every row ever added
// and never changes, so a view that has not yet heard of dropped rows still finds the ones it knows.
class IMessageRows {
 public:
  virtual ~IMessageRows() = default;
  // The number of the oldest row held, and one past the newest's.
  virtual uint64_t FirstRow() const = 0;
  virtual uint64_t EndRow() const = 0;
  // Column 0 is the caption (the cluster's name), 1..4 the cells; empty for a row no longer held.
  virtual std::string CellText(uint64_t row, int column) const = 0;
};

// The message list (lvAllMess). It shows the rows of a table it does not own and keeps nothing per
// row, so a list of any length costs the same to add to.
class IMessageView {
 public:
  virtual ~IMessageView() = default;
  // The rows shown from now on; null leaves the view empty.
  virtual void SetRows(const IMessageRows* rows) = 0;
  // Rows were added at the end or left at the front. The view may catch up later, once for a burst.
  virtual void RowsChanged() = 0;
};

// The panels of the main window's status bar: 0 the sent counter, 1 the lost counter, 2 the
// status text.
class IStatusPanels {
 public:
  virtual ~IStatusPanels() = default;
  virtual int PanelCount() const = 0;
  virtual void SetPanelText(int panel, const std::string& text) = 0;
};

// The chart series a cluster holds on a page, by the role of the page template they copy.
enum class TSeriesRole { Ping, Label, Cursor, Event };

// What the main window offers the probe engine.
class IMainWindowHooks {
 public:
  virtual ~IMainWindowHooks() = default;
  // The bottom (time) axis of a page's chart (TMain.PageChart); null when there is none.
  virtual IChartAxis* PageBottomAxis(int page) = 0;
  // The page the user is looking at (0..7).
  virtual int ActivePage() const = 0;
  // A sample was added or a page's statistics reset (TMain.OnPingResult).
  virtual void OnPingResult(int clusterIndex, int page) = 0;
  // A page's counters changed (TMain.ShowPingCounters).
  virtual void ShowPingCounters(int clusterIndex, int page) = 0;
  // The hop list view of graph page 1..5 (TMain.PageTracerList); null when there is none.
  virtual IListView* PageTracerList(int page) = 0;
  // A new series on the page's chart for the cluster, copying the page template of the role,
  // titled with the cluster's name; Ping and Cursor take the colour. Null when the page has no
  // series of that role. The series leaves its chart when it is destroyed.
  virtual std::unique_ptr<ISeries> CreateSeries(int page, TSeriesRole role, int clusterIndex,
                                                const std::string& title, TColor color) = 0;
};

}  // namespace tv

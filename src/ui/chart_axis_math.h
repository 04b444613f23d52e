#pragma once
// Axis arithmetic of the charts, free of widgets so that it can be checked on its own:
// time keys, tick steps, range rules, time-span presets, the scroll window, the
// automatic ping maximum, and how the legend fits the plot.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/datetime.h"

namespace tv {

// Chart keys are the wall-clock seconds of the local time held in a TDateTime; the axis
// shows them as UTC so that no time zone shifts the labels.
inline double DaysToKey(TDateTime t) { return ToWallSeconds(t); }
inline TDateTime KeyToDays(double key) { return FromWallSeconds(key); }

// Tick steps the time axis may use, in seconds.
std::span<const double> TimeTickSteps();

// Smallest step from TimeTickSteps() that is at least `desiredSeconds` and leaves a gap of
// `separationPct` percent of a label's width between neighbouring labels. When even a day
// is too dense the step doubles until it fits. Without a width the step spans the whole range.
double ChooseTickStep(double spanSeconds, double axisPixels, double labelWidthPixels, int separationPct,
                      double desiredSeconds);

struct TAxisRange {
  double lo = 0;
  double hi = 0;
  friend bool operator==(const TAxisRange&, const TAxisRange&) = default;
};

// An axis range is never inverted or empty: an inverted or non-finite pair is refused
// (nullopt, the axis keeps its range) and equal ends are widened by `minSpan`.
std::optional<TAxisRange> NormaliseRange(double lo, double hi, double minSpan);

// Seconds of the time-span preset 0..9 (15 s .. 12 h). Throws std::out_of_range otherwise.
int XSpanPresetSeconds(int index);
// Custom span: unit 1 minutes, 2 hours, anything else seconds.
// Throws std::overflow_error beyond the 32-bit signed range.
int ToSeconds(int64_t value, int unit);

// The time window of a stopped page placed from its scroll bar. Times are in days.
// nullopt when the recorded time is not longer than the span (the axis stays).
std::optional<TAxisRange> ScrollTimeWindow(TAxisRange axis, std::optional<double> seriesMinX,
                                           std::optional<double> seriesMaxX, int spanSeconds, int position,
                                           int maxPosition);

// The automatic ping maximum never drops below this, so that a cluster answering in
// 0-1 ms (a loopback or LAN host) still gets a drawable axis.
inline constexpr int kMinAutoYMax = 10;

// Trunc(RoundTo(v, tens)): v rounded to a multiple of 10, halves to even.
int RoundToTens(double v);

// Automatic maximum of a graph page after a sample.
int AutoYMaxGraph(double fastAverage, double lastPing);

struct TAutoYSample {
  double fastAverage = 0;
  double lastPing = 0;
};
// Automatic maximum of the overall page over the checked clusters that have data;
// nullopt when there are none.
std::optional<int> AutoYMaxOverall(std::span<const TAutoYSample> clusters, double pingTimeout);

// Maximum from the largest MaxPing of the shown clusters (page start and scrolling);
// nullopt when no cluster has data.
std::optional<int> AutoYMaxFromMaxPing(std::optional<double> maxPing);

// The legend: its entries in list order, filling each column before the next.
struct TLegendItemSize {
  int width = 0;
  int height = 0;
};
struct TLegendSpacing {
  int row = 0, column = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // the legend's margins
};
struct TLegendFit {
  int rows = 0;   // rows per column
  int shown = 0;  // entries shown; when fewer than all, one more slot tells how many are left out
  friend bool operator==(const TLegendFit&, const TLegendFit&) = default;
};
// One column while every entry fits the room's height; otherwise columns of the rows that fit,
// as many as the room's width takes. When even those cannot hold every entry, the last slot goes
// to a note `moreWidth` wide that counts the entries left out. A room too small for anything
// still gets one column of one row.
TLegendFit FitLegend(std::span<const TLegendItemSize> items, int moreWidth, int roomWidth, int roomHeight,
                     const TLegendSpacing& spacing);

}  // namespace tv

/*
 * Widget-free arithmetic behind the chart axes. It chooses time tick steps from a fixed ascending
 * table, rejects or widens axis ranges, and turns span presets and custom amounts into seconds. It
 * also places the scrolled window of a stopped page, derives the automatic ping maximum from
 * cluster averages and last pings, and fits legend entries into columns. Results that would leave
 * int range saturate or throw rather than wrap.
 */
#include "ui/chart_axis_math.h"

#include "settings/language.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tv {

namespace {
// Ascending order matters: ChooseTickStep returns the first step that qualifies, which is the
// smallest.
constexpr std::array<double, 17> kSteps = {2,   5,    10,   15,   30,    60,    120,   300,  600,
                                           900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};

int ClampToInt(double v) {
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(std::trunc(v));
}
}  // namespace

std::span<const double> TimeTickSteps() { return kSteps; }

double ChooseTickStep(double spanSeconds, double axisPixels, double labelWidthPixels, int separationPct,
                      double desiredSeconds) {
  // A zero, negative or NaN span gives the desired step, but never less than 2 s.
  if (!(spanSeconds > 0)) return std::max(desiredSeconds, kSteps.front());
  if (!(axisPixels > 0)) {
    // No width yet: one step over the whole span, so that nothing is laid out that might not fit.
    for (double step : kSteps) {
      // The small tolerance accepts a step that equals the desired one up to rounding.
      if (step + 1e-9 >= desiredSeconds && step >= spanSeconds) return step;
    }
    double step = std::max(kSteps.back(), desiredSeconds);
    // Doubling stops after 64 rounds, so a huge or infinite span cannot loop forever.
    for (int i = 0; i < 64 && step < spanSeconds; ++i) step *= 2;
    return step;
  }
  // For example, a 50 px label with 20 % separation needs 60 px. On 600 px showing 600 s, 30 s
  // gives only 30 px and fails, while 60 s gives 60 px and is chosen.
  const double needed = std::max(labelWidthPixels, 0.0) * (1.0 + std::max(separationPct, 0) / 100.0);
  auto fits = [&](double step) { return axisPixels * step / spanSeconds >= needed; };
  for (double step : kSteps) {
    if (step + 1e-9 < desiredSeconds) continue;
    if (fits(step)) return step;
  }
  double step = std::max(kSteps.back(), desiredSeconds);
  for (int i = 0; i < 64 && !fits(step); ++i) step *= 2;
  return step;
}

std::optional<TAxisRange> NormaliseRange(double lo, double hi, double minSpan) {
  if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo) return std::nullopt;
  // Both equal ends and a span narrower than minSpan are widened upward from lo.
  if (hi - lo < minSpan) hi = lo + minSpan;
  return TAxisRange{lo, hi};
}

int XSpanPresetSeconds(int index) {
  if (index < 0 || index >= static_cast<int>(TimeSpanTable.size())) {
    throw std::out_of_range("time span preset index out of range");
  }
  return TimeSpanTable[static_cast<size_t>(index)];
}

int ToSeconds(int64_t value, int unit) {
  const int64_t factor = unit == 1 ? 60 : unit == 2 ? 3600 : 1;
  // For hours the limit is 2147483647 / 3600 = 596523, so 596523 h is the most accepted.
  const int64_t limit = std::numeric_limits<int32_t>::max() / factor;
  if (value > limit || value < -limit) throw std::overflow_error("time span overflows");
  return static_cast<int>(value * factor);
}

std::optional<TAxisRange> ScrollTimeWindow(TAxisRange axis, std::optional<double> seriesMinX,
                                           std::optional<double> seriesMaxX, int spanSeconds, int position,
                                           int maxPosition) {
  // The window may cover recorded points outside the axis, and it reaches two kOneSecond past the
  // newest point.
  const double lo = seriesMinX ? std::min(axis.lo, *seriesMinX) : axis.lo;
  const double hi = seriesMaxX ? std::max(axis.hi, *seriesMaxX + 2 * kOneSecond) : axis.hi;
  const double range = hi - lo;
  // Only whole seconds of the range count, so a span equal to the recorded time keeps the axis.
  if (!(static_cast<double>(spanSeconds) < std::trunc(range * kSecondsPerDay))) return std::nullopt;
  double start = lo;
  if (position > 0 && maxPosition > 0) {
    // Position 0 starts at lo, and position equal to maxPosition ends the window exactly at hi.
    start = lo + (range - spanSeconds / kSecondsPerDay) * position / maxPosition;
  }
  return TAxisRange{start, (start * kSecondsPerDay + spanSeconds) / kSecondsPerDay};
}

// With the default rounding mode 25 gives 20 and 35 gives 40.
int RoundToTens(double v) { return ClampToInt(std::nearbyint(v / 10.0) * 10.0); }

int AutoYMaxGraph(double fastAverage, double lastPing) {
  // For example, an average of 12 and a last ping of 30 round to 20, which is below 30, so the
  // result is 33.
  int y = RoundToTens(fastAverage * 2);
  if (y < lastPing) y = ClampToInt(lastPing * 1.1);
  return std::max(y, kMinAutoYMax);
}

std::optional<int> AutoYMaxOverall(std::span<const TAutoYSample> clusters, double pingTimeout) {
  if (clusters.empty()) return std::nullopt;
  // Starting lo at the timeout keeps the smallest average at or below it.
  double lo = pingTimeout, hi = 0, last = 0;
  for (const TAutoYSample& c : clusters) {
    lo = std::min(lo, c.fastAverage);
    hi = std::max(hi, c.fastAverage);
    last = std::max(last, c.lastPing);
  }
  // For example, averages of 5 and 100 add max(5, 10) to 100, which gives 110.
  int y = RoundToTens(std::max(lo, 0.1 * hi) + hi);
  if (y < last) y = ClampToInt(last * 1.1);
  return std::max(y, kMinAutoYMax);
}

std::optional<int> AutoYMaxFromMaxPing(std::optional<double> maxPing) {
  if (!maxPing || *maxPing < 0) return std::nullopt;
  return std::max(ClampToInt(*maxPing * 1.1), kMinAutoYMax);
}

TLegendFit FitLegend(std::span<const TLegendItemSize> items, int moreWidth, int roomWidth, int roomHeight,
                     const TLegendSpacing& spacing) {
  const int n = static_cast<int>(items.size());
  if (n == 0) return {};
  int rowHeight = 1;
  for (const TLegendItemSize& i : items) rowHeight = std::max(rowHeight, i.height);
  const int usable = roomHeight - spacing.top - spacing.bottom;
  // Rows need one gap fewer than heights, hence the added gap. With 100 px usable, 20 px rows and
  // 5 px gaps this gives 105 / 25 = 4 rows.
  const int rows = std::max(1, (usable + spacing.row) / (rowHeight + spacing.row));
  if (n <= rows) return {n, n};
  const int needed = (n + rows - 1) / rows;
  // Width of `columns` columns holding the first `shown` entries and, when that is not all, the note.
  auto width = [&](int columns, int shown) {
    int w = spacing.left + spacing.right + (columns - 1) * spacing.column;
    for (int c = 0; c < columns; ++c) {
      int column = 0;
      for (int i = c * rows; i < std::min(shown, (c + 1) * rows); ++i)
        column = std::max(column, items[static_cast<size_t>(i)].width);
      if (shown < n && c == columns - 1) column = std::max(column, moreWidth);
      w += column;
    }
    return w;
  };
  // Short of the needed columns, the last slot goes to the note, so one entry fewer is shown.
  auto shownIn = [&](int columns) { return columns >= needed ? n : columns * rows - 1; };
  int columns = 1;
  while (columns < needed && width(columns + 1, shownIn(columns + 1)) <= roomWidth) ++columns;
  return {rows, shownIn(columns)};
}

}  // namespace tv

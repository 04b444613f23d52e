#include "ui/chart_axis_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace tv {
namespace {

TEST(ChartKeys, KeepTheWallClockReadingOfTheDay) {
  const TDateTime t = EncodeDateTime({2024, 3, 31, 2, 30, 15, 0});  // a DST-change night
  const double key = DaysToKey(t);
  EXPECT_NEAR(std::fmod(key, 86400.0), 2 * 3600 + 30 * 60 + 15, 1e-3);
  EXPECT_NEAR(KeyToDays(key), t, 1e-9);
}

struct TickCase {
  double span, pixels, label;
  int separation;
  double desired, expected;
};

TEST(ChartTicks, StepIsTheSmallestThatKeepsLabelsApart) {
  const TickCase cases[] = {
      {60, 600, 40, 10, 2, 5},                  // 2 s would put labels 20 px apart
      {20, 600, 40, 10, 2, 2},                  // room for the desired increment itself
      {20, 600, 40, 10, 10, 10},                // never below the desired increment
      {3600, 600, 50, 10, 2, 600},              // an hour on 600 px: every 10 minutes
      {3600, 600, 50, 0, 2, 300},               // no gap wanted: 5 minutes fit exactly
      {86400, 600, 50, 10, 2, 10800},           // a day: every 3 hours
      {86400 * 30, 600, 50, 10, 2, 86400 * 4},  // past a day the step doubles
      {0, 600, 50, 10, 2, 2},                   // nothing to show: the desired increment
      {60, 0, 50, 10, 2, 60},                   // no width yet: one step over the range
      {86400, 0, 50, 10, 2, 86400},             // not 43,200 steps of 2 s
      {86400 * 3, 0, 50, 10, 2, 86400 * 4},     // past a day the step doubles
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "span " << c.span << " px " << c.pixels << " desired " << c.desired);
    const double step = ChooseTickStep(c.span, c.pixels, c.label, c.separation, c.desired);
    EXPECT_DOUBLE_EQ(step, c.expected);
    if (c.span > 0 && c.pixels > 0) {
      EXPECT_GE(c.pixels * step / c.span, c.label * (1 + c.separation / 100.0));
    }
  }
}

TEST(ChartRange, IsNeverInvertedOrEmpty) {
  EXPECT_EQ(NormaliseRange(0, 150, 1), (TAxisRange{0, 150}));
  EXPECT_EQ(NormaliseRange(5, 5, 1), (TAxisRange{5, 6}));
  EXPECT_EQ(NormaliseRange(0, 0.5, 1), (TAxisRange{0, 1}));
  EXPECT_FALSE(NormaliseRange(10, 0, 1));
  EXPECT_FALSE(NormaliseRange(0, std::numeric_limits<double>::quiet_NaN(), 1));
  EXPECT_FALSE(NormaliseRange(-std::numeric_limits<double>::infinity(), 0, 1));
}

TEST(ChartSpans, PresetsMatchTheirCaptions) {
  const int expected[] = {15, 30, 60, 120, 300, 1800, 3600, 7200, 21600, 43200};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(XSpanPresetSeconds(i), expected[i]) << i;
  EXPECT_THROW(XSpanPresetSeconds(10), std::out_of_range);
  EXPECT_THROW(XSpanPresetSeconds(-1), std::out_of_range);
}

TEST(ChartSpans, CustomValueTimesUnitWithOverflowCheck) {
  EXPECT_EQ(ToSeconds(3, 1), 180);
  EXPECT_EQ(ToSeconds(4, 1), 240);
  EXPECT_EQ(ToSeconds(2, 2), 7200);
  EXPECT_EQ(ToSeconds(30, 0), 30);
  EXPECT_EQ(ToSeconds(30, 7), 30);
  EXPECT_EQ(ToSeconds(596523, 2), 596523 * 3600);
  EXPECT_THROW(ToSeconds(596524, 2), std::overflow_error);
  EXPECT_THROW(ToSeconds(int64_t{1} << 40, 0), std::overflow_error);
}

TEST(ChartScroll, PlacesTheWindowOverTheRecordedTime) {
  const double t0 = 45000.0;
  const double s = kOneSecond;
  const TAxisRange axis{t0 + 3500 * s, t0 + 3600 * s};
  // 1 hour recorded, window 60 s: 0 shows the oldest minute, 100 the newest.
  auto oldest = ScrollTimeWindow(axis, t0, t0 + 3598 * s, 60, 0, 100);
  ASSERT_TRUE(oldest);
  EXPECT_NEAR(oldest->lo, t0, 1e-9);
  EXPECT_NEAR((oldest->hi - oldest->lo) * kSecondsPerDay, 60, 1e-4);
  auto newest = ScrollTimeWindow(axis, t0, t0 + 3598 * s, 60, 100, 100);
  ASSERT_TRUE(newest);
  EXPECT_NEAR(newest->hi, t0 + 3600 * s, 1e-9);
  auto middle = ScrollTimeWindow(axis, t0, t0 + 3598 * s, 60, 50, 100);
  ASSERT_TRUE(middle);
  EXPECT_NEAR((middle->lo - t0) * kSecondsPerDay, (3600 - 60) / 2.0, 1e-3);
  // Recorded time shorter than the span: the axis stays.
  EXPECT_FALSE(ScrollTimeWindow({t0, t0 + 30 * s}, t0, t0 + 20 * s, 60, 50, 100));
  // No series: the axis alone decides.
  EXPECT_FALSE(ScrollTimeWindow({t0, t0 + 60 * s}, std::nullopt, std::nullopt, 60, 50, 100));
}

TEST(ChartAutoY, GraphPageFollowsAverageAndLastPing) {
  EXPECT_EQ(RoundToTens(88), 90);
  EXPECT_EQ(RoundToTens(85), 80);  // halves to even
  EXPECT_EQ(RoundToTens(95), 100);
  EXPECT_EQ(AutoYMaxGraph(44, 120), 132);
  EXPECT_EQ(AutoYMaxGraph(44, 60), 90);
  // A host answering in under a millisecond still gets a drawable axis.
  EXPECT_EQ(AutoYMaxGraph(0.4, 0.5), kMinAutoYMax);
  EXPECT_EQ(AutoYMaxGraph(0, 0), kMinAutoYMax);
}

TEST(ChartAutoY, OverallPageUsesSpreadOfAverages) {
  EXPECT_FALSE(AutoYMaxOverall({}, 1000));
  const TAutoYSample two[] = {{20, 25}, {100, 90}};
  // lo 20, hi 100: RoundTo(max(20, 10) + 100) = 120.
  EXPECT_EQ(AutoYMaxOverall(two, 1000), 120);
  const TAutoYSample spike[] = {{20, 25}, {30, 400}};
  EXPECT_EQ(AutoYMaxOverall(spike, 1000), 440);
  const TAutoYSample lan[] = {{0.3, 0.2}};
  EXPECT_EQ(AutoYMaxOverall(lan, 1000), kMinAutoYMax);
  EXPECT_FALSE(AutoYMaxFromMaxPing(std::nullopt));
  EXPECT_EQ(AutoYMaxFromMaxPing(100), 110);
  EXPECT_EQ(AutoYMaxFromMaxPing(1), kMinAutoYMax);
}

TEST(ChartLegend, WrapsIntoColumnsAndCountsWhatItLeavesOut) {
  // 24 entries of 60 x 21 px with the legend's usual spacing: a row takes 24 px.
  const TLegendSpacing spacing{.row = 3, .column = 8, .left = 7, .top = 5, .right = 7, .bottom = 4};
  std::vector<TLegendItemSize> items(24, {60, 21});
  std::vector<TLegendItemSize> oneLong = items;
  oneLong[15].width = 200;  // in the second column
  struct Case {
    const char* what;
    const std::vector<TLegendItemSize>* items;
    int width, height;
    TLegendFit expected;
  };
  const Case cases[] = {
      {"all rows fit", &items, 300, 600, {24, 24}},
      {"two columns", &items, 300, 300, {12, 24}},
      {"no room for the second column", &items, 100, 300, {12, 11}},
      {"a long name in the second column", &oneLong, 250, 300, {12, 11}},
      {"the second column would fit, the third not", &items, 145, 200, {8, 15}},
      {"nothing fits: only the count", &items, 10, 10, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FitLegend(*c.items, 30, c.width, c.height, spacing), c.expected);
  }
  EXPECT_EQ(FitLegend({}, 30, 300, 300, spacing), TLegendFit{});
}

}  // namespace
}  // namespace tv

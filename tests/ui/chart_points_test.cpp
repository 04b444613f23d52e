#include "ui/chart_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "ui/chart_axis_math.h"

namespace tv {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ChartPoints, KeepTimesToTheMillisecondAndValuesAsGiven) {
  const double noon = DaysToKey(EncodeDateTime({2024, 5, 1, 12, 0, 0, 0}));
  struct Case {
    double key, value;
    double expectedKey;  // whole milliseconds
  };
  const Case cases[] = {
      {noon, 40, noon},
      {noon + 0.001, 1500, noon + 0.001},
      {noon + 0.1234, 0, noon + 0.123},  // a reading between milliseconds
      {noon + 0.1236, 17, noon + 0.124},
      {DaysToKey(EncodeDateTime({2024, 5, 1, 12, 0, 1, 999})), 3, noon + 1.999},
      {noon + 2, kNaN, noon + 2},  // a null point
      {noon + 86400.5, 65535, noon + 86400.5},
  };
  TPointStore points(false);
  for (const Case& c : cases) points.Add(c.key, c.value);
  ASSERT_EQ(points.Size(), static_cast<int>(std::size(cases)));
  for (int i = 0; i < points.Size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(points.KeyMs(i), std::llround(c.expectedKey * 1000));
    EXPECT_EQ(points.Key(i), static_cast<double>(std::llround(c.expectedKey * 1000)) / 1000.0);
    if (std::isnan(c.value))
      EXPECT_TRUE(std::isnan(points.Value(i)));
    else
      EXPECT_EQ(points.Value(i), c.value);
    EXPECT_EQ(points.Colour(i), 0u);
  }
}

// Points come in time order except when the engine marks a jump at an earlier time; such a
// point goes before the ones with an equal or later time, with its colour, and the others keep
// theirs.
TEST(ChartPoints, PutALateComerBeforeEqualTimesWithItsColour) {
  TPointStore points(true);
  const QRgb yellow = qRgb(255, 255, 120), green = qRgb(160, 255, 160);
  for (int i = 0; i < 600; ++i) points.Add(1000 + i, i, i % 7 == 0 ? yellow : 0);
  EXPECT_EQ(points.Add(1000 + 300, -1, green), 300);  // equal time: goes first
  EXPECT_EQ(points.Add(999.5, -2, green), 0);
  ASSERT_EQ(points.Size(), 602);
  std::vector<double> values;
  for (int i = 0; i < points.Size(); ++i) values.push_back(points.Value(i));
  EXPECT_EQ(values[0], -2);
  EXPECT_EQ(values[1], 0);
  EXPECT_EQ(values[301], -1);
  EXPECT_EQ(values[302], 300);
  EXPECT_TRUE(std::is_sorted(values.begin() + 302, values.end()));
  EXPECT_EQ(points.Colour(0), green);
  EXPECT_EQ(points.Colour(301), green);
  for (int i = 1; i < points.Size(); ++i) {
    if (i == 301) continue;
    const int sample = static_cast<int>(points.Value(i));
    SCOPED_TRACE(sample);
    EXPECT_EQ(points.Colour(i), sample % 7 == 0 ? yellow : 0u);
    EXPECT_EQ(points.Key(i), 1000 + sample);
  }
}

// A page stopped for weeks inside one block of points, and a series with more distinct colours
// than a byte can index, are rare but must not change a single point.
TEST(ChartPoints, KeepFarTimesAndManyColoursExactly) {
  TPointStore points(true);
  const double start = DaysToKey(EncodeDateTime({2024, 5, 1, 12, 0, 0, 0}));
  std::vector<double> keys;
  for (int i = 0; i < 1000; ++i) {
    const double stops = (i / 100) * 56 * 86400.0;  // an eight-week stop after every 100 points
    keys.push_back(start + stops + i * 0.5);
    points.Add(keys.back(), i, qRgb(i % 256, i / 256, 7));
  }
  // A late point among the far ones shifts them along without losing them.
  points.Add(keys[550], -1);
  auto check = [&] {
    for (int i = 0, k = 0; i < points.Size(); ++i) {
      if (points.Value(i) < 0) continue;
      SCOPED_TRACE(k);
      EXPECT_EQ(points.Key(i), keys[static_cast<size_t>(k)]);
      EXPECT_EQ(points.Value(i), k);
      EXPECT_EQ(points.Colour(i), qRgb(k % 256, k / 256, 7));
      ++k;
    }
  };
  check();
  EXPECT_EQ(points.Value(550), -1);
  points.Clear();
  EXPECT_EQ(points.Size(), 0);
  for (size_t i = 0; i < keys.size(); ++i)
    points.Add(keys[i], static_cast<double>(i), qRgb(int(i) % 256, int(i) / 256, 7));
  check();
}

TEST(ChartPoints, BoundsFindTheFirstPointAtAndAfterAKey) {
  TPointStore points(false);
  std::vector<double> keys;
  for (int i = 0; i < 1500; ++i) {
    keys.push_back(100 + (i / 3) * 0.25);  // threes of equal keys across chunk borders
    points.Add(keys.back(), i);
  }
  for (double key : {0.0, 100.0, 100.1, 100.25, 150.0, 150.125, 224.75, 224.8, 1e9}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(points.LowerBound(key), std::lower_bound(keys.begin(), keys.end(), key) - keys.begin());
    EXPECT_EQ(points.UpperBound(key), std::upper_bound(keys.begin(), keys.end(), key) - keys.begin());
  }
}

}  // namespace
}  // namespace tv

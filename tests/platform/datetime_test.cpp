/*
 * Checks that EncodeDateTime and DecodeDateTime convert between calendar parts and a day count
 * whose whole part counts days from 1899-12-30 and whose fraction is the time of day.
 */
#include "platform/datetime.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(DateTime, EncodesAndDecodesCalendarDates) {
  struct Case {
    TDateParts parts;
    double days;
  };
  // Noon adds 0.5 and 6:00 adds 0.25 to the day number, so 2000-01-01 12:00 is 36526.5.
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1970, 1, 1, 0, 0, 0, 0}, 25569.0},
      {{2000, 1, 1, 12, 0, 0, 0}, 36526.5},
      {{2026, 12, 12, 6, 0, 0, 0}, 46368.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_DOUBLE_EQ(EncodeDateTime(c.parts), c.days);
    const auto p = DecodeDateTime(c.days);
    EXPECT_EQ(p.year, c.parts.year);
    EXPECT_EQ(p.month, c.parts.month);
    EXPECT_EQ(p.day, c.parts.day);
    EXPECT_EQ(p.hour, c.parts.hour);
  }
}

TEST(DateTime, DecodingNeverLosesAMillisecondToRounding) {
  // One millisecond before a leap day ends: rounding up would decode as March 1, 00:00:00.000.
  const auto t = EncodeDateTime({2024, 2, 29, 23, 59, 59, 999});
  const auto p = DecodeDateTime(t);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.second, 59);
  EXPECT_EQ(p.millisecond, 999);
}

}  // namespace
}  // namespace tv

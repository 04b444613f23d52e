#pragma once
// Date-times as the program keeps them: fractional days since 1899-12-30, local time.
// Charts, statistics and logs all use this one time base; the chart layer converts to its own.

#include <chrono>
#include <cstdint>

namespace tv {

using TDateTime = double;

// 1970-01-01 as a TDateTime.
inline constexpr double kUnixEpochDays = 25569.0;
inline constexpr double kSecondsPerDay = 86400.0;
inline constexpr double kOneSecond = 1.0 / kSecondsPerDay;

// Current local time.
TDateTime Now();
// A system-clock point as local TDateTime.
TDateTime ToDateTime(std::chrono::system_clock::time_point tp);

struct TDateParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
};
// Splits a TDateTime into calendar parts (no time zone arithmetic: it is already local).
TDateParts DecodeDateTime(TDateTime t);
TDateTime EncodeDateTime(const TDateParts& p);

// Seconds since 1970 of the same wall-clock reading, for a chart axis showing local time as UTC.
inline double ToWallSeconds(TDateTime t) { return (t - kUnixEpochDays) * kSecondsPerDay; }
inline TDateTime FromWallSeconds(double s) { return s / kSecondsPerDay + kUnixEpochDays; }

}  // namespace tv

/*
 * Converts between system-clock points, calendar parts and TDateTime day counts. ToDateTime reads
 * the local wall clock and passes it to EncodeDateTime, and DecodeDateTime reverses that encoding.
 * Both rest on the two helpers, which count days from 1970-01-01.
 */
#include "datetime.h"

#include <cmath>
#include <ctime>

namespace tv {

namespace {
// Days from 1970-01-01 to the civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Years start in March so that the leap day falls at the end. An era is a 400-year cycle of
  // 146097 days, and rounding toward negative infinity keeps years before 0 correct.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}
}  // namespace

TDateTime ToDateTime(std::chrono::system_clock::time_point tp) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(tp.time_since_epoch()).count();
  // Floor division: ms = -1 gives secs = -1 and millisecond 999, rather than second 0 and
  // millisecond -1.
  const std::time_t secs = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  TDateParts p;
  p.year = local.tm_year + 1900;
  p.month = local.tm_mon + 1;
  p.day = local.tm_mday;
  p.hour = local.tm_hour;
  p.minute = local.tm_min;
  p.second = local.tm_sec;
  p.millisecond = static_cast<int>(ms - static_cast<long long>(secs) * 1000);
  return EncodeDateTime(p);
}

TDateTime Now() { return ToDateTime(std::chrono::system_clock::now()); }

TDateTime EncodeDateTime(const TDateParts& p) {
  const long long days = DaysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day));
  const double frac =
      (p.hour * 3600000.0 + p.minute * 60000.0 + p.second * 1000.0 + p.millisecond) / 86400000.0;
  // Example: 1970-01-02 12:00 gives 1 + 25569 + 0.5 = 25570.5.
  return static_cast<double>(days) + kUnixEpochDays + frac;
}

TDateParts DecodeDateTime(TDateTime t) {
  TDateParts p;
  // Work in whole milliseconds so 12:00:00.000 never decodes as 11:59:59.999.
  const long long totalMs = std::llround((t - kUnixEpochDays) * 86400000.0);
  // Floor division again: totalMs = -1 gives days -1 and msOfDay 86399999, which is 1969-12-31
  // 23:59:59.999.
  long long days = totalMs >= 0 ? totalMs / 86400000 : (totalMs - 86399999) / 86400000;
  long long msOfDay = totalMs - days * 86400000;
  CivilFromDays(days, p.year, p.month, p.day);
  p.hour = static_cast<int>(msOfDay / 3600000);
  p.minute = static_cast<int>(msOfDay / 60000 % 60);
  p.second = static_cast<int>(msOfDay / 1000 % 60);
  p.millisecond = static_cast<int>(msOfDay % 1000);
  return p;
}

}  // namespace tv

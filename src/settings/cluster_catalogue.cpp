/*
 * Plain-data helpers for the catalogue. They parse "dd.mm.yyyy" list dates into day counts so two
 * dates can be compared, and they convert hexadecimal colour text into the chart colour layout.
 * Unreadable input gives nothing, 0 or black rather than an error.
 */
#include "settings/cluster_catalogue.h"

#include <charconv>

namespace tv {

namespace {

// The whole text must be a decimal int. A sign of '+' or any trailing character fails.
std::optional<int> ReadNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Counts years from March, so the leap day ends a year. For 1970-01-01: y=1969, era 4, yoe 369,
  // doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Anything other than two hexadecimal digits reads as 0.
uint8_t HexPair(std::string_view pair) {
  if (pair.size() != 2) return 0;
  int hi = HexDigit(pair[0]), lo = HexDigit(pair[1]);
  return hi < 0 || lo < 0 ? 0 : uint8_t(hi * 16 + lo);
}

}  // namespace

// "29.02.2024" is accepted and "29.02.2023" rejected. Field widths are not checked, so "1.1.2020"
// is also read.
std::optional<int64_t> ParseListDate(std::string_view text) {
  auto first = text.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  auto second = text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  auto day = ReadNumber(text.substr(0, first));
  auto month = ReadNumber(text.substr(first + 1, second - first - 1));
  auto year = ReadNumber(text.substr(second + 1));
  if (!day || !month || !year) return std::nullopt;
  if (*year < 1 || *year > 9999 || *month < 1 || *month > 12 || *day < 1) return std::nullopt;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (*year % 4 == 0 && *year % 100 != 0) || *year % 400 == 0;
  const int monthDays = kDays[*month - 1] + (*month == 2 && leap ? 1 : 0);
  if (*day > monthDays) return std::nullopt;
  return DaysFromCivil(*year, unsigned(*month), unsigned(*day));
}

int CompareListDates(std::string_view first, std::string_view second) {
  auto a = ParseListDate(first), b = ParseListDate(second);
  // Equal dates, or an unreadable one on either side, give 0.
  return a && b && *a > *b ? 1 : 0;
}

TColor HexToColor(std::string_view text) {
  if (text.empty()) return 0;
  std::string_view last = text.size() > 6 ? text.substr(text.size() - 6) : text;
  // A text shorter than six characters still reads its pairs from the left, as far as they go.
  auto pair = [&](size_t at) { return at + 2 <= last.size() ? last.substr(at, 2) : std::string_view(); };
  // "#FF8000" reads "FF8000" as red 255, green 128, blue 0. "#abc" reads "#a" as 0, "bc" as 188
  // and a missing third pair as 0.
  return RgbColor(HexPair(pair(0)), HexPair(pair(2)), HexPair(pair(4)));
}

}  // namespace tv

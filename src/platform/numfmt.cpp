/*
 * Rounds and formats doubles without going through the C locale. RoundHalfEven divides by a tabled
 * power of ten and rounds to the nearest integer, and FormatGeneral writes the value with
 * std::to_chars and then swaps each '.' for the separator. FormatRounded chains the two.
 * Separators come from a named locale through newlocale and nl_langinfo_l, and
 * UserDecimalSeparator caches the environment's separator.
 */
#include "numfmt.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <charconv>
#include <cmath>

namespace tv {

namespace {
// Written as literals so each is the double nearest to the decimal value, as the compiler
// rounds it; the division below must see exactly these.
constexpr std::array<double, 16> kNegativePowers{1.0,  1e-1, 1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                                 1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15};
}  // namespace

// Out-of-range decimals are clamped to 0..15 because the table has sixteen entries. Example: x =
// 44.567 with 2 decimals gives 4456.7, which rounds to 4457, and multiplying by 0.01 gives the
// double nearest 44.57.
double RoundHalfEven(double x, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  const double unit = kNegativePowers[static_cast<size_t>(decimals)];
  return std::nearbyint(x / unit) * unit;
}

std::string FormatGeneral(double x, const std::string& separator, int precision) {
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  if (x == 0.0) x = 0.0;  // drops the sign of negative zero
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, precision);
  std::string out;
  // The separator may be longer than one character, so its size is reserved on top of the digit
  // count.
  out.reserve(static_cast<size_t>(res.ptr - buf) + separator.size());
  for (const char* p = buf; p != res.ptr; ++p) {
    if (*p == '.')
      out += separator;
    else
      out += *p;
  }
  return out;
}

std::string FormatRounded(double x, int decimals, const std::string& separator) {
  return FormatGeneral(RoundHalfEven(x, decimals), separator);
}

std::string DecimalSeparatorOf(const std::string& localeName) {
  locale_t loc = ::newlocale(LC_NUMERIC_MASK, localeName.c_str(), static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return ".";
  const char* radix = ::nl_langinfo_l(RADIXCHAR, loc);
  // An empty radix string is treated like a missing one and falls back to ".".
  std::string sep = radix != nullptr && *radix != '\0' ? radix : ".";
  ::freelocale(loc);
  return sep;
}

const std::string& UserDecimalSeparator() {
  // The function-local static is initialised once, even across threads. A later setlocale
  // therefore does not change the returned separator.
  static const std::string separator = DecimalSeparatorOf("");
  return separator;
}

}  // namespace tv

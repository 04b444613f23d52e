#pragma once
// Number formatting shared by the CSV logs and the tables: rounding to a number of decimals and
// the shortest general form with a chosen decimal separator.
//
// Everything here is independent of the C locale (std::to_chars), so a program that called
// setlocale() for its user interface never turns "1.5" into "1,5" by accident. The user's
// separator is applied only where asked for, and looked up from the locale once.

#include <string>

namespace tv {

// x rounded to `decimals` places (0..15) as nearbyint(x / 10^-d) * 10^-d under the default
// rounding mode, so exact halves go to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundHalfEven(double x, int decimals);

// Shortest general form with at most `precision` significant digits (1..17): no trailing
// zeros ("12.5", "40"), an exponent only for very large or small values, and `separator` in
// place of the decimal point. Negative zero is written as "0".
std::string FormatGeneral(double x, const std::string& separator = ".", int precision = 15);

// RoundHalfEven then FormatGeneral: "44.567" at 2 decimals gives "44.57".
std::string FormatRounded(double x, int decimals, const std::string& separator = ".");

// The decimal separator of the named locale ("" = the one the environment selects); "." when
// that locale cannot be loaded.
std::string DecimalSeparatorOf(const std::string& localeName);

// The user's decimal separator, looked up from the environment's locale at the first call and
// kept for the rest of the program's life.
const std::string& UserDecimalSeparator();

}  // namespace tv

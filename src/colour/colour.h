#pragma once
// The colour value of the whole program and the errors of the colour functions.

#include <cstdint>
#include <stdexcept>

namespace tv::colour {

// 0x00BBGGRR, red in the low byte, signed. A negative value (bit 31 set) is a system colour
// whose low byte is the system colour index. The same bits as tv::TColor (probe/views.h) and
// as the integers of the settings file.
using Colour = std::int32_t;

inline constexpr Colour kColourNone = 0x1FFFFFFF;

// A negative colour, a channel outside 0..255 or a rounded value that does not fit 32 bits.
class ColourRangeError : public std::range_error {
 public:
  using std::range_error::range_error;
};

// Integer overflow in the HSV or mixing arithmetic.
class ColourOverflowError : public std::overflow_error {
 public:
  using std::overflow_error::overflow_error;
};

constexpr std::uint32_t ColourBits(Colour c) { return static_cast<std::uint32_t>(c); }
constexpr Colour ColourFromBits(std::uint32_t bits) { return static_cast<Colour>(bits); }

constexpr int GetRValue(Colour c) { return c & 0xFF; }
constexpr int GetGValue(Colour c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(Colour c) { return (c >> 16) & 0xFF; }
constexpr Colour RGB(int r, int g, int b) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16; }

// Throws ColourRangeError when the colour is negative (a system colour).
void CheckPlainColour(Colour c);

// The system colour a negative value stands for, from a fixed table of light-theme defaults
// so that results never depend on the desktop; indexes past the table give black.
// A non-negative value is returned unchanged.
Colour ResolveSystemColour(Colour c);

// a × b / c rounded to the nearest integer, halves away from zero; -1 when c is 0 or the
// result does not fit 32 bits.
int MulDiv(int a, int b, int c);

// Rounds to the nearest integer, ties to even; ColourRangeError when it does not fit 32 bits.
int RoundToInt(long double x);

}  // namespace tv::colour

#include "colour/colour.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tv::colour {

void CheckPlainColour(Colour c) {
  if (c < 0) throw ColourRangeError("system colour where a plain RGB colour is required");
}

Colour ResolveSystemColour(Colour c) {
  if (c >= 0) return c;
  // Index: scroll bar, desktop, active caption, inactive caption, menu, window, window frame,
  // menu text, window text, caption text, active border, inactive border, application
  // workspace, highlight, highlight text, button face, button shadow, grey text, button text,
  // inactive caption text, button highlight, 3D dark shadow, 3D light, info text, info
  // background, (unused), hot light, the two caption gradients, menu highlight, menu bar.
  static constexpr std::array<Colour, 31> kDefaults = {
      RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
      RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
      RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
      RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
      RGB(240, 240, 240)};
  const int index = c & 0xFF;
  return index < static_cast<int>(kDefaults.size()) ? kDefaults[index] : 0;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  const std::int64_t divisor = c;
  const bool negative = (product < 0) != (divisor < 0);
  const std::uint64_t p = product < 0 ? 0 - static_cast<std::uint64_t>(product) : product;
  const std::uint64_t d = divisor < 0 ? 0 - static_cast<std::uint64_t>(divisor) : divisor;
  const std::uint64_t q = (p + d / 2) / d;
  if (q > static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1 : 0)) return -1;
  return negative ? static_cast<int>(-static_cast<std::int64_t>(q)) : static_cast<int>(q);
}

int RoundToInt(long double x) {
  const long double r = std::nearbyint(x);
  if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max()))
    throw ColourRangeError("rounded value does not fit 32 bits");
  return static_cast<int>(r);
}

}  // namespace tv::colour

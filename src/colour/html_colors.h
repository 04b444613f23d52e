#pragma once
// Colour keyword tables kept with the hex-text functions for reference; nothing in the program
// reads them yet.

#include <array>

namespace tv::colour {

// The 16 basic keywords, in their customary order (black first).
extern const std::array<const char*, 16> BasicColors;
// The 28 system colour keywords.
extern const std::array<const char*, 28> SystemColors;

namespace detail {
constexpr std::array<std::array<char, 7>, 216> MakeWebSafeColors() {
  constexpr char kLevels[6][3] = {"00", "33", "66", "99", "cc", "ff"};
  std::array<std::array<char, 7>, 216> table{};
  int n = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) {
        const int levels[3] = {r, g, b};
        for (int i = 0; i < 3; ++i) {
          table[n][2 * i] = kLevels[levels[i]][0];
          table[n][2 * i + 1] = kLevels[levels[i]][1];
        }
        table[n][6] = '\0';
        ++n;
      }
  return table;
}
}  // namespace detail

// The 216 web-safe colours as lower-case "rrggbb", red slowest, blue fastest.
inline constexpr std::array<std::array<char, 7>, 216> WebSafeColors = detail::MakeWebSafeColors();

// 140 colour keywords of the web colour standard (the "grey" spellings left out, "cornflower"
// for the longer keyword) with their values as upper-case "RRGGBB", in the same order.
extern const std::array<const char*, 140> ColorNames;
extern const std::array<const char*, 140> ColorValues;

}  // namespace tv::colour

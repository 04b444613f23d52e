#pragma once
// The colour dialog's named colours: a Russian and an English table of the same colours, each
// sorted by name, every row pointing at its partner row in the other table; and the pure logic
// of the named-colour list (refill with a kept selection, nearest-colour search, hint).

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "colour/colour.h"

namespace tv::colour {

struct TNamedColor {
  const char* ColorName;  // UTF-8
  Colour ColorValue;
  int OtherIndex;  // 1-based row of the same colour in the other language's table
};

inline constexpr int kNamedColorCount = 1017;

extern const std::array<TNamedColor, kNamedColorCount> NamedColorsRus;
extern const std::array<TNamedColor, kNamedColorCount> NamedColorsEng;

// 0 the Russian table, any other value the English one.
std::span<const TNamedColor> NamedColorTable(int language);

// The key both tables are sorted by: lower case (Latin and Cyrillic), hyphens removed, "ё"
// read as "е"; compared byte by byte, which for UTF-8 is code-point order.
std::string NamedColorSortKey(std::string_view name);

// The position to select after the list, showing `shown` with position `selected`, is filled
// with `next`: the partner of the selected row when `keep` is set and it exists, else 0.
int SelectionAfterFill(std::span<const TNamedColor> shown, int selected, bool keep,
                       std::span<const TNamedColor> next);

// The list position nearest to `colour` (Euclidean distance in RGB, the first of equally near
// rows, an exact match ends the search), or -1 when nothing is to change: the selected row
// already has the colour, or no row is nearer than the largest possible distance.
// A negative colour is resolved as a system colour.
int FindNearestNamedColor(std::span<const TNamedColor> items, int selected, Colour colour);

// "name\r\nHex: RRGGBB"
std::string NamedColorHint(const TNamedColor& entry);

}  // namespace tv::colour

/*
 * Supplies the named-colour tables and the list logic that works on them. A table is chosen by
 * language, and names are reduced to the key the tables are sorted by. A refill keeps the
 * selection by following the selected row's OtherIndex into the other table. The nearest colour is
 * found by a linear scan of squared-channel distances.
 */
#include "colour/named_colours.h"

#include <cmath>

#include "colour/conversions.h"

namespace tv::colour {

#include "colour/named_colours_data.inc"

std::span<const TNamedColor> NamedColorTable(int language) {
  return language == 0 ? std::span<const TNamedColor>(NamedColorsRus)
                       : std::span<const TNamedColor>(NamedColorsEng);
}

std::string NamedColorSortKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(name[i]);
    if (ch == '-') continue;
    if (ch >= 'A' && ch <= 'Z') {
      key += static_cast<char>(ch - 'A' + 'a');
      continue;
    }
    // Only two-byte sequences led by D0 or D1 are rewritten. The code point is rebuilt from five
    // lead bits and six continuation bits: D0 90 gives 0x410, which is lowered to 0x430 and
    // written back as D0 B0.
    if ((ch == 0xD0 || ch == 0xD1) && i + 1 < name.size()) {
      // Cyrillic А..я and Ё/ё are two-byte sequences starting with D0 or D1.
      char32_t cp = (ch & 0x1F) << 6 | (static_cast<unsigned char>(name[i + 1]) & 0x3F);
      if (cp >= U'А' && cp <= U'Я') cp += U'а' - U'А';
      if (cp == U'Ё' || cp == U'ё') cp = U'е';
      key += static_cast<char>(0xC0 | (cp >> 6));
      key += static_cast<char>(0x80 | (cp & 0x3F));
      ++i;
      continue;
    }
    key += static_cast<char>(ch);
  }
  return key;
}

int SelectionAfterFill(std::span<const TNamedColor> shown, int selected, bool keep,
                       std::span<const TNamedColor> next) {
  int partner = -1;
  // a list without a selection reports -1: guard it rather than read before the table
  if (keep && selected >= 0 && selected < static_cast<int>(shown.size()))
    partner = shown[selected].OtherIndex;
  // OtherIndex is 1-based, so a partner of 5 selects position 4. A partner of 0, or one beyond the
  // next table's size, falls back to the first row.
  if (keep && partner >= 1 && static_cast<int>(next.size()) >= partner) return partner - 1;
  return 0;
}

int FindNearestNamedColor(std::span<const TNamedColor> items, int selected, Colour colour) {
  // An out-of-range selected, such as -1, skips this check instead of indexing the table.
  if (selected >= 0 && selected < static_cast<int>(items.size()) && items[selected].ColorValue == colour)
    return -1;
  const Colour target = ResolveSystemColour(colour);
  const int r0 = GetRValue(target), g0 = GetGValue(target), b0 = GetBValue(target);
  int best = -1;
  double bestDistance = 441.6729559300637;  // sqrt(3 * 255^2), the largest possible
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const Colour v = items[i].ColorValue;
    const int dr = GetRValue(v) - r0, dg = GetGValue(v) - g0, db = GetBValue(v) - b0;
    const double d = std::sqrt(static_cast<double>(dr * dr + dg * dg + db * db));
    // No row can beat an exact match, so the scan stops there. Otherwise the strict < keeps the
    // first of equally near rows.
    if (d == 0) return i;
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

std::string NamedColorHint(const TNamedColor& entry) {
  return std::string(entry.ColorName) + "\r\nHex: " + ColorToHex(entry.ColorValue);
}

}  // namespace tv::colour

/*
 * Fills placeholder keys in colour-picker hint texts. FormatHint walks a fixed table of keys in
 * order and, for each key present in the text, replaces all its occurrences, matched without
 * regard to ASCII case, with one value computed from the colour. FormatHintNumber instead takes
 * the caller's list of keys and puts one number into the first free occurrence of each.
 */
#include "colour/hint_format.h"

#include <functional>

#include "colour/conversions.h"

namespace tv::colour {
namespace {

// ASCII only; other bytes, including UTF-8 sequences, compare unchanged.
char LowerAscii(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// The length check comes first so that the loop never reads past the end of text.
bool MatchesAt(std::string_view text, std::size_t pos, std::string_view key) {
  if (pos + key.size() > text.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (LowerAscii(text[pos + i]) != LowerAscii(key[i])) return false;
  return true;
}

// Left to right, non-overlapping; replaced text is not searched again.
std::string ReplaceAllIgnoringCase(std::string_view text, std::string_view key, const std::string& value) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (MatchesAt(text, pos, key)) {
      out += value;
      pos += key.size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

}  // namespace

// Inserted values are digits, a minus sign or hex digits and never contain '%', so a later key
// cannot match inside text an earlier key produced.
std::string FormatHint(std::string_view format, Colour c) {
  using Value = std::function<std::string(Colour)>;
  auto rounded = [](double (*getter)(Colour)) {
    return Value([getter](Colour col) { return std::to_string(RoundToInt(getter(col))); });
  };
  auto integer = [](int (*getter)(Colour)) {
    return Value([getter](Colour col) { return std::to_string(getter(col)); });
  };
  static const std::pair<const char*, Value> kKeys[] = {
      {"%hex", [](Colour col) { return ColorToHex(col); }},
      {"%cieL", rounded(GetCIELValue)},
      {"%cieA", rounded(GetCIEAValue)},
      {"%cieB", rounded(GetCIEBValue)},
      {"%cieX", rounded(GetCIEXValue)},
      {"%cieY", rounded(GetCIEYValue)},
      {"%cieZ", rounded(GetCIEZValue)},
      {"%cieC", rounded(GetCIECValue)},
      {"%cieH", rounded(GetCIEHValue)},
      {"%hslH", integer(GetHValue)},
      {"%hslS", integer(GetSValue)},
      {"%hslL", integer(GetLValue)},
      {"%hsvH", integer(GetHSVHue)},
      {"%hsvS", integer(GetHSVSaturation)},
      {"%hsvV", integer(GetHSVValue)},
      {"%r", [](Colour col) { return std::to_string(GetRValue(col)); }},
      {"%g", [](Colour col) { return std::to_string(GetGValue(col)); }},
      {"%b", [](Colour col) { return std::to_string(GetBValue(col)); }},
      {"%c", integer(GetCValue)},
      {"%m", integer(GetMValue)},
      {"%y", integer(GetYValue)},
      {"%k", integer(GetKValue)},
      {"%h", integer(GetHValue)},
      {"%s", integer(GetSValue)},
      {"%l", integer(GetLValue)},
      {"%v", integer(GetHSVValue)},
  };
  // Throws for a system colour even when the format contains no key.
  CheckPlainColour(c);
  std::string text(format);
  for (const auto& [key, value] : kKeys) {
    // a key's value is computed only when the key occurs
    bool found = false;
    for (std::size_t pos = 0; !found && pos < text.size(); ++pos) found = MatchesAt(text, pos, key);
    if (found) text = ReplaceAllIgnoringCase(text, key, value(c));
  }
  return text;
}

std::string FormatHintNumber(std::string_view format, const std::vector<std::string>& placeholders,
                             int number) {
  std::string text(format);
  const std::string digits = std::to_string(number);
  // "%v" must not take the start of a "%value" still waiting for its own turn or left over
  // after it: a key matches only where no longer key of the list does
  auto longerKeyAt = [&](std::size_t pos, const std::string& key) {
    for (const std::string& other : placeholders)
      if (other.size() > key.size() && text.compare(pos, other.size(), other) == 0) return true;
    return false;
  };
  for (const std::string& key : placeholders) {
    // An empty key would be found at position 0 and put the number in front of the text.
    if (key.empty()) continue;
    std::size_t pos = text.find(key);
    while (pos != std::string::npos && longerKeyAt(pos, key)) pos = text.find(key, pos + 1);
    if (pos != std::string::npos) text.replace(pos, key.size(), digits);
  }
  return text;
}

}  // namespace tv::colour

/*
 * Implements the value fields' rules over one constant table of twenty descriptions indexed by
 * TFieldId. The typing and paste filters, parsing, arrow steps and clamping all read a field's
 * range and filters from that table. FieldsToColour and ColourToFieldTexts convert between a
 * group's texts and a colour through the conversion routines. GroupFields finds each group as a
 * contiguous run, so the table must keep TFieldId order with every group's rows together. Failures
 * come back as nullopt, and conversion exceptions are caught inside FieldsToColour.
 */
#include "colour/value_fields.h"

#include <charconv>
#include <cmath>

#include "colour/conversions.h"

namespace tv::colour {
namespace {

using G = TFieldGroup;
using R = TFieldRange;
using T = TTypingFilter;
using P = TPasteFilter;
using F = TFieldId;

// The hints are the stored texts, "BlacK" included.
constexpr std::array<TValueFieldDescription, kFieldCount> kFields = {{
    {F::eR, "eR", G::RGB, "Red, 0..255", 3, R::R0_255, T::Unsigned, P::Digits, 3},
    {F::eG, "eG", G::RGB, "Green, 0..255", 3, R::R0_255, T::Unsigned, P::Digits, 3},
    {F::eB, "eB", G::RGB, "Blue, 0..255", 3, R::R0_255, T::Unsigned, P::Digits, 3},
    {F::elH, "elH", G::HSL, "Hue, deg", 3, R::R0_360, T::Unsigned, P::Digits, 3},
    {F::elS, "elS", G::HSL, "Saturation, %", 3, R::R0_100, T::Unsigned, P::Digits, 3},
    {F::elL, "elL", G::HSL, "Lightness, %", 3, R::R0_100, T::Unsigned, P::Digits, 3},
    {F::elH_, "elH_", G::HSB, "Hue, deg", 3, R::R0_360, T::Unsigned, P::Digits, 3},
    {F::elS_, "elS_", G::HSB, "Saturation, %", 3, R::R0_100, T::Unsigned, P::Digits, 3},
    {F::elB_, "elB_", G::HSB, "Brightness, %", 3, R::R0_100, T::Unsigned, P::Digits, 3},
    {F::elCIEL, "elCIEL", G::Lab, "CIE Lightness, %", 3, R::R0_100, T::Unsigned, P::Digits, 3},
    {F::elCIEa, "elCIEa", G::Lab, "CIE a-axis, -128..127", 4, R::RMinus128_127, T::Signed, P::Signed, 4},
    {F::elCIEb, "elCIEb", G::Lab, "CIE b-axis, -128..127", 4, R::RMinus128_127, T::Signed, P::Signed, 4},
    {F::elLabL, "elLabL", G::LCh, "CIE Lightness, %", 3, R::R0_100, T::Unsigned, P::Digits, 3},
    // chroma and hue take signed pastes although only digits can be typed
    {F::elLabC, "elLabC", G::LCh, "Chroma, %", 3, R::R0_100, T::Unsigned, P::Signed, 3},
    {F::elLabH, "elLabH", G::LCh, "Hue, deg", 3, R::R0_360, T::Unsigned, P::Signed, 3},
    {F::elC, "elC", G::CMYK, "Cyan, %", 3, R::R0_100, T::Unsigned, P::Digits, 3},
    {F::elM, "elM", G::CMYK, "Magenta, %", 3, R::R0_100, T::Unsigned, P::Digits, 3},
    {F::elY, "elY", G::CMYK, "Yellow, %", 3, R::R0_100, T::Unsigned, P::Digits, 3},
    {F::elK, "elK", G::CMYK, "BlacK, %", 3, R::R0_100, T::Unsigned, P::Digits, 3},
    {F::elHex, "elHex", G::Hex, "Hex, 0..FFFFFF", 6, R::Hex, T::Hex, P::Hex, 6},
}};

// Turns the enum value into a table index. ValueFieldDescription and the texts array rely on
// kFields listing the fields in TFieldId order.
int Index(F id) { return static_cast<int>(id); }

bool IsDigit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }
bool IsHexDigit(char32_t ch) {
  return IsDigit(ch) || (ch >= U'A' && ch <= U'F') || (ch >= U'a' && ch <= U'f');
}

// Decodes one UTF-8 character at `pos` and advances past it; a broken byte counts as one
// character that passes no filter.
char32_t NextChar(std::string_view text, std::size_t& pos) {
  // Requires pos < text.size(); FilterPaste checks this before each call.
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  // The lead byte gives the continuation count: 0xxxxxxx none, 110xxxxx one, 1110xxxx two,
  // 11110xxx three. Anything else, such as a stray continuation byte, is broken.
  const int extra = lead < 0x80             ? 0
                    : (lead & 0xE0) == 0xC0 ? 1
                    : (lead & 0xF0) == 0xE0 ? 2
                    : (lead & 0xF8) == 0xF0 ? 3
                                            : -1;
  // A sequence cut off by the end of the text also counts as one broken character, and only its
  // lead byte is consumed.
  if (extra < 0 || pos + extra >= text.size()) {
    ++pos;
    return extra == 0 ? lead : 0xFFFD;
  }
  // Keeps the lead byte's payload bits: 0x1F for two-byte, 0x0F for three-byte and 0x07 for
  // four-byte sequences.
  char32_t cp = extra == 0 ? lead : lead & (0x7F >> (extra + 1));
  for (int i = 1; i <= extra; ++i) {
    const unsigned char cont = static_cast<unsigned char>(text[pos + i]);
    // A bad continuation byte consumes only the lead, so the bytes after it are read again as
    // characters of their own.
    if ((cont & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = cp << 6 | (cont & 0x3F);
  }
  pos += extra + 1;
  return cp;
}

// Reads base-16 digits with no length limit; ParseHexField passes at most two. "7F" gives 127, "C"
// gives 12 and an empty view gives 0.
std::optional<int> HexChannel(std::string_view digits) {
  int value = 0;
  for (char ch : digits) {
    int d;
    if (ch >= '0' && ch <= '9')
      d = ch - '0';
    else if (ch >= 'A' && ch <= 'F')
      d = ch - 'A' + 10;
    else if (ch >= 'a' && ch <= 'f')
      d = ch - 'a' + 10;
    else
      return std::nullopt;
    value = value * 16 + d;
  }
  return value;
}

// The bound an Up arrow stops at. The signed range's lower bound is handled separately in
// ArrowStep.
int RangeMax(R range) {
  switch (range) {
    case R::R0_255:
      return 255;
    case R::R0_360:
      return 360;
    case R::R0_100:
      return 100;
    case R::RMinus128_127:
      return 127;
    case R::Hex:
      return 0xFFFFFF;
  }
  return 0;
}

// Rounds a percentage that has already been scaled: 128 * 100 / 255, about 50.2, gives "50".
std::string Percent(long double fraction) { return std::to_string(RoundToInt(fraction)); }

}  // namespace

std::span<const TValueFieldDescription> ValueFieldDescriptions() { return kFields; }

const TValueFieldDescription& ValueFieldDescription(TFieldId id) { return kFields[Index(id)]; }

// Scans to the group's first row, then extends while the rows stay in the group. LCh, for example,
// gives rows 12 to 14.
std::span<const TValueFieldDescription> GroupFields(TFieldGroup group) {
  std::size_t first = 0;
  while (first < kFields.size() && kFields[first].group != group) ++first;
  std::size_t last = first;
  while (last < kFields.size() && kFields[last].group == group) ++last;
  return std::span<const TValueFieldDescription>(kFields).subspan(first, last - first);
}

bool TypingAccepts(TTypingFilter filter, char32_t ch) {
  // Digits and '.' pass every filter. Signed also takes '-', and Hex also takes A-F and a-f.
  if (IsDigit(ch) || ch == U'.') return true;
  switch (filter) {
    case T::Unsigned:
      return false;
    case T::Signed:
      return ch == U'-';
    case T::Hex:
      return IsHexDigit(ch);
  }
  return false;
}

std::string FilterPaste(TPasteFilter filter, int length, std::string_view clipboard) {
  std::string out;
  std::size_t pos = 0;
  // length counts decoded characters, rejected ones included. Digits with length 3 on "1a2b3"
  // examines "1a2" and keeps "12".
  for (int n = 0; n < length && pos < clipboard.size(); ++n) {
    const char32_t ch = NextChar(clipboard, pos);
    const bool pass = filter == P::Digits   ? IsDigit(ch)
                      : filter == P::Signed ? IsDigit(ch) || ch == U'-'
                                            : IsHexDigit(ch);
    if (!pass) continue;
    // Only the Hex filter lets a-f through, so only its output is upper-cased: "ff" becomes "FF".
    out += static_cast<char>(ch >= U'a' && ch <= U'f' ? ch - U'a' + U'A' : ch);
  }
  // A lone run of signs is not a number: Signed on "--" gives "0", while "-5" is kept.
  if (out.empty() || (filter == P::Signed && out.find_first_not_of('-') == std::string::npos)) return "0";
  return out;
}

std::optional<int> ParseFieldInt(std::string_view text) {
  // One leading '+' is dropped because std::from_chars accepts only '-'. A second '+' is rejected,
  // and so is trailing text such as "12.5"; a value outside int makes from_chars fail.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<Colour> ParseHexField(std::string_view text) {
  int channels[3] = {0, 0, 0};
  // Reads two-digit pairs from the left while text remains; an odd last digit forms a one-digit
  // channel. "ABC" gives red 0xAB, green 0x0C and blue 0.
  for (int i = 0; i < 3 && static_cast<std::size_t>(2 * i) < text.size(); ++i) {
    const auto value = HexChannel(text.substr(2 * i, 2));
    if (!value) return std::nullopt;
    channels[i] = *value;
  }
  // This check comes after the pairs are read, so a seven-character text is rejected even when its
  // first six digits parse.
  if (text.size() > 6) return std::nullopt;
  return RGB(channels[0], channels[1], channels[2]);
}

std::optional<std::string> ArrowStep(TFieldId id, std::string_view text, bool up) {
  const TValueFieldDescription& description = ValueFieldDescription(id);
  // The hex field steps the parsed Colour as one integer between 0 and 0xFFFFFF. Text that does
  // not parse starts from 0.
  if (description.range == R::Hex) {
    const Colour value = ParseHexField(text).value_or(0);
    if (up && value < 0xFFFFFF) return ColorToHex(value + 1);
    if (!up && value != 0) return ColorToHex(value - 1);
    return std::nullopt;
  }
  const int value = ParseFieldInt(text).value_or(0);
  if (up) {
    // Up stops at the range's top; a hue at 360, for example, goes no higher.
    if (value < RangeMax(description.range)) return std::to_string(value + 1);
    return std::nullopt;
  }
  // Signed fields step down while the value is at least -127, so -128 is the lowest reached; the
  // others stop at 0. "-127" Down gives "-128", and "-128" Down gives nullopt.
  const bool above = description.range == R::RMinus128_127 ? value >= -127 : value > 0;
  if (above) return std::to_string(value - 1);
  return std::nullopt;
}

std::optional<std::string> ClampField(TFieldId id, std::string_view text) {
  // An emptied field becomes "0" before any range is looked at, and this includes the hex field.
  if (text.empty()) return std::string("0");
  const TValueFieldDescription& description = ValueFieldDescription(id);
  if (description.range == R::Hex) return std::nullopt;
  const auto value = ParseFieldInt(text);
  if (!value) return std::nullopt;
  // For the unsigned ranges only values past the top are rewritten: "300" in 0..255 becomes "255".
  // The signed range also rewrites values below -128.
  switch (description.range) {
    case R::R0_255:
      if (*value >= 256) return std::string("255");
      break;
    case R::R0_360:
      if (*value > 360) return std::string("360");
      break;
    case R::R0_100:
      if (*value > 100) return std::string("100");
      break;
    case R::RMinus128_127:
      if (*value >= 128) return std::string("127");
      if (*value < -128) return std::string("-128");
      break;
    case R::Hex:
      break;
  }
  return std::nullopt;
}

std::optional<Colour> FieldsToColour(TFieldGroup group, const TFieldTexts& texts) {
  if (group == G::Hex) return ParseHexField(texts[Index(F::elHex)]);
  // CMYK has four fields, the most of any group, hence four slots. n follows GroupFields order.
  int v[4] = {0, 0, 0, 0};
  int n = 0;
  for (const TValueFieldDescription& description : GroupFields(group)) {
    const auto value = ParseFieldInt(texts[Index(description.id)]);
    if (!value) return std::nullopt;
    v[n++] = *value;
  }
  // Percent fields are rescaled to 0..255 for the conversions: 40 % gives 102.
  auto scaled = [](int percent) { return RoundToInt(percent * 255.0L / 100); };
  try {
    switch (group) {
      case G::RGB:
        for (int i = 0; i < 3; ++i)
          if (v[i] < 0 || v[i] > 255) return std::nullopt;
        return RGB(v[0], v[1], v[2]);
      case G::HSL:
        return HSLRangeToColor(v[0], scaled(v[1]), scaled(v[2]));
      case G::HSB:
        return HSVToColor(v[0], scaled(v[1]), scaled(v[2]));
      case G::Lab:
        return LabToColor(v[0], v[1], v[2]);
      case G::LCh:
        // Chroma in percent is scaled so that 100 % means 128 * sqrt(2), about 181.02; 100 gives
        // 181. ColourToFieldTexts divides by the same constant.
        return LChToColor(v[0], RoundToInt(v[1] * 128 * 1.4142135623730950488L / 100), v[2]);
      case G::CMYK:
        return CMYKToColor(v[0], v[1], v[2], v[3]);
      case G::Hex:
        break;
    }
  } catch (const ColourRangeError&) {
  } catch (const ColourOverflowError&) {
  }
  // a model that cannot give a colour for these values (a pasted, unclamped sibling field)
  return std::nullopt;
}

void ColourToFieldTexts(TFieldGroup group, Colour c, TFieldTexts& texts) {
  // Each case writes only its own group's slots, so the other groups' texts in texts keep their
  // values.
  auto set = [&texts](F id, std::string text) { texts[Index(id)] = std::move(text); };
  switch (group) {
    case G::RGB:
      CheckPlainColour(c);
      set(F::eR, std::to_string(GetRValue(c)));
      set(F::eG, std::to_string(GetGValue(c)));
      set(F::eB, std::to_string(GetBValue(c)));
      break;
    case G::HSL: {
      const THsl hsl = ColorToHSLRange(c);
      set(F::elH, std::to_string(hsl.h));
      set(F::elS, Percent(hsl.s * 100.0L / 255));
      set(F::elL, Percent(hsl.l * 100.0L / 255));
      break;
    }
    case G::HSB:
      set(F::elH_, std::to_string(GetHSVHue(c)));
      set(F::elS_, Percent(GetHSVSaturation(c) * 100.0L / 255));
      set(F::elB_, Percent(GetHSVValue(c) * 100.0L / 255));
      break;
    case G::Lab: {
      const TLab lab = ColorToLab(c);
      set(F::elCIEL, std::to_string(RoundToInt(lab.l)));
      set(F::elCIEa, std::to_string(RoundToInt(lab.a)));
      set(F::elCIEb, std::to_string(RoundToInt(lab.b)));
      break;
    }
    case G::LCh: {
      const TLch lch = ColorToLCh(c);
      set(F::elLabL, std::to_string(RoundToInt(lch.l)));
      set(F::elLabC, Percent(lch.c * 100 / 181.01933598375616624L));
      set(F::elLabH, std::to_string(RoundToInt(lch.h)));
      break;
    }
    case G::CMYK: {
      const TCmyk cmyk = ColorToCMYK(c);
      set(F::elC, std::to_string(cmyk.c));
      set(F::elM, std::to_string(cmyk.m));
      set(F::elY, std::to_string(cmyk.y));
      set(F::elK, std::to_string(cmyk.k));
      break;
    }
    case G::Hex:
      set(F::elHex, ColorToHex(ResolveSystemColour(c)));
      break;
  }
}

int WheelSteps(int& accumulator, int delta) {
  // A change of direction drops the partial sum, so a reversal never has to undo leftover travel
  // first.
  if ((delta > 0 && accumulator < 0) || (delta < 0 && accumulator > 0)) accumulator = 0;
  accumulator += delta;
  // Integer division truncates toward zero, so the remainder keeps its sign. From 0, +60 then +60
  // yields 1 step and leaves 0; -200 yields -1 and leaves -80.
  const int steps = accumulator / 120;
  accumulator -= steps * 120;
  return steps;
}

}  // namespace tv::colour

/*
 * Checks the two hint formatters. FormatHint replaces every colour key in a format string without
 * regard to case, and longer keys are taken before their shorter prefixes. FormatHintNumber puts
 * one number in place of the first occurrence of each key from a given list, matching case
 * exactly.
 */
#include "colour/hint_format.h"

#include <gtest/gtest.h>

namespace tv::colour {
namespace {

TEST(ColourHint, ReplacesEveryKeyIgnoringCase) {
  const struct {
    const char* format;
    Colour colour;
    const char* text;
  } cases[] = {
      {"H: %h S: %hslS\rHex: %hex", RGB(255, 0, 0), "H: 0 S: 255\rHex: FF0000"},
      {"%HEX %Hex", RGB(255, 0, 0), "FF0000 FF0000"},
      {"RGB(%r, %g, %b)", RGB(1, 2, 3), "RGB(1, 2, 3)"},
      // longer keys first: "%hslH" and "%cieC" must not be taken for "%h" and "%c"
      {"%hslH|%h|%hsvS|%s", RGB(255, 165, 0), "39|39|255|255"},
      {"%cieC|%c|%cieL|%l", RGB(255, 255, 255), "20|0|100|255"},
      {"%c %m %y %k", RGB(128, 0, 128), "0 100 0 50"},
      {"%cieX %cieY %cieZ", RGB(255, 255, 255), "95 100 109"},
      {"%hsvH %hsvV %v", RGB(0, 0, 128), "240 128 128"},
      {"no keys here, 100%", RGB(9, 9, 9), "no keys here, 100%"},
      {"", 0, ""},
  };
  // Each row is traced by its format, so a failing row names itself; a percent sign followed by no
  // key is left as it stands, and an empty format gives an empty text.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(FormatHint(c.format, c.colour), c.text);
  }
  // A colour with bits set above the 24-bit RGB range is rejected with ColourRangeError instead of
  // being formatted.
  EXPECT_THROW(FormatHint("%r", static_cast<Colour>(0x80000001)), ColourRangeError);
}

TEST(ColourHint, NumberReplacesOnlyTheFirstOccurrenceCaseSensitively) {
  EXPECT_EQ(FormatHintNumber("Value: %value", {"%value"}, 42), "Value: 42");
  // Only the first '%value' is filled; the second stays, and '%VALUE' differs in case, so it never
  // matches.
  EXPECT_EQ(FormatHintNumber("%value %value %VALUE", {"%value"}, -7), "-7 %value %VALUE");
  // Each listed key present in the text is filled at its own first occurrence, whatever its place
  // in the list; '%x' is absent and changes nothing.
  EXPECT_EQ(FormatHintNumber("%h/%s", {"%s", "%h", "%x"}, 5), "5/5");
  EXPECT_EQ(FormatHintNumber("none", {"%value"}, 1), "none");
  // the sliders' list: "%v" does not eat the start of the second "%value"
  const std::vector<std::string> slider = {"%value", "%h", "%s", "%l", "%v", "%c",
                                           "%m",     "%y", "%k", "%r", "%g", "%b"};
  EXPECT_EQ(FormatHintNumber("Value: %value (%value)", slider, 200), "Value: 200 (%value)");
  // '%value', '%v' and '%h' are separate keys of the list, so each gets the number once, giving
  // three replacements.
  EXPECT_EQ(FormatHintNumber("%value %v %h", slider, 3), "3 3 3");
}

}  // namespace
}  // namespace tv::colour

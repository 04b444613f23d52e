/*
 * Tests the colour value fields through their public functions: the table of twenty field
 * descriptions and their groups, the typing and paste filters, integer and hex parsing, arrow
 * stepping, clamping, conversion between a group's field texts and a colour in both directions,
 * and mouse-wheel notch counting. Most tests are table-driven, and SCOPED_TRACE names the failing
 * row. Field texts form a 20-entry array indexed by the numeric value of TFieldId. The Texts
 * helper sets every entry it is not given to "0", so a group's other fields still parse unless a
 * case changes them.
 */
#include "colour/value_fields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "channels.h"
#include "colour/conversions.h"

namespace tv::colour {
namespace {

using F = TFieldId;

// Each description's id must lead back to that same table entry, since the test compares addresses
// and not just contents. The names must also be unique, giving 20 distinct ones. The length checks
// fix single entries: hex allows 6 characters, as in FFFFFF, and CIE a allows 4, as in "-128".
TEST(ColourFieldTable, DescribesTheTwentyFields) {
  std::set<std::string> names;
  for (const TValueFieldDescription& description : ValueFieldDescriptions()) {
    names.insert(description.name);
    EXPECT_EQ(&ValueFieldDescription(description.id), &description);
  }
  EXPECT_EQ(names.size(), 20u);
  EXPECT_STREQ(ValueFieldDescription(F::elK).hint, "BlacK, %");
  EXPECT_STREQ(ValueFieldDescription(F::elHex).hint, "Hex, 0..FFFFFF");
  EXPECT_EQ(ValueFieldDescription(F::elHex).maxLength, 6);
  EXPECT_EQ(ValueFieldDescription(F::elCIEa).maxLength, 4);
  // LCh chroma cannot be typed with a minus, yet it pastes as Signed; the clamp test shows that a
  // pasted "-5" is left as it is.
  EXPECT_EQ(ValueFieldDescription(F::elLabC).typing, TTypingFilter::Unsigned);
  EXPECT_EQ(ValueFieldDescription(F::elLabC).paste, TPasteFilter::Signed);
  EXPECT_EQ(ValueFieldDescription(F::elLabH).paste, TPasteFilter::Signed);
  EXPECT_EQ(GroupFields(TFieldGroup::CMYK).size(), 4u);
  // Index 2 of the HSB group is elB_, so GroupFields returns the fields in a fixed order.
  EXPECT_EQ(GroupFields(TFieldGroup::HSB)[2].id, F::elB_);
  EXPECT_EQ(GroupFields(TFieldGroup::Hex).size(), 1u);
}

// Unsigned passes digits and '.', Signed also passes '-', and Hex passes digits and a-f in either
// case. The letters 'a', 'e' and 'g', the blank, and a non-Latin look-alike of 'a' are all
// rejected where they fall outside the set.
TEST(ColourFieldTyping, LetsThroughOnlyTheFilterSet) {
  const struct {
    TTypingFilter filter;
    char32_t ch;
    bool accepted;
  } cases[] = {
      {TTypingFilter::Unsigned, U'7', true},  {TTypingFilter::Unsigned, U'.', true},
      {TTypingFilter::Unsigned, U'-', false}, {TTypingFilter::Unsigned, U'a', false},
      {TTypingFilter::Signed, U'-', true},    {TTypingFilter::Signed, U'e', false},
      {TTypingFilter::Hex, U'f', true},       {TTypingFilter::Hex, U'F', true},
      {TTypingFilter::Hex, U'g', false},      {TTypingFilter::Hex, U'-', false},
      {TTypingFilter::Hex, U'а', false},      {TTypingFilter::Signed, U' ', false},
  };
  for (const auto& c : cases) {
    // The trace shows the code point, because the character itself may not print readably.
    SCOPED_TRACE(static_cast<int>(c.ch));
    EXPECT_EQ(TypingAccepts(c.filter, c.ch), c.accepted);
  }
}

// FilterPaste examines only the first length characters of the clip, keeps those its filter
// allows, and returns "0" when nothing but minuses or nothing at all is kept. Digits with length 3
// on "a12345" examines "a12" and gives "12". Signed with length 4 on "----5" sees only minuses and
// gives "0", even though a 5 follows. Hex upper-cases what it keeps, and "#ff8000" loses its '#'
// from the six examined characters, giving "FF800".
TEST(ColourFieldPaste, ExaminesTheFirstCharactersOnly) {
  const struct {
    TPasteFilter filter;
    int length;
    const char* clip;
    const char* out;
  } cases[] = {
      {TPasteFilter::Digits, 3, "a12345", "12"},
      {TPasteFilter::Digits, 3, "", "0"},
      {TPasteFilter::Digits, 3, "abc9", "0"},
      {TPasteFilter::Digits, 3, "-5", "5"},
      {TPasteFilter::Signed, 4, "---", "0"},
      {TPasteFilter::Signed, 4, "----5", "0"},
      {TPasteFilter::Signed, 4, "-5", "-5"},
      {TPasteFilter::Signed, 4, "1-2-3", "1-2-"},
      {TPasteFilter::Hex, 6, "#ff8000", "FF800"},
      {TPasteFilter::Hex, 6, "xyz", "0"},
      // a Cyrillic letter is one character, not two bytes
      {TPasteFilter::Digits, 3, "а1б2", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    EXPECT_EQ(FilterPaste(c.filter, c.length, c.clip), c.out);
  }
}

// Only an optional sign followed by digits is read. Decimals, trailing or doubled signs, a leading
// blank, and a value as large as 99999999999 all give no value.
TEST(ColourFieldParse, ReadsIntegersAndHexTexts) {
  EXPECT_EQ(ParseFieldInt("42"), 42);
  EXPECT_EQ(ParseFieldInt("-128"), -128);
  EXPECT_EQ(ParseFieldInt("+5"), 5);
  for (const char* bad : {"", "-", "5-", "1.5", ".", "--5", "99999999999", " 5"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseFieldInt(bad).has_value());
  }
  // The hex text is read in two-digit pairs from the left, red first, and a final single digit
  // counts on its own. So "FF8" gives green 8, not 0x80, and "12345" gives blue 5. Empty text
  // compares equal to 0.
  const struct {
    const char* text;
    Colour colour;
  } hex[] = {
      {"", 0},
      {"F", RGB(15, 0, 0)},
      {"FF", RGB(255, 0, 0)},
      {"FF8", RGB(255, 8, 0)},
      {"FF80", RGB(255, 128, 0)},
      {"12345", RGB(0x12, 0x34, 5)},
      {"ff00FF", RGB(255, 0, 255)},
  };
  for (const auto& h : hex) {
    SCOPED_TRACE(h.text);
    EXPECT_EQ(ParseHexField(h.text), h.colour);
  }
  // A dot makes the whole text unreadable instead of being skipped.
  EXPECT_FALSE(ParseHexField(".").has_value());
  EXPECT_FALSE(ParseHexField("FF.").has_value());
}

// ArrowStep returns the text one unit up or down, or no value when the step would leave the range;
// it never wraps. An empty text or a lone '-' counts as 0, so stepping up gives "1". Hex steps the
// colour value, whose lowest byte is red. "FF00FF" plus one carries out of red into green, shown
// as "0001FF". "F" reads as red 15, so stepping up gives red 16, shown as "100000".
TEST(ColourFieldArrows, StepWithinTheRange) {
  const struct {
    F field;
    const char* text;
    bool up;
    const char* out;
  } cases[] = {
      {F::eR, "255", true, nullptr},        {F::eR, "254", true, "255"},
      {F::eR, "0", false, nullptr},         {F::eR, "", true, "1"},
      {F::elH, "360", true, nullptr},       {F::elH, "359", true, "360"},
      {F::elS, "100", true, nullptr},       {F::elS, "50", false, "49"},
      {F::elCIEa, "-127", false, "-128"},   {F::elCIEa, "-128", false, nullptr},
      {F::elCIEa, "127", true, nullptr},    {F::elCIEa, "-", true, "1"},
      {F::elLabC, "-5", false, nullptr},  // below 0 stays: no lower clamp either
      {F::elHex, "FF00FF", true, "0001FF"}, {F::elHex, "000000", false, nullptr},
      {F::elHex, "FFFFFF", true, nullptr},  {F::elHex, "0001FF", false, "FF00FF"},
      {F::elHex, "F", true, "100000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ValueFieldDescription(c.field).name) + " " + c.text + (c.up ? " up" : " down"));
    const auto out = ArrowStep(c.field, c.text, c.up);
    if (c.out == nullptr) {
      EXPECT_FALSE(out.has_value());
    } else {
      EXPECT_EQ(out, std::string(c.out));
    }
  }
}

// ClampField returns a text only when it corrects one. Empty becomes "0", and an out-of-range
// number becomes the nearest bound: 400 becomes 360, and -129 becomes -128. Texts already in
// range, or ones that do not parse, such as "-", "5-" and ".", give no value. Negative LCh values
// are not raised, and a short hex text is not padded.
TEST(ColourFieldClamp, CorrectsEmptyAndOutOfRangeTexts) {
  const struct {
    F field;
    const char* text;
    const char* out;
  } cases[] = {
      {F::elH, "400", "360"},     {F::elH, "360", nullptr},    {F::eG, "", "0"},
      {F::eR, "256", "255"},      {F::eR, "255", nullptr},     {F::elS, "101", "100"},
      {F::elCIEa, "128", "127"},  {F::elCIEa, "-129", "-128"}, {F::elCIEa, "-128", nullptr},
      {F::elCIEa, "-", nullptr},  {F::elCIEa, "5-", nullptr},  {F::elL, ".", nullptr},
      {F::elLabC, "-5", nullptr}, {F::elLabH, "-90", nullptr}, {F::elHex, "", "0"},
      {F::elHex, "FFF", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ValueFieldDescription(c.field).name) + " '" + c.text + "'");
    const auto out = ClampField(c.field, c.text);
    if (c.out == nullptr) {
      EXPECT_FALSE(out.has_value());
    } else {
      EXPECT_EQ(out, std::string(c.out));
    }
  }
}

// Builds a full set of texts for a conversion case; only the listed fields differ from "0".
TFieldTexts Texts(std::initializer_list<std::pair<F, const char*>> values) {
  TFieldTexts texts;
  texts.fill("0");
  for (const auto& [id, text] : values) texts[static_cast<int>(id)] = text;
  return texts;
}

// FieldsToColour reads only the fields of the given group. An HSL hue of 360 gives the same colour
// as hue 0, and the hex case follows the pair reading shown above.
TEST(ColourFieldConvert, TurnsAGroupsFieldsIntoAColour) {
  const struct {
    const char* what;
    TFieldGroup group;
    TFieldTexts texts;
    Colour colour;
  } cases[] = {
      {"RGB", TFieldGroup::RGB, Texts({{F::eR, "1"}, {F::eG, "2"}, {F::eB, "3"}}), RGB(1, 2, 3)},
      // lightness 50 % is 127.5, which rounds to 128
      {"HSL red", TFieldGroup::HSL, Texts({{F::elH, "0"}, {F::elS, "100"}, {F::elL, "50"}}), RGB(255, 1, 1)},
      {"HSL hue 360", TFieldGroup::HSL, Texts({{F::elH, "360"}, {F::elS, "100"}, {F::elL, "50"}}),
       RGB(255, 1, 1)},
      {"HSB", TFieldGroup::HSB, Texts({{F::elH_, "120"}, {F::elS_, "100"}, {F::elB_, "100"}}),
       RGB(0, 255, 0)},
      {"Lab white", TFieldGroup::Lab, Texts({{F::elCIEL, "100"}, {F::elCIEa, "-2"}, {F::elCIEb, "-19"}}),
       RGB(255, 255, 254)},
      {"CMYK", TFieldGroup::CMYK, Texts({{F::elC, "0"}, {F::elM, "50"}, {F::elY, "100"}, {F::elK, "0"}}),
       RGB(255, 128, 0)},
      {"hex", TFieldGroup::Hex, Texts({{F::elHex, "FF8"}}), RGB(255, 8, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto colour = FieldsToColour(c.group, c.texts);
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(Channels(*colour), Channels(c.colour));
  }
  // chroma 100 % is round(128 * sqrt 2) = 181
  EXPECT_EQ(
      FieldsToColour(TFieldGroup::LCh, Texts({{F::elLabL, "60"}, {F::elLabC, "100"}, {F::elLabH, "30"}})),
      LChToColor(60, 181, 30));
}

// An incomplete or unreadable text, or another field of the group past its range, makes
// FieldsToColour return an empty optional without throwing. A group therefore converts only when
// all of its fields are valid.
TEST(ColourFieldConvert, TextThatDoesNotParseGivesNoColourAndNoError) {
  const struct {
    const char* what;
    TFieldGroup group;
    TFieldTexts texts;
  } cases[] = {
      {"lone minus", TFieldGroup::Lab, Texts({{F::elCIEL, "50"}, {F::elCIEa, "-"}})},
      {"minus inside", TFieldGroup::Lab, Texts({{F::elCIEb, "1-2"}})},
      {"dot", TFieldGroup::HSL, Texts({{F::elS, "."}})},
      {"hex dot", TFieldGroup::Hex, Texts({{F::elHex, "F."}})},
      {"pasted CMYK sibling past its range", TFieldGroup::CMYK, Texts({{F::elM, "999"}})},
      {"RGB sibling past its range", TFieldGroup::RGB, Texts({{F::eB, "300"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<Colour> colour;
    EXPECT_NO_THROW(colour = FieldsToColour(c.group, c.texts));
    EXPECT_FALSE(colour.has_value());
  }
}

// After the seven calls, all 20 texts hold red in their own group's form, in enum order, with hex
// as six upper-case digits. White in LCh has chroma 11 and hue 263, not 0, because white in Lab
// comes out as a -2 and b -19, as the last two checks show.
TEST(ColourFieldTexts, ShowAColourInEveryGroup) {
  TFieldTexts texts;
  for (TFieldGroup g : {TFieldGroup::RGB, TFieldGroup::HSL, TFieldGroup::HSB, TFieldGroup::Lab,
                        TFieldGroup::LCh, TFieldGroup::CMYK, TFieldGroup::Hex})
    ColourToFieldTexts(g, RGB(255, 0, 0), texts);
  const TFieldTexts red = {"255", "0",  "0",  "0",  "100", "50", "0",   "100", "100", "53",
                           "78",  "62", "53", "55", "38",  "0",  "100", "100", "0",   "FF0000"};
  EXPECT_EQ(texts, red);
  ColourToFieldTexts(TFieldGroup::LCh, RGB(255, 255, 255), texts);
  EXPECT_EQ(texts[static_cast<int>(F::elLabC)], "11");
  EXPECT_EQ(texts[static_cast<int>(F::elLabH)], "263");
  ColourToFieldTexts(TFieldGroup::Lab, RGB(255, 255, 255), texts);
  EXPECT_EQ(texts[static_cast<int>(F::elCIEa)], "-2");
  EXPECT_EQ(texts[static_cast<int>(F::elCIEb)], "-19");
}

TEST(ColourFieldTexts, RoundedTextsDoNotGiveTheColourBack) {
  // why a field converts only after its text changed: the shown values are rounded
  const struct {
    TFieldGroup group;
    Colour shown, back;
  } cases[] = {
      {TFieldGroup::Lab, RGB(255, 255, 255), RGB(255, 255, 254)},
      {TFieldGroup::Lab, RGB(0, 255, 0), RGB(7, 255, 1)},
      {TFieldGroup::HSL, RGB(255, 0, 0), RGB(255, 1, 1)},
  };
  // Converting the rounded texts back moves a channel. White returns blue 254, and red through HSL
  // returns 255, 1, 1, because 50 % lightness is 127.5 before rounding.
  for (const auto& c : cases) {
    SCOPED_TRACE(Channels(c.shown));
    TFieldTexts texts;
    ColourToFieldTexts(c.group, c.shown, texts);
    // value() needs the conversion to succeed, so these rounded texts must always parse.
    EXPECT_EQ(Channels(FieldsToColour(c.group, texts).value()), Channels(c.back));
  }
}

// WheelSteps adds each delta to the caller's accumulator and returns the whole 120-unit notches it
// completes, keeping the remainder: 300 gives 2 steps and leaves 60. Each case starts from an
// accumulator of 0. In 60, -60, -60 the second delta must drop the stored 60, because a plain sum
// of -60 would give 0 steps, not the -1 expected.
TEST(ColourFieldWheel, StepsBySignAndWholeNotches) {
  const struct {
    std::initializer_list<int> deltas;
    int steps;
  } cases[] = {
      {{120}, 1},           {{-120}, -1}, {{768}, 6},  // a large positive delta is still Up
      {{40, 40, 40}, 1},                               // a touchpad's small deltas add up to one notch
      {{60, -60, -60}, -1},                            // turning back drops the unfinished notch
      {{300}, 2},
  };
  for (const auto& c : cases) {
    int accumulator = 0, steps = 0;
    for (int d : c.deltas) steps += WheelSteps(accumulator, d);
    EXPECT_EQ(steps, c.steps);
  }
}

}  // namespace
}  // namespace tv::colour

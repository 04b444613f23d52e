#pragma once
// The colour dialog's twenty value fields without the widgets: which field belongs to which
// colour model, what may be typed or pasted into it, how arrows and the wheel step it, how it
// is clamped, and how a model's fields turn back into a colour (and a colour into their texts).
//
// Texts are UTF-8. Nothing here throws for user input: text that does not parse changes no
// colour.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "colour/colour.h"

namespace tv::colour {

enum class TFieldId {
  eR,
  eG,
  eB,  // RGB
  elH,
  elS,
  elL,  // HSL
  elH_,
  elS_,
  elB_,  // HSB
  elCIEL,
  elCIEa,
  elCIEb,  // L*a*b*
  elLabL,
  elLabC,
  elLabH,  // LCh
  elC,
  elM,
  elY,
  elK,  // CMYK
  elHex,
};
inline constexpr int kFieldCount = 20;

enum class TFieldGroup { RGB, HSL, HSB, Lab, LCh, CMYK, Hex };
enum class TFieldRange { R0_255, R0_360, R0_100, RMinus128_127, Hex };
enum class TTypingFilter { Unsigned, Signed, Hex };
enum class TPasteFilter { Digits, Signed, Hex };

struct TValueFieldDescription {
  TFieldId id;
  const char* name;  // the widget's object name
  TFieldGroup group;
  const char* hint;
  int maxLength;
  TFieldRange range;
  TTypingFilter typing;
  TPasteFilter paste;
  int pasteLength;  // characters of the clipboard text examined
};

// All twenty, in TFieldId order.
std::span<const TValueFieldDescription> ValueFieldDescriptions();
const TValueFieldDescription& ValueFieldDescription(TFieldId id);
// The fields of one group, in TFieldId order.
std::span<const TValueFieldDescription> GroupFields(TFieldGroup group);

// Whether a typed printable character passes the field's filter (control keys are not asked).
bool TypingAccepts(TTypingFilter filter, char32_t ch);
// What a paste inserts: the passing characters among the first `length` characters of the
// clipboard text; "0" when none pass, and for the signed filter also when only minus signs do.
// Hex digits come out in upper case.
std::string FilterPaste(TPasteFilter filter, int length, std::string_view clipboard);

// An optionally signed decimal integer that fits 32 bits, nothing else.
std::optional<int> ParseFieldInt(std::string_view text);
// The hex field: digits fill red, then green, then blue from the left, two each; later channels
// of a short text stay 0; "" is black. Not a hex text: nullopt.
std::optional<Colour> ParseHexField(std::string_view text);

// The text after an Up (up = true) or Down arrow, or nullopt when the value is at its bound.
// Text that does not parse counts as 0.
std::optional<std::string> ArrowStep(TFieldId id, std::string_view text, bool up);

// The corrected text when the field's text must change (empty, or past the range's bound),
// else nullopt. Text that does not parse is left alone.
std::optional<std::string> ClampField(TFieldId id, std::string_view text);

using TFieldTexts = std::array<std::string, kFieldCount>;

// The colour a group's fields describe, or nullopt when one of them does not parse or the
// model cannot give a colour for them.
std::optional<Colour> FieldsToColour(TFieldGroup group, const TFieldTexts& texts);

// Writes the texts the group's fields show for a plain colour.
void ColourToFieldTexts(TFieldGroup group, Colour colour, TFieldTexts& texts);

// Wheel notches from a wheel delta (120 a notch): the sign alone gives the direction; partial
// deltas add up in `accumulator` until a notch is complete. Returns +n for Up, -n for Down.
int WheelSteps(int& accumulator, int delta);

}  // namespace tv::colour

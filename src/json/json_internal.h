// Helpers shared by the parts of the JSON library; not for callers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.h"

namespace tv {

// Gives the parser direct access to a value's payload while it builds a tree.
class TJsonParserAccess {
 public:
  static std::u16string& Text(TJsonValue& v) noexcept { return v.s_.text; }
  static TJsonTableString& Table(TJsonValue& v) noexcept { return v.s_.table; }
  static TJsonArray& Array(TJsonValue& v) noexcept { return v.s_.array; }
  static const TJsonMethod& Method(TJsonValue& v) noexcept { return *v.u_.method; }
  static bool Boolean(const TJsonValue& v) noexcept { return v.u_.b; }
  static double Double(const TJsonValue& v) noexcept { return v.u_.d; }
  static int64_t Integer(const TJsonValue& v) noexcept { return v.u_.i; }
};

class TJsonTokenizerAccess {
 public:
  // Records where parsing stopped: line and column count up to and including that character.
  static void SetStop(TJsonTokenizer& t, std::u16string_view text, size_t pos, int code);
};

namespace json_detail {

IJsonValue NewTextMoved(std::u16string&& text);
int64_t SaturateToInt64(double v) noexcept;
int64_t RoundHalfEven(double v) noexcept;
int64_t SaturatingMul(int64_t a, int64_t b) noexcept;
// Whole-text conversions: false unless the text is wholly a number.
bool TextToInt64(std::u16string_view text, int64_t& value);
bool TextToDouble(std::u16string_view text, double& value);
// from_chars on a prefix; out of range gives the largest double (overflow) or 0 (underflow), with the sign.
bool CharsToDouble(const char* b, const char* e, double& value, const char** stop);

}  // namespace json_detail
}  // namespace tv

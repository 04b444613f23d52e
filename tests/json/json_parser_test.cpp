/*
 * Checks the text parser through several entry points. Tables of cases go through
 * ParseWithTokenizer: on failure its ErrorCode and 0-based Position are compared, and on success
 * its compact UTF-8 output. ParseJsonValue is used to check which kind each number text gets, and
 * ParseText and the strict flag are checked against trailing text and unquoted words. The
 * ParseJsonChecked tests check the 1-based line, column and offset record, and the UTF-8 rendering
 * of the character where parsing stopped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "json_test_util.h"

namespace tv {
namespace {

// One parse of text. When error is 0, json is compared; otherwise only position is. Position is
// the 0-based index of the stop character, or the text length when the text ran out: in "{\"a\"
// 1}" it is 5, the '1', which the checked record reports as offset 6.
struct DocCase {
  std::u16string text;
  std::string json;  // compact output on success
  int error = 0;
  int64_t position = -1;  // index of the stop character on error
};

// Wraps inner in depth matching brackets, so Nested(2, u"1") is "[[1]]".
std::u16string Nested(int depth, std::u16string_view inner) {
  return std::u16string(depth, u'[') + std::u16string(inner) + std::u16string(depth, u']');
}

TEST(JsonParser, ReadsTheRelaxedDialect) {
  // Expected outputs list object members in reverse input order and keep only the last of
  // duplicate names. An unquoted word runs on past spaces and bracketed groups, so "{a 1, b: 2}"
  // has the single name "a 1, b". A scalar takes a level of its own: Nested(31, u"1") parses,
  // Nested(32, u"1") stops at index 32, and Nested(32, u"") with nothing inside is accepted.
  const std::vector<DocCase> cases = {
      // names: unquoted, single and double quotes; trailing commas everywhere
      {u"{a:1, 'b':'x', \"c\":[1,2,],}", "{\"c\":[1,2],\"b\":\"x\",\"a\":1}"},
      {u"// lead\n{a:1 /* between */, b:2}", "{\"b\":2,\"a\":1}"},
      {u"[1 /* c */ ,2]", "[1,2]"},
      {u"/x", "", 13, 1},
      {u"[1 /x]", "", 13, 4},
      {u"tru", "\"tru\""},
      {u"True", "\"True\""},
      {u"NULL", "\"NULL\""},
      {u"trueish", "\"trueish\""},
      {u"[true]", "[true]"},
      {u"[true,false,null]", "[true,false,null]"},
      {u"[true1]", "", 8, 5},
      {u"[tru]", "[\"tru\"]"},
      {u"true.x", "\"true.x\""},
      {u"", "\"\""},
      {u"   ", "\"\""},
      {u"\"\"", "\"\""},
      {u"\"abc", "", 3, 4},
      {u"'abc\"", "", 3, 5},
      {u"[1", "", 8, 2},
      {u"{", "", 9, 1},
      {u"{\"a\" 1}", "", 10, 5},
      {u"{\"a\":1", "", 11, 6},
      {u"{a: 12px}", "", 11, 6},
      {u"{,}", "", 9, 1},
      {u"{.a:1}", "", 9, 1},
      {u"{a 1, b: 2}", "{\"a 1, b\":2}"},
      {u"{ a :1}", "{\"a \":1}"},
      {u"{a:1", "", 11, 4},
      {u"{abc", "", 3, 4},
      {u"[a\t, b  \r\n]", "[\"a\t\",\"b\"]"},
      {u"[a [1,2], b{x,y}, {c:d}]", "[\"a [1,2]\",\"b{x,y}\",{\"c\":\"d\"}]"},
      {u"[a\\,b]", "[\"a,b\"]"},
      {u"{u: http://x/y?a=1}", "{\"u\":\"http:\\/\\/x\\/y?a=1\"}"},
      {u"hello, world ", "\"hello, world\""},
      {u"'\\x41\\u00e9\\q'", "\"A\u00e9q\""},
      {u"'\\b\\f\\n\\r\\t'", "\"\b\f\n\r\t\""},
      {u"'\\u00g1'", "", 12, 5},
      {u"'\\x4'", "", 12, 4},
      {u"'\\u12", "", 3, 5},
      {u"[,1]", "[\"\",1]"},
      {u"{a:}", "{\"a\":\"\"}"},
      {u"{a:,b:1}", "{\"b\":1,\"a\":\"\"}"},
      {u"[", "", 8, 1},
      {u"[]", "[]"},
      {u"{}", "{}"},
      {u"(5)", "5"},
      {u"[(5)]", "", 8, 3},
      {u"[1,2] more", "[1,2]"},
      {u"1 2", "1"},
      {u"0x10", "0"},
      {u"{\"a\":1,\"a\":2}", "{\"a\":2}"},
      {std::u16string(u"[1,\0 2]", 7), "", 8, 3},
      {std::u16string(u"[123456789\0]", 12), "", 8, 10},
      {std::u16string(u"[1234567]\0[", 11), "[1234567]"},
      {std::u16string(u"'abcdefg\0'", 10), "", 3, 8},
      {u"/* open", "", 3, 7},
      {u"// only", "", 3, 7},
      {u"[1,2]\n// trailing", "[1,2]"},
      {Nested(31, u"1"), std::string(31, '[') + "1" + std::string(31, ']')},
      {Nested(32, u"1"), "", 2, 32},
      {Nested(32, u""), std::string(32, '[') + std::string(32, ']')},
      {Nested(40, u""), "", 2, 32},
      {u"{a:" + Nested(31, u"") + u"}", "{\"a\":" + std::string(31, '[') + std::string(31, ']') + "}"},
      {u"{a:" + Nested(31, u"1") + u"}", "", 2, 34},
  };
  // A fresh tokenizer per case means no code or position carries over from the previous case. On
  // failure, the value must also be null.
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8ForTrace(c.text));
    TJsonTokenizer t;
    IJsonValue v = ParseWithTokenizer(c.text, false, true, {}, 0, {}, skNull, t);
    EXPECT_EQ(t.ErrorCode(), c.error);
    if (c.error == 0) {
      ASSERT_TRUE(v);
      EXPECT_EQ(v->ToJsonUtf8(), c.json);
    } else {
      EXPECT_FALSE(v);
      EXPECT_EQ(t.Position(), c.position);
    }
  }
}

// The cases show the kind following the text. A number without a point stays skInt unless it
// overflows int64. A point gives skCurrency when the value fits with at most four decimals, while
// more decimals, an exponent or a currency overflow give skDouble. Reading stops at the first
// character that cannot continue a number, so "1-2" is 1, and a leading '+' or '.' makes a string.
// For example, "922337203685477.5807" is kept as currency, but one more in the last digit becomes
// the double 922337203685478.
TEST(JsonParser, GivesEachNumberTextItsKind) {
  struct Case {
    const char* text;
    TJsonKind kind;
    std::string json;
  };
  const std::vector<Case> cases = {
      {"-7", skInt, "-7"},
      {"007", skInt, "7"},
      {"9223372036854775807", skInt, "9223372036854775807"},
      {"-9223372036854775808", skInt, "-9223372036854775808"},
      // too large for an int: read as a double instead of wrapping
      {"99999999999999999999", skDouble, "1.e+020"},
      {"1.50", skCurrency, "1.5"},
      {"1.", skCurrency, "1."},
      {"-.5", skCurrency, "-0.5"},
      {"-0.1234", skCurrency, "-0.1234"},
      {"922337203685477.5807", skCurrency, "922337203685477.5807"},
      // too large for a currency: a double, not a wrapped integer
      {"1000000000000000.5", skDouble, "1.e+015"},
      {"1.23456", skDouble, "1.23456"},
      {"0.00001", skDouble, "1.e-005"},
      {"1e3", skDouble, "1000."},
      {"1E+3", skDouble, "1000."},
      {"5.e-002", skDouble, "5.e-002"},
      // beyond the double range: pinned to the largest double, never an unreadable infinity
      {"1e999", skDouble, "1.79769313486232e+308"},
      {"-1e999", skDouble, "-1.79769313486232e+308"},
      {"1e-999", skDouble, "0."},
      {"-922337203685477.5808", skCurrency, "-922337203685477.5808"},
      {"922337203685477.5808", skDouble, "922337203685478."},
      {"1-2", skInt, "1"},
      {"-", skInt, "0"},
      {"1.2.3", skDouble, "1.2"},
      {"+1", skString, "\"+1\""},
      {".5", skString, "\".5\""},
      {"NaN", skString, "\"NaN\""},
      {"Infinity", skString, "\"Infinity\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    IJsonValue v = ParseJsonValue(c.text);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->GetKind(), c.kind);
    EXPECT_EQ(v->ToJsonUtf8(), c.json);
  }
}

TEST(JsonParser, NonPartialRejectsTrailingText) {
  // The third argument decides whether text after the value is allowed. Whitespace alone after the
  // value passes even when it is not.
  EXPECT_FALSE(ParseText(u"1 2", false, false));
  EXPECT_TRUE(ParseText(u"1 2", false, true));
  EXPECT_TRUE(ParseText(u"1  ", false, false));
}

TEST(JsonParser, StrictRejectsUnquotedNamesAndValues) {
  // The tokenizer is reused, so each ErrorCode read reflects only the call just before it. Strict
  // mode gives 9 for an unquoted name and 12 for an unquoted value.
  TJsonTokenizer t;
  EXPECT_FALSE(ParseWithTokenizer(u"{a:1}", true, true, {}, 0, {}, skNull, t));
  EXPECT_EQ(t.ErrorCode(), 9);
  EXPECT_FALSE(ParseWithTokenizer(u"[abc]", true, true, {}, 0, {}, skNull, t));
  EXPECT_EQ(t.ErrorCode(), 12);
  EXPECT_TRUE(ParseWithTokenizer(u"{\"a\":[true,1.5,\"x\"]}", true, false, {}, 0, {}, skNull, t));
}

TEST(JsonParser, KeepsLoneSurrogatesFromEscapes) {
  // The escape leaves a lone high surrogate in the UTF-16 string as it is. UTF-8 conversion turns
  // it into EF BF BD, the encoding of U+FFFD.
  IJsonValue v = ParseJsonValue(u"'\\ud800x'");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->StringRef(), std::u16string(u"\xd800x"));
  EXPECT_EQ(v->ToUtf8(), "\xEF\xBF\xBDx");
}

// ---- checked parse ----

TEST(JsonParseChecked, ReportsWhereParsingStopped) {
  struct Case {
    std::u16string text;
    bool failed;
    int line, column, offset;
    std::string badChar;
  };
  const std::vector<Case> cases = {
      {u"", false, -1, -1, -1, ""},
      {u"\"abc", true, 1, 5, 5, ""},
      {u"{\"a\":1", true, 1, 7, 7, ""},
      {u"{\"a\" 1}", true, 1, 6, 6, "1"},
      {u"[1,2] more", false, -1, -1, -1, ""},
      {u"{\r\n\"a\":1,\r\n\"b\" 2}", true, 3, 5, 16, "2"},
      {u"{\t\"a\" 1}", true, 1, 10, 7, "1"},
      // the last character of the text is named too
      {u"[1}", true, 1, 3, 3, "}"},
      {u"{a:1,\n\u00e9", true, 2, 2, 8, ""},
      {u"[1 \u00e9]", true, 1, 4, 4, "\xC3\xA9"},
      {u"[1 \U0001F600]", true, 1, 4, 4, "\xF0\x9F\x98\x80"},
      {u"{\"a\":1\n}x", false, -1, -1, -1, ""},
      {std::u16string(u"[1\0]", 4), true, 1, 3, 3, "\\0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8ForTrace(c.text));
    TJsonParseResult r;
    ParseJsonChecked(c.text, r);
    EXPECT_EQ(r.Failed, c.failed);
    EXPECT_EQ(bool(r.Value), !c.failed);
    EXPECT_EQ(r.Line, c.line);
    EXPECT_EQ(r.Column, c.column);
    EXPECT_EQ(r.Offset, c.offset);
    EXPECT_EQ(r.BadChar, c.badChar);
  }
}

TEST(JsonParseChecked, EmptyTextIsAnEmptyString) {
  TJsonParseResult r;
  // An empty text is a success that holds an empty string, not a failure.
  ParseJsonChecked("", r);
  ASSERT_TRUE(r.Value);
  EXPECT_TRUE(r.Value->IsKind(skString));
  EXPECT_TRUE(r.Value->StringRef().empty());
}

TEST(JsonParseChecked, ResetsARecordThatHeldAnEarlierResult) {
  TJsonParseResult r;
  // The second call must clear the Offset and BadChar left by the failed first call, not only set
  // Failed and Value.
  ParseJsonChecked("{a", r);
  EXPECT_TRUE(r.Failed);
  ParseJsonChecked("{a:1}", r);
  EXPECT_FALSE(r.Failed);
  EXPECT_EQ(r.Offset, -1);
  EXPECT_EQ(r.BadChar, "");
  EXPECT_EQ(r.Value->GetInteger("a"), 1);
}

TEST(JsonParseChecked, ReadsUtf8Text) {
  TJsonParseResult r;
  // The std::string overload reads UTF-8: each two-byte sequence comes back as one UTF-16 unit
  // through GetText, and as the same bytes through GetUtf8.
  ParseJsonChecked(std::string("{name: \"\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0\"}"), r);
  ASSERT_FALSE(r.Failed);
  EXPECT_EQ(r.Value->GetText("name"), u"\u041c\u043e\u0441\u043a\u0432\u0430");
  EXPECT_EQ(r.Value->GetUtf8("name"), "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0");
}

}  // namespace
}  // namespace tv

/*
 * Exercises JSON values as a whole: conversions of each kind to boolean, integer, double, scaled
 * currency and text, plus UTF-8/UTF-16 conversion and comparison. It also covers array growth,
 * packing and clearing, deep cloning, merging, release of replaced values, enumeration and cyclic
 * documents. Values are held through IJsonValue handles, and an empty handle counts as null.
 * test::Doc builds documents from source text that may use unquoted names and single-quoted
 * strings. Several cases check sharing: other handles to the same value see what clearing or
 * merging did to it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "json/json.h"
#include "support/json_doc.h"

namespace tv {
namespace {

using test::Doc;

TEST(JsonValue, ConvertsEveryKind) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    IJsonValue v;
    bool b;
    int64_t i;
    double d;
    // Expected currency, scaled by 10000: true gives 10000 and 2.5 gives 25000.
    int64_t c;
    std::u16string text;
  };
  // Integer conversion rounds halves to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2, and
  // currency 1.5 and 2.5 both give 2. Whole doubles write with a trailing point ("0.", "1.e+300"),
  // while infinity and NaN write as null.
  const std::vector<Case> cases = {
      {"null", TJsonValue::NewNull(), false, 0, 0, 0, u"null"},
      {"true", TJsonValue::NewBoolean(true), true, 1, 1, 10000, u"true"},
      {"false", TJsonValue::NewBoolean(false), false, 0, 0, 0, u"false"},
      {"2.5", TJsonValue::NewDouble(2.5), true, 2, 2.5, 25000, u"2.5"},
      {"3.5", TJsonValue::NewDouble(3.5), true, 4, 3.5, 35000, u"3.5"},
      {"-2.5", TJsonValue::NewDouble(-2.5), true, -2, -2.5, -25000, u"-2.5"},
      {"0.0", TJsonValue::NewDouble(0.0), false, 0, 0, 0, u"0."},
      // out-of-range doubles saturate instead of being undefined
      {"1e300", TJsonValue::NewDouble(1e300), true, INT64_MAX, 1e300, INT64_MAX, u"1.e+300"},
      {"-1e300", TJsonValue::NewDouble(-1e300), true, INT64_MIN, -1e300, INT64_MIN, u"-1.e+300"},
      {"inf", TJsonValue::NewDouble(inf), true, INT64_MAX, inf, INT64_MAX, u"null"},
      {"nan", TJsonValue::NewDouble(std::nan("")), true, 0, std::nan(""), 0, u"null"},
      {"cur 1.5", TJsonValue::NewCurrency(15000), true, 2, 1.5, 15000, u"1.5"},
      {"cur 2.5", TJsonValue::NewCurrency(25000), true, 2, 2.5, 25000, u"2.5"},
      {"cur -3.5", TJsonValue::NewCurrency(-35000), true, -4, -3.5, -35000, u"-3.5"},
      {"cur 0", TJsonValue::NewCurrency(0), false, 0, 0, 0, u"0"},
      {"int 7", TJsonValue::NewInteger(7), true, 7, 7, 70000, u"7"},
      {"int max", TJsonValue::NewInteger(INT64_MAX), true, INT64_MAX, 9.2233720368547758e18, INT64_MAX,
       u"9223372036854775807"},
      {"int min", TJsonValue::NewInteger(INT64_MIN), true, INT64_MIN, -9.2233720368547758e18, INT64_MIN,
       u"-9223372036854775808"},
      {"obj", Doc("{a:1}"), true, 0, 0, 0, u"{\"a\":1}"},
      {"arr", Doc("[1,2]"), true, 0, 0, 0, u"[1,2]"},
      {"text 12", TJsonValue::NewText("12"), true, 12, 12, 120000, u"12"},
      {"text 12x", TJsonValue::NewText("12x"), true, 0, 0, 0, u"12x"},
      {"text 1.25", TJsonValue::NewText("1.25"), true, 0, 1.25, 12500, u"1.25"},
      {"text -4", TJsonValue::NewText("-4"), true, -4, -4, -40000, u"-4"},
      {"text nan", TJsonValue::NewText("nan"), true, 0, 0, 0, u"nan"},
      {"text empty", TJsonValue::NewText(""), false, 0, 0, 0, u""},
      {"method", TJsonValue::NewMethod([](auto&, auto&, auto&) {}), true, 0, 0, 0, u""},
  };
  // Text converts only when it is a number throughout. "12x" gives 0 for every number, and "1.25"
  // gives 1.25 as a double and 12500 as currency but 0 as an integer. Empty text is false while
  // "12x" and "nan" are true.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.v->ToBoolean(), c.b);
    EXPECT_EQ(c.v->ToInteger(), c.i);
    // NaN never equals itself, so the NaN case is checked with isnan instead of EXPECT_EQ.
    if (std::isnan(c.d)) {
      EXPECT_TRUE(std::isnan(c.v->ToDouble()));
    } else {
      EXPECT_EQ(c.v->ToDouble(), c.d);
    }
    EXPECT_EQ(c.v->ToCurrency(), c.c);
    EXPECT_EQ(c.v->ToText(), c.text);
  }
}

// Malformed UTF-8 gives U+FFFD per offending byte, wherever it sits among runs of ASCII.
TEST(JsonText, DecodesUtf8WithReplacementCharacters) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const std::vector<Case> cases = {
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00e9\u20ac\U0001F600"},
      {"\xC0\x80", u"\xfffd\xfffd"},                      // overlong
      {"\xED\xA0\x80", u"\xfffd\xfffd\xfffd"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\xfffd\xfffd\xfffd\xfffd"},  // above U+10FFFF
      {"\xE2\x82", u"\xfffd\xfffd"},                      // cut short
      {"\xFF", u"\xfffd"},
      {"\x7F", u"\x7f"},
  };
  for (const auto& c : cases) {
    // The prefix and suffix lengths move the sequence to different offsets, including either side
    // of multiples of 8 and 16. Decoding must give the same result wherever the bad bytes fall
    // among the ASCII.
    for (size_t before : {0, 1, 7, 8, 9, 16, 17}) {
      for (size_t after : {0, 3, 8, 12}) {
        SCOPED_TRACE(testing::Message() << before << " " << after);
        std::string in = std::string(before, 'a') + c.utf8 + std::string(after, 'b');
        std::u16string expected = std::u16string(before, u'a') + c.utf16 + std::u16string(after, u'b');
        EXPECT_EQ(JsonUtf8ToUtf16(in), expected);
      }
    }
  }
  // The literals are split so that the "b" after a hex escape is not read as one more hex digit.
  // The lone high and lone low surrogate each become EF BF BD (U+FFFD), and only the complete pair
  // becomes a four-byte sequence.
  EXPECT_EQ(JsonUtf16ToUtf8(u"a\xd83d"
                            "b\xde00\xd83d\xde00"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

TEST(JsonValue, NoValueCountsAsNull) {
  IJsonValue none;
  // The free functions report an empty handle as null rather than failing.
  EXPECT_EQ(JsonKind(none), skNull);
  EXPECT_TRUE(JsonIsKind(none, skNull));
  EXPECT_FALSE(JsonIsKind(none, skObject));
  // ToArray and ToTable return the container only for the matching kind; on an object, ToArray
  // gives nullptr.
  EXPECT_EQ(TJsonValue::New(skObject)->ToArray(), nullptr);
  EXPECT_NE(TJsonValue::New(skObject)->ToTable(), nullptr);
}

TEST(JsonValue, ComparesByTheKindTable) {
  struct Case {
    const char* a;
    const char* b;
    TJsonOrder order;
  };
  // When either side is text, the comparison is by text, so "2" is greater than "10". true equals
  // 1. Objects, arrays and null give soError.
  const std::vector<Case> cases = {
      {"2", "'10'", soGreater},  // text comparison
      {"2", "3", soLess},
      {"true", "false", soGreater},
      {"true", "1", soEqual},
      {"1.5", "1.5", soEqual},  // currencies
      {"1.5", "2", soLess},     // currency and int at currency scale
      {"2", "1.9999", soGreater},
      {"1.23456", "1.5", soLess},  // double and currency
      {"1e300", "1", soGreater},
      {"-1e300", "1", soLess},
      {"'b'", "'a'", soGreater},
      {"'a'", "'ab'", soLess},
      {"{}", "1", soError},
      {"1", "[]", soError},
      {"null", "null", soError},
      // differences that would overflow a subtraction
      {"9223372036854775807", "-9223372036854775808", soGreater},
      {"-9223372036854775808", "9223372036854775807", soLess},
      {"922337203685477.5807", "-922337203685477.5808", soGreater},
      {"9223372036854775807", "922337203685477.5807", soGreater},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Doc(c.a)->Compare(Doc(c.b)), c.order);
  }
  // An empty handle on the right also gives soError.
  EXPECT_EQ(Doc("1")->Compare({}), soError);
  EXPECT_EQ(Doc("5")->CompareText("5"), soEqual);
}

TEST(JsonArray, GrowsLikeTheFileFormatExpects) {
  TJsonArray a;
  // A fresh array reserves 32 slots. Writing index 40 doubles that to 64 and sets Length to 41,
  // leaving every earlier slot empty, so GetItem(39) is false.
  EXPECT_EQ(a.Capacity(), 32);
  a.PutItem(40, TJsonValue::NewInteger(1));
  EXPECT_EQ(a.Capacity(), 64);
  EXPECT_EQ(a.Length(), 41);
  EXPECT_FALSE(a.GetItem(39));
  EXPECT_FALSE(a.GetItem(41));
  TJsonArray b;
  b.PutItem(100, TJsonValue::NewInteger(1));
  // Doubling from 32 to 64 cannot reach index 100, so the capacity becomes exactly 101.
  EXPECT_EQ(b.Capacity(), 101);
  // Negative indices throw std::out_of_range for reads and writes. Reading past the end gives 0,
  // and deleting past the end returns false.
  EXPECT_THROW(b.GetItem(-1), std::out_of_range);
  EXPECT_THROW(b.PutItem(-1, {}), std::out_of_range);
  EXPECT_THROW(b.GetInteger(-1), std::out_of_range);
  EXPECT_EQ(b.GetInteger(100), 1);
  EXPECT_EQ(b.GetInteger(500), 0);
  EXPECT_FALSE(b.Delete(500));
  // Deleting the last item shortens Length by one.
  EXPECT_TRUE(b.Delete(100));
  EXPECT_EQ(b.Length(), 100);
}

TEST(JsonValue, PacksAndClears) {
  IJsonValue arr = TJsonValue::NewArray();
  arr->ToArray()->Add(TJsonValue::NewInteger(1));
  arr->ToArray()->Add({});
  arr->ToArray()->Add(TJsonValue::NewInteger(2));
  // Pack(false) drops the empty item in the middle, so only 1 and 2 are written.
  arr->Pack(false);
  EXPECT_EQ(arr->ToJsonUtf8(), "[1,2]");

  IJsonValue obj = Doc("{a:1,b:{c:[1,2]}}");
  obj->ToTable()->PutMember(u"gone", {});
  EXPECT_EQ(obj->ToTable()->Count(), 3u);
  // Packing removes the empty "gone" member, leaving a and b.
  obj->Pack(true);
  EXPECT_EQ(obj->ToTable()->Count(), 2u);

  IJsonValue inner = obj->Get("b");
  // Clear(true) also empties nested containers, and the handle taken beforehand sees that.
  // Clear(false) below only detaches the members, so x keeps its content.
  obj->Clear(true);
  EXPECT_EQ(obj->ToJsonUtf8(), "{}");
  EXPECT_EQ(inner->ToJsonUtf8(), "{}");  // cleared with all before being released
  IJsonValue keep = Doc("{x:{y:1}}");
  IJsonValue x = keep->Get("x");
  keep->Clear(false);
  EXPECT_EQ(x->ToJsonUtf8(), "{\"y\":1}");

  IJsonValue s = TJsonValue::NewText("abc");
  // Clearing text empties it but keeps the string kind.
  s->Clear(false);
  EXPECT_EQ(s->ToText(), u"");
  EXPECT_TRUE(s->IsKind(skString));
}

TEST(JsonValue, ClonesDeeply) {
  IJsonValue a = Doc("{a:[1,{b:'x'}],c:1.5,d:null}");
  // Writing index 3 of a two-item array leaves index 2 empty. The clone must keep that empty slot,
  // and editing the clone must leave the original alone.
  a->Get("a")->ToArray()->PutItem(3, TJsonValue::NewInteger(9));
  IJsonValue b = a->Clone();
  EXPECT_EQ(b->ToJsonUtf8(), a->ToJsonUtf8());
  b->PutText("a[1].b", "y");
  EXPECT_EQ(a->GetText("a[1].b"), u"x");
  EXPECT_FALSE(b->Get("a[2]"));
  // A null value clones to an empty handle.
  EXPECT_FALSE(TJsonValue::NewNull()->Clone());
}

TEST(JsonValue, MergesBySameKind) {
  IJsonValue target = Doc("{a:{c:2},s:'t',n:1}");
  // Objects merge member by member, recursively: a gains b and keeps c. Members whose kinds
  // differ, and scalar members, take the source's value.
  target->Merge(Doc("{a:{b:1},s:5,n:2,x:[1]}"), true);
  EXPECT_EQ(target->GetInteger("a.b"), 1);
  EXPECT_EQ(target->GetInteger("a.c"), 2);
  EXPECT_EQ(target->GetInteger("s"), 5);  // kinds differ: replaced
  EXPECT_EQ(target->GetInteger("n"), 2);
  IJsonValue s = TJsonValue::NewText("keep");
  // Merging an integer into text leaves the text untouched.
  s->Merge(TJsonValue::NewInteger(1), false);
  EXPECT_EQ(s->ToText(), u"keep");
  IJsonValue arr = Doc("[1,[2],3]");
  // Arrays merge by position: the nested array takes the source's items, other items are replaced,
  // and the extra source item is appended. The unquoted x reads as a string.
  arr->MergeText("[5,[6,7],x,4]");
  EXPECT_EQ(arr->ToJsonUtf8(), "[5,[6,7],\"x\",4]");
  // a shared merge hands over the same values; an unshared one copies them
  IJsonValue src = Doc("{o:[1]}");
  IJsonValue shared = TJsonValue::NewObject();
  shared->Merge(src, true);
  EXPECT_EQ(shared->Get("o"), src->Get("o"));
  IJsonValue copied = TJsonValue::NewObject();
  copied->Merge(src, false);
  EXPECT_FALSE(copied->Get("o") == src->Get("o"));
}

TEST(JsonValue, ReleasesReplacedAndRemovedValues) {
  // Each holder() captures its own copy of token, so use_count minus one is the number of live
  // method values.
  auto token = std::make_shared<int>(0);
  auto holder = [&token] { return TJsonValue::NewMethod([token](auto&, auto&, auto&) {}); };
  IJsonValue obj = TJsonValue::NewObject();
  obj->Put("a", holder());
  EXPECT_EQ(token.use_count(), 2);
  // Replacing a member releases the old value at once.
  obj->Put("a", TJsonValue::NewInteger(1));
  EXPECT_EQ(token.use_count(), 1);
  EXPECT_EQ(obj->ToTable()->Count(), 1u);
  obj->Put("b", holder());
  obj->Delete("b");
  EXPECT_EQ(token.use_count(), 1);
  // The method stored through the path c[3] lives as long as the object. The copy handle keeps
  // both alive until it too is reset.
  obj->Put("c[3]", holder());
  IJsonValue copy = obj;
  obj.reset();
  EXPECT_EQ(token.use_count(), 2);
  copy.reset();
  EXPECT_EQ(token.use_count(), 1);
}

TEST(JsonValue, EnumeratesItemsAndMembers) {
  IJsonValue obj = Doc("{a:1,b:2,c:3}");
  TJsonEnumerator e = obj->CreateEnumerator();
  std::u16string names;
  int64_t sum = 0;
  // Members are enumerated in walk order, which for a, b, c is c, b, a.
  while (e.MoveNext()) {
    names += e.CurrentName();
    sum += e.Current()->ToInteger();
  }
  EXPECT_EQ(names, u"cba");
  EXPECT_EQ(sum, 6);
  TJsonEnumerator ea = Doc("[4,5]")->CreateEnumerator();
  sum = 0;
  while (ea.MoveNext()) sum += ea.Current()->ToInteger();
  EXPECT_EQ(sum, 9);
  // A scalar has nothing to enumerate, so the first MoveNext returns false.
  EXPECT_FALSE(Doc("5")->CreateEnumerator().MoveNext());
}

TEST(JsonValue, SurvivesCycles) {
  IJsonValue a = Doc("{x:1}");
  IJsonValue b = Doc("[2]");
  // a holds b, and the next line makes b hold a, forming a reference cycle.
  a->Put("b", b);
  b->ToArray()->Add(a);
  // the cyclic member is left out, the top-level call still writes
  EXPECT_EQ(a->ToJsonUtf8(), "{\"x\":1,\"b\":[2]}");
  a->Clear(false);  // breaks the cycle so both are freed
  // b's second item is a itself, now empty.
  EXPECT_EQ(b->ToJsonUtf8(), "[2,{}]");
}

}  // namespace
}  // namespace tv

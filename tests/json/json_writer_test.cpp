/*
 * Checks how values are written out: compact and indented layout, full or minimal escaping, and
 * agreement between the UTF-8 and UTF-16 writers. It also covers currency and double formatting,
 * leaving methods out, size measurement, saving to streams and files, the growable string sink,
 * sink failures and independence from the C locale. Write, ToJson, ToJsonUtf8, CalcSize and the
 * Save entries take the same two switches, indent then escape. Each case runs them over documents
 * built with test::Doc or the TJsonValue factories.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "json/json.h"
#include "support/file_bytes.h"
#include "support/json_doc.h"
#include "support/test_folder.h"

namespace tv {
namespace {

using test::Doc;

TEST(JsonWriter, WritesCompactAndIndentedText) {
  struct Case {
    const char* doc;
    bool indent;
    std::string text;
  };
  // Members come out in the table's walk order, b before a, and '/' is escaped as \/. Indented
  // output uses CRLF, one space per level and a space after the colon. It leaves empty containers
  // as {} and [], and keeps array items on one line after the first break.
  const std::vector<Case> cases = {
      {"{\"a\":[1,2],\"b\":\"x/y\"}", false, "{\"b\":\"x\\/y\",\"a\":[1,2]}"},
      {"{a:[1,2],b:{}}", true, "{\r\n \"b\": {},\r\n \"a\": [\r\n  1,2]\r\n}"},
      {"{}", true, "{}"},
      {"[]", true, "[]"},
      {"[[1,[2]],{a:1}]", true, "[\r\n [\r\n  1,[\r\n   2]],{\r\n  \"a\": 1\r\n }]"},
      {"{o:{p:{q:1}}}", true, "{\r\n \"o\": {\r\n  \"p\": {\r\n   \"q\": 1\r\n  }\r\n }\r\n}"},
      {"[null,true,false,'']", false, "[null,true,false,\"\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    EXPECT_EQ(Doc(c.doc)->ToJsonUtf8(c.indent, false), c.text);
  }
}

TEST(JsonWriter, EscapesFullyOrMinimally) {
  struct Case {
    std::u16string text;
    std::u16string full;
    std::u16string minimal;
  };
  const std::vector<Case> cases = {
      {u"\u00e9", u"\"\\u00e9\"", u"\"\u00e9\""},
      {u"\u20ac", u"\"\\u20ac\"", u"\"\u20ac\""},
      {u"a\nb", u"\"a\\nb\"", u"\"a\nb\""},
      {u"\b\t\f\r", u"\"\\b\\t\\f\\r\"", u"\"\b\t\f\r\""},
      {std::u16string(u"\0", 1), u"\"\\u0000\"", u"\"\\u0000\""},
      {u"\x01\x1f", u"\"\\u0001\\u001f\"", u"\"\x01\x1f\""},
      {u"/\"\\", u"\"\\/\\\"\\\\\"", u"\"\\/\\\"\\\\\""},
      {u"\x7f", u"\"\x7f\"", u"\"\x7f\""},
      {u"\x80", u"\"\\u0080\"", u"\"\x80\""},
      {u"\U0001F600", u"\"\\ud83d\\ude00\"", u"\"\U0001F600\""},
      {u"plain text", u"\"plain text\"", u"\"plain text\""},
  };
  for (const auto& c : cases) {
    IJsonValue v = TJsonValue::NewText(c.text);
    EXPECT_EQ(v->ToJson(false, true), c.full);
    EXPECT_EQ(v->ToJson(false, false), c.minimal);
    // both forms read back to the same text
    EXPECT_EQ(ParseJsonValue(c.full)->StringRef(), c.text);
    EXPECT_EQ(ParseJsonValue(c.minimal)->StringRef(), c.text);
  }
  // member names are escaped as well
  IJsonValue o = TJsonValue::NewObject();
  o->ToTable()->PutMember(u"\u00e9/", TJsonValue::NewInteger(1));
  EXPECT_EQ(o->ToJsonUtf8(false, true), "{\"\\u00e9\\/\":1}");
}

// The UTF-8 writer encodes as it escapes; it must give exactly the UTF-16 writer's text, encoded.
TEST(JsonWriter, Utf8TextIsTheUtf16TextEncoded) {
  // The texts include lone surrogates, a reversed surrogate order, NUL, control characters and the
  // empty string.
  IJsonValue texts = TJsonValue::NewArray();
  for (std::u16string t :
       {std::u16string(u"a\u00e9\u20ac/\"\\\x7f\x80"), std::u16string(u"\U0001F600 and \U0001F600"),
        std::u16string(u"\xd83d"), std::u16string(u"x\xde00y"), std::u16string(u"\xd83d\xd83d\xde00"),
        std::u16string(u"\b\t\n\f\r\x01\x1f"), std::u16string(u"a\0b", 3), std::u16string()})
    texts->ToArray()->Add(TJsonValue::NewText(t));
  IJsonValue odd = TJsonValue::NewObject();
  odd->ToTable()->PutMember(u"\xd83d", TJsonValue::NewText(u"\xde00"));  // halves of a pair in name and value
  odd->ToTable()->PutMember(u"m",
                            TJsonValue::NewMethod([](const IJsonValue&, const IJsonValue&, IJsonValue&) {}));
  odd->ToTable()->PutMember(u"none", IJsonValue());
  odd->ToTable()->PutMember(u"self", odd);  // a cycle: the member is left out
  IJsonValue numbers = TJsonValue::NewArray();
  numbers->ToArray()->Add(TJsonValue::NewMethod([](const IJsonValue&, const IJsonValue&, IJsonValue&) {}));
  numbers->ToArray()->Add(numbers);  // a cycle: the item is left out
  numbers->ToArray()->Add(IJsonValue());
  for (double d : {0.0, -0.0, 1.5, 12.0, 0.05, 2.5e-7, 1e20, 1e15, 123456789012345.0, 1.0 / 3, -1e-300,
                   1.7976931348623157e308, std::numeric_limits<double>::infinity(), std::nan("")})
    numbers->ToArray()->Add(TJsonValue::NewDouble(d));
  for (int64_t c : {int64_t(0), int64_t(5), int64_t(120000), int64_t(-22500), int64_t(1),
                    std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()})
    numbers->ToArray()->Add(TJsonValue::NewCurrency(c));
  for (int64_t i :
       {int64_t(0), int64_t(-7), std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()})
    numbers->ToArray()->Add(TJsonValue::NewInteger(i));
  // Writing one past Length leaves the slot at the old Length empty.
  numbers->ToArray()->PutItem(numbers->ToArray()->Length() + 1,
                              TJsonValue::NewBoolean(false));  // leaves an empty slot
  const std::vector<IJsonValue> docs = {
      texts,
      odd,
      numbers,
      Doc("{a:[1,[2,[3,{}]],[]],b:{c:{d:{e:'f'}}},'':null,t:true}"),
      TJsonValue::NewInteger(3),
      TJsonValue::NewMethod([](const IJsonValue&, const IJsonValue&, IJsonValue&) {}),
      TJsonValue::NewNull()};
  for (size_t k = 0; k < docs.size(); ++k) {
    // Bit 0 of mode is the indent switch and bit 1 the escape switch, so the four values cover
    // each combination.
    for (int mode = 0; mode < 4; ++mode) {
      SCOPED_TRACE(testing::Message()
                   << "document " << k << " indent " << (mode & 1) << " escape " << (mode >> 1));
      EXPECT_EQ(docs[k]->ToJsonUtf8(mode & 1, mode >> 1),
                JsonUtf16ToUtf8(docs[k]->ToJson(mode & 1, mode >> 1)));
    }
  }
  odd->ToTable()->Clear(false);  // breaks the cycles
  // The array holds itself as well, so it is cleared for the same reason.
  numbers->ToArray()->Clear(false);
}

TEST(JsonWriter, WritesCurrencyWithFourFixedDecimals) {
  // Currency holds ten-thousandths. 120000 is 12 and writes as "12." with a trailing point,
  // fractions drop trailing zeros (5000 is "0.5"), and zero alone writes "0".
  const std::vector<std::pair<int64_t, std::string>> cases = {
      {120000, "12."},
      {0, "0"},
      {5000, "0.5"},
      {1, "0.0001"},
      {15000, "1.5"},
      {-22500, "-2.25"},
      {-1, "-0.0001"},
      {100000000, "10000."},
      {12345678, "1234.5678"},
      {INT64_MIN, "-922337203685477.5808"},
      {INT64_MAX, "922337203685477.5807"},
  };
  for (const auto& [scaled, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TJsonValue::NewCurrency(scaled)->ToJsonUtf8(), text);
    IJsonValue back = ParseJsonValue(text);
    // Text read back is a currency, except "0", which reads as an integer; both convert back to
    // the same scaled value.
    EXPECT_EQ(back->GetKind(), scaled == 0 ? skInt : skCurrency);
    EXPECT_EQ(back->ToCurrency(), scaled);
  }
}

TEST(JsonWriter, WritesDoublesWithFifteenDigits) {
  // Fifteen significant digits, a point kept on whole mantissas, and at least three exponent
  // digits. For example, 0.05 becomes "5.e-002", and 999999999999999.9 rounds up to "1.e+015".
  const std::vector<std::pair<double, std::string>> cases = {
      {1.5, "1.5"},
      {12.0, "12."},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {0.05, "5.e-002"},
      {2.5e-7, "2.5e-007"},
      {1e20, "1.e+020"},
      {1e15, "1.e+015"},
      {999999999999999.9, "1.e+015"},
      {123456789012345.0, "123456789012345."},
      {1.0 / 3.0, "0.333333333333333"},
      {-2.0 / 3.0, "-0.666666666666667"},
      {0.0, "0."},
      {-0.0, "-0."},
      {1e-300, "1.e-300"},
      {std::numeric_limits<double>::max(), "1.79769313486232e+308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
      {std::nan(""), "null"},
  };
  for (const auto& [v, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(FormatDoubleG15(v), text);
    EXPECT_EQ(TJsonValue::NewDouble(v)->ToJsonUtf8(), text);
    if (std::isfinite(v)) {
      // written doubles read back to the same 15 digits
      EXPECT_EQ(FormatDoubleG15(ParseJsonValue(text)->ToDouble()), text == "-0." ? "0." : text);
    }
  }
}

TEST(JsonWriter, LeavesMethodsOutWithoutStrayCommas) {
  auto m = [] { return TJsonValue::NewMethod([](auto&, auto&, auto&) {}); };
  IJsonValue o = Doc("{a:1,b:2}");
  o->Put("c", m());
  o->Put("zz", m());
  // Methods are skipped in objects without leaving a comma, so c and zz vanish.
  EXPECT_EQ(o->ToJsonUtf8(), "{\"b\":2,\"a\":1}");
  IJsonValue a = TJsonValue::NewArray();
  a->ToArray()->Add(m());
  a->ToArray()->Add(TJsonValue::NewInteger(1));
  a->ToArray()->Add(m());
  // Index 3 stays empty and is written as null, while both method items are skipped: method, 1,
  // method, empty, 2 gives [1,null,2].
  a->ToArray()->PutItem(4, TJsonValue::NewInteger(2));
  EXPECT_EQ(a->ToJsonUtf8(), "[1,null,2]");
  // A method on its own writes nothing.
  EXPECT_EQ(m()->ToJsonUtf8(), "");
}

TEST(JsonWriter, MeasuresSize) {
  // [true] is six characters.
  EXPECT_EQ(Doc("[true]")->CalcSize(false, false), 6);
  IJsonValue d = Doc("{a:['\u00e9',1.5],b:{}}");
  // CalcSize must equal the length, in UTF-16 units, of the text ToJson produces, for each indent
  // and escape setting.
  for (bool indent : {false, true})
    for (bool escape : {false, true})
      EXPECT_EQ(d->CalcSize(indent, escape), static_cast<int64_t>(d->ToJson(indent, escape).size()));
}

TEST(JsonWriter, SavesToStreams) {
  IJsonValue d = TJsonValue::NewObject();
  d->PutText("t", u"\u00e9");
  std::ostringstream ansi;
  EXPECT_EQ(d->SaveToStream(ansi, false, true), 14);
  EXPECT_EQ(ansi.str(), "{\"t\":\"\\u00e9\"}");
  std::ostringstream wide;
  // Without escaping, the nine characters go out as UTF-16LE, 18 bytes, with é as unit 6 at bytes
  // 12 and 13.
  EXPECT_EQ(d->SaveToStream(wide, false, false), 18);
  const std::string w = wide.str();
  ASSERT_EQ(w.size(), 18u);
  EXPECT_EQ(w.substr(0, 2), std::string("{\0", 2));  // UTF-16LE without a byte-order mark
  EXPECT_EQ(w.substr(12, 2), std::string("\xe9\0", 2));
}

TEST(JsonWriter, SavesToFilesReplacingLongerOnes) {
  test::TTestFolder dir("tv_json");
  auto file = (dir / "doc.json").string();
  {
    // The 1000 bytes written beforehand show that saving truncates the file instead of overwriting
    // only its start.
    std::ofstream f(file);
    f << std::string(1000, 'x');
  }
  IJsonValue d = Doc("{a:1}");
  // The return value is the byte count, 13 for the indented form.
  EXPECT_EQ(d->SaveToFile(file, true, true), 13);
  EXPECT_EQ(test::ReadFileBytes(file), "{\r\n \"a\": 1\r\n}");
  // A path whose directory does not exist saves nothing and returns 0.
  EXPECT_EQ(d->SaveToFile((dir / "missing" / "x.json").string(), false, true), 0);
}

TEST(JsonWriter, StringSinkGrowsAndDiscards) {
  TJsonWriterString w;
  // The sink starts at 32 units. 40 units double it to 64; then 140 units in all, more than a
  // doubling to 128 holds, leave it at 148.
  EXPECT_EQ(w.Capacity(), 32u);
  w.Append(std::u16string(40, u'x'));
  EXPECT_EQ(w.Capacity(), 64u);
  w.Append(std::u16string(100, u'y'));
  EXPECT_EQ(w.Capacity(), 148u);
  EXPECT_EQ(w.Text().size(), 140u);
  // Empty and null input append nothing and return 0.
  EXPECT_EQ(w.Append(u"", 0), 0);
  EXPECT_EQ(w.Append(static_cast<const char16_t*>(nullptr)), 0);
  w.Discard();
  EXPECT_TRUE(w.Text().empty());
}

// A failing sink makes every entry report failure instead of a partial result.
TEST(JsonWriter, ReportsSinkFailures) {
  // Each Append succeeds n times and then returns -1, so a larger n lets more of the document
  // through before the failure.
  struct Failing : TJsonWriter {
    int left;
    explicit Failing(int n) : left(n) {}
    using TJsonWriter::Append;
    int64_t Append(const char16_t*, int64_t count) override { return --left < 0 ? -1 : count; }
    void Discard() override {}
  };
  IJsonValue d = Doc("{a:[1,2,{b:'x'}],c:'long text'}");
  for (int n = 0; n < 20; ++n) {
    Failing f(n);
    // Whatever the point of failure, for n up to 19, Write must report a negative result.
    EXPECT_LT(d->Write(f, true, true), 0) << n;
  }
  std::ofstream bad;  // not open: every write fails
  // The unopened stream takes nothing, and SaveToStream reports 0.
  EXPECT_EQ(d->SaveToStream(bad, false, true), 0);
}

// Numbers in documents never follow the C locale's decimal separator.
TEST(JsonWriter, IgnoresTheLocale) {
  test::TTestFolder dir("tv_locale");
  // localedef builds ru_RU.UTF-8 into the test folder, and LOCPATH below points the C library at
  // it. A failing exit status is accepted as long as the locale was still left behind.
  std::string cmd = "localedef -i ru_RU -f UTF-8 " + (dir / "ru_RU.UTF-8").string() + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0 && !std::filesystem::exists(dir / "ru_RU.UTF-8")) {
    GTEST_SKIP() << "localedef cannot build ru_RU.UTF-8 here";
  }
  setenv("LOCPATH", dir.Path().c_str(), 1);
  // The current locale name is kept so it can be restored at the end.
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "ru_RU.UTF-8")) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "ru_RU.UTF-8 cannot be selected";
  }
  // snprintf proves the comma separator is in effect before the JSON checks run.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // the locale really is active

  // Writing and reading numbers, including numeric text, must still use a point.
  EXPECT_EQ(TJsonValue::NewDouble(1.5)->ToJsonUtf8(), "1.5");
  EXPECT_EQ(TJsonValue::NewDouble(1.23456)->ToJsonUtf8(), "1.23456");
  EXPECT_EQ(FormatDoubleG15(2.5e-7), "2.5e-007");
  EXPECT_EQ(ParseJsonValue("1.5")->ToDouble(), 1.5);
  EXPECT_EQ(ParseJsonValue("1.23456")->ToDouble(), 1.23456);
  EXPECT_EQ(ParseJsonValue("'1.5'")->ToDouble(), 1.5);
  EXPECT_EQ(ParseJsonValue("1e3")->ToDouble(), 1000.0);

  // Restores the locale and the environment so later tests see the original state.
  std::setlocale(LC_ALL, saved.c_str());
  unsetenv("LOCPATH");
}

}  // namespace
}  // namespace tv

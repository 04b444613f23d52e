/*
 * Reads saved documents and short texts with the JSON library, then checks path lookups, the
 * writing options and reading back. ExpectFixedPoint writes a value in all four indent and escape
 * combinations. It requires the second written text to come back unchanged from one more read and
 * write. Test files come from the json folder under TARVELIN_TEST_DATA and are read as raw bytes.
 * The last test keeps parts of a parsed document after releasing it and frees them on two threads.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "json/json.h"
#include "support/file_bytes.h"

namespace tv {
namespace {

// The regular-file check only records a failure naming the file; the read is attempted either way.
std::string ReadData(const std::string& name) {
  const std::string path = std::string(TARVELIN_TEST_DATA) + "/json/" + name;
  EXPECT_TRUE(std::filesystem::is_regular_file(path)) << name;
  return test::ReadFileBytes(path);
}

// Writing and reading back must settle after one round: t3 == t2.
void ExpectFixedPoint(const IJsonValue& v) {
  for (bool indent : {false, true}) {
    for (bool escape : {false, true}) {
      std::u16string t1 = v->ToJson(indent, escape);
      IJsonValue p1 = ParseJsonValue(t1);
      ASSERT_TRUE(p1);
      // t1 may differ from the text that was parsed, for example by quoting or reformatting
      // numbers, so only t2 is required to be stable.
      std::u16string t2 = p1->ToJson(indent, escape);
      IJsonValue p2 = ParseJsonValue(t2);
      ASSERT_TRUE(p2);
      EXPECT_EQ(p2->ToJson(indent, escape), t2);
    }
  }
}

// Paths join member names with dots and select array items with [n]. The -1 default would be
// returned only for a path that does not resolve, so the 0 read here is stored data.
TEST(JsonDocuments, ReadsAndRewritesTheSettingsText) {
  TJsonParseResult r;
  ParseJsonChecked(ReadData("settings_built.txt"), r);
  ASSERT_FALSE(r.Failed) << r.Line << ":" << r.Column << " <" << r.BadChar << ">";
  IJsonValue doc = r.Value;
  EXPECT_EQ(doc->GetUtf8("system.settingsfile.version"), "1.7");
  EXPECT_EQ(doc->GetUtf8("system.options.font.name"), "Segoe UI");
  EXPECT_EQ(doc->GetInteger("system.options.font.size"), 9);
  EXPECT_EQ(doc->GetInteger("system.options.graph3.userxscale.abbr", -1), 0);
  EXPECT_EQ(doc->GetInteger("system.options.graph3.tracerlistview.columnswidth[2]"), 200);
  EXPECT_TRUE(doc->GetBoolean("system.options.graph5.tracerlistview.getdns"));
  EXPECT_EQ(doc->GetUtf8("system.options.logging.graph1.filename"), "JXNcTG9nXEdyYXBoMS5jc3Y=");
  EXPECT_EQ(doc->GetInteger("system.options.parameters.ping.averagesmoothingwindow"), 20);
  EXPECT_EQ(doc->GetArray("system.options.delays")->Length(), 6);
  // In this file clusters.list is a string, while the catalogue holds it as an array.
  EXPECT_EQ(JsonKind(doc->Get("clusters.list")), skString);

  // Saved indented and escaped: pure ASCII, CR LF lines, and it reads back to the same document.
  std::string saved = doc->ToJsonUtf8(true, true);
  // With escaping on, every non-ASCII character is written as an escape, so each byte must be
  // below 128.
  for (char c : saved) ASSERT_TRUE(static_cast<unsigned char>(c) < 128);
  // Indented output uses CR LF line ends and indents the first level by one space.
  EXPECT_EQ(saved.rfind("{\r\n \"clusters\": {", 0), 0u) << saved.substr(0, 40);
  IJsonValue back = ParseJsonValue(saved);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ToJsonUtf8(), doc->ToJsonUtf8());
  ExpectFixedPoint(doc);
}

TEST(JsonDocuments, UnquotedValuesStartingWithADigitAreMisread) {
  // A Base64 file name may start with a digit: written unquoted, the object no longer parses.
  TJsonParseResult r;
  ParseJsonChecked("{filename: 0JrQu9C4,enable: true}", r);
  EXPECT_TRUE(r.Failed);
  // The parser reads the leading 0 as a number and stops at the letter that follows it.
  EXPECT_EQ(r.BadChar, "J");
  ParseJsonChecked("{filename: \"0JrQu9C4\",enable: true}", r);
  EXPECT_FALSE(r.Failed);
}

TEST(JsonDocuments, ReadsTheCatalogueWithCommentsOnceTheCallerDropsTheBom) {
  std::string text = ReadData("catalogue.json");
  ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  TJsonParseResult withBom;
  ParseJsonChecked(text, withBom);
  // U+FEFF is no blank: the whole text becomes one unquoted string
  ASSERT_FALSE(withBom.Failed);
  EXPECT_EQ(JsonKind(withBom.Value), skString);

  TJsonParseResult r;
  // Dropping the three BOM bytes lets the same text parse as the object the path lookups below
  // expect.
  ParseJsonChecked(std::string_view(text).substr(3), r);
  ASSERT_FALSE(r.Failed) << r.Line << ":" << r.Column;
  IJsonValue doc = r.Value;
  EXPECT_EQ(doc->GetUtf8("system.version"), "1.3");
  EXPECT_EQ(doc->GetUtf8("system.date"), "31.01.2023");
  TJsonArray* list = doc->GetArray("clusters.list");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->Length(), 19);
  EXPECT_EQ(doc->GetUtf8("clusters.list[0].name"), "RU1");
  EXPECT_EQ(doc->GetUtf8("clusters.list[3].place"), "Russia: Moscow");
  EXPECT_EQ(doc->GetUtf8("clusters.list[0].color"), "#FF0000");
  EXPECT_EQ(doc->GetInteger("clusters.list[4].visible[1]"), 5);
  EXPECT_EQ(doc->GetArray("clusters.list[8].visible")->Length(), 0);
  // The path resolves, so the default "x" is not used, and the stored text is empty.
  EXPECT_EQ(doc->GetUtf8("clusters.list[18].api", "x"), "");
  EXPECT_EQ(doc->GetUtf8("clusters.list[18].name"), "STATS");
  ExpectFixedPoint(doc);
}

// Dotted paths create the objects along the way, and a numeric segment after a dot becomes a
// member name, not an array index. "color[]" appends, so the put array becomes the single item
// read with [0][0]. The expected text shows that each new member is written before the earlier
// ones at its level.
TEST(JsonDocuments, ReadsTheSavedClusterListByMemberNames) {
  IJsonValue doc = TJsonValue::NewObject();
  ASSERT_TRUE(doc->PutInteger("clusters.list.count", 2));
  ASSERT_TRUE(doc->PutText("clusters.list.0.name", "RU1"));
  ASSERT_TRUE(doc->PutText("clusters.list.1.name", "EU1"));
  ASSERT_TRUE(doc->Put("clusters.list.1.color[]", ParseJsonValue("[255,0,0]")));
  EXPECT_EQ(doc->GetUtf8("clusters.list.1.name"), "EU1");
  EXPECT_EQ(doc->GetInteger("clusters.list.1.color[0][0]"), 255);
  EXPECT_EQ(
      doc->ToJsonUtf8(),
      "{\"clusters\":{\"list\":{\"1\":{\"name\":\"EU1\",\"color\":[[255,0,0]]},\"0\":{\"name\":\"RU1\"},"
      "\"count\":2}}}");
}

// GetInteger also reads a number stored as a string, and falls back to the default for an absent
// key.
TEST(JsonDocuments, ReadsAnOnlineCountAnswer) {
  TJsonParseResult r;
  ParseJsonChecked("{\"RU1\":12345,\"EU1\":678,\"USC\":\"9\"}", r);
  ASSERT_FALSE(r.Failed);
  EXPECT_EQ(r.Value->GetInteger("RU1"), 12345);
  EXPECT_EQ(r.Value->GetInteger("USC"), 9);
  EXPECT_EQ(r.Value->GetInteger("HK", -1), -1);
}

// Holes in arrays, unquoted text with blanks, lone surrogate escapes and empty or blank keys must
// all settle as well.
TEST(JsonDocuments, SettlesAfterOneRoundOfWritingAndReading) {
  const std::vector<const char*> corpus = {
      "{a:1.5,b:-0.0,c:12.0,d:1e-7,e:'\\u00e9\\n',f:[[],{},null],g:\"a\\\\b\"}",
      "[0.1,0.05,123456789012345678,1.23456789012345678,1e300,-1e-300]",
      "{x:[1,,2],y:  spaced text  , z: tab\t}",
      "[\"\\ud800\",\"\\udc00x\",'\\x00']",
      "{'':'',' ':' '}",
  };
  for (const char* text : corpus) {
    SCOPED_TRACE(text);
    IJsonValue v = ParseJsonValue(text);
    ASSERT_TRUE(v);
    ExpectFixedPoint(v);
  }
}

// A parsed document's values share memory blocks; parts kept after the document is gone, changed,
// moved into other documents and released from several threads at once must stay whole.
TEST(JsonDocuments, ParsedPartsOutliveTheDocumentOnAnyThread) {
  std::string text = "[";
  for (int k = 0; k < 20000; ++k)
    text += "{k:" + std::to_string(k) + ",s:'text number " + std::to_string(k) + "',d:[1.5,null]},";
  // The repeated key keeps only its last value, as the dup check after the reset shows.
  text += "{dup:1,dup:'two',dup:[3]}]";
  IJsonValue doc = ParseJsonValue(text);
  ASSERT_TRUE(doc);
  std::vector<IJsonValue> left, right;
  // Every seventh item is kept, and odd indexes go to left and even ones to right, so each thread
  // later frees its own set.
  for (int k = 0; k < 20000; k += 7) (k % 2 ? left : right).push_back(doc->ToArray()->GetItem(k));
  IJsonValue dup = doc->ToArray()->GetItem(20000);
  IJsonValue other = TJsonValue::NewObject();
  other->Put("moved", doc->ToArray()->GetItem(3)->Get("s"));
  doc->ToArray()->GetItem(3)->PutInteger("k", -3);  // a value made by the program replaces a parsed one
  for (const auto& v : left) {
    v->PutText("added", "member of the program's own");  // beside members read by the parser
    v->Delete("d");
    v->PutText("d", "[1.5,null]");
  }
  // From here on, the kept items and other are reached only through their own handles.
  doc.reset();

  EXPECT_EQ(dup->ToJsonUtf8(), "{\"dup\":[3]}");
  EXPECT_EQ(other->ToJsonUtf8(), "{\"moved\":\"text number 3\"}");
  for (const auto* side : {&left, &right}) {
    for (const auto& v : *side) {
      int64_t k = v->GetInteger("k");
      ASSERT_EQ(v->GetUtf8("s"), "text number " + std::to_string(k));
      ASSERT_EQ(v->Get("d")->ToText(), u"[1.5,null]");
    }
  }
  // Both vectors are cleared at the same time, and the string moved into other must still read
  // correctly afterwards.
  std::thread a([&] { left.clear(); });
  std::thread b([&] { right.clear(); });
  a.join();
  b.join();
  EXPECT_EQ(other->GetUtf8("moved"), "text number 3");
}

}  // namespace
}  // namespace tv

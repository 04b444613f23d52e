/*
 * Checks path expressions walked over a document. The table drives ParseWithTokenizer with a
 * document, option flags, a value to store and a kind for created leaves, then compares the walk's
 * result, its error code and the document afterwards. Other tests cover typed getters and putters,
 * exact member names, callable methods stored in a document, template filling, and a bound on
 * nested index paths. In a path, dots select members, brackets select items, parentheses call
 * methods, and quoted text or a number literal is a value of its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.h"
#include "support/json_doc.h"

namespace tv {
namespace {

using test::Doc;

// One path operation on a document: the result's JSON ("none" for no value), the walk's error
// code and the document afterwards.
struct PathCase {
  const char* doc;
  const char* path;
  // A mask of joCreate, joPut and joDelete; 0 only reads.
  int options;
  const char* putValue;  // parsed; nullptr for none
  std::string result;
  // 0 when the last step simply finds nothing, as with "a.c". 14 when an earlier step is missing
  // or is a scalar, as with "x.y", or "a.b" over {a:5}.
  int error;
  std::string docAfter;
};

TEST(JsonPath, WalksGetsPutsAndDeletes) {
  // Reading "list[]" gives the last item, and putting to it appends. "list[i]" uses member i as
  // the index. A read past the end finds nothing without error, while a negative, fractional,
  // quoted or huge index gives 17 and leaves the document as it was, even with joCreate | joPut.
  // Creating "m[2].a" in an empty document pads items 0 and 1 with null. Deleting "l[1]" returns
  // 3, which then sits at index 1.
  const std::vector<PathCase> cases = {
      {"{a:{b:3}}", "a.b", 0, nullptr, "3", 0, "{\"a\":{\"b\":3}}"},
      {"{a:{b:3}}", "a.c", 0, nullptr, "none", 0, "{\"a\":{\"b\":3}}"},
      {"{a:{b:3}}", "x.y", 0, nullptr, "none", 14, "{\"a\":{\"b\":3}}"},
      {"{a:5}", "a.b", 0, nullptr, "none", 14, "{\"a\":5}"},
      {"{}", "x.y", joCreate | joPut, "1", "1", 0, "{\"x\":{\"y\":1}}"},
      {"{list:[1]}", "list[]", joCreate | joPut, "5", "5", 0, "{\"list\":[1,5]}"},
      {"{}", "list[]", joCreate | joPut, "5", "5", 0, "{\"list\":[5]}"},
      {"{}", "list[].name", joCreate | joPut, "'n'", "\"n\"", 0, "{\"list\":[{\"name\":\"n\"}]}"},
      {"{list:[1,2]}", "list[]", 0, nullptr, "2", 0, "{\"list\":[1,2]}"},
      {"{list:[7,8]}", "list[0]", 0, nullptr, "7", 0, "{\"list\":[7,8]}"},
      {"{list:[7,8]}", "list[ 1 ]", 0, nullptr, "8", 0, "{\"list\":[7,8]}"},
      {"{list:[7,8]}", "list[5]", 0, nullptr, "none", 0, "{\"list\":[7,8]}"},
      {"{list:[7,8]}", "list[-1]", 0, nullptr, "none", 17, "{\"list\":[7,8]}"},
      {"{list:[7,8]}", "list[1.5]", 0, nullptr, "none", 17, "{\"list\":[7,8]}"},
      {"{list:[7,8]}", "list['a']", 0, nullptr, "none", 17, "{\"list\":[7,8]}"},
      // indexes that do not fit the array's 32-bit length are errors, not wrapped
      {"{list:[7,8]}", "list[2147483647]", 0, nullptr, "none", 17, "{\"list\":[7,8]}"},
      {"{list:[7,8]}", "list[4294967296]", joCreate | joPut, "1", "none", 17, "{\"list\":[7,8]}"},
      {"{list:[7,8]}", "list[0", 0, nullptr, "none", 15, "{\"list\":[7,8]}"},
      {"{list:5}", "list[0]", 0, nullptr, "none", 15, "{\"list\":5}"},
      {"{list:[7,8,9],i:2}", "list[i]", 0, nullptr, "9", 0, "{\"i\":2,\"list\":[7,8,9]}"},
      {"{m:[[1,2],[3,4]]}", "m[1][0]", 0, nullptr, "3", 0, "{\"m\":[[1,2],[3,4]]}"},
      {"{m:[{a:1},{a:2}]}", "m[1].a", 0, nullptr, "2", 0, "{\"m\":[{\"a\":1},{\"a\":2}]}"},
      {"{}", "m[2].a", joCreate | joPut, "1", "1", 0, "{\"m\":[null,null,{\"a\":1}]}"},
      {"{clusters:{list:{'0':{name:RU1},count:1}}}", "clusters.list.0.name", 0, nullptr, "\"RU1\"", 0,
       "{\"clusters\":{\"list\":{\"0\":{\"name\":\"RU1\"},\"count\":1}}}"},
      {"{'2':two}", "2", 0, nullptr, "\"two\"", 0, "{\"2\":\"two\"}"},
      {"{null:1,nullable:2}", "null", 0, nullptr, "null", 0, "{\"null\":1,\"nullable\":2}"},
      {"{null:1,nullable:2}", "nullable", 0, nullptr, "2", 0, "{\"null\":1,\"nullable\":2}"},
      {"{true:1,trueish:2}", "trueish", 0, nullptr, "2", 0, "{\"trueish\":2,\"true\":1}"},
      {"{a:1}", "'a'", 0, nullptr, "\"a\"", 0, "{\"a\":1}"},
      {"{a:1}", "-3", 0, nullptr, "-3", 0, "{\"a\":1}"},
      {"{'':5}", "", 0, nullptr, "5", 0, "{\"\":5}"},
      {"{a:1,b:2}", "a", joDelete, nullptr, "none", 0, "{\"b\":2}"},
      {"{a:1,b:2}", "zz", joDelete, nullptr, "none", 0, "{\"b\":2,\"a\":1}"},
      {"{l:[1,2,3]}", "l[1]", joDelete, nullptr, "3", 0, "{\"l\":[1,3]}"},
      {"{}", "p.q", joCreate, nullptr, "[]", 0, "{\"p\":{\"q\":[]}}"},
      {"{a:1}", "a b", 0, nullptr, "1", 0, "{\"a\":1}"},
      {"[10,20,30]", "1", 0, nullptr, "20", 0, "[10,20,30]"},
      {"[10,20,30]", "1", joCreate | joPut, "5", "5", 0, "[10,5,30]"},
      {"[10,20,30]", "[1]", 0, nullptr, "[1]", 0, "[10,20,30]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + " / " + c.path);
    // Each case gets a fresh document, and Doc also parses the value to put.
    IJsonValue doc = Doc(c.doc);
    IJsonValue put = c.putValue ? Doc(c.putValue) : IJsonValue();
    TJsonTokenizer t;
    // A created leaf is an empty array only when the options are exactly joCreate, as the "p.q"
    // case shows with {"p":{"q":[]}}. Otherwise skNull is passed.
    TJsonKind kind = (c.options == joCreate) ? skArray : skNull;
    // Text after the path, as in "a b", is ignored, so that case reads a.
    IJsonValue r = ParseWithTokenizer(JsonUtf8ToUtf16(c.path), false, true, doc, c.options, put, kind, t);
    EXPECT_EQ(r ? r->ToJsonUtf8() : "none", c.result);
    EXPECT_EQ(t.ErrorCode(), c.error);
    EXPECT_EQ(doc->ToJsonUtf8(), c.docAfter);
  }
}

TEST(JsonPath, TypedAccessorsFallBackWhenThePathLeadsNowhere) {
  // The default is used only when the path leads to nothing: a member that exists but holds text
  // gives 0, not the default 7. Currency values carry four decimal places, so 1.5 reads as 15000.
  // The value 1e300 comes back as INT64_MAX rather than wrapped.
  IJsonValue doc = Doc("{options:{ttl:64,smooth:1.5,name:'x',on:true,big:1e300}}");
  EXPECT_EQ(doc->GetInteger("options.ttl"), 64);
  EXPECT_EQ(doc->GetInteger("options.missing"), 0);
  EXPECT_EQ(doc->GetInteger("options.missing", 128), 128);
  EXPECT_EQ(doc->GetInteger("options.name", 7), 0);  // present but not a number
  EXPECT_DOUBLE_EQ(doc->GetDouble("options.smooth"), 1.5);
  EXPECT_DOUBLE_EQ(doc->GetDouble("nothing", 2.5), 2.5);
  EXPECT_EQ(doc->GetCurrency("options.smooth"), 15000);
  EXPECT_TRUE(doc->GetBoolean("options.on"));
  EXPECT_TRUE(doc->GetBoolean("nothing", true));
  EXPECT_EQ(doc->GetUtf8("options.name"), "x");
  EXPECT_EQ(doc->GetUtf8("nothing", "dflt"), "dflt");
  EXPECT_EQ(doc->GetText("options"),
            u"{\"ttl\":64,\"big\":1.e+300,\"on\":true,\"smooth\":1.5,\"name\":\"x\"}");
  EXPECT_EQ(doc->GetInteger("options.big"), INT64_MAX);
  EXPECT_FALSE(doc->GetArray("options"));
  // ForceGet hands back a null-kind value for a missing path but leaves the document unchanged, as
  // the Get below shows.
  EXPECT_FALSE(doc->ForceGet("zz")->IsKind(skString));
  EXPECT_TRUE(doc->ForceGet("zz")->IsKind(skNull));
  EXPECT_FALSE(doc->Get("zz"));  // ForceGet does not store
}

TEST(JsonPath, TypedPutsMakeValuesOfTheirKind) {
  // The first put creates the object s. The currency 12345 is written as 1.2345, and PutOrNull
  // with an empty value stores a JSON null that Get still finds.
  IJsonValue doc = TJsonValue::NewObject();
  EXPECT_TRUE(doc->PutBoolean("s.b", true));
  EXPECT_TRUE(doc->PutInteger("s.i", -3));
  EXPECT_TRUE(doc->PutDouble("s.d", 0.25));
  EXPECT_TRUE(doc->PutCurrency("s.c", 12345));
  EXPECT_TRUE(doc->PutText("s.t", "\xC3\xA9"));
  EXPECT_TRUE(doc->PutOrNull("s.n", {}));
  EXPECT_EQ(JsonKind(doc->Get("s.b")), skBoolean);
  EXPECT_EQ(JsonKind(doc->Get("s.i")), skInt);
  EXPECT_EQ(JsonKind(doc->Get("s.d")), skDouble);
  EXPECT_EQ(JsonKind(doc->Get("s.c")), skCurrency);
  EXPECT_EQ(JsonKind(doc->Get("s.t")), skString);
  ASSERT_TRUE(doc->Get("s.n"));
  EXPECT_EQ(doc->GetText("s.t"), u"\u00e9");
  EXPECT_EQ(doc->ToJsonUtf8(),
            "{\"s\":{\"t\":\"\xC3\xA9\",\"n\":null,\"i\":-3,\"d\":0.25,\"c\":1.2345,\"b\":true}}");
  // a put into a scalar on the way fails and changes nothing
  EXPECT_FALSE(doc->PutInteger("s.i.x", 1));
  EXPECT_EQ(doc->GetInteger("s.i"), -3);
}

TEST(JsonPath, MembersWithPathCharactersAreReachedByExactName) {
  // Get reads its argument as a path, so "a.b" looks for b inside a and finds nothing, while
  // GetMember takes the whole text as one member name. On an array, GetMember finds nothing even
  // for "0".
  IJsonValue doc = Doc("{'a.b':1,'x[0]':2,'null':3,' sp ':4}");
  EXPECT_FALSE(doc->Get("a.b"));
  EXPECT_EQ(doc->GetMember("a.b")->ToInteger(), 1);
  EXPECT_EQ(doc->GetMember("x[0]")->ToInteger(), 2);
  EXPECT_EQ(doc->GetMember("null")->ToInteger(), 3);
  EXPECT_EQ(doc->GetMember(" sp ")->ToInteger(), 4);
  EXPECT_FALSE(doc->GetMember("zz"));
  EXPECT_FALSE(ParseJsonValue("[1]")->GetMember("0"));
}

TEST(JsonPath, CallsMethods) {
  IJsonValue doc = Doc("{base:10}");
  // The method receives the document as self and the call's arguments as params, and writes its
  // answer into result. params is an array for "add(1,2)", a single value for "add(5)" and empty
  // for "add()". An argument that is a path is read first, so "add(base)" gives 10 + 10 = 20.
  doc->PutMethod("add", [](const IJsonValue& self, const IJsonValue& params, IJsonValue& result) {
    int64_t sum = self->GetInteger("base");
    if (TJsonArray* a = params ? params->ToArray() : nullptr) {
      for (auto& item : a->Items()) sum += item->ToInteger();
    } else if (params) {
      sum += params->ToInteger();
    }
    result = TJsonValue::NewInteger(sum);
  });
  EXPECT_EQ(doc->Get("add(1,2)")->ToInteger(), 13);
  EXPECT_EQ(doc->Get("add(5)")->ToInteger(), 15);
  EXPECT_EQ(doc->Get("add()")->ToInteger(), 10);
  EXPECT_EQ(doc->Get("add(base)")->ToInteger(), 20);
  EXPECT_EQ(doc->CallMethod("add", TJsonValue::NewInteger(1))->ToInteger(), 11);
  EXPECT_EQ(doc->CallMethodText("add", "[1,1]")->ToInteger(), 12);
  EXPECT_TRUE(doc->GetMethod("add"));
  EXPECT_FALSE(doc->GetMethod("base"));
  TJsonTokenizer t;
  // Calling a member that is not a method, or leaving the parenthesis open, both give 16.
  ParseWithTokenizer(u"base(1)", false, true, doc, 0, {}, skNull, t);
  EXPECT_EQ(t.ErrorCode(), 16);
  ParseWithTokenizer(u"add(1", false, true, doc, 0, {}, skNull, t);
  EXPECT_EQ(t.ErrorCode(), 16);
  // methods are left out when writing
  EXPECT_EQ(doc->ToJsonUtf8(), "{\"base\":10}");
}

TEST(JsonPath, FillsTemplates) {
  // Text between the two delimiters is read as a path and replaced by its value written as text. A
  // path that finds nothing, such as {zz}, becomes empty. An opening delimiter with no close drops
  // the rest of the template, so "x=%a" gives "x=".
  IJsonValue doc = Doc("{a:5,b:{c:x}}");
  EXPECT_EQ(doc->FillTemplate(u"x=%a%", u'%', u'%'), u"x=5");
  EXPECT_EQ(doc->FillTemplate(u"x=%a", u'%', u'%'), u"x=");
  EXPECT_EQ(doc->FillTemplate(u"{b.c}-{a}-{zz}.", u'{', u'}'), u"x-5-.");
}

TEST(JsonPath, NestedIndexesCannotRecurseWithoutBound) {
  // The path "a[a[a[..." nests 200 index expressions, each a path of its own. The walk stops with
  // code 2, the same code as the parser's depth limit, instead of going 200 levels deep.
  IJsonValue doc = Doc("{a:[1]}");
  std::u16string path = u"a";
  for (int k = 0; k < 200; ++k) path += u"[a";
  TJsonTokenizer t;
  EXPECT_FALSE(ParseWithTokenizer(path, false, true, doc, 0, {}, skNull, t));
  EXPECT_EQ(t.ErrorCode(), 2);
}

}  // namespace
}  // namespace tv

/*
 * Checks rule-based validation of parsed documents. ValidateText parses a rule object and an array
 * of named definitions, then walks the document against them. It calls the callback once per
 * problem with a code and a path such as ".l[1].v", and in these cases it returns true exactly
 * when nothing was reported. The tables give the expected reports in order, so both the codes and
 * the order of the walk are checked. Other tests cover items left empty in an array, a missing
 * callback, and fuzzed rule text that must finish.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "json/json.h"
#include "json_test_util.h"

namespace tv {
namespace {

using Reports = std::vector<std::pair<int, std::string>>;

// rules and defines are relaxed JSON text, and defines is an array of rule objects whose names
// inherit can refer to. The reports must match exactly and in order.
struct SchemaCase {
  const char* name;
  const char* rules;
  const char* defines;  // "" for none
  const char* document;
  bool ok;
  Reports reports;
};

TEST(JsonSchema, ChecksDocumentsAgainstRules) {
  // Paths are built from ".member" and "[index]". In "map members" the unexpected ".c" (4) is
  // reported before the absent ".b" (3). Unique reports every later repeat, so [1,1,1] gives [1]
  // and [2], and empty texts are not compared. A bound that cannot be compared, like {}, is
  // ignored, type any skips the range, and null passes as a map. A loop of inherit names gives two
  // code-0 reports, at "inherit" and at the root.
  const std::vector<SchemaCase> cases = {
      {"int in range", "{type:int,range:{min:1,max:10}}", "", "5", true, {}},
      {"int below", "{type:int,range:{min:1,max:10}}", "", "0", false, {{8, ""}}},
      {"int above", "{type:int,range:{min:1,max:10}}", "", "11", false, {{8, ""}}},
      {"int as text", "{type:int,range:{min:1,max:10}}", "", "'5'", false, {{2, ""}}},
      {"exclusive bounds", "{type:number,range:{minex:1,maxex:2}}", "", "[1, 1.5, 2]", false, {{2, ""}}},
      {"exclusive low", "{type:number,range:{minex:1,maxex:2}}", "", "1", false, {{8, ""}}},
      {"exclusive inside", "{type:number,range:{minex:1,maxex:2}}", "", "1.5", true, {}},
      {"incomparable bound", "{type:int,range:{min:{}}}", "", "5", true, {}},
      {"str too long", "{type:str,length:{max:3}}", "", "'abcd'", false, {{7, ""}}},
      {"str length ok", "{type:str,length:{min:1,max:3}}", "", "'abc'", true, {}},
      {"text of a number", "{type:text,length:{max:3}}", "", "1234", false, {{7, ""}}},
      {"map members",
       "{type:map,mapping:{a:{type:int},b:{type:int}}}",
       "",
       "{a:1,c:2}",
       false,
       {{4, ".c"}, {3, ".b"}}},
      {"map accepts null", "{type:map,mapping:{a:{type:int}}}", "", "null", true, {}},
      {"map of wrong kind", "{type:map,mapping:{a:{type:int}}}", "", "[1]", false, {{0, ""}}},
      {"nested paths",
       "{type:map,mapping:{l:{type:seq,sequence:{type:map,mapping:{v:{type:bool}}}}}}",
       "",
       "{l:[{v:true},{v:1}]}",
       false,
       {{2, ".l[1].v"}}},
      {"unique items", "{type:seq,sequence:{type:int,unique:true}}", "", "[1,2,1]", false, {{5, "[2]"}}},
      {"each repeat once",
       "{type:seq,sequence:{type:int,unique:true}}",
       "",
       "[1,1,1]",
       false,
       {{5, "[1]"}, {5, "[2]"}}},
      {"unique skips empty texts", "{type:seq,sequence:{type:str,unique:true}}", "", "['','',a]", true, {}},
      {"unique member across items",
       "{type:seq,sequence:{type:map,mapping:{id:{type:int,unique:true},n:{type:str}}}}",
       "",
       "[{id:1,n:a},{id:2,n:a},{id:1,n:b},{n:c}]",
       false,
       {{3, "[3].id"}, {5, "[2].id"}}},
      {"seq of wrong kind", "{type:seq,sequence:{type:int}}", "", "{}", false, {{0, ""}}},
      {"seq length", "{type:seq,sequence:{type:int},length:{max:2}}", "", "[1,2,3]", false, {{7, ""}}},
      {"unknown type", "{type:thing}", "", "1", false, {{0, ""}}},
      {"missing type", "{}", "", "1", false, {{0, ""}}},
      {"enum hit", "{type:str,enum:[a,b]}", "", "'b'", true, {}},
      {"enum miss", "{type:str,enum:[a,b]}", "", "'c'", false, {{6, ""}}},
      {"enum not array", "{type:str,enum:a}", "", "'a'", false, {{0, ""}}},
      // members named in the mapping but absent are reported as missing members
      {"required member missing",
       "{type:map,mapping:{a:{type:int,required:true}}}",
       "",
       "{}",
       false,
       {{3, ".a"}}},
      {"rules not object", "[1]", "", "1", false, {{0, ""}}},
      {"inherits base type", "{inherit:base}", "[{name:base,type:int}]", "5", true, {}},
      {"inherits base type wrong", "{inherit:base}", "[{name:base,type:int}]", "'x'", false, {{2, ""}}},
      {"inherits mapping",
       "{type:map,inherit:base,mapping:{b:{type:int}}}",
       "[{name:base,type:map,mapping:{a:{type:str}}}]",
       "{a:x,b:1,c:2}",
       false,
       {{4, ".c"}}},
      {"define not object", "{type:int}", "[1]", "5", false, {{0, ""}}},
      // loops of inherit names end with a report instead of hanging
      {"inherits itself", "{name:self,inherit:self}", "", "5", false, {{0, "inherit"}, {0, ""}}},
      {"inherit loop",
       "{inherit:a}",
       "[{name:a,inherit:b},{name:b,inherit:a}]",
       "5",
       false,
       {{0, "inherit"}, {0, ""}}},
      // names holding path characters are found again
      {"exact names", "{inherit:'a.b[0] c'}", "[{name:'a.b[0] c',type:bool}]", "true", true, {}},
      {"named nested rule",
       "{type:seq,sequence:{type:map,mapping:{x:{name:item,type:int}}}}",
       "",
       "[{x:1}]",
       true,
       {}},
      {"any", "{type:any,range:{min:100}}", "", "{a:[1]}", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IJsonValue doc = ParseJsonValue(c.document);
    ASSERT_TRUE(doc);
    Reports got;
    // The callback converts each UTF-16 path to UTF-8 so that it can be compared with the expected
    // pairs.
    bool ok = doc->ValidateText(c.rules, c.defines, [&](int code, const std::u16string& path) {
      got.emplace_back(code, JsonUtf16ToUtf8(path));
    });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(got, c.reports);
  }
}

// Only items left empty in an array are missing values; the parser never makes them.
TEST(JsonSchema, ChecksMissingItems) {
  struct Case {
    const char* rules;
    bool ok;
    Reports reports;
  };
  const std::vector<Case> cases = {
      {"{type:seq,sequence:{type:int}}", true, {}},
      {"{type:seq,sequence:{type:int,required:true}}", false, {{1, "[1]"}}},
      // a missing value that is not required passes its enum
      {"{type:seq,sequence:{type:int,enum:[1]}}", true, {}},
      {"{type:seq,sequence:{type:int,required:1}}", false, {{0, "required"}}},
  };
  // Putting items 0 and 2 leaves index 1 empty, so only that slot appears in the reports.
  // required:1, not a boolean, is itself reported with code 0 at "required".
  IJsonValue doc = TJsonValue::NewArray();
  doc->ToArray()->PutItem(0, TJsonValue::NewInteger(1));
  doc->ToArray()->PutItem(2, TJsonValue::NewInteger(1));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rules);
    Reports got;
    EXPECT_EQ(doc->ValidateText(c.rules, "",
                                [&](int code, const std::u16string& path) {
                                  got.emplace_back(code, JsonUtf16ToUtf8(path));
                                }),
              c.ok);
    EXPECT_EQ(got, c.reports);
  }
}

TEST(JsonSchema, WorksWithoutACallback) {
  IJsonValue doc = ParseJsonValue("{a:1}");
  // A null callback is allowed, and only the return value tells the result. Validate with empty
  // rules and defines gives false.
  EXPECT_TRUE(doc->ValidateText("{type:map,mapping:{a:{type:int}}}", "", nullptr));
  EXPECT_FALSE(doc->ValidateText("{type:map,mapping:{a:{type:str}}}", "", nullptr));
  EXPECT_FALSE(doc->Validate({}, {}, nullptr));
}

// Fuzzed rule texts must end, whatever loops of names they hold.
TEST(JsonSchema, FuzzedRulesAlwaysFinish) {
  // Fragments of rule syntax, including inherit and name, so that random rules can form loops of
  // names.
  const std::vector<std::string> parts = {
      "type:", "int",     "str",    "map",           "seq",       "any",     "text", "name:",     "inherit:",
      "a",     "b",       "self",   "mapping:",      "sequence:", "unique:", "true", "required:", "enum:",
      "[1,2]", "length:", "range:", "{min:1,max:3}", "{",         "}",       ",",    "1",         "'x'"};
  std::mt19937 rng(99);
  // The document holds a repeated 1, a nested map and a string, so unique, mapping and length
  // rules all have something to check.
  IJsonValue doc = ParseJsonValue("{a:[1,1,{b:2}],b:{a:x},c:'xyz'}");
  for (int n = 0; n < 3000; ++n) {
    std::string rules, defines = "[";
    // rules takes 1 to 24 fragments and is wrapped in braces; defines takes 0 to 23 inside
    // brackets. Most of the resulting texts are malformed or have odd rule shapes.
    for (int k = 0, m = 1 + rng() % 24; k < m; ++k) rules += parts[rng() % parts.size()];
    for (int k = 0, m = rng() % 24; k < m; ++k) defines += parts[rng() % parts.size()];
    defines += "]";
    int reports = 0;
    // An ASSERT inside the lambda returns only from the lambda, but its failure is still recorded
    // for the test. Every code must stay within 0 to 8.
    doc->ValidateText("{" + rules + "}", defines, [&](int code, const std::u16string&) {
      ++reports;
      ASSERT_GE(code, 0);
      ASSERT_LE(code, 8);
    });
    // A cap on reports per rule text catches a walk that keeps reporting instead of ending.
    ASSERT_LT(reports, 10000);
  }
}

}  // namespace
}  // namespace tv

// Seeded random and mutated inputs: the parser must never crash, hang, nest deeper than 32
// levels or report an inconsistent error record, and its output must read back.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "json/json.h"

namespace tv {
namespace {

// Counts container levels: a null handle or a scalar gives 0, and an array or table gives one more
// than its deepest child, so [[1]] gives 2 and [] gives 1. It recurses once per level, and the
// depth checks in these tests keep that to 32 calls.
int Depth(const IJsonValue& v) {
  if (TJsonArray* a = v ? v->ToArray() : nullptr) {
    int d = 0;
    for (auto& item : a->Items()) d = std::max(d, Depth(item));
    return d + 1;
  }
  if (TJsonTableString* t = v ? v->ToTable() : nullptr) {
    int d = 0;
    for (auto& [key, value] : *t) d = std::max(d, Depth(value));
    return d + 1;
  }
  return 0;
}

// Built once on the first call and shared by every caller. The seeds cover the relaxed dialect:
// comments, trailing commas, unquoted and single-quoted names, escapes, numbers past the integer
// range, a deeply nested array, and members missing their colon or value.
const std::vector<std::u16string>& Seeds() {
  static const std::vector<std::u16string> seeds = {
      u"{a:1, 'b':'x', \"c\":[1,2,],}",
      u"// c\n{a:1 /* x */, b:[true,false,null]}",
      u"{system: {settingsfile: {version: \"1.7\"},options: {font: {name: Segoe UI,size: 9}}}}",
      u"{\"clusters\":{\"list\":[{\"name\":\"RU1\",\"visible\":[0,1],\"api\":\"RU1\"}]}}",
      u"{\"RU1\":12345,\"EU1\":678}",
      u"['\\x41\\u00e9\\q', 1.50, 1., 0.00001, -7, 1e3, 99999999999999999999]",
      u"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
      u"{a 1, b: 2, c: x [1,2] y, d:}",
  };
  return seeds;
}

// Fragments aimed at token boundaries: keywords, comment and escape openers, brackets, quotes,
// assorted whitespace, a NUL, lone high and low surrogates, a byte order mark, and numbers too
// large for a double or an int64.
const std::vector<std::u16string> kTokens = {u"null",
                                             u"true",
                                             u"false",
                                             u"//",
                                             u"/*",
                                             u"*/",
                                             u"\\u",
                                             u"\\x",
                                             u"[",
                                             u"]",
                                             u"{",
                                             u"}",
                                             u":",
                                             u",",
                                             u"'",
                                             u"\"",
                                             u"\\",
                                             u"(",
                                             u")",
                                             u"-",
                                             u"1",
                                             u"0.5",
                                             u"e",
                                             u".",
                                             u" ",
                                             u"\t",
                                             u"\n",
                                             u"\r",
                                             u"a",
                                             std::u16string(1, u'\0'),
                                             u"\xd800",
                                             u"\xdc00",
                                             u"\u00e9",
                                             u"\x0b",
                                             u"\ufeff",
                                             u"1e999",
                                             u"12345678901234567890"};

// Half the draws mutate a seed with 1 to 6 edits. The others join 0 to 39 random tokens, so the
// result can be empty. Every choice comes from rng, so calling it in a different order changes
// every later input for the fixed seed.
std::u16string RandomInput(std::mt19937& rng) {
  std::u16string s;
  if (rng() % 2) {
    s = Seeds()[rng() % Seeds().size()];
    int edits = 1 + rng() % 6;
    for (int k = 0; k < edits; ++k) {
      // pos runs up to s.size(), so an insert can append at the end. Erase and overwrite skip that
      // position because no character sits there.
      size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
      switch (rng() % 4) {
        case 0:
          if (pos < s.size()) s.erase(pos, 1 + rng() % 4);
          break;
        case 1:
          s.insert(pos, kTokens[rng() % kTokens.size()]);
          break;
        case 2:
          // Overwrites with a unit below 128, which includes control characters and NUL.
          if (pos < s.size()) s[pos] = static_cast<char16_t>(rng() % 128);
          break;
        case 3: {
          const auto& other = Seeds()[rng() % Seeds().size()];
          // Every seed is non-empty, so the modulo is defined. substr clips the length of up to 19
          // units at the end of the seed.
          size_t from = rng() % other.size();
          s.insert(pos, other.substr(from, rng() % 20));
          break;
        }
      }
    }
  } else {
    int n = rng() % 40;
    for (int k = 0; k < n; ++k) s += kTokens[rng() % kTokens.size()];
  }
  return s;
}

TEST(JsonFuzz, RandomAndMutatedInputsKeepEveryInvariant) {
  // A fixed seed makes the 20000 inputs the same on every run. Each assertion streams n, so a
  // failing input can be rebuilt by replaying the generator.
  std::mt19937 rng(20240531);
  const int kInputs = 20000;
  int failures = 0;
  for (int n = 0; n < kInputs; ++n) {
    std::u16string s = RandomInput(rng);
    TJsonParseResult r;
    // The same text goes through both the checked wrapper and the tokenizer in relaxed mode, and
    // the two must agree: a failed record has no value, and it fails exactly when the tokenizer
    // reports a nonzero code.
    ParseJsonChecked(s, r);
    TJsonTokenizer t;
    IJsonValue v = ParseWithTokenizer(s, false, true, {}, 0, {}, skNull, t);
    ASSERT_EQ(r.Failed, !r.Value) << n;
    ASSERT_EQ(r.Failed, t.ErrorCode() != 0) << n;
    if (r.Failed) {
      ++failures;
      const int code = t.ErrorCode();
      // The parser tests pair code 2 with the nesting limit and 3 with unclosed strings and
      // comments. A plain text parse may otherwise report only codes 8 to 13.
      ASSERT_TRUE(code == 2 || code == 3 || (code >= 8 && code <= 13)) << code;
      ASSERT_GE(r.Offset, 1);
      // Offset is 1-based and may be one past the last character when the text ended early: for
      // "\"abc", a text of 4 units, the checked tests expect 5.
      ASSERT_LE(r.Offset, static_cast<int32_t>(s.size()) + 1);
      size_t stop = static_cast<size_t>(r.Offset - 1);
      // Counts newlines up to and including the stop character. The min keeps the range inside the
      // string when the stop lies past the end. For "{\r\n\"a\":1,\r\n\"b\" 2}", offset 16 puts
      // the stop at index 15, after two newlines, so the line is 3.
      int lines =
          1 + static_cast<int>(std::count(s.begin(), s.begin() + std::min(stop + 1, s.size()), u'\n'));
      ASSERT_EQ(r.Line, lines) << n;
      // BadChar is empty exactly when the stop lies past the end of the text.
      ASSERT_EQ(r.BadChar.empty(), stop >= s.size()) << n;
      continue;
    }
    ASSERT_EQ(r.Offset, -1);
    ASSERT_LE(Depth(r.Value), 32);
    // The two serializer flags follow n % 2 and n % 3, so each run of six inputs covers all four
    // combinations. Only the second round trip must be a fixed point: t1 need only parse again,
    // while t2 must come back unchanged.
    std::u16string t1 = r.Value->ToJson(n % 2 == 0, n % 3 == 0);
    IJsonValue p1 = ParseJsonValue(t1);
    ASSERT_TRUE(p1) << n;
    std::u16string t2 = p1->ToJson(n % 2 == 0, n % 3 == 0);
    IJsonValue p2 = ParseJsonValue(t2);
    ASSERT_TRUE(p2) << n;
    ASSERT_EQ(p2->ToJson(n % 2 == 0, n % 3 == 0), t2) << n;
  }
  // both outcomes were exercised
  EXPECT_GT(failures, kInputs / 20);
  EXPECT_LT(failures, kInputs - kInputs / 20);
}

TEST(JsonFuzz, Utf8InputsAndPathsKeepTheirInvariants) {
  std::mt19937 rng(777);
  const std::vector<std::string> pathTokens = {"a", "b", ".",        "[",    "]",  "(",   ")",
                                               "0", "1", "-1",       "list", "[]", "'x'", "null",
                                               " ", "i", "\xC3\xA9", "\xFF", ",",  "{",   "9999999"};
  // Each iteration parses 0 to 59 random bytes, mostly invalid UTF-8, and checks only that failure
  // and a missing value go together. It then runs one random path operation built from pathTokens.
  for (int n = 0; n < 5000; ++n) {
    std::string bytes;
    int len = rng() % 60;
    for (int k = 0; k < len; ++k) bytes.push_back(static_cast<char>(rng() % 256));
    TJsonParseResult r;
    ParseJsonChecked(bytes, r);
    ASSERT_EQ(r.Failed, !r.Value);

    // A new document per iteration keeps earlier puts and deletes from piling up. After the
    // operation, the document must stay within 32 levels and still write text that parses.
    IJsonValue doc = ParseJsonValue("{a:{b:[1,{c:2}]},list:[1,2,3],i:1,f:'x'}");
    std::string path;
    int parts = 1 + rng() % 6;
    for (int k = 0; k < parts; ++k) path += pathTokens[rng() % pathTokens.size()];
    int op = rng() % 4;
    if (op == 0) doc->Get(path);
    if (op == 1) doc->Put(path, TJsonValue::NewInteger(n));
    if (op == 2) doc->Delete(path);
    if (op == 3) doc->ForcePath(path, skArray);
    ASSERT_LE(Depth(doc), 32);
    ASSERT_TRUE(ParseJsonValue(doc->ToJson()));
  }
}

struct StackJob {
  std::u16string text;
  IJsonValue result;
  // Starts at -1 so that a job whose thread never ran cannot pass the checks for 2 or 0.
  int error = -1;
};

// Thread entry for pthread_create: it parses the job's text and stores the value and error code
// back into the job. The caller's join orders these writes before the test reads them.
void* RunParse(void* arg) {
  auto* job = static_cast<StackJob*>(arg);
  TJsonTokenizer t;
  job->result = ParseWithTokenizer(job->text, false, true, {}, 0, {}, skNull, t);
  job->error = t.ErrorCode();
  return nullptr;
}

// The parser keeps its levels in an explicit stack, so a 64 KiB thread stack is plenty.
TEST(JsonFuzz, ParsesDeepInputOnASmallStack) {
  // The first text nests {a:1} inside 31 arrays. The parser tests show that a scalar inside the
  // 32nd container is rejected while an empty 32nd container is accepted, hence code 2 here and 0
  // with {} below. The second text is 8 << 20 = 8388608 open brackets, which must stop at the
  // depth limit with code 2 rather than run on to the end.
  std::vector<StackJob> jobs(2);
  jobs[0].text = std::u16string(31, u'[') + u"{a:1}" + std::u16string(31, u']');
  jobs[1].text = std::u16string(8 << 20, u'[');
  // The vector is not resized here, so &job stays valid while its thread runs. Each thread is
  // joined before the next one starts.
  for (auto& job : jobs) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, RunParse, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
  }
  EXPECT_EQ(jobs[0].error, 2);  // {a:1} needs a 33rd level
  EXPECT_EQ(jobs[1].error, 2);
  jobs[0].text = std::u16string(31, u'[') + u"{}" + std::u16string(31, u']');
  // Runs directly on the main thread and overwrites the earlier result and error of jobs[0]. Depth
  // counts the 31 arrays plus the empty object as 32.
  RunParse(&jobs[0]);
  EXPECT_EQ(jobs[0].error, 0);
  EXPECT_EQ(Depth(jobs[0].result), 32);
}

}  // namespace
}  // namespace tv

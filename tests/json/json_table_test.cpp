/*
 * Checks the string-keyed JSON member table. It covers the name hash values and the walk order
 * that iteration yields: descending hash, then ascending name when hashes are equal. It also
 * covers replacing, deleting and neighbour searches, plus a long random run against a std::map
 * sorted the same way. WalkNames turns an iteration into a list of names, and most cases compare
 * order through that list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "json/json.h"

namespace tv {
namespace {

// Collects key names in the order range-for iteration over the table yields them, so a test can
// compare the whole walk order at once.
std::vector<std::u16string> WalkNames(const TJsonTableString& t) {
  std::vector<std::u16string> out;
  for (const auto& [key, value] : t) out.push_back(key.name);
  return out;
}

TEST(JsonTable, HashesNamesAsTheFileFormatExpects) {
  EXPECT_EQ(JsonNameHash(u""), 0u);
  // The empty name hashes to 0, the lowest value, so it is walked last. The three one-letter
  // hashes step by one along with the letter, so "c", "b", "a" is their descending-hash order.
  EXPECT_EQ(JsonNameHash(u"a"), 0x9E370062u);
  EXPECT_EQ(JsonNameHash(u"b"), 0x9E370063u);
  EXPECT_EQ(JsonNameHash(u"c"), 0x9E370064u);
  // worked out independently of this code
  EXPECT_EQ(JsonNameHash(u"clusters"), 0xabca067du);
  EXPECT_EQ(JsonNameHash(u"system"), 0x109aaeabu);
  EXPECT_EQ(JsonNameHash(u"averagesmoothingwindow"), 0x7fa48ee1u);
  EXPECT_EQ(JsonNameHash(u"count"), 0x2b1c9faeu);
}

TEST(JsonTable, WalksByDescendingHashThenName) {
  // Each group lists names in the order they must be walked (computed independently).
  const std::vector<std::vector<std::u16string>> groups = {
      {u"clusters", u"system"},
      {u"settingsfile", u"interface", u"options"},
      {u"version", u"date"},
      {u"style", u"size", u"name"},
      {u"italic", u"bold", u"underline"},
      {u"ttl", u"averagesmoothingwindow", u"timeout"},
      {u"api", u"visible", u"address", u"name", u"color", u"place"},
      {u"9",  u"8",  u"7",  u"6",  u"5",  u"4",  u"3",  u"2",  u"1",  u"0",
       u"18", u"17", u"16", u"15", u"14", u"13", u"12", u"11", u"10", u"count"},
      {u"b", u"a", u"ba", u"ab", u"aa", u""},
      {u"c", u"b", u"a"},
  };
  for (const auto& expected : groups) {
    // The names go in reverse of the expected walk order, which shows the table sorts by key
    // rather than keeping insertion order.
    std::vector<std::u16string> shuffled = expected;
    std::reverse(shuffled.begin(), shuffled.end());
    TJsonTableString t;
    for (const auto& n : shuffled) t.PutMember(n, TJsonValue::NewInteger(1));
    EXPECT_EQ(WalkNames(t), expected);
  }
}

TEST(JsonTable, OrdersEqualHashesByName) {
  // A real collision, found by brute force over two-unit names.
  TJsonTableString t;
  std::u16string x = u"aa";
  std::u16string y;
  // Scans two-unit names with units 1 to 0x3FF until one other than "aa" hashes the same. The
  // y.empty() condition ends the outer loop once the inner break has found one; if none exists in
  // that range, the ASSERT below stops the test.
  for (char16_t c1 = 1; c1 < 0x400 && y.empty(); ++c1)
    for (char16_t c2 = 1; c2 < 0x400; ++c2) {
      std::u16string n{c1, c2};
      if (n != x && JsonNameHash(n) == JsonNameHash(x)) {
        y = n;
        break;
      }
    }
  ASSERT_FALSE(y.empty());
  // y goes in first, so finding min(x, y) first shows that equal hashes are ordered by name, not
  // by insertion. The GetMember checks show lookup still tells the two names apart.
  t.PutMember(y, TJsonValue::NewInteger(2));
  t.PutMember(x, TJsonValue::NewInteger(1));
  auto names = WalkNames(t);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], std::min(x, y));
  EXPECT_EQ(t.GetMember(x)->ToInteger(), 1);
  EXPECT_EQ(t.GetMember(y)->ToInteger(), 2);
}

TEST(JsonTable, PutsDeletesAndSearches) {
  TJsonTableString t;
  t.PutMember(u"a", TJsonValue::NewInteger(1));
  // A second put under the same name replaces the value instead of adding a member, so Count stays
  // 1.
  t.PutMember(u"a", TJsonValue::NewInteger(2));
  EXPECT_EQ(t.Count(), 1u);
  EXPECT_EQ(t.GetMember(u"a")->ToInteger(), 2);
  t.PutMember(u"b", TJsonValue::NewInteger(3));
  t.PutMember(u"c", TJsonValue::NewInteger(4));
  EXPECT_FALSE(t.DeleteMember(u"zz"));
  EXPECT_EQ(t.Count(), 3u);
  IJsonValue removed;
  // The optional out-parameter receives the removed value, here the 3 stored under "b".
  EXPECT_TRUE(t.DeleteMember(u"b", &removed));
  EXPECT_EQ(removed->ToInteger(), 3);
  EXPECT_EQ(WalkNames(t), (std::vector<std::u16string>{u"c", u"a"}));
  // neighbours of a missing name "b": c comes before it, a after it
  EXPECT_EQ(t.Search(u"b", TJsonTableString::sfExact), t.end());
  EXPECT_EQ(t.Search(u"b", TJsonTableString::sfBefore)->first.name, u"c");
  EXPECT_EQ(t.Search(u"b", TJsonTableString::sfAfter)->first.name, u"a");
  // With sfExact included, a present name finds itself. sfAfter alone on "a", the last member,
  // gives end(), so it does not return the exact match.
  EXPECT_EQ(t.Search(u"a", TJsonTableString::sfExact | TJsonTableString::sfAfter)->first.name, u"a");
  EXPECT_EQ(t.Search(u"a", TJsonTableString::sfAfter), t.end());
  t.Clear(false);
  EXPECT_TRUE(t.Empty());
}

TEST(JsonTable, MatchesASortedReferenceUnderRandomEdits) {
  // A fixed seed makes the edit sequence, and any failure, reproducible.
  std::mt19937 rng(12345);
  TJsonTableString t;
  // The comparator puts larger hashes first and breaks ties by ascending name, the same order the
  // table must walk.
  std::map<std::pair<uint32_t, std::u16string>, int64_t,
           std::function<bool(const std::pair<uint32_t, std::u16string>&,
                              const std::pair<uint32_t, std::u16string>&)>>
      ref([](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
      });
  for (int step = 0; step < 100000; ++step) {
    // Names are "k" plus two letters, 676 possibilities, so puts often overwrite and deletes often
    // hit existing names.
    std::u16string name = u"k" + std::u16string(1, char16_t(u'a' + rng() % 26)) +
                          std::u16string(1, char16_t(u'a' + rng() % 26));
    // About one step in three deletes. DeleteMember's result must match whether the map actually
    // erased an entry.
    if (rng() % 3 == 0) {
      EXPECT_EQ(t.DeleteMember(name), ref.erase({JsonNameHash(name), name}) == 1);
    } else {
      t.PutMember(name, TJsonValue::NewInteger(step));
      ref[{JsonNameHash(name), name}] = step;
    }
  }
  ASSERT_EQ(t.Count(), ref.size());
  // Walks the table and the map in lockstep, checking order, stored values and lookup by name.
  auto it = t.begin();
  for (const auto& [key, value] : ref) {
    EXPECT_EQ(it->first.name, key.second);
    EXPECT_EQ(it->second->ToInteger(), value);
    EXPECT_EQ(t.GetMember(key.second)->ToInteger(), value);
    ++it;
  }
}

}  // namespace
}  // namespace tv

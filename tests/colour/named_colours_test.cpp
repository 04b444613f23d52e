/*
 * Checks the paired named-colour tables and the helpers that use them. The Russian and English
 * tables each hold 1017 rows sorted by NamedColorSortKey, and each row's OtherIndex is a 1-based
 * link to the row of equal value in the other table. SelectionAfterFill follows that link when the
 * list is refilled in the other language, FindNearestNamedColor picks a row by colour distance,
 * and NamedColorHint formats a row for a tooltip. The last test pins the order and contents of the
 * HTML basic, system, web-safe and named-value tables.
 */
#include "colour/named_colours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/html_colors.h"

namespace tv::colour {
namespace {

// Linear search by exact, case-sensitive name; returns the 0-based row or -1, which callers assert
// against before indexing with it.
int FindRow(std::span<const TNamedColor> table, const std::string& name) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (name == table[i].ColorName) return static_cast<int>(i);
  return -1;
}

TEST(NamedColourTables, AreSortedAndPairedRowForRow) {
  // Both tables are walked in turn, so the pairing is checked from each side into the other.
  const std::span<const TNamedColor> tables[2] = {NamedColorsRus, NamedColorsEng};
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t == 0 ? "Russian" : "English");
    const auto table = tables[t];
    const auto other = tables[1 - t];
    ASSERT_EQ(table.size(), 1017u);
    for (std::size_t i = 0; i < table.size(); ++i) {
      SCOPED_TRACE(table[i].ColorName);
      ASSERT_NE(table[i].ColorName, nullptr);
      EXPECT_FALSE(std::string(table[i].ColorName).empty());
      // Values must fit in 24 bits; any bit above 0xFFFFFF fails the row.
      EXPECT_EQ(table[i].ColorValue & ~0xFFFFFF, 0);
      if (i > 0) {
        // Order is by the sort key, not the raw name, so neighbours may differ in case, hyphens or
        // diaeresis while their keys still ascend.
        EXPECT_LE(NamedColorSortKey(table[i - 1].ColorName), NamedColorSortKey(table[i].ColorName));
      }
      const int partner = table[i].OtherIndex;
      // OtherIndex is 1-based: 1 names the first row of the other table and 1017 the last, so 0 is
      // not a valid link.
      ASSERT_GE(partner, 1);
      ASSERT_LE(partner, 1017);
      EXPECT_EQ(other[partner - 1].ColorValue, table[i].ColorValue);
      // The link must be mutual: if row i points at p, row p - 1 of the other table must point
      // back at i + 1.
      EXPECT_EQ(other[partner - 1].OtherIndex, static_cast<int>(i) + 1);
    }
  }
}

TEST(NamedColourTables, HoldTheKnownRows) {
  EXPECT_STREQ(NamedColorsRus[0].ColorName, "Абрикосовый");
  EXPECT_EQ(NamedColorsRus[0].ColorValue, RGB(251, 206, 177));
  // Link 18 is the 1-based form of English row 17, which the next checks show points back with 1.
  EXPECT_EQ(NamedColorsRus[0].OtherIndex, 18);
  EXPECT_STREQ(NamedColorsEng[17].ColorName, "Apricot");
  EXPECT_EQ(NamedColorsEng[17].OtherIndex, 1);
  const struct {
    const char* eng;
    const char* rus;
    Colour value;
  } pairs[] = {
      {"Black", "Черный", 0},
      {"Red", "Красный", RGB(255, 0, 0)},
      {"White", "Белый", RGB(255, 255, 255)},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.eng);
    const int e = FindRow(NamedColorsEng, p.eng), r = FindRow(NamedColorsRus, p.rus);
    ASSERT_GE(e, 0);
    ASSERT_GE(r, 0);
    EXPECT_EQ(NamedColorsEng[e].ColorValue, p.value);
    // Found rows e and r are 0-based, so each must name the other as r + 1 and e + 1.
    EXPECT_EQ(NamedColorsEng[e].OtherIndex, r + 1);
    EXPECT_EQ(NamedColorsRus[r].OtherIndex, e + 1);
  }
}

TEST(NamedColourTables, SortKeyIgnoresCaseHyphensAndDiaeresis) {
  EXPECT_EQ(NamedColorSortKey("Light-Blue"), "lightblue");
  EXPECT_EQ(NamedColorSortKey("Ярко-Зеленый"), "яркозеленый");
  // The diaeresis letter folds to its plain letter, so both spellings share a key, and the next
  // check shows the folded name still sorts before a name starting with a later letter.
  EXPECT_EQ(NamedColorSortKey("Ёлочный"), NamedColorSortKey("елочный"));
  EXPECT_LT(NamedColorSortKey("Ёлочный"), NamedColorSortKey("Жёлтый"));
  // A name that is a prefix of another sorts first.
  EXPECT_LT(NamedColorSortKey("Red"), NamedColorSortKey("Red brown"));
}

TEST(NamedColourList, LanguageSwitchKeepsThePartnerRow) {
  const int red = FindRow(NamedColorsRus, "Красный");
  // Refilling the list in English while keeping the selection moves it to the partner of the
  // selected Russian row.
  const int selected = SelectionAfterFill(NamedColorsRus, red, true, NamedColorsEng);
  EXPECT_STREQ(NamedColorsEng[selected].ColorName, "Red");
  EXPECT_EQ(NamedColorsEng[selected].ColorValue, NamedColorsRus[red].ColorValue);
  EXPECT_EQ(SelectionAfterFill(NamedColorsEng, selected, true, NamedColorsRus), red);
  // without keeping, or with nothing selected, the first row
  EXPECT_EQ(SelectionAfterFill(NamedColorsRus, red, false, NamedColorsEng), 0);
  EXPECT_EQ(SelectionAfterFill(NamedColorsRus, -1, true, NamedColorsEng), 0);
  // 1017 is one past the last row, so it counts as no valid selection and falls back to row 0, as
  // -1 does.
  EXPECT_EQ(SelectionAfterFill(NamedColorsRus, 1017, true, NamedColorsEng), 0);
}

TEST(NamedColourList, InexactPartnerSelectsAnotherColour) {
  // a partner index pointing at a neighbour with another value is followed as it stands
  const TNamedColor shown[] = {{"Один", RGB(1, 1, 1), 2}, {"Два", RGB(2, 2, 2), 1}};
  const TNamedColor next[] = {{"One", RGB(1, 1, 1), 2}, {"Two", RGB(2, 2, 2), 1}};
  // The link is followed without comparing values: row 0 of shown links to 2, so the result is row
  // 1 of next, whose value differs.
  EXPECT_EQ(SelectionAfterFill(shown, 0, true, next), 1);
  EXPECT_NE(next[1].ColorValue, shown[0].ColorValue);
  // a partner past the end of the new list falls back to the first row
  const TNamedColor shortList[] = {{"One", RGB(1, 1, 1), 1}};
  // Link 2 points past the one-row list, so the result is row 0.
  EXPECT_EQ(SelectionAfterFill(shown, 0, true, shortList), 0);
}

TEST(NamedColourSearch, FindsTheNearestRow) {
  const TNamedColor items[] = {
      {"Black", RGB(0, 0, 0), 1},   {"Navy", RGB(0, 0, 128), 2},  {"Dark", RGB(240, 0, 0), 3},
      {"Rose", RGB(255, 0, 10), 4}, {"Pink", RGB(255, 10, 0), 5}, {"Navy again", RGB(0, 0, 128), 6},
  };
  const struct {
    const char* what;
    int selected;
    Colour colour;
    int expected;
  } cases[] = {
      {"exact match on the first row", 3, RGB(0, 0, 0), 0},
      {"exact match on the second row", 0, RGB(0, 0, 128), 1},
      {"nearest, the first of two equally near", -1, RGB(250, 2, 2), 3},
      {"nearest of different distances", -1, RGB(241, 1, 1), 2},
      {"selected row already has the colour", 5, RGB(0, 0, 128), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An exact value returns its first matching row (Navy at 1, not 5); if the selected row
    // already holds the colour the result is -1; for (250, 2, 2) Rose and Pink are mirror images
    // in green and blue, so they tie and the earlier row, 3, wins.
    EXPECT_EQ(FindNearestNamedColor(items, c.selected, c.colour), c.expected);
  }
  // in the real table, pure red finds a row with exactly that value
  const int red = FindNearestNamedColor(NamedColorsEng, 0, RGB(255, 0, 0));
  ASSERT_GE(red, 0);
  EXPECT_EQ(NamedColorsEng[red].ColorValue, RGB(255, 0, 0));
}

TEST(NamedColourList, HintShowsNameAndHex) {
  const TNamedColor red{"Red", RGB(255, 0, 0), 1};
  // The hint joins the name and the six-digit uppercase hex with a CR LF pair.
  EXPECT_EQ(NamedColorHint(red), "Red\r\nHex: FF0000");
}

TEST(HtmlColourTables, HaveTheirCountsAndOrder) {
  EXPECT_STREQ(BasicColors[0], "black");
  EXPECT_STREQ(BasicColors[1], "aqua");
  EXPECT_STREQ(BasicColors[15], "yellow");
  EXPECT_STREQ(SystemColors[0], "activeborder");
  EXPECT_STREQ(SystemColors[27], "windowtext");
  // Web-safe entries count up in base six with steps of 33 hex, blue varying fastest: index 1 is
  // 000033, 6 is 003300, 36 is 330000 and 215 is ffffff.
  EXPECT_STREQ(WebSafeColors[0].data(), "000000");
  EXPECT_STREQ(WebSafeColors[1].data(), "000033");
  EXPECT_STREQ(WebSafeColors[6].data(), "003300");
  EXPECT_STREQ(WebSafeColors[36].data(), "330000");
  EXPECT_STREQ(WebSafeColors[215].data(), "ffffff");
  // Index of a name in ColorNames or -1, by exact, case-sensitive comparison.
  auto at = [](const char* name) {
    for (std::size_t i = 0; i < ColorNames.size(); ++i)
      if (std::string(ColorNames[i]) == name) return static_cast<int>(i);
    return -1;
  };
  EXPECT_EQ(at("black"), 0);
  // Out of alphabetical order, aliceblue comes right after bisque, lightgreen right before
  // lightgray, and black first.
  EXPECT_EQ(at("aliceblue"), at("bisque") + 1);
  EXPECT_EQ(at("lightgreen") + 1, at("lightgray"));
  ASSERT_GE(at("cornflower"), 0);
  EXPECT_STREQ(ColorValues[at("cornflower")], "6495ED");
  // The spelling 'grey' has no row.
  EXPECT_EQ(at("grey"), -1);
  EXPECT_STREQ(ColorValues[at("green")], "008000");
  // apart from those three moves the names are in alphabetical order
  std::vector<std::string> rest;
  // With the three moved names taken out, the rest must be in plain byte-wise ascending order.
  for (const char* n : ColorNames)
    if (std::string(n) != "black" && std::string(n) != "aliceblue" && std::string(n) != "lightgreen")
      rest.emplace_back(n);
  EXPECT_TRUE(std::is_sorted(rest.begin(), rest.end()));
}

}  // namespace
}  // namespace tv::colour

/*
 * Tests the message table, the metric table and the status text helper against the in-memory
 * views. TMessInfo keeps a bounded run of the newest rows, numbered by a counter that never goes
 * back, and registers itself as the message view's row source. TMetricInfo keeps stored values per
 * row index, writes only the cells whose text changes and reorders the list view by the sort
 * column. TPanelsText keeps a text per page and panel and writes only to the active page's panels.
 */
#include "probe/tables.h"

#include <gtest/gtest.h>

#include "platform/icmp.h"
#include "probe_fakes.h"
#include "settings/language.h"

namespace tv {
namespace {

using testing::FakeListView;
using testing::FakeMessageView;
using testing::FakeStatusPanels;

// Caption function for the tables: index i becomes "C" followed by i.
std::string Name(int i) { return std::string("C").append(std::to_string(i)); }

TEST(MessageTable, RowsShowCodeNameTextAndTimeout) {
  // The timeout row's description ends with this value.
  ProgramSettings.PingTimeout = 1500;
  FakeMessageView view;
  // The table hands itself to the view as its row source at construction.
  TMessInfo mess(&view, Name);
  ASSERT_EQ(view.rows, &mess);
  const TDateTime t = EncodeDateTime({2024, 3, 7, 9, 5, 4, 0});
  mess.Add(2, 11010, kKindReply, t, "10.0.0.1");
  mess.Add(0, 11001, kKindResolve, t, "");
  mess.Add(1, 11019, kKindReply, t, "10.0.0.2");

  ASSERT_EQ(view.Count(), 3);
  // Columns are name, time, address, code, and code name joined to its description.
  EXPECT_EQ(view.Cells(0), (std::vector<std::string>{"C2", "09:05:04  07/03/2024", "10.0.0.1", "11010",
                                                     "IP_REQ_TIMED_OUT: The request timed out 1500 ms"}));
  EXPECT_EQ(view.Cell(1, 2), "?") << "an empty address shows as ?";
  EXPECT_EQ(view.Cell(1, 4), "WSA_HOST_NOT_FOUND: " + IcmpStatusText(11001, kKindResolve));
  EXPECT_EQ(view.Cell(2, 4), "IP_ADDR_DELETED") << "no text, no colon";
  // Each Add signals the view once; the Clear below makes it four.
  EXPECT_EQ(view.changes, 3);
  const TMessRow row = mess.Row(0);
  EXPECT_EQ(row.Time, t);
  EXPECT_EQ(row.ClusterIndex, 2);
  EXPECT_EQ(row.Code, 11010);
  EXPECT_EQ(row.Kind, kKindReply);
  EXPECT_EQ(row.Address, "10.0.0.1");
  EXPECT_EQ(row.CodeName, "IP_REQ_TIMED_OUT");
  EXPECT_EQ(row.Description, "The request timed out 1500 ms");
  EXPECT_EQ(mess.Count(), 3);
  mess.Clear();
  EXPECT_EQ(mess.Count(), 0);
  EXPECT_EQ(view.Count(), 0);
  EXPECT_EQ(view.changes, 4);
}

TEST(MessageTable, KeepsTheNewestRowsUpToItsLimit) {
  FakeMessageView view;
  {
    TMessInfo mess(&view, Name, 4);
    for (int i = 0; i < 1000; ++i) mess.Add(i % 3, 11010, kKindReply, i, "10.0.0." + std::to_string(i));
    ASSERT_EQ(mess.Count(), 4);
    // After 1000 adds with a limit of 4, only rows 996 to 999 remain, and row numbers keep
    // counting.
    EXPECT_EQ(mess.FirstRow(), 996u);
    EXPECT_EQ(mess.EndRow(), 1000u);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(mess.Row(i).Address, "10.0.0." + std::to_string(996 + i)) << "oldest first";
      EXPECT_EQ(mess.Row(i).Time, 996 + i);
      // Row 996 was added with index 996 % 3, which is 0, so its caption is C0.
      EXPECT_EQ(view.Cell(i, 0), Name((996 + i) % 3));
    }
    EXPECT_EQ(mess.CellText(995, 2), "") << "a dropped row reads empty";
    EXPECT_EQ(mess.CellText(1000, 2), "");
    // Four addresses, three names, one code name and one description: nothing of the dropped rows.
    EXPECT_EQ(mess.TextCount(), 9u);

    mess.Clear();
    EXPECT_EQ(mess.TextCount(), 0u);
    EXPECT_EQ(mess.FirstRow(), 1000u) << "numbers go on after a clear";
    EXPECT_EQ(mess.EndRow(), 1000u);
    mess.Add(0, 11010, kKindReply, 1, "");
    EXPECT_EQ(mess.FirstRow(), 1000u);
    EXPECT_EQ(view.Cells(0)[2], "?");
  }
  EXPECT_EQ(view.rows, nullptr) << "the table leaves its view empty when it goes";
}

TEST(MetricTable, CellFormats) {
  struct Case {
    int32_t online;
    double uniformity;
    std::string onlineCell, uniformityCell;
  };
  // Online counts of 1000 or more show whole thousands rounded down (1500 is 1k, 123456 is 123k),
  // and -1 shows as -.
  const std::vector<Case> cases = {
      {1500, 0.875, "1k", "88%"},  // 87.5 -> 88 (even)
      {999, 0.125, "999", "12%"},  // 12.5 -> 12 (even)
      {-1, 0.0, "-", "0%"},       {0, 1.0, "0", "100%"}, {123456, 0.5, "123k", "50%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.online);
    FakeListView view;
    TMetricInfo metric(&view, 2, 1, Name);
    // The average 40.5 shows as 40 and the density 0.25 as 25%.
    metric.Update(0, c.online, 40.5, c.uniformity, 0.25);
    ASSERT_EQ(view.Count(), 1);
    EXPECT_EQ(view.rows[0].cells,
              (std::vector<std::string>{"C0", c.onlineCell, "40", c.uniformityCell, "25%"}));
  }
}

TEST(MetricTable, SortsByStoredValuesWithPlaceholdersLast) {
  FakeListView view;
  TMetricInfo metric(&view, 2, 5, Name);
  metric.Show(3);  // placeholder: not sorted when added
  metric.Update(1, 500, 60, 0.5, 0.5);
  metric.Update(0, 20000, 30, 0.9, 0.8);
  metric.Update(4, -1, 45, 0.7, 0.9);
  EXPECT_EQ(view.Images(), (std::vector<int>{0, 4, 1, 3})) << "average ascending, placeholder 10000 last";
  EXPECT_EQ(view.Cell(3, 1), "...");

  metric.SetSortColumn(1);
  EXPECT_EQ(view.Images(), (std::vector<int>{0, 1, 3, 4})) << "online descending; placeholder holds 0";
  metric.SetSortColumn(4);
  // Column 4 sorts descending: density 0.9 for row 4, 0.8 for row 0, 0.5 for row 1, and the
  // placeholder last.
  EXPECT_EQ(view.Images(), (std::vector<int>{4, 0, 1, 3}));
  metric.SetSortColumn(3);
  // Column 3 sorts descending too: uniformity 0.9, 0.7, 0.5 give rows 0, 4, 1, with the
  // placeholder last.
  EXPECT_EQ(view.Images(), (std::vector<int>{0, 4, 1, 3}));
  metric.SetSortColumn(0);
  // Column 0 sorts by row index ascending.
  EXPECT_EQ(view.Images(), (std::vector<int>{0, 1, 3, 4}));

  const int reorders = view.reorders;
  metric.SetSortColumn(0);
  EXPECT_EQ(view.reorders, reorders) << "the same column does not re-sort";
  // Order reports the same row order the view shows.
  EXPECT_EQ(metric.Order(), view.Images());
}

TEST(MetricTable, UpdateRewritesOnlyChangedCellsAndResortsOnTheSortColumn) {
  FakeListView view;
  TMetricInfo metric(&view, 2, 3, Name);
  metric.Update(0, 100, 30, 0.5, 0.5);
  metric.Update(1, 100, 40, 0.5, 0.5);
  const int reorders = view.reorders;
  // Reset so that only the writes of the next Update are counted.
  view.cellWrites = 0;
  metric.Update(0, 100, 30.2, 0.5, 0.6);  // only the density changes
  // The average 30.2 still shows as 30, so only the density cell is rewritten.
  EXPECT_EQ(view.cellWrites, 1);
  EXPECT_EQ(view.Cell(0, 4), "60%");
  EXPECT_EQ(view.reorders, reorders) << "density is not the sort column";
  // The average of 50 now passes row 1's 40, so the ascending sort puts row 1 first.
  metric.Update(0, 100, 50, 0.5, 0.6);
  EXPECT_EQ(view.Images(), (std::vector<int>{1, 0}));
  EXPECT_EQ(view.Cell(1, 2), "50");
}

// Values that equal what the placeholder stores (online 0, average 10000, -1 %) must still
// replace its "..." cells.
TEST(MetricTable, FirstUpdateAfterThePlaceholderWritesEveryCell) {
  FakeListView view;
  TMetricInfo metric(&view, 2, 1, Name);
  metric.Show(0);
  metric.Update(0, 0, 10000, -0.01, -0.01);
  EXPECT_EQ(view.rows[0].cells, (std::vector<std::string>{"C0", "0", "10000", "-1%", "-1%"}));
  view.cellWrites = 0;
  metric.Update(0, 0, 10000, -0.01, -0.01);
  EXPECT_EQ(view.cellWrites, 0) << "later updates write changed cells only";
  metric.Hide(0);
  // Hiding and showing again brings back a placeholder, which the next Update must fill in full.
  metric.Show(0);
  metric.Update(0, 0, 10000, -0.01, -0.01);
  EXPECT_EQ(view.rows[0].cells, (std::vector<std::string>{"C0", "0", "10000", "-1%", "-1%"}))
      << "a placeholder shown again is filled again";
}

TEST(MetricTable, HideRemoveClearAndOutOfRange) {
  FakeListView view;
  // Rows 0 to 2 exist; the loop below tries indexes outside that range.
  TMetricInfo metric(&view, 0, 3, Name);
  metric.Update(0, 1, 1, 0, 0);
  metric.Show(1);
  metric.Show(2);
  metric.Hide(1);
  EXPECT_FALSE(metric.IsShown(1));
  EXPECT_EQ(view.Images(), (std::vector<int>{0, 2}));
  metric.Remove(2);
  EXPECT_EQ(view.Images(), (std::vector<int>{0}));
  // Every call ignores an out-of-range index, and Row returns nullptr for it.
  for (int bad : {-1, 3, 100}) {
    metric.Update(bad, 1, 1, 1, 1);
    metric.Show(bad);
    metric.Hide(bad);
    metric.Remove(bad);
    EXPECT_FALSE(metric.IsShown(bad));
    EXPECT_EQ(metric.Row(bad), nullptr);
  }
  EXPECT_EQ(view.Count(), 1);
  // Clear empties the view and hides each row, but keeps the stored values.
  metric.Clear();
  EXPECT_EQ(view.Count(), 0);
  EXPECT_FALSE(metric.IsShown(0));
  ASSERT_NE(metric.Row(0), nullptr);
  EXPECT_EQ(metric.Row(0)->Online, 1) << "the stored values stay";
}

TEST(StatusTexts, PrefixesPerPageAndNoRewriteOfTheSameText) {
  FakeStatusPanels panels;
  int active = 1;
  // The page whose texts reach the panels is whatever this returns at the time of the call.
  TPanelsText texts(&panels, [&] { return active; });
  // With LanguageIndex 1 the panel prefixes read Requests and Errors.
  LanguageIndex = 1;
  texts.SetText(0, "12");
  texts.SetText(1, "3");
  texts.SetText(2, "status");
  // Panel 5 is past the three panels, so nothing is written.
  texts.SetText(5, "ignored");
  EXPECT_EQ(panels.texts[0], "Requests: 12");
  EXPECT_EQ(panels.texts[1], "Errors: 3");
  EXPECT_EQ(panels.texts[2], "status");
  EXPECT_EQ(panels.writes, 3);
  texts.SetText(0, "12");
  EXPECT_EQ(panels.writes, 3) << "an unchanged text leaves the panel alone";

  LanguageIndex = 0;
  // Page 0 becomes active and gets its own texts in the other language.
  active = 0;
  texts.SetText(0, "7");
  EXPECT_EQ(panels.texts[0], "Запросы: 7");
  // A page shown again speaks the language of the moment, not the one of its last result.
  texts.Show(1);
  EXPECT_EQ(panels.texts[0], "Запросы: 12");
  EXPECT_EQ(panels.texts[1], "Ошибки: 3");
  // Text reads the stored text of page 0, panel 0, prefix included.
  EXPECT_EQ(texts.Text(0, 0), "Запросы: 7");
  // A text for a page in the background waits for that page to be shown.
  texts.SetPageText(1, 2, "later");
  EXPECT_EQ(panels.texts[2], "status");
  texts.Show(1);
  EXPECT_EQ(panels.texts[2], "later");
  // LanguageIndex is global, so it is set back to 1 before the test ends.
  LanguageIndex = 1;
}

}  // namespace
}  // namespace tv

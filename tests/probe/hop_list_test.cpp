/*
 * Checks the hop table behind a tracer page: rows added with an entry, a name and a status, the
 * ping text each row shows, and the bookkeeping a name lookup relies on. Rows are addressed by
 * one-based hop number, each change is mirrored into the list view when one is given, and Rebuild
 * repaints that view from the stored rows.
 */
#include "probe/hop_list.h"

#include <gtest/gtest.h>

#include "probe_fakes.h"
#include "settings/program_settings.h"

namespace tv {
namespace {

using testing::FakeListView;

TEST(HopList, RowsPingTextsAndView) {
  ProgramSettings.TracingTimeout = 1500;
  FakeListView view;
  THopiesInfo hops(&view);
  hops.Add({1, "10.0.0.1"}, "?", "OK");
  hops.Add({kNoAddress, "-"}, "-", "IP_REQ_TIMED_OUT: The request timed out 1500 ms");
  ASSERT_EQ(view.Count(), 2);
  // Cells run number, IP, name, ping and status; a row that was never pinged shows "?" as its
  // ping.
  EXPECT_EQ(view.rows[1].cells, (std::vector<std::string>{
                                    "2", "-", "-", "?", "IP_REQ_TIMED_OUT: The request timed out 1500 ms"}));
  EXPECT_EQ(view.lastVisible, 1);

  struct Step {
    int32_t rtt;
    std::string ping;
  };
  // Ping text is "min-max(last) ms": after 30 and 20 the minimum is 20 and the maximum 30; 45
  // raises the maximum; a loss shows "?"; 25 then reads 20-45(25).
  const std::vector<Step> steps = {
      {30, "30-30(30) ms"}, {20, "20-30(20) ms"}, {45, "20-45(45) ms"}, {-1, "?"}, {25, "20-45(25) ms"},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.rtt);
    hops.UpdatePing(1, s.rtt, s.rtt < 0 ? "IP_REQ_TIMED_OUT: x" : "OK");
    EXPECT_EQ(view.Cell(0, THopiesInfo::kColPing), s.ping);
    EXPECT_EQ(HopPingText(hops.Rows()[0]), s.ping);
  }
  EXPECT_EQ(hops.Rows()[0].MinPing, 20) << "a loss keeps the minimum and maximum";
  EXPECT_EQ(hops.Rows()[0].MaxPing, 45);
  hops.UpdatePing(3, 10, "OK");  // beyond the rows: nothing
  // Hop 0 is ignored as well: the rebuilt row 1 below still reads 20-45(25).
  hops.UpdatePing(0, 10, "OK");

  hops.SetDns(1, "r1.example");
  view.Clear();
  hops.Rebuild();
  ASSERT_EQ(view.Count(), 2);
  EXPECT_EQ(view.rows[0].cells,
            (std::vector<std::string>{"1", "10.0.0.1", "r1.example", "20-45(25) ms", "OK"}));
  EXPECT_EQ(view.lastVisible, 1);
  hops.Clear();
  EXPECT_EQ(hops.Count(), 0);
  EXPECT_EQ(view.Count(), 0);
}

TEST(HopList, FindUnresolvedSkipsSilentAndNamedHops) {
  THopiesInfo hops(nullptr);
  TIPEntry e;
  // An empty table has nothing to resolve.
  EXPECT_EQ(hops.FindUnresolved(e, true), -1);
  hops.Add({1, "10.0.0.1"}, "r1", "OK");
  hops.Add({kNoAddress, "-"}, "-", "x");
  hops.Add({3, "10.0.0.3"}, "?", "OK");
  hops.Add({4, "10.0.0.4"}, "", "OK");
  EXPECT_EQ(hops.FindUnresolved(e, false), -1) << "lookups switched off";
  // Row 1 is named and row 2 has no address, so the first row still showing "?" is hop 3.
  EXPECT_EQ(hops.FindUnresolved(e, true), 3);
  EXPECT_EQ(e.Text, "10.0.0.3");
  hops.SetDns(3, "r3");
  // An empty name also counts as unresolved.
  EXPECT_EQ(hops.FindUnresolved(e, true), 4);

  EXPECT_FALSE(hops.SetDnsFor(4, 99, "stale")) << "the row holds another address";
  EXPECT_EQ(hops.Rows()[3].Dns, "");
  EXPECT_TRUE(hops.SetDnsFor(4, 4, "r4"));
  EXPECT_EQ(hops.FindUnresolved(e, true), -1);
}

}  // namespace
}  // namespace tv

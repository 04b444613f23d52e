// The window's rules that need no widget, from tables.
#include <gtest/gtest.h>

#include <algorithm>

#include "settings/language.h"
#include "ui/chart_axis_math.h"
#include "ui/mainwindow/page_rules.h"

using namespace tv;

namespace {

// The fixture resets LanguageIndex to English before and after each test, so a test that switches
// to Russian cannot change the text that later tests expect.
class PageRules : public ::testing::Test {
 protected:
  void SetUp() override { LanguageIndex = kLanguageEnglish; }
  void TearDown() override { LanguageIndex = kLanguageEnglish; }
};

TEST_F(PageRules, MetricCellColourByThreshold) {
  struct Case {
    int column, value;
    std::optional<QColor> expected;
  };
  // Across columns 3 and 4, values of 90 and above are good, 70 to 89 are middling, and lower
  // values are bad. A value of -1, or columns 1 and 2, give no colour at all.
  const Case cases[] = {
      {3, 100, kGoodCellColour},    {3, 90, kGoodCellColour}, {3, 89, kMiddlingCellColour},
      {4, 70, kMiddlingCellColour}, {4, 69, kBadCellColour},  {4, 0, kBadCellColour},
      {3, -1, std::nullopt},        {2, 95, std::nullopt},    {1, 10, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each row tags its failures with its column and value, so one failing row can be told apart
    // from the rest of the loop.
    SCOPED_TRACE(testing::Message() << c.column << " " << c.value);
    EXPECT_EQ(MetricCellColour(c.column, c.value), c.expected);
  }
}

TEST_F(PageRules, HopStatusIsGoodOnlyForExactOk) {
  EXPECT_EQ(HopStatusColour(QStringLiteral("OK")), kGoodCellColour);
  // Only the exact string "OK" counts as good. Lower case, an empty string, a timeout text and a
  // leading space all give the bad colour.
  for (const char* s : {"ok", "", "TIMED_OUT: Request timed out", " OK"}) {
    EXPECT_EQ(HopStatusColour(QString::fromLatin1(s)), kBadCellColour) << s;
  }
}

TEST_F(PageRules, ServerNodeLook) {
  // Red is written as 0x0000FF and must come out as QColor(255, 0, 0), so the low byte of a TColor
  // carries red.
  const TColor red = 0x0000FF;
  const TNodeLook checked = ServerNodeLook(true, true, true, red);
  EXPECT_EQ(checked.colour, QColor(255, 0, 0));
  EXPECT_TRUE(checked.bold);
  // When the second argument is false and the third is true, the node takes the running colour
  // whatever the first argument is.
  EXPECT_EQ(ServerNodeLook(true, false, true, red).colour, kRunningNodeColour);
  EXPECT_EQ(ServerNodeLook(false, false, true, red).colour, kRunningNodeColour);
  // When the last flag is false, the look has no colour and no bold.
  EXPECT_FALSE(ServerNodeLook(true, false, false, red).colour.has_value());
  EXPECT_FALSE(ServerNodeLook(true, false, false, red).bold);
}

TEST_F(PageRules, GraphStatusText) {
  // Five of twenty needed measurements taken gives a countdown of 20 - 5 = 15. The ping, share and
  // online fields are ignored until the count passes the need.
  EXPECT_EQ(GraphStatusText({"RU1", 5, 20, 0, 0, 0, -1}), "Average ping estimate, measurements left: 15");
  // 44.5 ms shows as 44 and 45.5 (below) as 46, so halves round to the even neighbour; 0.715 gives
  // 72% and 0.925 gives 92%. An online value of -1 leaves the online part out.
  EXPECT_EQ(GraphStatusText({"RU1", 21, 20, 44.5, 0.715, 0.925, -1}),
            "RU1: 44 ms; Uniformity: 72%; Density: 92%");
  EXPECT_EQ(GraphStatusText({"RU1", 21, 20, 45.5, 0.5, 1.0, 1234}),
            "RU1: 46 ms; Uniformity: 50%; Density: 100%; Online: 1234");
  // Only the labels after the ping are translated; "ms" stays as it is in both languages.
  LanguageIndex = kLanguageRussian;
  EXPECT_EQ(GraphStatusText({"RU1", 21, 20, 10, 0.5, 0.25, 7}),
            "RU1: 10 ms; Равномерность: 50%; Плотность: 25%; Онлайн: 7");
}

TEST_F(PageRules, OverallStatusTextListsAscendingAndKeepsOrderOfEquals) {
  // Entries are sorted by ascending ping: 31.6, 48.4 and 48.6 come out as 32, 48 and 49.
  EXPECT_EQ(OverallStatusText({{"A", 30, 48.4}, {"B", 30, 31.6}, {"C", 30, 48.6}}, 20),
            "B: 32 ms; A: 48 ms; C: 49 ms");
  // B has only 5 of the 20 needed measurements, so it is left out rather than shown with a rough
  // value.
  EXPECT_EQ(OverallStatusText({{"A", 30, 48.4}, {"B", 5, 31.6}}, 20), "A: 48 ms");
  // When no entry has enough measurements, the countdown follows the furthest one: 20 - 7 = 13.
  EXPECT_EQ(OverallStatusText({{"A", 7, 48.4}, {"B", 5, 31.6}}, 20),
            "Average ping estimate, measurements left: 13");
  EXPECT_EQ(OverallStatusText({}, 20), "Average ping estimate, measurements left: 20");
  // The sort uses the unrounded pings and keeps equal ones in their given order, so X still comes
  // before Y.
  EXPECT_EQ(OverallStatusText({{"X", 30, 20.0}, {"Y", 30, 20.0}, {"Z", 30, 19.6}}, 20),
            "Z: 20 ms; X: 20 ms; Y: 20 ms");  // 19.6 goes before the first rounded 20
}

TEST_F(PageRules, AutomaticYMaximum) {
  EXPECT_EQ(AutoYMaxGraph(44, 120), 132);
  EXPECT_EQ(AutoYMaxGraph(44, 80), 90);
  // A loopback target answering in 0 ms keeps a drawable axis.
  EXPECT_GE(AutoYMaxGraph(0, 0), 10);
}

TEST_F(PageRules, CustomSpansInSeconds) {
  // Unit 1 counts minutes (3 × 60 = 180) and unit 2 counts hours (2 × 3600 = 7200).
  EXPECT_EQ(ToSeconds(3, 1), 180);
  EXPECT_EQ(ToSeconds(4, 1), 240);
  EXPECT_EQ(ToSeconds(2, 2), 7200);
}

TEST_F(PageRules, HintsWrapAtSixtyCharacters) {
  // The first line ends after "the" at 59 characters; adding " maximum" would make 67. The space
  // at the break is dropped and CRLF is put in its place.
  const QString text = QStringLiteral("Uniformity shows what percentage is the minimum ping of the maximum");
  const QString wrapped = WrapHint(text);
  EXPECT_EQ(wrapped,
            QStringLiteral("Uniformity shows what percentage is the minimum ping of the\r\nmaximum"));
  for (const QString& line : wrapped.split(QStringLiteral("\r\n"))) EXPECT_LE(line.size(), 60);
  EXPECT_EQ(WrapHint(QStringLiteral("short")), QStringLiteral("short"));
  // The optional second argument sets the width. With a width of 6, the text breaks after the
  // hyphen and the hyphen stays on the first line (5 characters).
  EXPECT_EQ(WrapHint(QStringLiteral("aaaa-bbbb"), 6), QStringLiteral("aaaa-\r\nbbbb"));
}

TEST_F(PageRules, WindowSnapsToWorkAreaEdges) {
  const QRect work(0, 0, 1280, 800);
  const QSize size(400, 300);
  // A left gap of 15 snaps to the edge, while a gap of 20 (next line) leaves the window where it
  // is.
  EXPECT_EQ(SnapToWorkArea({15, 100}, size, work), QPoint(0, 100));
  EXPECT_EQ(SnapToWorkArea({20, 100}, size, work), QPoint(20, 100));
  // The right edge 865 + 400 = 1265 is 15 short of 1280 and the bottom 790 is 10 short of 800, so
  // the window moves to 880, 500.
  EXPECT_EQ(SnapToWorkArea({865, 490}, size, work), QPoint(880, 500));
  // Both edges near: the right one wins.
  EXPECT_EQ(SnapToWorkArea({5, 5}, QSize(1270, 790), work), QPoint(10, 10));
}

TEST_F(PageRules, WindowPlaceIsFittedToTheScreenItLandsOn) {
  // A primary screen with a panel at its bottom, a taller one right of it, and one left of it
  // at negative coordinates.
  const QRect a(0, 0, 1600, 960);
  const QRect b(1600, 0, 1280, 1024);
  const QRect c(-1920, 0, 1920, 1080);
  const std::vector<QRect> one{QRect(0, 0, 1280, 800)};
  const std::vector<QRect> three{a, b, c};
  const QSize minimum(600, 300);
  const QMargins none;
  // The margins are left, top, right and bottom, so the frame adds 8 to the width and 34 to the
  // height.
  const QMargins frame(4, 30, 4, 4);
  const int big = 99999999;
  struct Case {
    const char* name;
    bool centre;
    QPoint pos;
    QSize size;
    QMargins frame;
    std::vector<QRect> screens;
    TWindowPlace expected;
  };
  // For example, centring with the frame on a gives (1600 - 990) / 2 = 305 and (960 - 579) / 2 =
  // 190.5, which becomes 190. The off-bottom case gives 960 - (480 + 34) = 446. Without any
  // screen, only the minimum width is applied and the height of 4000 is kept.
  const Case cases[] = {
      {"centred on the primary", true, {5, 5}, {982, 545}, none, one, {{149, 127}, {982, 545}, one[0]}},
      {"centred, frame counted", true, {5, 5}, {982, 545}, frame, three, {{305, 190}, {982, 545}, a}},
      {"restored where it was", false, {100, 50}, {982, 545}, none, one, {{100, 50}, {982, 545}, one[0]}},
      {"written on a larger screen", false, {0, 0}, {3840, 2100}, frame, three, {{0, 0}, {1592, 926}, a}},
      {"oversize on the second screen",
       false,
       {1700, 10},
       {99999, 99999},
       frame,
       three,
       {{1600, 0}, {1272, 990}, b}},
      {"99999999 both ways", false, {big, big}, {big, big}, none, three, {{1600, 0}, {1280, 1024}, b}},
      {"negative and zero sizes", false, {10, 10}, {-500, 0}, none, one, {{10, 10}, {600, 300}, one[0]}},
      {"smaller than the minimum", false, {10, 10}, {100, 100}, frame, one, {{10, 10}, {600, 300}, one[0]}},
      {"off the right edge", false, {1500, 100}, {700, 480}, none, {a}, {{900, 100}, {700, 480}, a}},
      {"off the bottom edge", false, {100, 900}, {700, 480}, frame, {a}, {{100, 446}, {700, 480}, a}},
      {"off the left edge", false, {-300, 100}, {700, 480}, none, {a}, {{0, 100}, {700, 480}, a}},
      {"off the top edge", false, {100, -50}, {700, 480}, none, {a}, {{100, 0}, {700, 480}, a}},
      {"corner on the second, overhanging it",
       false,
       {2800, 900},
       {700, 480},
       none,
       three,
       {{2180, 544}, {700, 480}, b}},
      {"corner off-screen, mostly on the left one",
       false,
       {-2000, -100},
       {900, 600},
       none,
       three,
       {{-1920, 0}, {900, 600}, c}},
      {"far beyond every edge, nearest the second",
       false,
       {5000, 3000},
       {700, 480},
       none,
       three,
       {{2180, 544}, {700, 480}, b}},
      {"far above the left one", false, {-1000, -big}, {700, 480}, none, three, {{-1000, 0}, {700, 480}, c}},
      {"minimum larger than the screen",
       false,
       {50, 50},
       {800, 600},
       none,
       {QRect(0, 0, 500, 250)},
       {{0, 0}, {600, 300}, QRect(0, 0, 500, 250)}},
      {"no screen: only the minimum",
       false,
       {-7, 9},
       {100, 4000},
       frame,
       {},
       {{-7, 9}, {600, 4000}, QRect()}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The screen a window lands on is the one it mostly overlaps, or otherwise the nearest one.
    // The client size is capped at that screen minus the frame, then raised to the minimum even if
    // it then overhangs the screen.
    const TWindowPlace got = FitWindowPlace(k.centre, k.pos, k.size, k.frame, minimum, k.screens);
    EXPECT_EQ(got.FramePos, k.expected.FramePos);
    EXPECT_EQ(got.ClientSize, k.expected.ClientSize);
    EXPECT_EQ(got.Screen, k.expected.Screen);
    // Fitting what was fitted changes nothing.
    EXPECT_EQ(FitWindowPlace(k.centre, got.FramePos, got.ClientSize, k.frame, minimum, k.screens), got);
  }
}

// Panes and columns are kept within the window they are in: its client area, or the screen it
// fills when maximized.
TEST_F(PageRules, StoredPanesAndColumnsAreKeptWithinTheWindow) {
  // WindowLeft 1700 puts the window on the second screen, so the limits come from that screen.
  const std::vector<QRect> screens{QRect(0, 0, 1600, 960), QRect(1600, 0, 1280, 1024)};
  const TWindowState design;
  // Values the window holds stay as they are.
  EXPECT_EQ(FitWindowState(design, false, QMargins(), QSize(600, 300), screens), design);

  TWindowState huge = design;
  huge.WindowLeft = 1700;
  huge.LeftPanelWidth = 99999999;
  // A negative pane size is raised to 0.
  huge.MetricListWidth = -40;
  huge.ErrorListHeight = 2000000000;
  huge.GraphHeight.fill(99999);
  huge.GraphHeight[3] = 500;
  // Column widths of 0 and below are left as they are; only the large ones are cut down to the
  // width.
  huge.MetricColumnsWidth = {-2, -1, 0, 1300, 99999999};
  huge.ErrorColumnsWidth.fill(1048576);
  huge.TracerColumnsWidth[2] = {40, 120, 99999, 130, 135};
  for (const bool maximized : {false, true}) {
    SCOPED_TRACE(maximized);
    huge.WindowStateMax = maximized;
    // With no maximize, the caps are the 982 × 545 client area. Maximized, they are the whole 1280
    // × 1024 screen.
    const TWindowState fitted = FitWindowState(huge, false, QMargins(), QSize(600, 300), screens);
    // On the second screen: a 982 x 545 window, or 1280 x 1024 maximized.
    const int width = maximized ? 1280 : 982;
    const int height = maximized ? 1024 : 545;
    TWindowState want = huge;
    want.LeftPanelWidth = width;
    want.MetricListWidth = 0;
    want.ErrorListHeight = height;
    want.GraphHeight.fill(height);
    // A graph height of 500 fits under both caps, so it is kept in both passes.
    want.GraphHeight[3] = 500;
    want.MetricColumnsWidth = {-2, -1, 0, std::min(1300, width), width};
    want.ErrorColumnsWidth.fill(width);
    want.TracerColumnsWidth[2] = {40, 120, width, 130, 135};
    EXPECT_EQ(fitted, want);
  }
}

// The box says what actually happens: only a refusal of rights is waited out.
TEST_F(PageRules, TheIcmpBoxSaysWhatHappensForItsCause) {
  struct Case {
    unsigned language;
    bool refused;
    const char* lead;
  };
  // Language 1 is English and 0 is Russian. A refusal of rights promises a start on its own, while
  // any other cause counts echoes as lost until the program is restarted.
  const Case cases[] = {
      {1, true,
       "Pinging is not possible: echo requests cannot be sent on this system. Nothing is measured meanwhile; "
       "once the rights are granted, pinging starts by itself."},
      {0, true,
       "Пинг невозможен: эхо-запросы не удаётся отправить в этой системе. Пока это так, ничего не "
       "измеряется; "
       "когда права появятся, пинг начнётся сам."},
      {1, false,
       "Pinging failed: echo requests cannot be sent on this system. Every echo is counted as lost until the "
       "cause is mended and the program is started again."},
      {0, false,
       "Пинг не удался: эхо-запросы не удаётся отправить в этой системе. Каждый эхо-запрос считается "
       "потерянным, пока причина не будет устранена и программа не будет запущена заново."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lead);
    // The given cause is added after a blank line following the lead text.
    EXPECT_EQ(IcmpUnavailableMessage(c.language, "why", c.refused), std::string(c.lead) + "\n\nwhy");
  }
}

}  // namespace

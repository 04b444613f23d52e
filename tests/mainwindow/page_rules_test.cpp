// The window's rules that need no widget, from tables.
#include <gtest/gtest.h>

#include "settings/language.h"
#include "ui/chart_axis_math.h"
#include "ui/mainwindow/page_rules.h"

using namespace tv;

namespace {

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
  const Case cases[] = {
      {3, 100, kGoodCellColour},    {3, 90, kGoodCellColour}, {3, 89, kMiddlingCellColour},
      {4, 70, kMiddlingCellColour}, {4, 69, kBadCellColour},  {4, 0, kBadCellColour},
      {3, -1, std::nullopt},        {2, 95, std::nullopt},    {1, 10, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.column << " " << c.value);
    EXPECT_EQ(MetricCellColour(c.column, c.value), c.expected);
  }
}

TEST_F(PageRules, HopStatusIsGoodOnlyForExactOk) {
  EXPECT_EQ(HopStatusColour(QStringLiteral("OK")), kGoodCellColour);
  for (const char* s : {"ok", "", "TIMED_OUT: Request timed out", " OK"}) {
    EXPECT_EQ(HopStatusColour(QString::fromLatin1(s)), kBadCellColour) << s;
  }
}

TEST_F(PageRules, ServerNodeLook) {
  const TColor red = 0x0000FF;
  const TNodeLook checked = ServerNodeLook(true, true, true, red);
  EXPECT_EQ(checked.colour, QColor(255, 0, 0));
  EXPECT_TRUE(checked.bold);
  EXPECT_EQ(ServerNodeLook(true, false, true, red).colour, kRunningNodeColour);
  EXPECT_EQ(ServerNodeLook(false, false, true, red).colour, kRunningNodeColour);
  EXPECT_FALSE(ServerNodeLook(true, false, false, red).colour.has_value());
  EXPECT_FALSE(ServerNodeLook(true, false, false, red).bold);
}

TEST_F(PageRules, GraphStatusText) {
  EXPECT_EQ(GraphStatusText({"RU1", 5, 20, 0, 0, 0, -1}), "Average ping estimate, measurements left: 15");
  EXPECT_EQ(GraphStatusText({"RU1", 21, 20, 44.5, 0.715, 0.925, -1}),
            "RU1: 44 ms; Uniformity: 72%; Density: 92%");
  EXPECT_EQ(GraphStatusText({"RU1", 21, 20, 45.5, 0.5, 1.0, 1234}),
            "RU1: 46 ms; Uniformity: 50%; Density: 100%; Online: 1234");
  LanguageIndex = kLanguageRussian;
  EXPECT_EQ(GraphStatusText({"RU1", 21, 20, 10, 0.5, 0.25, 7}),
            "RU1: 10 ms; Равномерность: 50%; Плотность: 25%; Онлайн: 7");
}

TEST_F(PageRules, OverallStatusTextListsAscendingAndKeepsOrderOfEquals) {
  EXPECT_EQ(OverallStatusText({{"A", 30, 48.4}, {"B", 30, 31.6}, {"C", 30, 48.6}}, 20),
            "B: 32 ms; A: 48 ms; C: 49 ms");
  EXPECT_EQ(OverallStatusText({{"A", 30, 48.4}, {"B", 5, 31.6}}, 20), "A: 48 ms");
  EXPECT_EQ(OverallStatusText({{"A", 7, 48.4}, {"B", 5, 31.6}}, 20),
            "Average ping estimate, measurements left: 13");
  EXPECT_EQ(OverallStatusText({}, 20), "Average ping estimate, measurements left: 20");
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
  EXPECT_EQ(ToSeconds(3, 1), 180);
  EXPECT_EQ(ToSeconds(4, 1), 240);
  EXPECT_EQ(ToSeconds(2, 2), 7200);
}

TEST_F(PageRules, HintsWrapAtSixtyCharacters) {
  const QString text = QStringLiteral("Uniformity shows what percentage is the minimum ping of the maximum");
  const QString wrapped = WrapHint(text);
  EXPECT_EQ(wrapped,
            QStringLiteral("Uniformity shows what percentage is the minimum ping of the\r\nmaximum"));
  for (const QString& line : wrapped.split(QStringLiteral("\r\n"))) EXPECT_LE(line.size(), 60);
  EXPECT_EQ(WrapHint(QStringLiteral("short")), QStringLiteral("short"));
  EXPECT_EQ(WrapHint(QStringLiteral("aaaa-bbbb"), 6), QStringLiteral("aaaa-\r\nbbbb"));
}

TEST_F(PageRules, WindowSnapsToWorkAreaEdges) {
  const QRect work(0, 0, 1280, 800);
  const QSize size(400, 300);
  EXPECT_EQ(SnapToWorkArea({15, 100}, size, work), QPoint(0, 100));
  EXPECT_EQ(SnapToWorkArea({20, 100}, size, work), QPoint(20, 100));
  EXPECT_EQ(SnapToWorkArea({865, 490}, size, work), QPoint(880, 500));
  // Both edges near: the right one wins.
  EXPECT_EQ(SnapToWorkArea({5, 5}, QSize(1270, 790), work), QPoint(10, 10));
}

TEST_F(PageRules, InitialPositionCentresOrRestoresOnAScreen) {
  const QRect screen(0, 0, 1280, 800);
  const QSize size(982, 545);
  EXPECT_EQ(InitialWindowPosition(true, {5, 5}, size, screen, {screen}), QPoint(149, 127));
  EXPECT_EQ(InitialWindowPosition(false, {100, 50}, size, screen, {screen}), QPoint(100, 50));
  // Saved on a monitor that is gone.
  EXPECT_EQ(InitialWindowPosition(false, {3000, 50}, size, screen, {screen}), QPoint(298, 50));
}

}  // namespace

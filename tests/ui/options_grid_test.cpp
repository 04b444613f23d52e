/*
 * Checks TOptionsGrid, a two-column tree that lists the seven probe parameters and places a
 * numeric editor over the value cell on demand. A fake parameter store holds the values and counts
 * writes, so a stored edit can be told from a dropped one. Edits go through real clicks and keys:
 * a click on a value cell opens the editor with the value selected, and Enter clamps and stores
 * the value. Escape, header clicks, scrolling and clicks elsewhere close the editor without
 * writing. Captions and hints follow language 0 or 1.
 */
#include "ui/options_grid.h"

#include <gtest/gtest.h>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <array>

#include "ui/numeric_edit.h"

namespace tv {
namespace {

class TFakeParameters final : public IProbeParameters {
 public:
  // Starting values, in parameter order; they equal the row defaults that an empty or unreadable
  // entry stores.
  std::array<int, kProbeParameterCount> values{1500, 64, 20, 1500, 64, 3, 3};
  // Counts SetValue calls; the cancel paths require this count to stay at zero.
  int writes = 0;
  int Value(TProbeParameter p) const override { return values.at(size_t(p)); }
  void SetValue(TProbeParameter p, int v) override {
    values.at(size_t(p)) = v;
    ++writes;
  }
};

class OptionsGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid_.resize(420, 240);
    grid_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid_));
  }
  // Returns a point 20 px into the given column at the row's vertical centre, in viewport
  // coordinates.
  QPoint Cell(int row, int column) const {
    const QRect r = grid_.visualItemRect(grid_.topLevelItem(row));
    return QPoint(grid_.header()->sectionViewportPosition(column) + 20, r.center().y());
  }
  // Clicks the value cell, types a text over the selected value and presses Enter.
  void Edit(int row, const QString& text) {
    // A click on the value cell opens the editor on that row and records it as EditItem.
    QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Cell(row, 1));
    ASSERT_TRUE(grid_.EditorField()->isVisible());
    ASSERT_EQ(grid_.EditItem, grid_.topLevelItem(row));
    QTest::keyClick(grid_.EditorField(), Qt::Key_Backspace);  // clears the selected value
    QTest::keyClicks(grid_.EditorField(), text);
    // Enter stores the value and closes the editor.
    QTest::keyClick(grid_.EditorField(), Qt::Key_Return);
  }

  TFakeParameters values_;
  TOptionsGrid grid_{values_};
};

TEST_F(OptionsGridTest, ShowsTheSevenParametersWithTheirValues) {
  ASSERT_EQ(grid_.topLevelItemCount(), kProbeParameterCount);
  const char* captions[] = {"[PING] TimeOut",       "[PING] TTL",    "[PING] AverageSmoothingWindow",
                            "[TRACING] TimeOut",    "[TRACING] TTL", "[TRACING] AttemptCount",
                            "[TRACING] BadRouteMax"};
  for (int row = 0; row < kProbeParameterCount; ++row) {
    EXPECT_EQ(grid_.topLevelItem(row)->text(0), QString::fromLatin1(captions[row]));
    EXPECT_EQ(grid_.topLevelItem(row)->text(1), QString::number(values_.values[size_t(row)]));
    // The value column is right-aligned in every row and in the header.
    EXPECT_EQ(grid_.topLevelItem(row)->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
  }
  EXPECT_EQ(grid_.headerItem()->textAlignment(1), int(Qt::AlignRight | Qt::AlignVCenter));
  EXPECT_EQ(grid_.objectName(), QStringLiteral("lvOptions"));
  EXPECT_EQ(grid_.EditorField()->objectName(), QStringLiteral("eOptionsEdit"));
  EXPECT_FALSE(grid_.EditorField()->isVisible());
}

TEST_F(OptionsGridTest, EnterStoresTheClampedValueInTheSettingAndTheCell) {
  struct Case {
    int row;
    const char* text;
    int stored;
  };
  // The cases run in sequence on one grid and show each row's range. Row 0 rises to at least 100,
  // rows 1 and 4 are capped at 255, row 2 has a floor of 5, row 3 a floor of 100, and rows 5 and 6
  // a floor of 1. Empty text stores the row default; for example "300" on row 1 is stored as 255.
  const Case cases[] = {
      {0, "0", 100}, {0, "2500", 2500}, {0, "", 1500},  {1, "300", 255}, {1, "0", 1},     {1, "", 64},
      {2, "3", 5},   {2, "", 20},       {3, "99", 100}, {3, "", 1500},   {4, "256", 255}, {4, "", 64},
      {5, "0", 1},   {5, "", 3},        {6, "0", 1},    {6, "7", 7},     {6, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " '" + c.text + "'");
    Edit(c.row, QString::fromLatin1(c.text));
    EXPECT_EQ(values_.values[size_t(c.row)], c.stored);
    EXPECT_EQ(grid_.topLevelItem(c.row)->text(1), QString::number(c.stored));
    EXPECT_FALSE(grid_.EditorField()->isVisible());
    EXPECT_EQ(grid_.EditItem, nullptr);
  }
}

TEST_F(OptionsGridTest, APastedNonNumberStoresTheRowDefault) {
  // A current value of 700 shows that a non-number falls back to the row default of 1500, not to
  // what was there before.
  values_.values[0] = 700;
  grid_.Fill();
  QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Cell(0, 1));
  grid_.EditorField()->setText(QStringLiteral("12.5"));  // as a paste leaves it
  QTest::keyClick(grid_.EditorField(), Qt::Key_Return);
  EXPECT_EQ(values_.values[0], 1500);
  // A negative number is clamped up to the row's minimum, while text beyond the int range falls
  // back to the default instead of clamping.
  EXPECT_EQ(ProbeParameterFromText(1, QStringLiteral("-4")), 1);
  EXPECT_EQ(ProbeParameterFromText(0, QStringLiteral("99999999999")), 1500);
}

// Typed keys other than digits are swallowed, so "3.-x0" leaves only "30".
TEST_F(OptionsGridTest, TypedNonDigitsAreSwallowed) {
  QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Cell(2, 1));
  QTest::keyClick(grid_.EditorField(), Qt::Key_Backspace);
  QTest::keyClicks(grid_.EditorField(), QStringLiteral("3.-x0"));
  EXPECT_EQ(grid_.EditorField()->text(), QStringLiteral("30"));
}

TEST_F(OptionsGridTest, EscapeHeaderClickAndScrollDropTheEdit) {
  QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Cell(1, 1));
  QTest::keyClicks(grid_.EditorField(), QStringLiteral("9"));
  // Escape drops the typed 9, so both the setting and the cell keep 64.
  QTest::keyClick(grid_.EditorField(), Qt::Key_Escape);
  EXPECT_FALSE(grid_.EditorField()->isVisible());
  EXPECT_EQ(grid_.EditItem, nullptr);
  EXPECT_EQ(values_.values[1], 64);
  EXPECT_EQ(grid_.topLevelItem(1)->text(1), QStringLiteral("64"));

  QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Cell(1, 1));
  // The signal is emitted directly, as a click on a header section would emit it.
  emit grid_.header()->sectionClicked(0);
  EXPECT_FALSE(grid_.EditorField()->isVisible());
  EXPECT_EQ(grid_.EditItem, nullptr);

  // At 90 px high the seven rows no longer fit, so the grid gets a vertical scroll bar.
  grid_.resize(420, 90);  // too short for the rows: the grid scrolls
  QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Cell(0, 1));
  ASSERT_TRUE(grid_.EditorField()->isVisible());
  ASSERT_GT(grid_.verticalScrollBar()->maximum(), 0);
  grid_.verticalScrollBar()->setValue(grid_.verticalScrollBar()->maximum());
  EXPECT_FALSE(grid_.EditorField()->isVisible());
  EXPECT_EQ(grid_.EditItem, nullptr);
  // Neither closing path stored anything.
  EXPECT_EQ(values_.writes, 0);
}

TEST_F(OptionsGridTest, TheEditorOpensOverTheValueCellOnly) {
  QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Cell(3, 1));
  const QRect row = grid_.visualItemRect(grid_.topLevelItem(3));
  const int valueLeft = grid_.header()->sectionViewportPosition(1);
  EXPECT_GT(valueLeft, 0);
  // The editor covers exactly the value column's section over the row. Its text is fully selected
  // and it has focus, so typing replaces the old value.
  EXPECT_EQ(grid_.EditorField()->geometry(),
            QRect(valueLeft, row.top(), grid_.header()->sectionSize(1), row.height()));
  EXPECT_EQ(grid_.EditorField()->text(), QStringLiteral("1500"));
  EXPECT_EQ(grid_.EditorField()->selectedText(), QStringLiteral("1500"));
  EXPECT_TRUE(grid_.EditorField()->hasFocus());
  // A click on the caption column or below the rows closes it without storing.
  QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Cell(3, 0));
  EXPECT_FALSE(grid_.EditorField()->isVisible());
  QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, Cell(2, 1));
  EXPECT_TRUE(grid_.EditorField()->isVisible());
  QTest::mouseClick(grid_.viewport(), Qt::LeftButton, {}, QPoint(30, grid_.viewport()->height() - 3));
  EXPECT_FALSE(grid_.EditorField()->isVisible());
  EXPECT_EQ(values_.writes, 0);
}

TEST_F(OptionsGridTest, RowHintsShowOverTheCaptionColumnInTheLanguage) {
  // WrapHint is applied to each hint, so the brackets prove the wrapped text is what becomes the
  // current hint.
  grid_.WrapHint = [](const QString& s) { return QStringLiteral("<") + s + QStringLiteral(">"); };
  grid_.SetLanguage(1);
  QTest::mouseMove(grid_.viewport(), Cell(4, 0));
  EXPECT_EQ(grid_.CurrentHint(),
            QStringLiteral("<Maximum number of transitions between network nodes when tracing the channel to "
                           "the game server (default is 64)>"));
  // HotItem follows the row under the pointer while over the caption column and clears elsewhere.
  EXPECT_EQ(grid_.HotItem, grid_.topLevelItem(4));
  QTest::mouseMove(grid_.viewport(), Cell(5, 1));
  EXPECT_EQ(grid_.CurrentHint(), QString());
  EXPECT_EQ(grid_.HotItem, nullptr);
  grid_.SetLanguage(0);
  EXPECT_EQ(grid_.headerItem()->text(0), QStringLiteral("Параметр"));
  EXPECT_EQ(grid_.headerItem()->text(1), QStringLiteral("Значение"));
  QTest::mouseMove(grid_.viewport(), Cell(0, 0));
  EXPECT_EQ(grid_.CurrentHint(),
            QStringLiteral("<Время ожидания ответа на запрос пинга до сервера игры (по умолчанию 1500 ms)>"));
  // Only languages 0 and 1 exist; any other index throws out_of_range.
  EXPECT_THROW(grid_.SetLanguage(2), std::out_of_range);
}

}  // namespace
}  // namespace tv

/*
 * Tests TListView both as a widget and through the IListView interface. The header reports the
 * column under the mouse to OnHeaderColumn, and exceptions from that handler go to OnError. Any
 * scroll ends an in-place edit. Rows are added, changed, reordered and deleted, and a
 * BeginUpdate/EndUpdate batch repaints the rows area only. The fixture fixes three unstretched
 * 100-pixel columns and 60 rows, so positions and scroll bars are predictable.
 */
#include "ui/list_view.h"

#include <gtest/gtest.h>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <map>
#include <stdexcept>

#include "support/patience.h"

namespace tv {
namespace {

class ListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_.setObjectName(QStringLiteral("lvAllMetric"));
    list_.setColumnCount(3);
    list_.header()->setStretchLastSection(false);
    for (int c = 0; c < 3; ++c) list_.header()->resizeSection(c, 100);
    for (int i = 0; i < 60; ++i) list_.AddItem("row " + std::to_string(i), {"a", "b"}, i);
    list_.OnHeaderColumn = [this](int column, const QPoint& screen) {
      columns_.push_back(column);
      screen_ = screen;
    };
  }
  void Show(int width) {
    list_.resize(width, 200);
    list_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  }
  // Returns the last column reported for a move to x on the header, or -99 when the handler was
  // not called.
  int MoveOverHeader(int x) {
    columns_.clear();
    QTest::mouseMove(list_.header()->viewport(), QPoint(x, 5));
    return columns_.empty() ? -99 : columns_.back();
  }

  TListView list_;
  std::vector<int> columns_;
  QPoint screen_;
};

// The columns cover x 0-99, 100-199 and 200-299. Points at 100 and 199, beside a section edge,
// report -1, as does 350 past the last column. The last screen point is that mouse position mapped
// to global coordinates.
TEST_F(ListViewTest, ReportsTheColumnUnderTheMouseOrNone) {
  Show(400);
  struct Case {
    int x, column;
  };
  for (Case c : {Case{50, 0}, Case{150, 1}, Case{250, 2}, Case{100, -1}, Case{199, -1}, Case{350, -1}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(MoveOverHeader(c.x), c.column);
  }
  EXPECT_EQ(screen_, list_.header()->viewport()->mapToGlobal(QPoint(350, 5)));
}

// A 160-pixel view scrolled by 120 must have moved the header's offset too, before a header x can
// be shifted into a column.
TEST_F(ListViewTest, HorizontalScrollIsTakenIntoAccount) {
  Show(160);
  list_.horizontalScrollBar()->setValue(120);
  ASSERT_EQ(list_.header()->offset(), 120);
  EXPECT_EQ(MoveOverHeader(20), 1);  // 20 + 120 lies in the second column
}

// With no handler, nothing is reported. A throwing handler is called once for the move, and its
// exception reaches OnError instead of escaping. A later move still reports, so the failure does
// not stop the header.
TEST_F(ListViewTest, WithoutHandlerNothingIsCalledAndThrowingHandlerIsContained) {
  Show(400);
  list_.OnHeaderColumn = nullptr;
  EXPECT_EQ(MoveOverHeader(50), -99);
  std::string caught;
  int calls = 0;
  list_.OnHeaderColumn = [&](int, const QPoint&) {
    ++calls;
    throw std::runtime_error("hint failed");
  };
  list_.OnError = [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      caught = ex.what();
    }
  };
  QTest::mouseMove(list_.header()->viewport(), QPoint(60, 5));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(caught, "hint failed");
  caught.clear();
  QTest::mouseMove(list_.header()->viewport(), QPoint(150, 5));
  EXPECT_EQ(caught, "hint failed") << "the header stopped reporting";
}

// Both a scroll bar change and a wheel event hide the editor and clear EditItem. The typed "999"
// is dropped, and the row keeps its "a".
TEST_F(ListViewTest, AnyScrollHidesTheEditorAndDropsTheEdit) {
  Show(400);
  QLineEdit editor(list_.viewport());
  list_.Editor = &editor;
  auto startEdit = [&] {
    QTreeWidgetItem* row = list_.topLevelItem(2);
    list_.EditItem = row;
    editor.setGeometry(list_.visualItemRect(row));
    editor.setText(QStringLiteral("999"));
    editor.show();
  };
  startEdit();
  list_.verticalScrollBar()->setValue(5);
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(list_.EditItem, nullptr);
  EXPECT_EQ(list_.topLevelItem(2)->text(1), QStringLiteral("a"));

  startEdit();
  QWheelEvent wheel(QPointF(50, 50), list_.viewport()->mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(list_.viewport(), &wheel);
  EXPECT_FALSE(editor.isVisible());
  EXPECT_EQ(list_.EditItem, nullptr);
}

// AddItem's last argument is stored under Qt::UserRole in column 0, and SetCell on the missing row
// 7 is ignored. Reorder lists old positions in their new order, so {2,0,1} moves EU1 first and RU2
// last while the current item stays on RU2. A non-permutation changes nothing. Deleting row 1, the
// hovered RU1*, clears HotItem.
TEST_F(ListViewTest, EngineRowsAddChangeReorderAndDelete) {
  IListView& rows = list_;
  rows.Clear();
  rows.BeginUpdate();
  rows.AddItem("RU1", {"10", "x"}, 0);
  rows.AddItem("RU2", {"20"}, 1);
  rows.AddItem("EU1", {}, 8);
  rows.EndUpdate();
  EXPECT_TRUE(list_.updatesEnabled());
  EXPECT_EQ(rows.Count(), 3);
  rows.SetCell(1, 2, "y");
  rows.SetCell(0, 0, "RU1*");
  rows.SetCell(7, 1, "ignored");
  EXPECT_EQ(list_.topLevelItem(1)->text(2), QStringLiteral("y"));
  list_.HotItem = list_.topLevelItem(0);
  list_.setCurrentItem(list_.topLevelItem(1));
  rows.Reorder({2, 0, 1});
  EXPECT_EQ(list_.topLevelItem(0)->text(0), QStringLiteral("EU1"));
  EXPECT_EQ(list_.topLevelItem(1)->text(0), QStringLiteral("RU1*"));
  EXPECT_EQ(list_.topLevelItem(2)->data(0, Qt::UserRole).toInt(), 1);
  EXPECT_EQ(list_.currentItem()->text(0), QStringLiteral("RU2"));
  rows.Reorder({0, 0, 1});  // not a permutation: ignored
  EXPECT_EQ(list_.topLevelItem(0)->text(0), QStringLiteral("EU1"));
  rows.DeleteItem(1);
  EXPECT_EQ(list_.HotItem, nullptr) << "the hovered row was deleted";
  EXPECT_EQ(rows.Count(), 2);
}

// Counts the paint events each watched widget receives.
class TPaintCount : public QObject {
 public:
  void Watch(QWidget* w) { w->installEventFilter(this); }
  // The filter never consumes an event, so the watched widgets still paint normally while being
  // counted.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count[watched];
    return false;
  }
  std::map<QObject*, int> count;
};

// The two SetCell calls must end in a viewport repaint, with no paint of the header or either
// scroll bar. The extra 50 ms after the first viewport paint gives any late paint of those widgets
// time to be counted.
TEST_F(ListViewTest, ABatchOfEngineRowsRepaintsTheRowsOnlyNotTheHeaderOrScrollBars) {
  Show(200);  // three columns of 100 and 60 rows: both scroll bars are shown
  ASSERT_TRUE(list_.horizontalScrollBar()->isVisible());
  ASSERT_TRUE(list_.verticalScrollBar()->isVisible());
  TPaintCount paints;
  const std::vector<QWidget*> still{list_.horizontalScrollBar(), list_.verticalScrollBar(),
                                    list_.header()->viewport()};
  for (QWidget* w : still) paints.Watch(w);
  paints.Watch(list_.viewport());
  QTest::qWait(50);  // the first paint after showing
  paints.count.clear();
  IListView& rows = list_;
  rows.BeginUpdate();
  rows.SetCell(0, 1, "z");
  rows.SetCell(1, 1, "z");
  rows.EndUpdate();
  EXPECT_TRUE(list_.updatesEnabled());
  EXPECT_TRUE(list_.viewport()->updatesEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count[list_.viewport()] > 0; }, test::kPatienceMs));
  QTest::qWait(50);
  for (QWidget* w : still) EXPECT_EQ(paints.count[w], 0) << w->metaObject()->className();
}

}  // namespace
}  // namespace tv

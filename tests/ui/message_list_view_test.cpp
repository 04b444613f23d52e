// The message list over the message table: rows shown once per burst, the newest followed, the
// oldest leaving without moving what the user reads, and copies to the clipboard.
#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <string>

#include "platform/icmp.h"
#include "probe/tables.h"
#include "ui/message_list_view.h"

namespace tv {
namespace {

// Namer handed to TMessInfo for the cluster column. Add passes i % 3, so rows read C0, C1, C2 in
// turn.
std::string Name(int i) { return std::string("C").append(std::to_string(i)); }

std::string Address(int i) { return "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256); }

// Counts the model's notices, with the rows each brought.
struct Notices {
  // Each notice records how many rows it carried, so one batch of six rows shows up as {6} rather
  // than six separate ones.
  explicit Notices(QAbstractItemModel* model) {
    QObject::connect(
        model, &QAbstractItemModel::rowsInserted,
        [this](const QModelIndex&, int first, int last) { inserted.push_back(last - first + 1); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                     [this](const QModelIndex&, int first, int last) {
                       EXPECT_EQ(first, 0) << "only the oldest rows leave";
                       // The count lets a test check that the view dropped exactly the number of
                       // rows that went over the limit.
                       removed.push_back(last - first + 1);
                     });
    // Resets are counted to prove that updates arrive as inserts and removals rather than
    // whole-model resets.
    QObject::connect(model, &QAbstractItemModel::modelReset, [this] { ++resets; });
  }
  std::vector<int> inserted, removed;
  int resets = 0;
};

class MessageListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The timeout message text embeds this value, which is why "1500 ms" appears in the expected
    // cells below.
    ProgramSettings.PingTimeout = 1500;
    view_.resize(500, 200);
    view_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
  }
  // Adds items from up to to, each with cluster i % 3, code 11010, time 45000 + i and Address(i).
  void Add(TMessInfo& table, int from, int to) {
    for (int i = from; i < to; ++i) table.Add(i % 3, 11010, kKindReply, 45000 + i, Address(i));
  }
  // The lowest row shown whole.
  int LastShownRow() const {
    // Takes row 0's height and rounds the viewport height down to whole rows. For example, height
    // 190 with rows of 20 gives y = 179, which lies inside the last row shown in full.
    const int h = view_.visualRect(view_.model()->index(0, 0)).height();
    return view_.indexAt(QPoint(2, view_.viewport()->height() / h * h - 1)).row();
  }

  TMessageListView view_;
};

TEST_F(MessageListTest, ABurstOfRowsIsShownOnceAndTheOldestLeaveAtTheLimit) {
  // A limit of 10 rows is passed to TMessInfo, so the table keeps at most ten rows.
  TMessInfo table(&view_, Name, 10);
  Notices notices(view_.model());
  Add(table, 0, 6);
  EXPECT_EQ(view_.model()->rowCount(), 0) << "nothing is laid out before the event loop turns";
  // Turning the event loop publishes the six queued rows as a single insert notice.
  QApplication::processEvents();
  EXPECT_EQ(notices.inserted, std::vector<int>{6});
  // Thirteen rows against a limit of 10: the seven new rows come as one insert and 13 - 10 = 3 of
  // the oldest are removed from the top.
  Add(table, 6, 13);
  QApplication::processEvents();
  EXPECT_EQ(notices.inserted, (std::vector<int>{6, 7}));
  EXPECT_EQ(notices.removed, std::vector<int>{3});
  EXPECT_EQ(notices.resets, 0);
  ASSERT_EQ(view_.Count(), 10);
  for (int row = 0; row < 10; ++row) {
    SCOPED_TRACE(row);
    // After three rows left, view row r holds item r + 3, which fixes both the cluster name and
    // the address.
    EXPECT_EQ(view_.CellText(row, 0).toStdString(), Name((row + 3) % 3));
    EXPECT_EQ(view_.CellText(row, 2).toStdString(), Address(row + 3));
  }
  // Row 9 holds item 12; its code 11010 appears as the timed-out message with the configured 1500
  // ms.
  EXPECT_EQ(view_.CellText(9, 4), QStringLiteral("IP_REQ_TIMED_OUT: The request timed out 1500 ms"));
  table.Clear();
  EXPECT_EQ(view_.Count(), 0);
  Add(table, 13, 14);
  // Clear empties the view at once, without waiting for the event loop.
  EXPECT_EQ(view_.Count(), 1) << "asking catches up at once";
  EXPECT_EQ(view_.CellText(0, 2).toStdString(), Address(13));
}

TEST_F(MessageListTest, FollowsTheNewestRowUnlessScrolledBack) {
  TMessInfo table(&view_, Name, 100);
  Add(table, 0, 40);
  QApplication::processEvents();
  QScrollBar* bar = view_.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  // After new rows arrive at the bottom, the scroll bar is at its maximum, so the newest row is in
  // view.
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(LastShownRow(), 39);

  // Scrolled back, the rows in view stay, also while the oldest leave.
  bar->setValue(20);
  // The scroll value counts rows here: value 20 puts row 20 at the top, and its address is
  // remembered to check that it stays there.
  const QString shown = view_.CellText(20, 2);
  // Growing from 40 to exactly 100 rows removes nothing, so a scrolled-back position stays at 20.
  Add(table, 40, 100);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 20);
  // Ten more rows push ten old ones out. The value drops by 10 so the row the user was reading
  // stays at the top.
  Add(table, 100, 110);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), 10);
  EXPECT_EQ(view_.indexAt(QPoint(2, 1)).siblingAtColumn(2).data().toString().toStdString(),
            shown.toStdString());

  // Back at the bottom, the list follows again.
  bar->setValue(bar->maximum());
  Add(table, 110, 115);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->maximum());
  // Back at the bottom, the last fully shown row is the newest item, 114.
  EXPECT_EQ(view_.CellText(LastShownRow(), 2).toStdString(), Address(114));
}

TEST_F(MessageListTest, CopiesAllRowsOrTheRowClicked) {
  // No limit argument is given here, so both rows stay.
  TMessInfo table(&view_, Name);
  table.Add(0, 11010, kKindReply, EncodeDateTime({2024, 3, 7, 9, 5, 4, 0}), "10.0.0.1");
  // An empty address is shown as "?" and code 11019 by its own name; the time column uses
  // hours:minutes:seconds, two spaces, then day/month/year.
  table.Add(2, 11019, kKindReply, EncodeDateTime({2024, 3, 7, 9, 5, 5, 0}), "");
  QApplication::processEvents();
  QGuiApplication::clipboard()->setText(QStringLiteral("old"));
  EXPECT_FALSE(view_.HasSelectedRow());
  // With no selection, CopySelectedRow returns false and must leave the clipboard untouched.
  EXPECT_FALSE(view_.CopySelectedRow());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("old"));

  // All rows are joined with tabs between cells and each row ends with CR LF, including the last
  // one.
  view_.CopyAllRows();
  const QString first = QStringLiteral(
      "C0\t09:05:04  07/03/2024\t10.0.0.1\t11010\tIP_REQ_TIMED_OUT: The request timed out 1500 ms");
  const QString second = QStringLiteral("C2\t09:05:05  07/03/2024\t?\t11019\tIP_ADDR_DELETED");
  EXPECT_EQ(QGuiApplication::clipboard()->text(),
            first + QStringLiteral("\r\n") + second + QStringLiteral("\r\n"));

  // Any cell of a row selects the row.
  const QRect error = view_.visualRect(view_.model()->index(1, 4));
  // A click on the error column selects the whole row.
  QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, error.center());
  ASSERT_TRUE(view_.HasSelectedRow());
  EXPECT_TRUE(view_.CopySelectedRow());
  // A single copied row has no trailing CR LF.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), second);
  // Arrow keys move the row selection, so Up moves it from row 1 to row 0.
  QTest::keyClick(&view_, Qt::Key_Up);
  EXPECT_EQ(view_.SelectedRowText(), first);

  table.Clear();
  EXPECT_FALSE(view_.HasSelectedRow());
  // With an empty table, CopyAllRows puts empty text on the clipboard.
  view_.CopyAllRows();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

// The rows that stand for the cost of a long list: painting, scrolling and sizing a column read
// the rows on show, never the whole table.
TEST_F(MessageListTest, ReadsOnlyTheRowsOnShow) {
  // The source holds 100000 rows starting at 1000 and counts every CellText call. Its cells read
  // "row/column" in its own numbering, so view row 99999 maps to 100999.
  struct CountingRows : IMessageRows {
    uint64_t FirstRow() const override { return 1000; }
    uint64_t EndRow() const override { return 1000 + 100000; }
    std::string CellText(uint64_t row, int column) const override {
      ++reads;
      return std::to_string(row) + "/" + std::to_string(column);
    }
    mutable int reads = 0;
  } rows;
  view_.SetRows(&rows);
  ASSERT_EQ(view_.Count(), 100000);
  view_.grab();
  view_.verticalScrollBar()->setValue(50000);
  view_.grab();
  view_.resizeColumnToContents(1);
  view_.scrollTo(view_.model()->index(99999, 4));
  view_.grab();
  // One screen is the whole rows that fit in the viewport plus two partial ones, times the column
  // count. Three paints, a scroll, a column resize and a scrollTo must read fewer than ten
  // screens' worth of cells.
  const int perScreen =
      (view_.viewport()->height() / view_.visualRect(view_.model()->index(0, 0)).height() + 2) *
      TMessageListView::kColumnCount;
  EXPECT_GT(rows.reads, 0);
  EXPECT_LT(rows.reads, 10 * perScreen);
  EXPECT_EQ(view_.CellText(99999, 1), QStringLiteral("100999/1"));
  EXPECT_EQ(view_.CellText(LastShownRow(), 4), QStringLiteral("100999/4"));
  // Clearing the source leaves the view with no rows.
  view_.SetRows(nullptr);
  EXPECT_EQ(view_.Count(), 0);
}

TEST_F(MessageListTest, HeaderColumnsAndRowsLineUp) {
  TMessInfo table(&view_, Name);
  Add(table, 0, 3);
  view_.setHeaderLabels({QStringLiteral("Cluster"), QStringLiteral("Time"), QStringLiteral("IP"),
                         QStringLiteral("Code"), QStringLiteral("Error")});
  view_.header()->setStretchLastSection(false);
  // Column 4 at 600 px with no stretch makes the rows wider than the 500 px view, so a horizontal
  // scroll bar appears.
  view_.header()->resizeSection(4, 600);
  QApplication::processEvents();
  EXPECT_EQ(view_.model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Error"));
  EXPECT_EQ(view_.columnWidth(4), 600);
  QScrollBar* h = view_.horizontalScrollBar();
  ASSERT_GT(h->maximum(), 0) << "wider than the list: it scrolls";
  h->setValue(h->maximum());
  const QRect error = view_.visualRect(view_.model()->index(2, 4));
  // After scrolling to the right, cell rectangles and header sections must use the same offset so
  // that cells stay under their headers.
  EXPECT_EQ(error.left(), view_.header()->sectionViewportPosition(4));
  EXPECT_EQ(view_.indexAt(error.center()), view_.model()->index(2, 4));
  EXPECT_FALSE(view_.indexAt(QPoint(error.center().x(), error.bottom() + 2)).isValid())
      << "below the last row";
}

}  // namespace
}  // namespace tv

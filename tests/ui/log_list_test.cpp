/*
 * Drives a TLogList widget against a fake page store with real CSV writers. The tests check four
 * things: the list shows one row per page with its check box and log-file path, the master logging
 * switch enables the widget and suspends or resumes the writers, only check-state changes toggle a
 * page, and a chosen file is stored with a .csv extension. Double clicks and hover hints act on
 * the path column only. The fixture builds the temporary folder, then the fake pages inside it,
 * then the list over those pages, in member order.
 */
#include "ui/log_list.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <memory>

#include "probe/csv_log.h"

namespace tv {
namespace {

// Six pages with real CSV writers in a temporary folder.
class TFakeLogPages final : public ILogPages {
 public:
  // Each page gets the path folder/Log/GraphN.csv and a TLog opened on it with the CSV header. The
  // files entry is filled first so the writer and PageLogFile start with the same path.
  explicit TFakeLogPages(const QString& folder) {
    for (int p = 0; p < TLogList::kRows; ++p) {
      files[size_t(p)] = folder + QStringLiteral("/Log/Graph%1.csv").arg(p);
      logs[size_t(p)] = std::make_unique<TLog>(files[size_t(p)].toStdString(), kCsvLogHeader);
    }
  }
  // Logging starts off, so the list starts disabled until SetLogging(true) is called.
  bool logging = false;
  // Page 2 starts unchecked and the rest checked; after logging is switched on, Running is
  // expected to mirror exactly this pattern.
  std::array<bool, TLogList::kRows> enabled{true, true, false, true, true, true};
  std::array<QString, TLogList::kRows> files;
  std::array<std::unique_ptr<TLog>, TLogList::kRows> logs;

  bool LoggingEnabled() const override { return logging; }
  void SetLoggingEnabled(bool on) override { logging = on; }
  bool PageLogEnabled(int p) const override { return enabled.at(size_t(p)); }
  void SetPageLogEnabled(int p, bool on) override { enabled.at(size_t(p)) = on; }
  QString PageLogFile(int p) const override { return files.at(size_t(p)); }
  void SetPageLogFile(int p, const QString& path) override { files.at(size_t(p)) = path; }
  // Returns a non-owning pointer while the fake keeps ownership in logs, so resetting an entry
  // destroys that writer and flushes its file.
  TLog* Writer(int p) override { return logs.at(size_t(p)).get(); }

  // Reports, per page, whether its writer is not suspended, so writer state can be compared with
  // the check boxes as one array.
  std::array<bool, TLogList::kRows> Running() const {
    std::array<bool, TLogList::kRows> r{};
    for (size_t p = 0; p < r.size(); ++p) r[p] = !logs[p]->IsSuspended();
    return r;
  }
};

class LogListTest : public ::testing::Test {
 protected:
  // Fixes column 0 at 150 px and column 1 at 250 px with no stretch in a 500 px wide list, so Cell
  // positions are known and x from 400 to 500 lies beyond every column. Waiting for exposure makes
  // mouse events land on a laid-out viewport.
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    list_.resize(500, 220);
    list_.header()->setStretchLastSection(false);
    list_.header()->resizeSection(0, 150);
    list_.header()->resizeSection(1, 250);
    list_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
  }
  // Returns a viewport point 40 px into the given column at the row's vertical centre; for column
  // 1, unscrolled, the section starts at 150 so x is 190.
  QPoint Cell(int row, int column) const {
    const QRect r = list_.visualItemRect(list_.topLevelItem(row));
    return QPoint(list_.header()->sectionViewportPosition(column) + 40, r.center().y());
  }

  // Declaration order matters: pages_ needs the folder path and list_ needs pages_, and members
  // are built top to bottom.
  QTemporaryDir dir_;
  TFakeLogPages pages_{dir_.path()};
  TLogList list_{pages_};
};

using Running = std::array<bool, TLogList::kRows>;

TEST_F(LogListTest, ShowsOneRowPerPageWithItsSwitchAndFile) {
  ASSERT_EQ(list_.topLevelItemCount(), 6);
  // Language 1 gives the English captions and 0 the other set; switching renames the existing rows
  // and header in place.
  list_.SetLanguage(1);
  EXPECT_EQ(list_.topLevelItem(0)->text(0), QStringLiteral("Overall Graph"));
  EXPECT_EQ(list_.topLevelItem(5)->text(0), QStringLiteral("Graph #5"));
  EXPECT_EQ(list_.headerItem()->text(1), QStringLiteral("Log-file"));
  list_.SetLanguage(0);
  EXPECT_EQ(list_.topLevelItem(1)->text(0), QStringLiteral("График №1"));
  EXPECT_EQ(list_.headerItem()->text(0), QStringLiteral("Плоттер"));
  // Column 1 shows the file path exactly as the pages report it.
  EXPECT_EQ(list_.topLevelItem(3)->text(1), pages_.files[3]);
  EXPECT_EQ(list_.topLevelItem(2)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(list_.topLevelItem(4)->checkState(0), Qt::Checked);
  EXPECT_FALSE(list_.isEnabled());                                            // logging is off
  // Reuses the Running alias because enabled has the same array type; renaming rows must not write
  // any enabled flag.
  EXPECT_EQ(pages_.enabled, (Running{true, true, false, true, true, true}));  // naming rows changed nothing
}

// Switching on resumes only the checked rows' writers, so page 2 stays suspended; switching off
// suspends all six and disables the widget.
TEST_F(LogListTest, TheMasterSwitchStopsEveryWriterAndResumesOnlyCheckedRows) {
  list_.SetLogging(true);
  EXPECT_TRUE(pages_.logging);
  EXPECT_TRUE(list_.isEnabled());
  EXPECT_EQ(pages_.Running(), (Running{true, true, false, true, true, true}));
  // Lines reach the file of a running writer.
  pages_.logs[1]->Add("01.02.2026;10:00:00;A;-;12;12;0;0;");
  list_.SetLogging(false);
  EXPECT_FALSE(list_.isEnabled());
  EXPECT_EQ(pages_.Running(), Running{});
  // A suspended writer drops this line, so it must never reach the file.
  pages_.logs[1]->Add("dropped while off");
  pages_.logs[1].reset();  // closing writes what was queued
  // The file is read only after the writer is destroyed, when its queued lines have been written.
  QFile f(pages_.files[1]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray text = f.readAll();
  EXPECT_TRUE(text.contains("01.02.2026;10:00:00;A;-;12;12;0;0;"));
  EXPECT_FALSE(text.contains("dropped"));
}

// Only a check-state change on column 0 toggles a page, both its enabled flag and its writer.
// Current item, selection and text changes also raise item signals but must change nothing.
TEST_F(LogListTest, TogglingARowSwitchesItsWriterAndSelectingItDoesNot) {
  list_.SetLogging(true);
  list_.topLevelItem(2)->setCheckState(0, Qt::Checked);
  EXPECT_TRUE(pages_.enabled[2]);
  EXPECT_FALSE(pages_.logs[2]->IsSuspended());
  list_.topLevelItem(4)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(pages_.enabled[4]);
  EXPECT_TRUE(pages_.logs[4]->IsSuspended());
  // A selection or a new text is no check change.
  const Running before = pages_.Running();
  list_.setCurrentItem(list_.topLevelItem(4));
  list_.topLevelItem(4)->setText(1, QStringLiteral("x.csv"));
  list_.topLevelItem(3)->setSelected(true);
  EXPECT_EQ(pages_.Running(), before);
  // Row 2 was switched on and row 4 off; every other page keeps its starting flag.
  EXPECT_EQ(pages_.enabled, (Running{true, true, true, true, false, true}));
}

TEST_F(LogListTest, ChoosingAFileStoresItWithTheCsvExtension) {
  list_.SetLogging(true);
  // With no row selected there is nothing to choose a file for, even with logging on.
  EXPECT_FALSE(list_.CanChooseFile());
  list_.topLevelItem(3)->setSelected(true);
  EXPECT_TRUE(list_.CanChooseFile());
  QString offered;
  const QString chosen = dir_.path() + QStringLiteral("/x/log.txt");
  // ChooseFile hands the picker the row's current path. A returned path goes through
  // WithCsvExtension and is stored in the pages, the cell text and the writer's file name.
  EXPECT_TRUE(list_.ChooseFile([&](const QString& current) {
    offered = current;
    return std::optional<QString>(chosen);
  }));
  EXPECT_EQ(offered, dir_.path() + QStringLiteral("/Log/Graph3.csv"));
  const QString stored = dir_.path() + QStringLiteral("/x/log.csv");
  EXPECT_EQ(pages_.files[3], stored);
  EXPECT_EQ(list_.topLevelItem(3)->text(1), stored);
  EXPECT_EQ(pages_.logs[3]->FileName(), stored.toStdString());
  // A cancelled dialog changes nothing.
  EXPECT_FALSE(list_.ChooseFile([](const QString&) { return std::optional<QString>(); }));
  EXPECT_EQ(pages_.files[3], stored);
  // With logging off, file choosing is refused even though row 3 is still selected.
  list_.SetLogging(false);
  EXPECT_FALSE(list_.CanChooseFile());
}

// Only the part after the last dot of the file name is replaced: a dot in a folder name is left
// alone, a missing extension is added, and ".CSV" becomes lower case.
TEST(WithCsvExtension, ReplacesTheLastExtensionOfTheNameOnly) {
  EXPECT_EQ(WithCsvExtension(QStringLiteral("/a/log.txt")), QStringLiteral("/a/log.csv"));
  EXPECT_EQ(WithCsvExtension(QStringLiteral("/a/log")), QStringLiteral("/a/log.csv"));
  EXPECT_EQ(WithCsvExtension(QStringLiteral("/a.b/log")), QStringLiteral("/a.b/log.csv"));
  EXPECT_EQ(WithCsvExtension(QStringLiteral("/a/log.old.txt")), QStringLiteral("/a/log.old.csv"));
  EXPECT_EQ(WithCsvExtension(QStringLiteral("/a/log.CSV")), QStringLiteral("/a/log.csv"));
}

// The folder is opened only for a double click in column 1 and only if the folder exists. It is
// passed with native separators and a trailing separator.
TEST_F(LogListTest, DoubleClickOnAPathOpensAnExistingFolderOnly) {
  list_.SetLogging(true);
  std::vector<QString> opened;
  list_.OnOpenFolder = [&](const QString& folder) { opened.push_back(folder); };
  // Creates the Log folder so row 1's path points into an existing folder.
  ASSERT_TRUE(QDir().mkpath(dir_.path() + QStringLiteral("/Log")));
  QTest::mouseDClick(list_.viewport(), Qt::LeftButton, {}, Cell(1, 0));  // the plotter column
  EXPECT_TRUE(opened.empty());
  QTest::mouseDClick(list_.viewport(), Qt::LeftButton, {}, Cell(1, 1));
  EXPECT_EQ(opened, (std::vector<QString>{QDir::toNativeSeparators(dir_.path() + QStringLiteral("/Log/"))}));
  // Right of the last column is no column.
  QTest::mouseDClick(list_.viewport(), Qt::LeftButton, {}, QPoint(450, Cell(1, 1).y()));
  EXPECT_EQ(opened.size(), 1u);
  // Points row 2 into a folder that is never created, so the double click must open nothing.
  list_.topLevelItem(2)->setText(1, dir_.path() + QStringLiteral("/missing/g.csv"));
  QTest::mouseDClick(list_.viewport(), Qt::LeftButton, {}, Cell(2, 1));
  EXPECT_EQ(opened.size(), 1u);
}

// The hint appears only while the pointer is over the path column; elsewhere the hint is empty and
// HotItem is cleared.
TEST_F(LogListTest, TheHintShowsOverThePathColumnOnly) {
  list_.SetLogging(true);
  list_.SetLanguage(1);
  QTest::mouseMove(list_.viewport(), Cell(0, 1));
  EXPECT_EQ(list_.CurrentHint(), QStringLiteral("Double click on the item to open the folder with the file"));
  QTest::mouseMove(list_.viewport(), Cell(1, 0));
  EXPECT_EQ(list_.CurrentHint(), QString());
  EXPECT_EQ(list_.HotItem, nullptr);
}

}  // namespace
}  // namespace tv

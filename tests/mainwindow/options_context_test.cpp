// The window's Options and About pages, the axis scale dialogs opened from the chart menu and the
// popup menus' commands, offscreen: what each control stores, what reaches the running probes and
// the log writers, and the clipboard texts.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>

#include "../ui/modal_script.h"
#include "mw_test_util.h"
#include "settings/language.h"
#include "support/patience.h"
#include "ui/chart_axis_math.h"
#include "ui/link_label.h"
#include "ui/mainwindow/page_rules.h"
#include "ui/numeric_edit.h"
#include "ui/x_scale_settings.h"
#include "ui/y_scale_settings.h"

using namespace tv;
using namespace tv::test;

namespace {

// Keeps every URL and folder the window asks to open, in order, instead of opening them, so tests
// can check what each link or double click requested.
class TRecordingShell final : public IShell {
 public:
  void OpenUrl(const QString& url) override { urls << url; }
  void OpenFolder(const QString& path) override { folders << path; }
  QStringList urls;
  QStringList folders;
};

class TDebugServices final : public IStartupServices {
 public:
  // Every request is recorded. The switch succeeds only when it asks to turn on and allow is set;
  // a request to turn off always returns false.
  bool SetDebugMode(bool wanted) override {
    asked.push_back(wanted);
    return wanted && allow;
  }
  bool allow = true;
  std::vector<bool> asked;
};

// Answers every save-file request with the preset answer and keeps each request, so a test can
// read the name and filters the window offered.
class TScriptedChooser final : public ISaveFileChooser {
 public:
  TSaveFileAnswer Choose(QWidget*, const TSaveFileRequest& request) override {
    requests.push_back(request);
    return answer;
  }
  TSaveFileAnswer answer;
  std::vector<TSaveFileRequest> requests;
};

// Adds to WindowTest a window built with the recording shell, the debug services and the scripted
// chooser, plus helpers for pages, actions, tree nodes and context menus.
class OptionsContextTest : public WindowTest {
 protected:
  // Replaces the fixture's folder and window. The window is only resized here and not shown, so
  // each test calls show itself.
  TMain& Open(const std::vector<TTestCluster>& clusters = ThreeClusters()) {
    folder = std::make_unique<TProgramFolder>(clusters);
    TMainOptions o = folder->Options();
    o.Shell = &shell;
    o.Services = &services;
    o.SaveChooser = &chooser;
    window = std::make_unique<TMain>(o);
    window->resize(1000, 700);
    return *window;
  }
  QTabWidget* Pages() { return Find<QTabWidget>(window.get(), "Pages"); }
  void ShowPage(int page) {
    Pages()->setCurrentIndex(page);
    // Lets the page change's queued work run before the test reads widgets of the new page.
    QApplication::processEvents();
  }
  QAction* Action(const char* name) { return window->ActionNamed(name); }
  // Opens the menu's commands as the menu would before it shows.
  void Trigger(const char* name) {
    // Refreshes each command's enabled state first. The assertions then stop the test on a missing
    // or disabled command instead of triggering one that would do nothing.
    window->UpdatePopupActions();
    QAction* a = Action(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_TRUE(a->isEnabled()) << name;
    a->trigger();
  }
  // Finds a top-level node of a page's tree by its image index, which these tests use as the
  // cluster's position in ThreeClusters. Returns null when no node has that index.
  QTreeWidgetItem* Node(int page, int cluster) {
    TXPCheckTreeView* tree = window->PageTreeView(page);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      if (TCustomCheckTreeView::ImageIndex(tree->topLevelItem(i)) == cluster) return tree->topLevelItem(i);
    }
    return nullptr;
  }
  // The tree menu opened over a node of the active page's tree.
  void OpenTreeMenuAt(int page, QTreeWidgetItem* node) {
    TXPCheckTreeView* tree = window->PageTreeView(page);
    // Scrolling first keeps the node's rectangle inside the viewport, so the centre point lands on
    // the node.
    tree->scrollToItem(node);
    const QPoint pos = tree->visualItemRect(node).center();
    emit tree->customContextMenuRequested(pos);
    // The popup opened by the request is hidden at once, so the test can go on and work its
    // commands through Trigger.
    Find<QMenu>(window.get(), "pmServerList")->hide();
  }
  // True while the cluster's name-lookup thread for that page is not suspended.
  bool DnsRunning(int cluster, int page) {
    return !window->Clusters()[size_t(cluster)]->DnsThreads[page]->IsSuspended();
  }

  TRecordingShell shell;
  TDebugServices services;
  TScriptedChooser chooser;
};

// ---------------------------------------------------------------------------------------------
// The options grid

TEST_F(OptionsContextTest, GridEditsAreClampedStoredAndShown) {
  TMain& w = Open();
  w.show();
  ShowPage(kOptionsPage);
  // The options grid and its inline numeric editor must both exist before any case runs.
  auto* grid = Find<TOptionsGrid>(&w, "lvOptions");
  ASSERT_NE(grid, nullptr);
  auto* edit = Find<TNumericEdit>(grid, "eOptionsEdit");
  ASSERT_NE(edit, nullptr);
  // Each case clicks a row's value cell, replaces the text and presses Return. Out-of-range
  // entries clamp to the row's bounds and an empty entry gives the row's default: row 1 turns 300
  // into 255 and 0 into 1, and row 2 raises 3 to 5.
  struct Case {
    int row;
    const char* typed;
    int stored;
  };
  // clang-format off
  const Case cases[] = {
      {0, "0", 100},   {0, "250", 250},  {0, "", 1500},
      {1, "300", 255}, {1, "0", 1},      {1, "", 64},    {1, "9", 9},
      {2, "3", 5},     {2, "", 20},      {2, "40", 40},
      {3, "0", 100},   {3, "", 1500},    {3, "700", 700},
      {4, "999", 255}, {4, "", 64},      {4, "12", 12},
      {5, "0", 1},     {5, "", 3},       {5, "2", 2},
      {6, "0", 1},     {6, "", 3},       {6, "4", 4},
  };
  // clang-format on
  auto stored = [](int row) {
    // Maps grid rows 0 to 6 to the setting each row edits; row 6 and any higher row fall to
    // TracingBadRouteMax.
    switch (row) {
      case 0:
        return int(ProgramSettings.PingTimeout.load());
      case 1:
        return int(ProgramSettings.PingTtl.load());
      case 2:
        return int(ProgramSettings.PingAverageSmoothingWindow.load());
      case 3:
        return int(ProgramSettings.TracingTimeout.load());
      case 4:
        return int(ProgramSettings.TracingTtl.load());
      case 5:
        return int(ProgramSettings.TracingAttemptCount.load());
      default:
        return int(ProgramSettings.TracingBadRouteMax.load());
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + " '" + c.typed + "'");
    QTreeWidgetItem* row = grid->topLevelItem(c.row);
    QRect cell = grid->visualItemRect(row);
    // The cell is the row's rectangle narrowed to column 1, the value column, and the editor must
    // cover exactly this rectangle.
    cell.setLeft(grid->header()->sectionViewportPosition(1));
    cell.setWidth(grid->header()->sectionSize(1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_TRUE(edit->isVisible());
    EXPECT_EQ(edit->geometry(), cell);
    // Selecting all and pressing Backspace empties the field, so the typed text replaces the old
    // value; an empty typed string leaves the field blank.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QString::fromLatin1(c.typed));
    // Return commits the value, hides the editor and writes the clamped value to both the setting
    // and the cell.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(stored(c.row), c.stored);
    EXPECT_EQ(row->text(1), QString::number(c.stored));
  }
}

// At the window's design size, in both languages, the grid shows every caption, value and
// header whole, without a horizontal scroll bar.
TEST_F(OptionsContextTest, GridShowsWholeTextsAtTheDesignWindowSize) {
  TMain& w = Open();
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // A default-built window state holds the design width and height.
  const TWindowState design;
  w.resize(design.WindowWidth, design.WindowHeight);
  ShowPage(kOptionsPage);
  auto* grid = Find<TOptionsGrid>(&w, "lvOptions");
  for (int lang : {0, 1}) {
    auto* language = Find<QComboBox>(&w, "cbLanguage");
    language->setCurrentIndex(lang);
    // setCurrentIndex does not emit activated, so the test emits activated itself to make the
    // window switch language.
    emit language->activated(lang);
    QApplication::processEvents();
    // The language switch must not resize the window, or the width checks below would be made at
    // another size.
    ASSERT_EQ(w.size(), QSize(design.WindowWidth, design.WindowHeight));
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible()) << lang;
    int total = 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
      // Called through QAbstractItemView because QTreeView's own override of sizeHintForColumn is
      // protected.
      const int content = static_cast<QAbstractItemView*>(grid)->sizeHintForColumn(c);
      // Each column must be at least as wide as the larger of its widest content and its header.
      const int need = std::max(content, grid->header()->sectionSizeHint(c));
      EXPECT_GE(grid->columnWidth(c), need)
          << "column " << c << " language " << lang << ": " << qPrintable(grid->headerItem()->text(c));
      total += grid->columnWidth(c);
    }
    // The columns together must fit the viewport; this is what keeps the horizontal scroll bar
    // hidden.
    EXPECT_LE(total, grid->viewport()->width()) << lang;
  }
}

TEST_F(OptionsContextTest, RowHintsAreWrappedOverTheirColumn) {
  TMain& w = Open();
  w.show();
  ShowPage(kOptionsPage);
  auto* grid = Find<TOptionsGrid>(&w, "lvOptions");
  // A point 4 pixels inside the given column, at the row's vertical centre.
  auto cell = [](TListView* list, int row, int column) {
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    return QPoint(list->header()->sectionViewportPosition(column) + 4, r.center().y());
  };
  QTest::mouseMove(grid->viewport(), cell(grid, 1, 0));
  // Hovering the caption of row 1 gives that row's hint as WrapHint breaks it.
  EXPECT_EQ(grid->CurrentHint(),
            WrapHint(QStringLiteral("Maximum number of transitions between network nodes "
                                    "when requesting a ping to the game server (default is "
                                    "64)")));
  // This hint is long enough to be wrapped, so it holds CR LF breaks.
  EXPECT_TRUE(grid->CurrentHint().contains(QStringLiteral("\r\n")));
  QTest::mouseMove(grid->viewport(), cell(grid, 2, 1));
  // The value column of row 2 has no hint.
  EXPECT_TRUE(grid->CurrentHint().isEmpty());
  // The log list hints over its paths only.
  Find<QCheckBox>(&w, "cbLog")->click();
  // Logging was just turned on by cbLog, which enables the log list so it takes the mouse.
  auto* logs = Find<TLogList>(&w, "lvLog");
  QTest::mouseMove(logs->viewport(), cell(logs, 0, 1));
  EXPECT_EQ(logs->CurrentHint(),
            WrapHint(QStringLiteral("Double click on the item to open the folder with the file")));
  // The caption column of row 1 has no hint.
  QTest::mouseMove(logs->viewport(), cell(logs, 1, 0));
  EXPECT_TRUE(logs->CurrentHint().isEmpty());
}

TEST_F(OptionsContextTest, GridValuesReachTheRunningProbesAndEscapeCancels) {
  // A short interval on page 0 makes echoes follow the changes quickly.
  ProgramSettings.Delays[0] = 100;
  TMain& w = Open();
  w.show();
  w.TogglePagePinging(0);
  ShowPage(kOptionsPage);
  auto* grid = Find<TOptionsGrid>(&w, "lvOptions");
  // Opens the editor on a row directly, sets the text and commits with Return, with no mouse
  // placement.
  auto enter = [&](int row, const QString& text) {
    grid->BeginEdit(grid->topLevelItem(row));
    grid->EditorField()->setText(text);
    QTest::keyClick(grid->EditorField(), Qt::Key_Return);
  };
  // Row 0 is the ping time-out and row 1 the ping TTL.
  enter(0, QStringLiteral("321"));
  enter(1, QStringLiteral("77"));
  // The next echoes of the running threads carry the new time-out and TTL.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // An echo that carries both new values shows that the running threads picked up the
        // settings without the page being restarted.
        for (const auto& e : folder->network->Echoes())
          if (e.ttl == 77 && e.timeout == 321) return true;
        return false;
      },
      kPatienceMs));
  // Escape drops the edit: value and cell stay.
  grid->BeginEdit(grid->topLevelItem(1));
  // Typing 5 without Return leaves the edit uncommitted, and Escape then drops it.
  QTest::keyClicks(grid->EditorField(), QStringLiteral("5"));
  QTest::keyClick(grid->EditorField(), Qt::Key_Escape);
  EXPECT_FALSE(grid->EditorField()->isVisible());
  EXPECT_EQ(ProgramSettings.PingTtl.load(), 77);
  EXPECT_EQ(grid->topLevelItem(1)->text(1), QStringLiteral("77"));
  // A scroll while editing drops it as well.
  grid->BeginEdit(grid->topLevelItem(0));
  QTest::keyClicks(grid->EditorField(), QStringLiteral("9"));
  // The time-out staying 321 shows that the typed 9 was not committed.
  grid->CancelEdit();
  EXPECT_EQ(ProgramSettings.PingTimeout.load(), 321);
}

// ---------------------------------------------------------------------------------------------
// Logs

TEST_F(OptionsContextTest, LogSwitchesDriveTheWritersWithRealFiles) {
  ProgramSettings.Delays[0] = 100;
  TMain& w = Open();
  w.show();
  ShowPage(kOptionsPage);
  auto* cbLog = Find<QCheckBox>(&w, "cbLog");
  auto* list = Find<TLogList>(&w, "lvLog");
  // Logging starts off: the box is unchecked, the list is disabled and every page's writer is
  // suspended.
  ASSERT_FALSE(cbLog->isChecked());
  EXPECT_FALSE(list->isEnabled());
  for (int p = 0; p < kPageCount; ++p) EXPECT_TRUE(w.Log(p)->IsSuspended()) << p;
  // Row 1 off, then logging on: every writer but row 1's runs.
  list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  // Unchecking a row's box stores that row's Enable flag at once, even while logging is off.
  EXPECT_FALSE(ProgramSettings.Logs[1].Enable);
  cbLog->click();
  EXPECT_TRUE(ProgramSettings.LoggingEnable);
  EXPECT_TRUE(list->isEnabled());
  // Only the writer of row 1 stays suspended, so the expected suspension is p == 1.
  for (int p = 0; p < kPageCount; ++p) EXPECT_EQ(w.Log(p)->IsSuspended(), p == 1) << p;
  // Selecting a row leaves its writer alone; toggling its check box acts.
  list->setCurrentItem(list->topLevelItem(1));
  // Making row 1 current must not toggle its writer; only its check box does.
  EXPECT_TRUE(w.Log(1)->IsSuspended());
  list->topLevelItem(1)->setCheckState(0, Qt::Checked);
  EXPECT_FALSE(w.Log(1)->IsSuspended());
  list->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  EXPECT_TRUE(w.Log(2)->IsSuspended());
  // The overall page's samples reach its file.
  const QString file = QString::fromStdString(w.Log(0)->FileName());
  // The overall page logs by default to Log/OverallGraph.csv inside the program folder.
  EXPECT_EQ(file, folder->File(QStringLiteral("Log/OverallGraph.csv")));
  w.TogglePagePinging(0);
  // Three line ends show that the writer keeps appending while page 0 pings.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') >= 3;
      },
      kPatienceMs));
  w.TogglePagePinging(0);
  // Logging off suspends every writer.
  cbLog->click();
  // Logging off clears the setting, disables the list and suspends every writer, whatever the
  // rows' own boxes say.
  EXPECT_FALSE(ProgramSettings.LoggingEnable);
  EXPECT_FALSE(list->isEnabled());
  for (int p = 0; p < kPageCount; ++p) EXPECT_TRUE(w.Log(p)->IsSuspended()) << p;
}

TEST_F(OptionsContextTest, ChoosingALogFileForcesCsvEverywhere) {
  TMain& w = Open();
  w.show();
  ShowPage(kOptionsPage);
  auto* list = Find<TLogList>(&w, "lvLog");
  auto* button = Find<QPushButton>(&w, "bLogFile");
  w.UpdateActions();
  // UpdateActions refreshes the button, which stays disabled while logging is off.
  EXPECT_FALSE(button->isEnabled());  // logging off
  Find<QCheckBox>(&w, "cbLog")->click();
  list->setCurrentItem(list->topLevelItem(3));
  w.UpdateActions();
  ASSERT_TRUE(button->isEnabled());
  const QString target = folder->File(QStringLiteral("x/log.txt"));
  // The chooser returns x/log.txt. The window stores x/log.csv instead, and that name must reach
  // the setting, the list cell, the writer and the program's log name.
  chooser.answer = {true, target, QString()};
  button->click();
  ASSERT_EQ(chooser.requests.size(), 1u);
  // The dialog opens on the row's current file, Log/Graph3.csv, and offers CSV as the only filter.
  EXPECT_EQ(chooser.requests[0].FileName, folder->File(QStringLiteral("Log/Graph3.csv")));
  EXPECT_EQ(chooser.requests[0].Filters, QStringList{QStringLiteral("Comma-Separated Values (*.csv)")});
  const QString csv = folder->File(QStringLiteral("x/log.csv"));
  EXPECT_EQ(QString::fromStdString(ProgramSettings.Logs[3].FileName), csv);
  EXPECT_EQ(list->topLevelItem(3)->text(1), csv);
  EXPECT_EQ(QString::fromStdString(w.Log(3)->FileName()), csv);
  EXPECT_EQ(QString::fromStdString(w.Program().LogFile(3)), csv);
  // Cancel changes nothing.
  chooser.answer = {};
  // An empty answer counts as a cancel and leaves the name as it was.
  button->click();
  EXPECT_EQ(list->topLevelItem(3)->text(1), csv);
}

// A log whose folder cannot be made (a file stands in its place) is told once in a box while the
// page pings on; once the folder can be made, the samples reach the file again.
TEST_F(OptionsContextTest, AnUnwritableLogIsToldOnceAndLoggingComesBack) {
  ProgramSettings.Delays[0] = 100;
  TMain& w = Open();
  w.show();
  // A plain file named blocker stands where the log's folder would go, so blocker/OverallGraph.csv
  // cannot be created.
  const std::string blocker = folder->Path() + "/blocker";
  {
    QFile f(QString::fromStdString(blocker));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  const std::string file = blocker + "/OverallGraph.csv";
  // The new name goes to both the program's settings and the running writer, so both point at the
  // blocked path.
  w.Program().SetLogFileName(0, file);
  w.Log(0)->SetFileName(file);
  // A short retry delay lets the writer try again several times within the wait.
  w.Log(0)->Writer()->SetRetryDelay(std::chrono::milliseconds(300));
  ShowPage(kOptionsPage);
  Find<QCheckBox>(&w, "cbLog")->click();
  w.TogglePagePinging(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !folder->prompt.Errors.empty(); }, kPatienceMs))
      << "nothing was told";
  EXPECT_NE(folder->prompt.Errors[0].find("\"" + file + "\""), std::string::npos) << folder->prompt.Errors[0];
  // The message quotes the path and carries the system's text for ENOTDIR.
  EXPECT_NE(folder->prompt.Errors[0].find(std::generic_category().message(ENOTDIR)), std::string::npos);
  // Once the blocker is removed, the writer can make the folder on its next retry.
  QFile::remove(QString::fromStdString(blocker));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(file)); }, kPatienceMs))
      << "logging did not come back";
  w.TogglePagePinging(0);
  // However many retries failed, only one message was shown.
  EXPECT_EQ(folder->prompt.Errors.size(), 1u);
}

TEST_F(OptionsContextTest, DoubleClickOnAPathOpensAnExistingFolder) {
  TMain& w = Open();
  w.show();
  ShowPage(kOptionsPage);
  auto* list = Find<TLogList>(&w, "lvLog");
  // Creates Log so that row 0's default folder exists.
  QDir(QString::fromStdString(folder->Path())).mkdir(QStringLiteral("Log"));
  Find<QCheckBox>(&w, "cbLog")->click();  // the list takes clicks while logging is on
  auto cellCentre = [&](int row, int column) {
    QRect r = list->visualItemRect(list->topLevelItem(row));
    return QPoint(list->header()->sectionViewportPosition(column) + list->header()->sectionSize(column) / 2,
                  r.center().y());
  };
  // A double click on the caption column opens nothing; only the path column opens a folder.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cellCentre(0, 0));
  EXPECT_TRUE(shell.folders.isEmpty());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cellCentre(0, 1));
  ASSERT_EQ(shell.folders.size(), 1);
  // The shell gets the path's folder with a trailing separator, compared here in Qt's separator
  // form.
  EXPECT_EQ(QDir::fromNativeSeparators(shell.folders[0]), folder->File(QStringLiteral("Log/")));
  // A row whose folder is missing does nothing.
  list->topLevelItem(2)->setText(1, folder->File(QStringLiteral("nowhere/Graph2.csv")));
  // Row 2 now points under a folder that does not exist, so the double click adds no request.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cellCentre(2, 1));
  EXPECT_EQ(shell.folders.size(), 1);
}

// ---------------------------------------------------------------------------------------------
// Option boxes

TEST_F(OptionsContextTest, OptionBoxesStoreTheirSettings) {
  TMain& w = Open();
  w.show();
  ShowPage(kOptionsPage);
  // Each of these boxes starts off, so one click turns its setting on and a second click turns it
  // off.
  Find<QCheckBox>(&w, "cbCheckUpdate")->click();
  EXPECT_TRUE(ProgramSettings.AutoCheckUpdate);
  Find<QCheckBox>(&w, "cbSendStatistics")->click();
  EXPECT_TRUE(ProgramSettings.SendStatistics);
  Find<QCheckBox>(&w, "cbServerOnline")->click();
  EXPECT_TRUE(ProgramSettings.DownloadOnline);
  Find<QCheckBox>(&w, "cbServerOnline")->click();
  EXPECT_FALSE(ProgramSettings.DownloadOnline);
  // The page boxes follow the master box.
  auto* autoRun = Find<QCheckBox>(&w, "cbAutoRun");
  auto* graph3 = Find<QCheckBox>(&w, "cbAutoRunGraph3");
  // The per-page boxes and their menu actions stay disabled until the master box is on.
  EXPECT_FALSE(autoRun->isChecked());
  EXPECT_FALSE(graph3->isEnabled());
  EXPECT_FALSE(Action("aAutoRunGraph3")->isEnabled());
  autoRun->click();
  w.UpdateActions();
  EXPECT_TRUE(ProgramSettings.AutoStartEnable);
  ASSERT_TRUE(graph3->isEnabled());
  graph3->click();
  EXPECT_TRUE(ProgramSettings.AutoStartPlotters[3]);
  EXPECT_TRUE(Action("aAutoRunGraph3")->isChecked());
  // The overall page's auto start starts on, so this click turns it off.
  Find<QCheckBox>(&w, "cbAutoRunOverallGraph")->click();
  EXPECT_FALSE(ProgramSettings.AutoStartPlotters[0]);
  // The language box switches the interface and the About page's cluster link.
  auto* language = Find<QComboBox>(&w, "cbLanguage");
  // Index 0 is Russian: the box captions, the grid header, the log names and the clusters link all
  // switch with it.
  language->setCurrentIndex(0);
  emit language->activated(0);
  EXPECT_EQ(LanguageIndex.load(), kLanguageRussian);
  EXPECT_EQ(autoRun->text(), QStringLiteral("Пинговать при запуске"));
  EXPECT_EQ(Find<TOptionsGrid>(&w, "lvOptions")->headerItem()->text(0), QStringLiteral("Параметр"));
  EXPECT_EQ(Find<TLogList>(&w, "lvLog")->topLevelItem(0)->text(0), QStringLiteral("Общий график"));
  EXPECT_TRUE(Find<TLinkLabel>(&w, "lAboutClusters")->Url().endsWith(QStringLiteral("/ru")));
}

TEST_F(OptionsContextTest, DebugModeShowsWhatTheErrorHandlerTakes) {
  TMain& w = Open();
  w.show();
  ShowPage(kOptionsPage);
  auto* box = Find<QCheckBox>(&w, "cbTestMode");
  const QString plain = w.windowTitle();
  EXPECT_FALSE(plain.contains(QStringLiteral("[")));
  // With the services refusing, the box, the setting and the title all stay as they were, though
  // turning on was asked for.
  services.allow = false;
  box->click();
  EXPECT_EQ(services.asked.back(), true);
  EXPECT_FALSE(box->isChecked());
  EXPECT_FALSE(ProgramSettings.DebugMode);
  EXPECT_EQ(w.windowTitle(), plain);
  services.allow = true;
  box->click();
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(ProgramSettings.DebugMode);
  EXPECT_EQ(w.windowTitle(), plain + QStringLiteral(" [Debug mode]"));
  // Turning off succeeds even though the services return false for it: the setting clears and the
  // title loses its mark.
  box->click();
  EXPECT_FALSE(ProgramSettings.DebugMode);
  EXPECT_EQ(w.windowTitle(), plain);
}

// ---------------------------------------------------------------------------------------------
// About page and the status bar off the chart pages

TEST_F(OptionsContextTest, AboutLinksGoThroughTheShell) {
  // The catalogue address is read from the environment while the window is built; it is unset
  // right after, before any link is used.
  qputenv("TARVELIN_CATALOGUE_URL", "https://catalogue.test/owner");
  TMain& w = Open();
  qunsetenv("TARVELIN_CATALOGUE_URL");
  w.show();
  ShowPage(kAboutPage);
  for (const char* name : {"lAboutSite", "lAboutClusters", "lAboutRepo"}) {
    auto* link = Find<TLinkLabel>(&w, name);
    ASSERT_NE(link, nullptr) << name;
    EXPECT_TRUE(link->isVisible()) << name;
    // Each label's visible text ends with the URL it opens.
    EXPECT_TRUE(link->text().endsWith(link->Url())) << name;
    // Each click reaches the recording shell, in the loop's order: site, clusters, repository.
    QTest::mouseClick(link, Qt::LeftButton);
  }
  ASSERT_EQ(shell.urls.size(), 3);
  EXPECT_EQ(shell.urls[0], QStringLiteral("https://tarvelin.invalid/"));
  // With the language as reset, the clusters link ends in /en.
  EXPECT_EQ(shell.urls[1], QStringLiteral("https://tarvelin.invalid/clusters/en"));
  EXPECT_EQ(shell.urls[2], QStringLiteral("https://catalogue.test/owner"));
  // The picture stands left of the text panel, both on the page.
  auto* image = Find<QWidget>(&w, "iAbout");
  auto* panel = Find<QWidget>(&w, "pAbout");
  // The picture's right edge lies left of the panel's left edge, and the picture does not start
  // off the page.
  EXPECT_LT(image->geometry().right(), panel->geometry().left());
  EXPECT_GE(image->x(), 0);
}

TEST_F(OptionsContextTest, WithoutACatalogueAddressTheAboutPageShowsNoRepository) {
  // With no address in the environment, the repository link is hidden while the site link still
  // shows.
  qunsetenv("TARVELIN_CATALOGUE_URL");
  TMain& w = Open();
  w.show();
  ShowPage(kAboutPage);
  EXPECT_TRUE(Find<TLinkLabel>(&w, "lAboutSite")->isVisible());
  EXPECT_FALSE(Find<TLinkLabel>(&w, "lAboutRepo")->isVisible());
}

TEST_F(OptionsContextTest, AboutPageFollowsTheLanguageSwitch) {
  struct TCase {
    int language;
    const char* clustersUrl;
    const char* version;
    const char* site;
    const char* clusters;
    const char* repo;
  };
  // Russian, English, then Russian again, so switching back is covered as well.
  const TCase cases[] = {
      {0, "https://tarvelin.invalid/clusters/ru", "Версия: ", "Сайт: ", "Кластеры: ", "Репо: "},
      {1, "https://tarvelin.invalid/clusters/en", "Version: ", "Site: ", "Clusters: ", "Repo: "},
      {0, "https://tarvelin.invalid/clusters/ru", "Версия: ", "Сайт: ", "Кластеры: ", "Репо: "},
  };
  qputenv("TARVELIN_CATALOGUE_URL", "https://catalogue.test/owner");
  TMain& w = Open();
  qunsetenv("TARVELIN_CATALOGUE_URL");
  w.show();
  auto* clusters = Find<TLinkLabel>(&w, "lAboutClusters");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.language);
    // The language box is on the Options page, so each pass goes there first and then back to
    // About.
    ShowPage(kOptionsPage);
    auto* language = Find<QComboBox>(&w, "cbLanguage");
    language->setCurrentIndex(c.language);
    emit language->activated(c.language);
    ShowPage(kAboutPage);
    const QString url = QString::fromUtf8(c.clustersUrl);
    EXPECT_EQ(clusters->Url(), url);
    EXPECT_EQ(clusters->text(), QString::fromUtf8(c.clusters) + url);
    EXPECT_TRUE(Find<QLabel>(&w, "lAboutVersion")->text().startsWith(QString::fromUtf8(c.version)));
    EXPECT_TRUE(Find<TLinkLabel>(&w, "lAboutSite")->text().startsWith(QString::fromUtf8(c.site)));
    EXPECT_TRUE(Find<TLinkLabel>(&w, "lAboutRepo")->text().startsWith(QString::fromUtf8(c.repo)));
    // Each pass clicks the clusters link once, so the last recorded URL is in the current
    // language.
    QTest::mouseClick(clusters, Qt::LeftButton);
    ASSERT_FALSE(shell.urls.isEmpty());
    EXPECT_EQ(shell.urls.last(), url);
  }
  // Three passes, one click each, give three URLs in all.
  EXPECT_EQ(shell.urls.size(), 3);
}

TEST_F(OptionsContextTest, OptionsAndAboutPagesBlankTheStatusBar) {
  ProgramSettings.Delays[0] = 100;
  TMain& w = Open();
  w.show();
  w.TogglePagePinging(0);
  TStatusBarPro* bar = Find<TStatusBarPro>(&w, "sBar");
  // Waits until the third panel shows text from the running page.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->Panels()[2].Text().isEmpty(); }, kPatienceMs));
  w.TogglePagePinging(0);
  QApplication::processEvents();
  // Page 0's panel texts after it stopped, kept to compare once the page is shown again.
  const QString texts[3] = {bar->Panels()[0].Text(), bar->Panels()[1].Text(), bar->Panels()[2].Text()};
  for (int page : {kOptionsPage, kAboutPage}) {
    ShowPage(page);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bar->Panels()[i].Text().isEmpty()) << page << " " << i;
    // Off the chart pages, panel 2 has no popup menu and its copy command is disabled.
    EXPECT_EQ(bar->Panels()[2].PopupMenu(), nullptr);
    w.UpdatePopupActions();
    EXPECT_FALSE(Action("aPMCopyStatusData")->isEnabled());
  }
  ShowPage(0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(bar->Panels()[i].Text(), texts[i]) << i;
  // Back on page 0 the texts return and panel 2 offers the status menu again; its copy command
  // puts panel 2's text on the clipboard.
  EXPECT_EQ(bar->Panels()[2].PopupMenu(), Find<QMenu>(&w, "pmStatusPanel"));
  Trigger("aPMCopyStatusData");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), texts[2]);
}

// ---------------------------------------------------------------------------------------------
// Scale dialogs from the chart menu

TEST_F(OptionsContextTest, ScaleDialogsClampThroughTheMenu) {
  TMain& w = Open();
  w.show();
  // Page 2 is a graph page, so both scale commands act on its own axes and settings.
  ShowPage(2);
  // The ping axis: OK in automatic mode stores the clamped maximum and stays automatic.
  TModalScript okY([](QWidget* modal) {
    // Each script sees every modal as it opens. It returns true for any widget that is not its
    // dialog type, and otherwise sets the fields and clicks a button.
    auto* d = qobject_cast<TYScaleSettings*>(modal);
    if (!d) return true;
    d->eMaxLimit->setText(QStringLiteral("9999"));
    d->bOK->click();
    return false;
  });
  Action("aPMYScaleSettings")->trigger();
  // 9999 is above the ping axis limit and is stored as 1500. OK in automatic mode leaves the axis
  // automatic.
  EXPECT_EQ(ProgramSettings.UserYScaleInterval[2], 1500);
  EXPECT_TRUE(w.IsYAutoScale(2));
  // Apply fixes the axis at once.
  TModalScript applyY([](QWidget* modal) {
    auto* d = qobject_cast<TYScaleSettings*>(modal);
    if (!d) return true;
    d->eMaxLimit->setText(QStringLiteral("3"));
    d->bApply->click();
    d->bCancel->click();
    return false;
  });
  Action("aPMYScaleSettings")->trigger();
  // 3 is below the lower bound and becomes 5. Apply fixes the axis at that maximum at once, and
  // the Cancel clicked afterwards does not undo it.
  EXPECT_EQ(ProgramSettings.UserYScaleInterval[2], 5);
  EXPECT_FALSE(w.IsYAutoScale(2));
  EXPECT_EQ(w.PageChart(2)->LeftAxis().Maximum(), 5);
  // The time axis: 4 seconds become 5, and Apply selects the custom span.
  TModalScript applyX([](QWidget* modal) {
    auto* d = qobject_cast<TXScaleSettings*>(modal);
    if (!d) return true;
    // Index 0 is seconds, and 4 is raised to the minimum of 5.
    d->cbTimeAbbr->setCurrentIndex(0);
    d->eTimeInterval->setText(QStringLiteral("4"));
    d->bApply->click();
    d->bCancel->click();
    return false;
  });
  Action("aPMXScaleSettings")->trigger();
  EXPECT_EQ(ProgramSettings.UserXScaleInterval[2], 5);
  EXPECT_EQ(ProgramSettings.UserXScaleAbbr[2], 0);
  // Span index -1 marks a custom span rather than one of the preset spans, here 5 seconds.
  EXPECT_EQ(w.XSpanIndex(2), -1);
  EXPECT_EQ(w.XSpanSeconds(2), 5);
  // Escape leaves everything as it was.
  TModalScript escape([](QWidget* modal) {
    auto* d = qobject_cast<TXScaleSettings*>(modal);
    if (!d) return true;
    d->eTimeInterval->setText(QStringLiteral("90"));
    // Escape closes the dialog without storing the 90.
    QTest::keyClick(d->eTimeInterval, Qt::Key_Escape);
    return false;
  });
  Action("aPMXScaleSettings")->trigger();
  EXPECT_EQ(ProgramSettings.UserXScaleInterval[2], 5);
  // Other pages keep their own values.
  EXPECT_EQ(ProgramSettings.UserYScaleInterval[1], 150);
  // Page 1 keeps its own values: a ping axis of 150 and automatic scaling.
  EXPECT_TRUE(w.IsYAutoScale(1));
}

// ---------------------------------------------------------------------------------------------
// Context actions

TEST_F(OptionsContextTest, HopListCopiesAndTheTracingSwitch) {
  // Page 2 shows only cluster B in ThreeClusters, so B's threads are the ones these checks read.
  ProgramSettings.Delays[2] = 100;
  TMain& w = Open();
  w.show();
  ShowPage(2);
  w.TogglePagePinging(2);
  TListView* hops = w.PageTracerView(2);
  // The fake network puts two routers before every target, so three rows mean the route has been
  // listed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return hops->topLevelItemCount() >= 3; }, kPatienceMs));
  w.TogglePagePinging(2);
  QApplication::processEvents();
  w.UpdatePopupActions();
  // With no hop current, the copy-one command stays disabled.
  EXPECT_FALSE(Action("aPMGetCurrentTrace")->isEnabled());  // nothing selected
  hops->setCurrentItem(hops->topLevelItem(0));
  Trigger("aPMGetCurrentTrace");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), TListView::RowText(*hops->topLevelItem(0)));
  EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(QLatin1Char('\n')));
  // A single hop copies as one tab-separated line with no line end, starting with hop number 1 and
  // the first router's address.
  EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("1\t10.0.0.1")));
  // Copy-all gives every row, each one ended by CR LF.
  Trigger("aPMGetTracingData");
  QString all;
  for (int i = 0; i < hops->topLevelItemCount(); ++i)
    all += TListView::RowText(*hops->topLevelItem(i)) + QStringLiteral("\r\n");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), all);

  // Route tracing off on the running page: tracer and lookups stop, the hop list empties.
  w.TogglePagePinging(2);
  ASSERT_TRUE(TracerRunning(1, 2));
  // aboutToShow makes the window set the check marks of the tracing and DNS commands, as it does
  // before the menu opens.
  emit Find<QMenu>(&w, "pmTracerList")->aboutToShow();
  EXPECT_TRUE(Action("aPMTracing")->isChecked());
  EXPECT_TRUE(Action("aPMGetDNS")->isChecked());
  // Turning tracing off stops the tracer and the name lookups but not pinging, and the hop list
  // empties once events have run.
  Action("aPMTracing")->trigger();
  EXPECT_FALSE(ProgramSettings.TracerListEnable[2]);
  EXPECT_FALSE(TracerRunning(1, 2));
  EXPECT_FALSE(DnsRunning(1, 2));
  EXPECT_TRUE(PingRunning(1, 2));
  QApplication::processEvents();
  EXPECT_EQ(hops->topLevelItemCount(), 0);
  emit Find<QMenu>(&w, "pmTracerList")->aboutToShow();
  EXPECT_FALSE(Action("aPMTracing")->isChecked());
  Action("aPMTracing")->trigger();
  EXPECT_TRUE(ProgramSettings.TracerListEnable[2]);
  EXPECT_TRUE(TracerRunning(1, 2));
  EXPECT_TRUE(DnsRunning(1, 2));
  // The DNS switch stores the page's own value.
  emit Find<QMenu>(&w, "pmTracerList")->aboutToShow();
  // DNS is a per-page switch: page 2 turns off while page 3 keeps its value.
  Action("aPMGetDNS")->trigger();
  EXPECT_FALSE(ProgramSettings.TracerGetDns[2].load());
  EXPECT_TRUE(ProgramSettings.TracerGetDns[3].load());
  w.TogglePagePinging(2);
}

TEST_F(OptionsContextTest, DnsMarkShowsThePagesSwitchWhileTheSwitchGatesTheLookups) {
  ProgramSettings.Delays[2] = 100;
  TMain& w = Open();
  w.show();
  ShowPage(2);
  TListView* hops = w.PageTracerView(2);
  // Returns the tracing and DNS marks after aboutToShow has set them.
  auto marks = [&] {
    emit Find<QMenu>(&w, "pmTracerList")->aboutToShow();
    return std::pair{Action("aPMTracing")->isChecked(), Action("aPMGetDNS")->isChecked()};
  };
  // True once there are at least three hops and every one has a name starting with host-, which
  // the fake resolver gives every address.
  auto named = [&] {
    if (hops->topLevelItemCount() < 3) return false;
    for (int i = 0; i < hops->topLevelItemCount(); ++i) {
      if (!hops->topLevelItem(i)->text(2).startsWith(QStringLiteral("host-"))) return false;
    }
    return true;
  };
  // On a stopped page both marks read the stored switches.
  EXPECT_EQ(marks(), std::pair(true, true));  // a stopped page
  Action("aPMGetDNS")->trigger();
  EXPECT_FALSE(ProgramSettings.TracerGetDns[2].load());
  EXPECT_EQ(marks(), std::pair(true, false));

  // Hops come, their names do not.
  w.TogglePagePinging(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return hops->topLevelItemCount() >= 3; }, kPatienceMs));
  EXPECT_EQ(marks(), std::pair(true, false));
  // While DNS is off, no name appears within 2.5 seconds.
  EXPECT_FALSE(QTest::qWaitFor(named, 2500));

  // Without route tracing no lookups run, and the mark still reads the page's switch.
  Action("aPMTracing")->trigger();
  ASSERT_FALSE(DnsRunning(1, 2));
  EXPECT_EQ(marks(), std::pair(false, false));
  // With tracing off, turning DNS on stores the switch and shows the mark but starts no lookup
  // thread.
  Action("aPMGetDNS")->trigger();
  EXPECT_TRUE(ProgramSettings.TracerGetDns[2].load());
  EXPECT_EQ(marks(), std::pair(false, true));
  EXPECT_FALSE(DnsRunning(1, 2));

  // Tracing again: now the names come.
  Action("aPMTracing")->trigger();
  // With tracing back on and DNS on, lookups run and every hop gets its host- name.
  EXPECT_TRUE(QTest::qWaitFor(named, kPatienceMs));
  EXPECT_EQ(marks(), std::pair(true, true));
  w.TogglePagePinging(2);
  // Stopping the page leaves both marks set, since they follow the switches and not the threads.
  EXPECT_EQ(marks(), std::pair(true, true));
}

TEST_F(OptionsContextTest, ErrorListCopiesAndDeletes) {
  ProgramSettings.Delays[0] = 100;
  // A 300 ms time-out makes the dropped address's losses show up quickly.
  ProgramSettings.PingTimeout = 300;
  TMain& w = Open();
  w.show();
  folder->network->Drop(0x0200007F, true);  // B
  w.TogglePagePinging(0);
  auto* errors = Find<TMessageListView>(&w, "lvAllMess");
  // At least two rows are needed so that row 1 exists to select.
  ASSERT_TRUE(QTest::qWaitFor([&] { return errors->Count() >= 2; }, kPatienceMs));
  w.TogglePagePinging(0);
  QApplication::processEvents();
  w.UpdatePopupActions();
  // Nothing is current yet, so the copy-one command is disabled.
  EXPECT_FALSE(Action("aPMGetCurrentError")->isEnabled());
  errors->setCurrentIndex(errors->model()->index(1, 0));
  w.UpdatePopupActions();
  EXPECT_TRUE(Action("aPMGetCurrentError")->isEnabled());
  Trigger("aPMGetCurrentError");
  // A copied row is its cells joined by tabs: cluster, column 1's text, address, code and message.
  const QString second =
      QStringLiteral("B\t%1\t127.0.0.2\t11010\t%2").arg(errors->CellText(1, 1), errors->CellText(1, 4));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), second);
  EXPECT_TRUE(errors->CellText(1, 4).startsWith(QStringLiteral("IP_REQ_TIMED_OUT")));
  Trigger("aPMGetErrorsData");
  const QString all = QGuiApplication::clipboard()->text();
  EXPECT_EQ(all, errors->AllRowsText());
  // Copy-all ends each row, the last one included, with CR LF, so there are as many CR LF as rows.
  EXPECT_EQ(all.count(QStringLiteral("\r\n")), errors->Count());
  EXPECT_TRUE(all.endsWith(QStringLiteral("\r\n")));
  EXPECT_TRUE(all.contains(second + QStringLiteral("\r\n")));
  Trigger("aPMClearErrorList");
  EXPECT_EQ(errors->Count(), 0);
  w.UpdatePopupActions();
  // After the clear, both copy-all and clear are disabled because the list is empty.
  EXPECT_FALSE(Action("aPMGetErrorsData")->isEnabled());
  EXPECT_FALSE(Action("aPMClearErrorList")->isEnabled());
}

TEST_F(OptionsContextTest, ScreenshotIsTheChartsOwnSize) {
  TMain& w = Open();
  w.show();
  // Covers the overall page and graph page 3: the clipboard image must have the chart widget's
  // size, not the window's.
  for (int page : {0, 3}) {
    ShowPage(page);
    // The clipboard is cleared first so that an image left from the last pass cannot match.
    QGuiApplication::clipboard()->clear();
    Trigger("aPMGetScreenshort");
    const QImage shot = QGuiApplication::clipboard()->image();
    EXPECT_EQ(shot.size(), w.PageChart(page)->size()) << page;
  }
}

TEST_F(OptionsContextTest, ClusterMenuCopiesAndResetsOneCluster) {
  ProgramSettings.Delays[0] = 100;
  TMain& w = Open();
  w.show();
  ShowPage(0);
  w.TogglePagePinging(0);
  // The wait lets the counts grow large, so that B's reset count of 2 or less stands well apart
  // from A's count of over 20.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Clusters()[2]->PingInfo[0]->Sent > 22; }, kPatienceMs));
  QApplication::processEvents();
  // "Copy claster statistics" on a detail line copies its cluster with every line.
  QTreeWidgetItem* b = Node(0, 1);
  ASSERT_NE(b, nullptr);
  b->setExpanded(true);
  // The menu opens over B's second detail line, yet the copy covers the whole cluster.
  OpenTreeMenuAt(0, b->child(1));
  Trigger("aPMGetServerData");
  // The expected text is the cluster line, then each detail line, each ended by CR LF.
  QString expected = b->text(0) + QStringLiteral("\r\n");
  for (int i = 0; i < b->childCount(); ++i) expected += b->child(i)->text(0) + QStringLiteral("\r\n");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
  // Three shown: only B's statistics and metric row go, the axes stay.
  auto* metric = Find<TListView>(&w, "lvAllMetric");
  // All three clusters are shown on page 0, with one metric row each.
  ASSERT_EQ(metric->Count(), 3);
  const double yMax = w.PageChart(0)->LeftAxis().Maximum();
  const double xMin = w.PageChart(0)->BottomAxis().Minimum();
  OpenTreeMenuAt(0, b);
  Trigger("aPMClearServerData");
  EXPECT_EQ(metric->Count(), 2);
  EXPECT_EQ(w.PageChart(0)->LeftAxis().Maximum(), yMax);
  EXPECT_EQ(w.PageChart(0)->BottomAxis().Minimum(), xMin);
  // Resetting B while others are shown drops only B's metric row and keeps the axes. B goes on
  // pinging from a fresh count, while A keeps its count.
  EXPECT_TRUE(PingRunning(1, 0));
  EXPECT_LE(w.Clusters()[1]->PingInfo[0]->Sent, 2);
  EXPECT_GT(w.Clusters()[0]->PingInfo[0]->Sent, 20);
  w.TogglePagePinging(0);
  QApplication::processEvents();
  // The only shown cluster: tables emptied and both axes reset.
  OpenTreeMenuAt(0, Node(0, 0));
  // Everything is deselected, then only C is shown again through the program and the tree without
  // signals, so C is the only checked cluster.
  Trigger("aPMUnCheckAll");
  w.Program().SetOverallClusterShown(2, true);
  w.PageTreeView(0)->SetStateSilently(Node(0, 2), 2);
  ASSERT_EQ(w.CheckedClusterCount(0), 1);
  // A manual 0 to 400 axis lets the check below show that the reset restores the automatic range.
  w.PageChart(0)->LeftAxis().SetMinMax(0, 400);
  OpenTreeMenuAt(0, Node(0, 2));
  Trigger("aPMClearServerData");
  EXPECT_EQ(metric->Count(), 0);
  EXPECT_EQ(Find<TMessageListView>(&w, "lvAllMess")->Count(), 0);
  // Resetting the only shown cluster empties the metric and error lists, sets the left axis to
  // kMinAutoYMax and sets the bottom axis to the page's span, counted in kOneSecond units.
  EXPECT_EQ(w.PageChart(0)->LeftAxis().Maximum(), kMinAutoYMax);
  EXPECT_NEAR(w.PageChart(0)->BottomAxis().Maximum() - w.PageChart(0)->BottomAxis().Minimum(),
              w.XSpanSeconds(0) * kOneSecond, 1e-9);
}

TEST_F(OptionsContextTest, SelectAndDeselectAllOnTheOverallPage) {
  TMain& w = Open();
  w.show();
  ShowPage(0);
  Trigger("aPMUnCheckAll");
  EXPECT_EQ(w.CheckedClusterCount(0), 0);
  // Deselect all leaves every node in state 1; select all sets state 2.
  for (int c = 0; c < 3; ++c) EXPECT_EQ(TCustomCheckTreeView::State(Node(0, c)), 1);
  // Select all on a running page starts every thread at the page's interval.
  Trigger("aPMCheckAll");
  EXPECT_EQ(w.CheckedClusterCount(0), 3);
  ProgramSettings.Delays[0] = 250;
  w.TogglePagePinging(0);
  // Deselecting every cluster on a running page stops the page: the button reads Ping and no ping
  // thread runs.
  Trigger("aPMUnCheckAll");
  EXPECT_FALSE(w.PageRunning(0));
  EXPECT_EQ(w.PageButton(0)->text(), QStringLiteral("Ping"));
  for (int c = 0; c < 3; ++c) EXPECT_FALSE(PingRunning(c, 0)) << c;
  // One cluster is shown again so that the page can start.
  w.Program().SetOverallClusterShown(0, true);
  w.PageTreeView(0)->SetStateSilently(Node(0, 0), 2);
  w.TogglePagePinging(0);
  // The interval changes after the start, so a value of 700 on B's thread shows that select all
  // starts threads at the page's current interval.
  ProgramSettings.Delays[0] = 700;
  Trigger("aPMCheckAll");
  for (int c = 0; c < 3; ++c) {
    EXPECT_TRUE(PingRunning(c, 0)) << c;
    EXPECT_EQ(TCustomCheckTreeView::State(Node(0, c)), 2);
  }
  EXPECT_EQ(w.Clusters()[1]->PingThreads[0]->Interval.load(), 700);
  // The one-or-many rule: on a graph page neither command is offered.
  ShowPage(2);
  w.UpdatePopupActions();
  // On graph page 2, neither select all nor deselect all is offered, but expand and collapse are.
  EXPECT_FALSE(Action("aPMCheckAll")->isEnabled());
  EXPECT_FALSE(Action("aPMUnCheckAll")->isEnabled());
  EXPECT_TRUE(Action("aPMFullExpand")->isEnabled());
  Trigger("aPMFullExpand");
  EXPECT_TRUE(w.PageTreeView(2)->topLevelItem(0)->isExpanded());
  Trigger("aPMFullCollapse");
  EXPECT_FALSE(w.PageTreeView(2)->topLevelItem(0)->isExpanded());
  ShowPage(0);
  // Stops page 0 before teardown.
  w.TogglePagePinging(0);
}

}  // namespace

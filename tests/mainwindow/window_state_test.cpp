// The window's own values (geometry, panes, columns, legend, colours) go through the real close
// and the real settings file, and come back as they were, run after run.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QListWidget>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "colour_dialog_script.h"
#include "mw_test_util.h"
#include "settings/settings_file.h"

using namespace tv;
using namespace tv::test;

namespace {

// Compares field by field, so a failing check names the field, and each page's colours are checked
// under their page number. GraphHeight and TracerColumnsWidth are skipped for page 0: as
// ShownPanes reads the pages, page 0 holds the overall panes and lists, and only pages from 1 on
// have a graph pane and a tracer list.
void ExpectSameWindow(const TWindowState& got, const TWindowState& want) {
// The stringized field name is streamed into the failure message, so a mismatch in WindowTop reads
// as WindowTop and not as a bare pair of numbers.
#define TV_FIELD(f) EXPECT_EQ(got.f, want.f) << #f
  TV_FIELD(WindowLeft);
  TV_FIELD(WindowTop);
  TV_FIELD(WindowWidth);
  TV_FIELD(WindowHeight);
  TV_FIELD(WindowStateMax);
  TV_FIELD(LeftPanelWidth);
  TV_FIELD(ShowLegend);
  TV_FIELD(MetricListWidth);
  TV_FIELD(MetricColumnsWidth);
  TV_FIELD(ErrorListHeight);
  TV_FIELD(ErrorColumnsWidth);
  TV_FIELD(LegendColor);
#undef TV_FIELD
  for (int p = 0; p < kPageCount; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    EXPECT_EQ(got.BackgroundEndColor[size_t(p)], want.BackgroundEndColor[size_t(p)]);
    EXPECT_EQ(got.BackgroundStartColor[size_t(p)], want.BackgroundStartColor[size_t(p)]);
    if (p > 0) {
      EXPECT_EQ(got.GraphHeight[size_t(p)], want.GraphHeight[size_t(p)]);
      EXPECT_EQ(got.TracerColumnsWidth[size_t(p)], want.TracerColumnsWidth[size_t(p)]);
    }
  }
}

// Each test stores a state, runs the window one or more times, and reads back what the close wrote
// with Stored or StoredModel.
class WindowStateTest : public StoredSettingsTest {
 protected:
  // Opens the window from the file, shows it, lets act() work on it, and closes it as the user
  // does.
  template <class Act>
  void Run(Act act, std::vector<int> pagesToOpen) {
    // Clears the in-process settings before the window is built, so each run takes its state from
    // the file as a fresh start would, not from the previous run in this process.
    ResetProgramSettings();
    TMain w(folder->Options());
    w.show();
    // Sizes and splitter positions only take effect once the window is on screen, so nothing is
    // acted on before it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* pages = Find<QTabWidget>(&w, "Pages");
    // Pages are visited in the given order, with events processed after each so that page is laid
    // out while shown; the last listed page is the one current at close.
    for (int p : pagesToOpen) {
      pages->setCurrentIndex(p);
      QApplication::processEvents();
    }
    act(w);
    QApplication::processEvents();
    // The close is what writes the settings, so tests read Stored only after Run returns.
    w.close();
  }

  // Every field and page gets a distinct value, so a swapped field or page shows up; page 2, for
  // example, gets end colour 0x303030, start colour 0x0A0B0E, graph height 220 and tracer columns
  // {32, 102, 152, 92, 82}.
  static TWindowState Chosen() {
    TWindowState w;
    w.WindowLeft = 37;
    w.WindowTop = 41;
    w.WindowWidth = 700;
    w.WindowHeight = 480;
    w.LeftPanelWidth = 180;
    w.ShowLegend = false;
    w.MetricListWidth = 260;
    w.MetricColumnsWidth = {61, 62, 63, 64, 65};
    w.ErrorListHeight = 110;
    w.ErrorColumnsWidth = {71, 72, 73, 74, 75};
    w.LegendColor = 0x123456;
    for (int p = 0; p < kPageCount; ++p) {
      w.BackgroundEndColor[size_t(p)] = TColor(0x101010 * (p + 1));
      w.BackgroundStartColor[size_t(p)] = TColor(0x0A0B0C + p);
      w.GraphHeight[size_t(p)] = 200 + 10 * p;
      w.TracerColumnsWidth[size_t(p)] = {30 + p, 100 + p, 150 + p, 90 + p, 80 + p};
    }
    return w;
  }
};

// Two full runs from one stored state catch values that drift a little on each load and save. The
// page list leaves page 0 current at close.
TEST_F(WindowStateTest, StoredValuesSurviveTwoRunsUntouched) {
  const TWindowState chosen = Chosen();
  // Lists and legend are left alone in both runs, so any difference in Stored comes from load or
  // save alone.
  Store(chosen);
  // Page 4 is never opened: its chart keeps the stored height.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    Run([](TMain&) {}, {1, 2, 3, 5, 0});
    ExpectSameWindow(Stored(), chosen);
  }
  // Neither run may raise a prompt error.
  EXPECT_TRUE(folder->prompt.Errors.empty());
}

TEST_F(WindowStateTest, WhatTheUserChangesIsWhatTheNextRunShows) {
  TWindowState want = Chosen();
  // The original state is stored first; want is then edited into what the close should save after
  // the user's changes below.
  Store(want);
  want.WindowLeft = 55;
  want.WindowTop = 66;
  want.WindowWidth = 720;
  want.WindowHeight = 470;
  want.ShowLegend = true;
  want.LegendColor = 0xABCDEF;
  want.MetricColumnsWidth[2] = 111;
  want.ErrorColumnsWidth[4] = 222;
  want.TracerColumnsWidth[3][1] = 133;
  want.BackgroundEndColor[2] = 0x224466;
  want.BackgroundStartColor[2] = 0x88AACC;
  Run(
      [&](TMain& w) {
        w.move(want.WindowLeft, want.WindowTop);
        w.resize(want.WindowWidth, want.WindowHeight);
        w.PageChart(0)->SetLegendVisible(true);
        w.PageChart(0)->SetLegendColour(ToQColor(want.LegendColor));
        // Header section indexes match the column array indexes: section 2 here is
        // MetricColumnsWidth[2].
        Find<TListView>(&w, "lvAllMetric")->header()->resizeSection(2, 111);
        Find<TMessageListView>(&w, "lvAllMess")->header()->resizeSection(4, 222);
        Find<TListView>(&w, "lvTracer3")->header()->resizeSection(1, 133);
        // SetGradient takes the end colour first and the start colour second, as the stored fields
        // are paired.
        w.PageChart(2)->SetGradient(ToQColor(want.BackgroundEndColor[2]),
                                    ToQColor(want.BackgroundStartColor[2]));
        // The user drags the line between chart and trace list of page 2 up by 30 pixels.
        auto* pages = Find<QTabWidget>(&w, "Pages");
        pages->setCurrentIndex(2);
        QApplication::processEvents();
        auto* splitter = Find<QSplitter>(&w, "spHor2");
        // Handle 1 is the one between the splitter's first widget, the chart, and its second, the
        // trace list.
        QSplitterHandle* handle = splitter->handle(1);
        const QPoint grip(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip - QPoint(0, 30));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, 30));
        // The pixel result of a drag depends on the layout, so the expected height is read back
        // from the splitter rather than computed.
        want.GraphHeight[2] = splitter->sizes().value(0);
      },
      {1, 3});
  // Makes sure the drag really shrank the chart, so the check below cannot pass just because
  // nothing changed.
  EXPECT_LT(want.GraphHeight[2], Chosen().GraphHeight[2]);
  ExpectSameWindow(Stored(), want);
  // The next run starts where this one ended, and does not creep.
  Run([](TMain&) {}, {});
  ExpectSameWindow(Stored(), want);
}

// Window geometry must still hold the stored normal size and place after a maximized run, not the
// maximized size.
TEST_F(WindowStateTest, MaximizedWindowKeepsItsNormalGeometry) {
  TWindowState want = Chosen();
  want.WindowStateMax = true;
  Store(want);
  Run([](TMain& w) { EXPECT_TRUE(w.isMaximized()); }, {});
  ExpectSameWindow(Stored(), want);
}

// A pane keeps what the user set, fitted to the window at close, whatever the window did while
// its page was not on screen.
TEST_F(WindowStateTest, APaneIsSavedForTheWindowAtCloseNotForItsLastLayout) {
  // A default state except for the panes, so 400 is the only value in play for the left panel and
  // every graph.
  TWindowState stored;
  stored.WindowLeft = 100;
  stored.WindowTop = 100;
  stored.LeftPanelWidth = 400;
  stored.GraphHeight.fill(400);
  Store(stored);
  Run(
      [&](TMain& w) {
        auto* pages = Find<QTabWidget>(&w, "Pages");
        auto show = [&](int page) {
          pages->setCurrentIndex(page);
          QApplication::processEvents();
        };
        auto resize = [&](int width, int height) {
          w.resize(width, height);
          QApplication::processEvents();
        };
        // Graph #2 is squeezed while on screen, then hidden before the window grows back.
        show(2);
        EXPECT_EQ(Find<QWidget>(&w, "pGraph2")->height(), 400);
        resize(982, 300);
        EXPECT_LT(Find<QWidget>(&w, "pGraph2")->height(), 400);
        show(1);
        resize(982, 545);
        // The trees are squeezed on the overall page, which is then left for the Options page.
        show(0);
        resize(600, 545);
        EXPECT_LT(Find<QWidget>(&w, "pAllLeft")->width(), 400);
        show(kOptionsPage);
        resize(982, 545);
      },
      {});
  const TWindowState saved = Stored();
  // Both squeezed panes must save the user's 400, not the smaller size they last had on screen.
  EXPECT_EQ(saved.LeftPanelWidth, 400);
  for (int p = 1; p < kPageCount; ++p) EXPECT_EQ(saved.GraphHeight[size_t(p)], 400) << p;
}

// A list scrolls: a column the user made wider than its list stays so.
TEST_F(WindowStateTest, AColumnWiderThanItsListIsKeptAsTheUserLeftIt) {
  // A 982 by 545 window is stored so that 800, 500 and 900 pixel columns are wider than their
  // lists.
  TWindowState want = Chosen();
  want.WindowWidth = 982;
  want.WindowHeight = 545;
  Store(want);
  want.MetricColumnsWidth[0] = 800;
  want.ErrorColumnsWidth[1] = 500;
  want.TracerColumnsWidth[3][2] = 900;
  Run(
      [](TMain& w) {
        Find<TListView>(&w, "lvAllMetric")->header()->resizeSection(0, 800);
        Find<TMessageListView>(&w, "lvAllMess")->header()->resizeSection(1, 500);
        Find<TListView>(&w, "lvTracer3")->header()->resizeSection(2, 900);
        // Confirms the column really is wider than the list holding it.
        EXPECT_LT(Find<TListView>(&w, "lvTracer3")->width(), 900);
      },
      {0, 3});
  ExpectSameWindow(Stored(), want);
  Run([](TMain&) {}, {});
  ExpectSameWindow(Stored(), want);
}

// A page never shown keeps its stored pane size through a window opened maximized and then
// restored: it opened at the maximized size.
TEST_F(WindowStateTest, APageNeverShownKeepsItsPaneThroughARestore) {
  // Opens maximized with a normal size of 900 by 500; page 3 asks for an 800-pixel graph, more
  // than the normal window can hold.
  TWindowState stored = Chosen();
  stored.WindowWidth = 900;
  stored.WindowHeight = 500;
  stored.WindowStateMax = true;
  stored.GraphHeight[3] = 800;
  Store(stored);
  Run(
      [](TMain& w) {
        ASSERT_TRUE(w.isMaximized());
        w.showNormal();
        QApplication::processEvents();
        EXPECT_EQ(w.size(), QSize(900, 500));
      },
      {});
  // Page 3 was never shown in that run, so its 800 must survive the restore to the smaller size.
  EXPECT_EQ(Stored().GraphHeight[3], 800);
}

// What a page shows of its panes and lists.
struct TShownPanes {
  int left = 0, metricWidth = 0, errorHeight = 0;
  std::array<int, kPageCount> graphHeight{};
  TColumnWidths metricColumns{}, errorColumns{};
  std::array<TColumnWidths, kPageCount> tracerColumns{};
  std::array<int, kPageCount> listWidth{};  // the message list's, then each tracer list's
};

// Shows each page in turn, with events processed so it is laid out, and reads its sizes while it
// is on screen. It leaves the last page current, so the close after it saves with that page shown.
TShownPanes ShownPanes(TMain& w) {
  TShownPanes s;
  auto* pages = Find<QTabWidget>(&w, "Pages");
  auto columns = [](const QHeaderView* header, TColumnWidths& cols) {
    for (int i = 0; i < kListColumnCount; ++i) cols[size_t(i)] = header->sectionSize(i);
  };
  for (int p = 0; p < kPageCount; ++p) {
    pages->setCurrentIndex(p);
    QApplication::processEvents();
    if (p == 0) {
      s.left = Find<QWidget>(&w, "pAllLeft")->width();
      s.metricWidth = Find<QWidget>(&w, "lvAllMetric")->width();
      s.errorHeight = Find<QWidget>(&w, "lvAllMess")->height();
      s.listWidth[0] = Find<QWidget>(&w, "lvAllMess")->width();
      columns(Find<QTreeView>(&w, "lvAllMetric")->header(), s.metricColumns);
      columns(Find<TMessageListView>(&w, "lvAllMess")->header(), s.errorColumns);
    } else {
      s.graphHeight[size_t(p)] = w.findChild<QWidget*>(QStringLiteral("pGraph%1").arg(p))->height();
      auto* tracer = w.findChild<QTreeView*>(QStringLiteral("lvTracer%1").arg(p));
      s.listWidth[size_t(p)] = tracer->width();
      columns(tracer->header(), s.tracerColumns[size_t(p)]);
    }
  }
  return s;
}

// Pages not shown in a run save what they would have shown in it: a size beyond the window, or
// below nothing, as the page lays it out; a column as wide as the window, wider than its list.
TEST_F(WindowStateTest, APageNeverShownSavesWhatItWouldHaveShown) {
  // Out-of-range values are stored on purpose: 99999 is larger than any window, -5 is negative,
  // and page 4's 250 is an ordinary value that must pass through as it is. The same input is tried
  // for a normal and for a maximized window.
  for (const bool maximized : {false, true}) {
    SCOPED_TRACE(maximized ? "maximized" : "normal");
    TWindowState stored;
    stored.WindowLeft = 100;
    stored.WindowTop = 100;
    stored.WindowStateMax = maximized;
    stored.LeftPanelWidth = 300;
    stored.MetricListWidth = 99999;
    stored.ErrorListHeight = -5;
    stored.GraphHeight = {0, 99999, -5, 99999, 250, 99999};
    stored.MetricColumnsWidth = {99999, 60, 60, 60, 60};
    stored.ErrorColumnsWidth = {60, 60, 60, 60, 99999};
    stored.TracerColumnsWidth.fill({40, 99999, 100, 60, 60});
    Store(stored);
    // This run shows no page, so every value saved below comes from pages that were never on
    // screen.
    Run([](TMain&) {}, {});
    const TWindowState saved = Stored();

    // The next run shows the saved values as they are, and they are what these pages show.
    TShownPanes shown;
    // A second run reads what each page really shows, and its close saves again for the check at
    // the end.
    Run([&](TMain& w) { shown = ShownPanes(w); }, {});
    EXPECT_EQ(saved.LeftPanelWidth, 300);
    EXPECT_EQ(saved.MetricListWidth, shown.metricWidth);
    EXPECT_EQ(saved.ErrorListHeight, shown.errorHeight);
    // The stored -5 must not come back as a zero or negative height.
    EXPECT_GT(saved.ErrorListHeight, 0);
    EXPECT_EQ(saved.MetricColumnsWidth, shown.metricColumns);
    EXPECT_EQ(saved.ErrorColumnsWidth, shown.errorColumns);
    // Columns set to 99999 stay wider than their lists, as a scrolled column would.
    EXPECT_GT(saved.MetricColumnsWidth[0], shown.metricWidth);
    EXPECT_GT(saved.ErrorColumnsWidth[4], shown.listWidth[0]);
    for (int p = 1; p < kPageCount; ++p) {
      SCOPED_TRACE("page " + std::to_string(p));
      EXPECT_EQ(saved.GraphHeight[size_t(p)], shown.graphHeight[size_t(p)]);
      EXPECT_EQ(saved.TracerColumnsWidth[size_t(p)], shown.tracerColumns[size_t(p)]);
      EXPECT_GT(saved.TracerColumnsWidth[size_t(p)][1], shown.listWidth[size_t(p)]);
    }
    EXPECT_EQ(saved.GraphHeight[4], 250);
    EXPECT_GT(saved.GraphHeight[2], 0);
    // The 99999 graph height must come back below the bound for the window mode.
    EXPECT_LT(saved.GraphHeight[1], maximized ? 1080 : 545);
    // The second run, which showed every page, must save exactly what the first run saved.
    EXPECT_EQ(Stored(), saved);
  }
}

TEST_F(WindowStateTest, LookChosenInTheWindowIsWhatTheNextRunShows) {
  // The user's choices: colours through the dialog, the menu switches and the font boxes.
  QString face;
  Run(
      [&](TMain& w) {
        auto* pages = Find<QTabWidget>(&w, "Pages");
        auto trigger = [&](int page, const char* action) {
          pages->setCurrentIndex(page);
          QApplication::processEvents();
          Find<QAction>(&w, action)->trigger();
        };
        // The dialog answer is queued before the action that opens the dialog; shown then tells
        // that the dialog was really opened.
        auto left = AnswerColourDialog(QColor(0x12, 0x34, 0x56));
        trigger(2, "aPMSetBackgroundColorLeft");
        EXPECT_TRUE(left->shown);
        auto legend = AnswerColourDialog(QColor(0xAB, 0xCD, 0xEF));
        trigger(0, "aPMSetLegendColor");
        EXPECT_TRUE(legend->shown);
        // Each menu action toggles a switch for the page that is current when it is triggered.
        trigger(4, "aPMShowLegend");
        trigger(4, "aPMShowLabels");
        trigger(0, "aPMShowLabels");
        // Font controls are used as the user would use them: checkboxes clicked, a size picked in
        // the combo box, a face picked in the list.
        pages->setCurrentIndex(kOptionsPage);
        Find<QCheckBox>(&w, "cbItalic")->click();
        Find<QCheckBox>(&w, "cbUnderline")->click();
        auto* size = Find<QComboBox>(&w, "cbFontSize");
        size->setCurrentIndex(size->findText(QStringLiteral("20")));
        // setCurrentIndex does not emit activated, which only a user pick sends, so the signal is
        // emitted by hand.
        emit size->activated(size->currentIndex());
        auto* faces = Find<QListWidget>(&w, "lsFonts");
        // Picks an item other than the current one: item 1 if item 0 is current, else item 0. Home
        // or Down then reaches it by keyboard, so the pick goes through the list's own selection
        // path.
        QListWidgetItem* item = faces->item(faces->item(0) == faces->currentItem() ? 1 : 0);
        faces->setFocus();
        QTest::keyClick(faces, item == faces->item(0) ? Qt::Key_Home : Qt::Key_Down);
        ASSERT_EQ(faces->currentItem(), item);
        face = item->text();
      },
      {});

  const TSettingsModel stored = StoredModel();
  TWindowState want;
  // The dialog's red 0x12, green 0x34 and blue 0x56 are expected back as 0x563412, red in the low
  // byte; the legend's 0xAB, 0xCD, 0xEF likewise becomes 0xEFCDAB.
  want.BackgroundEndColor[2] = 0x563412;
  want.LegendColor = 0xEFCDAB;
  want.ShowLegend = false;
  for (int p = 0; p < kPageCount; ++p) {
    SCOPED_TRACE("page " + std::to_string(p));
    EXPECT_EQ(stored.Window.BackgroundEndColor[size_t(p)], want.BackgroundEndColor[size_t(p)]);
    EXPECT_EQ(stored.Window.BackgroundStartColor[size_t(p)], want.BackgroundStartColor[size_t(p)]);
  }
  EXPECT_EQ(stored.Window.LegendColor, want.LegendColor);
  EXPECT_EQ(stored.Window.ShowLegend, false);
  EXPECT_EQ(stored.Values.Labels, (std::array<bool, kPageCount>{true, true, true, true, false, true}));
  EXPECT_EQ(stored.Values.FontName, face.toStdString());
  EXPECT_EQ(stored.Values.FontSize, 20);
  // The style is a sum of flags as these tests read it: italic 2 plus underline 4 gives 6, and
  // bold alone gives 1.
  EXPECT_EQ(stored.Values.FontStyle, 2 + 4);

  // The next run shows all of it, and saves it unchanged.
  Run(
      [&](TMain& w) {
        EXPECT_EQ(w.PageChart(2)->GradientEnd(), QColor(0x12, 0x34, 0x56));
        EXPECT_EQ(w.PageChart(0)->LegendColour(), QColor(0xAB, 0xCD, 0xEF));
        EXPECT_FALSE(w.PageChart(0)->LegendVisible());
        EXPECT_EQ(ProgramSettings.Labels, stored.Values.Labels);
        // The page 0 switch must reach the label series of the first cluster's first two series.
        EXPECT_TRUE(w.Clusters()[0]->Series[0].LabelSeries->Active());
        EXPECT_TRUE(w.Clusters()[0]->Series[1].LabelSeries->Active());
        const QFont title = w.PageChart(3)->TitleFont();
        EXPECT_EQ(title.family(), face);
        EXPECT_EQ(title.pointSize(), 20);
        EXPECT_FALSE(title.bold());
        EXPECT_TRUE(title.italic());
        EXPECT_TRUE(title.underline());
        EXPECT_EQ(Find<QListWidget>(&w, "lsFonts")->currentItem()->text(), face);
        EXPECT_EQ(Find<QComboBox>(&w, "cbFontSize")->currentText(), QStringLiteral("20"));
        EXPECT_TRUE(Find<QCheckBox>(&w, "cbItalic")->isChecked());
        EXPECT_TRUE(Find<QCheckBox>(&w, "cbUnderline")->isChecked());
        EXPECT_FALSE(Find<QCheckBox>(&w, "cbBold")->isChecked());
      },
      {});
  // The second run shows every choice and must write the same model back.
  EXPECT_EQ(StoredModel(), stored);
  EXPECT_TRUE(folder->prompt.Errors.empty());
}

TEST_F(WindowStateTest, AStoredFaceTheSystemLacksIsKeptUntilTheUserPicksOne) {
  const std::string missing = "No Such Font 123";
  // Guards the test's premise: the face must really be absent from this system.
  ASSERT_FALSE(QFontDatabase::families().contains(QString::fromStdString(missing)));
  StoreChanged([&](TSettingsModel& m) { m.Values.FontName = missing; });
  QString own;
  Run(
      [&](TMain& w) {
        // The face the window really uses is the one the list must select and the chart title must
        // show.
        own = QFontInfo(w.font()).family();
        auto* faces = Find<QListWidget>(&w, "lsFonts");
        ASSERT_NE(faces->currentItem(), nullptr);
        EXPECT_EQ(faces->currentItem()->text(), own);
        // The missing face is not added to the list, which holds just the system's families.
        EXPECT_EQ(faces->count(), QFontDatabase::families().size());
        EXPECT_EQ(w.PageChart(2)->TitleFont().family(), own);
        // Other font changes do not replace the stored face either.
        Find<QCheckBox>(&w, "cbBold")->click();
      },
      {kOptionsPage});
  // The stored name survives, although the list shows another face and the bold click changed the
  // style to 1.
  EXPECT_EQ(StoredModel().Values.FontName, missing);
  EXPECT_EQ(StoredModel().Values.FontStyle, 1);

  // Once the user picks a face, that one is stored.
  QString picked;
  Run(
      [&](TMain& w) {
        auto* faces = Find<QListWidget>(&w, "lsFonts");
        faces->setFocus();
        // Moves to a neighbouring row: Down from row 0, Up from any other row, so the new row
        // always differs from the current one.
        QTest::keyClick(faces, faces->currentRow() == 0 ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_NE(faces->currentItem()->text(), own);
        picked = faces->currentItem()->text();
      },
      {kOptionsPage});
  EXPECT_EQ(StoredModel().Values.FontName, picked.toStdString());
}

}  // namespace

// The charts' look as the user changes it: background and legend colours through the colour
// dialog, the legend and label switches of the chart menu, and the chart font of the Options page.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTest>

#include "colour_dialog_script.h"
#include "mw_test_util.h"
#include "settings/language.h"

using namespace tv;
using namespace tv::test;

namespace {

// The default left colour of each chart's background gradient; white is the default right colour
// and legend colour.
const QColor kDefaultLeft(255, 255, 200);
const QColor kWhite(255, 255, 255);

// Each test opens a main window on a program folder with three clusters and waits until it is on
// screen, so that charts can be snapshotted.
class AppearanceTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    folder = std::make_unique<TProgramFolder>(ThreeClusters());
    window = std::make_unique<TMain>(folder->Options());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  // processEvents lets the page switch take effect before the test reads the charts.
  void OpenPage(int page) {
    Find<QTabWidget>(window.get(), "Pages")->setCurrentIndex(page);
    QApplication::processEvents();
  }
  // Fails the test if the named action is missing, then processes events so that the action's
  // effects are visible.
  void Trigger(const char* action) {
    QAction* a = Find<QAction>(window.get(), action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
    QApplication::processEvents();
  }
  // The background near the chart's left and right edges, below the title.
  std::pair<QColor, QColor> EdgePixels(int page) {
    const QImage image = window->PageChart(page)->Snapshot();
    // The samples sit 4 pixels above the bottom and 2 pixels in from each side, where the gradient
    // is at its ends.
    const int y = image.height() - 4;
    return {image.pixelColor(2, y), image.pixelColor(image.width() - 3, y)};
  }
  bool LabelShown(int cluster, int page) {
    // Clusters are indexed A, B, C as 0, 1, 2. The label shows when the cluster's label series for
    // that page is active.
    return window->Clusters()[size_t(cluster)]->Series[page].LabelSeries->Active();
  }
};

// Within the rounding of a gradient's first and last pixels.
bool Near(const QColor& a, const QColor& b) {
  // Each of red, green and blue may differ by up to 2.
  return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
         std::abs(a.blue() - b.blue()) <= 2;
}

// Prints both colours' names when the check fails.
#define EXPECT_NEAR_COLOUR(a, b) \
  EXPECT_PRED2(Near, a, b) << qPrintable((a).name()) << " " << qPrintable((b).name())

TEST_F(AppearanceTest, BackgroundColoursComeFromTheDialogAndStayOnTheActiveChart) {
  OpenPage(2);
  TChartView* chart = window->PageChart(2);
  auto [left, right] = EdgePixels(2);
  EXPECT_NEAR_COLOUR(left, kDefaultLeft);
  EXPECT_NEAR_COLOUR(right, kWhite);

  // Cancel after moving the bars: nothing changes, not even a pixel.
  const QImage before = chart->Snapshot();
  // The false answer cancels the dialog after choosing a colour. preset records the colour the
  // dialog opened with, here the current left colour.
  auto cancelled = AnswerColourDialog(QColor(10, 120, 200), false);
  Trigger("aPMSetBackgroundSingleColor");
  ASSERT_TRUE(cancelled->shown);
  EXPECT_EQ(cancelled->preset, kDefaultLeft);
  // GradientEnd holds the left colour and GradientStart the right one.
  EXPECT_EQ(chart->GradientEnd(), kDefaultLeft);
  EXPECT_EQ(chart->GradientStart(), kWhite);
  EXPECT_EQ(chart->Snapshot(), before);

  // One plain colour, then a gradient again from the left colour, then the right one.
  auto single = AnswerColourDialog(QColor(10, 120, 200));
  Trigger("aPMSetBackgroundSingleColor");
  ASSERT_TRUE(single->shown);
  // A single colour sets both gradient ends, so the two edges match exactly.
  EXPECT_EQ(chart->GradientEnd(), QColor(10, 120, 200));
  EXPECT_EQ(chart->GradientStart(), QColor(10, 120, 200));
  std::tie(left, right) = EdgePixels(2);
  EXPECT_EQ(left, QColor(10, 120, 200));
  EXPECT_EQ(right, left);

  auto onLeft = AnswerColourDialog(QColor(200, 30, 40));
  Trigger("aPMSetBackgroundColorLeft");
  // The left dialog opens on the current left colour.
  EXPECT_EQ(onLeft->preset, QColor(10, 120, 200));
  std::tie(left, right) = EdgePixels(2);
  EXPECT_NEAR_COLOUR(left, QColor(200, 30, 40));
  EXPECT_NEAR_COLOUR(right, QColor(10, 120, 200));

  auto onRight = AnswerColourDialog(QColor(0, 250, 0));
  Trigger("aPMSetBackgroundColorRight");
  // The right dialog opens on (10, 120, 200), the right colour left by the single-colour step.
  EXPECT_EQ(onRight->preset, QColor(10, 120, 200));
  EXPECT_EQ(chart->GradientEnd(), QColor(200, 30, 40));
  EXPECT_EQ(chart->GradientStart(), QColor(0, 250, 0));

  // The other charts keep their own colours.
  for (int p : {0, 1, 3, 4, 5}) {
    EXPECT_EQ(window->PageChart(p)->GradientEnd(), kDefaultLeft) << p;
    EXPECT_EQ(window->PageChart(p)->GradientStart(), kWhite) << p;
  }
  // No error prompt came up along the way.
  EXPECT_TRUE(folder->prompt.Errors.empty());
}

TEST_F(AppearanceTest, ReturnByDefaultAlsoWhitensTheLegend) {
  OpenPage(0);
  TChartView* chart = window->PageChart(0);
  auto legend = AnswerColourDialog(QColor(90, 80, 70));
  Trigger("aPMSetLegendColor");
  // The legend dialog opens on white, and its cancel button reads "Cancel" in the default
  // language.
  EXPECT_EQ(legend->preset, kWhite);
  EXPECT_EQ(chart->LegendColour(), QColor(90, 80, 70));
  EXPECT_EQ(legend->cancel, QStringLiteral("Cancel"));
  // The dialog speaks the interface's language.
  Find<QComboBox>(window.get(), "cbLanguage")->setCurrentIndex(kLanguageRussian);
  emit Find<QComboBox>(window.get(), "cbLanguage")->activated(kLanguageRussian);
  auto cancelled = AnswerColourDialog(QColor(1, 2, 3), false);
  Trigger("aPMSetLegendColor");
  EXPECT_EQ(cancelled->preset, QColor(90, 80, 70));
  // The cancel button now shows the Russian word.
  EXPECT_EQ(cancelled->cancel, QString::fromUtf8("Отмена"));
  EXPECT_EQ(chart->LegendColour(), QColor(90, 80, 70));
  // A right colour is set so that the reset below has something to undo.
  AnswerColourDialog(QColor(5, 6, 7));
  Trigger("aPMSetBackgroundColorRight");

  // Returning to the default resets both gradient ends and also the legend colour to white.
  Trigger("aPMSetBackgroundColorDef");
  EXPECT_EQ(chart->GradientEnd(), kDefaultLeft);
  EXPECT_EQ(chart->GradientStart(), kWhite);
  EXPECT_EQ(chart->LegendColour(), kWhite);
}

TEST_F(AppearanceTest, ShowLegendOnAGraphPageSwitchesTheOverallLegend) {
  OpenPage(3);
  auto* menu = Find<QMenu>(window.get(), "pmPlotter");
  QAction* showLegend = Find<QAction>(window.get(), "aPMShowLegend");
  // Emitting aboutToShow makes the menu refresh its actions' state, as it does before opening.
  emit menu->aboutToShow();
  EXPECT_TRUE(showLegend->isVisible());
  EXPECT_TRUE(showLegend->isEnabled());
  EXPECT_TRUE(showLegend->isChecked());
  EXPECT_TRUE(window->PageChart(0)->LegendVisible());
  const bool graphLegend = window->PageChart(3)->LegendVisible();

  // On page 3 the action switches the legend of the overall chart on page 0, while page 3's own
  // legend keeps its state.
  Trigger("aPMShowLegend");
  EXPECT_FALSE(window->PageChart(0)->LegendVisible());
  EXPECT_EQ(window->PageChart(3)->LegendVisible(), graphLegend);
  emit menu->aboutToShow();
  EXPECT_FALSE(showLegend->isChecked());

  Trigger("aPMShowLegend");
  EXPECT_TRUE(window->PageChart(0)->LegendVisible());
}

TEST_F(AppearanceTest, ShowLabelsSwitchesOnlyTheActivePageAndLaterClustersFollow) {
  // A on page 1, B on 2, C on 3; every page but the overall one shows labels.
  EXPECT_TRUE(LabelShown(0, 1));
  EXPECT_TRUE(LabelShown(1, 2));
  EXPECT_TRUE(LabelShown(2, 3));
  EXPECT_FALSE(LabelShown(0, 0));
  OpenPage(3);
  auto* menu = Find<QMenu>(window.get(), "pmPlotter");
  QAction* showLabels = Find<QAction>(window.get(), "aPMShowLabels");
  emit menu->aboutToShow();
  EXPECT_TRUE(showLabels->isChecked());

  // Switching labels off on page 3 changes only Labels[3] and C's label there. C's ping line
  // stays, and the labels on pages 1 and 2 stay.
  Trigger("aPMShowLabels");
  EXPECT_FALSE(ProgramSettings.Labels[3]);
  EXPECT_FALSE(LabelShown(2, 3));
  EXPECT_TRUE(window->Clusters()[2]->Series[3].PingSeries->Active());
  EXPECT_TRUE(LabelShown(0, 1));
  EXPECT_TRUE(LabelShown(1, 2));
  // Page 0 keeps labels off, and every other page keeps them on.
  for (int p : {0, 1, 2, 4, 5}) EXPECT_EQ(ProgramSettings.Labels[size_t(p)], p != 0) << p;
  emit menu->aboutToShow();
  EXPECT_FALSE(showLabels->isChecked());

  // A takes page 3 over: its line shows, its label does not.
  TXPCheckTreeView* tree = window->PageTreeView(3);
  // Setting state 2 on A's top-level item, the one with image index 0, puts A on page 3.
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    if (TCustomCheckTreeView::ImageIndex(tree->topLevelItem(i)) == 0)
      tree->SetState(tree->topLevelItem(i), 2);
  }
  ASSERT_TRUE(window->Clusters()[0]->Series[3].Visible);
  EXPECT_TRUE(window->Clusters()[0]->Series[3].PingSeries->Active());
  // A arrives while labels are off, so its label stays hidden.
  EXPECT_FALSE(LabelShown(0, 3));

  // Switching labels back on shows them only for clusters on the page.
  Trigger("aPMShowLabels");
  EXPECT_TRUE(ProgramSettings.Labels[3]);
  EXPECT_TRUE(LabelShown(0, 3));
  EXPECT_FALSE(LabelShown(2, 3));  // C no longer on the page
}

TEST_F(AppearanceTest, FontBoxesReachEveryChartAndEveryLabel) {
  OpenPage(kOptionsPage);
  auto* bold = Find<QCheckBox>(window.get(), "cbBold");
  auto* italic = Find<QCheckBox>(window.get(), "cbItalic");
  auto* underline = Find<QCheckBox>(window.get(), "cbUnderline");
  // Clicking 5 pixels in from the left edge hits the check box itself. FontStyle is a bit set with
  // bold 1, italic 2 and underline 4, so bold and underline give 5.
  QTest::mouseClick(bold, Qt::LeftButton, {}, QPoint(5, bold->height() / 2));
  QTest::mouseClick(underline, Qt::LeftButton, {}, QPoint(5, underline->height() / 2));
  EXPECT_EQ(ProgramSettings.FontStyle, 1 + 4);

  auto* size = Find<QComboBox>(window.get(), "cbFontSize");
  const int sixteen = size->findText(QStringLiteral("16"));
  ASSERT_GE(sixteen, 0);
  size->setCurrentIndex(sixteen);
  // activated is emitted by hand, since setCurrentIndex does not emit it.
  emit size->activated(sixteen);
  EXPECT_EQ(ProgramSettings.FontSize, 16);

  // A face other than the one in use, chosen with the mouse.
  auto* faces = Find<QListWidget>(window.get(), "lsFonts");
  QListWidgetItem* face = nullptr;
  // Picking a face other than the current one guarantees a change. It is scrolled into view so
  // that its rectangle is on screen for the click.
  for (int i = 0; i < faces->count() && !face; ++i) {
    if (faces->item(i) != faces->currentItem()) face = faces->item(i);
  }
  ASSERT_NE(face, nullptr);
  faces->scrollToItem(face);
  QTest::mouseClick(faces->viewport(), Qt::LeftButton, {}, faces->visualItemRect(face).center());
  EXPECT_EQ(ProgramSettings.FontName, face->text().toStdString());

  // Each font must carry the chosen face, size 16, bold and underline, and no italic.
  auto check = [&](const QFont& f, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(f.family(), face->text());
    EXPECT_EQ(f.pointSize(), 16);
    EXPECT_TRUE(f.bold());
    EXPECT_FALSE(f.italic());
    EXPECT_TRUE(f.underline());
  };
  for (int p = 0; p < kPageCount; ++p) {
    TChartView* chart = window->PageChart(p);
    const std::string page = "page " + std::to_string(p);
    check(chart->TitleFont(), page + " title");
    check(chart->LeftAxis().LabelsFont(), page + " left axis");
    check(chart->BottomAxis().LabelsFont(), page + " bottom axis");
    check(chart->LegendFont(), page + " legend");
    for (const auto& c : window->Clusters()) {
      // Each cluster's label series must be a TChartSeries to have a marks font.
      auto* label = dynamic_cast<TChartSeries*>(c->Series[p].LabelSeries.get());
      ASSERT_NE(label, nullptr);
      check(label->MarksFont(), page + " label of " + c->Name);
    }
  }

  // Unticking one style keeps the others.
  italic->click();
  bold->click();
  EXPECT_EQ(ProgramSettings.FontStyle, 2 + 4);
  const QFont title = window->PageChart(4)->TitleFont();
  EXPECT_FALSE(title.bold());
  EXPECT_TRUE(title.italic());
  EXPECT_TRUE(title.underline());
}

TEST(AppearanceStart, AStoredFaceTheSystemLacksGivesTheWindowsFace) {
  // ProgramSettings is global, so it is reset before and after the test.
  ResetProgramSettings();
  // Guards the premise that this face really is absent.
  ASSERT_FALSE(QFontDatabase::families().contains(QStringLiteral("No Such Font 123")));
  ProgramSettings.FontName = "No Such Font 123";
  ProgramSettings.FontStyle = 4;
  TProgramFolder folder(ThreeClusters());
  TMain w(folder.Options());
  // own is the face the window actually resolves to.
  const QString own = QFontInfo(w.font()).family();
  // The charts show the window's face while the stored choice waits for a system that has it.
  EXPECT_EQ(ProgramSettings.FontName, "No Such Font 123");
  for (int p = 0; p < kPageCount; ++p) {
    EXPECT_EQ(w.PageChart(p)->TitleFont().family(), own) << p;
    EXPECT_EQ(w.PageChart(p)->LegendFont().family(), own) << p;
    EXPECT_TRUE(w.PageChart(p)->LegendFont().underline()) << p;
  }
  ResetProgramSettings();
}

}  // namespace

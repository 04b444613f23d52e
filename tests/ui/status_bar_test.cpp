/*
 * Checks TStatusBarPro's layout, repaints, drawing, context menus, hints, clicks, Assign, flipping
 * and action hints. Most tests use the fixture: a 600 px bar with no size grip and three panels of
 * 150, 150 and 50 px. Pixel checks grab the shown bar into an image and probe it with the
 * ui_test_util helpers. Repaint checks go through an event filter that adds up paint regions.
 * Waits for later paints or for a tool tip to hide poll with QTest::qWaitFor up to
 * test::kPatienceMs, and TearDown hides the menu and any tool tip so nothing carries into the next
 * test.
 */
#include "ui/status_bar_pro.h"

#include <gtest/gtest.h>
#include <QHelpEvent>
#include <QPainter>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolTip>

#include "support/patience.h"
#include "ui_test_util.h"

namespace tv {
namespace {

// Records the region of every paint the bar receives.
class PaintRecorder : public QObject {
 public:
  // Union of every paint region seen since a test last reset it; tests clear it to an empty
  // QRegion just before the change they measure.
  QRegion painted;
  int count = 0;
  // Returning false lets the bar still handle the paint, so recording never changes what is drawn.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) {
      painted += static_cast<QPaintEvent*>(e)->region();
      ++count;
    }
    return false;
  }
};

// The main window's bar: "Requests: 0" | "Errors: 0" | status text with pmStatusPanel.
class StatusBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bar_.setObjectName(QStringLiteral("sBar"));
    // Without the grip the last part reaches the bar's right edge, which the layout test relies on
    // before it turns the grip on.
    bar_.SetSizeGrip(false);
    bar_.resize(600, TStatusBarPro::kDefaultHeight);
    // Panel 2 is the only 50 px panel, so its width selects left alignment while the two counters
    // are centred; its text is empty.
    for (auto [text, width] :
         {std::pair{"Requests: 0", 150}, std::pair{"Errors: 0", 150}, std::pair{"", 50}}) {
      TStatusPanelPro& p = bar_.Panels().Add();
      p.SetText(QString::fromLatin1(text));
      p.SetWidth(width);
      p.SetAlignment(width == 50 ? TPanelAlignment::Left : TPanelAlignment::Center);
    }
    menu_.setObjectName(QStringLiteral("pmStatusPanel"));
    menu_.addAction(QStringLiteral("Copy data"));
    // Only panel 2 gets a menu; the context-menu test shows panels 0 and 1 falling back to the
    // bar's menu, which is unset until a test sets one.
    bar_.Panels()[2].SetPopupMenu(&menu_);
    bar_.show();
    // Pixel and hit checks need the bar laid out and exposed; a fatal failure here keeps the test
    // body from running.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar_));
  }
  void TearDown() override {
    menu_.hide();
    QToolTip::hideText();
  }
  // Centre of a panel's part, used as the position of synthetic mouse, context-menu and tool-tip
  // events so each lands inside its panel whatever the widths.
  QPoint In(int panel) const { return bar_.PartRect(panel).center(); }

  TStatusBarPro bar_;
  QMenu menu_;
};

// A bar with no panels still reports one part covering its full width, yet PanelAt finds no panel
// there and returns -1; its height is checked against kDefaultHeight after the resize.
TEST(StatusBarLayout, WithoutPanelsOnePartSpansTheBar) {
  TStatusBarPro bar;
  bar.SetSizeGrip(false);
  bar.resize(300, 19);
  EXPECT_EQ(bar.height(), TStatusBarPro::kDefaultHeight);
  EXPECT_EQ(bar.PartCount(), 1);
  EXPECT_EQ(bar.PartRect(0), QRect(0, 0, 300, 19));
  EXPECT_EQ(bar.PanelAt(QPoint(10, 5)), -1);
}

// Each part starts where the previous one ends: 0, then 0 + 150 = 150, then 150 + 150 = 300, and
// the last part runs to x 599 whether its own width is 50 or 500.
TEST_F(StatusBarTest, PartsAreCumulativeAndTheLastReachesTheRightEdge) {
  EXPECT_EQ(bar_.PartCount(), 3);
  EXPECT_EQ(bar_.PartRect(0), QRect(0, 0, 150, 19));
  EXPECT_EQ(bar_.PartRect(1), QRect(150, 0, 150, 19));
  EXPECT_EQ(bar_.PartRect(2), QRect(300, 0, 300, 19));
  bar_.Panels()[2].SetWidth(500);
  EXPECT_EQ(bar_.PartRect(2).right(), 599);
  bar_.SetSizeGrip(true);  // a resizable window gets the grip; the last part stops at it
  // With the grip the last part ends somewhere between x 561 and 598; the test bounds it instead
  // of fixing the grip's width.
  EXPECT_LT(bar_.PartRect(2).right(), 599);
  EXPECT_GT(bar_.PartRect(2).right(), 560);
  // x 160 lies in part 1's span [150, 300).
  EXPECT_EQ(bar_.PanelAt(QPoint(160, 5)), 1);
}

// Of 130 panels of 3 px, only the first 128 get parts; part 127 starts at 127 * 3 = 381, and part
// 128 is a null rectangle.
TEST(StatusBarLayout, AtMost128Parts) {
  TStatusBarPro bar;
  for (int i = 0; i < 130; ++i) bar.Panels().Add().SetWidth(3);
  EXPECT_EQ(bar.PartCount(), 128);
  EXPECT_TRUE(bar.PartRect(128).isNull());
  EXPECT_EQ(bar.PartRect(127), QRect(381, 0, 3, bar.height()));
}

TEST_F(StatusBarTest, TextChangeRepaintsItsPartAndWidthChangeEverything) {
  PaintRecorder rec;
  bar_.installEventFilter(&rec);
  // The short wait lets paints already pending when the filter was installed arrive before the
  // region is cleared.
  QTest::qWait(30);
  rec.painted = QRegion();
  bar_.Panels()[1].SetText(QStringLiteral("Errors: 3"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !rec.painted.isEmpty(); }, test::kPatienceMs));
  EXPECT_EQ(rec.painted.boundingRect(), bar_.PartRect(1));
  rec.painted = QRegion();
  bar_.Panels()[1].SetText(QStringLiteral("Errors: 3"));  // no change, no paint
  // A fixed wait instead of qWaitFor, since the expectation is that no paint arrives at all.
  QTest::qWait(30);
  EXPECT_TRUE(rec.painted.isEmpty());
  // Narrowing panel 0 from 150 to 120 moves parts 1 and 2 left, so the bounding box of the
  // repainted area is the whole bar.
  bar_.Panels()[0].SetWidth(120);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !rec.painted.isEmpty(); }, test::kPatienceMs));
  EXPECT_EQ(rec.painted.boundingRect(), bar_.rect());
  // The recorder is a local and the bar a fixture member, so the filter is removed before the
  // recorder is destroyed.
  bar_.removeEventFilter(&rec);
}

// A blue 16x16 image and a yellow panel colour give two distinct colours to look for in the grab.
TEST_F(StatusBarTest, RightAlignedPanelDrawsImageAtTheRightAndTextTwoPixelsBefore) {
  QPixmap image(16, 16);
  image.fill(QColor(0, 0, 255));
  bar_.SetImages({image});
  TStatusPanelPro& p = bar_.Panels()[1];
  p.SetAlignment(TPanelAlignment::Right);
  p.SetImageIndex(0);
  p.SetColor(QColor(255, 255, 0));
  const QImage img = bar_.grab().toImage();
  const QRect r = bar_.PanelRect(1);
  // The point three pixels in from the panel's left and one down from its top is checked for the
  // yellow fill.
  EXPECT_TRUE(test::Near(img.pixelColor(r.left() + 3, r.top() + 1), QColor(255, 255, 0), 2))
      << "panel colour";
  // image: its right edge 1 px inside the panel's right; text ink ends before image - 2.
  const QRect imageBox = [&] {
    // Bounding box of every near-blue pixel in the panel, which is where the image was drawn.
    QRect b;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (test::Near(img.pixelColor(x, y), QColor(0, 0, 255), 2)) b |= QRect(x, y, 1, 1);
    return b;
  }();
  // r.left() + r.width() - 1 is the panel's last column, so the image ends one pixel inside it;
  // for example, a panel at x 150 and 146 wide would put the image's right edge at 294.
  EXPECT_EQ(imageBox.right(), r.left() + r.width() - 1 - 1);
  EXPECT_EQ(imageBox.width(), 16);
  const QRect textArea(r.left(), r.top(), imageBox.left() - r.left(), r.height());
  // Ink is any pixel in the area left of the image whose colour differs from the yellow fill by
  // more than 60 in some channel.
  const QRect ink = test::InkBox(img, textArea, QColor(255, 255, 0), 60);
  ASSERT_FALSE(ink.isNull());
  // Together with the next check, this places the end of the text between 2 and 5 px before the
  // image's left edge.
  EXPECT_LE(ink.right(), imageBox.left() - 2);
  EXPECT_GE(ink.right(), imageBox.left() - 5) << "text should end close to the image";
  p.SetImageIndex(5);  // outside the list: no image
  // A fresh grab after the index change shows no blue pixel in the panel.
  EXPECT_EQ(test::CountColour(bar_.grab().toImage(), r, QColor(0, 0, 255), 2), 0);
}

// Context-menu events go straight to panel centres, and which QMenu becomes visible shows which
// menu was chosen.
TEST_F(StatusBarTest, ContextMenuBelongsToThePanelUnderTheMouse) {
  QContextMenuEvent atPanel0(QContextMenuEvent::Mouse, In(0), bar_.mapToGlobal(In(0)));
  QCoreApplication::sendEvent(&bar_, &atPanel0);
  EXPECT_FALSE(menu_.isVisible()) << "panels 0 and 1 offer the bar's menu, which is none";
  QContextMenuEvent atPanel2(QContextMenuEvent::Mouse, In(2), bar_.mapToGlobal(In(2)));
  QCoreApplication::sendEvent(&bar_, &atPanel2);
  EXPECT_TRUE(menu_.isVisible());
  menu_.hide();
  // Once the bar has its own menu, a panel without one shows the bar's menu, and panel 2's stays
  // hidden.
  QMenu barMenu;
  barMenu.addAction(QStringLiteral("bar"));
  bar_.SetPopupMenu(&barMenu);
  QCoreApplication::sendEvent(&bar_, &atPanel0);
  EXPECT_TRUE(barMenu.isVisible());
  EXPECT_FALSE(menu_.isVisible());
  barMenu.hide();
}

// Deleting the menu a panel points to leaves PopupMenu null, and a later context-menu event at
// that panel finds no menu for the point.
TEST_F(StatusBarTest, DestroyedMenuLeavesThePanelWithoutOne) {
  auto* doomed = new QMenu();
  doomed->addAction(QStringLiteral("x"));
  bar_.Panels()[0].SetPopupMenu(doomed);
  delete doomed;
  EXPECT_EQ(bar_.Panels()[0].PopupMenu(), nullptr);
  QContextMenuEvent e(QContextMenuEvent::Mouse, In(0), bar_.mapToGlobal(In(0)));
  QCoreApplication::sendEvent(&bar_, &e);
  EXPECT_EQ(bar_.MenuForPoint(In(0)), nullptr);
}

// Panel 2 has its own hint and the other panels fall back to the bar's tool tip; moving the mouse
// onto another panel hides a hint already shown.
TEST_F(StatusBarTest, HintFollowsTheHoveredPanel) {
  bar_.Panels()[2].SetHint(QStringLiteral("status details"));
  bar_.setToolTip(QStringLiteral("bar hint"));
  QHelpEvent over2(QEvent::ToolTip, In(2), bar_.mapToGlobal(In(2)));
  QCoreApplication::sendEvent(&bar_, &over2);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), QStringLiteral("status details"));
  QTest::mouseMove(&bar_, In(0));
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, test::kPatienceMs))
      << "a hint of another panel stayed up";
  QHelpEvent over0(QEvent::ToolTip, In(0), bar_.mapToGlobal(In(0)));
  QCoreApplication::sendEvent(&bar_, &over0);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("bar hint"));
  // The window's hook may rewrite the hint or suppress it.
  bar_.OnShowHint = [](TStatusBarPro& bar, const QPoint& pos, QString& text, QRect&) {
    text = bar.PanelAt(pos) == 1 ? QStringLiteral("RU1: 3") : QString();
  };
  QHelpEvent over1(QEvent::ToolTip, In(1), bar_.mapToGlobal(In(1)));
  QCoreApplication::sendEvent(&bar_, &over1);
  EXPECT_EQ(QToolTip::text(), QStringLiteral("RU1: 3"));
  QCoreApplication::sendEvent(&bar_, &over2);
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, test::kPatienceMs));
}

// Panel 1's handler takes its click; a click on panel 2, which has no handler, goes to the bar's
// OnClick, and a double click reaches OnDblClick.
TEST_F(StatusBarTest, ClicksGoToThePanelHandlerElseTheBars) {
  QStringList log;
  bar_.Panels()[1].OnClick = [&](TStatusPanelPro& p) { log << QStringLiteral("panel %1").arg(p.Index()); };
  bar_.OnClick = [&](TStatusBarPro&) { log << QStringLiteral("bar"); };
  bar_.OnDblClick = [&](TStatusBarPro&) { log << QStringLiteral("bar dbl"); };
  QTest::mouseClick(&bar_, Qt::LeftButton, {}, In(1));
  QTest::mouseClick(&bar_, Qt::LeftButton, {}, In(2));
  QTest::mouseDClick(&bar_, Qt::LeftButton, {}, In(0));
  // Only the first two entries are fixed in order; the double click's own press and release events
  // may add further entries, so "bar dbl" is only searched for.
  ASSERT_GE(log.size(), 2);
  EXPECT_EQ(log[0], QStringLiteral("panel 1"));
  EXPECT_EQ(log[1], QStringLiteral("bar"));
  EXPECT_TRUE(log.contains(QStringLiteral("bar dbl")));
}

// After Assign, panel 0 holds panel 2's text, width, colour, alignment, bevel, style, hint, image
// index, menu and click handler, but keeps left-to-right reading and a Tag of 0.
TEST_F(StatusBarTest, AssignCopiesAllButReadingDirectionAndTag) {
  TStatusPanelPro& src = bar_.Panels()[2];
  src.SetHint(QStringLiteral("h"));
  src.SetImageIndex(3);
  src.SetBevel(TPanelBevel::Raised);
  src.SetStyle(TPanelStyle::OwnerDraw);
  src.SetColor(QColor(1, 2, 3));
  src.SetBiDiMode(TBiDiMode::RightToLeft);
  src.Tag = 7;
  src.OnClick = [](TStatusPanelPro&) {};
  TStatusPanelPro& dst = bar_.Panels()[0];
  dst.Assign(src);
  EXPECT_EQ(dst.Text(), src.Text());
  // 50 and Left are panel 2's values, not panel 0's 150 and Center, so these checks show they were
  // copied.
  EXPECT_EQ(dst.Width(), 50);
  EXPECT_EQ(dst.Color(), QColor(1, 2, 3));
  EXPECT_EQ(dst.Alignment(), TPanelAlignment::Left);
  EXPECT_EQ(dst.Bevel(), TPanelBevel::Raised);
  EXPECT_EQ(dst.Style(), TPanelStyle::OwnerDraw);
  EXPECT_EQ(dst.Hint(), QStringLiteral("h"));
  EXPECT_EQ(dst.ImageIndex(), 3);
  EXPECT_EQ(dst.PopupMenu(), &menu_);
  EXPECT_TRUE(static_cast<bool>(dst.OnClick));
  EXPECT_EQ(dst.BiDiMode(), TBiDiMode::LeftToRight);
  EXPECT_EQ(dst.Tag, 0);
}

// Flipping reverses the panel order and gives the new first panel the width the others leave free:
// 600 - 150 - 150 = 300.
TEST_F(StatusBarTest, FlipReversesPanelsAndNeverGivesANegativeWidth) {
  bar_.FlipChildren();
  EXPECT_EQ(bar_.Panels()[0].Text(), QString());
  EXPECT_EQ(bar_.Panels()[2].Text(), QStringLiteral("Requests: 0"));
  EXPECT_EQ(bar_.Panels()[0].Width(), 600 - 150 - 150);
  EXPECT_EQ(bar_.Panels()[2].Width(), 150);
  bar_.resize(200, 19);  // narrower than the other panels together
  bar_.FlipChildren();
  // At width 200 the other panels now take 150 + 300, so 200 - 450 would be negative and is held
  // at 0.
  EXPECT_EQ(bar_.Panels()[0].Width(), 0);
}

// This uses its own bar, owned by a plain window: with AutoHint on, a status-tip event sent to the
// window lands in panel 0's text.
TEST_F(StatusBarTest, ActionHintsGoToPanelZeroOrTheSimpleText) {
  QWidget window;
  auto* bar = new TStatusBarPro(&window);
  bar->Panels().Add();
  bar->SetAutoHint(true);
  QStatusTipEvent tip(QStringLiteral("Starts pinging"));
  QCoreApplication::sendEvent(&window, &tip);
  EXPECT_EQ(bar->Panels()[0].Text(), QStringLiteral("Starts pinging"));
  // In simple-panel mode the hint goes to SimpleText; once OnHint is set it receives the hint, and
  // SimpleText keeps its earlier value.
  bar->SetSimplePanel(true);
  bar->ShowActionHint(QStringLiteral("simple"));
  EXPECT_EQ(bar->SimpleText(), QStringLiteral("simple"));
  QString taken;
  bar->OnHint = [&](const QString& t) { taken = t; };
  bar->ShowActionHint(QStringLiteral("taken"));
  EXPECT_EQ(taken, QStringLiteral("taken"));
  EXPECT_EQ(bar->SimpleText(), QStringLiteral("simple"));
}

// The bar also serves as the IStatusPanels interface, and SetPanelText with an index beyond the
// panel count is ignored.
TEST_F(StatusBarTest, EnginePanelsAndOwnerDraw) {
  IStatusPanels& engine = bar_;
  EXPECT_EQ(engine.PanelCount(), 3);
  engine.SetPanelText(2, "RU1: 42 ms");
  engine.SetPanelText(9, "ignored");
  EXPECT_EQ(bar_.Panels()[2].Text(), QStringLiteral("RU1: 42 ms"));
  QRect drawnIn;
  bar_.Panels()[0].SetStyle(TPanelStyle::OwnerDraw);
  // The owner-draw handler runs during the grab, is given the panel's PanelRect, and its green
  // fill shows at the panel's centre.
  bar_.OnDrawPanel = [&](TStatusBarPro&, TStatusPanelPro& p, QPainter& painter, const QRect& r) {
    drawnIn = r;
    painter.fillRect(r, QColor(0, 200, 0));
    EXPECT_EQ(p.Index(), 0);
  };
  const QImage img = bar_.grab().toImage();
  EXPECT_EQ(drawnIn, bar_.PanelRect(0));
  EXPECT_TRUE(test::Near(img.pixelColor(In(0)), QColor(0, 200, 0), 2));
}

}  // namespace
}  // namespace tv

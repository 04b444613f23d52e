/*
 * Drives the colour picker widgets through Qt: it paints them into images and reads pixels, sends
 * mouse, key, wheel and help events, and counts the changed signals with QSignalSpy. Helpers at
 * the top grab a pixel, send a one-notch wheel, fetch a tooltip after hiding any earlier one, and
 * compare colours with exact reals to within half a unit. The tests run from the markers and the
 * slider base through the value and luminance sliders, web-safe snapping, the hue-saturation
 * square, the HSV wheel, the hexagon and the swatch, checking geometry, colour formulas, clamping
 * and which actions report a change.
 */
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "channels.h"
#include "colour/conversions.h"
#include "colour/widgets/color_preview.h"
#include "colour/widgets/hexa_color_picker.h"
#include "colour/widgets/hs_pickers.h"
#include "colour/widgets/qt_colour.h"
#include "colour/widgets/slider_pickers.h"

namespace tv::colour {
namespace {

// Grabs the whole widget into an image, so it is painted at its current size on each call, and
// keeps only the RGB channels of one pixel.
Colour PixelAt(QWidget& w, int x, int y) {
  const QImage image = w.grab().toImage();
  const QRgb px = image.pixel(x, y);
  return RGB(qRed(px), qGreen(px), qBlue(px));
}

void Wheel(QWidget* w, int delta) {
  // The event sits at (5, 5) with a vertical angle delta; 120 is one wheel notch in Qt's units,
  // and a negative delta turns the other way.
  QWheelEvent event(QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))), QPoint(), QPoint(0, delta),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w, &event);
}

QString TooltipAt(QWidget* w, QPoint pos) {
  // Any tooltip left from an earlier call is hidden and waited out, so a visible tooltip
  // afterwards can only come from this help event.
  QToolTip::hideText();
  (void)QTest::qWaitFor([] { return !QToolTip::isVisible(); });
  QHelpEvent help(QEvent::ToolTip, pos, w->mapToGlobal(pos));
  QApplication::sendEvent(w, &help);
  // An empty string means the widget showed no tooltip for this position.
  return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Whether `actual` is a nearest integer to `exact` (either one at a tie).
bool Nearest(int actual, double exact) { return std::fabs(actual - exact) <= 0.5 + 1e-6; }

// Each of R, G and B must be a nearest integer to its exact value.
bool NearestColour(Colour actual, const std::array<double, 3>& exact) {
  return Nearest(GetRValue(actual), exact[0]) && Nearest(GetGValue(actual), exact[1]) &&
         Nearest(GetBValue(actual), exact[2]);
}

std::string Triple(const std::array<double, 3>& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// 51 is 255 / 5, so grid channels are 0, 51, 102, 153, 204 and 255.
bool WebSafeChannels(QRgb px) { return qRed(px) % 51 == 0 && qGreen(px) % 51 == 0 && qBlue(px) % 51 == 0; }

// ---- markers ----

TEST(ColourMarkers, CrossLeavesItsCentreAndCrossCircleItsBands) {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    DrawCrossMarker(p, 20, 20, RGB(0, 0, 0));
  }
  // The centre pixel stays white: the bars of the cross stop short of it.
  EXPECT_EQ(image.pixel(20, 20) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(image.pixel(10, 19) & 0xFFFFFF, 0u);  // left bar
  EXPECT_EQ(image.pixel(19, 10) & 0xFFFFFF, 0u);  // top bar
  image.fill(Qt::white);
  {
    QPainter p(&image);
    DrawCrossCircleMarker(p, 20, 20, RGB(0, 0, 0));
  }
  // Over the 21 by 21 square around the centre, black pixels are counted inside the two bands a
  // cross would cover and everywhere else; the cross-circle must draw a ring and leave both bands
  // blank.
  int ring = 0, band = 0;
  for (int y = 10; y < 31; ++y)
    for (int x = 10; x < 31; ++x) {
      const bool black = (image.pixel(x, y) & 0xFFFFFF) == 0;
      const bool inBand =
          (x >= 14 && x < 26 && y >= 19 && y < 21) || (x >= 19 && x < 21 && y >= 14 && y < 26);
      (inBand ? band : ring) += black;
    }
  EXPECT_GT(ring, 20);
  EXPECT_EQ(band, 0);
}

// ---- slider base and sliders ----

TEST(ColourSlider, TrackRectFollowsLayoutPlacementAndIndicator) {
  TVColorPicker s;
  s.resize(100, 40);
  using T = TTrackBarPicker;
  const struct {
    T::TTrackBarLayout layout;
    T::TSelIndicator indicator;
    bool newStyle;
    T::TSliderPlacement placement;
    TWinRect rect;
  } cases[] = {
      {T::lyHorizontal, T::siArrows, false, T::spBefore, {6, 10, 94, 40}},
      {T::lyHorizontal, T::siArrows, false, T::spAfter, {6, 0, 94, 30}},
      {T::lyHorizontal, T::siArrows, false, T::spBoth, {6, 10, 94, 30}},
      {T::lyHorizontal, T::siArrows, true, T::spBoth, {8, 11, 92, 29}},
      {T::lyHorizontal, T::siRect, false, T::spBoth, {4, 5, 93, 35}},
      {T::lyVertical, T::siArrows, false, T::spBefore, {10, 6, 100, 34}},
      {T::lyVertical, T::siArrows, false, T::spAfter, {0, 6, 90, 34}},
      {T::lyVertical, T::siArrows, true, T::spAfter, {0, 8, 89, 32}},
      {T::lyVertical, T::siArrows, false, T::spBoth, {10, 6, 90, 34}},
      {T::lyVertical, T::siRect, false, T::spAfter, {5, 4, 95, 33}},
  };
  // On this 100 by 40 widget, arrows inset the track 6 pixels at both ends and 10 on each side
  // that carries arrows (8 and 11 for the new style); the rectangle indicator gives 4 and 7 along
  // the track and 5 on both sides across.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.layout) + "/" + std::to_string(c.indicator) + "/" +
                 std::to_string(c.newStyle) + "/" + std::to_string(c.placement));
    s.setLayout(c.layout);
    s.setSelectionIndicator(c.indicator);
    s.setNewArrowStyle(c.newStyle);
    s.setArrowPlacement(c.placement);
    const TWinRect r = s.trackRect();
    EXPECT_EQ((std::array{r.left, r.top, r.right, r.bottom}),
              (std::array{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}));
  }
}

// At width 267, arrowPos is x less the 6-pixel inset, clamped to 0 and to 260, so x = 100 gives 94
// and x = 400 gives 260.
TEST(ColourSlider, MouseMapsToArrowPositionWithClamps) {
  TVColorPicker s;
  s.setLayout(TTrackBarPicker::lyHorizontal);
  s.resize(267, 22);
  QSignalSpy spy(&s, &TTrackBarPicker::changed);
  const struct {
    int x, pos;
  } cases[] = {{0, 0}, {5, 0}, {6, 0}, {100, 94}, {260, 254}, {266, 260}, {400, 260}, {-30, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(c.x, 5));
    EXPECT_EQ(s.arrowPos(), c.pos);
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(c.x, 5));
  }
  // a press and a release report one change each
  EXPECT_EQ(spy.size(), 16);
  spy.clear();
  const int before = s.value();
  // The right button neither moves the value nor emits changed.
  QTest::mousePress(&s, Qt::RightButton, {}, QPoint(40, 5));
  QTest::mouseRelease(&s, Qt::RightButton, {}, QPoint(40, 5));
  EXPECT_EQ(s.value(), before);
  EXPECT_EQ(spy.size(), 0);
}

// Height 267 less two 6-pixel insets leaves 255 pixels, one per value step, with value 255 at the
// top.
TEST(ColourSlider, ValueAndPositionMapBothWays) {
  TVColorPicker s;
  s.resize(22, 267);
  EXPECT_EQ(s.valueToPos(255), 0);
  EXPECT_EQ(s.valueToPos(0), 255);
  EXPECT_EQ(s.posToValue(0), 255);
  EXPECT_EQ(s.posToValue(255), 0);
  EXPECT_EQ(s.posToValue(-40), 255);
  EXPECT_EQ(s.posToValue(400), 0);
  // A 313-pixel track no longer has one pixel per step, so positions are scaled and rounded.
  s.resize(22, 325);
  // (325 - 12) / 255 x 255 ... ties go to the even integer
  EXPECT_EQ(s.valueToPos(0), 313);
  EXPECT_EQ(s.valueToPos(1), std::lround(std::nearbyint(313.0 / 255 * 254)));
  EXPECT_EQ(s.posToValue(313), 0);
  s.resize(22, 267);
  // a click above the inset selects the top of the range
  s.setValue(100);
  // y = 2 lies in the inset above the track and clamps to position 0, which is value 255 on a
  // vertical slider.
  QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(5, 2));
  EXPECT_EQ(s.arrowPos(), 0);
  EXPECT_EQ(s.value(), 255);
}

TEST(ColourSlider, SettersClampAndReportRealChangesOnce) {
  TVColorPicker s;
  QSignalSpy spy(&s, &TTrackBarPicker::changed);
  s.setValue(300);
  EXPECT_EQ(s.value(), 255);
  EXPECT_EQ(spy.size(), 0);  // it was 255 already
  // Hue clamps to 0; with the count of one below, this call reported no change.
  s.setHue(-5);
  EXPECT_EQ(s.hue(), 0);
  s.setValue(-5);
  EXPECT_EQ(s.value(), 0);
  EXPECT_EQ(spy.size(), 1);
  spy.clear();
  // Pure red sets hue 0, saturation 255 and value 255 together and reports a single change, not
  // one per component.
  s.setSelectedColor(RGB(255, 0, 0));
  EXPECT_EQ((std::array{s.hue(), s.saturation(), s.value()}), (std::array{0, 255, 255}));
  EXPECT_EQ(spy.size(), 1);

  // A fresh luminance slider starts at luminance 127 and saturation 255.
  TLColorPicker l;
  EXPECT_EQ(l.luminance(), 127);
  EXPECT_EQ(l.saturation(), 255);
}

// Integer hue and saturation miss some colours by two or three per channel: (250, 240, 10)
// comes back from them as (250, 242, 10) on both sliders.
TEST(ColourSlider, GivesBackTheColourItWasGivenUntilHueOrSaturationChange) {
  TVColorPicker v;
  TLColorPicker l;
  const Colour given = RGB(250, 240, 10);
  for (TColorSliderPicker* s : {static_cast<TColorSliderPicker*>(&v), static_cast<TColorSliderPicker*>(&l)}) {
    SCOPED_TRACE(s == &v ? "value" : "luminance");
    s->setSelectedColor(given);
    // The position that reproduces the given colour; moving to 0 and back must restore the exact
    // colour.
    const int home = s->position();
    s->setPosition(0);
    // Position 0 is black on both sliders.
    EXPECT_EQ(s->selectedColor(), 0);
    s->setPosition(home);
    EXPECT_EQ(Channels(s->selectedColor()), Channels(given));
    // Changing saturation away and back drops the kept colour, so the colour rebuilt from integer
    // hue and saturation shows the two-unit error in green.
    s->setSaturation(s->saturation() - 1);
    s->setSaturation(s->saturation() + 1);
    EXPECT_EQ(Channels(s->selectedColor()), "250,242,10");
  }
}

TEST(ColourSlider, KeysFollowTheLayoutAndCtrlJumpsToTheEnds) {
  TLColorPicker l;
  QSignalSpy spy(&l, &TTrackBarPicker::changed);
  // Ctrl with an arrow jumps to an end of the range; on this vertical slider Up raises luminance.
  QTest::keyClick(&l, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(l.luminance(), 0);
  QTest::keyClick(&l, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(l.luminance(), LuminanceRange);
  QTest::keyClick(&l, Qt::Key_Down);
  EXPECT_EQ(l.luminance(), LuminanceRange - 1);
  EXPECT_EQ(spy.size(), 3);
  // Left belongs to a horizontal slider: a vertical one passes it on
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(&l, &left);
  // Not accepted means the event is left for the parent to handle.
  EXPECT_FALSE(left.isAccepted());
  EXPECT_EQ(l.luminance(), LuminanceRange - 1);
  EXPECT_EQ(spy.size(), 3);
  // the wheel steps once per turn and reports once
  Wheel(&l, 120);
  EXPECT_EQ(l.luminance(), LuminanceRange);
  Wheel(&l, -120);
  EXPECT_EQ(l.luminance(), LuminanceRange - 1);
  // Two wheel notches add two reports to the three from the keys.
  EXPECT_EQ(spy.size(), 5);
}

TEST(ColourSlider, HintShowsTheValueOnceAndNothingWhenSwitchedOff) {
  TVColorPicker s;
  s.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
  s.setValue(200);
  EXPECT_EQ(TooltipAt(&s, QPoint(5, 50)), QStringLiteral("Value: 200"));
  s.setHintFormat("Value: %value (%value)");
  // Only the first '%value' is filled, by the same first-occurrence rule as FormatHintNumber.
  EXPECT_EQ(TooltipAt(&s, QPoint(5, 50)), QStringLiteral("Value: 200 (%value)"));
  s.setShowHint(false);
  // With hints switched off, no tooltip appears at all.
  EXPECT_EQ(TooltipAt(&s, QPoint(5, 50)), QString());
}

TEST(ColourSlider, PaintsGradientArrowsAndNoBevelAtWidthZero) {
  TVColorPicker s;
  s.setHue(120);
  s.setSaturation(200);
  s.setValue(128);
  // the top row of the track holds value 255
  EXPECT_EQ(Channels(PixelAt(s, 3, 6)), Channels(HSVToColor(120, 200, 255)));
  // classic arrow: tip at W - inset - 1 on the arrow's line; grey without focus
  const int p = s.arrowPos() + 6;
  EXPECT_EQ(Channels(PixelAt(s, 22 - 6 - 1, p)), "128,128,128");
  // the new style sits one pixel higher on a vertical slider
  s.setNewArrowStyle(true);
  // The new style uses an 8-pixel inset, so the tip row is the value's position plus 8 less the
  // one-pixel lift, and the row below must not be outline.
  const int q = s.valueToPos(128) + 8 - 1;
  const Colour outline = FromQColor(s.palette().color(QPalette::Dark));
  EXPECT_EQ(Channels(PixelAt(s, 22 - 8 - 1, q)), Channels(outline));
  EXPECT_NE(Channels(PixelAt(s, 22 - 8 - 1, q + 1)), Channels(outline));
  // a single border with bevel width 0 draws nothing around the track
  s.setNewArrowStyle(false);
  s.setBorderStyle(TTrackBarPicker::bsSingle);
  s.setBevelWidth(0);
  const Colour background = FromQColor(s.palette().color(QPalette::Window));
  // Pixel (3, 5) lies just above the track top at 6, where a border would be drawn.
  EXPECT_EQ(Channels(PixelAt(s, 3, 5)), Channels(background));
  s.setBevelWidth(1);
  EXPECT_NE(Channels(PixelAt(s, 3, 5)), Channels(background));
}

TEST(ColourSlider, HorizontalLayoutRunsLeftToRight) {
  // one pixel per luminance step: the track is 255 wide and starts at the inset
  TLColorPicker l;
  l.setLayout(TTrackBarPicker::lyHorizontal);
  l.resize(267, 22);
  l.setHue(0);
  l.setSaturation(255);
  // pure red hue at full saturation: luminance i is (2i, 0, 0) up to half, then
  // (255, 2i - 255, 2i - 255)
  const QImage image = l.grab().toImage();
  for (const int i : {0, 1, 60, 127, 128, 200, 254}) {
    SCOPED_TRACE(i);
    const int r = i <= 127 ? 2 * i : 255, gb = i <= 127 ? 0 : 2 * i - 255;
    const QRgb px = image.pixel(6 + i, 5);
    EXPECT_EQ((std::array{qRed(px), qGreen(px), qBlue(px)}), (std::array{r, gb, gb}));
  }
  l.setLuminance(100);
  // With a 255-pixel track each luminance step is one pixel, so arrowPos equals the luminance.
  EXPECT_EQ(l.arrowPos(), 100);
  // the arrow stands below the track with its tip on the value's column
  const QImage arrow = l.grab().toImage();
  // The tip sits at column 6 + 100 = 106 and row 15; the row above it is not arrow grey.
  EXPECT_EQ(Channels(FromQColor(QColor(arrow.pixel(106, 15)))), "128,128,128");
  EXPECT_NE(Channels(FromQColor(QColor(arrow.pixel(106, 14)))), "128,128,128");

  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int luminance;
  } keys[] = {{Qt::Key_Right, Qt::NoModifier, 101},      {Qt::Key_Left, Qt::NoModifier, 100},
              {Qt::Key_Right, Qt::ControlModifier, 255}, {Qt::Key_Left, Qt::ControlModifier, 0},
              {Qt::Key_Up, Qt::NoModifier, 0},           {Qt::Key_Down, Qt::ControlModifier, 0}};
  // Right raises and Left lowers by one, Ctrl jumps to 255 or 0, and the last two rows only show
  // the value staying at 0.
  for (const auto& k : keys) {
    SCOPED_TRACE(int(k.key));
    QTest::keyClick(&l, k.key, k.modifiers);
    EXPECT_EQ(l.luminance(), k.luminance);
  }
  // Column 6 + 77 is track pixel 77; a click past the right end clamps to 255.
  QTest::mouseClick(&l, Qt::LeftButton, {}, QPoint(6 + 77, 3));
  EXPECT_EQ(l.luminance(), 77);
  QTest::mouseClick(&l, Qt::LeftButton, {}, QPoint(400, 3));
  EXPECT_EQ(l.luminance(), 255);
}

// Web-safe mode: every colour a picker paints or hands out lies on the 51-step grid.
TEST(ColourPickers, WebSafeModeSnapsGradientAndSelection) {
  THSColorPicker square;
  THSVColorPicker wheel;
  TVColorPicker value;
  TLColorPicker luminance;
  // 200 -> 204, 60 -> 51, 30 -> 51: each channel to the nearest of 0, 51, ..., 255
  const Colour given = RGB(200, 60, 30), snapped = RGB(204, 51, 51);
  // The wheel's gradient is the square around a disc of radius r centred at (r, r); only pixels
  // inside the disc are counted, as its corners are not shown.
  const int r = wheel.radius();
  const struct {
    const char* name;
    std::function<void(bool)> setWebSafe;
    std::function<void(Colour)> select;
    std::function<Colour()> selected;
    std::function<const QImage&()> gradient;
    std::function<bool(int, int)> painted;  // the pixels of the gradient that are shown
  } pickers[] = {
      {"square", [&](bool on) { square.setWebSafe(on); }, [&](Colour c) { square.setSelectedColor(c); },
       [&] { return square.selectedColor(); }, [&]() -> const QImage& { return square.gradient(); },
       [](int, int) { return true; }},
      {"wheel", [&](bool on) { wheel.setWebSafe(on); }, [&](Colour c) { wheel.setSelectedColor(c); },
       [&] { return wheel.selectedColor(); }, [&]() -> const QImage& { return wheel.gradient(); },
       [r](int x, int y) { return (x - r) * (x - r) + (y - r) * (y - r) <= r * r; }},
      {"value slider", [&](bool on) { value.setWebSafe(on); }, [&](Colour c) { value.setSelectedColor(c); },
       [&] { return value.selectedColor(); }, [&]() -> const QImage& { return value.gradient(); },
       [](int, int) { return true; }},
      {"luminance slider", [&](bool on) { luminance.setWebSafe(on); },
       [&](Colour c) { luminance.setSelectedColor(c); }, [&] { return luminance.selectedColor(); },
       [&]() -> const QImage& { return luminance.gradient(); }, [](int, int) { return true; }},
  };
  for (const auto& picker : pickers) {
    SCOPED_TRACE(picker.name);
    // Counts the shown gradient pixels that have any channel off the grid.
    auto offGrid = [&] {
      const QImage& g = picker.gradient();
      int n = 0;
      for (int y = 0; y < g.height(); ++y)
        for (int x = 0; x < g.width(); ++x) n += picker.painted(x, y) && !WebSafeChannels(g.pixel(x, y));
      return n;
    };
    picker.select(given);
    // Off-grid pixels must exist before the switch, so a zero count after it shows snapping took
    // place, and switching back must bring them back.
    EXPECT_GT(offGrid(), 0);
    picker.setWebSafe(true);
    EXPECT_EQ(offGrid(), 0);
    // Selecting after the switch snaps the colour the picker hands out as well.
    picker.select(given);
    EXPECT_EQ(Channels(picker.selected()), Channels(snapped));
    picker.setWebSafe(false);
    EXPECT_GT(offGrid(), 0);
  }
}

// ---- hue-saturation square ----

TEST(ColourSquare, SpansEveryHueAndSaturation) {
  THSColorPicker sq;
  sq.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sq));
  sq.setSelectedColor(RGB(255, 0, 0));
  EXPECT_EQ(sq.hueValue(), 0);
  EXPECT_EQ(sq.saturationValue(), 255);
  // Red is hue 0 at full saturation: the top-left corner.
  EXPECT_EQ(sq.markerPoint(), QPoint(0, 0));
  // magenta lies on the square: the next arrow key reads a neighbouring magenta, not blue
  sq.setSelectedColor(RGB(255, 0, 255));
  EXPECT_EQ(sq.hueValue(), 300);
  // At this size the marker's x scales hue over 238 pixels: 300 x 238 / 360 rounds to 198.
  EXPECT_EQ(sq.markerPoint(), QPoint(std::lround(300 * 238 / 360.0), 0));
  sq.repaint();
  // The square is repainted first so the colour read under the moved marker comes from a current
  // image.
  QTest::keyClick(&sq, Qt::Key_Down);
  const THsl hsl = ColorToHSLRange(sq.selectedColor());
  // Hue within 2 of 300 and saturation above 240 show the neighbouring pixel is still magenta, not
  // blue at hue 240.
  EXPECT_NEAR(hsl.h, 300, 2);
  EXPECT_GT(hsl.s, 240);
}

// The square at its own size, pixel for pixel: column i holds hue i x 360 / 239 and row 240 - j
// saturation j x 255 / 240 (both rounded, as the HSL ranges are integers), at half luminance.
TEST(ColourSquare, ColoursFollowHueAcrossAndSaturationUpward) {
  THSColorPicker sq;
  // 240 by 241 gives columns 0 to 239 and rows 0 to 240, hence the divisors 239 and 240.
  sq.resize(240, 241);
  sq.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sq));
  // at luminance one half: chroma s, the middle channel by the hexcone rule, all lifted by
  // (1 - s) / 2
  auto expected = [](int hue, int saturation) {
    // Hue 360 wraps to sector 0, so the rightmost column is red again.
    const double s = saturation / 255.0, h = hue == 360 ? 0 : hue / 60.0;
    const double x = s * (1 - std::fabs(std::fmod(h, 2) - 1)), m = (1 - s) / 2;
    std::array<double, 3> c{};
    // The hue sector decides which channel carries the chroma s and which the middle value x.
    switch (static_cast<int>(h)) {
      case 0:
        c = {s, x, 0};
        break;
      case 1:
        c = {x, s, 0};
        break;
      case 2:
        c = {0, s, x};
        break;
      case 3:
        c = {0, x, s};
        break;
      case 4:
        c = {x, 0, s};
        break;
      default:
        c = {s, 0, x};
        break;
    }
    // Lifted by m and scaled to 0..255: at saturation 0 every channel is 127.5, so 127 and 128
    // both pass.
    for (double& v : c) v = (v + m) * 255;
    return c;
  };
  for (const int i : {0, 40, 80, 119, 160, 200, 239})
    for (const int row : {0, 37, 120, 200, 240}) {
      // Rows count down from the top, so row 240 is saturation 0 and row 0 full saturation.
      const int j = 240 - row;
      const int hue = static_cast<int>(std::nearbyint(i * 360.0 / 239));
      const int saturation = static_cast<int>(std::nearbyint(j * 255.0 / 240));
      SCOPED_TRACE(std::to_string(i) + "," + std::to_string(row));
      const Colour at = sq.colorAtPoint(i, row);
      EXPECT_TRUE(NearestColour(at, expected(hue, saturation)))
          << Channels(at) << " vs " << Triple(expected(hue, saturation));
    }
  // the corners by hand: red at the top on both sides, mid grey along the bottom
  EXPECT_EQ(Channels(sq.colorAtPoint(0, 0)), "255,0,0");
  EXPECT_EQ(Channels(sq.colorAtPoint(239, 0)), "255,0,0");
  // The bottom row has no saturation: mid grey, shown as 128.
  EXPECT_EQ(Channels(sq.colorAtPoint(100, 240)), "128,128,128");
  // a colour puts the marker on its hue and saturation
  const struct {
    Colour colour;
    QPoint marker;
  } markers[] = {
      {RGB(0, 255, 0), {std::lround(120 * 239 / 360.0), 0}},
      {RGB(64, 128, 191), {std::lround(210 * 239 / 360.0), std::lround((255 - 128) * 240 / 255.0)}},
      {RGB(90, 90, 90), {0, 240}}};
  // Marker x is hue x 239 / 360 and y is (255 - saturation) x 240 / 255; (64, 128, 191) has hue
  // 210 and saturation 128, giving (139, 120); grey has neither and sits at the bottom-left.
  for (const auto& m : markers) {
    SCOPED_TRACE(Channels(m.colour));
    sq.setSelectedColor(m.colour);
    EXPECT_EQ(sq.markerPoint(), m.marker);
  }
}

TEST(ColourSquare, ReadsTheDisplayedPixelAndReportsEveryPaint) {
  THSColorPicker sq;
  sq.resize(300, 200);
  sq.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sq));
  // colorAtPoint must agree with the painted pixel across a non-square size.
  for (const QPoint p : {QPoint(10, 10), QPoint(150, 100), QPoint(299, 150), QPoint(77, 3)})
    EXPECT_EQ(Channels(sq.colorAtPoint(p.x(), p.y())), Channels(PixelAt(sq, p.x(), p.y())));
  QSignalSpy spy(&sq, &TCustomPicker::changed);
  // Each repaint emits changed once, so painting alone reports a change.
  sq.repaint();
  sq.repaint();
  EXPECT_EQ(spy.size(), 2);
}

TEST(ColourSquare, RightButtonMovesTheMarkerAndReadsOnRelease) {
  THSColorPicker sq;
  sq.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sq));
  sq.setSelectedColor(RGB(255, 0, 0));
  // The right button moves the marker at once but keeps the selected colour until release.
  QTest::mousePress(&sq, Qt::RightButton, {}, QPoint(120, 120));
  EXPECT_EQ(sq.markerPoint(), QPoint(120, 120));
  EXPECT_EQ(sq.selectedColor(), RGB(255, 0, 0));
  // Focus is taken on press, unless no window is active where the test runs.
  EXPECT_TRUE(sq.hasFocus() || !QApplication::activeWindow());
  QTest::mouseRelease(&sq, Qt::RightButton, {}, QPoint(120, 120));
  // On release the colour under the marker becomes the selection.
  EXPECT_EQ(Channels(sq.selectedColor()), Channels(sq.colorAtPoint(120, 120)));
  // a left drag beyond the edge stays on the square
  QTest::mousePress(&sq, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseMove(&sq, QPoint(-50, 400));
  // Dragging to (-50, 400) clamps the marker to x 0 and y at height less 2.
  EXPECT_EQ(sq.markerPoint(), QPoint(0, sq.height() - 2));
  QTest::mouseRelease(&sq, Qt::LeftButton, {}, QPoint(-50, 400));
  sq.repaint();
  // Ctrl+Left jumps the marker to the left edge.
  QTest::keyClick(&sq, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(sq.markerPoint().x(), 0);
}

// ---- HSV wheel ----

TEST(ColourWheel, ClicksGiveHueAndSaturationFromTheGeometry) {
  THSVColorPicker wheel;
  // A fresh wheel has no selection.
  EXPECT_EQ(wheel.selectedColor(), kColourNone);
  QSignalSpy spy(&wheel, &TCustomPicker::changed);
  // The centre is (102, 102): 50 pixels to the right is hue 360, not 0, with saturation 50 x 255 /
  // 102 by MulDiv.
  QTest::mouseClick(&wheel, Qt::LeftButton, {}, QPoint(102 + 50, 102));
  EXPECT_EQ(wheel.hue(), 360);
  EXPECT_EQ(wheel.saturation(), MulDiv(50, 255, 102));
  EXPECT_NE(wheel.selectedColor(), kColourNone);
  // Fifty pixels above the centre gives hue 90.
  QTest::mouseClick(&wheel, Qt::LeftButton, {}, QPoint(102, 52));
  EXPECT_EQ(wheel.hue(), 90);
  EXPECT_EQ(spy.size(), 4);  // press and release
  // beyond the rim, in the control's corner: nothing
  QTest::mouseClick(&wheel, Qt::LeftButton, {}, QPoint(200, 200));
  EXPECT_EQ(wheel.hue(), 90);
  EXPECT_EQ(spy.size(), 4);
  // a drag outside leaves the marker at the last inside point
  QTest::mousePress(&wheel, Qt::LeftButton, {}, QPoint(102, 80));
  const QPoint inside = wheel.markerPoint();
  // (203, 0) lies outside the disc, so the marker keeps the last inside point, here the one from
  // the press.
  QTest::mouseMove(&wheel, QPoint(203, 0));
  EXPECT_EQ(wheel.markerPoint(), inside);
  QTest::mouseRelease(&wheel, Qt::LeftButton, {}, QPoint(203, 0));
}

TEST(ColourWheel, MarkerKeysAndGradient) {
  THSVColorPicker wheel;
  wheel.setSaturation(255);
  wheel.setHue(0);
  // Hue 0 at full saturation puts the marker on the rim right of centre: 102 + 102 = 204.
  EXPECT_EQ(wheel.markerPoint(), QPoint(204, 102));
  wheel.setSaturation(0);
  EXPECT_EQ(wheel.markerPoint(), QPoint(102, 102));
  wheel.setSaturation(250);
  QSignalSpy spy(&wheel, &TCustomPicker::changed);
  QTest::keyClick(&wheel, Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(wheel.saturation(), 250);
  QTest::keyClick(&wheel, Qt::Key_Up);
  EXPECT_EQ(wheel.saturation(), 251);
  // Right turns hue from 0 to 359, one step back round the circle.
  QTest::keyClick(&wheel, Qt::Key_Right);
  EXPECT_EQ(wheel.hue(), 359);
  // Ctrl+Left moves hue by ten, wrapping 359 to 9.
  QTest::keyClick(&wheel, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(wheel.hue(), 9);
  EXPECT_EQ(spy.size(), 4);
  // With all overlays off, the pixels show the bare gradient.
  wheel.setShowHueLine(false);
  wheel.setShowSaturationCircle(false);
  wheel.setShowSelectionCircle(false);
  // 88 pixels right of centre is hue 360 with saturation 88 x 255 / 102.
  EXPECT_EQ(Channels(PixelAt(wheel, 190, 102)), Channels(HSVToColor(360, MulDiv(88, 255, 102), 255)));
  EXPECT_EQ(Channels(PixelAt(wheel, 102, 10)), Channels(HSVToColor(90, std::lround(92 * 255 / 102.0), 255)));
  const Colour at = wheel.colorAtPoint(102, 10);
  EXPECT_EQ(at, kColourNone);  // the last mouse position is outside the disc
}

TEST(ColourWheel, HintDescribesTheColourUnderTheMouseOnlyInsideTheDisc) {
  THSVColorPicker wheel;
  wheel.resize(204, 204);
  // The '\n\r' pair in the format shows up as a single newline in the tooltip text.
  wheel.setHintFormat("Hex #%hex\n\rRGB[%r, %g, %b]");
  wheel.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wheel));
  // 60 pixels right of centre at full value: red stays 255 and green equals blue.
  EXPECT_EQ(TooltipAt(&wheel, QPoint(102 + 60, 102)),
            QStringLiteral("Hex #%1\nRGB[255, %2, %2]")
                .arg(QString::fromStdString(ColorToHex(HSVToColor(360, MulDiv(60, 255, 102), 255))))
                .arg(GetGValue(HSVToColor(360, MulDiv(60, 255, 102), 255))));
  // the control's corner lies outside the disc: no colour, no hint
  EXPECT_EQ(TooltipAt(&wheel, QPoint(200, 200)), QString());
}

// ---- hexagon ----

TEST(ColourHexagon, LayoutForRadiusAndSize) {
  THexaColorPicker hex;
  hex.setRadius(90);
  EXPECT_EQ(hex.combSize(), 16);
  // At radius 90 the hexagon box is 180 square and starts 11 (R div 8) above the client; the grey
  // row lies below it and the slider to its right.
  EXPECT_EQ(hex.hexRect(), (TWinRect{0, -11, 180, 169}));
  EXPECT_EQ(hex.greyRect(), (TWinRect{0, 165, 214, 201}));
  EXPECT_EQ(hex.sliderRect(), (TWinRect{180, 16, 202, 153}));
  // Resizing to 153 square makes the widget choose radius 66 and cell size 12.
  hex.resize(153, 153);
  hex.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&hex));
  EXPECT_EQ(hex.radius(), 66);
  EXPECT_EQ(hex.combSize(), 12);
  EXPECT_EQ(hex.minimumSize(), QSize(93, 85));
}

// Every colour cell against the closed form of its sector j, ring k and step i: position
// (k corner_j + i (corner_j+1 - corner_j)) / 6 and colour base + (k (colour_j - base) + i (colour_j+1 -
// colour_j)) / 6, with corner_j = cos 30 x 2R x (sin a_j, cos a_j) / 2 for a_j = 90, 30, ..., -210 degrees.
TEST(ColourHexagon, CellsLieAndBlendAsTheirSectorRingAndStepSay) {
  const double pi = std::acos(-1.0);
  const std::array<double, 3> cornerColours[6] = {{1, 0, 1}, {1, 0, 0}, {1, 1, 0},
                                                  {0, 1, 0}, {0, 1, 1}, {0, 0, 1}};
  const struct {
    int radius;
    Colour centre;  // white, or a colour no cell holds, which becomes the centre
  } cases[] = {{90, RGB(255, 255, 255)}, {66, RGB(255, 255, 255)}, {90, RGB(10, 20, 30)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.radius) + " around " + Channels(c.centre));
    THexaColorPicker hex;
    hex.resize(300, 300);
    hex.show();  // a size of its own first, which would set the radius too
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&hex));
    hex.setRadius(c.radius);
    hex.setSelectedColor(c.centre);
    const auto& cells = hex.colorCells();
    // 127 cells: the centre plus six sectors of 21, as rings 1 to 6 hold 1 + 2 + ... + 6 cells.
    ASSERT_EQ(cells.size(), 127u);
    const std::array<double, 3> base = {GetRValue(c.centre) / 255.0, GetGValue(c.centre) / 255.0,
                                        GetBValue(c.centre) / 255.0};
    // m is the hexagon's width across its flats; each corner lies m / 2 from the centre.
    const double m = std::cos(pi / 6) * 2 * c.radius;
    auto corner = [&](int j) {
      const double a = (90 - 60 * (j % 6)) * pi / 180;
      return std::array<double, 2>{m * 0.5 * std::sin(a), m * 0.5 * std::cos(a)};
    };
    EXPECT_EQ(cells[0].x, 0);
    EXPECT_EQ(cells[0].y, 0);
    EXPECT_EQ(cells[0].color, c.centre);
    for (int j = 0; j < 6; ++j)
      for (int k = 1; k <= 6; ++k)
        for (int i = 0; i < k; ++i) {
          // Index is 1 for the centre, then 21 per sector, k(k - 1) / 2 for the inner rings and
          // the step: sector 0, ring 6, step 5 is 1 + 15 + 5 = 21.
          const int index = 1 + 21 * j + k * (k - 1) / 2 + i;
          SCOPED_TRACE("cell " + std::to_string(index));
          const auto p = corner(j), q = corner(j + 1);
          const double x = (k * p[0] + i * (q[0] - p[0])) / 6, y = (k * p[1] + i * (q[1] - p[1])) / 6;
          EXPECT_TRUE(Nearest(cells[index].x, x) && Nearest(cells[index].y, y))
              << cells[index].x << "," << cells[index].y << " vs " << x << "," << y;
          std::array<double, 3> colour{};
          for (int ch = 0; ch < 3; ++ch)
            colour[ch] = 255 * (base[ch] + (k * (cornerColours[j][ch] - base[ch]) +
                                            i * (cornerColours[(j + 1) % 6][ch] - cornerColours[j][ch])) /
                                               6);
          EXPECT_TRUE(NearestColour(cells[index].color, colour))
              << Channels(cells[index].color) << " vs " << Triple(colour);
        }
    // each cell is painted where its centre says: the box's top is R div 8 above the client
    const QImage image = hex.grab().toImage();
    for (const int index : {0, 5, 16, 40, 77, 126}) {
      // Cells are placed relative to the centre; for radius 90, cell 0 is read at (90, 79).
      const QPoint at(cells[index].x + c.radius, cells[index].y + c.radius - c.radius / 8);
      EXPECT_EQ(Channels(FromQColor(QColor(image.pixel(at)))), Channels(cells[index].color)) << index;
    }
  }
  // the grey row with a cell size of 16: white and black at double size at the ends, between
  // them a zig-zag 7 apart across (cos 30 x 8) and 12 apart down (1.5 x 8)
  THexaColorPicker hex;
  hex.setRadius(90);
  const auto& greys = hex.greyCells();
  const std::array<int, 3> expectedGreys[] = {{0, 16, 16},   {1, 48, 12},   {2, 55, 24},
                                              {14, 139, 24}, {15, 146, 12}, {16, 176, 16}};
  for (const auto& [index, x, y] : expectedGreys) {
    EXPECT_EQ(greys[index].x, x) << index;
    EXPECT_EQ(greys[index].y, y) << index;
  }
}

TEST(ColourHexagon, CellsNumbersAndColours) {
  THexaColorPicker hex;
  hex.setRadius(90);
  const auto& cells = hex.colorCells();
  ASSERT_EQ(cells.size(), 127u);
  ASSERT_EQ(hex.greyCells().size(), 17u);
  // navNumber is the keyboard walking order, apart from the cell index: the centre is 64.
  const std::pair<int, int> nav[] = {{0, 64}, {1, 65}, {2, 66}, {3, 78}, {7, 68}, {22, 77}, {126, 57}};
  for (auto [index, number] : nav) EXPECT_EQ(cells[index].navNumber, number) << index;
  EXPECT_EQ(cells[0].color, RGB(255, 255, 255));
  // Cell 7 is sector 0, ring 4, step 0: white moved four sixths toward magenta, so green is 255 x
  // (1 - 4/6) = 85.
  EXPECT_EQ(cells[7].color, RGB(255, 85, 255));
  // the six corners: magenta right, then clockwise on screen
  const Colour corners[] = {RGB(255, 0, 255), RGB(255, 0, 0),   RGB(255, 255, 0),
                            RGB(0, 255, 0),   RGB(0, 255, 255), RGB(0, 0, 255)};
  int found = 0;
  for (const auto& c : cells)
    for (Colour corner : corners) found += c.color == corner;
  EXPECT_EQ(found, 6);
  EXPECT_GT(cells[6].x, 0);  // the magenta corner of sector 0 lies right of the centre
  // Grey cells 1 to 15 step down by 15, from 225 to 15.
  EXPECT_EQ(hex.greyCells()[1].color, RGB(225, 225, 225));
  EXPECT_EQ(hex.greyCells()[15].color, RGB(15, 15, 15));
}

TEST(ColourHexagon, AssigningAColourSelectsOrRebuilds) {
  THexaColorPicker hex;
  hex.setRadius(90);
  QSignalSpy changed(&hex, &THexaColorPicker::changed);
  QSignalSpy intensity(&hex, &THexaColorPicker::intensityChanged);
  hex.setSelectedColor(RGB(255, 255, 255));
  EXPECT_EQ(hex.selectedCell(), -1);  // the large white grey cell
  // the centre cell is outlined too: a white XOR outline over its light neighbours is dark
  auto blackNear = [&] {
    const QImage image = hex.grab().toImage();
    const QPoint c = hex.colorCellCentre(0);
    int n = 0;
    for (int y = c.y() - 9; y <= c.y() + 9; ++y)
      for (int x = c.x() - 9; x <= c.x() + 9; ++x)
        n += image.valid(x, y) &&
             qRed(image.pixel(x, y)) + qGreen(image.pixel(x, y)) + qBlue(image.pixel(x, y)) < 200;
    return n;
  };
  EXPECT_GT(blackNear(), 10);
  // The light grey cell reads -2 in the same numbering that gives -1 for the white end, and no
  // dark outline is left near the centre.
  hex.setSelectedColor(RGB(225, 225, 225));
  EXPECT_EQ(hex.selectedCell(), -2);
  EXPECT_EQ(blackNear(), 0);
  // A colour held by no cell rebuilds the hexagon around it as cell 0, and the selection reads 1.
  hex.setSelectedColor(RGB(10, 20, 30));
  EXPECT_EQ(hex.selectedCell(), 1);
  EXPECT_EQ(hex.colorCells()[0].color, RGB(10, 20, 30));
  // The rebuild leaves intensity at 8 without emitting intensityChanged; changed fired once per
  // assignment, three in all.
  EXPECT_EQ(hex.intensity(), 8);
  EXPECT_EQ(intensity.size(), 0);
  EXPECT_EQ(changed.size(), 3);
}

TEST(ColourHexagon, KeysWalkTheCellsAndStepIntensity) {
  THexaColorPicker hex;
  hex.setRadius(90);
  hex.setSelectedColor(RGB(255, 255, 255));
  hex.setSelectedColor(hex.colorCells()[126].color);  // navigation 57
  const auto selectNav = [&](int n) {
    for (const auto& c : hex.colorCells())
      if (c.navNumber == n) hex.setSelectedColor(c.color);
  };
  // selectNav assigns the colour of the cell with that number; from 127, the end of the walk,
  // Right steps on to grey cell 1.
  selectNav(127);
  QTest::keyClick(&hex, Qt::Key_Right);
  EXPECT_EQ(hex.selectedColor(), RGB(225, 225, 225));  // grey cell 1
  selectNav(1);
  QTest::keyClick(&hex, Qt::Key_Left);
  // Left from number 1 lands on -15, so grey cells take negative numbers in the walk.
  EXPECT_EQ(hex.focusNavNumber(), -15);
  QTest::keyClick(&hex, Qt::Key_Right, Qt::ControlModifier);
  // Ctrl+Right jumps to black and Ctrl+Left to white, the two ends of the grey row.
  EXPECT_EQ(hex.selectedColor(), 0);
  QTest::keyClick(&hex, Qt::Key_Left, Qt::ControlModifier);
  EXPECT_EQ(hex.selectedColor(), RGB(255, 255, 255));

  QSignalSpy intensity(&hex, &THexaColorPicker::intensityChanged);
  QTest::keyClick(&hex, Qt::Key_Up);
  EXPECT_EQ(hex.intensity(), 100);
  hex.setIntensity(98);
  hex.setIntensityIncrement(5);
  // 98 + 5 clamps to 100.
  QTest::keyClick(&hex, Qt::Key_Up);
  EXPECT_EQ(hex.intensity(), 100);
  QTest::keyClick(&hex, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(hex.intensity(), 0);
  Wheel(&hex, 120);
  // Ctrl+Down went to 0, and one wheel notch adds one increment of 5.
  EXPECT_EQ(hex.intensity(), 5);
  EXPECT_EQ(intensity.size(), 5);
}

TEST(ColourHexagon, MouseSelectsCellsAndDragsTheSlider) {
  THexaColorPicker hex;
  hex.resize(204, 206);
  hex.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&hex));
  QSignalSpy changed(&hex, &THexaColorPicker::changed);
  // colorCellCentre gives the widget point of a cell, so the click lands on cell 7.
  QTest::mouseClick(&hex, Qt::LeftButton, {}, hex.colorCellCentre(7));
  EXPECT_EQ(hex.selectedColor(), hex.colorCells()[7].color);
  EXPECT_GE(changed.size(), 1);
  QTest::mouseClick(&hex, Qt::LeftButton, {}, hex.greyCellCentre(3));
  EXPECT_EQ(hex.selectedColor(), hex.greyCells()[3].color);
  const TWinRect slider = hex.sliderRect();
  const int x = slider.left + 4;
  QTest::mousePress(&hex, Qt::LeftButton, {}, QPoint(x, slider.top + 10));
  // Dragging above the slider clamps intensity to 100, and below it to 0.
  QTest::mouseMove(&hex, QPoint(x, slider.top - 30));
  EXPECT_EQ(hex.intensity(), 100);
  QTest::mouseMove(&hex, QPoint(x, slider.bottom + 30));
  EXPECT_EQ(hex.intensity(), 0);
  // beside the column the drag no longer drives it
  QTest::mouseMove(&hex, QPoint(slider.left - 40, slider.top));
  EXPECT_EQ(hex.intensity(), 0);
  QTest::mouseRelease(&hex, Qt::LeftButton, {}, QPoint(slider.left - 40, slider.top));
  // The slider's hint shows the intensity as a percentage.
  EXPECT_EQ(TooltipAt(&hex, QPoint(x, slider.top + 5)), QStringLiteral("Intensity: 0%"));
  hex.setIntensity(100);
  // At intensity 100, the centre cell's hint gives its RGB and its hex with a hash.
  EXPECT_EQ(TooltipAt(&hex, hex.colorCellCentre(0)), QStringLiteral("RGB(255, 255, 255)\nHex: #FFFFFF"));
}

// ---- swatch ----

TEST(ColourSwatch, ReportsRealChangesAndIgnoresBadBlockSizes) {
  TColorPreview swatch;
  QSignalSpy spy(&swatch, &TColorPreview::colorChanged);
  swatch.setColor(RGB(255, 255, 255));
  // No signal: white is what the swatch already holds.
  EXPECT_EQ(spy.size(), 0);
  swatch.setColor(RGB(1, 2, 3));
  EXPECT_EQ(spy.size(), 1);
  swatch.setBlockSize(0);
  swatch.setBlockSize(-3);
  // Zero and negative sizes are ignored, leaving the default of 6.
  EXPECT_EQ(swatch.blockSize(), 6);
}

TEST(ColourSwatch, CheckerboardAndOpenSides) {
  TColorPreview swatch;
  swatch.setColor(kColourNone);
  EXPECT_EQ(Channels(PixelAt(swatch, 3, 3)), "255,255,255");  // the top-left cell is light
  // With 6-pixel blocks, x = 8 lies in the second, grey cell.
  EXPECT_EQ(Channels(PixelAt(swatch, 8, 3)), "192,192,192");
  swatch.setColor(RGB(255, 0, 0));
  swatch.setOpacity(50);
  // Opacity 50 blends half and half: over the 192 grey, red is (255 + 192) / 2 = 223.5, shown as
  // 224, and green and blue are 96.
  EXPECT_EQ(Channels(PixelAt(swatch, 3, 3)), "255,128,128");
  EXPECT_EQ(Channels(PixelAt(swatch, 8, 3)), "224,96,96");
  swatch.setOpacity(2000);  // mixing takes at most 1000: clamped, no error
  swatch.grab();

  // two swatches side by side read as one: no line on their shared edge
  TColorPreview left, right;
  left.setColor(RGB(0, 128, 0));
  right.setColor(RGB(0, 128, 0));
  left.setHideSide(TColorPreview::hsRightSide);
  right.setHideSide(TColorPreview::hsLeftSide);
  // Pixel 67 on the hidden right side shows the colour, not a border line.
  EXPECT_EQ(Channels(PixelAt(left, 67, 16)), "0,128,0");
  EXPECT_EQ(Channels(PixelAt(right, 0, 16)), "0,128,0");
  const Colour shadow = FromQColor(left.palette().color(QPalette::Dark));
  // The sides still shown get the palette's dark shade.
  EXPECT_EQ(Channels(PixelAt(left, 0, 16)), Channels(shadow));
  EXPECT_EQ(Channels(PixelAt(left, 67, 0)), Channels(shadow));
  EXPECT_EQ(Channels(PixelAt(right, 67, 16)), Channels(shadow));
}

}  // namespace
}  // namespace tv::colour

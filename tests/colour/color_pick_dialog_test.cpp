/*
 * Tests the colour-pick form and its modal dialog through Qt Test. The ColourDialogForm fixture
 * shows a TColorPick in a chosen language and start colour, reads its value fields by id and its
 * sliders by object name, then clicks, types or calls its methods. Each test checks that the
 * groups of fields, the track bars and the pickers on every tab agree. Table-driven tests run each
 * picker and third-coordinate slider through the same checks. The eyedropper tests show a second
 * window to sample, one of them with screen reading overridden away. The last test drives
 * TColorPickDialog::Execute from a zero-delay timer and checks what carries over between dialogs.
 */
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

#include "channels.h"

#include "colour/conversions.h"
#include "colour/widgets/color_pick_dialog.h"
#include "colour/widgets/color_pick_form.h"
#include "colour/widgets/color_value_fields.h"
#include "colour/widgets/hexa_color_picker.h"
#include "colour/widgets/hs_pickers.h"
#include "colour/widgets/named_color_box.h"
#include "colour/widgets/slider_pickers.h"
#include "support/patience.h"

namespace tv::colour {
namespace {

using F = TFieldId;

// EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning void; a
// missing child fails the test and comes back as null.
template <typename T = QWidget>
T* Child(QWidget& form, const char* name) {
  T* w = form.findChild<T*>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

Colour PixelOf(QWidget& w, QPoint at) {
  // The widget is rendered with grab(), so the pixel is read from the widget's own painting and
  // not from the screen; alpha is dropped.
  const QRgb px = w.grab().toImage().pixel(at);
  return RGB(qRed(px), qGreen(px), qBlue(px));
}

class ColourDialogForm : public ::testing::Test {
 protected:
  void Open(Colour c, int language = 1) {
    // The language is applied before the colour and show, so captions are in place when the window
    // is first exposed; the wait makes geometry and painting real before any check.
    form.applyLanguage(language);
    form.setStartColour(c);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  }
  // The field's text as it stands, including what was typed into it, without reformatting.
  std::string Text(F id) { return form.fields()->field(id)->text().toStdString(); }
  int Track(const char* name) { return Child<QSlider>(form, name)->value(); }

  // gtest builds the fixture anew for each test, so every test starts with a fresh form.
  TColorPick form;
};

TEST_F(ColourDialogForm, OpensWithEveryGroupFilled) {
  Open(RGB(255, 0, 0));
  EXPECT_EQ(Text(F::elH), "0");
  EXPECT_EQ(Text(F::elS), "100");
  EXPECT_EQ(Text(F::elL), "50");
  EXPECT_EQ(Text(F::elB_), "100");
  EXPECT_EQ(Text(F::elHex), "FF0000");
  form.setResultFormat(4);
  // Format 4 writes the bytes as blue, green, red, so red reads "$0000FF".
  EXPECT_EQ(form.resultText(), QStringLiteral("$0000FF"));
  // the sliders show the colour's third coordinate too
  EXPECT_EQ(form.vPicker()->value(), 255);
  // Luminance is on a 0 to 255 scale: red's (255 + 0) / 2 = 127.5 rounds to 128.
  EXPECT_EQ(form.lPicker()->luminance(), 128);

  form.setStartColour(RGB(255, 255, 255));
  EXPECT_EQ(Text(F::eR) + Text(F::eG) + Text(F::eB), "255255255");
  EXPECT_EQ(Track("tbR") + Track("tbG") + Track("tbB"), 3 * 255);
  EXPECT_EQ(Text(F::elHex), "FFFFFF");
  form.setStartColour(0);
  EXPECT_EQ(form.vPicker()->value(), 0);
  // the hexagon fills its page's height, centred across
  QWidget* page = form.hexaPicker()->parentWidget();
  EXPECT_EQ(form.hexaPicker()->height(), page->height());
  // The width follows the height by 249/257, rounded: a page 514 high gives 498.
  EXPECT_EQ(form.hexaPicker()->width(), std::lround(page->height() * 249.0 / 257));
  // Centred with integer halving of the spare width.
  EXPECT_EQ(form.hexaPicker()->x(), (page->width() - form.hexaPicker()->width()) / 2);
}

TEST_F(ColourDialogForm, OneClickOperations) {
  // The static operations are checked on their own first, then through the buttons of the shown
  // form, starting from black.
  EXPECT_EQ(TColorPick::Lighter(0), RGB(13, 13, 13));
  EXPECT_EQ(TColorPick::Darker(RGB(255, 255, 255)), RGB(242, 242, 242));
  EXPECT_EQ(TColorPick::Inverted(RGB(0, 128, 255)), RGB(255, 127, 0));
  // 47 against 48 and 239 against 240 sit either side of a step of the web-safe rounding, so each
  // channel's flip point is pinned.
  EXPECT_EQ(TColorPick::WebSafeButton(RGB(47, 48, 239)), RGB(0, 51, 204));
  EXPECT_EQ(TColorPick::WebSafeButton(RGB(240, 255, 0)), RGB(255, 255, 0));
  Open(0);
  Child<QToolButton>(form, "sbLighter")->click();
  EXPECT_EQ(form.newColour(), RGB(13, 13, 13));
  EXPECT_EQ(Text(F::eR), "13");
  Child<QToolButton>(form, "sbInvers")->click();
  // Inverting the lightened 13 gives 255 − 13 = 242.
  EXPECT_EQ(form.newColour(), RGB(242, 242, 242));
  Child<QPushButton>(form, "bWebSafe")->click();
  EXPECT_EQ(form.newColour(), RGB(255, 255, 255));
  form.hexaPicker()->setIntensity(40);
  form.findChild<QTabWidget*>(QStringLiteral("pcScheme"))->setCurrentIndex(2);
  // The reset also returns to the first tab and restores intensity 100, even when pressed from
  // another tab.
  Child<QToolButton>(form, "sbHexaReset")->click();
  EXPECT_EQ(form.findChild<QTabWidget*>(QStringLiteral("pcScheme"))->currentIndex(), 0);
  EXPECT_EQ(form.hexaPicker()->intensity(), 100);
}

TEST_F(ColourDialogForm, ResultTextsAndCopy) {
  const char* texts[] = {"255,128,0", "33023", "#FF8000", "0xFF8000", "$0080FF"};
  // The decimal form is R + G·256 + B·65536: 255 + 128·256 = 33023.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(TColorPick::FormatResult(RGB(255, 128, 0), i).toStdString(), texts[i]);
  Open(RGB(255, 128, 0));
  auto* combo = Child<QComboBox>(form, "cbColorResult");
  combo->setCurrentIndex(3);
  // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
  // emits it to stand in for a user's pick.
  emit combo->activated(3);
  EXPECT_EQ(form.resultText(), QStringLiteral("0xFF8000"));
  QGuiApplication::clipboard()->clear();
  Child<QToolButton>(form, "sbCopy")->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0xFF8000"));
  // An out-of-range format falls back to the third entry, the "#RRGGBB" one.
  form.setResultFormat(9);
  EXPECT_EQ(combo->currentIndex(), 2);
}

TEST_F(ColourDialogForm, HubKeepsGroupsInStepWithoutRewritingTheTypedField) {
  Open(RGB(0, 0, 0));
  ColorValueEdit* red = form.fields()->field(F::eR);
  form.activateWindow();
  red->setFocus();
  // Key events need the field to have focus, which only arrives once the window is active.
  ASSERT_TRUE(QTest::qWaitFor([red] { return red->hasFocus(); }, test::kPatienceMs));
  // Ctrl+A selects the whole text, so the typing replaces it; "099" keeps its leading zero while
  // the colour takes red 99.
  QTest::keyClick(red, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(red, QStringLiteral("099"));
  EXPECT_EQ(Text(F::eR), "099");  // the field being typed in keeps its text
  const Colour c = RGB(99, 0, 0);
  EXPECT_EQ(form.newColour(), c);
  TFieldTexts expected;
  // The RGB group is left out, since its red field is the one being typed in and is checked for
  // keeping its own text.
  for (TFieldGroup group : {TFieldGroup::HSL, TFieldGroup::HSB, TFieldGroup::Lab, TFieldGroup::LCh,
                            TFieldGroup::CMYK, TFieldGroup::Hex}) {
    ColourToFieldTexts(group, c, expected);
    for (const TValueFieldDescription& field : GroupFields(group))
      EXPECT_EQ(Text(field.id), expected[static_cast<int>(field.id)]) << field.name;
  }
  // 99 is 0x63, so the hex field reads "630000".
  EXPECT_EQ(Text(F::elHex), "630000");
  EXPECT_EQ(Track("tbR"), 99);
  EXPECT_EQ(form.hexaPicker()->selectedColor(), c);
  EXPECT_EQ(form.hsvPicker()->selectedColor(), c);
  EXPECT_EQ(form.hsPicker()->selectedColor(), c);

  // a track bar moves the colour, and the fields follow
  Child<QSlider>(form, "tbG")->setValue(128);
  EXPECT_EQ(form.newColour(), RGB(99, 128, 0));
  EXPECT_EQ(Text(F::eG), "128");
  // The green of 128 is 0x80 in the hex field.
  EXPECT_EQ(Text(F::elHex), "638000");
  // the luminance slider moves the colour and the square keeps it through a repaint
  form.findChild<QTabWidget*>(QStringLiteral("pcScheme"))->setCurrentIndex(1);
  QApplication::processEvents();
  form.lPicker()->setFocus();
  // Ctrl+Down takes the luminance slider to its bottom, which is black. The repaint that follows
  // must not write the square's own colour back.
  QTest::keyClick(form.lPicker(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(form.newColour(), 0);
  form.hsPicker()->repaint();
  EXPECT_EQ(form.newColour(), 0);
  EXPECT_EQ(Text(F::eR), "0");
}

// Each picker drives the dialog: the swatch takes its colour, the fields, track bars and the
// pickers of the other pages follow, and the picker's partner takes hue and saturation.
TEST_F(ColourDialogForm, PickersDriveTheDialog) {
  Open(RGB(255, 255, 255));
  auto* tabs = Child<QTabWidget>(form, "pcScheme");
  // Set by a case's action and read by its expected colour, so the expected pixel is known only
  // after the action runs.
  Colour squarePixel = 0;
  // Each case names the tab its picker is on, acts once, computes the expected colour after
  // acting, and checks the picker's partner.
  const struct {
    const char* name;
    int page;
    std::function<void()> act;
    std::function<Colour()> expected;
    std::function<void(Colour)> partnerFollows;
  } cases[] = {
      {"hexagon cell", 0,
       [&] {
         // Clicking cell 16's centre leaves the picker reporting 17 as its selected cell, as the
         // partner check expects.
         QTest::mouseClick(form.hexaPicker(), Qt::LeftButton, {}, form.hexaPicker()->colorCellCentre(16));
       },
       [] { return RGB(255, 0, 255); },  // the magenta corner around a white centre
       [&](Colour) { EXPECT_EQ(form.hexaPicker()->selectedCell(), 17); }},
      {"wheel", 2,
       [&] {
         const int r = form.hsvPicker()->radius();
         QTest::mouseClick(form.hsvPicker(), Qt::LeftButton, {}, QPoint(r + 64, r));
       },
       // right of the centre: hue 360, saturation 64 x 255 / r; at value 255 the other two
       // channels are 255 - saturation
       [&] {
         // With a radius of 128, s = round(64 · 255 / 128) = 128, so the expected colour is (255,
         // 127, 127).
         const int s = static_cast<int>(std::lround(64 * 255.0 / form.hsvPicker()->radius()));
         return RGB(255, 255 - s, 255 - s);
       },
       [&](Colour) {
         EXPECT_EQ(form.vPicker()->hue(), 360);
         EXPECT_EQ(form.vPicker()->saturation(), form.hsvPicker()->saturation());
         EXPECT_EQ(form.vPicker()->value(), 255);
       }},
      {"value slider", 2, [&] { QTest::keyClick(form.vPicker(), Qt::Key_Down, Qt::ControlModifier); },
       [] { return RGB(0, 0, 0); },
       [&](Colour) {
         EXPECT_EQ(form.hsvPicker()->value(), 0);
         EXPECT_EQ(form.hsvPicker()->hue(), 0);
       }},
      {"square", 1,
       [&] {
         // The pixel is read before the click, since the marker is painted over that point
         // afterwards.
         squarePixel = PixelOf(*form.hsPicker(), QPoint(128, 64));
         QTest::mouseClick(form.hsPicker(), Qt::LeftButton, {}, QPoint(128, 64));
       },
       [&] { return squarePixel; },  // the colour shown under the pointer
       [&](Colour c) {
         const THsl hsl = ColorToHSLRange(c);
         EXPECT_EQ(
             (std::array{form.lPicker()->hue(), form.lPicker()->saturation(), form.lPicker()->luminance()}),
             (std::array{hsl.h, hsl.s, hsl.l}));
         // The marker stays where it was clicked instead of moving to where the picked colour
         // would map.
         EXPECT_EQ(form.hsPicker()->markerPoint(), QPoint(128, 64));
       }},
      {"square key", 1,
       [&] {
         form.hsPicker()->repaint();  // keys move from where the marker was last drawn
         const QPoint next = form.hsPicker()->markerPoint() + QPoint(10, 0);
         squarePixel = PixelOf(*form.hsPicker(), next);  // clear of the marker's bars
         QTest::keyClick(form.hsPicker(), Qt::Key_Right, Qt::ControlModifier);
         EXPECT_EQ(form.hsPicker()->markerPoint(), next);
       },
       [&] { return squarePixel; },
       [&](Colour c) { EXPECT_EQ(form.lPicker()->luminance(), ColorToHSLRange(c).l); }},
  };
  // Each case restarts from white on its own page; processEvents lets the tab switch lay out and
  // paint before acting.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    form.setStartColour(RGB(255, 255, 255));
    tabs->setCurrentIndex(c.page);
    QApplication::processEvents();
    c.act();
    const Colour expected = c.expected();
    EXPECT_EQ(Channels(form.newColour()), Channels(expected));
    EXPECT_EQ(Text(F::eR) + "," + Text(F::eG) + "," + Text(F::eB), Channels(expected));
    EXPECT_EQ(Text(F::elHex), ColorToHex(expected));
    EXPECT_EQ(Track("tbG"), GetGValue(expected));
    // The acting picker's page is skipped in each of these checks; its own state is checked by the
    // case's partner check.
    if (c.page != 0) {
      EXPECT_EQ(Channels(form.hexaPicker()->selectedColor()), Channels(expected));
    }
    if (c.page != 1) {
      EXPECT_EQ(Channels(form.hsPicker()->selectedColor()), Channels(expected));
    }
    if (c.page != 2) {
      EXPECT_EQ(
          (std::array{form.hsvPicker()->hue(), form.hsvPicker()->saturation(), form.hsvPicker()->value()}),
          (std::array{GetHSVHue(expected), GetHSVSaturation(expected), GetHSVValue(expected)}));
    }
    c.partnerFollows(expected);
    // a repaint of any picker changes nothing
    for (QWidget* w : std::initializer_list<QWidget*>{form.hexaPicker(), form.hsPicker(), form.lPicker(),
                                                      form.hsvPicker(), form.vPicker()})
      w->repaint();
    // Repaints must leave the colour where the action put it.
    EXPECT_EQ(Channels(form.newColour()), Channels(expected));
  }
}

// The third-coordinate sliders beside the square and the wheel: moving one to an end and back
// must give the colour it started from, and the two-dimensional picker must keep its hue and
// saturation meanwhile, even where the colour passes through black, white or grey.
TEST_F(ColourDialogForm, ThirdCoordinateSlidersComeBackToTheColourTheyLeft) {
  struct TPage {
    const char* name;
    int index;
    TColorSliderPicker* slider;
    std::function<std::pair<int, int>()> hueSaturation;
  };
  const TPage pages[] = {
      {"HSL Color", 1, form.lPicker(),
       [this] {
         return std::pair{form.hsPicker()->hueValue(), form.hsPicker()->saturationValue()};
       }},
      {"HSB Color", 2, form.vPicker(),
       [this] {
         return std::pair{form.hsvPicker()->hue(), form.hsvPicker()->saturation()};
       }},
  };
  // (250, 196, 200) has luminance 223 and (223, 100, 50) value 223: positions a slider with
  // fewer pixels than values cannot reach by mouse
  const Colour colours[] = {RGB(200, 60, 30),   RGB(250, 240, 10),  RGB(90, 200, 120),  RGB(10, 20, 30),
                            RGB(240, 250, 245), RGB(128, 128, 128), RGB(250, 196, 200), RGB(223, 100, 50)};
  Open(colours[0]);
  auto* tabs = Child<QTabWidget>(form, "pcScheme");
  // keys: Ctrl to the nearer end, then single steps; the mouse: straight to the point
  auto byKeys = [](TColorSliderPicker* s, int target) {
    if (target == 0 || target == 1) QTest::keyClick(s, Qt::Key_Down, Qt::ControlModifier);
    if (target == 255 || target == 254) QTest::keyClick(s, Qt::Key_Up, Qt::ControlModifier);
    while (s->position() < target) QTest::keyClick(s, Qt::Key_Up);
    while (s->position() > target) QTest::keyClick(s, Qt::Key_Down);
  };
  auto byMouse = [](TColorSliderPicker* s, int target) {
    // The ends are pressed 20 pixels beyond the slider, below for 0 and above for 255, so the
    // press lands outside; points between are mapped through inset and valueToPos.
    const int y = target == 0 ? s->height() + 20 : target == 255 ? -20 : s->inset() + s->valueToPos(target);
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(5, y));
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(5, y));
  };
  const std::pair<const char*, std::function<void(TColorSliderPicker*, int)>> means[] = {{"keys", byKeys},
                                                                                         {"mouse", byMouse}};
  for (const TPage& page : pages) {
    tabs->setCurrentIndex(page.index);
    QApplication::processEvents();
    // A slider sticking out of its page would have ends the mouse cases could not press.
    ASSERT_TRUE(page.slider->parentWidget()->rect().contains(page.slider->geometry())) << page.name;
    for (const Colour start : colours) {
      for (const auto& [how, move] : means) {
        SCOPED_TRACE(std::string(page.name) + " " + Channels(start) + " by " + how);
        form.setStartColour(start);
        QApplication::processEvents();
        // Home and the partner's hue and saturation are taken after the start colour settles, as
        // the values every trip must return to.
        const int home = page.slider->position();
        const auto hueSaturation = page.hueSaturation();
        for (const int end : {0, 255, 1, 254}) {
          SCOPED_TRACE("via " + std::to_string(end));
          move(page.slider, end);
          EXPECT_EQ(page.slider->position(), end);
          page.slider->repaint();
          form.hsPicker()->repaint();
          form.hsvPicker()->repaint();
          move(page.slider, home);
          ASSERT_EQ(page.slider->position(), home);
          const Colour back = form.newColour();
          // The largest channel difference may be 1, allowing for rounding through the
          // conversions.
          const int worst = std::max({std::abs(GetRValue(back) - GetRValue(start)),
                                      std::abs(GetGValue(back) - GetGValue(start)),
                                      std::abs(GetBValue(back) - GetBValue(start))});
          EXPECT_LE(worst, 1) << Channels(back);
          // The picker beside the slider must keep its hue and saturation even after passing
          // through black or white, where they are undefined.
          EXPECT_EQ(page.hueSaturation(), hueSaturation);
        }
      }
    }
  }
}

TEST_F(ColourDialogForm, LanguageCaptionsAndNamedColours) {
  // Language 1 gives the English captions checked here and 0 the Russian ones; the named-colour
  // buttons show only in Russian.
  Open(RGB(255, 0, 0), 1);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Color"));
  EXPECT_EQ(Child<QPushButton>(form, "bCancel")->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(Child<QLabel>(form, "lResultFormat")->text(), QStringLiteral("Result:"));
  EXPECT_EQ(Child<QToolButton>(form, "sbInvers")->toolTip(), QStringLiteral("Invers"));
  EXPECT_FALSE(Child(form, "sbNamedColorRUS")->isVisible());
  EXPECT_FALSE(Child(form, "sbNamedColorENG")->isVisible());

  form.applyLanguage(0);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Цвет"));
  EXPECT_EQ(Child<QLabel>(form, "lResultFormat")->text(), QStringLiteral("Результат:"));
  EXPECT_TRUE(Child(form, "sbNamedColorRUS")->isVisible());
  auto* box = Child<NamedColorBox>(form, "cbNamedColors");
  const int red = box->findText(QStringLiteral("Красный"));
  ASSERT_GE(red, 0);
  box->setCurrentIndex(red);
  emit box->activated(red);
  EXPECT_EQ(form.newColour(), RGB(255, 0, 0));
  // The button switches the list to English names without changing the colour, and then its
  // English partner shows in its place.
  Child<QToolButton>(form, "sbNamedColorRUS")->click();
  EXPECT_EQ(box->currentText(), QStringLiteral("Red"));
  EXPECT_EQ(form.newColour(), RGB(255, 0, 0));
  EXPECT_TRUE(Child(form, "sbNamedColorENG")->isVisible());
  EXPECT_FALSE(Child(form, "sbNamedColorRUS")->isVisible());
  // the nearest named colour becomes the dialog's colour
  form.setStartColour(RGB(250, 2, 2));
  Child<QToolButton>(form, "sbFindColorName")->click();
  // Compared with the box's selection, so the test does not depend on the table of names.
  EXPECT_EQ(form.newColour(), box->selectedColour());
}

TEST_F(ColourDialogForm, EyedropperReadsThePixelAndPickersCatchUpOnRelease) {
  QWidget target;
  target.setAutoFillBackground(true);
  QPalette palette = target.palette();
  palette.setColor(QPalette::Window, QColor(200, 10, 20));
  target.setPalette(palette);
  // Placed so the drag reads the target's pixel and not the dialog's.
  target.setGeometry(10, 530, 60, 60);  // clear of the dialog, centred on the screen
  target.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  Open(RGB(0, 0, 255));
  auto* pipette = Child<QToolButton>(form, "sbPipetka");
  QTest::mousePress(pipette, Qt::LeftButton, {}, QPoint(5, 5));
  // With the button held over the target, the colour and fields follow the pixel at once, while
  // the pickers wait for the release.
  QTest::mouseMove(pipette, pipette->mapFromGlobal(target.mapToGlobal(QPoint(30, 30))));
  EXPECT_EQ(form.newColour(), RGB(200, 10, 20));
  EXPECT_EQ(Text(F::eR), "200");
  EXPECT_EQ(form.hexaPicker()->selectedColor(), RGB(0, 0, 255));  // still waiting
  QTest::mouseRelease(pipette, Qt::LeftButton, {},
                      pipette->mapFromGlobal(target.mapToGlobal(QPoint(30, 30))));
  EXPECT_EQ(form.hexaPicker()->selectedColor(), RGB(200, 10, 20));
  EXPECT_EQ(form.hsvPicker()->hue(), GetHSVHue(RGB(200, 10, 20)));
  EXPECT_EQ(form.hsvPicker()->saturation(), GetHSVSaturation(RGB(200, 10, 20)));
  // After the release no override cursor is left.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Closed in the middle of a drag, the dialog gives the cursor back.
  QTest::mousePress(pipette, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  // Rejecting during the press must also remove the override cursor.
  form.reject();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Where the platform keeps the screen to itself (Wayland), the other windows' places on the
// screen are unknown too: the eyedropper reads the dialog's own pixels and nothing else.
TEST(ColourDialogEyedropper, WithoutScreenPixelsReadsOnlyTheDialog) {
  class TNoScreenPick : public TColorPick {
   protected:
    // An empty image stands for a platform that gives no screen pixels.
    QImage grabScreenPixel(const QPoint&) const override { return {}; }
  };
  TNoScreenPick form;
  form.applyLanguage(1);
  form.setStartColour(RGB(0, 0, 255));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // another window of the program just left of the dialog
  QWidget target;
  target.setAutoFillBackground(true);
  QPalette palette = target.palette();
  palette.setColor(QPalette::Window, QColor(200, 10, 20));
  target.setPalette(palette);
  // 70 pixels left of the dialog, so a point at -40 falls over this window.
  target.setGeometry(form.geometry().left() - 70, form.geometry().top() + 10, 60, 60);
  target.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
  auto* pipette = Child<QToolButton>(form, "sbPipetka");
  auto* current = Child(form, "pvCurrentColor");
  auto moveTo = [&](QPoint inDialog) { QTest::mouseMove(pipette, pipette->mapFrom(&form, inDialog)); };
  QTest::mousePress(pipette, Qt::LeftButton, {}, QPoint(5, 5));
  // Lightening during the press makes the new colour differ from the current one, so a read of the
  // current swatch shows as a change.
  Child<QToolButton>(form, "sbLighter")->click();  // the new colour moves off the current one
  const Colour lighter = form.newColour();
  // outside the dialog, over the other window: nothing readable, the colour stays
  moveTo(QPoint(-40, 40));
  EXPECT_EQ(Channels(form.newColour()), Channels(lighter));
  // Over the current-colour swatch the pixel is read from the dialog's own painting: the start
  // colour, blue.
  moveTo(current->mapTo(&form, current->rect().center()));
  EXPECT_EQ(Channels(form.newColour()), Channels(RGB(0, 0, 255)));
  QTest::mouseRelease(pipette, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(form.hexaPicker()->selectedColor(), RGB(0, 0, 255));
}

// Drives the modal dialog: `act` runs once the dialog is up.
template <typename Act>
bool ExecuteWith(TColorPickDialog& dialog, int language, Act act) {
  // The zero-delay timer fires once Execute's modal loop runs, when the form is the active modal
  // widget. ASSERT inside the lambda only returns from the lambda.
  QTimer::singleShot(0, [act] {
    auto* form = qobject_cast<TColorPick*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    act(*form);
  });
  return dialog.Execute(language);
}

TEST(ColourDialog, OkCancelEscapeAndCarriedOverValues) {
  {
    TColorPickDialog dialog;
    EXPECT_EQ(dialog.Color, 0x00FF00FF);
    EXPECT_EQ(dialog.ResultFormat, 2);
    dialog.Color = RGB(10, 20, 30);
    dialog.ResultFormat = 4;
    EXPECT_TRUE(ExecuteWith(dialog, 1, [](TColorPick& form) {
      // (10, 20, 30) written blue first in hex: 30 is 1E, 20 is 14 and 10 is 0A.
      EXPECT_EQ(form.resultText(), QStringLiteral("$1E140A"));
      form.findChild<QToolButton*>(QStringLiteral("sbLighter"))->click();
      form.findChild<QPushButton*>(QStringLiteral("bOK"))->click();
    }));
    EXPECT_EQ(dialog.Color, TColorPick::Lighter(RGB(10, 20, 30)));
    EXPECT_EQ(dialog.ResultFormat, 4);
  }
  // The accepted colour outlives the dialog in a static that LastColor reads.
  EXPECT_EQ(TColorPickDialog::LastColor(), TColorPick::Lighter(RGB(10, 20, 30)));
  {
    TColorPickDialog dialog;
    // A new dialog opens with the result format the last accepted one left.
    EXPECT_EQ(dialog.ResultFormat, 4);
    dialog.Color = RGB(1, 2, 3);
    EXPECT_FALSE(ExecuteWith(dialog, 0, [](TColorPick& form) {
      form.findChild<QToolButton*>(QStringLiteral("sbDarker"))->click();
      form.findChild<QPushButton*>(QStringLiteral("bCancel"))->click();
    }));
    // Cancel leaves Color as it was set, despite the Darker click.
    EXPECT_EQ(dialog.Color, RGB(1, 2, 3));
    dialog.ResultFormat = 200;  // out of range: opens as "Hex"
    EXPECT_FALSE(ExecuteWith(dialog, 1, [](TColorPick& form) {
      EXPECT_EQ(form.resultFormat(), 2);
      QTest::keyClick(&form, Qt::Key_Escape);
    }));
    // Enter presses OK
    EXPECT_TRUE(ExecuteWith(dialog, 1, [](TColorPick& form) { QTest::keyClick(&form, Qt::Key_Return); }));
    EXPECT_EQ(dialog.ResultFormat, 2);
    // a system colour or stray high bits never reach the conversions
    dialog.Color = static_cast<Colour>(0x80000005);
    EXPECT_TRUE(ExecuteWith(dialog, 1, [](TColorPick& form) { form.accept(); }));
    EXPECT_EQ(dialog.Color, ResolveSystemColour(static_cast<Colour>(0x80000005)));
  }
  // Only the accepted runs update the static, so it holds the 2 of the last one.
  EXPECT_EQ(TColorPickDialog::LastResultFormat(), 2);
}

}  // namespace
}  // namespace tv::colour

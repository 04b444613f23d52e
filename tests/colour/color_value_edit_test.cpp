/*
 * Drives the colour value fields and the named colour box with real Qt input events, then checks
 * what each field shows and how many colourEdited signals it emits. A fixture places a
 * ColorValueFields inside a shown top-level window and records colourEdited with a QSignalSpy.
 * Tests count conversions by the spy's size and read the newest emitted colour as a channel
 * string. A typical test sets a start colour with showColour, clears the spy, focuses one field,
 * then sends key presses, releases, wheel events, pastes or input-method commits. The last test
 * checks the named colour box on its own, without the fixture.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

#include "channels.h"
#include "colour/conversions.h"
#include "colour/widgets/color_value_fields.h"
#include "colour/widgets/named_color_box.h"
#include "support/patience.h"

namespace tv::colour {
namespace {

using F = TFieldId;

class ColourFieldsWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window is the parent, so it deletes the fields; the spy is created before show(), so
    // anything emitted while showing is counted unless a test clears it.
    fields = new ColorValueFields(&window);
    spy = std::make_unique<QSignalSpy>(fields, &ColorValueFields::colourEdited);
    window.show();
    window.activateWindow();
    // Focus and key events below need an exposed window; the ASSERT stops the test here instead of
    // letting every later expectation fail.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Activates the window before setFocus, because focus only lands in the active window. It waits
  // up to test::kPatienceMs. If focus never arrives it records a failure but still returns the
  // edit.
  ColorValueEdit* Focus(F id) {
    ColorValueEdit* edit = fields->field(id);
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->hasFocus(); }, test::kPatienceMs));
    return edit;
  }

  // Replaces the field's text by typing over a full selection.
  void TypeOver(ColorValueEdit* edit, const char* keys) {
    // Ctrl+A selects everything so the typed keys replace the text. Each keyClick is a press plus
    // a release, so a field that converts on release can emit once per typed key.
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromUtf8(keys));
  }

  // Returns "none" when nothing was emitted. Otherwise it formats the first argument of the newest
  // signal, for example "77,20,30".
  std::string LastColour() const {
    if (spy->isEmpty()) return "none";
    return Channels(spy->last().at(0).value<Colour>());
  }

  // Members are destroyed in reverse order: the spy goes first, then the window, which takes the
  // fields with it.
  QWidget window;
  ColorValueFields* fields = nullptr;
  std::unique_ptr<QSignalSpy> spy;
};

TEST_F(ColourFieldsWidget, FieldsCarryTheirNamesHintsAndLengths) {
  // Each field is looked up by object name from the description table, so a described field that
  // is missing, or that has another tooltip or length, fails under its own name.
  for (const TValueFieldDescription& description : ValueFieldDescriptions()) {
    SCOPED_TRACE(description.name);
    auto* edit = window.findChild<ColorValueEdit*>(QString::fromLatin1(description.name));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toolTip(), QString::fromLatin1(description.hint));
    EXPECT_EQ(edit->maxLength(), description.maxLength);
    EXPECT_FALSE(edit->acceptDrops());
  }
}

// The conversions column counts emissions while typing. For example, "400" in hue emits for "4",
// for "40" and for "400", which is clamped to "360"; that is three emissions giving 255,1,1. In
// "4x2" the x is dropped, so only two emissions happen.
TEST_F(ColourFieldsWidget, TypingClampsAndConverts) {
  const struct {
    const char* what;
    Colour start;
    F field;
    const char* keys;
    const char* text;
    int conversions;
    const char* colour;
  } cases[] = {
      // one conversion per key whose release leaves a new text that parses
      {"hue above 360", RGB(0, 255, 0), F::elH, "400", "360", 3, "255,1,1"},
      {"red channel", RGB(10, 20, 30), F::eR, "77", "77", 2, "77,20,30"},
      {"letters are dropped", RGB(10, 20, 30), F::eR, "4x2", "42", 2, "42,20,30"},
      {"hex fills red first", 0, F::elHex, "F", "F", 1, "15,0,0"},
      {"hex in lower case", 0, F::elHex, "ff8", "FF8", 3, "255,8,0"},
      {"CMYK key", RGB(255, 255, 255), F::elK, "100", "100", 3, "0,0,0"},
      {"negative a: the lone minus waits", RGB(128, 128, 128), F::elCIEa, "-5", "-5", 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the spy after showColour leaves only the typing's signals in the count.
    fields->showColour(c.start);
    spy->clear();
    ColorValueEdit* edit = Focus(c.field);
    EXPECT_NO_THROW(TypeOver(edit, c.keys));
    EXPECT_EQ(edit->text().toStdString(), c.text);
    EXPECT_EQ(spy->size(), c.conversions);
    // A null expected colour skips the colour check; the "-5" case is checked after the loop.
    if (c.colour) {
      EXPECT_EQ(LastColour(), c.colour);
    }
  }
  // the last case's "-5" took L and b from its sibling fields (grey 128 shows L 54, b -12)
  EXPECT_EQ(fields->field(F::elCIEL)->text(), QStringLiteral("54"));
  EXPECT_EQ(fields->field(F::elCIEb)->text(), QStringLiteral("-12"));
  // The expected colour combines the typed a with the L and b the sibling fields show, so the
  // conversion reads their rounded texts.
  EXPECT_EQ(LastColour(), Channels(LabToColor(54, -5, -12)));
}

TEST_F(ColourFieldsWidget, ClearingAFieldShowsZero) {
  fields->showColour(RGB(10, 20, 30));
  ColorValueEdit* edit = Focus(F::eG);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  // Backspace over the full selection empties the field. It then shows "0", and green converts as
  // 0.
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), QStringLiteral("0"));
  EXPECT_EQ(LastColour(), "10,0,30");
}

TEST_F(ColourFieldsWidget, KeyReleasesThatChangeNothingKeepTheColour) {
  // the shown texts are rounded: converting them back would move white to 255,255,254
  const Qt::Key keys[] = {Qt::Key_Tab,   Qt::Key_Shift, Qt::Key_Control, Qt::Key_Left,
                          Qt::Key_Right, Qt::Key_Home,  Qt::Key_End};
  fields->showColour(RGB(255, 255, 255));
  for (const TValueFieldDescription& description : ValueFieldDescriptions()) {
    ColorValueEdit* edit = fields->field(description.id);
    // Only releases are sent, to every described field. The spy must stay empty across all of
    // them.
    for (Qt::Key key : keys) QTest::keyRelease(edit, key);
  }
  EXPECT_EQ(spy->size(), 0);
}

TEST_F(ColourFieldsWidget, TextThatDoesNotParseConvertsNothing) {
  const struct {
    F field;
    const char* keys;
  } cases[] = {
      {F::elL, "."},
      {F::elCIEb, "-"},
      {F::elCIEa, "--"},
      {F::elHex, "."},
  };
  // The spy is not cleared after this showColour, so the final size check also requires that
  // showColour itself emits nothing.
  fields->showColour(RGB(40, 80, 120));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    ColorValueEdit* edit = Focus(c.field);
    EXPECT_NO_THROW(TypeOver(edit, c.keys));
    // Text that does not parse stays in the field as typed.
    EXPECT_EQ(edit->text().toStdString(), c.keys);
  }
  EXPECT_EQ(spy->size(), 0);
}

TEST_F(ColourFieldsWidget, AutoRepeatReleasesWaitForTheLastOne) {
  fields->showColour(RGB(10, 20, 30));
  ColorValueEdit* edit = Focus(F::eR);
  // The caret goes to the end of "10", so Backspace leaves "1".
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyPress(edit, Qt::Key_Backspace);
  // The last argument marks the release as auto-repeat; it must not convert, and only the real
  // release at the next line does.
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(edit, &repeat);
  EXPECT_EQ(spy->size(), 0);
  QTest::keyRelease(edit, Qt::Key_Backspace);
  EXPECT_EQ(LastColour(), "1,20,30");
}

TEST_F(ColourFieldsWidget, ArrowsStepWithinTheRangeAndMoveTheCaretToTheEnd) {
  const struct {
    F field;
    const char* text;
    Qt::Key key;
    const char* after;
    bool converts;
    const char* colour;
  } cases[] = {
      {F::eR, "255", Qt::Key_Up, "255", false, nullptr},
      {F::eR, "0", Qt::Key_Up, "1", true, "1,150,200"},
      {F::elCIEa, "-127", Qt::Key_Down, "-128", true, nullptr},
      {F::elCIEa, "-128", Qt::Key_Down, "-128", false, nullptr},
      {F::elS, "0", Qt::Key_Down, "0", false, nullptr},
      {F::elH, "359", Qt::Key_Up, "360", true, nullptr},
      {F::elHex, "FF00FF", Qt::Key_Up, "0001FF", true, "0,1,255"},
      {F::elHex, "000000", Qt::Key_Down, "000000", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(ValueFieldDescription(c.field).name) + " " + c.text);
    fields->showColour(RGB(100, 150, 200));
    ColorValueEdit* edit = Focus(c.field);
    // setText skips typing, and the spy is cleared after it, so only the arrow key's effect is
    // counted.
    edit->setText(QString::fromLatin1(c.text));
    edit->setCursorPosition(0);
    spy->clear();
    QTest::keyClick(edit, c.key);
    EXPECT_EQ(edit->text().toStdString(), c.after);
    EXPECT_EQ(spy->size(), c.converts ? 1 : 0);  // one conversion, not a second on release
    if (c.converts) {
      EXPECT_EQ(edit->cursorPosition(), edit->text().size());
    }
    if (c.colour) {
      EXPECT_EQ(LastColour(), c.colour);
    }
  }
}

TEST_F(ColourFieldsWidget, WheelStepsBySignWhenFocused) {
  const struct {
    int delta;
    const char* after;
  } cases[] = {
      {120, "51"}, {-120, "49"}, {240, "52"}, {600, "55"}, {-600, "45"},
  };
  // The text is reset to 50 before every event. The cases show one step per 120 of delta in the
  // sign's direction: 240 gives 52 and -600 gives 45.
  fields->showColour(RGB(100, 150, 200));
  ColorValueEdit* edit = Focus(F::elS);
  const QPointF centre(edit->width() / 2.0, edit->height() / 2.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delta);
    edit->setText(QStringLiteral("50"));
    QWheelEvent wheel(centre, edit->mapToGlobal(centre), QPoint(), QPoint(0, c.delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit, &wheel);
    EXPECT_EQ(edit->text().toStdString(), c.after);
  }
  // a field without focus leaves the wheel to its parent
  ColorValueEdit* other = fields->field(F::elL);
  // The unfocused field must keep its text after the same wheel event.
  const QString before = other->text();
  QWheelEvent wheel(centre, other->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(other, &wheel);
  EXPECT_EQ(other->text(), before);
}

TEST_F(ColourFieldsWidget, PasteIsFilteredAndConvertsOnTheNextRelease) {
  const struct {
    F field;
    const char* clip;
    const char* text;
  } cases[] = {
      {F::eR, "a12345", "12"},        {F::elCIEb, "---", "0"}, {F::elCIEb, "-5", "-5"},
      {F::elHex, "#ff8000", "FF800"}, {F::elLabC, "-5", "-5"}, {F::eG, "x", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    fields->showColour(RGB(1, 2, 3));
    ColorValueEdit* edit = Focus(c.field);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clip));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    spy->clear();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text().toStdString(), c.text);
  }
  // Ctrl+V converted at the release of V
  fields->showColour(RGB(1, 2, 3));
  ColorValueEdit* red = Focus(F::eR);
  QGuiApplication::clipboard()->setText(QStringLiteral("a12345"));
  QTest::keyClick(red, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(red, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(LastColour(), "12,2,3");
}

TEST_F(ColourFieldsWidget, InputMethodTextIsFilteredAndHexUpperCased) {
  fields->showColour(RGB(1, 2, 3));
  ColorValueEdit* hex = Focus(F::elHex);
  // The selection is replaced by the commit. "ff80" shows upper-cased, and a commit with no
  // accepted characters leaves the text as it was.
  hex->selectAll();
  QInputMethodEvent composed;
  composed.setCommitString(QStringLiteral("ff80"));
  QApplication::sendEvent(hex, &composed);
  EXPECT_EQ(hex->text(), QStringLiteral("FF80"));
  QInputMethodEvent rejected;
  rejected.setCommitString(QStringLiteral("zz"));
  QApplication::sendEvent(hex, &rejected);
  EXPECT_EQ(hex->text(), QStringLiteral("FF80"));
}

TEST_F(ColourFieldsWidget, ContextMenuPasteIsFilteredToo) {
  fields->showColour(RGB(1, 2, 3));
  ColorValueEdit* edit = Focus(F::eB);
  edit->selectAll();
  QGuiApplication::clipboard()->setText(QStringLiteral("9x9y9z9"));
  // The menu is owned here. Its paste action is found by the object name "edit-paste".
  std::unique_ptr<QMenu> menu(edit->createFieldContextMenu());
  QAction* paste = nullptr;
  for (QAction* action : menu->actions())
    if (action->objectName() == QLatin1String("edit-paste")) paste = action;
  ASSERT_NE(paste, nullptr);
  paste->trigger();
  EXPECT_EQ(edit->text(), QStringLiteral("99"));
  // The filter keeps only the digits of "9x9y9z9" up to "99".
  EXPECT_EQ(spy->size(), 0);  // a paste alone converts nothing
  // The release of the Right key is what converts blue to 99.
  QTest::keyClick(edit, Qt::Key_Right);
  EXPECT_EQ(LastColour(), "1,2,99");
}

TEST(NamedColorBoxWidget, FillsSwitchesLanguageAndFindsTheNearest) {
  NamedColorBox box;
  QSignalSpy activated(&box, &QComboBox::activated);
  // The box is filled with 1017 entries, and the tooltip shows the name, then a line break, then
  // the hex.
  box.fill(0, false);
  EXPECT_EQ(box.count(), 1017);
  EXPECT_EQ(box.maxVisibleItems(), 12);
  EXPECT_EQ(box.objectName(), QStringLiteral("cbNamedColors"));
  EXPECT_EQ(box.currentText(), QStringLiteral("Абрикосовый"));
  EXPECT_EQ(box.toolTip(), QStringLiteral("Абрикосовый\r\nHex: FBCEB1"));
  EXPECT_FALSE(box.itemIcon(0).isNull());

  box.setCurrentIndex(box.findText(QStringLiteral("Красный")));
  // Refilling with the other arguments keeps the selected colour while the names change, so
  // Красный becomes Red.
  box.fill(1, true);
  EXPECT_EQ(box.currentText(), QStringLiteral("Red"));
  EXPECT_EQ(box.selectedColour(), RGB(255, 0, 0));
  EXPECT_EQ(box.toolTip(), QStringLiteral("Red\r\nHex: FF0000"));

  EXPECT_FALSE(box.selectNearest(RGB(255, 0, 0)));  // already selected
  // The nearest entry to 0,0,1 is black. It returns true because the selection moved, while the
  // first call returned false because the current entry already matched.
  EXPECT_TRUE(box.selectNearest(RGB(0, 0, 1)));
  EXPECT_EQ(box.selectedColour(), 0);
  // Selection through fill and selectNearest never emits activated.
  EXPECT_EQ(activated.size(), 0);
}

}  // namespace
}  // namespace tv::colour

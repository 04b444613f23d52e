/*
 * Tests the two axis dialogs and the input helpers they use. TXScaleSettings edits a page's time
 * span as a unit index plus an interval; TYScaleSettings edits the ping-axis maximum. Each loads
 * from and stores into a TFakePages whose fields record the stored values and which apply hooks
 * ran. Modal runs go through ExecXScaleSettings and ExecYScaleSettings, with OnModal queuing the
 * clicks and keys to happen once the dialog is up. The last tests cover TNumericEdit's key filter
 * and ParseDecimalOr, on which the fall back to defaults rests.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

#include "fake_axis_pages.h"
#include "ui/numeric_edit.h"
#include "ui/x_scale_settings.h"
#include "ui/y_scale_settings.h"

namespace tv {
namespace {

using test::TFakePages;

// Runs `act` on the modal dialog once exec() has shown it; until then it keeps looking, so a
// dialog that comes up late is still answered instead of blocking the test.
void OnModal(std::function<void(QWidget*)> act) {
  // The timer has no parent and deletes itself after its first hit. Interval 0 polls on every turn
  // of exec's own event loop; it is stopped before act runs so that loops act may start do not
  // fire it again.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr) return;
    poll->stop();
    poll->deleteLater();
    act(w);
  });
  poll->start(0);
}

// Types through key events, so TNumericEdit's key filter applies, unlike setText, which bypasses
// it.
void Type(QLineEdit* edit, const QString& text) {
  edit->clear();
  edit->setFocus();
  QTest::keyClicks(edit, text);
}

TEST(XScaleSettings, StoresTheSpanWithTheSecondsFloorAndTheDefault) {
  struct Case {
    const char* text;
    int unit;
    int stored;
  };
  // With unit 0, "4" is raised to a floor of 5, while with unit 1 it stays 4. Empty text stores 30
  // in any unit, and 596523 with unit 2 is still accepted.
  const Case cases[] = {
      {"4", 0, 5}, {"4", 1, 4}, {"", 0, 30}, {"", 2, 30}, {"90", 0, 90}, {"596523", 2, 596523},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " unit " + std::to_string(c.unit));
    TFakePages pages;
    TXScaleSettings d(pages);
    d.SetLanguage(1);
    d.cbTimeAbbr->setCurrentIndex(c.unit);
    d.eTimeInterval->setText(QString::fromLatin1(c.text));
    ASSERT_TRUE(d.StorePage(3));
    EXPECT_EQ(pages.x[3], (TUserXScale{c.unit, c.stored}));
  }
}

TEST(XScaleSettings, RefusesASpanOfNoLengthOrBeyondThirtyTwoBits) {
  // Pasted text is not filtered, so a sign can reach the field.
  for (auto [text, unit] :
       {std::pair{"0", 1}, std::pair{"-3", 2}, std::pair{"596524", 2}, std::pair{"999999", 2}}) {
    SCOPED_TRACE(text);
    TFakePages pages;
    pages.x[0] = {1, 7};
    TXScaleSettings d(pages);
    d.SetLanguage(1);
    d.cbTimeAbbr->setCurrentIndex(unit);
    d.eTimeInterval->setText(QString::fromLatin1(text));
    EXPECT_FALSE(d.StorePage(0));
    EXPECT_EQ(pages.x[0], (TUserXScale{1, 7}));
  }
}

TEST(XScaleSettings, LoadsThePageAndFollowsTheLanguage) {
  TFakePages pages;
  pages.x[4] = {2, 12};
  TXScaleSettings d(pages);
  d.SetLanguage(0);
  // Loading fills the unit box from the stored unit index and the field from the interval.
  d.LoadPage(4);
  EXPECT_EQ(d.cbTimeAbbr->currentIndex(), 2);
  EXPECT_EQ(d.eTimeInterval->text(), QStringLiteral("12"));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Ось времени"));
  EXPECT_EQ(d.lTimeInterval->text(), QStringLiteral("Интервал: "));
  EXPECT_EQ(d.cbTimeAbbr->itemText(0), QStringLiteral("сек"));
  EXPECT_EQ(d.cbTimeAbbr->itemText(2), QStringLiteral("час"));
  // Latin O, Cyrillic К.
  EXPECT_EQ(d.bOK->text().toUtf8(), QByteArray("O\xD0\x9A"));
  EXPECT_EQ(d.bCancel->text(), QStringLiteral("Отмена"));
  EXPECT_EQ(d.bApply->text(), QStringLiteral("Применить"));
  d.SetLanguage(1);
  EXPECT_EQ(d.cbTimeAbbr->currentIndex(), 2);  // the unit survives the new captions
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Time-axis"));
  EXPECT_EQ(d.cbTimeAbbr->itemText(1), QStringLiteral("min"));
  EXPECT_EQ(d.bOK->text(), QStringLiteral("OK"));
  EXPECT_THROW(d.SetLanguage(2), std::out_of_range);
  // The field accepts at most six characters.
  EXPECT_EQ(d.eTimeInterval->maxLength(), 6);
}

TEST(XScaleSettings, OkKeepsAPresetAndApplySelectsTheCustomSpan) {
  TFakePages pages;
  pages.active = 2;
  OnModal([](QWidget* w) {
    auto* d = static_cast<TXScaleSettings*>(w);
    d->eTimeInterval->setText(QStringLiteral("45"));
    d->bOK->click();
  });
  // Opens on the active page, 2. A preset index of 1 is kept, so OK stores the interval of 45 but
  // does not apply the custom span.
  EXPECT_EQ(ExecXScaleSettings(pages, 1, nullptr), QDialog::Accepted);
  EXPECT_EQ(pages.x[2].Interval, 45);
  EXPECT_EQ(pages.xIndex[2], 1);
  EXPECT_EQ(pages.customApplied, 0);

  // Already on the custom span: OK applies it again.
  pages.xIndex[2] = -1;
  OnModal([](QWidget* w) { static_cast<TXScaleSettings*>(w)->bOK->click(); });
  ExecXScaleSettings(pages, 1, nullptr);
  EXPECT_EQ(pages.customApplied, 1);

  pages.xIndex[2] = 3;
  bool openAfterApply = false;
  OnModal([&](QWidget* w) {
    auto* d = static_cast<TXScaleSettings*>(w);
    d->cbTimeAbbr->setCurrentIndex(1);
    d->eTimeInterval->setText(QStringLiteral("2"));
    // Apply stores the span, selects the custom index and applies it while leaving the dialog
    // open. A later Cancel returns Rejected but does not undo what Apply stored.
    d->bApply->click();
    openAfterApply = d->isVisible();
    d->bCancel->click();
  });
  EXPECT_EQ(ExecXScaleSettings(pages, 1, nullptr), QDialog::Rejected);
  EXPECT_TRUE(openAfterApply);
  EXPECT_EQ(pages.x[2], (TUserXScale{1, 2}));
  EXPECT_EQ(pages.xIndex[2], -1);
  EXPECT_EQ(pages.customApplied, 2);
}

TEST(XScaleSettings, OkOnARefusedSpanKeepsTheDialogOpen) {
  TFakePages pages;
  pages.x[2] = {0, 30};
  bool stillOpen = false;
  OnModal([&](QWidget* w) {
    auto* d = static_cast<TXScaleSettings*>(w);
    d->cbTimeAbbr->setCurrentIndex(1);
    // A span of 0 is refused, so OK neither stores nor closes; only Cancel ends the dialog.
    d->eTimeInterval->setText(QStringLiteral("0"));
    d->bOK->click();
    stillOpen = d->isVisible();
    d->bCancel->click();
  });
  EXPECT_EQ(ExecXScaleSettings(pages, 1, nullptr), QDialog::Rejected);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(pages.x[2], (TUserXScale{0, 30}));
}

TEST(YScaleSettings, ClampsTheMaximumAndTakesTheDefault) {
  struct Case {
    const char* text;
    int stored;
  };
  // The maximum is clamped to 5 to 1500. Empty or non-decimal text, including a hex prefix, stores
  // the default of 150, and "-50" is raised to 5.
  for (const Case& c : {Case{"3", 5}, Case{"9999", 1500}, Case{"", 150}, Case{"abc", 150}, Case{"-50", 5},
                        Case{"300", 300}, Case{"0x10", 150}}) {
    SCOPED_TRACE(c.text);
    TFakePages pages;
    TYScaleSettings d(pages);
    d.eMaxLimit->setText(QString::fromLatin1(c.text));
    d.StorePage(5);
    EXPECT_EQ(pages.yMax[5], c.stored);
  }
}

TEST(YScaleSettings, LoadsThePageAndFollowsTheLanguage) {
  TFakePages pages;
  pages.yMax[1] = 420;
  TYScaleSettings d(pages);
  d.SetLanguage(0);
  d.LoadPage(1);
  EXPECT_EQ(d.eMaxLimit->text(), QStringLiteral("420"));
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Ось пинга"));
  EXPECT_EQ(d.lMaxLimit->text(), QStringLiteral("Макс. предел оси: "));
  d.SetLanguage(1);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Ping-axis"));
  EXPECT_EQ(d.lMaxLimit->text(), QStringLiteral("Max axis limit: "));
  EXPECT_EQ(d.bApply->text(), QStringLiteral("Apply"));
  EXPECT_EQ(d.bCancel->text(), QStringLiteral("Cancel"));
  EXPECT_THROW(d.SetLanguage(7), std::out_of_range);
  // The field accepts at most four characters.
  EXPECT_EQ(d.eMaxLimit->maxLength(), 4);
}

TEST(YScaleSettings, OkKeepsAutomaticAndApplyFixesTheAxis) {
  TFakePages pages;
  pages.active = 0;
  OnModal([](QWidget* w) {
    auto* d = static_cast<TYScaleSettings*>(w);
    d->eMaxLimit->setText(QStringLiteral("200"));
    d->bOK->click();
  });
  EXPECT_EQ(ExecYScaleSettings(pages, 1, nullptr), QDialog::Accepted);
  EXPECT_EQ(pages.yMax[0], 200);
  // With the axis automatic, OK stores the maximum but keeps automatic mode and applies nothing.
  EXPECT_TRUE(pages.yAuto[0]);
  EXPECT_EQ(pages.fixedApplied, 0);

  // With a fixed axis, OK applies the fixed maximum again.
  pages.yAuto[0] = false;
  OnModal([](QWidget* w) { static_cast<TYScaleSettings*>(w)->bOK->click(); });
  ExecYScaleSettings(pages, 1, nullptr);
  EXPECT_EQ(pages.fixedApplied, 1);

  pages.yAuto[0] = true;
  OnModal([](QWidget* w) {
    auto* d = static_cast<TYScaleSettings*>(w);
    d->eMaxLimit->setText(QStringLiteral("3"));
    d->bApply->click();
    d->bCancel->click();
  });
  EXPECT_EQ(ExecYScaleSettings(pages, 1, nullptr), QDialog::Rejected);
  // Apply clamps 3 up to 5, stores it and fixes the axis, and the later Cancel keeps both changes.
  EXPECT_EQ(pages.yMax[0], 5);
  EXPECT_FALSE(pages.yAuto[0]);
}

TEST(ScaleDialogs, EscapeCancelsAndStoresNothing) {
  TFakePages pages;
  OnModal([](QWidget* w) {
    auto* d = static_cast<TYScaleSettings*>(w);
    d->eMaxLimit->setText(QStringLiteral("999"));
    QTest::keyClick(d->eMaxLimit, Qt::Key_Escape);
  });
  EXPECT_EQ(ExecYScaleSettings(pages, 1, nullptr), QDialog::Rejected);
  // Escape rejects the dialog, so page 2 keeps the default maximum of 150 and the default time
  // scale.
  EXPECT_EQ(pages.yMax[2], 150);

  OnModal([](QWidget* w) {
    auto* d = static_cast<TXScaleSettings*>(w);
    d->eTimeInterval->setText(QStringLiteral("999"));
    QTest::keyClick(d->eTimeInterval, Qt::Key_Escape);
  });
  EXPECT_EQ(ExecXScaleSettings(pages, 1, nullptr), QDialog::Rejected);
  EXPECT_EQ(pages.x[2], TUserXScale{});
}

TEST(ScaleDialogs, EnterInTheFieldIsOk) {
  TFakePages pages;
  OnModal([](QWidget* w) {
    auto* d = static_cast<TYScaleSettings*>(w);
    Type(d->eMaxLimit, QStringLiteral("321"));
    // Enter in the field acts as the OK button, accepting the dialog with the typed value.
    QTest::keyClick(d->eMaxLimit, Qt::Key_Return);
  });
  EXPECT_EQ(ExecYScaleSettings(pages, 1, nullptr), QDialog::Accepted);
  EXPECT_EQ(pages.yMax[2], 321);
}

TEST(NumericEdit, TakesDigitsAndEditingKeysOnly) {
  TNumericEdit e;
  e.show();
  // Typed keys other than digits are dropped, so only 12345 remains; editing keys such as
  // Backspace, Home and Delete still work.
  Type(&e, QStringLiteral("1a2.3-4 5+"));
  EXPECT_EQ(e.text(), QStringLiteral("12345"));
  QTest::keyClick(&e, Qt::Key_Backspace);
  EXPECT_EQ(e.text(), QStringLiteral("1234"));
  QTest::keyClick(&e, Qt::Key_Home);
  QTest::keyClick(&e, Qt::Key_Delete);
  EXPECT_EQ(e.text(), QStringLiteral("234"));
  // Ctrl shortcuts pass: select all and copy, then paste over it.
  QTest::keyClick(&e, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&e, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("234"));
  QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
  QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
  // Ctrl shortcuts pass through the filter, and pasted text is not filtered at all, which is why
  // the readers fall back to defaults.
  EXPECT_EQ(e.text(), QStringLiteral("abc"));  // a paste is not filtered; readers fall back
}

TEST(ScaleDialogs, APastedNonNumberStoresTheDefault) {
  TFakePages pages;
  TXScaleSettings x(pages);
  x.show();
  x.eTimeInterval->setText(QStringLiteral("7"));
  x.eTimeInterval->setFocus();
  x.eTimeInterval->selectAll();
  QGuiApplication::clipboard()->setText(QStringLiteral("1.5"));
  // The paste replaces the selected 7 with "1.5", which is not an integer, so StorePage stores the
  // default interval of 30.
  QTest::keyClick(x.eTimeInterval, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(x.StorePage(0));
  EXPECT_EQ(pages.x[0].Interval, 30);
}

TEST(ParseDecimalOr, ReadsDecimalIntegersOnly) {
  // Only plain decimal integers with an optional minus sign are read. A "$" or "0x" prefix, a
  // value past the int range and empty text all give the fallback.
  EXPECT_EQ(ParseDecimalOr(QStringLiteral("42"), 7), 42);
  EXPECT_EQ(ParseDecimalOr(QStringLiteral("-42"), 7), -42);
  EXPECT_EQ(ParseDecimalOr(QStringLiteral("$10"), 7), 7);
  EXPECT_EQ(ParseDecimalOr(QStringLiteral("0x10"), 7), 7);
  EXPECT_EQ(ParseDecimalOr(QStringLiteral("2147483648"), 7), 7);
  EXPECT_EQ(ParseDecimalOr(QString(), 7), 7);
}

}  // namespace
}  // namespace tv

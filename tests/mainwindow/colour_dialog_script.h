#pragma once
// Answers the colour dialog that the window is about to open, as a user would: the track bars
// move to a colour, then OK or Cancel. Schedule it just before the command that opens the dialog.

#include <gtest/gtest.h>
#include <QApplication>
#include <QColor>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <memory>
#include <ostream>

#include "colour/widgets/color_pick_form.h"
#include "colour/widgets/qt_colour.h"

// Failures name colours, not bytes.
inline void PrintTo(const QColor& c, std::ostream* os) { *os << c.name().toStdString(); }

namespace tv::test {

struct TColourAnswer {
  QColor pick;     // the colour the track bars move to
  bool ok = true;  // OK, or Cancel after moving the bars
  bool shown = false;
  QColor preset;   // what the dialog opened with
  QString cancel;  // the Cancel button's caption, in the dialog's language
};

// Waits, for at most about 200 turns of the event loop, for the dialog to be up: events the test
// itself processes before the command runs must not use the answer up.
inline std::shared_ptr<TColourAnswer> AnswerColourDialog(const QColor& pick, bool ok = true) {
  auto answer = std::make_shared<TColourAnswer>();
  answer->pick = pick;
  answer->ok = ok;
  auto* timer = new QTimer;
  auto turns = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [answer, timer, turns] {
    auto* form = qobject_cast<colour::TColorPick*>(QApplication::activeModalWidget());
    if (!form) {
      if (++*turns < 200) return;
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no colour dialog opened";
      return;
    }
    timer->stop();
    timer->deleteLater();
    answer->shown = true;
    answer->preset = colour::ToQColor(form->newColour());
    answer->cancel = form->findChild<QPushButton*>(QStringLiteral("bCancel"))->text();
    const int rgb[] = {answer->pick.red(), answer->pick.green(), answer->pick.blue()};
    const char* bars[] = {"tbR", "tbG", "tbB"};
    for (int i = 0; i < 3; ++i) form->findChild<QSlider*>(QLatin1String(bars[i]))->setValue(rgb[i]);
    form->findChild<QPushButton*>(answer->ok ? QStringLiteral("bOK") : QStringLiteral("bCancel"))->click();
  });
  timer->start(10);
  return answer;
}

}  // namespace tv::test

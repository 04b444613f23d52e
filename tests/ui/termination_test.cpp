// The answers a termination request gives the boxes and dialogs nobody is there to answer.
#include "ui/termination.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace tv {
namespace {

// Runs the dialog's own loop with the request arriving once it is up; -1 when nothing answered
// it (a backstop only, far above any delay).
int AnsweredResult(QDialog& dialog, TUnattendedAnswer answer = TUnattendedAnswer::Default) {
  QTimer::singleShot(0, &dialog, [answer] { AnswerOpenDialogs(answer); });
  QTimer::singleShot(20000, &dialog, [&dialog] { dialog.done(-1); });
  return dialog.exec();
}

// The default answer is the default button, else what Escape gives; the Escape answer (while the
// start-up runs) declines what the box offers, whatever its default.
TEST(AnswerOpenDialogs, GivesEachBoxItsDefaultOrEscapeAnswer) {
  struct Case {
    const char* name;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    int byDefault, byEscape;
  };
  const Case cases[] = {
      {"information", QMessageBox::Ok, QMessageBox::NoButton, QMessageBox::Ok, QMessageBox::Ok},
      {"information with a default", QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
      {"question", QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton, QMessageBox::No,
       QMessageBox::No},
      {"question with a default", QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, QMessageBox::Yes,
       QMessageBox::No},
      {"three ways", QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save,
       QMessageBox::Save, QMessageBox::Cancel},
  };
  for (const Case& c : cases) {
    for (const auto& [answer, expected] : {std::pair{TUnattendedAnswer::Default, c.byDefault},
                                           std::pair{TUnattendedAnswer::Escape, c.byEscape}}) {
      SCOPED_TRACE(std::string(c.name) +
                   (answer == TUnattendedAnswer::Escape ? ", as Escape" : ", by default"));
      QMessageBox box(QMessageBox::Question, QStringLiteral("Tarvelin"), QStringLiteral("?"), c.buttons);
      if (c.defaultButton != QMessageBox::NoButton) box.setDefaultButton(c.defaultButton);
      EXPECT_EQ(AnsweredResult(box, answer), expected);
    }
  }
}

TEST(AnswerOpenDialogs, CancelsDialogsAndAnswersNestedBoxesInnermostFirst) {
  QDialog dialog;
  int inner = 0;
  // The dialog opens a box; one request answers both.
  QTimer::singleShot(0, &dialog, [&] {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Tarvelin"), QStringLiteral("!"), QMessageBox::Ok,
                    &dialog);
    inner = AnsweredResult(box);
  });
  QTimer::singleShot(20000, &dialog, [&dialog] { dialog.done(-1); });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(inner, QMessageBox::Ok);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace tv

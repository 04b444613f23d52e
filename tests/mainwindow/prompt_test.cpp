// The program's message boxes (the log notices among them) and dialogs: however a box ends, the
// call returns, so what waits for the next box is told; and a key held down since before a box or
// dialog opened does not end it unread.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>

#include "../ui/fake_axis_pages.h"
#include "../ui/modal_script.h"
#include "settings/language.h"
#include "ui/error_app.h"
#include "ui/file_dialogs.h"
#include "ui/mainwindow/chart_appearance.h"
#include "ui/mainwindow/seams.h"
#include "ui/ui_text.h"
#include "ui/update_offer_presenter.h"
#include "ui/y_scale_settings.h"

using namespace tv;
using namespace tv::test;

namespace {

// The log notices' prompt, the other boxes that come unasked (the error handler's question and
// the update offer), and the dialogs of the window's commands.
enum class TCall {
  Error,
  Inform,
  AskYesNo,
  ErrorQuestion,
  UpdateOffer,
  ScaleDialog,
  SaveDialog,
  ColourDialog
};

struct TCallResult {
  bool Answer = false;  // of a question; a dialog's OK
  int Boxes = 0;
  bool LeftOpen = false;  // the test had to end a box that should have ended
};

// Runs one prompt call; `inBox` gets each box it opens, from inside the box's event loop.
TCallResult RunCall(TCall call, const std::function<void(QDialog*)>& inBox) {
  TMessageBoxPrompt prompt;
  TCallResult result;
  TModalScript script([&](QWidget* modal) {
    auto* box = qobject_cast<QDialog*>(modal);
    if (box == nullptr) return true;
    inBox(box);
    // Only so that a failure ends the test instead of leaving it waiting on the box.
    QTimer::singleShot(20000, box, [box, &result] {
      result.LeftOpen = true;
      box->reject();
    });
    return true;
  });
  switch (call) {
    case TCall::Error:
      prompt.Error("a failure");
      break;
    case TCall::Inform:
      prompt.Inform("a resumption");
      break;
    case TCall::AskYesNo:
      result.Answer = prompt.AskYesNo("a question");
      break;
    case TCall::ErrorQuestion: {
      TQtErrorPrompt errorPrompt;
      result.Answer = errorPrompt.AskException("an error: go on?");
      break;
    }
    case TCall::UpdateOffer: {
      TUpdateOfferPresenter offer(nullptr, [](const QString&) {});
      result.Answer = offer.Ask("Tarvelin", "a newer build: download it?");
      break;
    }
    case TCall::ScaleDialog: {
      TFakePages pages;
      result.Answer = ExecYScaleSettings(pages, kLanguageEnglish, nullptr) == QDialog::Accepted;
      break;
    }
    case TCall::SaveDialog: {
      TW7SaveFileDialog dialog(nullptr);
      dialog.FileName = "log.csv";
      result.Answer = dialog.Execute();
      break;
    }
    case TCall::ColourDialog:
      result.Answer = ColourDialogQuestion(kLanguageEnglish, nullptr)(Qt::red).has_value();
      break;
  }
  result.Boxes = script.Seen;
  return result;
}

// A key as the window system delivers it: to the box's window, on to its focused button.
void Key(QMessageBox* box, QEvent::Type type, Qt::Key key, bool autoRepeat) {
  const QString text = key == Qt::Key_Escape ? QStringLiteral("\x1b") : QStringLiteral("\r");
  qt_handleKeyEvent(box->windowHandle(), type, key, Qt::NoModifier, text, autoRepeat);
}

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LanguageIndex = kLanguageEnglish;
    ApplyQtTranslation(kLanguageEnglish);
  }
};

// Keys to a box as its focused widget gets them, at the times the window system gives them.
class TKeyboard {
 public:
  explicit TKeyboard(QDialog* box) : box_(box) {}
  // One repeat of a held key: the X server sends a release and a press of one time; Qt marks them
  // as a repeat only when it has read both at once.
  void Repeat(Qt::Key key, bool marked) {
    Send(QEvent::KeyRelease, key, marked);
    Send(QEvent::KeyPress, key, marked);
    time_ += 40;
  }
  void Release(Qt::Key key) {
    Send(QEvent::KeyRelease, key, false);
    time_ += 100;
  }
  void Press(Qt::Key key) {
    Send(QEvent::KeyPress, key, false);
    time_ += 100;
  }

 private:
  void Send(QEvent::Type type, Qt::Key key, bool autoRepeat) {
    QKeyEvent event(type, key, Qt::NoModifier,
                    key == Qt::Key_Escape ? QStringLiteral("\x1b") : QStringLiteral("\r"), autoRepeat);
    event.setTimestamp(time_);
    QCoreApplication::sendEvent(box_->focusWidget() ? box_->focusWidget() : box_, &event);
  }
  QDialog* box_;
  quint64 time_ = 100000;
};

// A key held down since before the box opened (the user still on Return, or a key an automation
// tool pressed and never released) reaches the box only as repeats. They must not end the box:
// the notice in it would never be seen, and a question would be answered for the user. The key
// let go and pressed again does end it, and so does another key pressed while it is up.
TEST_F(PromptTest, AKeyHeldSinceBeforeABoxOpenedDoesNotEndIt) {
  struct Case {
    const char* name;
    TCall call;
    Qt::Key held;
    Qt::Key pressed;
    bool answer;  // of a question: what the pressed key answers
  };
  const Case cases[] = {
      {"error, Return held", TCall::Error, Qt::Key_Return, Qt::Key_Return, false},
      {"information, Enter held", TCall::Inform, Qt::Key_Enter, Qt::Key_Escape, false},
      {"information, Escape held", TCall::Inform, Qt::Key_Escape, Qt::Key_Escape, false},
      {"question, Return held, Escape pressed", TCall::AskYesNo, Qt::Key_Return, Qt::Key_Escape, false},
      {"question, Escape held, Return pressed", TCall::AskYesNo, Qt::Key_Escape, Qt::Key_Return, true},
      {"error handler's question, Return held, Escape pressed", TCall::ErrorQuestion, Qt::Key_Return,
       Qt::Key_Escape, false},
      {"update offer, Return held, Escape pressed", TCall::UpdateOffer, Qt::Key_Return, Qt::Key_Escape,
       false},
      {"scale dialog, Return held, Escape pressed", TCall::ScaleDialog, Qt::Key_Return, Qt::Key_Escape,
       false},
      {"save dialog, Return held, Escape pressed", TCall::SaveDialog, Qt::Key_Return, Qt::Key_Escape, false},
      {"colour dialog, Return held, Escape pressed", TCall::ColourDialog, Qt::Key_Return, Qt::Key_Escape,
       false},
      {"colour dialog, Escape held, Return pressed", TCall::ColourDialog, Qt::Key_Escape, Qt::Key_Return,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool openAfterRepeats = false;
    const TCallResult result = RunCall(c.call, [&](QDialog* box) {
      TKeyboard keys(box);
      for (const bool marked : {true, false, true, false}) {
        if (box->isVisible()) keys.Repeat(c.held, marked);
      }
      openAfterRepeats = box->isVisible();
      if (!openAfterRepeats) return;
      keys.Release(c.held);
      keys.Press(c.pressed);
      keys.Release(c.pressed);
    });
    EXPECT_EQ(result.Boxes, 1);
    EXPECT_TRUE(openAfterRepeats) << "the repeats of a held key ended the box";
    EXPECT_FALSE(result.LeftOpen) << "the key pressed did not end the box";
    EXPECT_EQ(result.Answer, c.answer);
  }
}

// The log notices wait for the call to return; it returns however the box ends.
TEST_F(PromptTest, EveryWayABoxEndsReturnsFromTheCall) {
  struct Case {
    const char* name;
    std::function<void(QMessageBox*)> end;
  };
  auto asBox = [](const std::function<void(QMessageBox*)>& end) {
    return [end](QDialog* dialog) { end(qobject_cast<QMessageBox*>(dialog)); };
  };
  const Case cases[] = {
      {"Return", [](QMessageBox* box) { Key(box, QEvent::KeyPress, Qt::Key_Return, false); }},
      {"Escape", [](QMessageBox* box) { Key(box, QEvent::KeyPress, Qt::Key_Escape, false); }},
      {"a click", [](QMessageBox* box) { QTest::mouseClick(box->buttons().front(), Qt::LeftButton); }},
      {"closed by the window manager", [](QMessageBox* box) { box->windowHandle()->close(); }},
      {"hidden", [](QMessageBox* box) { box->hide(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (TCall call : {TCall::Error, TCall::Inform, TCall::AskYesNo}) {
      SCOPED_TRACE(int(call));
      // Two calls one after the other: the second box opens as the first did.
      for (int round = 0; round < 2; ++round) {
        const TCallResult result = RunCall(call, asBox(c.end));
        EXPECT_EQ(result.Boxes, 1);
        EXPECT_FALSE(result.LeftOpen);
      }
    }
  }
}

}  // namespace

// The program's message boxes (the log notices among them) and dialogs: however a box ends, the
// call returns, so what waits for the next box is told; a key held down since before a box or
// dialog opened does not end it unread, while a key pressed in a dialog's field repeats there; and
// a key pressed in a box and still held once it has gone does nothing in the window under it.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <string>
#include <utility>

#include "../ui/fake_axis_pages.h"
#include "../ui/modal_script.h"
#include "mw_test_util.h"
#include "settings/language.h"
#include "support/patience.h"
#include "ui/error_app.h"
#include "ui/file_dialogs.h"
#include "ui/log_list.h"
#include "ui/mainwindow/chart_appearance.h"
#include "ui/mainwindow/seams.h"
#include "ui/numeric_edit.h"
#include "ui/options_grid.h"
#include "ui/ui_text.h"
#include "ui/update_offer_presenter.h"
#include "ui/x_scale_settings.h"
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
  TimeScaleDialog,
  SaveDialog,
  SaveOverExistingFile,  // the save dialog on a name that exists: Save asks to replace it
  SaveOfMissingFile,     // the save dialog for a file that must exist: Save says it is missing
  ColourDialog
};

// Qt's own save dialog (the desktop's cannot be driven) opens in a folder of its own, where
// OverallGraph.csv exists.
const QString& SaveFolder() {
  static const QTemporaryDir dir;
  static const QString path = [] {
    QFile existing(dir.filePath(QStringLiteral("OverallGraph.csv")));
    EXPECT_TRUE(existing.open(QIODevice::WriteOnly));
    return dir.path();
  }();
  return path;
}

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
    case TCall::TimeScaleDialog: {
      TFakePages pages;
      result.Answer = ExecXScaleSettings(pages, kLanguageEnglish, nullptr) == QDialog::Accepted;
      break;
    }
    case TCall::SaveDialog:
    case TCall::SaveOverExistingFile:
    case TCall::SaveOfMissingFile: {
      TQtSaveFileChooser qtDialog(false);
      TW7SaveFileDialog dialog(nullptr, &qtDialog);
      dialog.InitialDir = SaveFolder().toStdString();
      dialog.FileName = call == TCall::SaveOverExistingFile ? "OverallGraph.csv" : "Graph1.csv";
      dialog.FileMustExist = call == TCall::SaveOfMissingFile;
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

// What a key types: the text the window system gives with it.
QString KeyText(Qt::Key key) {
  switch (key) {
    case Qt::Key_Escape:
      return QStringLiteral("\x1b");
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return QStringLiteral("\r");
    case Qt::Key_Backspace:
      return QStringLiteral("\b");
    default:
      // Keys above the characters' range (Shift) type nothing.
      return key > 0xffff ? QString() : QString(QChar(static_cast<char16_t>(key))).toLower();
  }
}

// A key as the window system gives it: the key code Shift makes of it, and the key itself (its scan
// code; none, 0, in the events a program sends).
struct TKeyStroke {
  // Not explicit: most keys are given by their code alone.
  TKeyStroke(Qt::Key k) : key(k) {}
  TKeyStroke(Qt::Key k, quint32 scan, Qt::KeyboardModifiers modifiers)
      : key(k), scanCode(scan), mods(modifiers) {}
  Qt::Key key;
  quint32 scanCode = 0;
  Qt::KeyboardModifiers mods;
};

// Keys as the focused widget of the box on top gets them, or once no box is up that of `window`
// (a key pressed in a box may repeat into the window under it), at the times the window system
// gives them; one clock for all, as a key pressed in one box may repeat into the next.
class TKeyboard {
 public:
  explicit TKeyboard(QWidget* window = nullptr) : window_(window) {}
  // One repeat of a held key: the X server sends a release and a press of one time; Qt marks them
  // as a repeat only when it has read both at once.
  void Repeat(const TKeyStroke& key, bool marked) {
    RepeatRelease(key, marked);
    RepeatPress(key, marked);
  }
  // The halves of a repeat, for a release that ends a box: the press goes where the keys go next.
  void RepeatRelease(const TKeyStroke& key, bool marked) { Send(QEvent::KeyRelease, key, marked, 40); }
  void RepeatPress(const TKeyStroke& key, bool marked) { Send(QEvent::KeyPress, key, marked, 0); }
  void Release(const TKeyStroke& key) { Send(QEvent::KeyRelease, key, false, 100); }
  void Press(const TKeyStroke& key) { Send(QEvent::KeyPress, key, false, 100); }

 private:
  // The clock moves on before the key is sent: what the key sets off may send keys of its own.
  void Send(QEvent::Type type, const TKeyStroke& key, bool autoRepeat, quint64 after) {
    time_ += after;
    QWidget* top = QApplication::activeModalWidget();
    if (top == nullptr) top = window_;
    if (top == nullptr) return;
    QKeyEvent event(type, key.key, key.mods, key.scanCode, 0, 0, KeyText(key.key), autoRepeat);
    event.setTimestamp(time_);
    QCoreApplication::sendEvent(top->focusWidget() ? top->focusWidget() : top, &event);
  }
  QWidget* window_;
  static inline quint64 time_ = 100000;
};

// A key held down since before the box opened (the user still on Return, or a key an automation
// tool pressed and never released) reaches the box only as repeats. They must not end the box:
// the notice in it would never be seen, and a question would be answered for the user. The key
// let go and pressed again does end it, and so does another key pressed while it is up. A key
// pressed in a dialog and held into a box the dialog opens over itself (Return on Save reaching
// the question whether to replace the file) is held back there the same way.
TEST_F(PromptTest, AKeyHeldSinceBeforeABoxOpenedDoesNotEndIt) {
  struct Case {
    const char* name;
    TCall call;
    Qt::Key held;
    Qt::Key pressed;
    bool answer;  // of a question: what the pressed key answers
    // Pressed in the dialog, whose Return opens the box tested, and still held once that box
    // has ended: it repeats into the dialog, which must not take it either.
    bool heldFromTheDialog = false;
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
      {"save dialog's overwrite question, Return held from the save dialog, Escape pressed",
       TCall::SaveOverExistingFile, Qt::Key_Return, Qt::Key_Escape, false, true},
      {"save dialog's file-not-found box, Return held from the save dialog, Escape pressed",
       TCall::SaveOfMissingFile, Qt::Key_Return, Qt::Key_Escape, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool openAfterRepeats = false;
    bool inDialog = c.heldFromTheDialog;
    const TCallResult result = RunCall(c.call, [&](QDialog* box) {
      if (std::exchange(inDialog, false)) {
        // From a call of its own: the script's timer does not fire again inside its own call, and
        // the box the press opens is to be handed to the script too.
        QMetaObject::invokeMethod(
            box,
            [box, key = c.held] {
              TKeyboard keys;
              keys.Press(key);  // returns once the box it opened has ended
              for (const bool marked : {true, false}) keys.Repeat(key, marked);
              keys.Release(key);
              box->reject();
            },
            Qt::QueuedConnection);
        return;
      }
      TKeyboard keys;
      for (const bool marked : {true, false, true, false}) {
        if (box->isVisible()) keys.Repeat(c.held, marked);
      }
      openAfterRepeats = box->isVisible();
      if (!openAfterRepeats) return;
      if (!c.heldFromTheDialog) keys.Release(c.held);
      keys.Press(c.pressed);
      keys.Release(c.pressed);
    });
    EXPECT_EQ(result.Boxes, c.heldFromTheDialog ? 2 : 1);
    EXPECT_TRUE(openAfterRepeats) << "the repeats of a held key ended the box";
    EXPECT_FALSE(result.LeftOpen) << "the key pressed did not end the box";
    EXPECT_EQ(result.Answer, c.answer);
  }
}

// The window, on its Options page, under a box that comes while a key of the user's goes to it.
class PromptWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    LanguageIndex = kLanguageEnglish;
    ApplyQtTranslation(kLanguageEnglish);
  }
  TMain& Open() {
    window.reset();
    ResetProgramSettings();
    folder = std::make_unique<TProgramFolder>(ThreeClusters());
    TMainOptions options = folder->Options();
    options.Services = &services;
    options.SaveChooser = &chooser;
    window = std::make_unique<TMain>(options);
    services.Window = window.get();
    services.Asked = 0;
    window->show();
    Find<QTabWidget>(window.get(), "Pages")->setCurrentIndex(kOptionsPage);
    QApplication::processEvents();
    return *window;
  }

  // The error handler asks, in a box of its own, whether to fetch what the debug mode needs.
  class TAskingServices final : public IStartupServices {
   public:
    bool SetDebugMode(bool wanted) override {
      if (!wanted) return false;
      ++Asked;
      TQtErrorPrompt prompt;
      prompt.SetMainWindow(Window);
      return prompt.AskQuestion("Download the debug information?");
    }
    QWidget* Window = nullptr;
    int Asked = 0;
  };

  TAskingServices services;
  TQtSaveFileChooser chooser{false};
};

// A key pressed in a box and still held once the box has ended repeats into the window under it,
// where it must do nothing until it is let go and pressed again; pressed again, it works at once.
// Return that ends a box coming unasked must not store the field being edited, Space held on Save
// must not open the save dialog again from the button under it, and Space held on No must not
// tick the debug mode again and ask once more.
TEST_F(PromptWindowTest, AKeyPressedInABoxDoesNothingInTheWindowUntilPressedAgain) {
  struct Case {
    const char* name;
    Qt::Key key;
    // Readies the window and raises the box; returns once the box has ended.
    std::function<void(TMain&, TKeyboard&)> raise;
    // The button of the box the key is pressed on; none: the box's default one.
    std::function<QAbstractButton*(QDialog*)> button;
    // What the key has done in the window; `boxes` counts the boxes raised.
    std::function<std::string(TMain&, int boxes)> state;
    const char* held;     // once the key has repeated into the window and been let go
    const char* pressed;  // once it has been pressed again there
  };
  const auto timeOut = [](TMain& w, int) {
    const TNumericEdit* edit = Find<TOptionsGrid>(&w, "lvOptions")->EditorField();
    return edit->isVisible() ? "editing " + edit->text().toStdString()
                             : "stored " + std::to_string(ProgramSettings.PingTimeout.load());
  };
  const Case cases[] = {
      {"Return on an unasked box over the time-out being edited", Qt::Key_Return,
       [](TMain& w, TKeyboard&) {
         auto* grid = Find<TOptionsGrid>(&w, "lvOptions");
         grid->BeginEdit(grid->topLevelItem(int(TProbeParameter::PingTimeout)));
         QTest::keyClicks(grid->EditorField(), QStringLiteral("20"));
         TMessageBoxPrompt(&w).Inform("Logging to Graph1.csv has resumed.");
       },
       [](QDialog*) -> QAbstractButton* { return nullptr; }, timeOut, "editing 20", "stored 100"},
      {"Space on the save dialog's Save, opened from the log file's button", Qt::Key_Space,
       [](TMain& w, TKeyboard& keys) {
         Find<QCheckBox>(&w, "cbLog")->click();
         Find<TLogList>(&w, "lvLog")->setCurrentItem(Find<TLogList>(&w, "lvLog")->topLevelItem(1));
         w.UpdateActions();
         Find<QPushButton>(&w, "bLogFile")->setFocus();
         keys.Press(Qt::Key_Space);
         keys.Release(Qt::Key_Space);
       },
       [](QDialog* box) -> QAbstractButton* {
         return box->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
             ->button(QDialogButtonBox::Save);
       },
       [](TMain&, int boxes) { return "save dialogs: " + std::to_string(boxes); }, "save dialogs: 1",
       "save dialogs: 2"},
      {"Space on No to the debug mode's question", Qt::Key_Space,
       [](TMain& w, TKeyboard& keys) {
         Find<QCheckBox>(&w, "cbTestMode")->setFocus();
         keys.Press(Qt::Key_Space);
         keys.Release(Qt::Key_Space);
       },
       [](QDialog* box) -> QAbstractButton* {
         return qobject_cast<QMessageBox*>(box)->button(QMessageBox::No);
       },
       [this](TMain& w, int) {
         return "asked " + std::to_string(services.Asked) +
                (Find<QCheckBox>(&w, "cbTestMode")->isChecked() ? ", ticked" : ", not ticked");
       },
       "asked 1, not ticked", "asked 2, not ticked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TMain& w = Open();
    TKeyboard keys(&w);
    bool endedByKey = false;
    bool leftOpen = false;
    TModalScript script([&](QWidget* modal) {
      auto* box = qobject_cast<QDialog*>(modal);
      if (box == nullptr) return true;
      if (script.Seen > 1) {
        box->reject();
        return true;
      }
      // Only so that a failure ends the test instead of leaving it waiting on the box.
      QTimer::singleShot(20000, box, [box, &leftOpen] {
        leftOpen = true;
        box->reject();
      });
      if (QAbstractButton* button = c.button(box)) button->setFocus();
      // The box ends on the press (Return) or on the release of the first repeat (Space).
      keys.Press(c.key);
      keys.RepeatRelease(c.key, false);
      endedByKey = !box->isVisible();
      return true;
    });
    c.raise(w, keys);
    EXPECT_TRUE(endedByKey) << "the key did not end the box";
    keys.RepeatPress(c.key, false);
    keys.Repeat(c.key, false);
    keys.Repeat(c.key, true);
    keys.Release(c.key);
    EXPECT_EQ(c.state(w, script.Seen), c.held);
    keys.Press(c.key);
    keys.Release(c.key);
    EXPECT_EQ(c.state(w, script.Seen), c.pressed);
    EXPECT_FALSE(leftOpen);
  }
}

// A key pressed in a dialog's field and held repeats there as in any field; one held since before
// the dialog opened does nothing until it is let go, and then works as usual.
TEST_F(PromptTest, AKeyHeldInADialogFieldRepeatsOnlyWhenPressedThere) {
  struct Case {
    const char* name;
    TCall call;
    const char* field;
    const char* text;  // in the field before the key
    Qt::Key key;
    const char* pressedThere;  // after a press and two repeats
    const char* heldBefore;    // after two repeats, a release, a press and a repeat
  };
  const Case cases[] = {
      {"save dialog's name, Backspace", TCall::SaveDialog, "fileNameEdit", "Graph1.csv", Qt::Key_Backspace,
       "Graph1.", "Graph1.c"},
      {"save dialog's name, x", TCall::SaveDialog, "fileNameEdit", "Graph1.csv", Qt::Key_X, "Graph1.csvxxx",
       "Graph1.csvxx"},
      {"ping-axis maximum, Backspace", TCall::ScaleDialog, "eMaxLimit", "1500", Qt::Key_Backspace, "1", "15"},
      {"ping-axis maximum, 5", TCall::ScaleDialog, "eMaxLimit", "1", Qt::Key_5, "1555", "155"},
      {"time span, Backspace", TCall::TimeScaleDialog, "eTimeInterval", "12345", Qt::Key_Backspace, "12",
       "123"},
      {"time span, 7", TCall::TimeScaleDialog, "eTimeInterval", "30", Qt::Key_7, "30777", "3077"},
      {"colour's hex value, Backspace", TCall::ColourDialog, "elHex", "FF8000", Qt::Key_Backspace, "FF8",
       "FF80"},
      {"colour's hex value, a", TCall::ColourDialog, "elHex", "F", Qt::Key_A, "FAAA", "FAA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool heldBefore : {false, true}) {
      SCOPED_TRACE(heldBefore ? "held since before the dialog opened" : "pressed in the field");
      std::string text;
      const TCallResult result = RunCall(c.call, [&](QDialog* box) {
        auto* edit = box->findChild<QLineEdit*>(QLatin1String(c.field));
        if (edit == nullptr) {
          ADD_FAILURE() << "no field " << c.field;
          box->reject();
          return;
        }
        edit->setFocus();
        edit->setText(QLatin1String(c.text));
        TKeyboard keys;
        if (heldBefore) {
          keys.Repeat(c.key, true);
          keys.Repeat(c.key, false);
          keys.Release(c.key);
          keys.Press(c.key);
          keys.Repeat(c.key, false);
        } else {
          keys.Press(c.key);
          keys.Repeat(c.key, true);
          keys.Repeat(c.key, false);
        }
        keys.Release(c.key);
        text = edit->text().toStdString();
        box->reject();
      });
      EXPECT_EQ(result.Boxes, 1);
      EXPECT_FALSE(result.LeftOpen);
      EXPECT_EQ(text, heldBefore ? c.heldBefore : c.pressedThere);
    }
  }
}

// Shift pressed or let go while 7 is held does not stop the X server repeating the key: the repeats
// come as "&" while Shift is down, and as "7" again once it is up.
TEST_F(PromptTest, ShiftChangedWhileAKeyRepeatsInADialogFieldDoesNotStopIt) {
  // X key codes: the 7 key and the left Shift.
  const TKeyStroke seven(Qt::Key_7, 16, Qt::NoModifier);
  const TKeyStroke ampersand(Qt::Key_Ampersand, 16, Qt::ShiftModifier);
  const TKeyStroke shift(Qt::Key_Shift, 50, Qt::ShiftModifier);
  const TKeyStroke shiftUp(Qt::Key_Shift, 50, Qt::NoModifier);
  std::string text;
  const TCallResult result = RunCall(TCall::SaveDialog, [&](QDialog* box) {
    auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit == nullptr) {
      ADD_FAILURE() << "no name field";
      box->reject();
      return;
    }
    edit->setFocus();
    edit->setText(QStringLiteral("Graph"));
    TKeyboard keys;
    keys.Press(seven);
    keys.Repeat(seven, true);
    keys.Press(shift);
    keys.Repeat(ampersand, false);
    keys.Repeat(ampersand, true);
    keys.Release(shiftUp);
    keys.Repeat(seven, false);
    keys.Release(seven);
    text = edit->text().toStdString();
    box->reject();
  });
  EXPECT_EQ(result.Boxes, 1);
  EXPECT_FALSE(result.LeftOpen);
  EXPECT_EQ(text, "Graph77&&7");
}

// Where the folder holds a name that fits, the name field's completer lists it over the dialog
// and the keys go to that list while it is up: a key pressed there and held repeats on in the
// field once the list has gone.
TEST_F(PromptTest, AKeyPressedInTheNameCompletersListRepeatsInTheField) {
  std::string text;
  bool read = false;
  bool listed = false;
  const TCallResult result = RunCall(TCall::SaveDialog, [&](QDialog* box) {
    auto* edit = box->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit == nullptr || edit->completer() == nullptr) {
      ADD_FAILURE() << "no name field with a completer";
      box->reject();
      return;
    }
    // The folder is read on a thread of the dialog's own: the name is typed once it is listed.
    const auto* files = box->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    read = files != nullptr &&
           QTest::qWaitFor([files] { return files->model()->rowCount(files->rootIndex()) > 0; },
                           test::kPatienceMs);
    edit->setFocus();
    edit->setText(QStringLiteral("OverallGrap"));
    const auto key = [box](QEvent::Type type, Qt::Key k, bool autoRepeat) {
      qt_handleKeyEvent(box->windowHandle(), type, k, Qt::NoModifier, KeyText(k), autoRepeat);
    };
    key(QEvent::KeyPress, Qt::Key_H, false);
    key(QEvent::KeyRelease, Qt::Key_H, false);
    const QAbstractItemView* list = edit->completer()->popup();
    listed = QTest::qWaitFor([list] { return list->isVisible(); }, test::kPatienceMs);
    key(QEvent::KeyPress, Qt::Key_X, false);
    for (int i = 0; i < 2; ++i) {
      key(QEvent::KeyRelease, Qt::Key_X, true);
      key(QEvent::KeyPress, Qt::Key_X, true);
    }
    key(QEvent::KeyRelease, Qt::Key_X, false);
    text = edit->text().toStdString();
    box->reject();
  });
  EXPECT_EQ(result.Boxes, 1);
  EXPECT_TRUE(read) << "the dialog did not list its folder";
  EXPECT_TRUE(listed) << "the completer did not list OverallGraph.csv";
  EXPECT_EQ(text, "OverallGraphxxx");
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

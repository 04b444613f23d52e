/*
 * Implements one value field whose every input path (keys, input method, paste, the context menu
 * and the wheel) passes through the field's filters. The UserInput guard marks these edits as the
 * user's own, so converted_ keeps the text last set from outside. Stepping, and each non-repeated
 * key release, clamps the text and emits valueEdited when it differs from converted_.
 */
#include "colour/widgets/color_value_edit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWheelEvent>

namespace tv::colour {

// This is a counter rather than a flag, so that guards can nest.
class ColorValueEdit::UserInput {
 public:
  explicit UserInput(ColorValueEdit* edit) : edit_(edit) { ++edit_->userInput_; }
  ~UserInput() { --edit_->userInput_; }
  UserInput(const UserInput&) = delete;
  UserInput& operator=(const UserInput&) = delete;

 private:
  ColorValueEdit* edit_;
};

ColorValueEdit::ColorValueEdit(TFieldId id, QWidget* parent) : QLineEdit(parent), id_(id) {
  const TValueFieldDescription& description = ValueFieldDescription(id);
  setObjectName(QString::fromLatin1(description.name));
  setToolTip(QString::fromLatin1(description.hint));
  setMaxLength(description.maxLength);
  // a drop would bypass the paste filter
  setAcceptDrops(false);
  setDragEnabled(false);
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Only text set while no guard is alive becomes the reference text.
    if (userInput_ == 0) converted_ = text;
  });
}

void ColorValueEdit::setOwnText(const std::string& text) {
  // The stepped or clamped text counts as the user's own, so converted_ stays unchanged and
  // clampAndConvert sees the difference.
  UserInput input(this);
  setText(QString::fromStdString(text));
}

void ColorValueEdit::pasteFiltered(QClipboard::Mode mode) {
  if (isReadOnly()) return;
  const TValueFieldDescription& description = ValueFieldDescription(id_);
  const QString clip = QGuiApplication::clipboard()->text(mode);
  const std::string filtered = FilterPaste(description.paste, description.pasteLength, clip.toStdString());
  UserInput input(this);
  insert(QString::fromStdString(filtered));
}

void ColorValueEdit::step(bool up) {
  // When ArrowStep returns nothing, the text cannot be stepped and the field stays as it is.
  const auto next = ArrowStep(id_, text().toStdString(), up);
  if (!next) return;
  setOwnText(*next);
  if (cursorPosition() != text().size()) setCursorPosition(text().size());
  // The field converts at once, because a wheel step has no key release that would trigger it.
  clampAndConvert();
}

void ColorValueEdit::clampAndConvert() {
  // ClampField returns a replacement only when the text needs one.
  if (const auto clamped = ClampField(id_, text().toStdString())) setOwnText(*clamped);
  // Text that still matches converted_ emits nothing, so moving focus or clamping back to the
  // shown value never changes the colour.
  if (text() != converted_) emit valueEdited(id_);
}

void ColorValueEdit::keyPressEvent(QKeyEvent* event) {
  // The paste shortcut is taken here so that QLineEdit's own paste never inserts unfiltered text.
  if (event->matches(QKeySequence::Paste)) {
    pasteFiltered();
    event->accept();
    return;
  }
  if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
    const QString before = text();
    step(event->key() == Qt::Key_Up);
    // If the step changed nothing, the key passes on to QLineEdit.
    if (text() != before) {
      event->accept();
      return;
    }
  }
  const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
  const QString typed = event->text();
  // Only printable text typed without Ctrl or Meta is filtered. Editing keys and shortcuts pass
  // through unchanged.
  if (!command && !typed.isEmpty() && typed.front().isPrint()) {
    const TValueFieldDescription& description = ValueFieldDescription(id_);
    for (char32_t ch : typed.toUcs4()) {
      if (!TypingAccepts(description.typing, ch)) {
        // One rejected character discards the whole key press. The event is accepted so that it
        // does not reach the parent.
        event->accept();
        return;
      }
    }
    // Lower-case hex input is replayed as an upper-case key event.
    if (description.typing == TTypingFilter::Hex && typed != typed.toUpper()) {
      QKeyEvent upper(event->type(), event->key(), event->modifiers(), typed.toUpper(), event->isAutoRepeat(),
                      event->count());
      UserInput input(this);
      QLineEdit::keyPressEvent(&upper);
      event->setAccepted(upper.isAccepted());
      return;
    }
  }
  UserInput input(this);
  QLineEdit::keyPressEvent(event);
}

void ColorValueEdit::keyReleaseEvent(QKeyEvent* event) {
  // auto-repeat sends a release with every repeated press; only the final one counts
  if (!event->isAutoRepeat()) clampAndConvert();
  QLineEdit::keyReleaseEvent(event);
}

void ColorValueEdit::wheelEvent(QWheelEvent* event) {
  // the wheel steps the field being edited only, not whichever field is under the pointer
  if (!hasFocus() || isReadOnly()) {
    event->ignore();
    return;
  }
  // WheelSteps turns the angle delta, together with wheelAccumulator_, into a signed count of
  // steps; positive counts step up.
  const int steps = WheelSteps(wheelAccumulator_, event->angleDelta().y());
  for (int i = 0; i < std::abs(steps); ++i) step(steps > 0);
  event->accept();
}

QMenu* ColorValueEdit::createFieldContextMenu() {
  // Built here rather than taken from QLineEdit, whose Paste action cannot be told apart
  // reliably and would bypass the filter.
  auto* menu = new QMenu(this);
  const bool editable = !isReadOnly();
  auto add = [menu](const char* name, const QString& text, QKeySequence::StandardKey key, bool enabled,
                    auto slot) {
    QAction* action = menu->addAction(text, slot);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(QKeySequence(key));
    action->setShortcutVisibleInContextMenu(true);
    action->setEnabled(enabled);
    return action;
  };
  add("edit-undo", tr("&Undo"), QKeySequence::Undo, editable && isUndoAvailable(), [this] {
    UserInput input(this);
    undo();
  });
  add("edit-redo", tr("&Redo"), QKeySequence::Redo, editable && isRedoAvailable(), [this] {
    UserInput input(this);
    redo();
  });
  menu->addSeparator();
  add("edit-cut", tr("Cu&t"), QKeySequence::Cut, editable && hasSelectedText(), [this] {
    UserInput input(this);
    cut();
  });
  add("edit-copy", tr("&Copy"), QKeySequence::Copy, hasSelectedText(), [this] { copy(); });
  add("edit-paste", tr("&Paste"), QKeySequence::Paste,
      editable && !QGuiApplication::clipboard()->text().isEmpty(), [this] { pasteFiltered(); });
  add("edit-delete", tr("Delete"), QKeySequence::Delete, editable && hasSelectedText(), [this] {
    UserInput input(this);
    del();
  });
  menu->addSeparator();
  add("select-all", tr("Select All"), QKeySequence::SelectAll, !text().isEmpty(), [this] { selectAll(); });
  return menu;
}

void ColorValueEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createFieldContextMenu();
  // The menu deletes itself once it closes, and popup returns without waiting for a choice.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
  event->accept();
}

void ColorValueEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::MiddleButton) {
    // The middle button pastes the selection through the filter where the platform has one. The
    // event is accepted in either case, so QLineEdit never pastes on its own.
    if (QGuiApplication::clipboard()->supportsSelection()) pasteFiltered(QClipboard::Selection);
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void ColorValueEdit::inputMethodEvent(QInputMethodEvent* event) {
  // composed text passes the same filter as typed text
  const QString commit = event->commitString();
  const TValueFieldDescription& description = ValueFieldDescription(id_);
  for (char32_t ch : commit.toUcs4()) {
    if (!TypingAccepts(description.typing, ch)) {
      event->accept();
      return;
    }
  }
  // The guard covers both the upper-cased path and the plain path.
  UserInput input(this);
  if (description.typing == TTypingFilter::Hex && commit != commit.toUpper()) {
    // the hex field shows upper-case digits whichever way they arrive
    QInputMethodEvent upper(event->preeditString(), event->attributes());
    upper.setCommitString(commit.toUpper(), event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&upper);
    event->setAccepted(upper.isAccepted());
    return;
  }
  QLineEdit::inputMethodEvent(event);
}

}  // namespace tv::colour

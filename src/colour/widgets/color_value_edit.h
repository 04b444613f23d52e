#pragma once
// One value field of the colour dialog: filters what is typed or pasted, steps with the arrow
// keys and the wheel, clamps on every key release and asks for a conversion when its text
// differs from the one it last showed or converted. Texts set from outside (setText) become
// that reference, so moving through the fields never changes the colour.

#include <QClipboard>
#include <QLineEdit>

#include "colour/value_fields.h"

class QMenu;

namespace tv::colour {

class ColorValueEdit : public QLineEdit {
  Q_OBJECT

 public:
  // Takes the field's object name, hint and maximum length from its row of the field table.
  explicit ColorValueEdit(TFieldId id, QWidget* parent = nullptr);

  TFieldId fieldId() const { return id_; }
  // The text last shown from outside or converted.
  const QString& convertedText() const { return converted_; }
  // Called once the group's fields were turned into a colour.
  void markConverted() { converted_ = text(); }

  // The standard edit menu with "Paste" going through the field's paste filter.
  QMenu* createFieldContextMenu();
  // Inserts the clipboard text through the field's paste filter.
  void pasteFiltered(QClipboard::Mode mode = QClipboard::Clipboard);

 signals:
  // A key release left a text that differs from convertedText().
  void valueEdited(tv::colour::TFieldId id);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // Marks text changes as the user's own while it lives.
  class UserInput;

  void step(bool up);
  void clampAndConvert();
  void setOwnText(const std::string& text);

  TFieldId id_;
  QString converted_;
  int userInput_ = 0;
  int wheelAccumulator_ = 0;
};

}  // namespace tv::colour

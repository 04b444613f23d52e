#pragma once
// The program's numeric entry fields: they take digits, the editing keys and every Ctrl
// shortcut (copy, paste, undo, select all), and swallow any other typed character. Pasted
// text is not filtered; whoever reads the field parses it and falls back to a default.

#include <QLineEdit>

namespace tv {

class TNumericEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TNumericEdit(QWidget* parent = nullptr);

  // Whether a key press may reach the field.
  static bool Passes(const QKeyEvent& event);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// The text as a decimal integer (optional sign, no other base prefix); `fallback` when it is
// not one or does not fit in 32 bits.
int ParseDecimalOr(const QString& text, int fallback);

}  // namespace tv

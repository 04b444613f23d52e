#include "ui/numeric_edit.h"

#include <QKeyEvent>

namespace tv {

TNumericEdit::TNumericEdit(QWidget* parent) : QLineEdit(parent) {}

bool TNumericEdit::Passes(const QKeyEvent& event) {
  if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return true;
  switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      return true;
    default:
      break;
  }
  const QString text = event.text();
  // Keys that type nothing move the cursor or select: they cannot put a letter in the field.
  if (text.isEmpty()) return true;
  for (QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

void TNumericEdit::keyPressEvent(QKeyEvent* event) {
  if (!Passes(*event)) {
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

int ParseDecimalOr(const QString& text, int fallback) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  return ok ? value : fallback;
}

}  // namespace tv

/*
 * Fills the named-colour combo box from one language's table and keeps its hint in step with the
 * selected row. fill() rebuilds the rows under a signal blocker, and every read of the selection
 * goes back to table(), which follows language_. This is why language_ is set before the new index
 * is applied. fill(), selectNearest() and a user activation each end by refreshing the hint.
 */
#include "colour/widgets/named_color_box.h"

#include <QPixmap>
#include <QSignalBlocker>

#include "colour/widgets/qt_colour.h"

namespace tv::colour {
namespace {

// A 16×16 pixmap filled with the row's colour serves as the item's icon.
QIcon Swatch(Colour c) {
  QPixmap pixmap(16, 16);
  pixmap.fill(ToQColor(c));
  return QIcon(pixmap);
}

}  // namespace

NamedColorBox::NamedColorBox(QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("cbNamedColors"));
  setMaxVisibleItems(12);
  connect(this, &QComboBox::activated, this, [this] { updateHint(); });
}

void NamedColorBox::fill(int language, bool keep) {
  const auto shown = table();
  const auto next = NamedColorTable(language);
  // The target row is worked out from the old table before clear() discards it. An empty box
  // passes -1 as its current index.
  const int position = SelectionAfterFill(shown, count() == 0 ? -1 : currentIndex(), keep, next);
  {
    const QSignalBlocker blocker(this);
    clear();
    for (const TNamedColor& row : next)
      addItem(Swatch(row.ColorValue), QString::fromUtf8(row.ColorName), row.ColorValue);
    // The language is normalised so that table() matches the rows just added; for example, 2
    // becomes 1 (English).
    language_ = language == 0 ? 0 : 1;
    setCurrentIndex(position);
  }
  updateHint();
}

Colour NamedColorBox::selectedColour() const {
  const int i = currentIndex();
  const auto rows = table();
  // Returns 0 when no row is selected or the index lies past the table.
  return i >= 0 && i < static_cast<int>(rows.size()) ? rows[i].ColorValue : 0;
}

bool NamedColorBox::selectNearest(Colour colour) {
  const int best = FindNearestNamedColor(table(), currentIndex(), colour);
  // A negative result leaves the selection and the hint untouched.
  if (best < 0) return false;
  setCurrentIndex(best);
  updateHint();
  return true;
}

void NamedColorBox::updateHint() {
  const int i = currentIndex();
  const auto rows = table();
  setToolTip(i >= 0 && i < static_cast<int>(rows.size()) ? QString::fromStdString(NamedColorHint(rows[i]))
                                                         : QString());
}

}  // namespace tv::colour

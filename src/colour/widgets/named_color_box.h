#pragma once
// The colour dialog's list of named colours (cbNamedColors): one swatch and name per row of
// the Russian or English table, 12 rows when dropped down, the selected row's name and hex as
// its hint. Programmatic changes raise no `activated`; connect the dialog's choice to that.

#include <QComboBox>

#include "colour/named_colours.h"

namespace tv::colour {

class NamedColorBox : public QComboBox {
  Q_OBJECT

 public:
  explicit NamedColorBox(QWidget* parent = nullptr);

  // 0 Russian, any other value English. With `keep`, the row naming the selected colour in
  // the other language is selected; otherwise the first row.
  void fill(int language, bool keep);
  int language() const { return language_; }
  std::span<const TNamedColor> table() const { return NamedColorTable(language_); }

  // The selected row's value (0 without a selection).
  Colour selectedColour() const;
  // Selects the row nearest to `colour` unless the selected row already has it; returns
  // whether the selection changed.
  bool selectNearest(Colour colour);
  // Sets the hint from the selected row.
  void updateHint();

 private:
  int language_ = 0;
};

}  // namespace tv::colour

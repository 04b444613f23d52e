#pragma once
// The twenty value fields of the colour dialog as one set: it creates them, turns an edited
// group back into a colour, and shows a colour in the groups that did not originate it.
// Where the fields sit on the form is the dialog's business.

#include <QObject>

#include <array>
#include <optional>

#include "colour/value_fields.h"
#include "colour/widgets/color_value_edit.h"

namespace tv::colour {

class ColorValueFields : public QObject {
  Q_OBJECT

 public:
  // The fields are children of `parent`, named after the field table (eR, elH, elHex, ...).
  explicit ColorValueFields(QWidget* parent);

  ColorValueEdit* field(TFieldId id) const { return fields_[static_cast<int>(id)]; }

  // Writes the colour's texts into the fields of one group.
  void showColour(TFieldGroup group, Colour colour);
  // Writes the colour's texts into every group but `except`.
  void showColour(Colour colour, std::optional<TFieldGroup> except = std::nullopt);

 signals:
  // The user changed a field of `group` and its fields describe `colour`.
  void colourEdited(tv::colour::Colour colour, tv::colour::TFieldGroup group);

 private:
  void convert(TFieldId id);

  std::array<ColorValueEdit*, kFieldCount> fields_{};
};

}  // namespace tv::colour

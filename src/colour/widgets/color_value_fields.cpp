/*
 * Creates one edit for each row of the field table, parented to the given widget, and relays their
 * edits. showColour fills the fields with setText, which makes those texts the reference for later
 * edits. convert reads all of a group's texts, parses them, marks the whole group as converted and
 * emits colourEdited together with the group.
 */
#include "colour/widgets/color_value_fields.h"

namespace tv::colour {

ColorValueFields::ColorValueFields(QWidget* parent) : QObject(parent) {
  for (const TValueFieldDescription& description : ValueFieldDescriptions()) {
    auto* edit = new ColorValueEdit(description.id, parent);
    // Fields are stored by their field id.
    fields_[static_cast<int>(description.id)] = edit;
    connect(edit, &ColorValueEdit::valueEdited, this, &ColorValueFields::convert);
  }
}

void ColorValueFields::showColour(TFieldGroup group, Colour colour) {
  TFieldTexts texts;
  ColourToFieldTexts(group, colour, texts);
  for (const TValueFieldDescription& description : GroupFields(group))
    field(description.id)->setText(QString::fromStdString(texts[static_cast<int>(description.id)]));
}

void ColorValueFields::showColour(Colour colour, std::optional<TFieldGroup> except) {
  for (TFieldGroup group : {TFieldGroup::HSL, TFieldGroup::HSB, TFieldGroup::Lab, TFieldGroup::LCh,
                            TFieldGroup::CMYK, TFieldGroup::RGB, TFieldGroup::Hex})
    if (group != except) showColour(group, colour);
}

void ColorValueFields::convert(TFieldId id) {
  const TFieldGroup group = ValueFieldDescription(id).group;
  TFieldTexts texts;
  for (const TValueFieldDescription& description : GroupFields(group))
    texts[static_cast<int>(description.id)] = field(description.id)->text().toStdString();
  // a text that does not parse (a lone "-" while a negative value is typed) waits for more
  const auto colour = FieldsToColour(group, texts);
  if (!colour) return;
  // Every field of the group is marked, so that its siblings do not emit valueEdited again for the
  // same colour.
  for (const TValueFieldDescription& description : GroupFields(group)) field(description.id)->markConverted();
  emit colourEdited(*colour, group);
}

}  // namespace tv::colour

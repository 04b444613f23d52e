/*
 * Converts between Colour values and QColor at paint time, resolving system colours and dropping
 * alpha.
 */
#include "colour/widgets/qt_colour.h"

namespace tv::colour {

QColor ToQColor(Colour c) {
  c = ResolveSystemColour(c);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

Colour FromQColor(const QColor& c) {
  const QColor rgb = c.toRgb();
  return RGB(rgb.red(), rgb.green(), rgb.blue());
}

}  // namespace tv::colour

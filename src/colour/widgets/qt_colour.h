#pragma once
// Colour values meet Qt only at paint time. Mind the byte order: a Colour is 0x00BBGGRR,
// a QRgb 0xAARRGGBB.

#include <QColor>

#include "colour/colour.h"

namespace tv::colour {

// System colours are resolved first.
QColor ToQColor(Colour c);
// Opaque plain colour; the alpha channel is dropped.
Colour FromQColor(const QColor& c);

}  // namespace tv::colour

#pragma once
// Helpers of the widget tests: pixel probes.

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

namespace tv::test {

// Whether a pixel is within `tolerance` of a colour in every channel.
bool Near(QColor a, QColor b, int tolerance = 8);
// Counts the pixels of a colour inside a rectangle of the image.
int CountColour(const QImage& image, const QRect& area, QColor colour, int tolerance = 8);
// Bounding box of the pixels of a colour in the whole image.
QRect ColourBox(const QImage& image, QColor colour, int tolerance = 2);
// Bounding box of the pixels that differ from `background` inside an area.
QRect InkBox(const QImage& image, const QRect& area, QColor background, int tolerance = 24);

}  // namespace tv::test

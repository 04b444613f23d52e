/*
 * Implements the pixel probes for widget tests: Near compares two colours one channel at a time
 * and ignores alpha, and each of the other three scans the pixels of an image or area and tests
 * them with Near.
 */
#include "ui_test_util.h"

#include <QDir>
#include <cstdlib>

namespace tv::test {

bool Near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

int CountColour(const QImage& image, const QRect& area, QColor colour, int tolerance) {
  int n = 0;
  // Clipping to the image keeps pixelColor inside the image when the area reaches past it.
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      if (Near(image.pixelColor(x, y), colour, tolerance)) ++n;
    }
  }
  return n;
}

QRect ColourBox(const QImage& image, QColor colour, int tolerance) {
  // A null QRect united with a 1x1 rect gives that rect, so the box grows to the bounding box of
  // the matches and stays null when nothing matches.
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (Near(image.pixelColor(x, y), colour, tolerance)) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

QRect InkBox(const QImage& image, const QRect& area, QColor background, int tolerance) {
  QRect box;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      // This inverts the test: a pixel is ink when some channel is more than the tolerance away
      // from the background.
      if (!Near(image.pixelColor(x, y), background, tolerance)) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

}  // namespace tv::test

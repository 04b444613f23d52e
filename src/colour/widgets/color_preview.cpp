/*
 * Paints the swatch into an offscreen image and then copies that image onto the widget. Each
 * setter stores its value and repaints only when the value changed; setColor and setOpacity also
 * emit their signals. There are three painting cases: a translucent colour or none gets a
 * lightened fill with a checkerboard, an opaque colour in swatch style gets nested inset
 * rectangles, and a plain opaque colour gets a filled frame.
 */
#include "colour/widgets/color_preview.h"

#include <QPainter>

#include <algorithm>

#include "colour/conversions.h"
#include "colour/widgets/qt_colour.h"

namespace tv::colour {

namespace {

constexpr Colour kSilver = RGB(192, 192, 192);
constexpr Colour kWhite = RGB(255, 255, 255);

// Mixing raises outside 0..1000; the swatch shows any opacity it is given, clamped.
Colour Mix(Colour a, Colour b, int weight) { return MixColors(a, b, std::clamp(weight, 0, 1000)); }

}  // namespace

TColorPreview::TColorPreview(QWidget* parent) : QWidget(parent) {
  // paintEvent covers every pixel of the widget, so Qt does not need to erase the background
  // first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(68, 32);
}

void TColorPreview::setColor(Colour c) {
  // Setting the same colour again neither repaints nor emits colorChanged.
  if (c == color_) return;
  color_ = c;
  update();
  emit colorChanged();
}

void TColorPreview::setOpacity(int opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
  emit opacityChanged();
}

void TColorPreview::setBlockSize(int size) {
  // Sizes of zero or less are ignored, because the checkerboard loop divides the widget size by
  // the block size.
  if (size == blockSize_ || size <= 0) return;
  blockSize_ = size;
  update();
}

void TColorPreview::setSwatchStyle(bool on) {
  if (on == swatchStyle_) return;
  swatchStyle_ = on;
  update();
}

void TColorPreview::setHideSide(THideSide side) {
  if (side == hideSide_) return;
  hideSide_ = side;
  update();
}

void TColorPreview::paintEvent(QPaintEvent*) {
  const int w = width(), h = height(), bs = blockSize_;
  // The image is one block wider and taller than the widget, so the checker squares of the last
  // partial row and column still fit inside it.
  QImage image(w + bs, h + bs, QImage::Format_RGB32);
  const QColor shadow = palette().color(QPalette::Dark);
  const QColor window = palette().color(QPalette::Base);
  const bool none = color_ == kColourNone;
  const bool translucent = none || opacity_ != 100;
  const int L = 0, T = 0, Rt = w, B = h;
  {
    QPainter p(&image);
    p.fillRect(image.rect(), palette().color(QPalette::Window));
    // a rectangle drawn with a pen and a brush: the outline on the edge pixels, fill inside
    auto frame = [&](const QColor& pen, const QColor& fill) {
      p.fillRect(QRect(L, T, Rt - L, B - T), fill);
      p.setPen(QPen(pen, 0));
      p.setBrush(Qt::NoBrush);
      p.drawRect(L, T, Rt - L - 1, B - T - 1);
    };
    auto fillInset = [&](int by, Colour c) {
      p.fillRect(QRect(L + by, T + by, Rt - L - 2 * by, B - T - 2 * by), ToQColor(c));
    };
    auto sideLines = [&] {
      // each path ends one pixel past its last corner so that the corner pixel is drawn
      std::vector<QPoint> path;
      switch (hideSide_) {
        case hsNone:
        case hsAll:
          return;
        case hsUpside:
          // The top side is left open. The path ends at T - 1 so that the pixel at (Rt - 1, T) is
          // drawn, because each line leaves out its end point.
          path = {{L, T}, {L, B - 1}, {Rt - 1, B - 1}, {Rt - 1, T - 1}};
          break;
        case hsDownside:
          path = {{Rt - 1, B - 1}, {Rt - 1, T}, {L, T}, {L, B}};
          break;
        case hsLeftSide:
          path = {{L, B - 1}, {Rt - 1, B - 1}, {Rt - 1, T}, {L - 1, T}};
          break;
        case hsRightSide:
          path = {{Rt - 1, T}, {L, T}, {L, B - 1}, {Rt, B - 1}};
          break;
      }
      p.setPen(QPen(shadow, 0));
      for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        // a line's end point is left out, like the segments of one connected path
        const QPoint a = path[i], b = path[i + 1];
        if (a == b) continue;
        // step is the unit vector from a towards b. For a = (0, 0) and b = (0, 31) it is (0, 1),
        // so the line is drawn to (0, 30).
        const QPoint step((b.x() > a.x()) - (b.x() < a.x()), (b.y() > a.y()) - (b.y() < a.y()));
        p.drawLine(a, b - step);
      }
    };
    if (translucent) {
      const Colour light = (none || opacity_ == 0) ? kWhite : Mix(color_, kWhite, opacity_);
      const QColor lightQ = ToQColor(light);
      const QColor pen = hideSide_ != hsNone && !none ? ToQColor(color_) : shadow;
      // With a hidden side, the whole outline is drawn first in the pen colour, and sideLines then
      // redraws the visible sides in shadow, so only the hidden side keeps the pen colour. hsAll
      // redraws no sides at all.
      frame(hideSide_ != hsNone ? pen : shadow, lightQ);
      sideLines();
      int inset = 0;
      if (swatchStyle_) {
        fillInset(1, light);
        fillInset(2, Mix(light, 0, 75));
        fillInset(3, Mix(light, 0, 87));
        fillInset(4, light);
        inset = 4;
      }
      // The checker squares stay inside the outline and the insets. For a 68 by 32 widget in
      // swatch style, the clip is (5, 5, 58, 22).
      p.setClipRect(QRect(L + inset + 1, T + inset + 1, Rt - L - 2 * inset - 2, B - T - 2 * inset - 2));
      const QColor block = ToQColor((none || opacity_ == 0) ? kSilver : Mix(color_, kSilver, opacity_));
      // Only squares with an odd r + c are painted; the others keep the light fill. With blocks of
      // 6 and a width of 68, c runs from 0 to 11, which covers 72 pixels of the 74-pixel image.
      for (int r = 0; r <= h / bs; ++r)
        for (int c = 0; c <= w / bs; ++c)
          if ((r + c) % 2 == 1) p.fillRect(c * bs, r * bs, bs, bs, block);
    } else if (swatchStyle_) {
      frame(shadow, window);
      fillInset(1, FromQColor(window));
      fillInset(2, Mix(color_, 0, 75));
      fillInset(3, Mix(color_, 0, 87));
      fillInset(4, color_);
    } else {
      // A plain opaque swatch is filled with the colour. Its outline is the shadow colour unless a
      // side is hidden.
      frame(hideSide_ != hsNone ? ToQColor(color_) : shadow, ToQColor(color_));
      sideLines();
    }
  }
  QPainter(this).drawImage(0, 0, image);
}

}  // namespace tv::colour

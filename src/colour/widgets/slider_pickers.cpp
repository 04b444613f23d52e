/*
 * Implements the value and luminance sliders: each widget keeps a hue, a saturation and its own
 * position, paints a prebuilt gradient strip of the colours along its range, and maps slider
 * values to arrow pixels and back. Changing hue or saturation rebuilds the gradient and forgets
 * the remembered colour. setSelectedColor turns a colour into coordinates and passes all three
 * through setAll with notifications muted, so listeners get one changed signal.
 */
#include "colour/widgets/slider_pickers.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "colour/conversions.h"

namespace tv::colour {

TColorSliderPicker::TColorSliderPicker(int hueRange, int saturationRange, int range, QWidget* parent)
    : TTrackBarPicker(parent), hueRange_(hueRange), saturationRange_(saturationRange), range_(range) {
  initLayout(lyVertical);
}

// Vertical sliders put the top value at the top. With height 267 and range 255 the scale is one
// pixel per step, so value 255 maps to 0 and value 0 maps to 255. The result is then clamped to
// the widget length less endMargin().
int TColorSliderPicker::valueToPos(int v) const {
  // 12 is the gradient's thickness, not the inset: the mapping has always used it
  double p;
  if (layout() == lyVertical)
    p = std::nearbyint((height() - 12) / static_cast<double>(range_) * (range_ - v));
  else
    p = std::nearbyint((width() - 12) / static_cast<double>(range_) * v);
  const int limit = (layout() == lyVertical ? height() : width()) - endMargin();
  return std::max(0, std::min(static_cast<int>(p), limit));
}

// Inverts valueToPos, rounding to the nearest step; pixels beyond the track clamp to 0 or range_.
int TColorSliderPicker::posToValue(int p) const {
  double v;
  if (layout() == lyVertical)
    v = std::nearbyint(range_ - p / ((height() - 12) / static_cast<double>(range_)));
  else
    v = std::nearbyint(p / ((width() - 12) / static_cast<double>(range_)));
  return std::clamp(static_cast<int>(v), 0, range_);
}

void TColorSliderPicker::buildGradient() {
  const bool vertical = layout() == lyVertical;
  // The strip has one pixel per value across a 12-pixel thickness; in a vertical strip row i shows
  // value range_ - i, so the top row holds the top value.
  gradient_ = QImage(vertical ? 12 : range_, vertical ? range_ : 12, QImage::Format_RGB32);
  for (int i = 0; i < range_; ++i) {
    Colour c = colourAt(vertical ? range_ - i : i);
    if (webSafe()) c = GetWebSafe(c);
    // Format_RGB32 expects the top byte to be 0xFF, so the pixel is forced opaque.
    const QRgb px = ColorToPixel(c) | 0xFF000000u;
    if (vertical) {
      auto* line = reinterpret_cast<QRgb*>(gradient_.scanLine(i));
      std::fill(line, line + 12, px);
    } else {
      for (int y = 0; y < 12; ++y) reinterpret_cast<QRgb*>(gradient_.scanLine(y))[i] = px;
    }
  }
}

void TColorSliderPicker::setGradientCoordinate(int& coordinate, int value, int top) {
  value = std::clamp(value, 0, top);
  // An unchanged coordinate returns here, so no rebuild and no signal.
  if (value == coordinate) return;
  coordinate = value;
  // The remembered colour belonged to the old hue or saturation.
  given_ = kColourNone;
  buildGradient();
  update();
  if (notifyEnabled()) emit changed();
}

void TColorSliderPicker::setHue(int hue) { setGradientCoordinate(hue_, hue, hueRange_); }

void TColorSliderPicker::setSaturation(int saturation) {
  setGradientCoordinate(saturation_, saturation, saturationRange_);
}

void TColorSliderPicker::setPosition(int value) {
  value = std::clamp(value, 0, range_);
  if (value == value_) return;
  value_ = value;
  setArrowPosDirect(valueToPos(value));
  update();
  if (notifyEnabled()) emit changed();
}

void TColorSliderPicker::setAll(int h, int s, int v, Colour given) {
  // Muted so the three setters emit nothing; one changed follows even when nothing moved.
  setNotifyEnabled(false);
  setHue(h);
  setSaturation(s);
  setPosition(v);
  given_ = given;
  // Recorded after setPosition has clamped the value.
  givenAt_ = value_;
  setNotifyEnabled(true);
  emit changed();
}

Colour TColorSliderPicker::colourHere() const {
  return given_ != kColourNone && value_ == givenAt_ ? given_ : colourAt(value_);
}

// Code 1 paints the strip, codes 2–4 read the value back from the arrow, other codes step, jump to
// an end or rebuild.
void TColorSliderPicker::applyAction(int code, QPainter* p) {
  switch (code) {
    case 1:
      if (p) p->drawImage(trackRect().toQRect(), gradient_);
      break;
    case 2:
    case 3:
    case 4:
      // stored without the setter: the mouse handler reports the change itself
      value_ = posToValue(arrowPos());
      break;
    case 5:
    case 7:
    case 13:
      setPosition(value_ + increment());
      break;
    case 6:
    case 9:
    case 11:
      setPosition(value_ - increment());
      break;
    case 8:
    case 14:
      setPosition(range_);
      break;
    case 10:
    case 12:
      setPosition(0);
      break;
    case 15:
      buildGradient();
      break;
    default:
      break;
  }
}

// Hue spans 0..360, saturation and value 0..255; the slider starts at full value.
TVColorPicker::TVColorPicker(QWidget* parent) : TColorSliderPicker(360, 255, 255, parent) {
  resize(22, 267);
  value_ = 255;
  setHintFormat("Value: %value");
  // Built only after value_ and the ranges are set.
  buildGradient();
}

Colour TVColorPicker::colourAt(int value) const { return HSVToColor(hue_, saturation_, value); }

Colour TVColorPicker::selectedColor() const {
  const Colour c = colourHere();
  return webSafe() ? GetWebSafe(c) : c;
}

void TVColorPicker::setSelectedColor(Colour c) {
  // Snapped first, so the remembered colour is the snapped one.
  if (webSafe()) c = GetWebSafe(c);
  const THsv hsv = RGBToHSV(GetRValue(c), GetGValue(c), GetBValue(c));
  setAll(hsv.h, hsv.s, hsv.v, c);
}

TLColorPicker::TLColorPicker(QWidget* parent)
    : TColorSliderPicker(HueRange, SaturationRange, LuminanceRange, parent) {
  resize(22, 252);
  // Starts at full saturation and middle luminance.
  saturation_ = SaturationRange;
  value_ = LuminanceRange / 2;
  setHintFormat("Luminance: %value");
  buildGradient();
}

Colour TLColorPicker::colourAt(int value) const { return HSLRangeToColor(hue_, saturation_, value); }

Colour TLColorPicker::selectedColor() const {
  const Colour c = colourHere();
  return webSafe() ? GetWebSafe(c) : c;
}

void TLColorPicker::setSelectedColor(Colour c) {
  if (webSafe()) c = GetWebSafe(c);
  const THsl hsl = ColorToHSLRange(c);
  setAll(hsl.h, hsl.s, hsl.l, c);
}

}  // namespace tv::colour

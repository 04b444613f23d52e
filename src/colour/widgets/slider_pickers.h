#pragma once
// The sliders that pick the third coordinate beside a two-dimensional picker: HSV value
// (TVColorPicker) and HSL luminance (TLColorPicker) for a fixed hue and saturation.

#include <QImage>

#include "colour/widgets/picker_base.h"

namespace tv::colour {

// What the two sliders share; `range()` is the top of the slider's own coordinate.
class TColorSliderPicker : public TTrackBarPicker {
  Q_OBJECT

 public:
  int hue() const { return hue_; }
  void setHue(int hue);
  int saturation() const { return saturation_; }
  void setSaturation(int saturation);
  // Value or luminance.
  int position() const { return value_; }
  void setPosition(int value);

  virtual Colour selectedColor() const = 0;
  virtual void setSelectedColor(Colour c) = 0;

  int valueToPos(int v) const;
  int posToValue(int p) const;
  const QImage& gradient() const { return gradient_; }

 protected:
  TColorSliderPicker(int hueRange, int saturationRange, int range, QWidget* parent);
  // The colour of the gradient at one value, before web-safe snapping.
  virtual Colour colourAt(int value) const = 0;
  void buildGradient();
  // Takes the three coordinates of `given` and reports once.
  void setAll(int h, int s, int v, Colour given);
  // The colour at the current position, before web-safe snapping: the colour last given
  // while the slider stands where that colour put it, else the gradient's.
  Colour colourHere() const;
  // Hue or saturation, clamped to 0..top; the gradient follows.
  void setGradientCoordinate(int& coordinate, int value, int top);

  int getHintValue() const override { return value_; }
  int getArrowPos() const override { return valueToPos(value_); }
  void applyAction(int code, QPainter* p) override;

  int hueRange_, saturationRange_, range_;
  int hue_ = 0, saturation_ = 0, value_ = 0;
  // Integer hue and saturation cannot hold every colour: the one last given comes back
  // unchanged when the slider returns to it, until hue or saturation change.
  Colour given_ = kColourNone;
  int givenAt_ = -1;
  QImage gradient_;
};

class TVColorPicker : public TColorSliderPicker {
  Q_OBJECT

 public:
  explicit TVColorPicker(QWidget* parent = nullptr);
  int value() const { return position(); }
  void setValue(int v) { setPosition(v); }
  Colour selectedColor() const override;
  void setSelectedColor(Colour c) override;

 protected:
  Colour colourAt(int value) const override;
};

class TLColorPicker : public TColorSliderPicker {
  Q_OBJECT

 public:
  explicit TLColorPicker(QWidget* parent = nullptr);
  int luminance() const { return position(); }
  void setLuminance(int l) { setPosition(l); }
  Colour selectedColor() const override;
  void setSelectedColor(Colour c) override;

 protected:
  Colour colourAt(int value) const override;
};

}  // namespace tv::colour

#pragma once
// The two-dimensional pickers of the colour dialog: the hue-saturation square (THSColorPicker,
// HSL hue across, saturation upward, at half luminance) and the HSV wheel (THSVColorPicker,
// hue as the angle counter-clockwise from the right, saturation as the distance from the
// centre, at the current value).

#include <QImage>

#include <cstdint>
#include <vector>

#include "colour/widgets/picker_base.h"

namespace tv::colour {

class THSColorPicker : public TCustomPicker {
  Q_OBJECT

 public:
  explicit THSColorPicker(QWidget* parent = nullptr);

  Colour selectedColor() const override { return selected_; }
  void setSelectedColor(Colour c) override;
  // The colour of the displayed pixel at (x, y); kColourNone outside the control.
  Colour colorAtPoint(int x, int y) const override;

  int hueValue() const { return hue_; }
  void setHueValue(int h);
  int saturationValue() const { return saturation_; }
  void setSaturationValue(int s);
  int luminanceValue() const { return luminance_; }
  QPoint markerPoint() const { return markerPos_; }

  // The gradient before stretching: hue over the columns, saturation over the rows.
  const QImage& gradient() const { return gradient_; }

 signals:
  // The user moved the marker and a colour was read there; raised at once, whereas changed()
  // follows every paint.
  void picked();

 protected:
  void webSafeChanged() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void buildGradient();
  QPoint clampPoint(QPoint p) const;
  void readAtMarker();

  Colour selected_ = RGB(255, 0, 0);
  int hue_ = 0, saturation_ = 255, luminance_ = 127;
  QPoint lastDrawn_;
  QImage gradient_;
  QImage stretched_;
};

class THSVColorPicker : public TCustomPicker {
  Q_OBJECT

 public:
  explicit THSVColorPicker(QWidget* parent = nullptr);

  Colour selectedColor() const override;
  void setSelectedColor(Colour c) override;
  Colour colorAtPoint(int x, int y) const override;

  int hue() const { return hue_; }
  void setHue(int h);
  int saturation() const { return saturation_; }
  void setSaturation(int s);
  int value() const { return value_; }
  void setValue(int v);
  void setSaturationCircleColor(Colour c);
  void setHueLineColor(Colour c);
  void setShowSaturationCircle(bool on);
  void setShowHueLine(bool on);
  void setShowSelectionCircle(bool on);
  QPoint markerPoint() const { return markerPos_; }
  int radius() const { return std::min(width(), height()) / 2; }

  // Rebuilds the disc; public so that its cost can be measured.
  void buildGradient();
  const QImage& gradient() const { return gradient_; }

 protected:
  void webSafeChanged() override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void updateMarkerPos();
  // Hue or saturation, clamped to 0..top; the marker follows.
  void setMarkerCoordinate(int& coordinate, int value, int top);
  bool pointInCircle(QPoint p) const;
  void selectAtPoint(QPoint p);
  void hueSaturationAt(QPoint p, int& hue, int& saturation) const;
  void selectFromMouse(QPoint p);

  int hue_ = 0, saturation_ = 0, value_ = 255;
  Colour circleColour_ = RGB(192, 192, 192);
  Colour lineColour_ = RGB(128, 128, 128);
  Colour stored_ = kColourNone;
  bool showCircle_ = true, showLine_ = true, showSelection_ = true;
  bool changePending_ = false;
  bool notifyEnabled_ = true;
  QImage gradient_;
  // Hue and saturation of every pixel of the disc (hue -1 outside), kept while the size
  // stays: a new value then costs one HSV conversion per pixel.
  struct TPolar {
    std::int16_t hue;
    std::uint8_t saturation;
  };
  std::vector<TPolar> polar_;
  int polarSize_ = -1;
};

}  // namespace tv::colour

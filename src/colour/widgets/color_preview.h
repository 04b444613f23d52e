#pragma once
// A framed colour swatch; a translucent colour, or none, is shown over a checkerboard. One
// frame side can be left open so that two swatches side by side read as one split swatch.

#include <QImage>
#include <QWidget>

#include "colour/colour.h"

namespace tv::colour {

class TColorPreview : public QWidget {
  Q_OBJECT

 public:
  enum THideSide { hsNone, hsUpside, hsDownside, hsLeftSide, hsRightSide, hsAll };

  explicit TColorPreview(QWidget* parent = nullptr);

  Colour color() const { return color_; }
  void setColor(Colour c);
  int opacity() const { return opacity_; }
  void setOpacity(int opacity);
  int blockSize() const { return blockSize_; }
  void setBlockSize(int size);
  bool swatchStyle() const { return swatchStyle_; }
  void setSwatchStyle(bool on);
  THideSide hideSide() const { return hideSide_; }
  void setHideSide(THideSide side);

 signals:
  void colorChanged();
  void opacityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Colour color_ = RGB(255, 255, 255);
  int opacity_ = 100;
  int blockSize_ = 6;
  bool swatchStyle_ = false;
  THideSide hideSide_ = hsNone;
};

}  // namespace tv::colour

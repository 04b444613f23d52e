#pragma once
// The hexagon palette: 127 hexagonal cells from a centre colour out to the six primaries and
// secondaries at the corners, a row of 17 greys below, and an intensity slider that darkens
// the centre. Assigning a colour no cell holds rebuilds the palette around it.

#include <QImage>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "colour/widgets/picker_base.h"

namespace tv::colour {

class THexaColorPicker : public QWidget {
  Q_OBJECT

 public:
  enum TMarker { smArrow, smRect };
  struct TCell {
    int x = 0, y = 0;
    Colour color = 0;
    int navNumber = 0;
  };

  explicit THexaColorPicker(QWidget* parent = nullptr);

  Colour selectedColor() const { return selected_; }
  void setSelectedColor(Colour c);
  int intensity() const;
  void setIntensity(int v);
  int intensityIncrement() const { return intensityIncrement_; }
  void setIntensityIncrement(int v) { intensityIncrement_ = v; }
  bool sliderVisible() const { return sliderVisible_; }
  void setSliderVisible(bool on);
  void setSliderMarker(TMarker marker);
  void setNewArrowStyle(bool on);
  int sliderWidth() const { return sliderWidth_; }
  void setSliderWidth(int w);
  const std::string& hintFormat() const { return hintFormat_; }
  void setHintFormat(std::string format) { hintFormat_ = std::move(format); }
  const QString& intensityText() const { return intensityText_; }
  void setIntensityText(const QString& text) { intensityText_ = text; }
  bool showHint() const { return showHint_; }
  void setShowHint(bool on) { showHint_ = on; }

  int radius() const { return radius_; }
  int combSize() const { return combSize_; }
  TWinRect hexRect() const { return hexRect_; }
  TWinRect greyRect() const { return greyRect_; }
  TWinRect sliderRect() const { return sliderRect_; }
  const std::vector<TCell>& colorCells() const { return colorCells_; }
  const std::vector<TCell>& greyCells() const { return greyCells_; }
  // 0 none, k > 0 colour cell k - 1, k < 0 grey cell -k - 1.
  int selectedCell() const { return selectedCell_; }
  // The navigation number the arrow keys start from.
  int focusNavNumber() const;
  // The centre of a colour cell or a grey cell in client coordinates.
  QPoint colorCellCentre(int index) const;
  QPoint greyCellCentre(int index) const;

  void setRadius(int r);
  // Rebuilds the cells and paints them; public so that their cost can be measured.
  void rebuild();

 signals:
  void changed();
  void intensityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void calcLayout();
  void buildCells();
  void assignNavNumbers();
  void paintPalette();
  void drawHexagon(QPainter& p, int x, int y, int size) const;
  void locateColor(Colour c);
  void reselectCell();
  void applyIntensity();
  void stepIntensity(bool up);
  int hitColorCell(int x, int y) const;
  int hitGreyCell(int x, int y) const;
  void handleDrag(QPoint p, bool left);
  bool dragSlider(QPoint p, bool left);
  bool dragGrey(QPoint p, bool left);
  bool dragHexagon(QPoint p, bool left);
  void selectByNavNumber(int n);
  Colour hoverColorAt(QPoint p) const;
  void layoutForSize();

  int radius_ = 90;
  int combSize_ = 15;
  int combsPerSide_ = 7;
  std::array<long double, 6> unitX_{}, unitY_{};
  std::array<long double, 3> baseColor_{1, 1, 1};
  double intensityFactor_ = 1;
  TWinRect hexRect_, greyRect_, sliderRect_;
  std::vector<TCell> colorCells_, greyCells_;
  std::vector<long double> cellRows_;  // unrounded y of each colour cell, for the reading order
  int selectedCell_ = 0;
  int focusCell_ = 0;
  int mouseMode_ = 0;
  int located_ = -1;
  Colour selected_ = 0;
  int intensityIncrement_ = 1;
  int sliderWidth_ = 12;
  bool sliderVisible_ = true;
  TMarker sliderMarker_ = smArrow;
  bool newArrowStyle_ = false;
  bool showHint_ = true;
  std::string hintFormat_ = "RGB(%r, %g, %b)\rHex: #%hex";
  QString intensityText_ = QStringLiteral("Intensity");
  QImage buffer_;
};

}  // namespace tv::colour

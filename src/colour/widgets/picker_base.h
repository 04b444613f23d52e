#pragma once
// What the colour pickers share: the slider base (track layout, arrows, mouse, keys, wheel and
// hint of a one-dimensional picker), the base of the two-dimensional pickers (selected colour,
// hint of the colour under the mouse, web-safe switch) and the four selection markers.
// Everything is painted into an image first so that the inverting and XOR pens work alike
// on every platform.

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <string>

#include "colour/colour.h"

class QPainter;

namespace tv::colour {

// A rectangle given by its edges, right and bottom exclusive.
struct TWinRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  QRect toQRect() const { return {left, top, right - left, bottom - top}; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  friend bool operator==(const TWinRect&, const TWinRect&) = default;
};

enum class TMarkerStyle { msCircle, msSquare, msCross, msCrossCirc };

void DrawCircleMarker(QPainter& p, int x, int y);
void DrawSquareMarker(QPainter& p, int x, int y);
// Four bars around the centre; the centre pixel stays uncovered.
void DrawCrossMarker(QPainter& p, int x, int y, Colour c);
// Two rings with the horizontal and vertical bands through the centre left out.
void DrawCrossCircleMarker(QPainter& p, int x, int y, Colour c);
void DrawMarker(QPainter& p, TMarkerStyle style, int x, int y, Colour c);

// The text of a hint as Qt shows it: "\r", "\n\r" and "\r\n" become one line break.
QString HintDisplayText(const std::string& text);

class TTrackBarPicker : public QWidget {
  Q_OBJECT

 public:
  enum TTrackBarLayout { lyHorizontal, lyVertical };
  enum TSliderPlacement { spBefore, spAfter, spBoth };
  enum TSelIndicator { siArrows, siRect };
  enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
  enum TBorderStyle { bsNone, bsSingle };

  explicit TTrackBarPicker(QWidget* parent = nullptr);

  TTrackBarLayout layout() const { return layout_; }
  void setLayout(TTrackBarLayout layout);
  TSliderPlacement arrowPlacement() const { return placement_; }
  void setArrowPlacement(TSliderPlacement placement);
  bool newArrowStyle() const { return newArrowStyle_; }
  void setNewArrowStyle(bool on);
  TSelIndicator selectionIndicator() const { return indicator_; }
  void setSelectionIndicator(TSelIndicator indicator);
  bool webSafe() const { return webSafe_; }
  void setWebSafe(bool on);
  void setBevelInner(TBevelCut cut);
  void setBevelOuter(TBevelCut cut);
  void setBevelWidth(int width);
  void setBorderStyle(TBorderStyle style);
  int increment() const { return increment_; }
  void setIncrement(int increment) { increment_ = increment; }
  const std::string& hintFormat() const { return hintFormat_; }
  void setHintFormat(std::string format) { hintFormat_ = std::move(format); }
  bool showHint() const { return showHint_; }
  void setShowHint(bool on) { showHint_ = on; }

  int arrowPos() const { return arrowPos_; }
  int inset() const { return inset_; }
  int endMargin() const { return endMargin_; }
  // Runs the layout step and answers the rectangle the gradient is drawn into.
  TWinRect trackRect();
  // FormatHintNumber of the hint format with the slider's value.
  std::string hintText() const;

 signals:
  void changed();

 protected:
  virtual int getHintValue() const = 0;
  virtual void paintBevel(QPainter& p);
  // The subclass's reaction to one user or layout action (codes 0..15); `p` is set for code 1.
  virtual void applyAction(int code, QPainter* p);
  virtual int getArrowPos() const { return 0; }

  void layoutTrack();
  bool notifyEnabled() const { return notifyEnabled_; }
  void setNotifyEnabled(bool on) { notifyEnabled_ = on; }
  void setArrowPosDirect(int pos) { arrowPos_ = pos; }
  // For constructors, where the gradient cannot be rebuilt yet.
  void initLayout(TTrackBarLayout layout) { layout_ = layout; }

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void arrowFromMouse(const QPoint& pos);
  void mouseAction(int code, const QPoint& pos);
  void drawIndicator(QPainter& p);
  void drawArrow(QPainter& p, int t, int pos, bool far);

  TTrackBarLayout layout_ = lyHorizontal;
  TSliderPlacement placement_ = spAfter;
  TSelIndicator indicator_ = siArrows;
  TBevelCut bevelInner_ = bvNone, bevelOuter_ = bvNone;
  TBorderStyle borderStyle_ = bsNone;
  int bevelWidth_ = 1;
  bool newArrowStyle_ = false;
  bool webSafe_ = false;
  bool showHint_ = true;
  int increment_ = 1;
  std::string hintFormat_;
  int arrowPos_ = 0;
  int inset_ = 6, arrowDepth_ = 10, endMargin_ = 7, gap_ = 0;
  TWinRect trackRect_;
  bool changePending_ = false;
  bool notifyEnabled_ = true;
  QImage buffer_;
};

// The long default hint of the two-dimensional pickers, lines separated by LF CR.
std::string DefaultPickerHintFormat();

class TCustomPicker : public QWidget {
  Q_OBJECT

 public:
  explicit TCustomPicker(QWidget* parent = nullptr);

  virtual Colour selectedColor() const { return kColourNone; }
  virtual void setSelectedColor(Colour) {}
  // The colour under a point, kColourNone where there is none.
  virtual Colour colorAtPoint(int, int) const { return kColourNone; }

  const std::string& hintFormat() const { return hintFormat_; }
  void setHintFormat(std::string format) { hintFormat_ = std::move(format); }
  bool showHint() const { return showHint_; }
  void setShowHint(bool on) { showHint_ = on; }
  bool webSafe() const { return webSafe_; }
  void setWebSafe(bool on);
  TMarkerStyle markerStyle() const { return markerStyle_; }
  void setMarkerStyle(TMarkerStyle style);
  QPoint lastMousePos() const { return mouse_; }

 signals:
  void changed();

 protected:
  virtual void webSafeChanged() {}

  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

  QPoint mouse_;
  QPoint markerPos_;
  TMarkerStyle markerStyle_ = TMarkerStyle::msCross;

 private:
  std::string hintFormat_;
  bool showHint_ = true;
  bool webSafe_ = false;
};

}  // namespace tv::colour

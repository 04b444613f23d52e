/*
 * Implements the slider base, the base of the two-dimensional pickers and the four marker
 * painters. A slider paints into buffer_: it lays out the track, fetches the arrow position, lets
 * the subclass draw through applyAction(1, p), adds the bevel and indicator, then copies the image
 * to the screen. Mouse, wheel, key and layout events become numeric action codes for applyAction.
 * changed() is emitted straight after each user action. During resize, wheel and key actions,
 * notifyEnabled_ reads false while the subclass runs. The two-dimensional base records the last
 * mouse position and builds tooltips from the colour under the pointer.
 */
#include "colour/widgets/picker_base.h"

#include <QtWidgets/qdrawutil.h>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

#include "colour/hint_format.h"
#include "colour/widgets/qt_colour.h"

namespace tv::colour {

namespace {

// For a marker at x = 20, Outline(15, 15, 25, 25) gives QRect(15, 15, 9, 9), an outline on pixels
// 15..24.
QRect Outline(int left, int top, int right, int bottom) {
  // an outline drawn with a one-pixel pen covers left..right - 1 like a filled rectangle
  return {left, top, right - left - 1, bottom - top - 1};
}

// Stores a changed value; answers whether it changed.
template <typename T>
bool Store(T& field, T value) {
  // The equality test lets setters skip update() when they are handed the current value.
  if (field == value) return false;
  field = value;
  return true;
}

void ShowHint(QWidget* widget, const QPoint& local, const std::string& text) {
  // An empty rectangle is passed, and the tooltip stays up for at most 5000 ms.
  QToolTip::showText(widget->mapToGlobal(local), HintDisplayText(text), widget, QRect(), 5000);
}

}  // namespace

QString HintDisplayText(const std::string& text) {
  QString s = QString::fromStdString(text);
  // Pairs are collapsed before lone CRs are replaced. Otherwise "\r\n" would become "\n\n", giving
  // two breaks.
  s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  s.replace(QLatin1String("\n\r"), QLatin1String("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

void DrawCircleMarker(QPainter& p, int x, int y) {
  p.save();
  // NotDestination inverts the pixels under the outline, so the marker shows on light and dark
  // gradients alike. The black pen only supplies the shape.
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.setPen(QPen(Qt::black, 0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(Outline(x - 5, y - 5, x + 5, y + 5));
  p.restore();
}

void DrawSquareMarker(QPainter& p, int x, int y) {
  p.save();
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.setPen(QPen(Qt::black, 0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(Outline(x - 5, y - 5, x + 5, y + 5));
  p.restore();
}

void DrawCrossMarker(QPainter& p, int x, int y, Colour c) {
  // For x = y = 20, r is (10, 10, 29, 29). The left bar fills columns 10..14 of rows 18..20, and
  // the right bar fills columns 24..28.
  const TWinRect r{x - 10, y - 10, x + 9, y + 9};
  const QColor colour = ToQColor(c);
  const TWinRect bars[] = {{r.left, r.top + 8, r.left + 5, r.top + 11},
                           {r.left + 8, r.top, r.left + 11, r.top + 5},
                           {r.right - 5, r.top + 8, r.right, r.top + 11},
                           {r.left + 8, r.bottom - 5, r.left + 11, r.bottom}};
  // These bars are filled in c, not inverted, and toQRect keeps the right and bottom edges
  // exclusive.
  for (const TWinRect& bar : bars) p.fillRect(bar.toQRect(), colour);
}

void DrawCrossCircleMarker(QPainter& p, int x, int y, Colour c) {
  p.save();
  // Starting from the caller's clip, or else the whole window, means the bands only cut into what
  // was already paintable.
  QRegion clip = p.hasClipping() ? p.clipRegion() : QRegion(p.window());
  // For x = y = 20, the horizontal band removes columns 14..25 of rows 19..20, which opens gaps in
  // both rings.
  clip -= TWinRect{x - 6, y - 1, x + 6, y + 1}.toQRect();
  clip -= TWinRect{x - 1, y - 6, x + 1, y + 6}.toQRect();
  p.setClipRegion(clip);
  p.setPen(QPen(ToQColor(c), 0));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(Outline(x - 5, y - 5, x + 5, y + 5));
  // A second ring one pixel inside the first makes the circle two pixels thick, drawn in c.
  p.drawEllipse(Outline(x - 4, y - 4, x + 4, y + 4));
  p.restore();
}

void DrawMarker(QPainter& p, TMarkerStyle style, int x, int y, Colour c) {
  switch (style) {
    case TMarkerStyle::msCircle:
      DrawCircleMarker(p, x, y);
      break;
    case TMarkerStyle::msSquare:
      DrawSquareMarker(p, x, y);
      break;
    case TMarkerStyle::msCross:
      DrawCrossMarker(p, x, y, c);
      break;
    case TMarkerStyle::msCrossCirc:
      DrawCrossCircleMarker(p, x, y, c);
      break;
  }
}

// ---- slider base ----

TTrackBarPicker::TTrackBarPicker(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // The default size is 267×22, so the initial track is {6, 0, 261, 12}. That matches what
  // layoutTrack gives for classic arrows placed after a horizontal track.
  resize(267, 22);
  trackRect_ = {6, 0, width() - 6, height() - 10};
}

void TTrackBarPicker::setLayout(TTrackBarLayout layout) {
  if (layout_ == layout) return;
  layout_ = layout;
  // Layout and web-safe changes both send action code 15 to the subclass before repainting.
  applyAction(15, nullptr);
  update();
}
void TTrackBarPicker::setWebSafe(bool on) {
  if (webSafe_ == on) return;
  webSafe_ = on;
  applyAction(15, nullptr);
  update();
}
void TTrackBarPicker::setArrowPlacement(TSliderPlacement placement) {
  if (Store(placement_, placement)) update();
}
void TTrackBarPicker::setNewArrowStyle(bool on) {
  if (Store(newArrowStyle_, on)) update();
}
void TTrackBarPicker::setSelectionIndicator(TSelIndicator indicator) {
  if (Store(indicator_, indicator)) update();
}
void TTrackBarPicker::setBevelInner(TBevelCut cut) {
  if (Store(bevelInner_, cut)) update();
}
void TTrackBarPicker::setBevelOuter(TBevelCut cut) {
  if (Store(bevelOuter_, cut)) update();
}
void TTrackBarPicker::setBevelWidth(int width) {
  if (Store(bevelWidth_, width)) update();
}
void TTrackBarPicker::setBorderStyle(TBorderStyle style) {
  if (Store(borderStyle_, style)) update();
}

void TTrackBarPicker::layoutTrack() {
  // Rectangle indicators, new arrows and classic arrows each use their own inset, depth, end
  // margin and gap. gap_ widens the arrow band only for new arrows.
  if (indicator_ == siRect) {
    inset_ = 4, arrowDepth_ = 5, endMargin_ = 3, gap_ = 0;
  } else if (newArrowStyle_) {
    inset_ = 8, arrowDepth_ = 9, endMargin_ = 7, gap_ = 2;
  } else {
    inset_ = 6, arrowDepth_ = 10, endMargin_ = 7, gap_ = 0;
  }
  const int w = width(), h = height(), e = inset_, d = arrowDepth_ + gap_;
  // Example: horizontal, classic arrows, spAfter, 267×22 gives e = 6 and d = 10, so the track is
  // {6, 0, 261, 12}.
  if (layout_ == lyHorizontal) {
    if (indicator_ == siRect)
      trackRect_ = {4, 5, w - 7, h - 5};
    else if (placement_ == spBefore)
      trackRect_ = {e, d, w - e, h};
    else if (placement_ == spAfter)
      trackRect_ = {e, 0, w - e, h - d};
    else
      trackRect_ = {e, d, w - e, h - d};
  } else {
    if (indicator_ == siRect)
      trackRect_ = {5, 4, w - 5, h - 7};
    else if (placement_ == spBefore)
      trackRect_ = {d, e, w, h - e};
    else if (placement_ == spAfter)
      trackRect_ = {0, e, w - d, h - e};
    else
      trackRect_ = {d, e, w - d, h - e};
  }
}

TWinRect TTrackBarPicker::trackRect() {
  layoutTrack();
  return trackRect_;
}

std::string TTrackBarPicker::hintText() const {
  static const std::vector<std::string> kPlaceholders = {"%value", "%h", "%s", "%l", "%v", "%c",
                                                         "%m",     "%y", "%k", "%r", "%g", "%b"};
  // The whole placeholder list is passed together with the single value from getHintValue().
  return FormatHintNumber(hintFormat_, kPlaceholders, getHintValue());
}

// The base does nothing; each slider subclass supplies the drawing for code 1 and its reactions to
// the other codes.
void TTrackBarPicker::applyAction(int, QPainter*) {}

void TTrackBarPicker::paintBevel(QPainter& p) {
  if (borderStyle_ == bsNone || bevelWidth_ == 0) return;
  const bool sunken = bevelInner_ == bvLowered || bevelOuter_ == bvLowered;
  // With bevelWidth_ 2, the first panel sits one pixel inside the track. The loop then draws three
  // one-pixel panels, each one pixel further out. Either edge being lowered makes the panels
  // sunken.
  QRect r =
      trackRect_.toQRect().adjusted(-(1 - bevelWidth_), -(1 - bevelWidth_), 1 - bevelWidth_, 1 - bevelWidth_);
  for (int i = 0; i <= bevelWidth_; ++i) {
    qDrawShadePanel(&p, r, palette(), sunken, 1);
    r.adjust(-1, -1, 1, 1);
  }
}

void TTrackBarPicker::drawArrow(QPainter& p, int t, int pos, bool far) {
  // written for the far side of a vertical track; s mirrors x, the horizontal layout swaps axes
  const int s = far ? 1 : -1;
  std::vector<QPoint> pts;
  auto add = [&](int along, int across) {
    pts.push_back(layout_ == lyVertical ? QPoint(t + s * across, pos + along)
                                        : QPoint(pos + along, t + s * across));
  };
  // The tip lies at (t, pos). Classic arrows are triangles with an 8-pixel base 6 pixels out; new
  // arrows widen to a 7-pixel-deep outline.
  add(0, 0);
  if (newArrowStyle_) {
    add(-4, 4), add(-4, 6), add(-3, 7), add(3, 7), add(4, 6), add(4, 4);
  } else {
    add(-4, 6), add(4, 6);
  }
  p.drawPolygon(pts.data(), static_cast<int>(pts.size()));
}

void TTrackBarPicker::drawIndicator(QPainter& p) {
  const int w = width(), h = height(), e = inset_;
  if (indicator_ == siRect) {
    // The rectangle indicator is an inverted 5-pixel bar spanning the track, 2 pixels in from the
    // widget's edges.
    const int pos = arrowPos_ + e;
    p.save();
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(layout_ == lyHorizontal ? Outline(pos - 2, 2, pos + 3, h - 2)
                                       : Outline(2, pos - 2, w - 2, pos + 3));
    p.restore();
    return;
  }
  int pos = arrowPos_ + e;
  if (layout_ == lyHorizontal) {
    // std::max keeps clamp's lower bound no higher than its upper bound on widgets narrower than
    // twice the inset.
    pos = std::clamp(pos, e, std::max(e, w - e));
  } else {
    if (newArrowStyle_) --pos;
    pos = std::clamp(pos, e, std::max(e, h - e - 1));
  }
  QColor fill, outline;
  if (newArrowStyle_) {
    fill = palette().color(QPalette::Base);
    outline = palette().color(QPalette::Dark);
  } else {
    // Classic arrows turn black only while focused, which is why the focus events repaint.
    fill = outline = hasFocus() ? QColor(Qt::black) : QColor(0x80, 0x80, 0x80);
  }
  p.save();
  p.setPen(QPen(outline, 0));
  p.setBrush(fill);
  const int length = layout_ == lyVertical ? w : h;
  if (placement_ == spAfter || placement_ == spBoth) drawArrow(p, length - e - 1, pos, true);
  if (placement_ == spBefore || placement_ == spBoth) drawArrow(p, e, pos, false);
  p.restore();
}

void TTrackBarPicker::paintEvent(QPaintEvent*) {
  layoutTrack();
  // The buffer is reallocated only when the size changes, but it is cleared to the window colour
  // on every paint.
  if (buffer_.size() != size()) buffer_ = QImage(size(), QImage::Format_RGB32);
  buffer_.fill(palette().color(QPalette::Window));
  {
    QPainter p(&buffer_);
    // The position is refreshed from the subclass before drawing, so the indicator matches the
    // current value.
    arrowPos_ = getArrowPos();
    applyAction(1, &p);
    if (borderStyle_ != bsNone) paintBevel(p);
    drawIndicator(p);
  }
  QPainter(this).drawImage(0, 0, buffer_);
  if (changePending_) {
    changePending_ = false;
    emit changed();
  }
}

void TTrackBarPicker::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The subclass's code-0 action sees notifyEnabled() as false.
  notifyEnabled_ = false;
  applyAction(0, nullptr);
  notifyEnabled_ = true;
}

void TTrackBarPicker::arrowFromMouse(const QPoint& pos) {
  layoutTrack();
  const int along = layout_ == lyHorizontal ? pos.x() : pos.y();
  const int length = layout_ == lyHorizontal ? width() : height();
  // Example: width 267 and inset 6. A click at x = 3 gives 0, and a click at x = 300 gives 294,
  // which is clamped to 260.
  arrowPos_ = std::clamp(along - inset_, 0, std::max(0, length - inset_ - 1));
}

void TTrackBarPicker::mouseAction(int code, const QPoint& pos) {
  arrowFromMouse(pos);
  applyAction(code, nullptr);
  update();
  // reported at once rather than at the next paint, which a hidden slider never gets
  changePending_ = false;
  emit changed();
}

void TTrackBarPicker::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();  // other buttons are ignored entirely
    return;
  }
  // Taking focus darkens classic arrows and lets the arrow keys move the slider next.
  setFocus(Qt::MouseFocusReason);
  // Press sends code 3, move sends 2 and release sends 4.
  mouseAction(3, event->position().toPoint());
  QWidget::mousePressEvent(event);
}

void TTrackBarPicker::mouseMoveEvent(QMouseEvent* event) {
  // the implicit grab keeps moves coming outside; clamping keeps the arrow on the track
  if (event->buttons() & Qt::LeftButton) mouseAction(2, event->position().toPoint());
  QWidget::mouseMoveEvent(event);
}

void TTrackBarPicker::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) mouseAction(4, event->position().toPoint());
  QWidget::mouseReleaseEvent(event);
}

void TTrackBarPicker::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  // A purely horizontal wheel is ignored so that it reaches the parent.
  if (delta == 0) {
    event->ignore();
    return;
  }
  event->accept();
  notifyEnabled_ = false;
  // Wheel up sends code 5 and wheel down sends 6. changed() is emitted once, after notifications
  // are re-enabled.
  applyAction(delta > 0 ? 5 : 6, nullptr);
  notifyEnabled_ = true;
  emit changed();
}

void TTrackBarPicker::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  int code = 0;
  switch (event->key()) {
    case Qt::Key_Up:
      // Keys across the track's axis map to 0 and go to QWidget. Ctrl adds 1, so Ctrl+Right on a
      // horizontal slider sends 14.
      code = layout_ == lyVertical ? 7 : 0;
      break;
    case Qt::Key_Down:
      code = layout_ == lyVertical ? 9 : 0;
      break;
    case Qt::Key_Left:
      code = layout_ == lyHorizontal ? 11 : 0;
      break;
    case Qt::Key_Right:
      code = layout_ == lyHorizontal ? 13 : 0;
      break;
    default:
      break;
  }
  if (code == 0) {
    QWidget::keyPressEvent(event);
    return;
  }
  notifyEnabled_ = false;
  applyAction(code + (ctrl ? 1 : 0), nullptr);
  notifyEnabled_ = true;
  emit changed();
  event->accept();
}

void TTrackBarPicker::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void TTrackBarPicker::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

bool TTrackBarPicker::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // With hints off, any visible tooltip is hidden and the event is consumed.
    if (!showHint_) {
      QToolTip::hideText();
      event->accept();
      return true;
    }
    // The hint appears beside the slider: to the right of a vertical one, below a horizontal one,
    // shifted 8 pixels back along the track.
    const QPoint at = layout_ == lyVertical ? QPoint(width() + 2, help->pos().y() - 8)
                                            : QPoint(help->pos().x() - 8, height() + 2);
    ShowHint(this, at, hintText());
    return true;
  }
  return QWidget::event(event);
}

// ---- two-dimensional base ----

std::string DefaultPickerHintFormat() {
  // Lines end in "\n\r", each of which HintDisplayText turns into a single break.
  return "Hex #%hex\n\rRGB[%r, %g, %b]\n\rHSL[%hslH, %hslS, %hslL]\n\rHSV[%hsvH, %hsvS, %hsvV]\n\r"
         "CMYK[%c, %m, %y, %k]\n\rL*a*b*[%cieL, %cieA, %cieB]\n\rXYZ[%cieX, %cieY, %cieZ]";
}

TCustomPicker::TCustomPicker(QWidget* parent) : QWidget(parent), hintFormat_(DefaultPickerHintFormat()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  // Mouse tracking keeps mouse_ current without a pressed button.
  setMouseTracking(true);
}

void TCustomPicker::setWebSafe(bool on) {
  // Unlike setMarkerStyle, this calls webSafeChanged() even when the value is unchanged.
  webSafe_ = on;
  webSafeChanged();
}

void TCustomPicker::setMarkerStyle(TMarkerStyle style) {
  if (markerStyle_ == style) return;
  markerStyle_ = style;
  update();
}

void TCustomPicker::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  mouse_ = event->position().toPoint();
}
void TCustomPicker::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  mouse_ = event->position().toPoint();
}
void TCustomPicker::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  mouse_ = event->position().toPoint();
}
void TCustomPicker::leaveEvent(QEvent* event) {
  // While the pointer is outside, lastMousePos() reads (0, 0).
  mouse_ = QPoint(0, 0);
  QWidget::leaveEvent(event);
}
void TCustomPicker::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}
void TCustomPicker::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

bool TCustomPicker::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    mouse_ = help->pos();
    const Colour c = colorAtPoint(mouse_.x(), mouse_.y());
    // Points without a colour get the default tooltip handling, even when hints are switched off.
    if (c == kColourNone) return QWidget::event(event);
    if (!showHint_) {
      QToolTip::hideText();
      event->accept();
      return true;
    }
    // The tooltip sits at the pointer and shows the hint format filled in from the colour there.
    ShowHint(this, help->pos(), FormatHint(hintFormat_, c));
    return true;
  }
  return QWidget::event(event);
}

}  // namespace tv::colour

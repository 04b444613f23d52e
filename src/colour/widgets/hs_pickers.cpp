/*
 * Implements two hue-saturation pickers on TCustomPicker, which supplies webSafe(), DrawMarker and
 * the signals. THSColorPicker fills a 240×241 HSL image at half luminance and stretches it to the
 * widget. It reads each pick back from the stretched pixel under the marker, so during mouse and
 * key input the marker position drives selected_ and hue_ and saturation_ are refreshed at paint.
 * THSVColorPicker caches every pixel's polar hue and saturation for the current diameter and
 * repaints the disc when value_ or the web-safe setting changes. It holds the selection as hue_,
 * saturation_ and value_, and uses notifyEnabled_ to fold several setter calls into one changed
 * signal.
 */
#include "colour/widgets/hs_pickers.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/conversions.h"
#include "colour/widgets/qt_colour.h"

namespace tv::colour {

namespace {

constexpr int kSquareColumns = 240;
constexpr int kSquareRows = 241;

int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

// The square's colour for a hue and saturation in the HSL ranges: half luminance exactly, so
// that the top row holds the pure hues.
Colour SquareColour(int hue, int saturation) {
  // Both the image and setHueValue/setSaturationValue go through this, so the square never shows
  // any luminance but 0.5.
  return HSLToColor(hue / static_cast<double>(HueRange), saturation / static_cast<double>(SaturationRange),
                    0.5);
}

}  // namespace

// ---- hue-saturation square ----

THSColorPicker::THSColorPicker(QWidget* parent) : TCustomPicker(parent) {
  resize(239, 240);
  setHintFormat("H: %h S: %hslS\rHex: %hex");
  markerStyle_ = TMarkerStyle::msCross;
  buildGradient();
}

void THSColorPicker::buildGradient() {
  // the square spans every hue and saturation of the HSL ranges
  gradient_ = QImage(kSquareColumns, kSquareRows, QImage::Format_RGB32);
  for (int j = 0; j < kSquareRows; ++j) {
    // Rows are written bottom-up: j = 0 (saturation 0) is the last scanline and j = 240, full
    // saturation, the first.
    auto* line = reinterpret_cast<QRgb*>(gradient_.scanLine(kSquareRows - 1 - j));
    const int saturation = Round(j * static_cast<double>(SaturationRange) / (kSquareRows - 1));
    for (int i = 0; i < kSquareColumns; ++i) {
      // The hue step divides by 239, so column 239 holds HueRange exactly.
      Colour c = SquareColour(Round(i * static_cast<double>(HueRange) / (kSquareColumns - 1)), saturation);
      if (webSafe()) c = GetWebSafe(c);
      line[i] = ColorToPixel(c) | 0xFF000000u;
    }
  }
  // FastTransformation does no smoothing, so the stretched pixels carry only colours present in
  // the image, already web-safe when that is on.
  stretched_ = gradient_.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void THSColorPicker::webSafeChanged() {
  buildGradient();
  update();
}

QPoint THSColorPicker::clampPoint(QPoint p) const {
  return {std::clamp(p.x(), 0, std::max(0, width() - 1)), std::clamp(p.y(), 0, std::max(0, height() - 2))};
}

Colour THSColorPicker::colorAtPoint(int x, int y) const {
  if (!stretched_.valid(x, y)) return kColourNone;
  return FromQColor(QColor(stretched_.pixel(x, y)));
}

void THSColorPicker::readAtMarker() {
  const Colour c = colorAtPoint(markerPos_.x(), markerPos_.y());
  // A point outside the image leaves the selection as it was.
  if (c != kColourNone) selected_ = c;
}

void THSColorPicker::setSelectedColor(Colour c) {
  if (webSafe()) c = GetWebSafe(c);
  const THsl hsl = ColorToHSLRange(c);
  hue_ = hsl.h, saturation_ = hsl.s, luminance_ = hsl.l;
  selected_ = c;
  // With hue at half of HueRange, full saturation and a 239×240 widget the marker lands at (119,
  // 0).
  markerPos_ =
      QPoint(Round(hue_ * (width() - 1) / static_cast<double>(HueRange)),
             Round((SaturationRange - saturation_) * (height() - 1) / static_cast<double>(SaturationRange)));
  update();
}

void THSColorPicker::setHueValue(int h) {
  h = std::clamp(h, 0, HueRange);
  // The colour is rebuilt at luminance 0.5 with the current saturation, so a dark or light
  // selection becomes its mid-luminance version.
  setSelectedColor(SquareColour(h, saturation_));
}

void THSColorPicker::setSaturationValue(int s) {
  s = std::clamp(s, 0, SaturationRange);
  setSelectedColor(SquareColour(hue_, s));
}

void THSColorPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (stretched_.size() != size())
    stretched_ = gradient_.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  p.drawImage(0, 0, stretched_);
  markerPos_ = clampPoint(markerPos_);
  // Mouse and key picks set only selected_; hue_, saturation_ and luminance_ catch up here.
  const THsl hsl = ColorToHSLRange(selected_);
  hue_ = hsl.h, saturation_ = hsl.s, luminance_ = hsl.l;
  // lastDrawn_ is the point the arrow keys move from.
  lastDrawn_ = markerPos_;
  DrawMarker(p, markerStyle_, markerPos_.x(), markerPos_.y(), hasFocus() ? RGB(0, 0, 0) : RGB(255, 255, 255));
  // raised on every paint, changed or not: the dialog's guard makes a repeat harmless
  emit changed();
}

void THSColorPicker::resizeEvent(QResizeEvent* event) {
  stretched_ = gradient_.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  setSelectedColor(selected_);
  TCustomPicker::resizeEvent(event);
}

void THSColorPicker::mousePressEvent(QMouseEvent* event) {
  TCustomPicker::mousePressEvent(event);
  // Presses with other buttons move the marker without reading a colour or emitting picked.
  markerPos_ = event->position().toPoint();
  const bool read = event->button() == Qt::LeftButton;
  if (read) {
    markerPos_ = clampPoint(markerPos_);
    readAtMarker();
  }
  update();
  setFocus(Qt::MouseFocusReason);
  if (read) emit picked();
}

void THSColorPicker::mouseMoveEvent(QMouseEvent* event) {
  TCustomPicker::mouseMoveEvent(event);
  if (!(event->buttons() & Qt::LeftButton)) return;
  markerPos_ = clampPoint(event->position().toPoint());
  readAtMarker();
  update();
  emit picked();
}

void THSColorPicker::mouseReleaseEvent(QMouseEvent* event) {
  TCustomPicker::mouseReleaseEvent(event);
  // Every button's release reads the colour under the marker and emits picked.
  markerPos_ = clampPoint(event->position().toPoint());
  readAtMarker();
  update();
  emit picked();
}

void THSColorPicker::keyPressEvent(QKeyEvent* event) {
  // Steps are in pixels, 1 or 10, not in HSL units.
  const int step = (event->modifiers() & Qt::ControlModifier) ? 10 : 1;
  QPoint delta;
  switch (event->key()) {
    case Qt::Key_Left:
      delta = {-step, 0};
      break;
    case Qt::Key_Right:
      delta = {step, 0};
      break;
    case Qt::Key_Up:
      delta = {0, -step};
      break;
    case Qt::Key_Down:
      delta = {0, step};
      break;
    default:
      TCustomPicker::keyPressEvent(event);
      return;
  }
  markerPos_ = clampPoint(lastDrawn_ + delta);
  lastDrawn_ = markerPos_;
  readAtMarker();
  update();
  event->accept();
  emit picked();
}

// ---- HSV wheel ----

THSVColorPicker::THSVColorPicker(QWidget* parent) : TCustomPicker(parent) {
  resize(204, 204);
  markerStyle_ = TMarkerStyle::msCrossCirc;
  buildGradient();
  updateMarkerPos();
}

void THSVColorPicker::buildGradient() {
  const int d = std::min(width(), height()), r = d / 2;
  if (polarSize_ != d) {
    // The cache is rebuilt only when the diameter changes; hue -1 marks pixels outside the disc.
    polar_.assign(static_cast<std::size_t>(std::max(d, 0)) * std::max(d, 0), TPolar{-1, 0});
    const double rr = static_cast<double>(r) * r;
    for (int y = 0; y < d; ++y) {
      const int dy = y - r;
      for (int x = 0; x < d; ++x) {
        const int dx = x - r;
        const double dist2 = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
        if (dist2 > rr) continue;
        // Saturation runs from 0 at the centre to 255 at the rim; r = 0 is guarded against
        // division.
        const int s = r == 0 ? 0 : Round(std::sqrt(dist2) * 255 / r);
        // atan2 with dx first, turned a quarter: red right of the centre, hue counter-clockwise
        int h = Round((std::atan2(dx, dy) / std::numbers::pi + 1) * 180) + 90;
        if (h > 360) h -= 360;
        polar_[static_cast<std::size_t>(y) * d + x] = {static_cast<std::int16_t>(h),
                                                       static_cast<std::uint8_t>(s)};
      }
    }
    polarSize_ = d;
  }
  // The image is at least 1×1; pixels outside the disc keep the window colour.
  gradient_ = QImage(std::max(d, 1), std::max(d, 1), QImage::Format_RGB32);
  gradient_.fill(palette().color(QPalette::Window));
  for (int y = 0; y < d; ++y) {
    auto* line = reinterpret_cast<QRgb*>(gradient_.scanLine(y));
    const TPolar* row = polar_.data() + static_cast<std::size_t>(y) * d;
    for (int x = 0; x < d; ++x) {
      if (row[x].hue < 0) continue;
      Pixel px;
      if (webSafe()) {
        const Colour c = GetWebSafe(HSVToColor(row[x].hue, row[x].saturation, value_));
        px = RGBToPixel(static_cast<std::uint8_t>(GetRValue(c)), static_cast<std::uint8_t>(GetGValue(c)),
                        static_cast<std::uint8_t>(GetBValue(c)));
      } else {
        px = HSVToPixel(row[x].hue, row[x].saturation, value_);
      }
      line[x] = px | 0xFF000000u;
    }
  }
}

void THSVColorPicker::webSafeChanged() {
  buildGradient();
  update();
}

void THSVColorPicker::updateMarkerPos() {
  const int r = radius();
  // The angle b reduces to x = r + d·cos(hue) and y = r - d·sin(hue). Hue 90 at saturation 255
  // puts the marker at (r, 0), top centre.
  const int d = MulDiv(r, saturation_, 255);
  const double b = -hue_ * std::numbers::pi / 180 - std::numbers::pi;
  markerPos_ = QPoint(r + Round(std::cos(b) * (-d)), r + Round((-d) * std::sin(b)));
}

bool THSVColorPicker::pointInCircle(QPoint p) const {
  const int r = radius();
  const long dx = p.x() - r, dy = p.y() - r;
  return dx * dx + dy * dy <= static_cast<long>(r) * r;
}

void THSVColorPicker::hueSaturationAt(QPoint p, int& hue, int& saturation) const {
  const int r = radius();
  const int dx = p.x() - r, dy = p.y() - r;
  // This inverts the gradient's mapping: right of centre gives 360. Points on or beyond the rim
  // get saturation 255.
  hue = Round(std::atan2(-dy, dx) * 180 / std::numbers::pi + 360);
  if (hue > 360) hue -= 360;
  const int dist = Round(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
  saturation = dist < r ? MulDiv(dist, 255, r) : 255;
}

void THSVColorPicker::selectAtPoint(QPoint p) {
  // stored_ only marks that a selection exists; selectedColor computes the colour from hue_,
  // saturation_ and value_.
  stored_ = RGB(255, 255, 255);  // a colour is selected from now on
  int hue = 0, saturation = 0;
  hueSaturationAt(p, hue, saturation);
  // Silenced so that the two setters do not emit two signals; selectFromMouse emits the one.
  notifyEnabled_ = false;
  setHue(hue);
  setSaturation(saturation);
  notifyEnabled_ = true;
}

void THSVColorPicker::setMarkerCoordinate(int& coordinate, int value, int top) {
  value = std::clamp(value, 0, top);
  // An unchanged value does nothing and emits nothing.
  if (value == coordinate) return;
  coordinate = value;
  updateMarkerPos();
  update();
  if (notifyEnabled_) emit changed();
}

void THSVColorPicker::setHue(int h) { setMarkerCoordinate(hue_, h, 360); }

void THSVColorPicker::setSaturation(int s) { setMarkerCoordinate(saturation_, s, 255); }

void THSVColorPicker::setValue(int v) {
  v = std::clamp(v, 0, 255);
  if (v == value_) return;
  value_ = v;
  // Value sets the brightness of the whole disc, so every pixel is recoloured; the polar cache is
  // reused.
  buildGradient();
  update();
  if (notifyEnabled_) emit changed();
}

void THSVColorPicker::setSaturationCircleColor(Colour c) {
  circleColour_ = c;
  update();
}
void THSVColorPicker::setHueLineColor(Colour c) {
  lineColour_ = c;
  update();
}
void THSVColorPicker::setShowSaturationCircle(bool on) {
  showCircle_ = on;
  update();
}
void THSVColorPicker::setShowHueLine(bool on) {
  showLine_ = on;
  update();
}
void THSVColorPicker::setShowSelectionCircle(bool on) {
  showSelection_ = on;
  update();
}

Colour THSVColorPicker::selectedColor() const {
  // No colour is reported until the first selection.
  if (stored_ == kColourNone) return kColourNone;
  const Colour c = HSVToColor(hue_, saturation_, value_);
  return webSafe() ? GetWebSafe(c) : c;
}

void THSVColorPicker::setSelectedColor(Colour c) {
  if (webSafe()) c = GetWebSafe(c);
  const bool notify = notifyEnabled_;
  notifyEnabled_ = false;
  setValue(GetHSVValue(c));
  setHue(GetHSVHue(c));
  setSaturation(GetHSVSaturation(c));
  stored_ = c;
  notifyEnabled_ = notify;
  // One signal is emitted if notification was on at entry; afterwards notification is left on
  // whatever it was before.
  if (notify) emit changed();
  notifyEnabled_ = true;
}

Colour THSVColorPicker::colorAtPoint(int x, int y) const {
  if (!pointInCircle(mouse_)) return kColourNone;
  int hue = 0, saturation = 0;
  hueSaturationAt(QPoint(x, y), hue, saturation);
  const Colour c = HSVToColor(hue, saturation, value_);
  return webSafe() ? GetWebSafe(c) : c;
}

void THSVColorPicker::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  const int d = std::min(width(), height()), r = d / 2;
  // The clip keeps the image, circle and hue line inside the disc.
  p.setClipRegion(QRegion(QRect(0, 0, d, d), QRegion::Ellipse));
  p.drawImage(0, 0, gradient_);
  p.setBrush(Qt::NoBrush);
  // The circle is skipped at 0, where it would be a point, and at 255, the rim. With r = 102 and
  // saturation 128 its radius is about 51.
  if (showCircle_ && saturation_ >= 1 && saturation_ <= 254) {
    const int sd = MulDiv(r, saturation_, 255);
    p.setPen(QPen(ToQColor(circleColour_), 0));
    p.drawEllipse(QRect(r - sd, r - sd, 2 * sd - 1, 2 * sd - 1));
  }
  if (showLine_ && hue_ >= 0 && hue_ <= 360) {
    // The angle is negated because screen y grows downwards, so the hue 90 line points up,
    // matching the marker.
    const double a = -hue_ * std::numbers::pi / 180;
    p.setPen(QPen(ToQColor(lineColour_), 0));
    p.drawLine(r, r, r + Round(r * std::cos(a)), r + Round(r * std::sin(a)));
  }
  if (showSelection_)
    DrawMarker(p, markerStyle_, markerPos_.x(), markerPos_.y(),
               hasFocus() ? RGB(0, 0, 0) : RGB(128, 128, 128));
  if (changePending_) {
    changePending_ = false;
    emit changed();
  }
}

void THSVColorPicker::resizeEvent(QResizeEvent* event) {
  TCustomPicker::resizeEvent(event);
  buildGradient();
  updateMarkerPos();
}

void THSVColorPicker::selectFromMouse(QPoint p) {
  markerPos_ = p;
  selectAtPoint(p);
  update();
  // reported at once rather than at the next paint, which a hidden wheel never gets
  changePending_ = false;
  emit changed();
}

void THSVColorPicker::mousePressEvent(QMouseEvent* event) {
  TCustomPicker::mousePressEvent(event);
  const QPoint p = event->position().toPoint();
  // A press outside the disc selects nothing but still takes focus.
  if (event->button() == Qt::LeftButton && pointInCircle(p)) selectFromMouse(p);
  setFocus(Qt::MouseFocusReason);
}

void THSVColorPicker::mouseMoveEvent(QMouseEvent* event) {
  TCustomPicker::mouseMoveEvent(event);
  const QPoint p = event->position().toPoint();
  // points outside the disc are ignored, so the marker stays at the last inside point
  if ((event->buttons() & Qt::LeftButton) && pointInCircle(p)) selectFromMouse(p);
}

void THSVColorPicker::mouseReleaseEvent(QMouseEvent* event) {
  TCustomPicker::mouseReleaseEvent(event);
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton && pointInCircle(p)) selectFromMouse(p);
}

void THSVColorPicker::keyPressEvent(QKeyEvent* event) {
  const int step = (event->modifiers() & Qt::ControlModifier) ? 10 : 1;
  // Wraps by one lap only, enough for steps of 1 or 10.
  auto wrap = [](int h) { return h < 0 ? h + 360 : h > 360 ? h - 360 : h; };
  notifyEnabled_ = false;
  switch (event->key()) {
    case Qt::Key_Left:
      // Left raises the hue, which turns the marker counter-clockwise.
      setHue(wrap(hue_ + step));
      break;
    case Qt::Key_Right:
      setHue(wrap(hue_ - step));
      break;
    case Qt::Key_Up:
      // Steps that would leave 0..255 are dropped rather than clamped: at 250, Ctrl+Up does
      // nothing.
      if (saturation_ + step <= 255) setSaturation(saturation_ + step);
      break;
    case Qt::Key_Down:
      if (saturation_ - step >= 0) setSaturation(saturation_ - step);
      break;
    default:
      notifyEnabled_ = true;
      TCustomPicker::keyPressEvent(event);
      return;
  }
  notifyEnabled_ = true;
  // One changed per handled arrow key, even if nothing moved.
  emit changed();
  event->accept();
}

}  // namespace tv::colour

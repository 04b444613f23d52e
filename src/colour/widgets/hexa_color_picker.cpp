/*
 * Lays out, paints and drives the hexagon palette widget. calcLayout derives the hexagon, grey-row
 * and slider rectangles from radius_. buildCells fills colorCells_ and greyCells_ with positions
 * relative to those rectangles, then numbers them for the arrow keys. paintPalette draws
 * everything into buffer_, which paintEvent copies to the screen. The selection is the signed
 * index selectedCell_. Mouse picks, arrow keys and intensity changes reach setSelectedColor
 * through reselectCell or selectByNavNumber; setSelectedColor locates the colour again, repaints
 * and emits changed. After any change of radius, slider geometry or base colour the cells must be
 * cleared, laid out and rebuilt in that order.
 */
#include "colour/widgets/hexa_color_picker.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

#include "colour/conversions.h"
#include "colour/hint_format.h"
#include "colour/widgets/qt_colour.h"

namespace tv::colour {

namespace {

// std::nearbyint follows the current rounding mode, round-half-to-even by default, so 2.5 gives 2
// and 3.5 gives 4.
int Round(long double v) { return static_cast<int>(std::nearbyint(v)); }

const long double kCos30 = std::cos(std::numbers::pi_v<long double> / 6);

// The grey cells' navigation numbers: the upper zig-zag row -1..-8, then the lower -9..-15.
constexpr int kGreyNav[17] = {0, -1, -9, -2, -10, -3, -11, -4, -12, -5, -13, -6, -14, -7, -15, -8, 64};

}  // namespace

THexaColorPicker::THexaColorPicker(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setMinimumSize(93, 85);
  // The unit vectors are half length, so drawHexagon's size is the hexagon's full vertex-to-vertex
  // span, and the vertices at 90 and -90 degrees put a point at the bottom and the top.
  const long double angles[6] = {90, 30, -30, -90, -150, -210};
  for (int i = 0; i < 6; ++i) {
    const long double a = angles[i] * std::numbers::pi_v<long double> / 180;
    unitX_[i] = 0.5L * std::cos(a);
    unitY_[i] = 0.5L * std::sin(a);
  }
  // calcLayout overwrites this at once; for radius 90 and 7 cells a side it gives Round(90 / 6 +
  // 1) = 16.
  combSize_ = Round(90.0L / 6);
  calcLayout();
  resize(204, 206);
  // With the white-centred palette black is found as grey cell 16, so selectedCell_ starts at -17
  // and the palette is not rebuilt.
  setSelectedColor(0);
}

void THexaColorPicker::calcLayout() {
  const int r = radius_;
  combSize_ = Round(r / static_cast<long double>(combsPerSide_ - 1) + 1);
  // Cell centres span only ±0.75r vertically, so the rectangle is lifted by r/8 (11 pixels for r =
  // 90) to bring the cells near the top edge.
  const int t = -(r / 8);
  hexRect_ = {0, t, 2 * r, 2 * r + t};
  // The grey rectangle overlaps the hexagon rectangle's last 4 pixels. For r = 90 and combSize_ 16
  // its right edge is 96 + Round(117.8) = 214.
  greyRect_ = {hexRect_.left, hexRect_.bottom - 4, 6 * combSize_ + Round(kCos30 * 17 * combSize_ / 2),
               hexRect_.bottom + 2 * combSize_};
  // For r = 90 the slider spans x 180..202 and y 16..153.
  sliderRect_ = sliderVisible_ ? TWinRect{hexRect_.right, combSize_, hexRect_.right + 10 + sliderWidth_,
                                          hexRect_.bottom - combSize_}
                               : TWinRect{-1, -1, -1, -1};
}

void THexaColorPicker::buildCells() {
  // Keeps at least one cell a side. With one, only the centre cell is made, because every division
  // by n - 1 below runs only when n > 1.
  combsPerSide_ = std::max(combsPerSide_, 1);
  const int n = combsPerSide_;
  colorCells_.clear();
  cellRows_.clear();
  auto channel = [](long double v) { return std::clamp(Round(v * 255), 0, 255); };
  auto colourOf = [&](const std::array<long double, 3>& c) {
    return RGB(channel(c[0]), channel(c[1]), channel(c[2]));
  };
  colorCells_.push_back({0, 0, colourOf(baseColor_), 0});
  cellRows_.push_back(0);
  // Corner colours in the corner order set below: magenta right, red lower right, yellow lower
  // left, green left, cyan upper left, blue upper right.
  static constexpr std::array<std::array<long double, 3>, 6> kCorners = {
      {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}};
  // The corners lie m / 2 = r·cos 30° from the centre, about 77.9 pixels for r = 90.
  const long double m = kCos30 * 2 * radius_;
  struct P {
    long double x, y;
  };
  std::array<P, 6> corner{};
  // the unit corner's y-part gives X and its x-part Y: corner 0 lies right of the centre
  for (int j = 0; j < 6; ++j) corner[j] = {m * unitY_[j], m * unitX_[j]};
  if (n > 1) {
    for (int j = 0; j < 6; ++j) {
      const int k2 = (j + 1) % 6;
      const long double steps = n - 1;
      const P dP1{corner[j].x / steps, corner[j].y / steps}, dP2{corner[k2].x / steps, corner[k2].y / steps};
      std::array<long double, 3> dC1{}, dC2{}, c1 = baseColor_, c2 = baseColor_;
      for (int ch = 0; ch < 3; ++ch) {
        dC1[ch] = (kCorners[j][ch] - baseColor_[ch]) / steps;
        dC2[ch] = (kCorners[k2][ch] - baseColor_[ch]) / steps;
      }
      P p1{0, 0}, p2{0, 0};
      // accumulated by addition, as the palette has always been laid out
      for (int k = 0; k < n; ++k) {
        if (k > 0) {
          P q = p1;
          std::array<long double, 3> d = c1;
          for (int i = 0; i < k; ++i) {
            // Position and colour advance by the same fractions, so each cell's colour is
            // interpolated between the two ring ends just as its place is.
            colorCells_.push_back({Round(q.x), Round(q.y), colourOf(d), 0});
            cellRows_.push_back(q.y);
            q.x += (p2.x - p1.x) / k;
            q.y += (p2.y - p1.y) / k;
            for (int ch = 0; ch < 3; ++ch) d[ch] += (c2[ch] - c1[ch]) / k;
          }
        }
        // The step comes after the placement, so ring k sits k steps out and ring 0 adds nothing
        // beyond the centre cell.
        p1.x += dP1.x, p1.y += dP1.y, p2.x += dP2.x, p2.y += dP2.y;
        for (int ch = 0; ch < 3; ++ch) c1[ch] += dC1[ch], c2[ch] += dC2[ch];
      }
    }
  }
  const int s = combSize_;
  const int a = 3 * s, b = (s / 4) * 3;
  // For s = 16 these give a = 48, b = 12, dx = 7 and dy = 12.
  const int dx = Round(kCos30 * s / 2), dy = Round((0.5L + 1) * s / 2);
  greyCells_.assign(17, {});
  greyCells_[0] = {s, s, RGB(255, 255, 255), 0};
  for (int l = 0; l < 15; ++l) {
    // The greys run 225 down to 15 in steps of 15; even l sits on the upper line y = b, odd l on
    // the lower one.
    const int g = 15 * (15 - l);
    greyCells_[l + 1] = {Round(static_cast<long double>(l) * dx + a), l % 2 == 0 ? b : b + dy, RGB(g, g, g),
                         0};
  }
  // For s = 16 black sits at x = 112 + 48 + 16 = 176, level with the large white cell at y = s.
  greyCells_[16] = {Round(16.0L * dx + a + s), s, RGB(0, 0, 0), 0};
  assignNavNumbers();
}

void THexaColorPicker::assignNavNumbers() {
  // reading order over the large hexagon, from the unrounded rows: rounded positions put
  // cells of one row on two pixel lines at .5 ties
  const std::size_t count = colorCells_.size();
  if (count > 1) {
    // This is the row pitch: corner 1's height over n - 1 steps, which for r = 90 and 7 a side is
    // 67.5 / 6 = 11.25 pixels, giving rows -6..6.
    const long double spacing = kCos30 * 2 * radius_ * std::fabs(unitX_[1]) / (combsPerSide_ - 1);
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    auto row = [&](int i) { return Round(cellRows_[i] / spacing); };
    // Sorting goes top row first, then left to right. Seven a side gives 13 rows of 7 up to 13 and
    // back to 7 cells, numbered 1..127.
    std::sort(order.begin(), order.end(), [&](int l, int r) {
      const int rl = row(l), rr = row(r);
      return rl != rr ? rl < rr : colorCells_[l].x < colorCells_[r].x;
    });
    for (std::size_t k = 0; k < count; ++k) colorCells_[order[k]].navNumber = static_cast<int>(k) + 1;
  } else if (count == 1) {
    colorCells_[0].navNumber = 1;
  }
  for (std::size_t g = 0; g < greyCells_.size() && g < 17; ++g) greyCells_[g].navNumber = kGreyNav[g];
}

QPoint THexaColorPicker::colorCellCentre(int index) const {
  const TCell& c = colorCells_.at(index);
  // Cell coordinates are relative to the hexagon centre, which is radius_ in from the rectangle's
  // left and top.
  return {c.x + hexRect_.left + radius_, c.y + hexRect_.top + radius_};
}

QPoint THexaColorPicker::greyCellCentre(int index) const {
  const TCell& c = greyCells_.at(index);
  return {c.x + greyRect_.left, c.y + greyRect_.top};
}

void THexaColorPicker::drawHexagon(QPainter& p, int x, int y, int size) const {
  QPoint pts[6];
  for (int i = 0; i < 6; ++i) pts[i] = QPoint(Round(size * unitX_[i] + x), Round(size * unitY_[i] + y));
  p.drawPolygon(pts, 6);
}

void THexaColorPicker::paintPalette() {
  if (colorCells_.empty()) buildCells();
  // The buffer is reallocated only when the size changes, and is kept at least 1×1 for a zero-size
  // widget.
  if (buffer_.size() != size()) buffer_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  buffer_.fill(palette().color(QPalette::Window));
  QPainter p(&buffer_);
  auto outline = [&](QPoint c, int size) {
    p.save();
    // XOR with white inverts the pixels under the outline, so it stands out on any cell colour.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    drawHexagon(p, c.x(), c.y(), size);
    p.restore();
  };
  for (std::size_t i = 0; i < colorCells_.size(); ++i) {
    const QColor c = ToQColor(colorCells_[i].color);
    p.setPen(QPen(c, 0));
    p.setBrush(c);
    const QPoint at = colorCellCentre(static_cast<int>(i));
    drawHexagon(p, at.x(), at.y(), combSize_);
  }
  if (selectedCell_ > 0) {
    // Keyboard focus follows the selection only when a paint happens; focusNavNumber reads what
    // was set here.
    focusCell_ = selectedCell_ - 1;
    outline(colorCellCentre(focusCell_), combSize_);
  }
  for (std::size_t g = 0; g < greyCells_.size(); ++g) {
    const QColor c = ToQColor(greyCells_[g].color);
    p.setPen(QPen(c, 0));
    p.setBrush(c);
    const QPoint at = greyCellCentre(static_cast<int>(g));
    drawHexagon(p, at.x(), at.y(), (g == 0 || g == 16) ? 2 * combSize_ : combSize_);
  }
  if (selectedCell_ < 0) {
    const int g = -selectedCell_ - 1;
    // A grey focus is stored as -g, so grey 0 gives 0, which focusNavNumber reads as colour cell
    // 0.
    focusCell_ = -g;
    outline(greyCellCentre(g), (g == 0 || g == 16) ? 2 * combSize_ : combSize_);
    const Colour centre = colorCells_.empty() ? kColourNone : colorCells_[0].color;
    // the centre cell holds the same colour: it is shown selected too
    if ((g == 0 && centre == RGB(255, 255, 255)) || (g == 16 && centre == 0))
      outline(colorCellCentre(0), combSize_);
  }
  if (sliderVisible_) {
    const int h = sliderRect_.bottom - sliderRect_.top - 1;
    for (int i = 0; i <= h; ++i) {
      const int grey = h > 0 ? Round(static_cast<long double>(h - i) * 255 / h) : 255;
      p.fillRect(sliderRect_.left, sliderRect_.top + i, sliderWidth_, 1, QColor(grey, grey, grey));
    }
    const int x = sliderRect_.left + sliderWidth_ + 1;
    // The marker runs from white at the top (factor 1) to black at the bottom. With factor 0.5 and
    // h = 136 it sits 68 pixels below the top.
    const int y = sliderRect_.top + Round((1 - static_cast<long double>(intensityFactor_)) * h);
    if (sliderMarker_ == smRect) {
      p.save();
      p.setCompositionMode(QPainter::RasterOp_NotDestination);
      p.setPen(QPen(Qt::black, 0));
      p.setBrush(Qt::NoBrush);
      p.drawRect(x - sliderWidth_ - 4, y - 3, sliderWidth_ + 5, 5);
      p.restore();
    } else if (newArrowStyle_) {
      p.setPen(QPen(palette().color(QPalette::Dark), 0));
      p.setBrush(Qt::white);
      const QPoint pts[] = {{x, y},         {x + 4, y - 4}, {x + 6, y - 4}, {x + 7, y - 3},
                            {x + 7, y + 3}, {x + 6, y + 4}, {x + 4, y + 4}};
      p.drawPolygon(pts, 7);
    } else {
      p.setPen(QPen(Qt::black, 0));
      p.setBrush(Qt::black);
      const QPoint pts[] = {{x, y}, {x + 6, y - 4}, {x + 6, y + 4}};
      p.drawPolygon(pts, 3);
    }
  }
}

void THexaColorPicker::rebuild() {
  colorCells_.clear();
  calcLayout();
  buildCells();
  paintPalette();
}

void THexaColorPicker::setRadius(int r) {
  radius_ = r;
  rebuild();
  update();
}

void THexaColorPicker::layoutForSize() {
  // Below the minimum size the current radius is kept.
  if (width() < 93 || height() < 85) return;
  // For the 204×206 default, a = Round(182 / 2) = 91 and b = Round(4800 / 53.0) = 91, so the
  // radius becomes 91.
  const int a = sliderVisible_ ? Round((width() - sliderWidth_ - 10) / 2.0L) : Round(width() / 2.0L - 5);
  const int b = Round((height() - 6) * 24 / 53.0L);
  setRadius(std::min(a, b));
}

void THexaColorPicker::resizeEvent(QResizeEvent* event) {
  layoutForSize();
  QWidget::resizeEvent(event);
}

void THexaColorPicker::paintEvent(QPaintEvent*) {
  paintPalette();
  QPainter(this).drawImage(0, 0, buffer_);
}

void THexaColorPicker::setSelectedColor(Colour c) {
  selected_ = c;
  // Locating first means the paint that follows outlines the new cell.
  locateColor(c);
  paintPalette();
  emit changed();
  update();
}

void THexaColorPicker::locateColor(Colour c) {
  const Colour rc = ResolveSystemColour(c);
  if (colorCells_.empty()) buildCells();
  selectedCell_ = 0;
  located_ = -1;
  // Greys are searched before colour cells, so white or black held by both is selected as a grey,
  // and paintPalette then outlines the centre as well.
  auto search = [&] {
    for (std::size_t g = 0; g < greyCells_.size(); ++g)
      if (greyCells_[g].color == rc) {
        selectedCell_ = -static_cast<int>(g) - 1;
        located_ = -2;
        return true;
      }
    for (std::size_t i = 0; i < colorCells_.size(); ++i)
      if (colorCells_[i].color == rc) {
        selectedCell_ = static_cast<int>(i) + 1;
        located_ = -2;
        return true;
      }
    return false;
  };
  if (search()) return;
  // no cell holds the colour: the palette is rebuilt around it, without an intensity report
  baseColor_ = {GetRValue(c) / 255.0L, GetGValue(c) / 255.0L, GetBValue(c) / 255.0L};
  intensityFactor_ = static_cast<double>((baseColor_[0] + baseColor_[1] + baseColor_[2]) / 3);
  colorCells_.clear();
  calcLayout();
  buildCells();
  search();
}

void THexaColorPicker::reselectCell() {
  // with nothing selected there is no colour to restate
  if (selectedCell_ > 0)
    setSelectedColor(colorCells_[selectedCell_ - 1].color);
  else if (selectedCell_ < 0)
    setSelectedColor(greyCells_[-selectedCell_ - 1].color);
}

int THexaColorPicker::intensity() const { return Round(static_cast<long double>(intensityFactor_) * 100); }

void THexaColorPicker::applyIntensity() {
  // The hue is discarded: the base becomes a grey of the given level, so factor 0.5 gives a centre
  // of RGB(128,128,128).
  baseColor_ = {intensityFactor_, intensityFactor_, intensityFactor_};
  colorCells_.clear();
  buildCells();
  reselectCell();
  update();
  emit intensityChanged();
}

void THexaColorPicker::setIntensity(int v) {
  // The value is clamped, so 150 gives 1.0 and -5 gives 0.
  intensityFactor_ = std::clamp(v / 100.0, 0.0, 1.0);
  applyIntensity();
}

void THexaColorPicker::stepIntensity(bool up) {
  const int v = intensity();
  setIntensity(up ? std::min(v + intensityIncrement_, 100) : std::max(v - intensityIncrement_, 0));
}

void THexaColorPicker::setSliderVisible(bool on) {
  if (sliderVisible_ == on) return;
  sliderVisible_ = on;
  rebuild();
  update();
}

void THexaColorPicker::setSliderMarker(TMarker marker) {
  if (sliderMarker_ == marker) return;
  sliderMarker_ = marker;
  rebuild();
  update();
}

void THexaColorPicker::setNewArrowStyle(bool on) {
  if (newArrowStyle_ == on) return;
  newArrowStyle_ = on;
  rebuild();
  update();
}

void THexaColorPicker::setSliderWidth(int w) {
  // The width cannot change while the slider is hidden. Otherwise the widget is resized to end 2
  // pixels past the slider's right edge.
  if (sliderWidth_ == w || !sliderVisible_) return;
  sliderWidth_ = w;
  calcLayout();
  resize(sliderRect_.right + 2, height());
  rebuild();
  update();
}

int THexaColorPicker::hitColorCell(int x, int y) const {
  const int px = x - hexRect_.left - radius_, py = y - hexRect_.top - radius_;
  // A hit is a circle of half the cell size around the cell centre; the first cell in vector order
  // wins.
  const int r = combSize_ / 2;
  for (std::size_t i = 0; i < colorCells_.size(); ++i) {
    const int dx = colorCells_[i].x - px, dy = colorCells_[i].y - py;
    if (dx * dx + dy * dy <= r * r) return static_cast<int>(i);
  }
  return -1;
}

int THexaColorPicker::hitGreyCell(int x, int y) const {
  const int px = x - greyRect_.left, py = y - greyRect_.top;
  for (std::size_t g = 0; g < greyCells_.size(); ++g) {
    const int r = (g == 0 || g == 16) ? combSize_ : combSize_ / 2;
    const int dx = greyCells_[g].x - px, dy = greyCells_[g].y - py;
    if (dx * dx + dy * dy <= r * r) return static_cast<int>(g);
  }
  return -1;
}

bool THexaColorPicker::dragSlider(QPoint p, bool left) {
  if (!sliderVisible_) return false;
  // mouseMode_ is 0 when idle, 1 for the hexagon, 2 for greys and 3 for the slider. While the
  // slider is being dragged only the x range is checked, so moving above or below it clamps the
  // factor to 1 or 0.
  const bool handled = (sliderRect_.contains(p.x(), p.y()) && mouseMode_ == 0) ||
                       (mouseMode_ == 3 && p.x() >= sliderRect_.left && p.x() <= sliderRect_.right);
  if (!handled) return false;
  if (!left) return true;
  mouseMode_ = 3;
  const double span = sliderRect_.bottom - sliderRect_.top;
  // With the slider at y 16..153 (span 137), a press at y = 84 gives 1 - 68/137 ≈ 0.50.
  intensityFactor_ = std::clamp(1 - (p.y() - sliderRect_.top) / span, 0.0, 1.0);
  update(sliderRect_.left + 10, sliderRect_.top - 3, sliderRect_.right - sliderRect_.left - 10,
         sliderRect_.bottom - sliderRect_.top + 6);
  applyIntensity();
  return true;
}

bool THexaColorPicker::dragGrey(QPoint p, bool left) {
  // The mode check stops a drag begun in the hexagon or on the slider from switching to the grey
  // row.
  if (!greyRect_.contains(p.x(), p.y()) || (mouseMode_ != 0 && mouseMode_ != 2)) return false;
  if (!left) return true;
  mouseMode_ = 2;
  const int g = hitGreyCell(p.x(), p.y());
  // A miss between greys returns false with the mode already 2, so dragHexagon refuses the point
  // too.
  if (g < 0) return false;
  if (selectedCell_ > 0) update(hexRect_.toQRect());
  if (selectedCell_ == -g - 1) return true;
  selectedCell_ = -g - 1;
  update(greyRect_.toQRect());
  reselectCell();
  return true;
}

bool THexaColorPicker::dragHexagon(QPoint p, bool left) {
  if (!hexRect_.contains(p.x(), p.y()) || (mouseMode_ != 0 && mouseMode_ != 1)) return false;
  if (!left) return true;
  mouseMode_ = 1;
  const int i = hitColorCell(p.x(), p.y());
  if (i < 0) return false;
  if (selectedCell_ < 0) update(greyRect_.toQRect());
  if (selectedCell_ != i + 1) {
    selectedCell_ = i + 1;
    update(hexRect_.toQRect());
    reselectCell();
  }
  return true;
}

void THexaColorPicker::handleDrag(QPoint p, bool left) {
  // The grey row is tried before the hexagon, so it takes the 4 overlapping pixels.
  if (!dragSlider(p, left) && !dragGrey(p, left)) dragHexagon(p, left);
}

Colour THexaColorPicker::hoverColorAt(QPoint p) const {
  if (greyRect_.contains(p.x(), p.y())) {
    const int g = hitGreyCell(p.x(), p.y());
    return g < 0 ? kColourNone : greyCells_[g].color;
  }
  if (hexRect_.contains(p.x(), p.y())) {
    const int i = hitColorCell(p.x(), p.y());
    return i < 0 ? kColourNone : colorCells_[i].color;
  }
  return kColourNone;
}

void THexaColorPicker::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  if (event->buttons() & Qt::LeftButton) handleDrag(event->position().toPoint(), true);
}

void THexaColorPicker::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  setFocus(Qt::MouseFocusReason);
  const QPoint p = event->position().toPoint();
  if (rect().contains(p)) handleDrag(p, true);
}

void THexaColorPicker::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const int mode = mouseMode_;
  mouseMode_ = 0;
  // Releasing after a hexagon or grey drag restates the selected colour once more, emitting
  // changed again.
  if (located_ == -2 && selectedCell_ != 0 && (mode == 1 || mode == 2)) reselectCell();
}

void THexaColorPicker::wheelEvent(QWheelEvent* event) {
  // An ignored wheel event goes on to the parent widget.
  if (!sliderVisible_ || event->angleDelta().y() == 0) {
    event->ignore();
    return;
  }
  event->accept();
  stepIntensity(event->angleDelta().y() > 0);
}

int THexaColorPicker::focusNavNumber() const {
  if (focusCell_ < 0) return greyCells_.at(-focusCell_).navNumber;
  return colorCells_.at(focusCell_).navNumber;
}

void THexaColorPicker::selectByNavNumber(int n) {
  if (n < 1) {
    // Only greys 1..15 are reachable by arrows; white and black are reached through Ctrl+Left and
    // Ctrl+Right.
    for (int g = 1; g <= 15 && g < static_cast<int>(greyCells_.size()); ++g)
      if (greyCells_[g].navNumber == n) return setSelectedColor(greyCells_[g].color);
    return;
  }
  for (const TCell& c : colorCells_)
    if (c.navNumber == n) return setSelectedColor(c.color);
}

void THexaColorPicker::keyPressEvent(QKeyEvent* event) {
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const int n = focusNavNumber();
  switch (event->key()) {
    case Qt::Key_Left:
      if (ctrl)
        setSelectedColor(RGB(255, 255, 255));
      else
        selectByNavNumber(n == 1 ? -15 : n == -1 ? 127 : n <= 0 ? n + 1 : n - 1);
      break;
    case Qt::Key_Right:
      if (ctrl)
        setSelectedColor(0);
      else
        selectByNavNumber(n == 127 ? -1 : n == -15 ? 1 : n <= 0 ? n - 1 : n + 1);
      break;
    case Qt::Key_Up:
      // Ctrl jumps straight to full or zero intensity.
      if (sliderVisible_) ctrl ? setIntensity(100) : stepIntensity(true);
      break;
    case Qt::Key_Down:
      if (sliderVisible_) ctrl ? setIntensity(0) : stepIntensity(false);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

bool THexaColorPicker::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  auto* help = static_cast<QHelpEvent*>(event);
  const QPoint p = help->pos();
  const bool inSlider = sliderVisible_ && sliderRect_.contains(p.x(), p.y());
  if (hoverColorAt(p) == kColourNone && !inSlider) return QWidget::event(event);
  if (!showHint_) {
    QToolTip::hideText();
    return true;
  }
  if (inSlider) {
    // Gives for example "Intensity: 39%", shown at the slider's right edge.
    const QString text = intensityText_ + QStringLiteral(": %1%").arg(intensity());
    QToolTip::showText(mapToGlobal(QPoint(sliderRect_.right, p.y() - 8)), text, this, QRect(), 5000);
    return true;
  }
  const bool left = QGuiApplication::mouseButtons() & Qt::LeftButton;
  Colour c = kColourNone;
  if (greyRect_.contains(p.x(), p.y())) {
    // While the left button is held the tip shows the selected cell rather than the one under the
    // cursor. Over the grey row that holds only when a grey is selected.
    const int g = left ? (selectedCell_ < 0 ? -selectedCell_ - 1 : -1) : hitGreyCell(p.x(), p.y());
    if (g >= 0) c = greyCells_[g].color;
  } else if (hexRect_.contains(p.x(), p.y())) {
    const int i = left ? selectedCell_ - 1 : hitColorCell(p.x(), p.y());
    if (i >= 0) c = colorCells_[i].color;
  }
  if (c != kColourNone)
    QToolTip::showText(help->globalPos(), HintDisplayText(FormatHint(hintFormat_, c)), this, QRect(), 5000);
  return true;
}

}  // namespace tv::colour

#pragma once
// The two plottables behind a chart series: TChartGraph for the lines and marked points,
// TColouredArea for the error area, whose intervals each keep their own colour. Both keep their
// points in a compact TPointStore rather than QCustomPlot's containers, summarise them in fixed
// blocks as they arrive and keep what they worked out for the last replot, so that a chart showing
// hours of samples redraws in time proportional to its pixels. TMarkLabels draws the text marks of
// the marked points over all of them. Only the chart layer uses them.

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "qcustomplot.h"
#include "ui/chart_points.h"
#include "ui/chart_view.h"

namespace tv {

// Points are summarised in fixed blocks as they arrive, so that a chart showing a day of
// samples on a few hundred pixels visits blocks rather than every point.
constexpr int kBlock = 32;

// Maps keys to pixels along a horizontal key axis with one multiply and add.
struct TKeyToPixel {
  double a = 0, b = 0;
  explicit TKeyToPixel(const QCPAxis* axis) {
    const QCPRange r = axis->range();
    const double p0 = axis->coordToPixel(r.lower);
    const double p1 = axis->coordToPixel(r.upper);
    a = r.size() != 0 ? (p1 - p0) / r.size() : 0;
    b = p0 - a * r.lower;
  }
  double operator()(double key) const { return a * key + b; }
};

// The pixel column of an x position; columns left of the axis may merge, which is harmless.
inline double PixelColumn(double x) { return static_cast<double>(static_cast<int64_t>(x)); }

// The points of a plottable between the first one left of the key range and the first one right
// of it, so that lines and areas reach the plot's edges.
struct TVisible {
  int begin = 0, end = 0;
};
inline TVisible VisiblePoints(const TPointStore& points, const QCPRange& range) {
  int begin = points.LowerBound(range.lower);
  int end = points.UpperBound(range.upper);
  if (begin > 0) --begin;
  if (end < points.Size()) ++end;
  return {begin, end};
}

inline QCPRange KeyRangeOf(const TPointStore& points, bool& foundRange, QCP::SignDomain domain) {
  foundRange = false;
  QCPRange r;
  for (int i = 0; i < points.Size(); ++i) {
    const double k = points.Key(i);
    if ((domain == QCP::sdPositive && k <= 0) || (domain == QCP::sdNegative && k >= 0)) continue;
    if (!foundRange) r = QCPRange(k, k);
    r.expand(k);
    foundRange = true;
    if (domain == QCP::sdBoth) {  // keys are ordered: the last point ends the range
      r.expand(points.Key(points.Size() - 1));
      break;
    }
  }
  return r;
}

inline QCPRange ValueRangeOf(const TPointStore& points, bool& foundRange, QCP::SignDomain domain,
                             const QCPRange& keys) {
  foundRange = false;
  QCPRange r;
  const bool allKeys = keys == QCPRange();
  for (int i = 0; i < points.Size(); ++i) {
    const double v = points.Value(i);
    if (std::isnan(v) || (!allKeys && !keys.contains(points.Key(i)))) continue;
    if ((domain == QCP::sdPositive && v <= 0) || (domain == QCP::sdNegative && v >= 0)) continue;
    if (!foundRange) r = QCPRange(v, v);
    r.expand(v);
    foundRange = true;
  }
  return r;
}

// What both plottables do alike: keep their points, summarise each block of kBlock points once it
// is complete, summarise again from a point that goes in before the newest ones, and report the
// ranges of their points. Each plottable says what it keeps of a block, and drops what it worked
// out for the last replot when a point goes in before the newest ones or the points are cleared.
template <class Base, class Block>
class TCompactPlottable : public Base {
 public:
  const TPointStore& Points() const { return points_; }
  void ClearData() {
    points_.Clear();
    blocks_.clear();
    ForgetDrawing();
  }

  double selectTest(const QPointF&, bool, QVariant*) const override { return -1; }
  QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const override {
    return KeyRangeOf(points_, foundRange, inSignDomain);
  }
  QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                         const QCPRange& inKeyRange) const override {
    QCPRange r = ValueRangeOf(points_, foundRange, inSignDomain, inKeyRange);
    if (foundRange && fromZero_) r.expand(0.0);
    return r;
  }

 protected:
  // fromZero: the values' range reaches 0, where an area is filled from.
  TCompactPlottable(QCPAxis* keyAxis, QCPAxis* valueAxis, bool coloured, bool fromZero)
      : Base(keyAxis, valueAxis), points_(coloured), fromZero_(fromZero) {
    this->setSelectable(QCP::stNone);
  }

  // After a point went in at index `at`.
  void Added(int at) {
    if (at + 1 < points_.Size()) {  // rare: summaries from the insertion on are rebuilt
      blocks_.resize(std::min(blocks_.size(), static_cast<size_t>(at / kBlock)));
      ForgetDrawing();
    }
    const size_t complete = static_cast<size_t>(points_.Size() / kBlock);
    while (blocks_.size() < complete) blocks_.push_back(Summary(static_cast<int>(blocks_.size()) * kBlock));
  }
  // The summary of the block whose first point is `from`.
  virtual Block Summary(int from) const = 0;
  virtual void ForgetDrawing() = 0;

  TPointStore points_;
  std::vector<Block> blocks_;

 private:
  const bool fromZero_;
};

// A block of an area is uniform when all its points share one value and colour and none is null;
// then it is drawn as one interval from the point before it to its last point.
struct TAreaBlock {
  bool uniform = false;
  float value = 0;
  QRgb colour = 0;
};

// Inverted-stairs area without outline: interval i, [x(i-1), x(i)], is filled from 0 to
// y(i) in the colour of point i. A null point leaves the interval that ends at it empty.
class TColouredArea final : public TCompactPlottable<QCPAbstractPlottable, TAreaBlock> {
 public:
  TColouredArea(QCPAxis* keyAxis, QCPAxis* valueAxis)
      : TCompactPlottable(keyAxis, valueAxis, /*coloured=*/true, /*fromZero=*/true) {}

  // colour: alpha 0 for the series' own colour.
  void Append(double key, double value, QRgb colour) { Added(points_.Add(key, value, colour)); }

 protected:
  void draw(QCPPainter* painter) override {
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis || points_.Size() < 2) return;
    const TVisible visible = VisiblePoints(points_, keyAxis->range());
    const int from = std::max(1, visible.begin);
    const int end = visible.end;
    const TKeyToPixel toPixel(keyAxis);
    const QCPRange values = valueAxis->range();
    const QRect rect = valueAxis->axisRect()->rect();
    const QRgb own = brush().color().rgb();
    // Replots with unchanged axes reuse the rectangles already worked out and only add
    // those of new points.
    TAreaRects& c = rects_;
    if (!(c.valid && c.keyA == toPixel.a && c.keyB == toPixel.b && c.values == values && c.rect == rect &&
          c.own == own && c.from == from && c.end <= end)) {
      c = TAreaRects{true, toPixel.a, toPixel.b, values, rect, own, from, from, {}, QRectF(), 0};
    }
    Extend(toPixel, valueAxis, end, c);

    applyDefaultAntialiasingHint(painter);
    painter->setPen(Qt::NoPen);
    for (const auto& [r, colour] : c.rects) {
      painter->setBrush(QColor::fromRgb(colour));
      painter->drawRect(r);
    }
    if (!c.pending.isNull()) {
      painter->setBrush(QColor::fromRgb(c.pendingColour));
      painter->drawRect(c.pending);
    }
  }

  // The rectangles of the visible points for one pair of axis mappings. The last one stays
  // pending, as the next points may still widen it.
  struct TAreaRects {
    bool valid = false;
    double keyA = 0, keyB = 0;
    QCPRange values;
    QRect rect;
    QRgb own = 0;
    int from = 0, end = 0;  // points [from, end) are in
    std::vector<std::pair<QRectF, QRgb>> rects;
    QRectF pending;
    QRgb pendingColour = 0;
  };

  void Extend(const TKeyToPixel& toPixel, const QCPAxis* valueAxis, int end, TAreaRects& c) const {
    const double zero = valueAxis->coordToPixel(0);
    // Neighbouring intervals of one colour and height become one rectangle.
    auto fill = [&](double fromKey, double toKey, double value, QRgb pointColour) {
      const double x1 = toPixel(fromKey), x2 = toPixel(toKey);
      const double y = valueAxis->coordToPixel(value);
      const QRgb colour = qAlpha(pointColour) != 0 ? pointColour : c.own;
      const QRectF r(QPointF(std::min(x1, x2), std::min(y, zero)),
                     QPointF(std::max(x1, x2), std::max(y, zero)));
      if (!c.pending.isNull() && colour == c.pendingColour && std::abs(r.top() - c.pending.top()) < 0.5 &&
          std::abs(r.bottom() - c.pending.bottom()) < 0.5 && r.left() <= c.pending.right() + 0.5) {
        c.pending.setRight(std::max(c.pending.right(), r.right()));
        return;
      }
      if (!c.pending.isNull()) c.rects.emplace_back(c.pending, c.pendingColour);
      c.pending = r;
      c.pendingColour = colour;
    };
    int i = c.end;
    while (i < end) {
      const size_t block = static_cast<size_t>(i / kBlock);
      if (i % kBlock == 0 && i + kBlock <= end && block < blocks_.size() && blocks_[block].uniform) {
        const TAreaBlock& b = blocks_[block];
        if (b.value != 0)
          fill(points_.Key(i > 0 ? i - 1 : i), points_.Key(i + kBlock - 1), b.value, b.colour);
        i += kBlock;
        continue;
      }
      const double value = points_.Value(i);
      if (!std::isnan(value) && value != 0)
        fill(points_.Key(i - 1), points_.Key(i), value, points_.Colour(i));
      ++i;
    }
    c.end = std::max(c.end, end);
  }

  void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override {
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush());
    painter->drawRect(rect.adjusted(0, rect.height() / 4, 0, -rect.height() / 4));
  }

 private:
  TAreaBlock Summary(int from) const override {
    const double v0 = points_.Value(from);
    const QRgb c0 = points_.Colour(from);
    bool uniform = !std::isnan(v0);
    for (int k = from + 1; uniform && k < from + kBlock; ++k) {
      uniform = points_.Value(k) == v0 && points_.Colour(k) == c0;
    }
    return {uniform, static_cast<float>(v0), c0};
  }
  void ForgetDrawing() override { rects_.valid = false; }

  TAreaRects rects_;
};

// The extremes of a block of a line, and whether it holds a null point (which a reduction must
// keep).
struct TLineBlock {
  float lo = 0, hi = 0;
  bool hasNull = false;
};

// Lines and marked points; the text marks of marked points are drawn by TMarkLabels. With more
// points than pixels the line is drawn from per-pixel extremes, and square marks, which would only
// merge into a band, are left out.
class TChartGraph final : public TCompactPlottable<QCPGraph, TLineBlock> {
 public:
  TChartGraph(QCPAxis* keyAxis, QCPAxis* valueAxis)
      : TCompactPlottable(keyAxis, valueAxis, /*coloured=*/false, /*fromZero=*/false) {
    setAdaptiveSampling(false);  // our own reduction below keeps null gaps
  }

  void Append(double key, double value) { Added(points_.Add(key, value)); }

 protected:
  // The graph's own data container stays empty; this draws from the compact points the way the
  // stock graph draws from its container: the visible points (or their per-pixel reduction) as a
  // line in the graph's line style, then the square marks.
  void draw(QCPPainter* painter) override {
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis || keyAxis->range().size() <= 0 || points_.Empty()) return;
    const TVisible visible = VisiblePoints(points_, keyAxis->range());
    if (visible.begin >= visible.end) return;
    if (mLineStyle != lsNone) {
      QVector<QCPGraphData> lineData;
      LineData(&lineData, visible.begin, visible.end);
      if (!lineData.isEmpty()) {
        QVector<QPointF> lines;
        switch (mLineStyle) {
          case lsStepLeft:
            lines = dataToStepLeftLines(lineData);
            break;
          case lsStepRight:
            lines = dataToStepRightLines(lineData);
            break;
          default:
            lines = dataToLines(lineData);
            break;
        }
        painter->setPen(mPen);
        painter->setBrush(Qt::NoBrush);
        drawLinePlot(painter, lines);
      }
    }
    if (!mScatterStyle.isNone()) {
      QVector<QPointF> scatters;
      Scatters(&scatters, visible.begin, visible.end);
      drawScatterPlot(painter, scatters, mScatterStyle);
    }
  }

  // A reduced step line is a few axis-aligned strokes per pixel column; filling them as
  // one-pixel rectangles gives the same pixels as the stroker at a fraction of its cost.
  void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override {
    if (!reduced_ || lineStyle() == lsLine || lineStyle() == lsNone || pen().style() != Qt::SolidLine ||
        !pen().isCosmetic() || pen().widthF() > 1 || painter->testRenderHint(QPainter::Antialiasing) ||
        painter->modes().testFlag(QCPPainter::pmVectorized)) {
      QCPGraph::drawLinePlot(painter, lines);
      return;
    }
    const QColor colour = pen().color();
    QRect pending;
    auto flush = [&] {
      if (!pending.isNull()) painter->fillRect(pending, colour);
      pending = QRect();
    };
    for (int k = 1; k < lines.size(); ++k) {
      const QPointF& a = lines[k - 1];
      const QPointF& b = lines[k];
      if (std::isnan(a.y()) || std::isnan(b.y()) || std::isnan(a.x()) || std::isnan(b.x())) continue;
      const int x1 = StrokePixel(std::min(a.x(), b.x())), x2 = StrokePixel(std::max(a.x(), b.x()));
      const int y1 = StrokePixel(std::min(a.y(), b.y())), y2 = StrokePixel(std::max(a.y(), b.y()));
      const QRect r(QPoint(x1, y1), QPoint(x2, y2));
      if (!pending.isNull()) {
        const bool sameColumn = r.left() == pending.left() && r.right() == pending.right() &&
                                r.top() <= pending.bottom() + 1 && r.bottom() >= pending.top() - 1;
        const bool sameRow = r.top() == pending.top() && r.bottom() == pending.bottom() &&
                             r.left() <= pending.right() + 1 && r.right() >= pending.left() - 1;
        if (sameColumn || sameRow) {
          pending = pending.united(r);
          continue;
        }
      }
      flush();
      pending = r;
    }
    flush();
  }

  static int StrokePixel(double v) { return static_cast<int>(std::floor(v)); }

  // Points [begin, end) as they are, or with more points than three per pixel, their per-pixel
  // extremes.
  void LineData(QVector<QCPGraphData>* lineData, int begin, int end) const {
    const int n = end - begin;
    const double pixels = keyAxis()->axisRect()->width();
    reduced_ = false;
    if (n < 3 * pixels) {
      lineData->resize(n);
      for (int i = 0; i < n; ++i)
        (*lineData)[i] = QCPGraphData(points_.Key(begin + i), points_.Value(begin + i));
      return;
    }
    reduced_ = true;
    const TKeyToPixel toPixel(keyAxis());
    // Replots of an unchanged axis reuse the columns already reduced: only the last column,
    // which new points may still join, and the columns after it are worked out again.
    TReduction& r = reduction_;
    if (r.valid && r.a == toPixel.a && r.b == toPixel.b && r.from == begin && r.stop <= end) {
      r.out.resize(r.resumeOut);
    } else {
      r = TReduction{true, toPixel.a, toPixel.b, begin, end, begin, 0, {}};
      r.out.reserve(static_cast<int>(pixels) * 4);
    }
    Reduce(toPixel, r.resumeIndex, end, r);
    r.stop = end;
    *lineData = r.out;
  }

  // The cached result of the reduction for one key-to-pixel mapping.
  struct TReduction {
    bool valid = false;
    double a = 0, b = 0;     // the mapping it was made for
    int from = 0, stop = 0;  // point indexes reduced
    int resumeIndex = 0;     // first point of the last column (it may still grow)
    int resumeOut = 0;       // size of `out` before that column
    QVector<QCPGraphData> out;
  };

  // Per-pixel-column extremes of points [i, stop), appended to r.out.
  void Reduce(const TKeyToPixel& toPixel, int i, int stop, TReduction& r) const {
    QVector<QCPGraphData>& out = r.out;
    struct Column {
      bool open = false;
      double key0 = 0, lo = 0, hi = 0, last = 0;
    } col;
    double column = 0;
    r.resumeIndex = i;
    r.resumeOut = static_cast<int>(out.size());
    auto closeColumn = [&] {
      if (!col.open) return;
      // Extremes at the column's first key, ending on the one nearer its last value, so
      // that the step into the next column starts at about the right height.
      const bool endHigh = col.hi - col.last < col.last - col.lo;
      out.append(QCPGraphData(col.key0, endHigh ? col.lo : col.hi));
      if (col.hi != col.lo) out.append(QCPGraphData(col.key0, endHigh ? col.hi : col.lo));
      col.open = false;
    };
    auto take = [&](int index, double key, double lo, double hi, double last) {
      const double c = PixelColumn(toPixel(key));
      if (col.open && c != column) closeColumn();
      if (!col.open) {
        col = {true, key, lo, hi, last};
        column = c;
        r.resumeIndex = index;
        r.resumeOut = static_cast<int>(out.size());
        return;
      }
      col.lo = std::min(col.lo, lo);
      col.hi = std::max(col.hi, hi);
      col.last = last;
    };
    while (i < stop) {
      const size_t block = static_cast<size_t>(i / kBlock);
      if (i % kBlock == 0 && i + kBlock <= stop && block < blocks_.size() && !blocks_[block].hasNull) {
        const TLineBlock& b = blocks_[block];
        const double firstKey = points_.Key(i), lastKey = points_.Key(i + kBlock - 1);
        if (PixelColumn(toPixel(firstKey)) == PixelColumn(toPixel(lastKey))) {
          take(i, firstKey, b.lo, b.hi, points_.Value(i + kBlock - 1));
          i += kBlock;
          continue;
        }
      }
      const double key = points_.Key(i), value = points_.Value(i);
      if (std::isnan(value)) {
        closeColumn();  // the gap must survive the reduction
        out.append(QCPGraphData(key, value));
        r.resumeIndex = i + 1;
        r.resumeOut = static_cast<int>(out.size());
      } else {
        take(i, key, value, value, value);
      }
      ++i;
    }
    closeColumn();
  }

  // The marks of points [begin, end) in pixels; none when they would only merge into a band.
  void Scatters(QVector<QPointF>* scatters, int begin, int end) const {
    const double spacing = mScatterStyle.size() + 1;
    if ((end - begin) * spacing > keyAxis()->axisRect()->width()) return;
    scatters->reserve(end - begin);
    for (int i = begin; i < end; ++i) {
      const double value = points_.Value(i);
      if (!std::isnan(value)) scatters->append(coordsToPixels(points_.Key(i), value));
    }
  }

 private:
  TLineBlock Summary(int from) const override {
    TLineBlock b{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), false};
    for (int k = from; k < from + kBlock; ++k) {
      const float v = static_cast<float>(points_.Value(k));
      if (std::isnan(v)) {
        b.hasNull = true;
        continue;
      }
      b.lo = std::min(b.lo, v);
      b.hi = std::max(b.hi, v);
    }
    return b;
  }
  void ForgetDrawing() override { reduction_.valid = false; }

  mutable bool reduced_ = false;  // the line being drawn came from the reduction
  mutable TReduction reduction_;
};

// The room a mark's text box has: its left and top edges within [left, right - width] and
// [top, bottom - height]. The box stays whole inside the plot, clear of the axes' inner ticks; its
// outline is drawn on its right and bottom edges, one pixel past them.
inline QRectF MarkRoom(const QCPAxis* keyAxis, const QCPAxis* valueAxis) {
  auto inward = [](const QCPAxis* a) {
    return a && a->visible() ? std::max(a->tickLengthIn(), a->subTickLengthIn()) : 0;
  };
  const QRect plot = keyAxis->axisRect()->rect();
  const double left = plot.left() + inward(valueAxis) + 1, right = plot.right() - 1;
  const double top = plot.top(), bottom = plot.bottom() - 1 - inward(keyAxis);
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Where the text box of a mark goes: right of the point, level with it. Where the plot's right
// edge would cut it (the newest point of a running page sits a second from that edge) it goes left
// of the point and above it, or below where the top leaves no room, so that it does not hide the
// last step of the line leading to the point. It stays whole inside the room, also for a point on
// the time axis or above the top.
inline QRectF MarkBox(const QPointF& p, const QSizeF& size, const QRectF& room) {
  constexpr double kGap = 8;
  double x = p.x() + kGap;
  double y = p.y() - size.height() / 2;
  if (x + size.width() > room.right()) {
    x = p.x() - kGap - size.width();
    y = p.y() - kGap / 2 - size.height();
    if (y < room.top()) y = p.y() + kGap / 2;
  }
  x = std::max(room.left(), std::min(x, room.right() - size.width()));
  y = std::max(room.top(), std::min(y, room.bottom() - size.height()));
  // Whole pixels: the text then looks the same wherever the box goes.
  return QRectF(QPointF(std::round(x), std::round(y)), size);
}

// Moves each box that would overlap an earlier one, or come closer to it than two pixels, up or
// down to the nearest height where it is clear of all of them and inside the room; where there is
// no such height it stays where it was.
inline void KeepMarkBoxesApart(std::vector<QRectF>& boxes, const QRectF& room) {
  constexpr double kSpace = 2;  // whole pixels; the outlines lie on the right and bottom edges
  auto across = [](const QRectF& a, const QRectF& b) {
    return a.left() <= b.right() + kSpace && b.left() <= a.right() + kSpace;
  };
  auto clash = [&](const QRectF& a, const QRectF& b) {
    return across(a, b) && a.top() <= b.bottom() + kSpace && b.top() <= a.bottom() + kSpace;
  };
  for (size_t i = 1; i < boxes.size(); ++i) {
    QRectF& box = boxes[i];
    auto fits = [&](double y) {
      if (y < room.top() || y > room.bottom() - box.height()) return false;
      const QRectF moved(QPointF(box.left(), y), box.size());
      return std::none_of(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(i),
                          [&](const QRectF& b) { return clash(moved, b); });
    };
    if (fits(box.top())) continue;
    std::vector<double> heights;
    for (size_t j = 0; j < i; ++j) {
      if (!across(box, boxes[j])) continue;
      heights.push_back(boxes[j].top() - kSpace - 1 - box.height());
      heights.push_back(boxes[j].bottom() + kSpace + 1);
    }
    const double from = box.top();
    std::stable_sort(heights.begin(), heights.end(),
                     [&](double a, double b) { return std::abs(a - from) < std::abs(b - from); });
    for (double y : heights) {
      if (!fits(y)) continue;
      box.moveTop(y);
      break;
    }
  }
}

// The text marks of the marked-point series, drawn on a layer of their own above every series of
// the plot, so that no line, area or cursor, nor another cluster's series, is drawn over them. All
// leaders are drawn before any box, so that no leader crosses another mark's box, and boxes that
// would overlap are kept apart; a later series' box gives way to an earlier one's.
class TMarkLabels final : public QCPLayerable {
 public:
  TMarkLabels(QCustomPlot* plot, const QString& layer, const std::vector<TChartSeries*>& series)
      : QCPLayerable(plot, layer), series_(series) {}

 protected:
  QRect clipRect() const override {
    return mParentPlot->axisRect() ? mParentPlot->axisRect()->rect() : QCPLayerable::clipRect();
  }
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
    applyAntialiasingHint(painter, mAntialiased, QCP::aePlottables);
  }

  void draw(QCPPainter* painter) override {
    struct TMark {
      QPointF point;
      QString text;
      const TChartSeries* series;
    };
    std::vector<TMark> marks;
    std::vector<QRectF> boxes;
    QRectF room;
    for (const TChartSeries* s : series_) {
      if (s->Kind() != TSeriesKind::MarkedPoint || !s->Active()) continue;
      const auto* graph = static_cast<const TChartGraph*>(s->Plottable());
      const TPointStore& points = graph->Points();
      const QCPRange range = graph->keyAxis()->range();
      room = MarkRoom(graph->keyAxis(), graph->valueAxis());
      const QFontMetrics fm(s->MarksFont());
      const int end = points.UpperBound(range.upper);
      for (int i = points.LowerBound(range.lower); i < end; ++i) {
        const double value = points.Value(i);
        if (std::isnan(value)) continue;
        QString text = s->MarkText(i);
        if (text.isEmpty()) continue;
        const QPointF p = graph->coordsToPixels(points.Key(i), value);
        boxes.push_back(MarkBox(p, QSizeF(fm.horizontalAdvance(text) + 6, fm.height() + 4), room));
        marks.push_back({p, std::move(text), s});
      }
    }
    if (marks.empty()) return;
    KeepMarkBoxesApart(boxes, room);
    const QPen outline(QColor(128, 128, 128));
    painter->setPen(outline);
    for (size_t k = 0; k < marks.size(); ++k) {
      // The leader runs from the point to the nearest point of the box.
      const QPointF p = marks[k].point;
      const QRectF& box = boxes[k];
      painter->drawLine(
          p, QPointF(std::clamp(p.x(), box.left(), box.right()), std::clamp(p.y(), box.top(), box.bottom())));
    }
    painter->setBrush(QColor(255, 255, 225));
    for (size_t k = 0; k < marks.size(); ++k) {
      painter->setPen(outline);
      painter->drawRect(boxes[k]);
      painter->setPen(QPen(QColor(0, 0, 0)));
      painter->setFont(marks[k].series->MarksFont());
      painter->drawText(boxes[k], Qt::AlignCenter, marks[k].text);
    }
  }

 private:
  const std::vector<TChartSeries*>& series_;
};

}  // namespace tv

#pragma once
// The two plottables behind a chart series: TChartGraph for the lines and marked points,
// TColouredArea for the error area, whose intervals each keep their own colour. Both summarise
// their points in fixed blocks as they arrive and keep what they worked out for the last replot,
// so that a chart showing hours of samples redraws in time proportional to its pixels.
// Only the chart layer uses them.

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <vector>

#include "qcustomplot.h"
#include "ui/chart_view.h"

namespace tv {

// ---------------------------------------------------------------------------------------
// One point of an area: its own colour travels with it when the container sorts.

struct TAreaPoint {
  double key = 0;
  double value = 0;
  QRgb colour = 0;  // alpha 0: the series' own colour

  TAreaPoint() = default;
  TAreaPoint(double k, double v, QRgb c) : key(k), value(v), colour(c) {}
  double sortKey() const { return key; }
  static TAreaPoint fromSortKey(double sortKey) { return TAreaPoint(sortKey, 0, 0); }
  static bool sortKeyIsMainKey() { return true; }
  double mainKey() const { return key; }
  double mainValue() const { return value; }
  QCPRange valueRange() const { return QCPRange(value, value); }
};

}  // namespace tv

Q_DECLARE_TYPEINFO(tv::TAreaPoint, Q_PRIMITIVE_TYPE);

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

// Inverted-stairs area without outline: interval i, [x(i-1), x(i)], is filled from 0 to
// y(i) in the colour of point i. A null point leaves the interval that ends at it empty.
class TColouredArea final : public QCPAbstractPlottable1D<TAreaPoint> {
 public:
  TColouredArea(QCPAxis* keyAxis, QCPAxis* valueAxis)
      : QCPAbstractPlottable1D<TAreaPoint>(keyAxis, valueAxis) {
    setSelectable(QCP::stNone);
  }

  void Append(const TAreaPoint& p) {
    const bool inOrder = mDataContainer->isEmpty() || p.key >= (mDataContainer->constEnd() - 1)->key;
    mDataContainer->add(p);
    if (!inOrder) {  // rare: summaries are rebuilt on the next draw
      blocks_.clear();
      rects_.valid = false;
    }
  }
  void ClearData() {
    mDataContainer->clear();
    blocks_.clear();
    rects_.valid = false;
  }
  int Size() const { return mDataContainer->size(); }
  const TAreaPoint& At(int i) const { return *(mDataContainer->constBegin() + i); }

  QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const override {
    return mDataContainer->keyRange(foundRange, inSignDomain);
  }
  QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain,
                         const QCPRange& inKeyRange) const override {
    QCPRange r = mDataContainer->valueRange(foundRange, inSignDomain, inKeyRange);
    if (foundRange) r.expand(0.0);
    return r;
  }

 protected:
  void draw(QCPPainter* painter) override {
    QCPAxis* keyAxis = mKeyAxis.data();
    QCPAxis* valueAxis = mValueAxis.data();
    if (!keyAxis || !valueAxis || mDataContainer->size() < 2) return;
    Summarise();
    const QCPRange range = keyAxis->range();
    const auto first = mDataContainer->constBegin();
    const int from = std::max(1, static_cast<int>(mDataContainer->findBegin(range.lower, true) - first));
    const int end = static_cast<int>(mDataContainer->findEnd(range.upper, true) - first);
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
        const Block& b = blocks_[block];
        if (b.value != 0) fill(b.keyBefore, b.lastKey, b.value, b.colour);
        i += kBlock;
        continue;
      }
      const TAreaPoint& p = At(i);
      if (!std::isnan(p.value) && p.value != 0) fill(At(i - 1).key, p.key, p.value, p.colour);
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
  // A block is uniform when all its points share one value and colour and none is null.
  // Its keys and value are copied here so that skipping it does not touch the points.
  struct Block {
    bool uniform = false;
    QRgb colour = 0;
    double value = 0;
    double keyBefore = 0;  // key of the point before the block
    double lastKey = 0;
  };

  void Summarise() {
    const int n = Size();
    const size_t complete = static_cast<size_t>(n / kBlock);
    while (blocks_.size() < complete) {
      const int from = static_cast<int>(blocks_.size()) * kBlock;
      const TAreaPoint& p0 = At(from);
      bool uniform = !std::isnan(p0.value);
      for (int k = from + 1; uniform && k < from + kBlock; ++k) {
        const TAreaPoint& p = At(k);
        uniform = p.value == p0.value && p.colour == p0.colour;
      }
      const TAreaPoint& last = At(from + kBlock - 1);
      blocks_.push_back({uniform, last.colour, last.value, from > 0 ? At(from - 1).key : p0.key, last.key});
    }
  }

  std::vector<Block> blocks_;
  TAreaRects rects_;
};

// Lines and marked points; marked points also draw their text marks. With more points than
// pixels the line is drawn from per-pixel extremes, and square marks, which would only merge
// into a band, are left out.
class TChartGraph final : public QCPGraph {
 public:
  TChartGraph(QCPAxis* keyAxis, QCPAxis* valueAxis, const TChartSeries* series)
      : QCPGraph(keyAxis, valueAxis), series_(series) {
    setSelectable(QCP::stNone);
    setAdaptiveSampling(false);  // our own reduction below keeps null gaps
  }

  void Append(double key, double value) {
    const bool inOrder = mDataContainer->isEmpty() || key >= (mDataContainer->constEnd() - 1)->key;
    mDataContainer->add(QCPGraphData(key, value));
    if (!inOrder) {
      blocks_.clear();
      reduction_.valid = false;
    }
  }
  void ClearData() {
    mDataContainer->clear();
    blocks_.clear();
    reduction_.valid = false;
  }

 protected:
  void draw(QCPPainter* painter) override {
    QCPGraph::draw(painter);
    if (series_->Kind() == TSeriesKind::MarkedPoint) DrawMarks(painter);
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

  void getOptimizedLineData(QVector<QCPGraphData>* lineData,
                            const QCPGraphDataContainer::const_iterator& begin,
                            const QCPGraphDataContainer::const_iterator& end) const override {
    const int n = static_cast<int>(end - begin);
    const double pixels = keyAxis()->axisRect()->width();
    reduced_ = false;
    if (n < 3 * pixels || !lineData) {
      QCPGraph::getOptimizedLineData(lineData, begin, end);
      return;
    }
    reduced_ = true;
    Summarise();
    const auto first = mDataContainer->constBegin();
    const TKeyToPixel toPixel(keyAxis());
    const int from = static_cast<int>(begin - first);
    const int stop = static_cast<int>(end - first);
    // Replots of an unchanged axis reuse the columns already reduced: only the last column,
    // which new points may still join, and the columns after it are worked out again.
    TReduction& r = reduction_;
    if (r.valid && r.a == toPixel.a && r.b == toPixel.b && r.from == from && r.stop <= stop) {
      r.out.resize(r.resumeOut);
    } else {
      r = TReduction{true, toPixel.a, toPixel.b, from, stop, from, 0, {}};
      r.out.reserve(static_cast<int>(pixels) * 4);
    }
    Reduce(toPixel, r.resumeIndex, stop, r);
    r.stop = stop;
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
    const auto first = mDataContainer->constBegin();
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
        const Block& b = blocks_[block];
        if (PixelColumn(toPixel(b.firstKey)) == PixelColumn(toPixel(b.lastKey))) {
          take(i, b.firstKey, b.lo, b.hi, b.lastValue);
          i += kBlock;
          continue;
        }
      }
      const QCPGraphData& p = *(first + i);
      if (std::isnan(p.value)) {
        closeColumn();  // the gap must survive the reduction
        out.append(p);
        r.resumeIndex = i + 1;
        r.resumeOut = static_cast<int>(out.size());
      } else {
        take(i, p.key, p.value, p.value, p.value);
      }
      ++i;
    }
    closeColumn();
  }

  void getOptimizedScatterData(QVector<QCPGraphData>* scatterData,
                               QCPGraphDataContainer::const_iterator begin,
                               QCPGraphDataContainer::const_iterator end) const override {
    const double spacing = scatterStyle().size() + 1;
    if (scatterData && (end - begin) * spacing > keyAxis()->axisRect()->width()) {
      scatterData->clear();
      return;
    }
    QCPGraph::getOptimizedScatterData(scatterData, begin, end);
  }

 private:
  // Keys and the last value are copied here so that a skipped block's points stay untouched.
  struct Block {
    double lo = 0, hi = 0;
    double firstKey = 0, lastKey = 0, lastValue = 0;
    bool hasNull = false;
  };

  void Summarise() const {
    const size_t complete = static_cast<size_t>(mDataContainer->size() / kBlock);
    const auto first = mDataContainer->constBegin();
    while (blocks_.size() < complete) {
      const int from = static_cast<int>(blocks_.size()) * kBlock;
      Block b{qInf(),
              -qInf(),
              (first + from)->key,
              (first + from + kBlock - 1)->key,
              (first + from + kBlock - 1)->value,
              false};
      for (int k = from; k < from + kBlock; ++k) {
        const double v = (first + k)->value;
        if (std::isnan(v)) {
          b.hasNull = true;
          continue;
        }
        b.lo = std::min(b.lo, v);
        b.hi = std::max(b.hi, v);
      }
      blocks_.push_back(b);
    }
  }

  void DrawMarks(QCPPainter* painter) const {
    const QCPRange range = keyAxis()->range();
    const auto begin = mDataContainer->constBegin();
    const auto end = mDataContainer->findEnd(range.upper, false);
    const QFontMetrics fm(series_->MarksFont());
    painter->setFont(series_->MarksFont());
    for (auto it = mDataContainer->findBegin(range.lower, false); it != end; ++it) {
      if (std::isnan(it->value)) continue;
      const QString text = series_->MarkText(static_cast<int>(it - begin));
      if (text.isEmpty()) continue;
      const QPointF p = coordsToPixels(it->key, it->value);
      const QRectF box(p.x() + 8, p.y() - fm.height() / 2.0 - 2, fm.horizontalAdvance(text) + 6,
                       fm.height() + 4);
      painter->setPen(QPen(QColor(128, 128, 128)));
      painter->drawLine(p, QPointF(box.left(), p.y()));
      painter->setBrush(QColor(255, 255, 225));
      painter->drawRect(box);
      painter->setPen(QPen(QColor(0, 0, 0)));
      painter->drawText(box, Qt::AlignCenter, text);
    }
  }

  const TChartSeries* series_;
  mutable std::vector<Block> blocks_;  // filled in lazily while drawing
  mutable bool reduced_ = false;       // the line being drawn came from the reduction
  mutable TReduction reduction_;
};

}  // namespace tv

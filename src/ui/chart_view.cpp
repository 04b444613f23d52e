#include "ui/chart_view.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "ui/chart_axis_math.h"

namespace tv {

// ---------------------------------------------------------------------------------------
// Colours

QColor ToQColor(TColor c) {
  if (c == kColorDefault || c == kColorNone || (c & 0xFF000000u) != 0) return QColor();
  return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                static_cast<int>((c >> 16) & 0xFF));
}

TColor ToTColor(const QColor& c) {
  return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) |
         (static_cast<TColor>(c.blue()) << 16);
}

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

// Date-time ticks whose step is the smallest of a fixed ladder that is not below the
// desired increment and keeps the labels apart.
class TTimeTicker final : public QCPAxisTickerDateTime {
 public:
  explicit TTimeTicker(QCPAxis* axis) : axis_(axis) { setDateTimeSpec(Qt::UTC); }
  void SetSeparation(int pct) { separationPct_ = pct; }
  void SetDesiredSeconds(double s) { desiredSeconds_ = s; }
  void SetFormat(const QString& format) {
    setDateTimeFormat(format);
    static const QRegularExpression dateLetters(QStringLiteral("[dMy]"));
    timeOnly_ = !format.contains(dateLetters);
  }

 protected:
  // Keys already hold the wall-clock reading, so a time-only label is plain arithmetic;
  // going through QDateTime would consult the time-zone database for every label.
  QString Label(double key, const QLocale& locale) const {
    if (!timeOnly_) {
      return locale.toString(
          QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(key * 1000.0)), Qt::UTC),
          dateTimeFormat());
    }
    const qint64 ms = static_cast<qint64>(std::llround(key * 1000.0));
    const qint64 msOfDay = ((ms % 86400000) + 86400000) % 86400000;
    return locale.toString(QTime::fromMSecsSinceStartOfDay(static_cast<int>(msOfDay)), dateTimeFormat());
  }

  QString getTickLabel(double tick, const QLocale& locale, QChar, int) override {
    return Label(tick, locale);
  }

  double getTickStep(const QCPRange& range) override {
    mDateStrategy = dsNone;
    const QFontMetrics fm(axis_->tickLabelFont());
    int labelWidth = 0;
    for (double key : {range.lower, range.upper, std::floor(range.lower / 3600) * 3600 + 3599}) {
      labelWidth = std::max(labelWidth, fm.horizontalAdvance(Label(key, axis_->parentPlot()->locale())));
    }
    const double pixels = axis_->axisRect() ? axis_->axisRect()->width() : 0;
    return ChooseTickStep(range.size(), pixels, labelWidth, separationPct_, desiredSeconds_);
  }

 private:
  QCPAxis* axis_;
  bool timeOnly_ = true;
  int separationPct_ = 10;
  double desiredSeconds_ = 2;
};

// ---------------------------------------------------------------------------------------
// TChartSeries

TChartSeries::TChartSeries(TChartView* view, const TSeriesTemplate& tmpl) : view_(view), tmpl_(tmpl) {
  if (tmpl_.kind == TSeriesKind::InvertedStairsArea) {
    area_ = new TColouredArea(view->xAxis, view->yAxis);
  } else {
    graph_ = new TChartGraph(view->xAxis, view->yAxis, this);
  }
  ApplyLook();
}

TChartSeries::~TChartSeries() {
  if (view_) view_->Detach(this);
}

QCPAbstractPlottable* TChartSeries::Plottable() const {
  return graph_ ? static_cast<QCPAbstractPlottable*>(graph_) : static_cast<QCPAbstractPlottable*>(area_);
}

void TChartSeries::ApplyLook() {
  QCPAbstractPlottable* p = Plottable();
  if (!p) return;
  p->setName(tmpl_.title);
  if (area_) {
    area_->setPen(Qt::NoPen);
    area_->setBrush(tmpl_.colour);
  } else {
    QPen pen(tmpl_.colour);
    pen.setCosmetic(true);  // one device pixel wide: the raster engine strokes these fastest
    QCPScatterStyle marks(QCPScatterStyle::ssSquare, tmpl_.colour, tmpl_.colour, std::max(tmpl_.markSize, 1));
    switch (tmpl_.kind) {
      case TSeriesKind::StairsLine:
        graph_->setLineStyle(QCPGraph::lsStepLeft);
        break;
      case TSeriesKind::InvertedStairsLine:
        graph_->setLineStyle(QCPGraph::lsStepRight);
        break;
      case TSeriesKind::DottedLine:
        graph_->setLineStyle(QCPGraph::lsLine);
        pen.setStyle(Qt::DotLine);
        break;
      case TSeriesKind::MarkedPoint:
        graph_->setLineStyle(QCPGraph::lsNone);
        break;
      case TSeriesKind::InvertedStairsArea:
        break;
    }
    graph_->setPen(pen);
    graph_->setBrush(Qt::NoBrush);
    const bool showMarks = tmpl_.pointMarks || tmpl_.kind == TSeriesKind::MarkedPoint;
    graph_->setScatterStyle(showMarks ? marks : QCPScatterStyle());
  }
  p->setVisible(active_);
}

void TChartSeries::Add(TDateTime x, double y, TColor color) {
  if (color == kColorNone) {
    AddNull(x, y);
    return;
  }
  AddColoured(x, y, ToQColor(color));
}

void TChartSeries::AddColoured(TDateTime x, double y, const QColor& colour) {
  if (!view_) return;
  const double key = DaysToKey(x);
  if (area_) {
    area_->Append(TAreaPoint(key, y, colour.isValid() ? colour.rgba() : 0));
  } else {
    graph_->Append(key, y);
  }
  view_->RequestReplot();
}

void TChartSeries::AddNull(TDateTime x, double) {
  if (!view_) return;
  // A NaN value is where the drawing breaks the line; the Y of a null point is never shown.
  const double key = DaysToKey(x);
  if (area_) {
    area_->Append(TAreaPoint(key, qQNaN(), 0));
  } else {
    graph_->Append(key, qQNaN());
  }
  view_->RequestReplot();
}

void TChartSeries::Clear() {
  if (Count() == 0) return;
  if (area_)
    area_->ClearData();
  else
    graph_->ClearData();
  view_->RequestReplot();
}

int TChartSeries::Count() const {
  if (area_) return area_->Size();
  return graph_ ? graph_->data()->size() : 0;
}

TDateTime TChartSeries::XValue(int index) const {
  return KeyToDays(area_ ? area_->At(index).key : graph_->data()->at(index)->key);
}

double TChartSeries::YValue(int index) const {
  return area_ ? area_->At(index).value : graph_->data()->at(index)->value;
}

bool TChartSeries::IsNull(int index) const { return std::isnan(YValue(index)); }

QColor TChartSeries::PointColour(int index) const {
  if (area_) {
    const QRgb c = area_->At(index).colour;
    if (qAlpha(c) != 0) return QColor::fromRgba(c);
  }
  return tmpl_.colour;
}

TDateTime TChartSeries::LastX() const { return Count() > 0 ? XValue(Count() - 1) : 0.0; }

bool TChartSeries::LastIsNull() const { return Count() > 0 && IsNull(Count() - 1); }

std::optional<double> TChartSeries::MinX() const {
  if (Count() == 0) return std::nullopt;
  return XValue(0);
}

std::optional<double> TChartSeries::MaxX() const {
  if (Count() == 0) return std::nullopt;
  return XValue(Count() - 1);
}

void TChartSeries::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (!view_) return;
  Plottable()->setVisible(active);
  view_->RebuildLegend();
  view_->RequestReplot();
}

void TChartSeries::SetTitle(const QString& title) {
  if (title == tmpl_.title) return;
  tmpl_.title = title;
  if (!view_) return;
  Plottable()->setName(title);
  view_->RequestReplot();
}

void TChartSeries::SetColour(const QColor& colour) {
  if (colour == tmpl_.colour) return;
  tmpl_.colour = colour;
  if (!view_) return;
  ApplyLook();
  view_->RequestReplot();
}

void TChartSeries::SetShowInLegend(bool show) {
  if (show == tmpl_.showInLegend) return;
  tmpl_.showInLegend = show;
  if (!view_) return;
  view_->RebuildLegend();
  view_->RequestReplot();
}

void TChartSeries::SetMarksFont(const QFont& font) {
  tmpl_.marksFont = font;
  if (view_) view_->RequestReplot();
}

QString TChartSeries::MarkText(int index) const {
  if (OnGetMarkText) return OnGetMarkText(*this, index);
  return QString::number(YValue(index));
}

// ---------------------------------------------------------------------------------------
// TChartAxis

double TChartAxis::ToValue(double coord) const { return time_ ? KeyToDays(coord) : coord; }
double TChartAxis::ToCoord(double value) const { return time_ ? DaysToKey(value) : value; }

double TChartAxis::Minimum() const { return ToValue(axis_->range().lower); }
double TChartAxis::Maximum() const { return ToValue(axis_->range().upper); }

void TChartAxis::SetMinMax(double minimum, double maximum) {
  const auto r = NormaliseRange(ToCoord(minimum), ToCoord(maximum), time_ ? 1.0 : 1e-3);
  if (!r) return;
  axis_->setRange(r->lo, r->hi);
  view_->RequestReplot();
}

void TChartAxis::SetMinimum(double minimum) { SetMinMax(minimum, Maximum()); }
void TChartAxis::SetMaximum(double maximum) { SetMinMax(Minimum(), maximum); }

QFont TChartAxis::LabelsFont() const { return axis_->tickLabelFont(); }

void TChartAxis::SetLabelsFont(const QFont& font) {
  axis_->setTickLabelFont(font);
  view_->RequestReplot();
}

// ---------------------------------------------------------------------------------------
// TChartView

TChartView::TChartView(QWidget* parent) : QCustomPlot(parent) {
  bottom_.reset(new TChartAxis(this, xAxis, true));
  left_.reset(new TChartAxis(this, yAxis, false));
  ticker_.reset(new TTimeTicker(xAxis));
  ticker_->SetFormat(QStringLiteral("h:mm.ss"));
  xAxis->setTicker(ticker_);
  // Stairs and fills are axis-aligned: smoothing would only blur them and cost time.
  setNotAntialiasedElements(QCP::aeAll);
  axisRect()->setBackground(Qt::NoBrush);
  legend->setVisible(false);
  titleFont_ = font();
  yAxis->setRange(0, 10);
  const double now = DaysToKey(Now());
  xAxis->setRange(now, now + 60);
  addLayer(QStringLiteral("tvOrder"), layer(QStringLiteral("main")), QCustomPlot::limBelow);
  layer(QStringLiteral("tvOrder"))->setVisible(false);
  replotTimer_.setSingleShot(true);
  connect(&replotTimer_, &QTimer::timeout, this, [this] {
    if (dirty_ && CanBeSeen()) replot(QCustomPlot::rpRefreshHint);
  });
  connect(this, &QCustomPlot::afterReplot, this, [this] {
    dirty_ = false;
    sinceReplot_.start();
  });
  ApplyBackground();
}

TChartView::~TChartView() {
  // The plottables belong to the plot and go with it; series that live on turn inert.
  for (TChartSeries* s : series_) {
    s->view_ = nullptr;
    s->graph_ = nullptr;
    s->area_ = nullptr;
  }
  series_.clear();
}

std::unique_ptr<TChartSeries> TChartView::AddSeries(const TSeriesTemplate& tmpl, int position) {
  std::unique_ptr<TChartSeries> s(new TChartSeries(this, tmpl));
  const int count = SeriesCount();
  if (position < 0 || position > count) position = count;
  series_.insert(series_.begin() + position, s.get());
  RebuildOrder();
  RequestReplot();
  return s;
}

void TChartView::Detach(TChartSeries* series) {
  const int index = IndexOf(series);
  if (index >= 0) series_.erase(series_.begin() + index);
  removePlottable(series->Plottable());
  series->view_ = nullptr;
  series->graph_ = nullptr;
  series->area_ = nullptr;
  RebuildLegend();
  RequestReplot();
}

void TChartView::MoveSeries(TChartSeries* series, int position) {
  const int from = IndexOf(series);
  if (from < 0) return;
  series_.erase(series_.begin() + from);
  const int count = SeriesCount();
  if (position < 0 || position > count) position = count;
  series_.insert(series_.begin() + position, series);
  RebuildOrder();
  RequestReplot();
}

TChartSeries* TChartView::Series(int index) const {
  if (index < 0 || index >= SeriesCount()) return nullptr;
  return series_[static_cast<size_t>(index)];
}

int TChartView::IndexOf(const TChartSeries* series) const {
  for (size_t i = 0; i < series_.size(); ++i) {
    if (series_[i] == series) return static_cast<int>(i);
  }
  return -1;
}

void TChartView::RebuildOrder() {
  // A layer draws its children in insertion order: re-inserting every plottable in list
  // order makes the front of the list the bottom of the drawing.
  QCPLayer* parking = layer(QStringLiteral("tvOrder"));
  QCPLayer* main = layer(QStringLiteral("main"));
  for (const TChartSeries* s : series_) s->Plottable()->setLayer(parking);
  for (const TChartSeries* s : series_) s->Plottable()->setLayer(main);
  RebuildLegend();
}

void TChartView::RebuildLegend() {
  legend->clearItems();
  for (const TChartSeries* s : series_) {
    if (s->Active() && s->ShowInLegend()) s->Plottable()->addToLegend(legend);
  }
}

QString TChartView::Title() const { return title_ ? title_->text() : QString(); }

void TChartView::SetTitle(const QString& title) {
  if (title.isEmpty()) {
    if (title_) {
      plotLayout()->remove(title_);
      plotLayout()->simplify();
      title_ = nullptr;
    }
  } else if (!title_) {
    plotLayout()->insertRow(0);
    title_ = new QCPTextElement(this, title, titleFont_);
    plotLayout()->addElement(0, 0, title_);
  } else {
    title_->setText(title);
  }
  RequestReplot();
}

void TChartView::SetTitleFont(const QFont& font) {
  titleFont_ = font;
  if (title_) title_->setFont(font);
  RequestReplot();
}

bool TChartView::LegendVisible() const { return legend->visible(); }

void TChartView::SetLegendVisible(bool visible) {
  legend->setVisible(visible);
  RequestReplot();
}

QColor TChartView::LegendColour() const { return legend->brush().color(); }

void TChartView::SetLegendColour(const QColor& colour) {
  legend->setBrush(colour);
  RequestReplot();
}

QFont TChartView::LegendFont() const { return legend->font(); }

void TChartView::SetLegendFont(const QFont& font) {
  legend->setFont(font);
  for (int i = 0; i < legend->itemCount(); ++i) legend->item(i)->setFont(font);
  RequestReplot();
}

void TChartView::SetGradient(const QColor& endLeft, const QColor& startRight) {
  gradientEnd_ = endLeft;
  gradientStart_ = startRight;
  ApplyBackground();
  RequestReplot();
}

void TChartView::ApplyBackground() {
  if (gradientEnd_ == gradientStart_) {
    setBackground(QBrush(gradientEnd_));
    return;
  }
  QLinearGradient g(0, 0, 1, 0);
  g.setCoordinateMode(QGradient::ObjectMode);
  g.setColorAt(0, gradientEnd_);
  g.setColorAt(1, gradientStart_);
  setBackground(QBrush(g));
}

bool TChartView::AxesVisible() const { return xAxis->visible(); }

void TChartView::SetAxesVisible(bool visible) {
  for (QCPAxis* a : {xAxis, yAxis}) {
    a->setVisible(visible);
    a->grid()->setVisible(visible);
  }
  RequestReplot();
}

void TChartView::SetBottomDateTime(const QString& format, int labelsSeparationPct,
                                   double desiredIncrementDays) {
  ticker_->SetFormat(format);
  ticker_->SetSeparation(labelsSeparationPct);
  ticker_->SetDesiredSeconds(desiredIncrementDays * kSecondsPerDay);
  RequestReplot();
}

QString TChartView::BottomDateTimeFormat() const { return ticker_->dateTimeFormat(); }

std::optional<double> TChartView::MinXValue() const {
  std::optional<double> r;
  for (const TChartSeries* s : series_) {
    if (!s->Active()) continue;
    if (auto v = s->MinX(); v && (!r || *v < *r)) r = v;
  }
  return r;
}

std::optional<double> TChartView::MaxXValue() const {
  std::optional<double> r;
  for (const TChartSeries* s : series_) {
    if (!s->Active()) continue;
    if (auto v = s->MaxX(); v && (!r || *v > *r)) r = v;
  }
  return r;
}

// A minimized window stays visible to Qt; drawing its charts while the user plays would only
// cost time, so they wait for the window to be restored.
bool TChartView::CanBeSeen() const { return isVisible() && !window()->isMinimized(); }

void TChartView::RequestReplot() {
  dirty_ = true;
  if (!CanBeSeen() || replotTimer_.isActive()) return;
  const qint64 since = sinceReplot_.isValid() ? sinceReplot_.elapsed() : kMinReplotGapMs;
  replotTimer_.start(static_cast<int>(std::max<qint64>(0, kMinReplotGapMs - since)));
}

QImage TChartView::Snapshot() {
  replot(QCustomPlot::rpImmediateRefresh);
  return grab().toImage();
}

void TChartView::showEvent(QShowEvent* event) {
  QCustomPlot::showEvent(event);
  if (window() != window_) {
    if (window_) window_->removeEventFilter(this);
    window_ = window();
    window_->installEventFilter(this);
  }
  if (dirty_) RequestReplot();
}

bool TChartView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::WindowStateChange && dirty_) RequestReplot();
  return QCustomPlot::eventFilter(watched, event);
}

}  // namespace tv

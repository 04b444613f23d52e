#include "ui/chart_view.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "ui/chart_axis_math.h"
#include "ui/chart_plottables.h"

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
    // The widest label: the ends of the range and the last second of each hour in it (an hour of
    // two digits is wider than one of one).
    int labelWidth = 0;
    auto measure = [&](double key) {
      labelWidth = std::max(labelWidth, fm.horizontalAdvance(Label(key, axis_->parentPlot()->locale())));
    };
    measure(range.lower);
    measure(range.upper);
    const double firstHour = std::floor(range.lower / 3600) * 3600;
    for (int h = 0; h < 24 && firstHour + h * 3600 <= range.upper; ++h) measure(firstHour + h * 3600 + 3599);
    last_ = {true, range.size(), labelWidth, Step(range.size(), plannedWidth_, labelWidth)};
    return last_.step;
  }

 public:
  // The layout asks for the ticks before it knows the axis' width; it tells the width it expects
  // here, and after the layout whether the step chosen still holds for the width it came to.
  void SetPlannedWidth(double pixels) { plannedWidth_ = pixels; }
  bool StepChangesAt(double pixels) const {
    return last_.valid && Step(last_.span, pixels, last_.labelWidth) != last_.step;
  }

 private:
  double Step(double span, double pixels, int labelWidth) const {
    return ChooseTickStep(span, pixels, labelWidth, separationPct_, desiredSeconds_);
  }

  struct TLastStep {
    bool valid = false;
    double span = 0;
    int labelWidth = 0;
    double step = 0;
  };

  QCPAxis* axis_;
  bool timeOnly_ = true;
  int separationPct_ = 10;
  double desiredSeconds_ = 2;
  double plannedWidth_ = 0;
  TLastStep last_;
};

// The last entry of a legend with no room for every name: how many it leaves out, in the names'
// column. A bare count reads the same in every language.
class TLegendCount final : public QCPAbstractLegendItem {
 public:
  TLegendCount(QCPLegend* parent, int count) : QCPAbstractLegendItem(parent), text_(Text(count)) {}

  static QString Text(int count) { return QStringLiteral("+%1").arg(count); }

  QSize minimumOuterSizeHint() const override {
    return QSize(Indent(*mParentLegend), 0) + TextSize(*mParentLegend, font(), text_) +
           QSize(mMargins.left() + mMargins.right(), mMargins.top() + mMargins.bottom());
  }

  // What a plottable's legend entry needs for its icon and text, as the entry measures itself.
  static QSize TextSize(const QCPLegend& legend, const QFont& font, const QString& text) {
    const QRect r =
        QFontMetrics(font).boundingRect(0, 0, 0, legend.iconSize().height(), Qt::TextDontClip, text);
    return QSize(r.width(), std::max(r.height(), legend.iconSize().height()));
  }
  static int Indent(const QCPLegend& legend) { return legend.iconSize().width() + legend.iconTextPadding(); }

 protected:
  void draw(QCPPainter* painter) override {
    painter->setFont(font());
    painter->setPen(QPen(textColor()));
    const QSize size = TextSize(*mParentLegend, font(), text_);
    painter->drawText(mRect.x() + Indent(*mParentLegend), mRect.y(), size.width(), size.height(),
                      Qt::TextDontClip, text_);
  }

 private:
  QString text_;
};

// ---------------------------------------------------------------------------------------
// TChartSeries

TChartSeries::TChartSeries(TChartView* view, const TSeriesTemplate& tmpl) : view_(view), tmpl_(tmpl) {
  if (tmpl_.kind == TSeriesKind::InvertedStairsArea) {
    area_ = new TColouredArea(view->xAxis, view->yAxis);
  } else {
    graph_ = new TChartGraph(view->xAxis, view->yAxis);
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
    area_->Append(key, y, colour.isValid() ? colour.rgba() : 0);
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
    area_->Append(key, qQNaN(), 0);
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

const TPointStore* TChartSeries::Points() const {
  if (area_) return &area_->Points();
  return graph_ ? &graph_->Points() : nullptr;
}

int TChartSeries::Count() const {
  const TPointStore* points = Points();
  return points ? points->Size() : 0;
}

TDateTime TChartSeries::XValue(int index) const { return KeyToDays(Points()->Key(index)); }

double TChartSeries::YValue(int index) const { return Points()->Value(index); }

bool TChartSeries::IsNull(int index) const { return std::isnan(YValue(index)); }

QColor TChartSeries::PointColour(int index) const {
  const QRgb c = Points()->Colour(index);
  return qAlpha(c) != 0 ? QColor::fromRgba(c) : tmpl_.colour;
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
  // The name labels, which the plot owns, go over every series but under the axes and the legend.
  addLayer(QStringLiteral("tvMarks"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
  new TMarkLabels(this, QStringLiteral("tvMarks"), series_);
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

std::vector<const TChartSeries*> TChartView::LegendEntries() const {
  std::vector<const TChartSeries*> entries;
  for (const TChartSeries* s : series_) {
    if (s->Active() && s->ShowInLegend()) entries.push_back(s);
  }
  return entries;
}

void TChartView::RebuildLegend() {
  legend->clearItems();
  const std::vector<const TChartSeries*> entries = LegendEntries();
  const int count = static_cast<int>(entries.size());
  const int shown = legendFit_.rows > 0 ? std::min(legendFit_.shown, count) : count;
  legend->setFillOrder(QCPLayoutGrid::foRowsFirst, false);
  legend->setWrap(legendFit_.rows > 0 ? legendFit_.rows : 0);
  for (int i = 0; i < shown; ++i) entries[static_cast<size_t>(i)]->Plottable()->addToLegend(legend);
  legendBuiltFor_ = entries.size();
  legendHidden_ = count - shown;
  if (legendHidden_ > 0) {
    auto* note = new TLegendCount(legend, legendHidden_);
    note->setFont(legend->font());
    note->setTextColor(legend->textColor());
    legend->addItem(note);
  }
}

bool TChartView::FitLegendToPlot() {
  if (!legend->visible()) return false;
  const std::vector<const TChartSeries*> entries = LegendEntries();
  // The entries' sizes change only with their names and the font.
  QString key = legend->font().toString();
  for (const TChartSeries* s : entries) key += QChar(0) + s->Title();
  if (key != legendSizesKey_) {
    legendSizesKey_ = key;
    legendSizes_.clear();
    for (const TChartSeries* s : entries) {
      const QSize size = TLegendCount::TextSize(*legend, legend->font(), s->Title());
      legendSizes_.push_back({TLegendCount::Indent(*legend) + size.width(), size.height()});
    }
  }
  const QMargins m = legend->margins();
  const TLegendSpacing spacing{
      legend->rowSpacing(), legend->columnSpacing(), m.left(), m.top(), m.right(), m.bottom()};
  const int more =
      TLegendCount::Indent(*legend) +
      TLegendCount::TextSize(*legend, legend->font(), TLegendCount::Text(static_cast<int>(entries.size())))
          .width();
  // More columns may take up to half of the plot's width; past that the lines they would cover
  // matter more than the names, which the cluster tree beside the chart lists in their colours anyway.
  const QRect room = axisRect()->insetLayout()->rect();
  const TLegendFit fit = FitLegend(legendSizes_, more, room.width() / 2, room.height(), spacing);
  if (fit == legendFit_ && legendBuiltFor_ == entries.size()) return false;
  legendFit_ = fit;
  RebuildLegend();
  return true;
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

int TChartView::LegendHiddenCount() const { return legendHidden_; }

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
  for (int i = 0; i < legend->itemCount(); ++i) {
    if (QCPAbstractLegendItem* item = legend->item(i))
      item->setFont(font);  // a wrapped legend has empty cells
  }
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

void TChartView::updateLayout() {
  ticker_->SetPlannedWidth(axisRect()->width());
  QCustomPlot::updateLayout();
  // The first layout of a chart, a new size or wider ping labels: the ticks were chosen for a width
  // the axis no longer has, and the legend for another plot, so both are chosen again before anything
  // is drawn. Neither changes the plot's size, so one more layout settles them.
  bool again = false;
  if (ticker_->StepChangesAt(axisRect()->width())) {
    ticker_->SetPlannedWidth(axisRect()->width());
    again = true;
  }
  again = FitLegendToPlot() || again;
  if (again) QCustomPlot::updateLayout();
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

void TChartView::CopyScreenshot() { QGuiApplication::clipboard()->setImage(Snapshot()); }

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

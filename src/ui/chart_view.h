#pragma once
// The live charts: series of the probe engine drawn on a date-time axis.
//
// TChartView is the chart widget; TChartSeries is one series on it and implements the
// engine's ISeries; TChartAxis implements IChartAxis. X values are TDateTime days, Y values
// milliseconds. The series list has an order (position 0 is the front of the list, drawn
// first and listed first in the legend), as the cluster loader places series by position.
// Whoever adds a series owns it: destroying it takes it off its chart; a series that
// outlives its chart does nothing.

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "probe/views.h"
#include "qcustomplot.h"
#include "ui/chart_axis_math.h"

namespace tv {

enum class TSeriesKind {
  StairsLine,          // height of the earlier point until the next one
  InvertedStairsLine,  // height of the later point over the interval before it
  DottedLine,          // straight dotted segments; two points may share an X
  MarkedPoint,         // no line, a square mark and a text mark at each point
  InvertedStairsArea,  // filled inverted stairs down to 0, one colour per interval
};

// What a series is made from; a new series copies every property of its template.
struct TSeriesTemplate {
  TSeriesKind kind = TSeriesKind::InvertedStairsLine;
  QString title;
  QColor colour = QColor(255, 0, 0);
  bool pointMarks = false;  // square marks on the points of a line
  int markSize = 2;
  bool showInLegend = false;
  int tag = 0;
  QFont marksFont;
};

// A TColor of the core as a QColor; kColorDefault and kColorNone give an invalid colour.
QColor ToQColor(TColor c);
// And back (0x00BBGGRR).
TColor ToTColor(const QColor& c);

class TChartView;
class TChartGraph;
class TColouredArea;
class TPointStore;

class TChartSeries final : public ISeries {
 public:
  ~TChartSeries() override;

  void Add(TDateTime x, double y, TColor color = kColorDefault) override;
  void AddNull(TDateTime x, double y) override;
  void Clear() override;
  int Count() const override;
  TDateTime LastX() const override;
  bool LastIsNull() const override;
  bool Active() const override { return active_; }
  void SetActive(bool active) override;

  // A point in an explicit colour (only areas keep per-point colours; lines use their own).
  void AddColoured(TDateTime x, double y, const QColor& colour);
  TDateTime XValue(int index) const;
  // NaN for a null point.
  double YValue(int index) const;
  bool IsNull(int index) const;
  // The colour the point is drawn in.
  QColor PointColour(int index) const;

  TSeriesKind Kind() const { return tmpl_.kind; }
  int Tag() const { return tmpl_.tag; }
  QString Title() const { return tmpl_.title; }
  void SetTitle(const QString& title);
  QColor Colour() const { return tmpl_.colour; }
  void SetColour(const QColor& colour);
  bool ShowInLegend() const { return tmpl_.showInLegend; }
  void SetShowInLegend(bool show);
  QFont MarksFont() const { return tmpl_.marksFont; }
  void SetMarksFont(const QFont& font);
  // Every property, for making another series like this one.
  TSeriesTemplate Template() const { return tmpl_; }

  // Text of the mark at a point; without a handler, the point's Y value.
  std::function<QString(const TChartSeries&, int index)> OnGetMarkText;
  QString MarkText(int index) const;

  // Smallest and largest X (days); nullopt when empty.
  std::optional<double> MinX() const;
  std::optional<double> MaxX() const;

  QCPAbstractPlottable* Plottable() const;

 private:
  friend class TChartView;
  TChartSeries(TChartView* view, const TSeriesTemplate& tmpl);
  void ApplyLook();
  // Null once the chart is gone.
  const TPointStore* Points() const;

  TChartView* view_;
  TSeriesTemplate tmpl_;
  bool active_ = true;
  TChartGraph* graph_ = nullptr;  // every kind but the area
  TColouredArea* area_ = nullptr;
};

class TChartAxis final : public IChartAxis {
 public:
  double Minimum() const override;
  double Maximum() const override;
  // Both ends at once; an inverted pair is refused, equal ends are widened.
  void SetMinMax(double minimum, double maximum) override;
  void SetMinimum(double minimum);
  void SetMaximum(double maximum);
  QFont LabelsFont() const;
  void SetLabelsFont(const QFont& font);
  QCPAxis* Axis() const { return axis_; }

 private:
  friend class TChartView;
  TChartAxis(TChartView* view, QCPAxis* axis, bool time) : view_(view), axis_(axis), time_(time) {}
  double ToValue(double coord) const;
  double ToCoord(double value) const;

  TChartView* view_;
  QCPAxis* axis_;
  bool time_;
};

class TTimeTicker;

class TChartView : public QCustomPlot {
  Q_OBJECT

 public:
  explicit TChartView(QWidget* parent = nullptr);
  ~TChartView() override;

  // Adds a series made from the template at a position of the series list
  // (0 = front; negative or past the end = back).
  std::unique_ptr<TChartSeries> AddSeries(const TSeriesTemplate& tmpl, int position = -1);
  void MoveSeries(TChartSeries* series, int position);
  int SeriesCount() const { return static_cast<int>(series_.size()); }
  TChartSeries* Series(int index) const;
  int IndexOf(const TChartSeries* series) const;

  QString Title() const;
  void SetTitle(const QString& title);
  QFont TitleFont() const { return titleFont_; }
  void SetTitleFont(const QFont& font);

  bool LegendVisible() const;
  void SetLegendVisible(bool visible);
  QColor LegendColour() const;
  void SetLegendColour(const QColor& colour);
  QFont LegendFont() const;
  void SetLegendFont(const QFont& font);
  // How many names the legend leaves out because the plot has no room for them; its last entry
  // then shows this count.
  int LegendHiddenCount() const;

  // Horizontal gradient: the end colour at the left edge, the start colour at the right.
  QColor GradientEnd() const { return gradientEnd_; }
  QColor GradientStart() const { return gradientStart_; }
  void SetGradient(const QColor& endLeft, const QColor& startRight);

  bool AxesVisible() const;
  void SetAxesVisible(bool visible);
  TChartAxis& BottomAxis() { return *bottom_; }
  TChartAxis& LeftAxis() { return *left_; }
  const TChartAxis& BottomAxis() const { return *bottom_; }
  const TChartAxis& LeftAxis() const { return *left_; }
  // Label format in Qt's notation ("h:mm.ss"), label gap in percent of a label's width,
  // and the smallest tick step in days.
  void SetBottomDateTime(const QString& format, int labelsSeparationPct, double desiredIncrementDays);
  QString BottomDateTimeFormat() const;

  // Smallest and largest X (days) over the active series; nullopt when they are empty.
  std::optional<double> MinXValue() const;
  std::optional<double> MaxXValue() const;

  static constexpr int kMinReplotGapMs = 100;

  // Asks for one repaint soon. Requests are gathered: a chart replots at most once per
  // kMinReplotGapMs (samples of many clusters arrive in separate event-loop turns), and a
  // hidden chart, or one in a minimized window, waits until it can be seen again. Ten pictures a second still
  // move the shortest time window smoothly; 25 cost twice the main thread's time with 19 clusters for no
  // visible gain.
  void RequestReplot();
  bool ReplotPending() const { return dirty_; }
  // The chart as it looks now, at its size.
  QImage Snapshot();
  // "Take a screenshot": the chart's own pixels (not whatever covers it on screen) on the
  // clipboard.
  void CopyScreenshot();

 protected:
  void updateLayout() override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TChartSeries;
  bool CanBeSeen() const;
  void RebuildOrder();
  std::vector<const TChartSeries*> LegendEntries() const;
  void RebuildLegend();
  // Wraps the legend into the columns the plot has room for; whether that changed it.
  bool FitLegendToPlot();
  void ApplyBackground();

  void Detach(TChartSeries* series);

  std::vector<TChartSeries*> series_;
  std::unique_ptr<TChartAxis> bottom_;
  std::unique_ptr<TChartAxis> left_;
  QSharedPointer<TTimeTicker> ticker_;
  QCPTextElement* title_ = nullptr;
  TLegendFit legendFit_;  // rows 0: one column of every entry
  int legendHidden_ = 0;
  size_t legendBuiltFor_ = 0;  // entries when the legend was last built
  QString legendSizesKey_;
  std::vector<TLegendItemSize> legendSizes_;
  QFont titleFont_;
  QColor gradientEnd_ = QColor(255, 255, 200);
  QColor gradientStart_ = QColor(255, 255, 255);
  bool dirty_ = false;
  QTimer replotTimer_;
  QElapsedTimer sinceReplot_;
  // The top-level window, watched for being minimized and restored.
  QPointer<QWidget> window_;
};

}  // namespace tv

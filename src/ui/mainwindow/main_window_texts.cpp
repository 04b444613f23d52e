// The interface language switch and the presentation of the metric table and hop lists.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolTip>

#include "settings/language.h"
#include "ui/mainwindow/main_window.h"
#include "ui/mainwindow/page_rules.h"
#include "ui/ui_text.h"

namespace tv {

namespace {

// M converts a message to QString in the current language.
QString M(TMsg m) { return QUtf8(Msg(m)); }

// Paints uniformity and density cells of the metric table by quality.
class TMetricDelegate final : public QStyledItemDelegate {
 public:
  // row maps a cluster index to its metric row and may return null.
  TMetricDelegate(QObject* parent, std::function<const TMetricRow*(int)> row)
      : QStyledItemDelegate(parent), row_(std::move(row)) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    const int column = index.column();
    if (column != 3 && column != 4) return;
    // The cluster index is read from column 0's user role, whatever column is being painted.
    const int cluster = index.sibling(index.row(), 0).data(Qt::UserRole).toInt();
    const TMetricRow* r = row_(cluster);
    if (!r) return;
    // When no colour is returned, the cell keeps the default background.
    if (auto c = MetricCellColour(column, column == 3 ? r->Uniformity : r->Density))
      option->backgroundBrush = *c;
  }

 private:
  std::function<const TMetricRow*(int)> row_;
};

// Paints the status cell of a hop row: green for an answer, pink for anything else.
class THopDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // Only column 4 is coloured, from that cell's text.
    if (index.column() == 4) option->backgroundBrush = HopStatusColour(index.data().toString());
  }
};

}  // namespace

void TMain::ApplyLanguage(int index) {
  // Only indexes 0 and 1 are accepted; anything else leaves every text as it was.
  if (index < 0 || index > 1) return;
  const unsigned i = unsigned(index);
  ApplyQtTranslation(i);
  auto T = [i](TMsg m) { return UiText(m, i); };
  const QStringList delays = T(TMsg::IntervalList).split(QStringLiteral("\r\n"));
  for (int p = 0; p < kPageCount; ++p) {
    TChartPage& w = *page_[size_t(p)];
    w.action->setText(T(PageRunning(p) ? TMsg::Stop : TMsg::Ping));
    w.button->setText(w.action->text());
    const QString name = UiText(PageNameMsg(p), i);
    // A running page's tab name is wrapped in square brackets.
    pages_->setTabText(p, PageRunning(p) ? QStringLiteral("[") + name + QStringLiteral("]") : name);
    w.intervalLabel->setText(T(TMsg::Interval));
    w.chart->SetTitle(UiText(PageChartTitleMsg(p), i));
    // Refilling a combo fires index changes; the stored interval must not follow them.
    QSignalBlocker block(w.delay);
    w.delay->clear();
    w.delay->addItems(delays);
    // DelayIndex maps the page's stored delay back to its combo position after the refill.
    w.delay->setCurrentIndex(DelayIndex(ProgramSettings.Delays[size_t(p)].load()));
    // The metric header is set once, on page 0. Column 0's caption is not touched here.
    if (p == 0) {
      QTreeWidgetItem* h = lvAllMetric_->headerItem();
      h->setText(1, T(TMsg::OnlinePlayers));
      h->setText(2, T(TMsg::AverageMs));
      h->setText(3, T(TMsg::UniformityPercent));
      h->setText(4, T(TMsg::DensityPercent));
    }
  }
  pages_->setTabText(kOptionsPage, T(TMsg::Options));
  cbAutoRun_->setText(T(TMsg::PingAtStartup));
  for (int p = 0; p < kPageCount; ++p) {
    const QString name = UiText(PageNameMsg(p), i);
    aAutoRun_[size_t(p)]->setText(name);
    cbAutoRunPage_[size_t(p)]->setText(name);
  }
  cbLog_->setText(T(TMsg::LogRecord));
  lLanguage_->setText(T(TMsg::Interface));
  gbGraphsFont_->setTitle(T(TMsg::GraphFont));
  lFont_->setText(T(TMsg::FontFace));
  lFontSize_->setText(T(TMsg::FontSize));
  lvLog_->SetLanguage(i);
  lvOptions_->SetLanguage(i);
  // The captions are read whole; the paths take what is left.
  lvLog_->resizeColumnToContents(0);
  cbCheckUpdate_->setText(T(TMsg::CheckForUpdates));
  cbSendStatistics_->setText(T(TMsg::SendStatistics));
  cbServerOnline_->setText(T(TMsg::ReceiveOnline));
  cbTestMode_->setText(T(TMsg::DebugMode));
  // The menu actions copy the box texts, so the menu and the options page read the same.
  aAutoCheckUpdate_->setText(cbCheckUpdate_->text());
  aSendStatistics_->setText(cbSendStatistics_->text());
  aGetServerOnline_->setText(cbServerOnline_->text());
  aTestMode_->setText(cbTestMode_->text());
  {
    // Blocking signals keeps this programmatic selection from being handled as a user choice of
    // language.
    QSignalBlocker block(cbLanguage_);
    cbLanguage_->setCurrentIndex(index);
  }

  pages_->setTabText(kAboutPage, T(TMsg::About));
  aboutPage_->ApplyLanguage(i);

  // Menu actions are looked up by object name. A name with no matching direct child is skipped
  // silently, so renaming an action's object drops its translation.
  const std::pair<const char*, TMsg> actions[] = {
      {"aPMYScale", TMsg::PingAxis},
      {"aPMYScaleAuto", TMsg::Autoscale},
      {"aPMYScaleFixed", TMsg::Fixed},
      {"aPMYScaleSettings", TMsg::PingAxisSettings},
      {"aPMXScale", TMsg::TimeAxis},
      {"aPMXScale15s", TMsg::Span15Seconds},
      {"aPMXScale30s", TMsg::Span30Seconds},
      {"aPMXScale60s", TMsg::Span60Seconds},
      {"aPMXScale2m", TMsg::Span2Minutes},
      {"aPMXScale5m", TMsg::Span5Minutes},
      {"aPMXScale30m", TMsg::Span30Minutes},
      {"aPMXScale1h", TMsg::Span1Hour},
      {"aPMXScale2h", TMsg::Span2Hours},
      {"aPMXScale6h", TMsg::Span6Hours},
      {"aPMXScale12h", TMsg::Span12Hours},
      {"aPMXScaleOther", TMsg::SpanOther},
      {"aPMXScaleSettings", TMsg::TimeAxisSettings},
      {"aPMGetTracingData", TMsg::CopyStatistics},
      {"aPMGetCurrentTrace", TMsg::CopyTrace},
      {"aPMGetErrorsData", TMsg::CopyAllErrors},
      {"aPMGetCurrentError", TMsg::CopyError},
      {"aPMClearErrorList", TMsg::DeleteAll},
      {"aPMGetScreenshort", TMsg::TakeScreenshot},
      {"aPMClear", TMsg::ResetAllStatistics},
      {"aPMGetServerData", TMsg::CopyClusterStatistics},
      {"aPMClearServerData", TMsg::ResetClusterStatistics},
      {"aPMText", TMsg::Texts},
      {"aPMColors", TMsg::Colors},
      {"aPMSetBackgroundSingleColor", TMsg::BackgroundSingleColor},
      {"aPMSetLegendColor", TMsg::LegendColor},
      {"aPMSetBackgroundColorLeft", TMsg::BackgroundColorLeft},
      {"aPMSetBackgroundColorRight", TMsg::BackgroundColorRight},
      {"aPMSetBackgroundColorDef", TMsg::ReturnByDefault},
      {"aPMShowLegend", TMsg::ShowLegend},
      {"aPMShowLabels", TMsg::ShowLabels},
      {"aPMCopyStatusData", TMsg::CopyData},
      {"aPMCheckAll", TMsg::SelectAll},
      {"aPMUnCheckAll", TMsg::DeselectAll},
      {"aPMFullExpand", TMsg::ExpandList},
      {"aPMFullCollapse", TMsg::CollapseList},
      {"aPMTracing", TMsg::RouteTracing},
      {"aPMGetDNS", TMsg::RequestDns},
  };
  for (const auto& [name, msg] : actions) {
    if (QAction* a = findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly))
      a->setText(T(msg));
  }
  // The status panels and the window caption are rebuilt last, after every other text has changed.
  RetellStatusPanels();
  ShowCaption();
}

// ---------------------------------------------------------------------------------------------
// Metric table

void TMain::MetricColumnClick(int column) {
  // A column outside 0..4 keeps the previous sort field, but the sort is still applied again.
  if (column >= 0 && column <= 4) ProgramSettings.SortField = uint8_t(column);
  if (MetricInfo()) MetricInfo()->SetSortColumn(ProgramSettings.SortField);
}

void TMain::MetricColumnHint(int column, const QPoint& screenPos) {
  TListView* list = lvAllMetric_;
  // A negative column clears the header hint, and only when one is showing.
  if (column < 0) {
    if (list->HintColumn != -1) {
      list->HintColumn = -1;
      list->setToolTip(QString());
      QToolTip::hideText();
    }
    return;
  }
  // Repeated moves over the same column do nothing. Columns 1..4 map to kHints[column-1], so
  // column 3 shows HintUniformity. Column 0 gets an empty hint, which hides the tooltip.
  if (column == list->HintColumn) return;
  list->HintColumn = column;
  static constexpr TMsg kHints[] = {TMsg::HintOnlinePlayers, TMsg::HintAveragePing, TMsg::HintUniformity,
                                    TMsg::HintDensity};
  const QString hint = column >= 1 && column <= 4 ? WrapHint(M(kHints[column - 1])) : QString();
  list->setToolTip(hint);
  if (hint.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(screenPos, hint, list->header());
  }
}

void TMain::MetricRowHover(const QPoint& pos) {
  TListView* list = lvAllMetric_;
  // Moving over the rows cancels any header hint first, so the two hints never show together.
  if (list->HintColumn != -1) {
    list->HintColumn = -1;
    list->setToolTip(QString());
    QToolTip::hideText();
  }
  list->ShowRowHint(pos, [this](QTreeWidgetItem* item, int column) {
    const TMetricRow* row = MetricInfo() ? MetricInfo()->Row(item->data(0, Qt::UserRole).toInt()) : nullptr;
    // Only column 1 gets a row hint, showing the full online count once it reaches 1000.
    return column == 1 && row && row->Online >= 1000 ? QString::number(row->Online) : QString();
  });
}

void TMain::MetricLeave() { lvAllMetric_->ClearRowHint(); }

bool TMain::eventFilter(QObject* watched, QEvent* event) {
  // Mouse moves on the viewport drive the row hints. Losing focus on the list clears the row hint.
  // Every other event goes on to the base filter.
  if (lvAllMetric_ && watched == lvAllMetric_->viewport()) {
    if (event->type() == QEvent::MouseMove) {
      MetricRowHover(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (event->type() == QEvent::ToolTip) {
      // The hints are shown by the handlers above; Qt's own would repeat a stale one.
      return true;
    }
  } else if (lvAllMetric_ && watched == lvAllMetric_ && event->type() == QEvent::FocusOut) {
    MetricLeave();
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMain::InstallDelegates() {
  // The delegates are parented to their views, which delete them. The callback returns null until
  // the program and metric info exist, leaving the cells at their default look.
  lvAllMetric_->setItemDelegate(new TMetricDelegate(lvAllMetric_, [this](int cluster) {
    return program_ && MetricInfo() ? MetricInfo()->Row(cluster) : nullptr;
  }));
  // Hop delegates go on pages 1 and up; page 0 has no tracer delegate set here.
  for (int p = 1; p < kPageCount; ++p)
    page_[size_t(p)]->tracer->setItemDelegate(new THopDelegate(page_[size_t(p)]->tracer));
}

}  // namespace tv

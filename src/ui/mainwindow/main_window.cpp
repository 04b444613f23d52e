#include "ui/mainwindow/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "platform/file_version.h"
#include "probe/cluster_factory.h"
#include "services/http_endpoints.h"
#include "settings/language.h"
#include "settings/settings_apply.h"
#include "ui/mainwindow/chart_appearance.h"
#include "ui/mainwindow/page_rules.h"
#include "ui/mainwindow/window_services.h"
#include "ui/ui_text.h"

#ifdef TARVELIN_WITH_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace tv {

namespace {

QString Name(const char* s) { return QString::fromLatin1(s); }

// The available areas of the screens, the primary one first.
std::vector<QRect> AvailableScreens() {
  std::vector<QRect> areas;
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) areas.push_back(primary->availableGeometry());
  for (QScreen* s : QGuiApplication::screens()) {
    if (s != primary) areas.push_back(s->availableGeometry());
  }
  return areas;
}

const char* const kFontSizes[] = {"6",  "7",  "8",  "9",  "10", "11", "12",
                                  "13", "14", "16", "18", "20", "22", "24"};

// The window system's own word on where a window stands: the move and resize events of its
// handle, which only the window system raises, never a request of the program's.
class TToldGeometry final : public QObject {
 public:
  TToldGeometry(QWindow* handle, std::function<void(const QEvent&)> told)
      : QObject(handle), told_(std::move(told)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->spontaneous() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
      told_(*event);
    return false;
  }

 private:
  std::function<void(const QEvent&)> told_;
};

}  // namespace

TMain::TMain(TMainOptions options, QWidget* parent) : QMainWindow(parent), options_(std::move(options)) {
  ReportStage("create");
  if (options_.Prompt) {
    prompt_ = options_.Prompt;
  } else {
    ownPrompt_ = std::make_unique<TMessageBoxPrompt>(this);
    prompt_ = ownPrompt_.get();
  }
  if (options_.Shell) {
    shell_ = options_.Shell;
  } else {
    ownShell_ = std::make_unique<TDesktopShell>();
    shell_ = ownShell_.get();
  }

  setObjectName(Name("Main"));
  QFont font(QStringLiteral("Segoe UI"));
  font.setPixelSize(12);
  setFont(font);
  setMinimumSize(600, 300);
  BuildWidgets();
  BuildActions();
  InstallDelegates();

  // The services show on the status bar, so they come once it exists; the program arms them
  // first thing.
  if (options_.Services) {
    services_ = options_.Services;
  } else {
    ownServices_ = std::make_unique<TWindowServices>(
        this, sBar_, options_.ProgramPath.empty() ? RunningProgramPath() : options_.ProgramPath,
        [this](const QString& url) { shell_->OpenUrl(url); });
    services_ = ownServices_.get();
  }

  // The status bar's hints: on graph pages only where a panel has one.
  sBar_->OnShowHint = [this](TStatusBarPro&, const QPoint& pos, QString& text, QRect& rect) {
    QRect area;
    const QString hint = StatusHint(pos, &area);
    if (ActivePage() >= 0 && ActivePage() < kPageCount && (ActivePage() == 0 || !hint.isEmpty())) {
      text = hint;
      if (!area.isEmpty()) rect = area;
    }
  };

  // The program object arms the error handler first thing; from then on a failing step is
  // reported as an event handler's error is, and the window, never shown, saves nothing.
  bool ended = false;
  try {
    StartUp();
    // An error box answered with ending the program while the start-up went on.
    ended = !services_->FinishStartUp();
  } catch (...) {
    const TCaughtError error = CaptureCurrentException();
    ForgetIcmpNotice();
    if (!services_->ReportStartupError(error)) throw;
    ended = true;
  }
  if (ended) {
    ForgetIcmpNotice();
    throw EStartupAborted("the start-up ended after the error handler reported an error");
  }
}

// No destructor runs for a window whose creation fails: workers must not call back into it.
void TMain::ForgetIcmpNotice() {
  if (!icmpNotice_) return;
  std::lock_guard lock(icmpNotice_->mutex);
  icmpNotice_->show = nullptr;
}

void TMain::StartUp() {
  // The program object, shown on these widgets.
  TProgramOptions po;
  po.Folder = options_.ProgramFolder.empty() ? ProgramFolder() : options_.ProgramFolder;
  po.Settings = &ProgramSettings;
  po.Dispatcher = &dispatcher_;
  po.Prompt = prompt_;
  po.Services = services_;
  po.Icmp = WatchedIcmpFactory();
  po.Resolver = options_.Resolver;
  po.OnlineFetch = options_.OnlineFetch;
  po.Catalogues = options_.Catalogues;
  program_ = std::make_unique<TProgram>(std::move(po), TProgramViews{this, lvAllMess_, lvAllMetric_, sBar_});
  lvAllMetric_->OnHeaderColumn = [this](int column, const QPoint& pos) { MetricColumnHint(column, pos); };
  pages_->setCurrentIndex(0);
  PagesChange(0);
  page_[0]->chart->SetLegendVisible(true);
  for (int p = 0; p < kPageCount; ++p) {
    page_[p]->tree->clear();
    TChartView* ch = page_[p]->chart;
    ch->SetBottomDateTime(QStringLiteral("h:mm.ss"), 10, 2 * kOneSecond);
    ch->SetAxesVisible(false);
    page_[p]->scroll->setEnabled(false);
  }

  // The choices of the chart font.
  {
    QSignalBlocker block(lsFonts_);
    lsFonts_->addItems(QFontDatabase::families());
  }
  for (const char* s : kFontSizes) cbFontSize_->addItem(Name(s));

  // The settings file, which creates the clusters.
  ReportStage("settings");
  ApplySettings();

  // The language and debug mode of the services, the metric table sorted as stored, the logs.
  program_->OpenTables();
  FillLogList();
  // The caption shows the debug mode.
  aTestMode_->setChecked(ProgramSettings.DebugMode);
  ShowCaption();

  FillOptionsList();
  ApplyLanguage(LanguageIndex.load());
  // Background work, once everything it reports to exists.
  program_->StartBackground();

  tmAutoStart_ = new QTimer(this);
  tmAutoStart_->setObjectName(Name("tmAutoStart"));
  tmAutoStart_->setSingleShot(true);
  tmAutoStart_->setInterval(500);
  connect(tmAutoStart_, &QTimer::timeout, this, [this] { AutoStart(); });
  // Buttons and option boxes follow their actions' state without waiting for an event.
  actionTimer_ = new QTimer(this);
  actionTimer_->setInterval(250);
  connect(actionTimer_, &QTimer::timeout, this, [this] { UpdateActions(); });
  actionTimer_->start();
  UpdateActions();
  ReportStage("created");
}

TMain::~TMain() {
  destroying_ = true;
  program_->ReportClose();
  if (!program_->Saved()) SaveSettings();
  tmAutoStart_->stop();
  actionTimer_->stop();
  if (icmpNotice_) {
    std::lock_guard lock(icmpNotice_->mutex);
    icmpNotice_->show = nullptr;
  }
  // The program ends its threads before anything they report to, and before the widgets go.
  program_.reset();
}

void TMain::ReportStage(const char* name) {
  if (options_.OnStep) options_.OnStep(name);
}

int TMain::PageOf(int page) { return page >= 0 && page < kPageCount ? page : 0; }

// ---------------------------------------------------------------------------------------------
// Widgets

void TMain::BuildWidgets() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(2, 2, 2, 0);
  pages_ = new QTabWidget(central);
  pages_->setObjectName(Name("Pages"));
  layout->addWidget(pages_);
  setCentralWidget(central);
  for (int p = 0; p < kPageCount; ++p) BuildPage(p);
  BuildOptionsPage();
  BuildAboutPage();

  sBar_ = new TStatusBarPro(this);
  sBar_->setObjectName(Name("sBar"));
  const char* texts[] = {"Requests: 0", "Errors: 0", ""};
  for (int i = 0; i < 3; ++i) {
    TStatusPanelPro& panel = sBar_->Panels().Add();
    panel.SetText(Name(texts[i]));
    panel.SetWidth(i < 2 ? 150 : 50);
    panel.SetAlignment(i < 2 ? TPanelAlignment::Center : TPanelAlignment::Left);
  }
  layout->addWidget(sBar_);
  connect(pages_, &QTabWidget::currentChanged, this, [this](int index) { PagesChange(index); });
}

void TMain::BuildPage(int p) {
  if (p == 0) {
    auto* overall = new TOverallPage(windowState_);
    spAllMetric_ = overall->spAllMetric;
    lvAllMetric_ = overall->lvAllMetric;
    lvAllMess_ = overall->lvAllMess;
    lvAllMetric_->viewport()->installEventFilter(this);
    lvAllMetric_->installEventFilter(this);
    connect(lvAllMetric_->header(), &QHeaderView::sectionClicked, this,
            [this](int c) { MetricColumnClick(c); });
    page_[0] = overall;
  } else {
    page_[size_t(p)] = new TGraphPage(p, windowState_);
  }
  TChartPage& w = *page_[size_t(p)];
  connect(w.vert, &QSplitter::splitterMoved, this,
          [this, p](int, int) { SetLeftPanelWidth(page_[size_t(p)]->vert->sizes().value(0)); });
  connect(w.scroll, &QScrollBar::valueChanged, this, [this, p](int) {
    if (page_[p]->scroll->isEnabled()) ScrollTimeWindow(p);
  });
  connect(w.delay, qOverload<int>(&QComboBox::activated), this, [this, p](int i) { SetPageDelay(p, i); });
  w.tree->OnStateChange = [this, p](TCustomCheckTreeView&, QTreeWidgetItem* node, int s) {
    TreeStateChange(p, node, s);
  };
  if (p > 0) {
    w.tree->OnStateChanging = [this, p](TCustomCheckTreeView&, QTreeWidgetItem* node, int s, bool& allow) {
      TreeStateChanging(p, node, s, allow);
    };
  }
  pages_->addTab(&w, QString());
}

void TMain::BuildOptionsPage() {
  auto* sheet = new TOptionsPage(logPages_, probeParameters_);
  lLanguage_ = sheet->lLanguage;
  cbLanguage_ = sheet->cbLanguage;
  cbCheckUpdate_ = sheet->cbCheckUpdate;
  cbSendStatistics_ = sheet->cbSendStatistics;
  cbServerOnline_ = sheet->cbServerOnline;
  cbTestMode_ = sheet->cbTestMode;
  cbAutoRun_ = sheet->cbAutoRun;
  cbAutoRunPage_ = sheet->cbAutoRunPage;
  cbLog_ = sheet->cbLog;
  bLogFile_ = sheet->bLogFile;
  lvLog_ = sheet->lvLog;
  lvOptions_ = sheet->lvOptions;
  eOptionsEdit_ = sheet->eOptionsEdit;
  gbGraphsFont_ = sheet->gbGraphsFont;
  lFont_ = sheet->lFont;
  lsFonts_ = sheet->lsFonts;
  lFontSize_ = sheet->lFontSize;
  cbFontSize_ = sheet->cbFontSize;
  cbBold_ = sheet->cbBold;
  cbItalic_ = sheet->cbItalic;
  cbUnderline_ = sheet->cbUnderline;
  pages_->addTab(sheet, QString());

  // The language box is the one option this window acts on itself: the whole interface follows.
  connect(cbLanguage_, qOverload<int>(&QComboBox::activated), this, [this](int i) {
    if (i < 0 || i > 1) return;
    program_->SetLanguage(unsigned(i));
    ApplyLanguage(i);
  });
  // A face chosen with the keys counts as much as one clicked.
  connect(lsFonts_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (destroying_ || !program_) return;
    ProgramSettings.FontName = (item ? item->text() : OwnFontFamily()).toStdString();
    ApplyChartsFont();
  });
  connect(cbFontSize_, qOverload<int>(&QComboBox::activated), this, [this](int) {
    if (auto size = FontSizeOfItem(cbFontSize_->currentText())) ProgramSettings.FontSize = *size;
    ApplyChartsFont();
  });
  for (auto [box, bit] : {std::pair{cbBold_, 0}, std::pair{cbItalic_, 1}, std::pair{cbUnderline_, 2}}) {
    connect(box, &QCheckBox::clicked, this, [this, b = bit](bool on) {
      const uint8_t style = ProgramSettings.FontStyle;
      SetChartsFontStyle(uint8_t(on ? style | (1 << b) : style & ~(1 << b)));
    });
  }
  WireOptionsPage();
}

void TMain::BuildAboutPage() {
  aboutPage_ = new TAboutPage([this](const QString& url) { shell_->OpenUrl(url); });
  pages_->addTab(aboutPage_, QString());
}

QAction* TMain::NewAction(const char* name, bool checkable) {
  auto* a = new QAction(this);
  a->setObjectName(Name(name));
  a->setCheckable(checkable);
  return a;
}

QMenu* TMain::NewMenu(const char* name) {
  auto* m = new QMenu(this);
  m->setObjectName(Name(name));
  connect(m, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
  return m;
}

void TMain::BuildActions() {
  for (int p = 0; p < kPageCount; ++p) {
    QAction* a = NewAction(p == 0 ? "aOverallPing" : ("aPing" + std::to_string(p)).c_str());
    page_[p]->action = a;
    connect(a, &QAction::triggered, this, [this, p] { TogglePagePinging(p); });
    // The button shows the action's caption and follows its enabled state.
    connect(page_[p]->button, &QPushButton::clicked, a, &QAction::trigger);
    connect(a, &QAction::changed, page_[p]->button, [b = page_[p]->button, a] {
      b->setEnabled(a->isEnabled());
      b->setText(a->text());
    });
  }

  // Chart menu.
  pmPlotter_ = NewMenu("pmPlotter");
  pmPlotter_->addAction(NewAction("aPMGetScreenshort"));
  QAction* clear = NewAction("aPMClear");
  connect(clear, &QAction::triggered, this, [this] { ResetPageStatistics(); });
  pmPlotter_->addAction(clear);
  pmPlotter_->addSeparator();
  QMenu* yMenu = new QMenu(this);
  QAction* aY = NewAction("aPMYScale");
  aY->setMenu(yMenu);
  pmPlotter_->addAction(aY);
  auto* yGroup = new QActionGroup(this);
  aPMYScaleAuto_ = NewAction("aPMYScaleAuto", true);
  aPMYScaleFixed_ = NewAction("aPMYScaleFixed", true);
  aPMYScaleAuto_->setChecked(true);
  for (QAction* a : {aPMYScaleAuto_, aPMYScaleFixed_}) {
    yGroup->addAction(a);
    yMenu->addAction(a);
  }
  connect(aPMYScaleAuto_, &QAction::triggered, this, [this] { SetYAutoScale(true); });
  connect(aPMYScaleFixed_, &QAction::triggered, this, [this] { SetYAutoScale(false); });
  yMenu->addAction(NewAction("aPMYScaleSettings"));
  QMenu* xMenu = new QMenu(this);
  QAction* aX = NewAction("aPMXScale");
  aX->setMenu(xMenu);
  pmPlotter_->addAction(aX);
  auto* xGroup = new QActionGroup(this);
  const char* presets[] = {"aPMXScale15s", "aPMXScale30s", "aPMXScale60s", "aPMXScale2m", "aPMXScale5m",
                           "aPMXScale30m", "aPMXScale1h",  "aPMXScale2h",  "aPMXScale6h", "aPMXScale12h"};
  for (int i = 0; i < 10; ++i) {
    xPresets_[size_t(i)] = NewAction(presets[i], true);
    xGroup->addAction(xPresets_[size_t(i)]);
    xMenu->addAction(xPresets_[size_t(i)]);
    connect(xPresets_[size_t(i)], &QAction::triggered, this, [this, i] { SetXSpan(i); });
  }
  aPMXScaleOther_ = NewAction("aPMXScaleOther", true);
  xGroup->addAction(aPMXScaleOther_);
  xMenu->addAction(aPMXScaleOther_);
  connect(aPMXScaleOther_, &QAction::triggered, this, [this] { SetXSpan(-1); });
  xMenu->addAction(NewAction("aPMXScaleSettings"));
  QMenu* textMenu = new QMenu(this);
  QAction* aText = NewAction("aPMText");
  aText->setMenu(textMenu);
  pmPlotter_->addAction(aText);
  aPMShowLegend_ = NewAction("aPMShowLegend", true);
  aPMShowLabels_ = NewAction("aPMShowLabels", true);
  textMenu->addAction(aPMShowLegend_);
  textMenu->addAction(aPMShowLabels_);
  // The legend is the overall chart's, whichever page the menu was opened on.
  connect(aPMShowLegend_, &QAction::triggered, this,
          [this] { page_[0]->chart->SetLegendVisible(!page_[0]->chart->LegendVisible()); });
  connect(aPMShowLabels_, &QAction::triggered, this, [this] {
    const size_t p = size_t(PageOf(ActivePage()));
    ProgramSettings.Labels[p] = !ProgramSettings.Labels[p];
    SetSeriesVisible(int(p), ProgramSettings.Labels[p]);
  });
  QMenu* colourMenu = new QMenu(this);
  QAction* aColours = NewAction("aPMColors");
  aColours->setMenu(colourMenu);
  pmPlotter_->addAction(aColours);
  // The colours are the chart's of the active page; each chart keeps its own.
  const std::pair<const char*, TBackgroundPart> backgrounds[] = {
      {"aPMSetBackgroundSingleColor", TBackgroundPart::Single},
      {"aPMSetBackgroundColorLeft", TBackgroundPart::Left},
      {"aPMSetBackgroundColorRight", TBackgroundPart::Right}};
  for (const auto& [name, part] : backgrounds) {
    QAction* a = NewAction(name);
    colourMenu->addAction(a);
    connect(a, &QAction::triggered, this, [this, part = part] {
      ChooseBackground(*PageChart(ActivePage()), part, ColourDialogQuestion(LanguageIndex.load(), this));
    });
  }
  QAction* byDefault = NewAction("aPMSetBackgroundColorDef");
  colourMenu->addAction(byDefault);
  connect(byDefault, &QAction::triggered, this, [this] { ResetChartColours(*PageChart(ActivePage())); });
  aPMSetLegendColor_ = NewAction("aPMSetLegendColor");
  colourMenu->addAction(aPMSetLegendColor_);
  connect(aPMSetLegendColor_, &QAction::triggered, this, [this] {
    ChooseLegendColour(*PageChart(ActivePage()), ColourDialogQuestion(LanguageIndex.load(), this));
  });
  connect(pmPlotter_, &QMenu::aboutToShow, this, [this] {
    const int p = PageOf(ActivePage());
    (IsYAutoScale(p) ? aPMYScaleAuto_ : aPMYScaleFixed_)->setChecked(true);
    const int x = XSpanIndex(p);
    (x >= 0 && x <= 9 ? xPresets_[size_t(x)] : aPMXScaleOther_)->setChecked(true);
    aPMShowLabels_->setChecked(ProgramSettings.Labels[size_t(p)]);
    aPMShowLegend_->setChecked(page_[0]->chart->LegendVisible());
  });

  pmServerList_ = NewMenu("pmServerList");
  for (const char* n : {"aPMCheckAll", "aPMUnCheckAll", "", "aPMFullCollapse", "aPMFullExpand", "",
                        "aPMGetServerData", "aPMClearServerData"}) {
    if (*n)
      pmServerList_->addAction(NewAction(n));
    else
      pmServerList_->addSeparator();
  }
  pmTracerList_ = NewMenu("pmTracerList");
  pmTracerList_->addAction(NewAction("aPMGetCurrentTrace"));
  pmTracerList_->addAction(NewAction("aPMGetTracingData"));
  pmTracerList_->addAction(clear);
  pmTracerList_->addSeparator();
  pmTracerList_->addAction(NewAction("aPMTracing", true));
  pmTracerList_->addAction(NewAction("aPMGetDNS", true));
  pmErrorList_ = NewMenu("pmErrorList");
  pmErrorList_->addAction(NewAction("aPMGetCurrentError"));
  pmErrorList_->addAction(NewAction("aPMGetErrorsData"));
  pmErrorList_->addSeparator();
  pmErrorList_->addAction(NewAction("aPMClearErrorList"));
  pmStatusPanel_ = NewMenu("pmStatusPanel");
  pmStatusPanel_->addAction(NewAction("aPMCopyStatusData"));

  for (int p = 0; p < kPageCount; ++p) {
    connect(page_[p]->chart, &QWidget::customContextMenuRequested, this,
            [this, p](const QPoint& pos) { pmPlotter_->popup(page_[p]->chart->mapToGlobal(pos)); });
    connect(page_[p]->tree, &QWidget::customContextMenuRequested, this, [this, p](const QPoint& pos) {
      treeMenuPos_ = pos;
      pmServerList_->popup(page_[p]->tree->viewport()->mapToGlobal(pos));
    });
    if (page_[p]->tracer) {
      connect(page_[p]->tracer, &QWidget::customContextMenuRequested, this, [this, p](const QPoint& pos) {
        pmTracerList_->popup(page_[p]->tracer->viewport()->mapToGlobal(pos));
      });
    }
  }
  connect(lvAllMess_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmErrorList_->popup(lvAllMess_->viewport()->mapToGlobal(pos)); });
  WireContextActions();

  // Option actions and their check boxes.
  aAutoCheckUpdate_ = NewAction("aAutoCheckUpdate", true);
  aSendStatistics_ = NewAction("aSendStatistics", true);
  aGetServerOnline_ = NewAction("aGetServerOnline", true);
  aTestMode_ = NewAction("aTestMode", true);
  auto bind = [this](QCheckBox* box, QAction* a, std::function<void(bool)> store) {
    connect(box, &QCheckBox::clicked, a, [a, store](bool on) {
      a->setChecked(on);
      store(on);
    });
    connect(a, &QAction::toggled, box, [box](bool on) {
      QSignalBlocker block(box);
      box->setChecked(on);
    });
  };
  bind(cbCheckUpdate_, aAutoCheckUpdate_, [](bool on) { ProgramSettings.AutoCheckUpdate = on; });
  bind(cbSendStatistics_, aSendStatistics_, [](bool on) { ProgramSettings.SendStatistics = on; });
  bind(cbServerOnline_, aGetServerOnline_, [this](bool on) { program_->SetOnlinePolling(on); });
  bind(cbTestMode_, aTestMode_, [this](bool on) { SetDebugMode(on); });
  for (int p = 0; p < kPageCount; ++p) {
    aAutoRun_[p] =
        NewAction(p == 0 ? "aAutoRunOverallGraph" : ("aAutoRunGraph" + std::to_string(p)).c_str(), true);
    bind(cbAutoRunPage_[p], aAutoRun_[p],
         [p](bool on) { ProgramSettings.AutoStartPlotters[size_t(p)] = on; });
  }
  connect(cbAutoRun_, &QCheckBox::clicked, this, [](bool on) { ProgramSettings.AutoStartEnable = on; });
}

// ---------------------------------------------------------------------------------------------
// Settings

void TMain::ApplySettings() {
  const TSettingsApplication& a = program_->LoadSettings();
  const TSettingsValues& v = a.Model.Values;

  // Window geometry and the options shown without a cluster.
  aTestMode_->setChecked(v.DebugMode);
  {
    QSignalBlocker block(cbLanguage_);
    cbLanguage_->setCurrentIndex(LanguageIndex.load());
  }
  // A file written for another screen, or a damaged one, may hold any size: the window and its
  // panes are fitted to the screen they land on before anything is laid out. The frame is not
  // known yet; the window is fitted again with it once the window manager has framed it. Placed
  // before the window exists, the place is taken as the frame's (and given to the window manager
  // even at 0,0); the window state comes after, as it makes the window.
  const TWindowState window =
      FitWindowState(a.Model.Window, a.CenterOnShow, QMargins(), minimumSize(), AvailableScreens());
  centerOnShow_ = a.CenterOnShow;
  savedPos_ = QPoint(window.WindowLeft, window.WindowTop);
  savedSize_ = QSize(window.WindowWidth, window.WindowHeight);
  openedSize_ = savedSize_;
  openingMaximized_ = window.WindowStateMax;
  openedMaximized_ = window.WindowStateMax;
  resize(savedSize_);
  move(savedPos_);
  if (window.WindowStateMax) setWindowState(windowState() | Qt::WindowMaximized);
  aAutoCheckUpdate_->setChecked(v.AutoCheckUpdate);

  // The clusters, then the trees that show them.
  program_->CreateClusters();
  for (auto& c : Clusters()) {
    for (int p = 0; p < kPageCount; ++p) {
      if (auto* label = dynamic_cast<TChartSeries*>(c->Series[p].LabelSeries.get())) {
        label->OnGetMarkText = [](const TChartSeries& s, int) { return s.Title(); };
      }
    }
  }
  BuildServerTrees();

  ApplyWindowState(window);

  // Axis and span values are read by the pages when they need them; the labels act now.
  for (int p = 0; p < kPageCount; ++p) SetSeriesVisible(p, v.Labels[size_t(p)]);
  cbAutoRun_->setChecked(v.AutoStartEnable);
  for (int p = 0; p < kPageCount; ++p) aAutoRun_[p]->setChecked(v.AutoStartPlotters[size_t(p)]);
  aSendStatistics_->setChecked(v.SendStatistics);
  aGetServerOnline_->setChecked(v.DownloadOnline);
  // The chart font. A stored face this system lacks shows as the window's own family, but stays
  // the stored choice (the file may travel to a system that has it) until the user picks one.
  QList<QListWidgetItem*> found = lsFonts_->findItems(QString::fromStdString(v.FontName), Qt::MatchExactly);
  if (found.isEmpty()) found = lsFonts_->findItems(OwnFontFamily(), Qt::MatchExactly);
  {
    QSignalBlocker block(lsFonts_);
    lsFonts_->setCurrentItem(found.isEmpty() ? nullptr : found.first());
  }
  cbFontSize_->setCurrentIndex(cbFontSize_->findText(QString::number(v.FontSize)));
  cbBold_->setChecked(v.FontStyle & 1);
  cbItalic_->setChecked(v.FontStyle & 2);
  cbUnderline_->setChecked(v.FontStyle & 4);
  ApplyChartsFont();
  cbLog_->setChecked(v.LoggingEnable);
}

void TMain::ApplyWindowState(const TWindowState& w) {
  windowState_ = w;
  page_[0]->chart->SetLegendVisible(w.ShowLegend);
  auto widths = [](auto* list, const TColumnWidths& cols) {
    for (int i = 0; i < kListColumnCount && i < list->columnCount(); ++i) {
      if (cols[size_t(i)] < 0)
        list->resizeColumnToContents(i);
      else
        list->header()->resizeSection(i, cols[size_t(i)]);
    }
  };
  widths(lvAllMetric_, w.MetricColumnsWidth);
  widths(lvAllMess_, w.ErrorColumnsWidth);
  page_[0]->chart->SetGradient(ToQColor(w.BackgroundEndColor[0]), ToQColor(w.BackgroundStartColor[0]));
  page_[0]->chart->SetLegendColour(ToQColor(w.LegendColor));
  for (int p = 1; p < kPageCount; ++p) {
    widths(page_[p]->tracer, w.TracerColumnsWidth[size_t(p)]);
    page_[p]->chart->SetGradient(ToQColor(w.BackgroundEndColor[size_t(p)]),
                                 ToQColor(w.BackgroundStartColor[size_t(p)]));
  }
  // The panes take the stored sizes now and again whenever a page is laid out.
  spAllMetric_->Keep();
  for (TChartPage* pw : page_) {
    pw->vert->Keep();
    pw->hor->Keep();
  }
}

void TMain::FillLogList() { lvLog_->Fill(); }

void TMain::FillOptionsList() { lvOptions_->Fill(); }

TWindowState TMain::PanesFittedTo(TWindowState w, QSize page) const {
  // Every chart page fills the page area: the tree beside, the chart and lists in what it leaves.
  const TPaneSplitter& vert = *page_[0]->vert;
  w.LeftPanelWidth = vert.Fit(w.LeftPanelWidth, page.width());
  const int right = page.width() - vert.handleWidth() - w.LeftPanelWidth;
  w.ErrorListHeight = page_[0]->hor->Fit(w.ErrorListHeight, page.height());
  w.MetricListWidth = spAllMetric_->Fit(w.MetricListWidth, right);
  for (int p = 1; p < kPageCount; ++p)
    w.GraphHeight[size_t(p)] = page_[p]->hor->Fit(w.GraphHeight[size_t(p)], page.height());
  // A column wider than its list is the user's: the list scrolls.
  return w;
}

TWindowState TMain::CaptureWindowState() const {
  // The pane sizes are kept in windowState_ as the user sets them, the column widths in the
  // lists.
  TWindowState w = windowState_;
  auto widths = [](const auto* list, TColumnWidths& cols) {
    for (int i = 0; i < kListColumnCount && i < list->columnCount(); ++i)
      cols[size_t(i)] = list->columnWidth(i);
  };
  widths(lvAllMetric_, w.MetricColumnsWidth);
  widths(lvAllMess_, w.ErrorColumnsWidth);
  for (int p = 1; p < kPageCount; ++p) widths(page_[p]->tracer, w.TracerColumnsWidth[size_t(p)]);
  if (shownOnce_) {
    // Each is saved as its page would show it: in the window as it is now when the page was on
    // screen this run, else in the window as it opened, so that a size the user gave in another
    // run outlives a window made small for a while.
    const QSize page = pages_->currentWidget()->size();
    const QSize chrome = size() - page;
    const TWindowState now = PanesFittedTo(w, page);
    const TWindowState opened = PanesFittedTo(w, openedSize_ - chrome);
    auto fitted = [&](int p) -> const TWindowState& { return page_[size_t(p)]->WasShown() ? now : opened; };
    w.LeftPanelWidth = fitted(0).LeftPanelWidth;
    w.MetricListWidth = fitted(0).MetricListWidth;
    w.ErrorListHeight = fitted(0).ErrorListHeight;
    for (size_t p = 1; p < kPageCount; ++p) w.GraphHeight[p] = fitted(int(p)).GraphHeight[p];

    // A maximized window has another frame (or none): its normal place is the one it last stood
    // at in its normal state; one that has never stood there keeps the stored place.
    if (!ShownMaximized()) {
      const QRect client = Told();
      w.WindowLeft = NormalFramePos(client).x();
      w.WindowTop = NormalFramePos(client).y();
      w.WindowWidth = client.width();
      w.WindowHeight = client.height();
    } else if (normalPlace_.client.isValid()) {
      w.WindowLeft = normalPlace_.frame.x();
      w.WindowTop = normalPlace_.frame.y();
      w.WindowWidth = normalPlace_.client.width();
      w.WindowHeight = normalPlace_.client.height();
    }
  }
  w.WindowStateMax = shownOnce_ ? ShownMaximized() : isMaximized();
  w.ShowLegend = page_[0]->chart->LegendVisible();
  w.LegendColor = ToTColor(page_[0]->chart->LegendColour());
  for (int p = 0; p < kPageCount; ++p) {
    w.BackgroundEndColor[size_t(p)] = ToTColor(page_[p]->chart->GradientEnd());
    w.BackgroundStartColor[size_t(p)] = ToTColor(page_[p]->chart->GradientStart());
  }
  return w;
}

bool TMain::SaveSettings() { return program_->SaveSettings(CaptureWindowState()); }

void TMain::CloseUnseen() {
  program_->ReportClose();
  program_->SaveStartUpChoices();
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void TMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  ReportStage("shown");
  if (QWindow* handle = windowHandle()) {
    handle->installEventFilter(new TToldGeometry(handle, [this](const QEvent& told) {
      QRect client = Told();
      if (told.type() == QEvent::Move)
        client.moveTopLeft(static_cast<const QMoveEvent&>(told).pos());
      else
        client.setSize(static_cast<const QResizeEvent&>(told).size());
      told_ = client;
    }));
  }
  // Where the platform frames the window at once, nothing moves it after this.
  ScheduleGeometry();
  tmAutoStart_->start();
}

void TMain::FollowFrame() {
  if (!shownOnce_ || !isVisible() ||
      (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
    return;
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
  // The window was placed before it had a frame, and the window manager was told the place is
  // the frame's. Once the frame stands there, the window is fitted inside the screen with it.
  // Until then the geometry may be half told (a frame known before the window manager's move, a
  // state told before its size), and a window the window manager or the user put elsewhere, or
  // sized otherwise, stays as it is.
  if (framed_ || frame.isNull() || outer.topLeft() != savedPos_ || size() != savedSize_) return;
  framed_ = true;
  normalFrame_ = frame;
  const TWindowPlace place =
      FitWindowPlace(centerOnShow_, savedPos_, size(), frame, minimumSize(), AvailableScreens());
  if (place.ClientSize != size()) resize(place.ClientSize);
  if (place.FramePos != frameGeometry().topLeft()) move(place.FramePos);
  // The window stands there from now on, even where the window system folds the news of it into
  // the next change (a maximize right after).
  normalPlace_ = {place.FramePos,
                  QRect(place.FramePos + QPoint(frame.left(), frame.top()), place.ClientSize)};
  told_ = normalPlace_.client;
  // A window that opened maximized opened at that size, whatever its normal one.
  if (!openedMaximized_) openedSize_ = place.ClientSize;
}

QMargins TMain::NormalFrame() const { return normalFrame_.isNull() ? FrameNow() : normalFrame_; }

QMargins TMain::FrameNow() const {
  const QRect outer = frameGeometry();
  const QRect inner = geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

QPoint TMain::NormalFramePos(const QRect& client) const {
  return client.topLeft() - QPoint(NormalFrame().left(), NormalFrame().top());
}

bool TMain::ScreenSized() const {
  const QScreen* screen = windowHandle() != nullptr ? windowHandle()->screen() : nullptr;
  if (screen == nullptr) return false;
  const QSize area = screen->availableGeometry().size();
  // Either frame: while a state changes, the one told may still be the other state's. The place
  // may lag behind as well: a window manager may size the window where it stood before it moves
  // it.
  const auto covers = [&](QSize s) { return s.width() >= area.width() && s.height() >= area.height(); };
  return covers(Told().marginsAdded(FrameNow()).size()) || covers(Told().marginsAdded(NormalFrame()).size());
}

QRect TMain::Told() const { return told_.isValid() ? told_ : geometry(); }

bool TMain::ShownMaximized() const {
  return (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) && ScreenSized();
}

void TMain::FollowGeometry() {
  geometryPending_ = false;
  if (!shownOnce_ || !isVisible()) return;
  FollowFrame();
  // A window as large as the screen is being maximized or is, whatever the window system has told
  // of its state so far; a minimized one stands nowhere.
  if ((windowState() & Qt::WindowMinimized) || ScreenSized()) {
    if (stayedNormal_) leftNormalAt_ = normalPlace_.client;
    stayedNormal_ = false;
    ForgetUserMove();
    return;
  }
  const QRect client = Told();
  const QPoint frame = NormalFramePos(client);
  if (stayedNormal_ && normalPlace_.client.isValid()) {
    // Only a move keeps the size. Any change of size before the window is let go makes it no
    // move: a resize from any edge or corner leaves the edges the user did not touch where they
    // are, and one by the window manager (a half maximize, a tiling) is its own. The window
    // system may tell a change of place and size in two parts, the size first.
    if (client.size() != normalPlace_.client.size())
      placeChange_ = std::max(placeChange_, TPlaceChange::Resized);
    else if (frame != normalPlace_.frame && client != leftNormalAt_)
      placeChange_ = std::max(placeChange_, TPlaceChange::Moved);
    if (placeChange_ != TPlaceChange::None) {
      // Looked at again once the window has stood still for a while.
      if (!letGoTimer_) {
        letGoTimer_ = new QTimer(this);
        letGoTimer_->setInterval(40);
        connect(letGoTimer_, &QTimer::timeout, this, [this] { SnapWhenLetGo(); });
      }
      letGoTimer_->start();
    }
  }
  normalPlace_ = {frame, client};
  stayedNormal_ = true;
}

void TMain::ForgetUserMove() {
  placeChange_ = TPlaceChange::None;
  if (letGoTimer_) letGoTimer_->stop();
}

void TMain::SnapWhenLetGo() {
  // The window manager moves the window with the pointer until the button is let go, and a move
  // of the program's meanwhile fights it (or is refused). Nothing tells the program of the end of
  // that drag: the buttons are looked at until they are up.
  if (PointerButtonsHeld()) return;
  const bool moved = placeChange_ == TPlaceChange::Moved;
  ForgetUserMove();
  if (!moved || !isVisible() || windowHandle() == nullptr || windowHandle()->screen() == nullptr) return;
  // The user's move snaps to the edges of the work area. Moved by the distance from where Qt
  // believes the window is, it lands right whatever frame the window system tells at the moment.
  const QPoint snapped =
      SnapToWorkArea(normalPlace_.frame, normalPlace_.client.marginsAdded(NormalFrame()).size(),
                     windowHandle()->screen()->availableGeometry());
  if (snapped != normalPlace_.frame) move(pos() + (snapped - NormalFramePos(geometry())));
}

bool TMain::PointerButtonsHeld() const {
#ifdef TARVELIN_WITH_XCB
  // Qt sees no button that the window manager holds the pointer with; the X server does. (Other
  // platforms may answer for X11 too, without a connection or with one of their own.)
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection != nullptr && QGuiApplication::platformName() == QLatin1String("xcb")) {
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, xcb_window_t(winId())), nullptr);
    if (reply != nullptr) {
      const bool held = reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3);
      std::free(reply);
      return held;
    }
  }
#endif
  return QGuiApplication::mouseButtons() != Qt::NoButton;
}

void TMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  // A change of state is the window manager's: what it moves then is no move of the user's.
  if (stayedNormal_) leftNormalAt_ = normalPlace_.client;
  stayedNormal_ = false;
  ForgetUserMove();
  FollowFrame();
  ScheduleGeometry();
}

void TMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A window that opens maximized opens at the size it is given then.
  if (openingMaximized_ && isMaximized() && size() != savedSize_) {
    openingMaximized_ = false;
    openedSize_ = size();
  }
  FollowFrame();
  ScheduleGeometry();
}

void TMain::closeEvent(QCloseEvent* event) {
  program_->ReportClose();
  SaveSettings();
  QMainWindow::closeEvent(event);
}

void TMain::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  FollowFrame();
  ScheduleGeometry();
}

void TMain::ScheduleGeometry() {
  // Qt tells one change of the window system as a move and a resize, each with half of it: the
  // geometry is taken once both have come.
  if (geometryPending_) return;
  geometryPending_ = true;
  QTimer::singleShot(0, this, [this] { FollowGeometry(); });
}

// Without ICMP rights nothing is measured (the probe threads wait for them); after any other
// failure every echo counts as lost. The user is told which, once per cause.
TIcmpFactory TMain::WatchedIcmpFactory() {
  // The factory runs on worker threads and may outlive the window (a worker detached at close),
  // so it holds only a shared notice that the window disconnects when it goes.
  auto notice = std::make_shared<TIcmpNotice>();
  notice->show = [this](const std::string& why, bool refused) {
    dispatcher_.Post([this, why, refused] { ShowIcmpUnavailable(why, refused); });
  };
  icmpNotice_ = notice;
  return [notice, open = options_.Icmp]() {
    std::unique_ptr<IIcmpHandle> handle = open ? open() : CreateIcmpHandle();
    if (!handle) return handle;
    const std::string why = handle->FailureReason();
    if (why.empty()) return handle;
    const bool refused = handle->NotPermitted();
    if (!(refused ? notice->toldRefused : notice->toldFailed).exchange(true)) {
      std::lock_guard lock(notice->mutex);
      if (notice->show) notice->show(why, refused);
    }
    return handle;
  };
}

void TMain::ShowIcmpUnavailable(const std::string& reason, bool refused) {
  if (destroying_) return;
  prompt_->Error(IcmpUnavailableMessage(LanguageIndex.load(), reason, refused));
}

void TMain::AutoStart() {
  tmAutoStart_->stop();
  bool shown = false;
  for (int p : program_->AutoStartPages()) {
    QCoreApplication::processEvents();
    UpdateActions();
    page_[size_t(p)]->button->click();
    if (!shown && CheckedClusterCount(p) > 0) {
      pages_->setCurrentIndex(p);
      shown = true;
    }
  }
}

void TMain::PagesChange(int index) {
  if (PanelsText() && index >= 0 && index < kPageCount) PanelsText()->Show(index);
  // The Options and About pages show no status; each chart page keeps its own texts.
  if (index >= kPageCount) {
    for (int i = 0; i < sBar_->Panels().Count(); ++i) sBar_->Panels()[i].SetText(QString());
  }
  if (sBar_->Panels().Count() > 2)
    sBar_->Panels()[2].SetPopupMenu(index < kPageCount ? pmStatusPanel_ : nullptr);
  if (index >= 0 && index < kPageCount) {
    // Counters and texts of the page now on show.
    for (auto& c : Clusters()) {
      if (c->Series[index].Visible) {
        ShowPingCounters(c->Index, index);
        break;
      }
    }
  }
  UpdateActions();
}

// ---------------------------------------------------------------------------------------------
// Page services

TXPCheckTreeView* TMain::PageTreeView(int page) const { return page_[size_t(PageOf(page))]->tree; }
TChartView* TMain::PageChart(int page) const { return page_[size_t(PageOf(page))]->chart; }
QScrollBar* TMain::PageScrollBar(int page) const { return page_[size_t(PageOf(page))]->scroll; }
QPushButton* TMain::PageButton(int page) const { return page_[size_t(PageOf(page))]->button; }
QAction* TMain::PageAction(int page) const { return page_[size_t(PageOf(page))]->action; }
TListView* TMain::PageTracerView(int page) const {
  return page >= 1 && page < kPageCount ? page_[size_t(page)]->tracer : nullptr;
}
IListView* TMain::PageTracerList(int page) { return PageTracerView(page); }
IChartAxis* TMain::PageBottomAxis(int page) {
  return page >= 0 && page < kPageCount ? &page_[size_t(page)]->chart->BottomAxis() : nullptr;
}
int TMain::ActivePage() const { return pages_ ? pages_->currentIndex() : 0; }

int TMain::CheckedClusterCount(int page) const { return program_->CheckedClusterCount(page); }

void TMain::SetLeftPanelWidth(int width) {
  windowState_.LeftPanelWidth = width;
  for (TChartPage* w : page_) w->vert->Keep();
}

void TMain::SetSeriesVisible(int page, bool visible) {
  if (page < 0 || page >= kPageCount) return;
  for (auto& c : Clusters()) c->Series[page].SetLabelVisible(visible);
  page_[size_t(page)]->chart->RequestReplot();
}

QString TMain::OwnFontFamily() const {
  // The family asked for may be missing; this is the one the window is drawn with.
  return QFontInfo(font()).family();
}

void TMain::SetChartsFontStyle(uint8_t style) {
  ProgramSettings.FontStyle = style;
  ApplyChartsFont();
}

void TMain::ApplyChartsFont() {
  if (destroying_ || !program_) return;  // the list's changes as the widgets are built or torn down
  // Without a selected face the charts take the window's own.
  const QListWidgetItem* item = lsFonts_->currentItem();
  const QString face = item ? item->text() : OwnFontFamily();
  const QFont f = ChartFont(font(), face, ProgramSettings.FontSize, ProgramSettings.FontStyle);
  for (TChartPage* w : page_) ApplyChartFont(*w->chart, f);
  for (auto& c : Clusters()) {
    for (int p = 0; p < kPageCount; ++p) {
      if (auto* label = dynamic_cast<TChartSeries*>(c->Series[p].LabelSeries.get())) label->SetMarksFont(f);
    }
  }
}

std::unique_ptr<ISeries> TMain::CreateSeries(int page, TSeriesRole role, int, const std::string& title,
                                             TColor color) {
  if (page < 0 || page >= kPageCount) return nullptr;
  if (page == 0 && (role == TSeriesRole::Cursor || role == TSeriesRole::Event)) return nullptr;
  const size_t slot = role == TSeriesRole::Ping     ? 0
                      : role == TSeriesRole::Cursor ? 1
                      : role == TSeriesRole::Label  ? 2
                                                    : 3;
  TSeriesTemplate t = page_[size_t(page)]->templates[slot];
  t.title = QString::fromStdString(title);
  if (role == TSeriesRole::Ping || role == TSeriesRole::Cursor || role == TSeriesRole::Label)
    t.colour = ToQColor(color);
  // The newest cluster's series come first in the list, the templates' order kept within it.
  return page_[size_t(page)]->chart->AddSeries(t, 0);
}

TCluster* TMain::ClusterOf(QTreeWidgetItem* node) const {
  const int i = TCustomCheckTreeView::ImageIndex(node);
  return i >= 0 && i < int(Clusters().size()) ? Clusters()[size_t(i)].get() : nullptr;
}

void TMain::UpdateActions() {
  for (int p = 0; p < kPageCount; ++p) {
    QAction* a = page_[size_t(p)]->action;
    a->setEnabled(CheckedClusterCount(p) > 0);
    a->setText(QUtf8(Msg(PageRunning(p) ? TMsg::Stop : TMsg::Ping)));
    page_[size_t(p)]->button->setEnabled(a->isEnabled());
    page_[size_t(p)]->button->setText(a->text());
  }
  {
    QSignalBlocker block(cbAutoRun_);
    cbAutoRun_->setChecked(ProgramSettings.AutoStartEnable);
  }
  UpdateOptionActions();
  UpdatePopupActions();
}

}  // namespace tv

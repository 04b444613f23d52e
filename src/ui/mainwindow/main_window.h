#pragma once
// TMain, the program's one window: eight pages (the overall chart, five graph pages, Options,
// About), the status bar, the actions and the reactions to them. What runs (clusters, logs,
// tables, poller, settings file) belongs to the program object (program/program.h), which the
// window creates and shows. Everything here runs on the main thread; worker threads reach it
// only through the dispatcher.

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/icmp.h"
#include "probe/cluster.h"
#include "probe/csv_log.h"
#include "probe/online.h"
#include "probe/tables.h"
#include "program/program.h"
#include "settings/catalogue_choice.h"
#include "settings/settings_file.h"
#include "ui/chart_view.h"
#include "ui/check_tree_view.h"
#include "ui/file_dialogs.h"
#include "ui/list_view.h"
#include "ui/log_list.h"
#include "ui/mainwindow/about_page.h"
#include "ui/mainwindow/chart_page.h"
#include "ui/mainwindow/graph_page.h"
#include "ui/mainwindow/options_page.h"
#include "ui/mainwindow/overall_page.h"
#include "ui/mainwindow/pane_splitter.h"
#include "ui/mainwindow/seams.h"
#include "ui/mainwindow/window_bindings.h"
#include "ui/message_list_view.h"
#include "ui/options_grid.h"
#include "ui/qt_dispatcher.h"
#include "ui/status_bar_pro.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QScrollBar;
class QSplitter;
class QTabWidget;
class QTimer;
class QGroupBox;

namespace tv {

inline constexpr int kOptionsPage = 6;
inline constexpr int kAboutPage = 7;

// Everything the window takes from outside; every member may stay empty.
struct TMainOptions {
  std::string ProgramFolder;  // empty: ProgramFolder()
  // The program's own file: the error log is written beside it as "<path>_debug.log" and the
  // debug-information library is looked for in its folder. Empty: the running executable.
  std::string ProgramPath;
  IUserPrompt* Prompt = nullptr;         // empty: message boxes
  IShell* Shell = nullptr;               // empty: the desktop
  IStartupServices* Services = nullptr;  // empty: the error handler, statistics and update check
  // Empty: the real ICMP handle. The user is told once per cause why a handle cannot send (its
  // FailureReason), whichever factory made it.
  TIcmpFactory Icmp;
  IResolver* Resolver = nullptr;                                           // empty: the system resolver
  TOnlineFetch OnlineFetch;                                                // empty: the real HTTP GET
  std::function<TCatalogueSources(const std::string& folder)> Catalogues;  // empty: the program's
  ISaveFileChooser* SaveChooser = nullptr;                                 // empty: the desktop's save dialog
  // Called with the name of each start-up step as it begins ("create", "settings", "shown").
  std::function<void(const char*)> OnStep;
};

// Leaves TMain's constructor when a start-up step failed after the error handler took over and
// has already told the user and written its log: there is nothing more to report.
class EStartupAborted : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMain : public QMainWindow, public IMainWindowHooks {
  Q_OBJECT

 public:
  explicit TMain(TMainOptions options = {}, QWidget* parent = nullptr);
  ~TMain() override;

  // Page services.
  TXPCheckTreeView* PageTreeView(int page) const;
  TChartView* PageChart(int page) const;
  QScrollBar* PageScrollBar(int page) const;
  QPushButton* PageButton(int page) const;
  TListView* PageTracerView(int page) const;
  QAction* PageAction(int page) const;
  int CheckedClusterCount(int page) const;
  void SetLeftPanelWidth(int width);
  void SetSeriesVisible(int page, bool visible);
  void SetChartsFontStyle(uint8_t style);
  void BuildServerTrees();

  // Starting and stopping pages.
  bool PageRunning(int page) const;
  void TogglePagePinging(int page);
  void SetPageDelay(int page, int comboIndex);

  // Axes and the time window of the active page.
  bool IsYAutoScale(int page) const;
  int YFixedMax(int page) const;
  int XSpanIndex(int page) const;
  int XSpanSeconds(int page) const;
  void SetYAutoScale(bool automatic);
  void SetXSpan(int index);
  void ScrollTimeWindow(int page);
  void ResetPageStatistics();  // "Reset all statistics" of the active page

  // Texts.
  void ApplyLanguage(int index);
  // The metric table: sorting by a header click and the hints.
  void MetricColumnClick(int column);
  void MetricColumnHint(int column, const QPoint& screenPos);
  void MetricRowHover(const QPoint& viewportPos);
  void MetricLeave();
  // The enabled and checked state of every action, from the current state.
  void UpdateActions();

  // IMainWindowHooks
  IChartAxis* PageBottomAxis(int page) override;
  int ActivePage() const override;
  void OnPingResult(int clusterIndex, int page) override;
  void ShowPingCounters(int clusterIndex, int page) override;
  IListView* PageTracerList(int page) override;
  std::unique_ptr<ISeries> CreateSeries(int page, TSeriesRole role, int clusterIndex,
                                        const std::string& title, TColor color) override;

  // The Options page: the log file of the selected log row from the save dialog (false:
  // nothing chosen); debug mode as the error handler takes it, shown in the box and caption.
  bool ChooseLogFile();
  void SetDebugMode(bool on);
  // The axis scale dialogs of the active page, as their menu items open them.
  int ExecXScaleDialog();
  int ExecYScaleDialog();
  // The cluster commands of the tree menu, for the node at a point of the active page's tree
  // viewport (where the menu opened), and "Select all" / "Deselect all" of the overall page.
  void ResetClusterAt(const QPoint& viewportPos);
  void SetAllOverallClusters(bool shown);
  // The enable rules of the popup commands and the tracer menu's check marks, as before the
  // menus open.
  void UpdatePopupActions();
  void ShowTracerSwitches();
  QAction* ActionNamed(const char* name) const;

  // The hint of the status bar at a point, and the area it stays valid in (empty: no hint).
  QString StatusHint(const QPoint& pos, QRect* area) const;

  TProgram& Program() const { return *program_; }
  bool HasProgram() const { return program_ != nullptr; }
  const std::vector<std::unique_ptr<TCluster>>& Clusters() const { return program_->Clusters(); }
  TMetricInfo* MetricInfo() const { return program_->MetricInfo(); }
  TMessInfo* MessInfo() const { return program_->MessInfo(); }
  TPanelsText* PanelsText() const { return program_->PanelsText(); }
  TLog* Log(int page) const { return program_->Log(page); }
  TOnline* Online() const { return program_->Online(); }
  const std::string& Folder() const { return program_->Folder(); }
  bool CenterOnShow() const { return centerOnShow_; }
  // Saves the settings file now (the window does it when it closes); true when written.
  bool SaveSettings();
  // Ends a window that has never been on screen, as a termination request during the start-up
  // does: the settings file keeps what it holds, but for what the user chose in a start-up box.
  void CloseUnseen();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ReportStage(const char* name);
  // Everything of the start-up from the program object on.
  void StartUp();
  void ForgetIcmpNotice();
  void BuildWidgets();
  void BuildPage(int page);
  void BuildOptionsPage();
  void BuildAboutPage();
  void BuildActions();
  QAction* NewAction(const char* name, bool checkable = false);
  QMenu* NewMenu(const char* name);
  void ApplySettings();
  void ApplyWindowState(const TWindowState& w);
  // Fits the window once with the first frame it gets in its normal state.
  void FollowFrame();
  // Takes a change of the window's geometry once the window system has told all of it: notes
  // where the window stands in its normal state, and snaps a user's move to the work area once
  // the user has let the window go.
  void FollowGeometry();
  void ScheduleGeometry();
  // The window's client area as the window system last told it: a place the program asked for
  // counts once the window system has put the window there, and never where it refused.
  QRect Told() const;
  // Snaps the user's move once the window is let go: no mouse button held any more, as the window
  // manager follows the pointer until then. And forgets a move that is not to be snapped.
  void SnapWhenLetGo();
  void ForgetUserMove();
  bool PointerButtonsHeld() const;
  // The window is as large as the available area of its screen, as a maximized one is, wherever
  // the window system says it stands at the moment.
  bool ScreenSized() const;
  // Maximized as the screen shows it: a window manager that cannot maximize leaves the window
  // as it was, whatever was asked of it.
  bool ShownMaximized() const;
  // The frame around the window in its normal state: the one the window manager gave it first,
  // else the one told now. And where that frame's top-left corner is around a client area.
  QMargins NormalFrame() const;
  QMargins FrameNow() const;  // the frame the window system tells at the moment
  QPoint NormalFramePos(const QRect& client) const;
  void FillLogList();
  void FillOptionsList();
  void WireOptionsPage();
  void WireContextActions();
  void UpdateOptionActions();
  void ShowCaption();
  void PagesChange(int index);
  void TreeStateChange(int page, QTreeWidgetItem* node, int newState);
  void TreeStateChanging(int page, QTreeWidgetItem* node, int newState, bool& allow);
  // Clears every check of a graph page's tree before another cluster takes the page over.
  void UncheckPageClusters(int page);
  void RefreshTreeLook(int page);
  // The scroll bar, captions and tree of a page that has just stopped.
  void FinishStoppedPage(int page);
  // The captions, chart and tree of a page as it runs or not.
  void ShowPageState(int page);
  // Tells every page's status panels again, in the language of the moment.
  void RetellStatusPanels();
  void SetAutoYMax(int page, int value);
  void AutoStart();
  TIcmpFactory WatchedIcmpFactory();
  void ShowIcmpUnavailable(const std::string& reason, bool refused);
  void ApplyChartsFont();
  QString OwnFontFamily() const;
  void InstallDelegates();
  // The window's own values as they would be saved now.
  TWindowState CaptureWindowState() const;
  // The pane sizes of w as the chart pages lay them out in a page area of this size.
  TWindowState PanesFittedTo(TWindowState w, QSize page) const;
  TCluster* ClusterOf(QTreeWidgetItem* node) const;
  static int PageOf(int page);

  TMainOptions options_;
  TWindowScalePages scalePages_{*this};
  TLiveProbeParameters probeParameters_{ProgramSettings};
  TWindowLogPages logPages_{*this};
  QPoint treeMenuPos_;  // where the tree menu opened, in the tree's viewport
  std::unique_ptr<IUserPrompt> ownPrompt_;
  std::unique_ptr<IShell> ownShell_;
  std::unique_ptr<IStartupServices> ownServices_;
  IUserPrompt* prompt_;
  IShell* shell_;
  IStartupServices* services_;
  TQtDispatcher dispatcher_;

  // Widgets.
  QTabWidget* pages_ = nullptr;
  std::array<TChartPage*, kPageCount> page_{};
  TListView* lvAllMetric_ = nullptr;
  TMessageListView* lvAllMess_ = nullptr;
  TPaneSplitter* spAllMetric_ = nullptr;
  TStatusBarPro* sBar_ = nullptr;
  QTimer* tmAutoStart_ = nullptr;
  QTimer* actionTimer_ = nullptr;
  QLabel* lLanguage_ = nullptr;
  QComboBox* cbLanguage_ = nullptr;
  QCheckBox* cbCheckUpdate_ = nullptr;
  QCheckBox* cbSendStatistics_ = nullptr;
  QCheckBox* cbServerOnline_ = nullptr;
  QCheckBox* cbTestMode_ = nullptr;
  QCheckBox* cbAutoRun_ = nullptr;
  std::array<QCheckBox*, kPageCount> cbAutoRunPage_{};
  QCheckBox* cbLog_ = nullptr;
  TLogList* lvLog_ = nullptr;
  QPushButton* bLogFile_ = nullptr;
  TOptionsGrid* lvOptions_ = nullptr;
  QLineEdit* eOptionsEdit_ = nullptr;
  QGroupBox* gbGraphsFont_ = nullptr;
  QLabel* lFont_ = nullptr;
  QListWidget* lsFonts_ = nullptr;
  QLabel* lFontSize_ = nullptr;
  QComboBox* cbFontSize_ = nullptr;
  QCheckBox* cbBold_ = nullptr;
  QCheckBox* cbItalic_ = nullptr;
  QCheckBox* cbUnderline_ = nullptr;
  TAboutPage* aboutPage_ = nullptr;

  // Actions and menus.
  QMenu* pmPlotter_ = nullptr;
  QMenu* pmServerList_ = nullptr;
  QMenu* pmTracerList_ = nullptr;
  QMenu* pmErrorList_ = nullptr;
  QMenu* pmStatusPanel_ = nullptr;
  std::array<QAction*, 10> xPresets_{};
  QAction* aPMXScaleOther_ = nullptr;
  QAction* aPMYScaleAuto_ = nullptr;
  QAction* aPMYScaleFixed_ = nullptr;
  QAction* aPMShowLegend_ = nullptr;
  QAction* aPMShowLabels_ = nullptr;
  QAction* aPMSetLegendColor_ = nullptr;
  QAction* aAutoCheckUpdate_ = nullptr;
  QAction* aSendStatistics_ = nullptr;
  QAction* aGetServerOnline_ = nullptr;
  QAction* aTestMode_ = nullptr;
  std::array<QAction*, kPageCount> aAutoRun_{};

  // The clusters' view of their tree nodes; outlives the program's clusters.
  std::vector<std::unique_ptr<ITreeNode>> treeNodes_;
  std::unique_ptr<TProgram> program_;
  TWindowState windowState_;  // values the window keeps without a widget for them

  bool centerOnShow_ = false;
  QPoint savedPos_;                // where the window was put: its frame's place
  QSize savedSize_;                // and its client area's size
  QSize openedSize_;               // the client area's size as the window opened, fitted or maximized
  bool openingMaximized_ = false;  // opens maximized, and has not been given that size yet
  bool shownOnce_ = false;
  bool framed_ = false;           // the window manager has framed the window
  bool openedMaximized_ = false;  // the file said maximized
  // The frame the window manager gives the window in its normal state; none before it has framed
  // it, or without a window manager. The geometry told while a state changes may come with the
  // other state's frame, so places are reckoned from the client area and this frame.
  QMargins normalFrame_;
  // Where the window last stood in its normal state, however briefly: its frame's top-left corner
  // as then known, and its client area; none before that.
  struct TNormalPlace {
    QPoint frame;
    QRect client;
  };
  TNormalPlace normalPlace_;
  // Where it stood before it last left the normal state, which a restore gives back.
  QRect leftNormalAt_;
  // The window has stood in its normal state since it last left it: a change of place now is a
  // move of the user's, not a change of state.
  bool stayedNormal_ = false;
  bool geometryPending_ = false;
  QRect told_;  // see Told(); none before the window system has told anything
  // What has become of the window's place in its normal state since it was last let go, and the
  // timer that looks whether it is let go once it stands still.
  enum class TPlaceChange { None, Moved, Resized };
  TPlaceChange placeChange_ = TPlaceChange::None;
  QTimer* letGoTimer_ = nullptr;
  bool destroying_ = false;
  // Why echoes cannot be sent, from the worker that opened a handle to the window; the user
  // hears each cause (rights refused, any other failure) once per run, not per thread.
  struct TIcmpNotice {
    std::atomic<bool> toldRefused{false};
    std::atomic<bool> toldFailed{false};
    std::mutex mutex;
    // (reason, refused for lack of rights); under mutex; cleared when the window goes
    std::function<void(const std::string&, bool)> show;
  };
  std::shared_ptr<TIcmpNotice> icmpNotice_;
};

}  // namespace tv

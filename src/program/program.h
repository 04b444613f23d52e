#pragma once
// TProgram, what runs while the window is open: the clusters with their threads, the six CSV
// logs, the message, metric and status-text tables, the online poller and the settings file;
// which pages run, the rule that a graph page follows exactly one cluster, the automatic start,
// resetting statistics, and the order of start-up and closing. It knows the screen only through
// the core's view interfaces (probe/views.h), so a test drives it with the manual dispatcher
// and no widget. Everything here runs on the main thread; workers reach it through the
// dispatcher.
//
// Start-up, with the window putting each result on screen in between:
//   TProgram program(options, views);
//   const TSettingsApplication& a = program.LoadSettings();   // may ask the user
//   ... window geometry from a.Model.Window ...
//   program.CreateClusters();                                 // series on the window's charts
//   ... server trees ...
//   program.OpenTables();                                     // metric table, logs
//   ... options and texts ...
//   program.StartBackground();                                // online poller, update check
// Closing: the window reports the close and saves (ReportClose, then SaveSettings with its own
// values), then destroys the program, which ends the threads before the tables and logs they
// report to.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatcher.h"
#include "platform/icmp.h"
#include "probe/cluster.h"
#include "probe/csv_log.h"
#include "probe/online.h"
#include "probe/tables.h"
#include "probe/views.h"
#include "program/startup_services.h"
#include "settings/catalogue_choice.h"
#include "settings/program_settings.h"
#include "settings/settings_apply.h"
#include "settings/settings_file.h"

namespace tv {

struct TProgramOptions {
  std::string Folder;                    // the program folder: settings, catalogue, logs
  TProgramSettings* Settings = nullptr;  // required: the live values, which the workers read too
  IDispatcher* Dispatcher = nullptr;     // required: the main thread's queue
  IUserPrompt* Prompt = nullptr;         // required: questions and errors for the user
  IStartupServices* Services = nullptr;  // null: nothing
  TIcmpFactory Icmp;                     // empty: the real ICMP handle
  IResolver* Resolver = nullptr;         // null: the system resolver
  TOnlineFetch OnlineFetch;              // empty: the real HTTP GET
  std::function<TCatalogueSources(const std::string& folder)> Catalogues;  // empty: the program's
};

// The screen as the program sees it; every member may be null.
struct TProgramViews {
  IMainWindowHooks* Hooks = nullptr;  // series, axes, hop lists and the result callbacks
  IMessageView* Messages = nullptr;   // the overall page's message list
  IListView* Metrics = nullptr;       // the overall page's metric table
  IStatusPanels* Panels = nullptr;    // the status bar
};

class TProgram {
 public:
  TProgram(TProgramOptions options, TProgramViews views);
  // Ends every thread first under one time limit (the services' own workers with them), the log
  // writers under a longer one of their own (kLogCloseLimit) while they write what is queued,
  // then the logs, the poller and the tables; the services are disarmed last.
  ~TProgram();
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  // Start-up, in this order.
  const TSettingsApplication& LoadSettings();
  void CreateClusters();
  void OpenTables();
  void StartBackground();

  // Pages. A graph page follows exactly one cluster; the overall page any number.
  bool PageRunning(int page) const;
  int CheckedClusterCount(int page) const;
  // The first cluster shown on the page, or -1.
  int FollowedCluster(int page) const;
  // Starts the page's threads: every shown cluster on the overall page, the followed one on a
  // graph page (with its tracer unless route tracing is off for the page).
  void StartPage(int page);
  void StopPage(int page);
  // The user checks or unchecks a cluster on a page. A graph page never loses its cluster
  // (false: refused); checking another one there first hides the one it followed. Unchecking
  // the last cluster of the running overall page stops it; pageStopped tells.
  bool SetClusterShown(int page, int cluster, bool shown, bool* pageStopped = nullptr);
  void SetPageDelay(int page, int32_t ms);
  // The pages the automatic start starts, in order; empty when it is off.
  std::vector<int> AutoStartPages() const;
  // Clears the page's samples, statistics, tree lines and (overall page) tables, keeping a
  // running page sampling.
  void ResetStatistics(int page);
  // The same for one cluster on a page. With fewer than two clusters shown there the page is as
  // good as new: the overall tables are emptied and true tells the caller to reset the axes;
  // otherwise only the cluster's metric row goes (it comes back with its next full window).
  bool ResetClusterStatistics(int page, int cluster);
  // One cluster of the overall page shown or hidden by "Select all" or "Deselect all", its
  // thread started at the page's interval or stopped while the page runs; the page itself is
  // left running (the caller stops it when none is left).
  void SetOverallClusterShown(int cluster, bool shown);
  // A graph page's route tracing: on a running page the followed cluster's tracer and name
  // lookups start or stop at once, and stopping empties the hop list.
  void SetRouteTracing(int page, bool on);
  // Whether the tracer or the name lookups of a graph page run now.
  bool TracingRuns(int page) const;
  bool LookupsRun(int page) const;
  // A sample arrived or a page's statistics were reset, on the page on show: the metric table
  // (overall page) and the status text follow.
  void ShowResult(int clusterIndex, int page);
  // The sent and lost counters of the page on show.
  void ShowCounters(int clusterIndex, int page);
  // The third status panel's text of a page from its clusters' statistics.
  std::string PageStatusText(int page, int clusterIndex) const;
  // Tells every page's status panels again, in the language of the moment.
  void RetellStatusPanels(int activePage);

  // Options that act at once.
  void SetLoggingEnabled(bool on);
  void SetPageLogEnabled(int page, bool on);
  // The page's log file as stored and shown (its writer is told by whoever chose it).
  void SetLogFileName(int page, const std::string& path);
  void SetOnlinePolling(bool on);
  void SetLanguage(unsigned languageIndex);

  // Settings: the program's values with the window's own, as they would be saved now.
  TSettingsModel CaptureModel(const TWindowState& window) const;
  // The window closes: the time of use goes out (once, when allowed), before the settings are
  // saved.
  void ReportClose();
  // Writes the settings file; true when written.
  bool SaveSettings(const TWindowState& window);
  // For a window that was never on screen: the file keeps every value it holds, but for what the
  // user chose in a box of the start-up (a newer cluster list they took), which is written with
  // the stored values; true when written. Without such a choice the file is not touched.
  bool SaveStartUpChoices();
  bool Saved() const { return saved_; }

  const std::vector<std::unique_ptr<TCluster>>& Clusters() const { return clusters_; }
  TCluster* Cluster(int index) const;
  const TClusterList& ClusterList() const { return clusterList_; }
  // The catalogue entries with each page's shown flag as it is now.
  TClusterList CurrentClusterList() const;
  TMetricInfo* MetricInfo() const { return metricInfo_.get(); }
  TMessInfo* MessInfo() const { return messInfo_.get(); }
  TPanelsText* PanelsText() const { return panelsText_.get(); }
  TLog* Log(int page) const;
  const std::string& LogFile(int page) const { return logFiles_[size_t(page)]; }
  TOnline* Online() const { return online_.get(); }
  const std::string& Folder() const { return options_.Folder; }
  bool CenterOnShow() const { return application_.CenterOnShow; }
  const std::string& OnlineUrl() const { return onlineUrl_; }

 private:
  void StartClusterOnPage(TCluster& c, int page);
  void StopClusterOnPage(TCluster& c, int page);
  void CreateLogs();
  // A log's file failed, or takes lines again: the user is told, in the language of the moment.
  void TellLogNotice(const TLogNotice& notice);
  void QueueLogNotice(TLogNotice notice);
  bool SaveModel(const TSettingsModel& model);

  TProgramOptions options_;
  TProgramViews views_;
  TProgramSettings& settings_;
  IStartupServices ownServices_;
  IStartupServices* services_;
  std::string onlineUrl_;
  std::array<bool, kPageCount> running_{};
  bool saved_ = false;
  bool closeReported_ = false;

  std::unique_ptr<TPanelsText> panelsText_;
  std::unique_ptr<TMessInfo> messInfo_;
  std::unique_ptr<TMetricInfo> metricInfo_;
  std::unique_ptr<TOnline> online_;
  std::unique_ptr<TSettings> file_;  // the settings file
  TSettingsApplication application_;
  TClusterList clusterList_;  // as chosen at start; colours and names for the save
  std::vector<std::unique_ptr<TCluster>> clusters_;
  std::array<std::unique_ptr<TLog>, kPageCount> logs_;
  std::array<std::string, kPageCount> logFiles_;
  std::deque<TLogNotice> logNotices_;  // waiting for the box on screen to close
  // Per file: lines lost in turns that were folded out of the queue, for its next resumption.
  std::map<std::string, int64_t> untoldLostLines_;
  bool tellingLogNotices_ = false;
};

}  // namespace tv

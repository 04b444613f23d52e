#include "program/program.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

#include "platform/scoped_flag.h"
#include "probe/cluster_factory.h"
#include "program/status_texts.h"
#include "services/http_endpoints.h"
#include "settings/language.h"
#include "settings/program_settings.h"

namespace tv {

TProgram::TProgram(TProgramOptions options, TProgramViews views)
    : options_(std::move(options)), views_(views), settings_(*options_.Settings) {
  services_ = options_.Services ? options_.Services : &ownServices_;
  services_->Arm(LanguageIndex.load());
  IMainWindowHooks* hooks = views_.Hooks;
  panelsText_ =
      std::make_unique<TPanelsText>(views_.Panels, [hooks] { return hooks ? hooks->ActivePage() : 0; });
  messInfo_ = std::make_unique<TMessInfo>(views_.Messages, [this](int i) {
    return i >= 0 && i < int(clusters_.size()) ? clusters_[size_t(i)]->Name : std::string();
  });
  onlineUrl_ = ServiceUrl(TServiceEndpoint::Online, kOnlinePath);
  online_ =
      std::make_unique<TOnline>(*options_.Dispatcher, onlineUrl_, kOnlineInterval,
                                options_.OnlineFetch ? options_.OnlineFetch : TOnlineFetch(HttpOnlineFetch));
}

TProgram::~TProgram() {
  // Threads first: nothing may report into tables or views that are going away.
  for (auto& c : clusters_) {
    for (int p = 0; p < kPageCount; ++p) c->PingInfo[p]->OnLog = nullptr;
  }
  // Every worker is told to end at once, and they end within one time limit, not one limit per
  // owner: the services' workers too. The log writers write what is still queued on their way
  // out; the lines they hold would be lost with the process, so they are given a longer bound of
  // their own, counted from the same start, and only a file system that stalls past it costs
  // lines, which standard error then counts.
  const auto closing = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<TThreadLog>> writers;
  for (auto& log : logs_) {
    if (!log) continue;
    for (std::shared_ptr<TThreadLog>& writer : log->Writers()) {
      writer->SetFlushOnEnd(true);
      writers.push_back(std::move(writer));
    }
  }
  std::vector<std::shared_ptr<TWorkerThread>> workers;
  for (auto& c : clusters_) c->CollectWorkers(workers);
  if (online_) workers.push_back(online_->Thread());
  workers.insert(workers.end(), writers.begin(), writers.end());
  services_->BeginClose(closing + kWorkerJoinLimit, workers);
  for (const auto& w : workers) {
    if (w) w->Terminate();
  }
  std::erase_if(workers, [&](const std::shared_ptr<TWorkerThread>& w) {
    return std::find(writers.begin(), writers.end(), w) != writers.end();
  });
  JoinWorkers(workers, kWorkerJoinLimit, "main window");
  JoinLogWriters(writers, closing, kLogCloseLimit);
  clusters_.clear();
  for (auto& log : logs_) log.reset();
  online_.reset();
  metricInfo_.reset();
  messInfo_.reset();
  panelsText_.reset();
  services_->Disarm();
}

// ---------------------------------------------------------------------------------------------
// Start-up

const TSettingsApplication& TProgram::LoadSettings() {
  TSettingsModel defaults;
  defaults.Values = CaptureSettingsValues(settings_);
  defaults.Values.LanguageIndex = LanguageIndex.load();
  file_ = std::make_unique<TSettings>(Folder() + "/" + kSettingsFileName, defaults);
  file_->Load(*options_.Prompt, LanguageIndex.load());
  const TCatalogueSources sources =
      options_.Catalogues ? options_.Catalogues(Folder()) : ProgramCatalogueSources(Folder());
  // Values the file cannot give are validated per key; the rejected ones go to the error log.
  application_ = ReadSettingsForApply(*file_, sources, *options_.Prompt, settings_);
  for (const std::string& key : application_.Fallbacks) services_->LogFallback(key);
  clusterList_ = application_.Clusters.Clusters;
  return application_;
}

void TProgram::CreateClusters() {
  TProbeEnvironment env;
  env.Dispatcher = options_.Dispatcher;
  env.Hooks = views_.Hooks;
  env.Messages = messInfo_.get();
  env.Online = online_.get();
  env.Icmp = options_.Icmp;
  env.Resolver = options_.Resolver;
  env.Settings = &settings_;
  clusters_ = tv::CreateClusters(clusterList_, env);
  // Stored only now: the clusters took the smoothing window in effect before the file was read.
  StoreProbeParameters(application_.Model.Values, settings_);
}

void TProgram::OpenTables() {
  services_->SetLanguage(LanguageIndex.load());
  settings_.DebugMode = services_->SetDebugMode(settings_.DebugMode);
  // Only now, with the settings read, is it known whether the user allows statistics.
  services_->ReportStart(settings_.SendStatistics, LanguageIndex.load());
  metricInfo_ = std::make_unique<TMetricInfo>(
      views_.Metrics, settings_.SortField, int(clusters_.size()), [this](int i) {
        return i >= 0 && i < int(clusters_.size()) ? clusters_[size_t(i)]->Name : std::string();
      });
  CreateLogs();
}

void TProgram::StartBackground() {
  if (settings_.DownloadOnline && !onlineUrl_.empty()) online_->Start();
  if (settings_.AutoCheckUpdate) services_->StartUpdateCheck();
}

void TProgram::CreateLogs() {
  for (int p = 0; p < kPageCount; ++p) {
    logFiles_[size_t(p)] = ExpandLogFileName(settings_.Logs[size_t(p)].FileName, Folder());
    // The writers hold this handler only weakly and call it only through the dispatcher, on the
    // main thread, while the log (and so the program) exists.
    logs_[size_t(p)] = std::make_unique<TLog>(logFiles_[size_t(p)], kCsvLogHeader, options_.Dispatcher,
                                              [this](const TLogNotice& n) { TellLogNotice(n); });
    if (settings_.LoggingEnable && settings_.Logs[size_t(p)].Enable) logs_[size_t(p)]->Resume();
    TLog* log = logs_[size_t(p)].get();
    for (auto& c : clusters_) c->PingInfo[p]->OnLog = [log](const std::string& line) { log->Add(line); };
  }
}

namespace {

std::string LogNoticeText(const TLogNotice& n, unsigned language) {
  const bool russian = language == kLanguageRussian;
  switch (n.Kind) {
    case TLogNotice::TKind::Failed:
      return russian ? "Не удается записать CSV-лог \"" + n.FileName + "\": " + n.Reason +
                           ".\r\nЗапись продолжится сама, как только файл снова можно будет записать; "
                           "строки до этого момента будут потеряны."
                     : "The CSV log \"" + n.FileName + "\" cannot be written: " + n.Reason +
                           ".\r\nLogging goes on by itself as soon as the file can be written again; the "
                           "lines until then are lost.";
    case TLogNotice::TKind::Resumed:
      return russian ? "Запись CSV-лога \"" + n.FileName +
                           "\" возобновлена. Потеряно строк, пока файл нельзя было записать: " +
                           std::to_string(n.LostLines) + "."
                     : "Logging to the CSV log \"" + n.FileName +
                           "\" has resumed. Lines lost while the file could not be written: " +
                           std::to_string(n.LostLines) + ".";
  }
  return {};
}

}  // namespace

void TProgram::QueueLogNotice(TLogNotice notice) {
  // While a box is open a file may fail and recover any number of times. What waits for the next
  // box is its story in short, at most a failure and the resumption after it, so that neither the
  // queue nor the box grows with the turns. A turn folded away leaves its lost lines to the file's
  // next resumption, whenever that comes: a failure's box never tells them.
  if (notice.Kind == TLogNotice::TKind::Resumed) {
    if (auto untold = untoldLostLines_.find(notice.FileName); untold != untoldLostLines_.end()) {
      notice.LostLines += untold->second;
      untoldLostLines_.erase(untold);
    }
  }
  auto last = std::find_if(logNotices_.rbegin(), logNotices_.rend(),
                           [&](const TLogNotice& n) { return n.FileName == notice.FileName; });
  if (last == logNotices_.rend()) {
    logNotices_.push_back(std::move(notice));
    return;
  }
  if (last->Kind == notice.Kind) {
    last->LostLines += notice.LostLines;
    return;
  }
  if (notice.Kind == TLogNotice::TKind::Failed) {
    auto failed = std::find_if(std::next(last), logNotices_.rend(), [&](const TLogNotice& n) {
      return n.FileName == notice.FileName && n.Kind == TLogNotice::TKind::Failed;
    });
    if (failed != logNotices_.rend()) {
      // Failed, resumed, failed again: still failed.
      untoldLostLines_[notice.FileName] += last->LostLines;
      logNotices_.erase(std::next(last).base());
      return;
    }
  }
  logNotices_.push_back(std::move(notice));
}

void TProgram::TellLogNotice(const TLogNotice& notice) {
  QueueLogNotice(notice);
  // A box on screen runs its own event loop, which brings further notices here; they go together
  // in the next box, so a full disk under several logs does not stack a box for each.
  if (tellingLogNotices_) return;
  const TScopedFlag telling(tellingLogNotices_);
  while (!logNotices_.empty()) {
    const TLogNotice::TKind kind = logNotices_.front().Kind;
    std::string text;
    while (!logNotices_.empty() && logNotices_.front().Kind == kind) {
      if (!text.empty()) text += "\r\n\r\n";
      // In the language of the moment the box opens.
      text += LogNoticeText(logNotices_.front(), LanguageIndex.load());
      logNotices_.pop_front();
    }
    // A failure needs the user (a full disk, a folder they cannot write); the resumption only
    // closes the story, with what is missing from the file.
    if (kind == TLogNotice::TKind::Failed)
      options_.Prompt->Error(text);
    else
      options_.Prompt->Inform(text);
  }
}

// ---------------------------------------------------------------------------------------------
// Pages

bool TProgram::PageRunning(int page) const {
  return page >= 0 && page < kPageCount && running_[size_t(page)];
}

int TProgram::CheckedClusterCount(int page) const {
  if (page < 0 || page >= kPageCount) return 0;
  int n = 0;
  for (const auto& c : clusters_) n += c->Series[page].Visible ? 1 : 0;
  return n;
}

int TProgram::FollowedCluster(int page) const {
  if (page < 0 || page >= kPageCount) return -1;
  for (const auto& c : clusters_) {
    if (c->Series[page].Visible) return c->Index;
  }
  return -1;
}

TCluster* TProgram::Cluster(int index) const {
  return index >= 0 && index < int(clusters_.size()) ? clusters_[size_t(index)].get() : nullptr;
}

TLog* TProgram::Log(int page) const {
  return page >= 0 && page < kPageCount ? logs_[size_t(page)].get() : nullptr;
}

void TProgram::StartClusterOnPage(TCluster& c, int page) {
  c.PingThreads[page]->Interval = settings_.Delays[size_t(page)].load();
  c.PingThreads[page]->Start();
  if (page > 0 && settings_.TracerListEnable[size_t(page)]) {
    c.Tracers[page]->Interval = settings_.Delays[size_t(page)].load();
    c.Tracers[page]->Start();
    c.DnsThreads[page]->Restart();
  }
}

void TProgram::StopClusterOnPage(TCluster& c, int page) {
  c.PingThreads[page]->Stop();
  if (page > 0) {
    if (!c.Tracers[page]->IsSuspended()) c.Tracers[page]->Stop();
    if (!c.DnsThreads[page]->IsSuspended()) c.DnsThreads[page]->Stop();
  }
}

void TProgram::StartPage(int page) {
  if (page < 0 || page >= kPageCount || running_[size_t(page)]) return;
  for (auto& c : clusters_) {
    if (!c->Series[page].Visible) continue;
    StartClusterOnPage(*c, page);
    if (page > 0 && settings_.TracerListEnable[size_t(page)]) break;
  }
  running_[size_t(page)] = true;
}

void TProgram::StopPage(int page) {
  if (page < 0 || page >= kPageCount || !running_[size_t(page)]) return;
  for (auto& c : clusters_) {
    if (!c->Series[page].Visible) continue;
    StopClusterOnPage(*c, page);
    if (page > 0) break;  // a graph page follows one cluster
  }
  running_[size_t(page)] = false;
}

bool TProgram::SetClusterShown(int page, int cluster, bool shown, bool* pageStopped) {
  if (pageStopped) *pageStopped = false;
  TCluster* c = Cluster(cluster);
  if (!c || page < 0 || page >= kPageCount) return false;
  if (page > 0) {
    // A graph page is never left without its cluster.
    if (!shown) return false;
    for (auto& other : clusters_) {
      if (other.get() == c || !other->Series[page].Visible) continue;
      if (running_[size_t(page)]) StopClusterOnPage(*other, page);
      other->Series[page].SetVisible(false);
    }
  }
  c->Series[page].SetVisible(shown);
  if (page == 0) {
    if (running_[0]) {
      if (shown) {
        c->PingThreads[0]->Interval = settings_.Delays[0].load();
        c->PingThreads[0]->Start();
      } else {
        c->PingThreads[0]->Stop();
      }
      if (CheckedClusterCount(0) == 0) {
        StopPage(0);
        if (pageStopped) *pageStopped = true;
      }
    }
  } else if (running_[size_t(page)]) {
    StartClusterOnPage(*c, page);
  } else if (IListView* hops = views_.Hooks ? views_.Hooks->PageTracerList(page) : nullptr) {
    hops->Clear();
  }
  return true;
}

void TProgram::SetPageDelay(int page, int32_t ms) {
  if (page < 0 || page >= kPageCount) return;
  settings_.Delays[size_t(page)] = ms;
  for (auto& c : clusters_) {
    if (!c->Series[page].Visible) continue;
    c->PingThreads[page]->Interval = ms;
    if (page > 0) c->Tracers[page]->Interval = ms;
  }
}

std::vector<int> TProgram::AutoStartPages() const {
  std::vector<int> pages;
  if (!settings_.AutoStartEnable) return pages;
  for (int p = 0; p < kPageCount; ++p) {
    if (settings_.AutoStartPlotters[size_t(p)]) pages.push_back(p);
  }
  return pages;
}

namespace {

// A running probe stays running: a reset empties what it gathered, not whether it runs.
void ClearPingStatistics(TCluster& c, int p) {
  const bool running = c.Series[p].Visible && !c.PingThreads[p]->IsSuspended();
  if (running) c.PingThreads[p]->Stop();
  c.Series[p].Clear();
  c.PingInfo[p]->Reset();
  c.ClearTreeNode(p);
  if (running) c.PingThreads[p]->Start();
}

// The name lookups are held while the hop list empties, so none lands on a hop that is gone.
void RestartRoute(TCluster& c, int p) {
  c.Tracers[p]->Restart();
  if (c.DnsThreads[p]->IsSuspended()) {
    c.HopLists[p]->Clear();
  } else {
    c.DnsThreads[p]->Stop();
    c.HopLists[p]->Clear();
    c.DnsThreads[p]->Restart();
  }
}

}  // namespace

void TProgram::ResetStatistics(int p) {
  if (p < 0 || p >= kPageCount) return;
  for (auto& c : clusters_) ClearPingStatistics(*c, p);
  if (p == 0) {
    if (metricInfo_) metricInfo_->Clear();
    if (messInfo_) messInfo_->Clear();
  } else {
    for (auto& c : clusters_) RestartRoute(*c, p);
  }
}

bool TProgram::ResetClusterStatistics(int p, int cluster) {
  TCluster* c = Cluster(cluster);
  if (!c || p < 0 || p >= kPageCount) return false;
  ClearPingStatistics(*c, p);
  const bool alone = CheckedClusterCount(p) < 2;
  if (p == 0) {
    if (alone) {
      if (metricInfo_) metricInfo_->Clear();
      if (messInfo_) messInfo_->Clear();
    } else if (metricInfo_) {
      metricInfo_->Remove(cluster);
    }
  } else {
    RestartRoute(*c, p);
  }
  return alone;
}

void TProgram::SetOverallClusterShown(int cluster, bool shown) {
  TCluster* c = Cluster(cluster);
  if (!c) return;
  c->Series[0].SetVisible(shown);
  if (!running_[0]) return;
  // Only a suspended thread is started and only a running one stopped.
  if (shown && c->PingThreads[0]->IsSuspended()) {
    c->PingThreads[0]->Interval = settings_.Delays[0].load();
    c->PingThreads[0]->Start();
  } else if (!shown && !c->PingThreads[0]->IsSuspended()) {
    c->PingThreads[0]->Stop();
  }
}

void TProgram::SetRouteTracing(int p, bool on) {
  if (p < 1 || p >= kPageCount) return;
  settings_.TracerListEnable[size_t(p)] = on;
  if (!running_[size_t(p)]) return;
  TCluster* c = Cluster(FollowedCluster(p));
  if (!c) return;
  if (on) {
    if (c->Tracers[p]->IsSuspended()) {
      c->Tracers[p]->Interval = settings_.Delays[size_t(p)].load();
      c->Tracers[p]->Start();
    }
    if (c->DnsThreads[p]->IsSuspended()) c->DnsThreads[p]->Restart();
  } else {
    if (!c->Tracers[p]->IsSuspended()) c->Tracers[p]->Stop();
    if (!c->DnsThreads[p]->IsSuspended()) c->DnsThreads[p]->Stop();
    if (IListView* hops = views_.Hooks ? views_.Hooks->PageTracerList(p) : nullptr) hops->Clear();
  }
}

bool TProgram::TracingRuns(int p) const {
  const TCluster* c = Cluster(FollowedCluster(p));
  return p >= 1 && p < kPageCount && running_[size_t(p)] && c && !c->Tracers[p]->IsSuspended();
}

bool TProgram::LookupsRun(int p) const {
  const TCluster* c = Cluster(FollowedCluster(p));
  return p >= 1 && p < kPageCount && running_[size_t(p)] && c && !c->DnsThreads[p]->IsSuspended();
}

void TProgram::ShowResult(int clusterIndex, int page) {
  const TCluster* cluster = Cluster(clusterIndex);
  if (!cluster || page < 0 || page >= kPageCount) return;
  if (page == 0 && metricInfo_) {
    const int window = cluster->PingInfo[0]->WindowLength();
    if (views_.Metrics) views_.Metrics->BeginUpdate();
    for (auto& c : clusters_) {
      const TPingInfo& info = *c->PingInfo[0];
      if (c->Series[0].Visible) {
        if (info.Sent - info.Lost > window) {
          metricInfo_->Update(c->Index, info.Online, info.Average, info.Uniformity, info.Density);
        } else {
          metricInfo_->Show(c->Index);
        }
      } else if (metricInfo_->IsShown(c->Index)) {
        metricInfo_->Hide(c->Index);
      }
    }
    if (views_.Metrics) views_.Metrics->EndUpdate();
  }
  panelsText_->SetText(2, PageStatusText(page, clusterIndex));
}

void TProgram::ShowCounters(int clusterIndex, int page) {
  if (page < 0 || page >= kPageCount) return;
  int sent = 0;
  int lost = 0;
  if (page == 0) {
    for (auto& c : clusters_) {
      if (!c->Series[0].Visible) continue;
      sent += c->PingInfo[0]->Sent;
      lost += c->PingInfo[0]->Lost;
    }
  } else if (const TCluster* c = Cluster(clusterIndex)) {
    sent = c->PingInfo[page]->Sent;
    lost = c->PingInfo[page]->Lost;
  }
  panelsText_->SetText(0, std::to_string(sent));
  panelsText_->SetText(1, std::to_string(lost));
}

std::string TProgram::PageStatusText(int page, int clusterIndex) const {
  if (page > 0) {
    const TCluster* cluster = Cluster(clusterIndex);
    if (!cluster) return {};
    const TPingInfo& info = *cluster->PingInfo[page];
    return GraphStatusText({cluster->Name, info.Sent - info.Lost, info.WindowLength(), info.Average,
                            info.Uniformity, info.Density, info.Online});
  }
  std::vector<TOverallEntry> entries;
  entries.reserve(clusters_.size());
  const TCluster* reporting = Cluster(clusterIndex);
  int window = reporting ? reporting->PingInfo[0]->WindowLength() : -1;
  for (auto& c : clusters_) {
    if (!c->Series[0].Visible) continue;
    const TPingInfo& info = *c->PingInfo[0];
    if (window < 0) window = info.WindowLength();
    entries.push_back({c->Name, info.Sent - info.Lost, info.Average});
  }
  return OverallStatusText(entries, std::max(window, 0));
}

void TProgram::RetellStatusPanels(int activePage) {
  if (!panelsText_) return;
  for (int p = 0; p < kPageCount; ++p) {
    // Only pages that have shown a result have a text to tell again.
    if (panelsText_->RawText(p, 2).empty()) continue;
    panelsText_->SetPageText(p, 2, PageStatusText(p, FollowedCluster(p)));
  }
  if (activePage >= 0 && activePage < kPageCount) panelsText_->Show(activePage);
}

// ---------------------------------------------------------------------------------------------
// Options

void TProgram::SetLoggingEnabled(bool on) {
  settings_.LoggingEnable = on;
  for (int p = 0; p < kPageCount; ++p) {
    if (!logs_[size_t(p)]) continue;
    if (on && settings_.Logs[size_t(p)].Enable)
      logs_[size_t(p)]->Resume();
    else
      logs_[size_t(p)]->Suspend();
  }
}

void TProgram::SetPageLogEnabled(int p, bool on) {
  if (p < 0 || p >= kPageCount) return;
  settings_.Logs[size_t(p)].Enable = on;
  if (!logs_[size_t(p)]) return;
  if (on && settings_.LoggingEnable)
    logs_[size_t(p)]->Resume();
  else
    logs_[size_t(p)]->Suspend();
}

void TProgram::SetLogFileName(int p, const std::string& path) {
  if (p < 0 || p >= kPageCount) return;
  settings_.Logs[size_t(p)].FileName = path;
  logFiles_[size_t(p)] = path;
}

void TProgram::SetOnlinePolling(bool on) {
  settings_.DownloadOnline = on;
  // As at start-up: without an address for the service there is nothing to poll.
  if (on && !onlineUrl_.empty())
    online_->Start();
  else
    online_->Stop();
}

void TProgram::SetLanguage(unsigned languageIndex) {
  LanguageIndex = uint16_t(languageIndex);
  services_->SetLanguage(languageIndex);
}

// ---------------------------------------------------------------------------------------------
// Settings

TSettingsModel TProgram::CaptureModel(const TWindowState& window) const {
  TSettingsModel m;
  m.Window = window;
  m.Values = CaptureSettingsValues(settings_);
  m.Values.LanguageIndex = LanguageIndex.load();
  return m;
}

TClusterList TProgram::CurrentClusterList() const {
  TClusterList list = clusterList_;
  for (size_t i = 0; i < list.size() && i < clusters_.size(); ++i) {
    for (int p = 0; p < kPageCount; ++p) list[i].Visible[size_t(p)] = clusters_[i]->Series[p].Visible;
  }
  return list;
}

void TProgram::ReportClose() {
  if (closeReported_) return;
  closeReported_ = true;
  services_->ReportClose(settings_.SendStatistics);
}

bool TProgram::SaveSettings(const TWindowState& window) { return SaveModel(CaptureModel(window)); }

bool TProgram::SaveStartUpChoices() {
  const TClusterChoice& clusters = application_.Clusters;
  if (!clusters.Offered || clusters.Source == TClusterSource::Settings) {
    saved_ = true;
    return false;
  }
  return SaveModel(application_.Model);
}

bool TProgram::SaveModel(const TSettingsModel& model) {
  if (!file_) return false;
  const TSaveResult r = file_->Save(model, settings_.ClustersDate, CurrentClusterList());
  if (!r.Written && !r.Error.empty()) {
    services_->LogFallback("save: " + r.Error);
    // The user is told once, at the save that failed: the next start would otherwise silently
    // come up with the settings before this run.
    const bool russian = LanguageIndex.load() == kLanguageRussian;
    options_.Prompt->Error(
        (russian ? "Не удалось сохранить настройки: " : "The settings could not be saved: ") + r.Error);
  }
  saved_ = true;
  return r.Written;
}

}  // namespace tv

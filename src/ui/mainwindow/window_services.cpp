/*
 * Ties the main window's background services to its life: startup error reporting and debug mode
 * through errors_, usage analytics and the web update check. Status-bar panel 2 serves as the
 * debug progress display. Arm comes first; it starts the usage clock and gives errors_ accessors
 * for that panel. The report calls and StartUpdateCheck create their service on first need and
 * keep it. At shutdown BeginClose drains analytics and adds the update worker to the caller's
 * list. Disarm, also run by the destructor, finishes analytics by the close deadline and drops the
 * other services.
 */
#include "ui/mainwindow/window_services.h"

#include <algorithm>

#include "services/systeminfo.h"
#include "ui/status_bar_pro.h"
#include "ui/ui_text.h"

namespace tv {

namespace {

// The panel that shows the debug mode's download progress.
constexpr int kProgressPanel = 2;

}  // namespace

TWindowServices::TWindowServices(QWidget* window, TStatusBarPro* statusBar, std::string programPath,
                                 TUpdateOfferPresenter::TOpenUrl openUrl)
    : window_(window),
      statusBar_(statusBar),
      programPath_(std::move(programPath)),
      errors_(programPath_),
      presenter_(window, std::move(openUrl)) {}

TWindowServices::~TWindowServices() { Disarm(); }

void TWindowServices::Arm(unsigned languageIndex) {
  languageIndex_ = languageIndex;
  started_ = std::chrono::steady_clock::now();
  // The lambdas capture this, so errors_ must be disarmed before this object goes; the destructor
  // does that through Disarm.
  errors_.Arm(
      languageIndex, window_, [this] { return PanelText(); },
      [this](const std::string& text) { SetPanelText(text); });
}

bool TWindowServices::ReportStartupError(const TCaughtError& error) {
  return errors_.ReportStartupError(error);
}

bool TWindowServices::SetDebugMode(bool wanted) { return errors_.SetDebugMode(wanted); }

void TWindowServices::SetLanguage(unsigned languageIndex) {
  languageIndex_ = languageIndex;
  errors_.SetLanguage(languageIndex);
}

void TWindowServices::CreateAnalytics() {
  // Only one analytics client is made. Later calls reuse it, with the language known when it was
  // first created.
  if (analytics_) return;
  analytics_ = std::make_unique<TUsageAnalytics>(
      dispatcher_, BuildAnalyticsSettings(kAnalyticsTrackingId, GetClientId(), ApplicationTitle(),
                                          GetFileVersionText(programPath_), kAnalyticsBuild, GetOSName(),
                                          AnalyticsLanguageCode(languageIndex_)));
}

void TWindowServices::ReportStart(bool sendStatistics, unsigned languageIndex) {
  languageIndex_ = languageIndex;
  if (!sendStatistics) return;
  CreateAnalytics();
  analytics_->SendEvent("Application", "Run", GetOSName(), -1);
  analytics_->SendScreenView("MainWindow");
}

void TWindowServices::StartUpdateCheck() {
  // At most one update check runs per object. When no update site is set, webUpdate_ stays null,
  // so a later call tries again.
  if (webUpdate_) return;
  TWebUpdateSettings settings = MainWindowUpdateSettings(uint16_t(languageIndex_));
  // Without an update site there is nobody to ask.
  if (settings.BaseUrl.empty()) return;
  webUpdate_ = std::make_unique<TWebUpdate>(dispatcher_, presenter_, std::move(settings));
}

void TWindowServices::ReportClose(bool sendStatistics) {
  if (!sendStatistics) return;
  // Statistics allowed only during the run: the client comes now, the time still counts from
  // the start.
  CreateAnalytics();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_)
          .count();
  // The time is clamped to an unsigned 32-bit count of milliseconds, which is about 49.7 days at
  // most.
  const auto elapsed = static_cast<uint32_t>(std::clamp<long long>(ms, 0, 0xFFFFFFFFLL));
  analytics_->SendTiming("Application", "TimeOfUse", elapsed, "");
}

void TWindowServices::BeginClose(std::chrono::steady_clock::time_point deadline,
                                 std::vector<std::shared_ptr<TWorkerThread>>& workers) {
  closeDeadline_ = deadline;
  // The hits still queued go out while the program's threads end.
  if (analytics_) analytics_->Drain();
  // The update worker joins the caller's list, so it is waited on along with the program's own
  // threads.
  if (webUpdate_ && webUpdate_->Worker()) workers.push_back(webUpdate_->Worker());
}

void TWindowServices::Disarm() {
  if (analytics_) {
    // Without a deadline from BeginClose, Finish is given now plus kDrainLimit.
    analytics_->Finish(
        closeDeadline_.value_or(std::chrono::steady_clock::now() + TUsageAnalytics::kDrainLimit));
    analytics_.reset();
  }
  errors_.Disarm();
  webUpdate_.reset();
}

std::string TWindowServices::PanelText() const {
  // Returns an empty text when there is no status bar or it has fewer than three panels.
  if (!statusBar_ || statusBar_->Panels().Count() <= kProgressPanel) return {};
  return statusBar_->Panels()[kProgressPanel].Text().toStdString();
}

void TWindowServices::SetPanelText(const std::string& text) {
  if (!statusBar_ || statusBar_->Panels().Count() <= kProgressPanel) return;
  statusBar_->Panels()[kProgressPanel].SetText(QString::fromStdString(text));
}

}  // namespace tv

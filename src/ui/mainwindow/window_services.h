#pragma once
// The start-up services of the program as the main window runs them: the error handler with its
// debug mode, the usage statistics and the update check. The program object calls them at their
// place in its start-up and closing (program/startup_services.h).
//
// The error handler is armed first and disarmed last, after every thread has ended and before
// the widgets go. The statistics client exists only while the user allows statistics; the
// update checker only when the check is on and an update site is set. Main thread only.

#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "program/startup_services.h"
#include "services/analytics.h"
#include "services/webupdate.h"
#include "ui/error_app.h"
#include "ui/qt_dispatcher.h"
#include "ui/update_offer_presenter.h"

class QWidget;

namespace tv {

class TStatusBarPro;

class TWindowServices final : public IStartupServices {
 public:
  // programPath: the program's full path; the error log is programPath + "_debug.log" and the
  // debug-information library is looked for beside it. statusBar: panel 2 shows the debug
  // mode's download progress. openUrl: where an accepted update offer opens its address.
  TWindowServices(QWidget* window, TStatusBarPro* statusBar, std::string programPath,
                  TUpdateOfferPresenter::TOpenUrl openUrl);
  ~TWindowServices() override;
  TWindowServices(const TWindowServices&) = delete;
  TWindowServices& operator=(const TWindowServices&) = delete;

  void Arm(unsigned languageIndex) override;
  bool ReportStartupError(const TCaughtError& error) override;
  bool FinishStartUp() override { return errors_.FinishStartUp(); }
  bool SetDebugMode(bool wanted) override;
  void SetLanguage(unsigned languageIndex) override;
  void ReportStart(bool sendStatistics, unsigned languageIndex) override;
  void StartUpdateCheck() override;
  void ReportClose(bool sendStatistics) override;
  void BeginClose(std::chrono::steady_clock::time_point deadline,
                  std::vector<std::shared_ptr<TWorkerThread>>& workers) override;
  void Disarm() override;

  TErrorHandler* ErrorHandler() const { return errors_.Handler(); }
  TUsageAnalytics* Analytics() const { return analytics_.get(); }
  TWebUpdate* WebUpdate() const { return webUpdate_.get(); }

 private:
  void CreateAnalytics();
  std::string PanelText() const;
  void SetPanelText(const std::string& text);

  QPointer<QWidget> window_;
  QPointer<TStatusBarPro> statusBar_;
  const std::string programPath_;
  TQtDispatcher dispatcher_;
  TErrorHandlerHost errors_;
  TUpdateOfferPresenter presenter_;
  unsigned languageIndex_ = 1;
  // The run's start, from which the time of use is counted, whenever the client is made.
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::unique_ptr<TUsageAnalytics> analytics_;
  std::unique_ptr<TWebUpdate> webUpdate_;
  std::optional<std::chrono::steady_clock::time_point> closeDeadline_;
};

}  // namespace tv

// The Options page's reactions (logs, probe parameters, option boxes, debug mode), the axis
// scale dialogs and the interfaces the page's lists and the dialogs work through.
#include <QAction>
#include <QCheckBox>
#include <QPushButton>

#include "settings/language.h"
#include "ui/file_dialogs.h"
#include "ui/mainwindow/main_window.h"
#include "ui/mainwindow/page_rules.h"
#include "ui/mainwindow/window_services.h"
#include "ui/ui_text.h"
#include "ui/x_scale_settings.h"
#include "ui/y_scale_settings.h"

namespace tv {

// ---------------------------------------------------------------------------------------------
// Bindings

int TWindowScalePages::ActivePage() const { return std::clamp(main_.ActivePage(), 0, kPageCount - 1); }
// The page is clamped into 0..kPageCount-1, so an out-of-range page reads the first or last page's
// entry instead of indexing past the settings arrays.
TUserXScale TWindowScalePages::UserXScale(int page) const {
  const size_t p = size_t(std::clamp(page, 0, kPageCount - 1));
  return {ProgramSettings.UserXScaleAbbr[p], ProgramSettings.UserXScaleInterval[p]};
}
void TWindowScalePages::SetUserXScale(int page, const TUserXScale& scale) {
  const size_t p = size_t(std::clamp(page, 0, kPageCount - 1));
  // Abbr is clamped to 0..2 before it is narrowed to a byte, so Abbr 7 is stored as 2. The
  // interval is stored unchanged; XSpanSeconds bounds it when the span is turned into seconds.
  ProgramSettings.UserXScaleAbbr[p] = uint8_t(std::clamp(scale.Abbr, 0, 2));
  ProgramSettings.UserXScaleInterval[p] = scale.Interval;
}
// A negative span index marks the user-defined span. ApplyCustomXSpan selects it by storing -1 for
// the active page through SetXSpan, which also widens the bottom axis.
bool TWindowScalePages::IsCustomXSpan(int page) const { return main_.XSpanIndex(page) < 0; }
void TWindowScalePages::ApplyCustomXSpan() { main_.SetXSpan(-1); }
int TWindowScalePages::YFixedMax(int page) const { return main_.YFixedMax(page); }
// Only the stored value changes here. The left axis takes it when ApplyFixedY switches the active
// page to the fixed scale, or when a page is started or reset.
void TWindowScalePages::SetYFixedMax(int page, int maximum) {
  ProgramSettings.UserYScaleInterval[size_t(std::clamp(page, 0, kPageCount - 1))] = maximum;
}
bool TWindowScalePages::IsYAutoScale(int page) const { return main_.IsYAutoScale(page); }
void TWindowScalePages::ApplyFixedY() { main_.SetYAutoScale(false); }

// Each parameter is read with load() from the shared settings. A value outside the listed cases
// yields 0.
int TLiveProbeParameters::Value(TProbeParameter p) const {
  switch (p) {
    case TProbeParameter::PingTimeout:
      return settings_.PingTimeout.load();
    case TProbeParameter::PingTtl:
      return settings_.PingTtl.load();
    case TProbeParameter::PingAverageSmoothingWindow:
      return settings_.PingAverageSmoothingWindow.load();
    case TProbeParameter::TracingTimeout:
      return settings_.TracingTimeout.load();
    case TProbeParameter::TracingTtl:
      return settings_.TracingTtl.load();
    case TProbeParameter::TracingAttemptCount:
      return settings_.TracingAttemptCount.load();
    case TProbeParameter::TracingBadRouteMax:
      return settings_.TracingBadRouteMax.load();
  }
  return 0;
}

void TLiveProbeParameters::SetValue(TProbeParameter p, int value) {
  // The grid clamps to each row's range, so the TTLs fit their byte.
  switch (p) {
    case TProbeParameter::PingTimeout:
      settings_.PingTimeout = value;
      break;
    case TProbeParameter::PingTtl:
      // Without the clamp, the narrowing cast would wrap: 256 would become 0. The other parameters
      // are stored unchanged.
      settings_.PingTtl = uint8_t(std::clamp(value, 1, 255));
      break;
    case TProbeParameter::PingAverageSmoothingWindow:
      settings_.PingAverageSmoothingWindow = value;
      break;
    case TProbeParameter::TracingTimeout:
      settings_.TracingTimeout = value;
      break;
    case TProbeParameter::TracingTtl:
      settings_.TracingTtl = uint8_t(std::clamp(value, 1, 255));
      break;
    case TProbeParameter::TracingAttemptCount:
      settings_.TracingAttemptCount = value;
      break;
    case TProbeParameter::TracingBadRouteMax:
      settings_.TracingBadRouteMax = value;
      break;
  }
}

bool TWindowLogPages::LoggingEnabled() const { return ProgramSettings.LoggingEnable; }
void TWindowLogPages::SetLoggingEnabled(bool on) { ProgramSettings.LoggingEnable = on; }
// An out-of-range page reads as disabled, and a write to it is ignored. The global LoggingEnable
// switch is kept apart from these per-page flags.
bool TWindowLogPages::PageLogEnabled(int page) const {
  return page >= 0 && page < kPageCount && ProgramSettings.Logs[size_t(page)].Enable;
}
void TWindowLogPages::SetPageLogEnabled(int page, bool on) {
  if (page >= 0 && page < kPageCount) ProgramSettings.Logs[size_t(page)].Enable = on;
}
QString TWindowLogPages::PageLogFile(int page) const {
  // The lists are built before the program exists; they are filled again once it does.
  if (!main_.HasProgram() || page < 0 || page >= kPageCount) return {};
  return QString::fromStdString(main_.Program().LogFile(page));
}
// Before the program exists, the new name is dropped rather than kept. PageLogFile also returns an
// empty string until then.
void TWindowLogPages::SetPageLogFile(int page, const QString& path) {
  if (main_.HasProgram()) main_.Program().SetLogFileName(page, path.toStdString());
}
// This returns null until the program exists, so callers must check the result before writing.
TLog* TWindowLogPages::Writer(int page) { return main_.HasProgram() ? main_.Log(page) : nullptr; }

// ---------------------------------------------------------------------------------------------
// Options page

void TMain::WireOptionsPage() {
  connect(cbLog_, &QCheckBox::clicked, this, [this](bool on) { lvLog_->SetLogging(on); });
  // UpdateOptionActions finds this action by its object name "aPath", so the name must stay the
  // same. The button only triggers the action and copies its enabled state.
  QAction* aPath = NewAction("aPath");
  connect(aPath, &QAction::triggered, this, [this] { ChooseLogFile(); });
  connect(bLogFile_, &QPushButton::clicked, aPath, &QAction::trigger);
  lvLog_->OnOpenFolder = [this](const QString& folder) { shell_->OpenFolder(folder); };
  lvLog_->WrapHint = [](const QString& s) { return WrapHint(s); };
  lvOptions_->WrapHint = [](const QString& s) { return WrapHint(s); };
}

// The list passes in its current path and receives the chosen one. A cancelled dialog returns
// nullopt, and the list's ChooseFile result is passed back unchanged.
bool TMain::ChooseLogFile() {
  return lvLog_->ChooseFile([this](const QString& current) -> std::optional<QString> {
    TW7SaveFileDialog dialog(this, options_.SaveChooser);
    dialog.Filter = TLogList::FileFilter().toStdString();
    dialog.FileName = current.toStdString();
    dialog.DefaultExt = "csv";
    if (!dialog.Execute()) return std::nullopt;
    return QString::fromStdString(dialog.FileName);
  });
}

void TMain::SetDebugMode(bool on) {
  // The error handler may refuse; the box and the caption show what is in effect.
  ProgramSettings.DebugMode = services_->SetDebugMode(on);
  {
    // Blocking signals keeps this programmatic check from being reported as a user toggle. The
    // same applies to the option box below.
    QSignalBlocker block(aTestMode_);
    aTestMode_->setChecked(ProgramSettings.DebugMode);
  }
  {
    QSignalBlocker block(cbTestMode_);
    cbTestMode_->setChecked(ProgramSettings.DebugMode);
  }
  ShowCaption();
}

void TMain::ShowCaption() {
  QString caption = QString::fromStdString(ApplicationTitle());
  // In debug mode, the localized debug-mode text is appended in brackets after the application
  // title.
  if (ProgramSettings.DebugMode)
    caption += QStringLiteral(" [") + QUtf8(Msg(TMsg::DebugMode)) + QStringLiteral("]");
  setWindowTitle(caption);
}

void TMain::UpdateOptionActions() {
  // These four actions are enabled unconditionally. Only the test-mode action's checked state is
  // synced, again with its signals blocked.
  for (QAction* a : {aAutoCheckUpdate_, aSendStatistics_, aGetServerOnline_, aTestMode_}) {
    a->setEnabled(true);
  }
  {
    QSignalBlocker block(aTestMode_);
    aTestMode_->setChecked(ProgramSettings.DebugMode);
  }
  // Each page's auto-run entries, in the menu and on the page, are usable only while the master
  // auto-run box is checked.
  for (int p = 0; p < kPageCount; ++p) {
    aAutoRun_[size_t(p)]->setEnabled(cbAutoRun_->isChecked());
    cbAutoRunPage_[size_t(p)]->setEnabled(cbAutoRun_->isChecked());
  }
  if (QAction* aPath = findChild<QAction*>(QStringLiteral("aPath"), Qt::FindDirectChildrenOnly)) {
    // The path can be chosen only while logging is on and the list allows it. The button mirrors
    // the action's state.
    aPath->setEnabled(cbLog_->isChecked() && lvLog_->CanChooseFile());
    bLogFile_->setEnabled(aPath->isEnabled());
  }
}

// ---------------------------------------------------------------------------------------------
// Axis scale dialogs

int TMain::ExecXScaleDialog() { return ExecXScaleSettings(scalePages_, LanguageIndex.load(), this); }
// Both dialogs work through scalePages_ and get the current language index.
int TMain::ExecYScaleDialog() { return ExecYScaleSettings(scalePages_, LanguageIndex.load(), this); }

}  // namespace tv

#pragma once
// The update check: asks the update site whether a newer build exists and, if so, offers it in
// the interface language. Accepting opens the download address in the browser and closes the
// program.
//
// TWebUpdate starts a worker (TThreadWebUpdate) a quarter of a second after its creation; the
// worker fetches the version file and, for a newer build, the change list, and shows the result
// on the main thread through the dispatcher. What is shown, and how, goes through
// IUpdatePresenter: message boxes and the browser in the program (ui/update_offer_presenter.h),
// a script in tests. Destroying the checker cancels the worker's transfer and discards its
// result; the worker keeps its own share of everything it uses.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_client.h"
#include "platform/worker.h"

namespace tv {

// What the update check asks of the desktop. Every call comes on the main thread.
class IUpdatePresenter {
 public:
  virtual ~IUpdatePresenter() = default;
  // The caption when none is given: the application's name, else its title.
  virtual std::string DefaultCaption() = 0;
  // An information box.
  virtual void Inform(const std::string& caption, const std::string& text) = 0;
  // A Yes/No question box; true for Yes.
  virtual bool Ask(const std::string& caption, const std::string& text) = 0;
  // Opens an http(s) address in the user's browser.
  virtual void OpenUrl(const std::string& url) = 0;
  virtual void CloseMainForm() = 0;
  // Wait mode only: runs what waits for the main thread (queued calls, painting) ...
  virtual void ProcessPendingEvents() = 0;
  // ... and ends the program once the user accepted the offer.
  virtual void QuitProgram() = 0;
};

struct TWebUpdateSettings {
  std::string CurrentBuild;   // decimal
  bool WaitMode = false;      // check inside the constructor, up to WaitLimitMs
  bool ShowMessages = false;  // also say "latest version" and "server not found"
  std::string Caption;        // empty: the presenter's default
  uint16_t Language = 0;      // 0 Russian, anything else English
  std::string EnglishChangeList;
  std::string RussianChangeList;
  std::string VersionFile;
  std::string BaseUrl;  // ends with "/"
  int StartDelayMs = 250;
  int CloseDelayMs = 100;
  int WaitLimitMs = 10000;
};

// What the main window passes.
inline constexpr const char* kUpdateBuild = "188";
inline constexpr const char* kUpdateVersionFile = "Tarvelin.upd";
inline constexpr const char* kUpdateChangeListEn = "UpdateInfo_en.upd";
inline constexpr const char* kUpdateChangeListRu = "UpdateInfo_ru.upd";
inline constexpr const char* kUpdatePath = "/pub/QXV/";
// The update site's base address: the update endpoint + "/pub/QXV/".
std::string UpdateSiteUrl();
// The settings the main window creates the checker with.
TWebUpdateSettings MainWindowUpdateSettings(uint16_t language);

// Lines as a string list splits them: at CR LF, LF or CR; a final line break ends the last line.
std::vector<std::string> SplitLines(std::string_view text);
// A whole line as a decimal integer (surrounding blanks allowed); 0 when it is not one.
int64_t ParseBuildNumber(std::string_view line);
std::string Trim(std::string_view text);
// True for an absolute http or https address with a host and no blanks or control characters.
bool IsWebAddress(std::string_view url);

struct TUpdateOffer {
  bool Question = false;  // a Yes/No question (download address known), else information
  std::string Text;
};
// The offer in the language; an empty change list leaves its paragraph out.
TUpdateOffer ComposeUpdateOffer(uint16_t language, const std::string& versionName, bool hasDownload,
                                const std::string& changeList);
std::string LatestVersionText(uint16_t language);
std::string ServerNotFoundText(uint16_t language);

// What the main thread's steps share with the checker; main thread only.
struct TWebUpdateShared {
  IUpdatePresenter* Presenter = nullptr;  // none once the checker is gone
  std::string Caption;
  bool QuitRequested = false;
  bool Usable() const { return Presenter != nullptr && !QuitRequested; }
};

class TThreadWebUpdate final : public TWorkerThread {
 public:
  TThreadWebUpdate(IDispatcher& dispatcher, TWebUpdateSettings settings,
                   std::shared_ptr<TWebUpdateShared> shared);

 protected:
  void Execute() override;
  void WakeBlocking() override { cancel_->Cancel(); }

 private:
  bool Fetch(const std::string& url, std::string& text);
  void ShowMessage(std::string text);

  const TWebUpdateSettings settings_;
  const std::shared_ptr<TWebUpdateShared> shared_;
  const std::shared_ptr<THttpCancel> cancel_ = std::make_shared<THttpCancel>();
};

class TWebUpdate {
 public:
  // Without wait mode the check starts StartDelayMs later; with it, the check runs at once and
  // the constructor returns when it has ended or after WaitLimitMs.
  TWebUpdate(IDispatcher& dispatcher, IUpdatePresenter& presenter, TWebUpdateSettings settings);
  // Cancels the check; nothing more is shown.
  ~TWebUpdate();
  TWebUpdate(const TWebUpdate&) = delete;
  TWebUpdate& operator=(const TWebUpdate&) = delete;

  bool QuitRequested() const { return shared_->QuitRequested; }
  const std::string& Caption() const { return shared_->Caption; }
  // The worker, for tests: waiting for its end.
  std::shared_ptr<TThreadWebUpdate> Worker() const { return worker_; }

 private:
  void WaitForCheck(IUpdatePresenter& presenter, int limitMs);

  const std::shared_ptr<TWebUpdateShared> shared_ = std::make_shared<TWebUpdateShared>();
  std::shared_ptr<TThreadWebUpdate> worker_;
};

}  // namespace tv

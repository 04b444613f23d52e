/*
 * Runs the update check on a worker thread and turns its outcome into text shown on the main
 * thread. The worker fetches the version file from the base address and compares its first line
 * with the current build. It takes an optional version name and download file from the next two
 * lines, fetches the change list for the language, and passes the composed offer to the presenter
 * through Synchronize. TWebUpdateShared is what the main-thread steps share with the checker. The
 * destructor clears its Presenter, and an accepted offer or an expired wait sets QuitRequested,
 * after which queued steps show nothing. In wait mode the constructor pumps presenter events until
 * the worker ends or the limit passes.
 */
#include "webupdate.h"

#include <atomic>
#include <charconv>

#include "http.h"
#include "http_endpoints.h"

namespace tv {

namespace {

enum class TUpdateMsg {
  FoundNoName,
  FoundPrefix,
  InfoTail,
  QuestionSuffix,
  QuestionTail,
  Latest,
  ServerNotFound
};

// clang-format off
std::string_view UpdateMsg(TUpdateMsg msg, uint16_t language) {
  // Language 0 selects the Russian text, and any other value selects English.
  const bool ru = language == 0;
  switch (msg) {
    case TUpdateMsg::FoundNoName:
      return ru ? "Найдена новая версия программы. Вы можете скачать её и ознакомится со списком изменений на официальном сайте."
                : "A new version of the program has been found. You can download it and see the list of changes on the official website.";
    case TUpdateMsg::FoundPrefix:
      return ru ? "Найдена новая версия программы: " : "Found a new version of the program: ";
    case TUpdateMsg::InfoTail:
      return ru ? "Вы можете скачать новую версию и ознакомится со списком изменений на официальном сайте."
                : "You can download the new version and see the list of changes on the official website.";
    case TUpdateMsg::QuestionSuffix:
      return ru ? ", перейти к скачиванию?" : ", start downloading?";
    case TUpdateMsg::QuestionTail:
      return ru ? "Вы также можете скачать новую версию программы самостоятельно и ознакомится со списком изменений на официальном сайте."
                : "You can also manually download the new version of the program and see the list of changes on the official website.";
    case TUpdateMsg::Latest:
      return ru ? "Вы уже используете последнюю версию программы. Обновление не требуется."
                : "You are already using the latest version of the program. Update is not required.";
    case TUpdateMsg::ServerNotFound:
      return ru ? "Сервер не найден или недоступен, вы можете повторить попытку позже.\r\n\r\n"
                  "Примечание: Возможно версия программы сильно устарела или изменился адрес сервера обновлений. "
                  "Вы можете самостоятельно проверить наличие новой версии на сайте программы."
                : "Server was not found or is not available, please try again later.\r\n\r\n"
                  "Note: Probably the version of the program is great outdated or the address of the update server "
                  "has changed. You can independently check for a new version on the program website.";
  }
  // Reached only for a value outside the enumeration; the caller then gets an empty text.
  return {};
}
// clang-format on

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::string UpdateSiteUrl() {
  const std::string url = ServiceUrl(TServiceEndpoint::Update, kUpdatePath);
  return url;
}

TWebUpdateSettings MainWindowUpdateSettings(uint16_t language) {
  TWebUpdateSettings s;
  s.CurrentBuild = kUpdateBuild;
  s.WaitMode = false;
  s.ShowMessages = false;
  s.Language = language;
  s.EnglishChangeList = kUpdateChangeListEn;
  s.RussianChangeList = kUpdateChangeListRu;
  s.VersionFile = kUpdateVersionFile;
  s.BaseUrl = UpdateSiteUrl();
  return s;
}

// For "188\r\n1.2\nSetup.exe" this gives {"188", "1.2", "Setup.exe"}. "a\n\nb" keeps its empty
// middle line. A trailing break adds no empty last line, because start then equals the size.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Consumes the LF of a CR LF pair, so the pair ends one line instead of producing an extra
    // empty one.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// "  188 " trims to "188" and gives 188. "18x", an empty or blank line, or a number beyond int64
// gives 0, because from_chars must read the whole trimmed text without error. So 0 also means
// unreadable.
int64_t ParseBuildNumber(std::string_view line) {
  const std::string trimmed = Trim(line);
  int64_t value = 0;
  const char* end = trimmed.data() + trimmed.size();
  const auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
  if (trimmed.empty() || ec != std::errc() || ptr != end) return 0;
  return value;
}

bool IsWebAddress(std::string_view url) {
  size_t scheme = 0;
  auto startsWith = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      const char c = url[i];
      const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      if (lower != prefix[i]) return false;
    }
    return true;
  };
  if (startsWith("https://")) {
    scheme = 8;
  } else if (startsWith("http://")) {
    scheme = 7;
  } else {
    return false;
  }
  for (const char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  const std::string_view rest = url.substr(scheme);
  const size_t hostEnd = rest.find_first_of("/?#");
  return hostEnd != 0 && !rest.empty();
}

TUpdateOffer ComposeUpdateOffer(uint16_t language, const std::string& versionName, bool hasDownload,
                                const std::string& changeList) {
  // An empty change list adds nothing, so the text carries no blank paragraph.
  const std::string paragraph = changeList.empty() ? std::string() : changeList + "\r\n\r\n";
  TUpdateOffer offer;
  // Three shapes: no version name gives a fixed sentence. A name without a download address gives
  // information naming the version. A name with an address gives a Yes/No question ending in the
  // download prompt.
  if (versionName.empty()) {
    offer.Text = UpdateMsg(TUpdateMsg::FoundNoName, language);
  } else if (!hasDownload) {
    offer.Text = std::string(UpdateMsg(TUpdateMsg::FoundPrefix, language)) + versionName + ".\r\n\r\n" +
                 paragraph + std::string(UpdateMsg(TUpdateMsg::InfoTail, language));
  } else {
    offer.Question = true;
    offer.Text = std::string(UpdateMsg(TUpdateMsg::FoundPrefix, language)) + versionName +
                 std::string(UpdateMsg(TUpdateMsg::QuestionSuffix, language)) + "\r\n\r\n" + paragraph +
                 std::string(UpdateMsg(TUpdateMsg::QuestionTail, language));
  }
  return offer;
}

std::string LatestVersionText(uint16_t language) {
  return std::string(UpdateMsg(TUpdateMsg::Latest, language));
}

std::string ServerNotFoundText(uint16_t language) {
  return std::string(UpdateMsg(TUpdateMsg::ServerNotFound, language));
}

TThreadWebUpdate::TThreadWebUpdate(IDispatcher& dispatcher, TWebUpdateSettings settings,
                                   std::shared_ptr<TWebUpdateShared> shared)
    : TWorkerThread(dispatcher), settings_(std::move(settings)), shared_(std::move(shared)) {}

// cancel_ is the same object WakeBlocking cancels, so terminating the worker interrupts this
// transfer. On failure text is left untouched.
bool TThreadWebUpdate::Fetch(const std::string& url, std::string& text) {
  RIRequest request = DefaultRequest(url);
  request.Cancel = cancel_;
  const RIStringResult result = HttpGetString(request);
  // An error page is no version file and no change list, whatever its body says.
  if (result.Error || result.HttpCode < 200 || result.HttpCode > 299 || result.Body.empty()) return false;
  text = result.Body;
  return true;
}

// Without ShowMessages the "latest" and "server not found" notices are dropped. The step keeps its
// own share of the shared state and checks Usable when it runs on the main thread, because by then
// the checker may be gone or the user may have accepted an offer.
void TThreadWebUpdate::ShowMessage(std::string text) {
  if (!settings_.ShowMessages) return;
  Synchronize([shared = shared_, text = std::move(text)] {
    if (shared->Usable()) shared->Presenter->Inform(shared->Caption, text);
  });
}

void TThreadWebUpdate::Execute() {
  // Outside wait mode the check starts only after StartDelayMs. If Sleep returns false, the body
  // ends before any transfer.
  if (!settings_.WaitMode && !Sleep(settings_.StartDelayMs)) return;
  const uint16_t language = settings_.Language;
  std::string versionText;
  if (!Fetch(settings_.BaseUrl + settings_.VersionFile, versionText)) {
    // A failure caused by termination stays silent, so a destroyed checker shows nothing.
    if (!Terminated()) ShowMessage(ServerNotFoundText(language));
    return;
  }
  const std::vector<std::string> lines = SplitLines(versionText);
  const int64_t build = lines.empty() ? 0 : ParseBuildNumber(lines[0]);
  // Server build 189 against current "188" goes on to the offer, while 188 or less reports the
  // latest version. An unreadable first line or an empty file gives 0, which any readable current
  // build of 0 or more meets.
  if (ParseBuildNumber(settings_.CurrentBuild) >= build) {
    ShowMessage(LatestVersionText(language));
    return;
  }
  const std::string versionName = lines.size() >= 2 ? lines[1] : std::string();
  std::string download;
  if (lines.size() >= 3) {
    const std::string file = Trim(lines[2]);
    // Only an address the browser can be trusted with is offered for download.
    if (!file.empty() && IsWebAddress(settings_.BaseUrl + file)) download = settings_.BaseUrl + file;
  }
  std::string changeList;
  const std::string& listFile = language == 0 ? settings_.RussianChangeList : settings_.EnglishChangeList;
  // A missing change list only drops its paragraph from the offer; the offer is still made.
  if (!Fetch(settings_.BaseUrl + listFile, changeList)) changeList.clear();
  // Nothing is shown once termination was requested during the change-list transfer.
  if (Terminated()) return;

  const TUpdateOffer offer = ComposeUpdateOffer(language, versionName, !download.empty(), changeList);
  // Shared, not borrowed: a checker destroyed while the question is open ends this body first.
  const auto accepted = std::make_shared<std::atomic<bool>>(false);
  const bool ran = Synchronize([shared = shared_, offer, download, accepted] {
    if (!shared->Usable()) return;
    if (!offer.Question) {
      shared->Presenter->Inform(shared->Caption, offer.Text);
      return;
    }
    const bool yes = shared->Presenter->Ask(shared->Caption, offer.Text);
    // The checker may have gone while the question was open.
    if (!yes || shared->Presenter == nullptr) return;
    shared->Presenter->OpenUrl(download);
    // Makes Usable false, so later queued messages show nothing, and tells WaitForCheck or the
    // close step that the program should end.
    shared->QuitRequested = true;
    accepted->store(true);
  });
  // Only an accepted offer outside wait mode leads to closing the main form here. In wait mode
  // WaitForCheck calls QuitProgram instead.
  if (!ran || !accepted->load() || settings_.WaitMode) return;
  if (!Sleep(settings_.CloseDelayMs)) return;
  Synchronize([shared = shared_] {
    // The checker may have been destroyed during the close delay, which clears Presenter.
    if (shared->Presenter != nullptr && shared->QuitRequested) shared->Presenter->CloseMainForm();
  });
}

TWebUpdate::TWebUpdate(IDispatcher& dispatcher, IUpdatePresenter& presenter, TWebUpdateSettings settings) {
  // Presenter and Caption are set before the worker starts, so its first queued step already sees
  // them.
  shared_->Presenter = &presenter;
  shared_->Caption = !settings.Caption.empty() ? settings.Caption : presenter.DefaultCaption();
  // Both are read before settings is moved into the worker.
  const bool wait = settings.WaitMode;
  const int limit = settings.WaitLimitMs;
  worker_ = std::make_shared<TThreadWebUpdate>(dispatcher, std::move(settings), shared_);
  worker_->Start();
  if (wait) WaitForCheck(presenter, limit);
}

// Waits in 10 ms slices and runs pending presenter events between them, because the worker's
// Synchronize steps need the main thread. A 10000 ms limit allows about 1000 slices.
void TWebUpdate::WaitForCheck(IUpdatePresenter& presenter, int limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  bool ended = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (worker_->WaitFor(std::chrono::milliseconds(10))) {
      ended = true;
      break;
    }
    // The worker's boxes come through here.
    presenter.ProcessPendingEvents();
  }
  if (!ended) {
    // A late answer shows nothing.
    shared_->QuitRequested = true;
    return;
  }
  // Reached only when the worker ended in time; the program ends only if the user accepted the
  // offer.
  if (shared_->QuitRequested) presenter.QuitProgram();
}

TWebUpdate::~TWebUpdate() {
  // Cleared before termination so that any step still queued or running finds no presenter and
  // shows nothing more.
  shared_->Presenter = nullptr;
  worker_->Terminate();
  // The transfer is cancelled, so the body returns within a poll of its cancel. A worker that
  // was given up on at a joint close (detached) has had its time.
  if (!worker_->IsDetached()) worker_->WaitFor(std::chrono::milliseconds(1000));
}

}  // namespace tv

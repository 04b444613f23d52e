/*
 * Keeps a crash report as a list of lines, appends its unsaved tail to a UTF-8 log beside the
 * program, and shows caught errors through IErrorPrompt. SetActive(true) records system facts and
 * routes each caught error through the dispatcher to HandleException, reaching the handler only
 * through a weak pointer that the destructor clears. HandleException logs an exception entry and
 * saves it. When the address lies in the program, the entry is described from the debug-info
 * library. The user then chooses whether to quit. SetDebugMode may fetch that library, installing
 * it only when its version equals the program's.
 */
#include "errorhandler.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "encoding.h"
#include "encoding_files.h"
#include "http.h"
#include "http_endpoints.h"
#include "platform/dynamic_library.h"
#include "platform/file_replace.h"
#include "platform/scoped_flag.h"
#include "sevenzip.h"
#include "systeminfo.h"
#include "webupdate.h"

namespace tv {

namespace {

namespace fs = std::filesystem;

// clang-format off
const char* const kPairs[10][2] = {
  {"Загружено", "Download"},
  {"Для включения режима тестирования необходима актуальная версия \"DebugInfo.so\" библиотеки. Загрузить библиотеку?",
   "To enable the testing program mode requires the current version \"DebugInfo.so\". Download the library?"},
  {"Не удалось загрузить требуемые файлы, нет связи с сервером либо версия программы устарела.",
   "Failed to download the required files, there is no connection to the server, or the version of the program is outdated."},
  {"Не удалось обновить библиотеку, нет связи с сервером либо версия программы устарела.",
   "Failed to update the library, there is no connection to the server, or the version of the program is out of date."},
  {"Версия библиотеки на сервере не соответствует текущей версии приложения. Сначала необходимо обновить программу.",
   "Version of the library on the server does not meet the version of your application. Debug mode is not enabled. Initially, you have to update the program."},
  {"Не удалось загрузить библиотеку, нет связи с сервером или недоступен целевой каталог.",
   "The library could not be loaded, there is no connection to the server, or the target directory is not available."},
  {"Не удалось загрузить библиотеку, файл поврежден или недоступен.",
   "The library could not be loaded, the file is corrupted or inaccessible."},
  {"Не удалось сохранить лог в файл, возможно недоступен целевой каталог или сам файл.",
   "Failed to save the log to a file, the target directory or the file itself may not be available."},
  {"Произошла непредвиденная ошибка, информация об ошибке приведена ниже.",
   "An unexpected error has occurred, the error information is below."},
  {"Данные сохранены в файл \"%s\", завершить работу программы?",
   "Data saved to the file \"%s\", exit the program?"},
};
// When the log could not be written, the box asks without claiming it was.
const char* const kExitQuestion[2] = {"Завершить работу программы?", "Exit the program?"};
// clang-format on

constexpr const char* kBullet = " \u2022 ";

using TNameFn = const char* (*)(uint32_t);
using TLineFn = int (*)(uint32_t, int32_t*, const char**);

// Gives zero-padded upper-case hex of the given width, so Hex(0x1A2B, 8) gives "00001A2B", and a
// wider value is printed in full.
std::string Hex(uintptr_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof(text), "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// Compares byte by byte through std::tolower after the sizes match, so strings of different length
// are always unequal.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A name the server gives for a file we create: one plain component, nothing that climbs out of
// the folder or hides (no separators, no "..", no leading dot, no control characters).
bool IsPlainFileName(const std::string& name) {
  // For example, "dbg.zip" passes, while "../x", ".hidden", "a/b" and even "a..b" fail; the last
  // one fails through the ".." search below.
  if (name.empty() || name.size() > 255 || name.front() == '.') return false;
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return name.find("..") == std::string::npos;
}

// A folder only this user can reach, removed with its content when the object goes.
class TPrivateTempDir {
 public:
  // mkdtemp creates the folder with owner-only access. TMPDIR counts only when it is absolute, and
  // on failure path_ stays empty, which callers check before use.
  TPrivateTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        (base != nullptr && *base == '/' ? std::string(base) : std::string("/tmp")) + "/tarvelin-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  // Errors of removal are swallowed so the destructor does not throw.
  ~TPrivateTempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TPrivateTempDir(const TPrivateTempDir&) = delete;
  TPrivateTempDir& operator=(const TPrivateTempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

// The log name is the program path with "_debug.log" added, so "prog" logs to "prog_debug.log".
// alive_ points back at this object for the posted error tasks.
TErrorHandler::TErrorHandler(std::string programPath, IErrorPrompt& prompt, IDispatcher* dispatcher)
    : programPath_(std::move(programPath)),
      programVersion_(GetFileVersionText(programPath_)),
      prompt_(prompt),
      dispatcher_(dispatcher),
      logFileName_(programPath_ + "_debug.log"),
      alive_(std::make_shared<TErrorHandler*>(this)) {
  BaseUrl = ServiceUrl(TServiceEndpoint::Update, "/pub/QXV/");
}

// Stopping may save the report tail, and its exceptions are swallowed here. Clearing *alive_
// afterwards makes any error task still queued do nothing.
TErrorHandler::~TErrorHandler() {
  try {
    if (active_) SetActive(false);
  } catch (...) {
  }
  *alive_ = nullptr;
}

std::string TErrorHandler::ProgramFolder() const { return fs::path(programPath_).parent_path().string(); }

// pair counts from 1, so Text(1) is kPairs[0]. LanguageIndex 0 takes the first column and any
// other value takes the second.
std::string TErrorHandler::Text(int pair) const { return kPairs[pair - 1][LanguageIndex == 0 ? 0 : 1]; }

// Writes day, month and four-digit year joined by the system's date separator, followed by 24-hour
// local time.
std::string TErrorHandler::Now() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const std::string sep = GetDateSeparator();
  char text[64];
  std::snprintf(text, sizeof(text), "%02d%s%02d%s%04d %02d:%02d:%02d", local.tm_mday, sep.c_str(),
                local.tm_mon + 1, sep.c_str(), local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec);
  return text;
}

void TErrorHandler::Append(std::string line) { report_.push_back(std::move(line)); }

void TErrorHandler::AppendMark(const std::string& text) {
  Append("********* " + text + " " + Now() + " *********");
  Append("");
}

// Each item becomes a bullet line "label: value". The debug-info library is described only when it
// exists beside the program.
void TErrorHandler::AppendSystemReport() {
  Append("========= Error handler is running " + Now() + " =========");
  Append("");
  Append("> Operation System");
  const std::pair<const char*, std::string> items[] = {
      {"Name", GetOSName()},
      {"Version", GetOSVersion()},
      {"Bits", GetOSBits()},
      {"Path", GetWindowsPath()},
      {"Language", GetSystemLanguage()},
      {"Keyboard", GetKeyboardLanguage()},
      {"LangSep", GetDecimalSeparator()},
      {"UserType", GetUserType()},
      {"isAdmin", IsAdmin() ? "True" : "False"},
      {"CPUCount", std::to_string(GetCPUCount())},
      {"CPUName", GetCPUName(0)},
      {"CPUSpeed", GetCPUSpeed(0)},
      {"MemorySize", GetMemorySize()},
      {"AvailSize", GetAvailMemory()},
  };
  for (const auto& [label, value] : items) Append(std::string(kBullet) + label + ": " + value);
  Append("");
  auto fileLines = [this](const std::string& file) {
    std::string description;
    std::string version;
    GetFileInfo(file, description, version);
    Append(std::string(kBullet) + "Name: " + file);
    Append(std::string(kBullet) + "Description: " + description);
    Append(std::string(kBullet) + "Version: " + version);
    Append("");
  };
  Append("> Main program");
  fileLines(programPath_);
  const std::string library = (fs::path(ProgramFolder()) / kDebugInfoLibrary).string();
  if (FileExistsEx(library)) {
    Append("> Additional files");
    fileLines(library);
  }
}

// written_ counts the report lines already on disk. Only the lines after it are joined with CRLF
// and appended, so earlier parts of the log are never rewritten. written_ advances only after a
// successful save, so a failed part is tried again with the next one. Any failure, including
// failure to create the folder, returns false.
bool TErrorHandler::SaveNewPart() {
  if (written_ >= report_.size()) return true;
  try {
    const fs::path folder = fs::path(logFileName_).parent_path();
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(folder, ec);
    if (ec) return false;
    std::string text;
    for (size_t i = written_; i < report_.size(); ++i) text += report_[i] + "\r\n";
    SaveStringToFile(logFileName_, text, &TEncoding::GetUTF8(), true);
    written_ = report_.size();
    return true;
  } catch (...) {
    return false;
  }
}

// Activating records the system report. With a dispatcher, it also installs a sink that posts each
// caught error to the dispatcher; the posted task checks that the handler still exists and is
// active before calling HandleException.
void TErrorHandler::SetActive(bool value) {
  if (value) {
    active_ = true;
    AppendSystemReport();
    if (dispatcher_ != nullptr) {
      std::weak_ptr<TErrorHandler*> alive = alive_;
      IDispatcher* dispatcher = dispatcher_;
      SetCaughtErrorSink([alive, dispatcher](TCaughtError error) {
        dispatcher->Post([alive, error = std::move(error)] {
          const auto handler = alive.lock();
          if (handler && *handler != nullptr && (*handler)->Active()) (*handler)->HandleException(error);
        });
      });
    }
    return;
  }
  // The sink is cleared only when it could have been set. On stop, the log is written only in
  // debug mode or after an error, and a failed write is reported with Text(8).
  if (active_ && dispatcher_ != nullptr) SetCaughtErrorSink({});
  active_ = false;
  Append("========= Error handler is stopped " + Now() + " =========");
  Append("");
  if ((debugMode_ || errorOccurred_) && !SaveNewPart()) prompt_.ShowError(Text(8));
}

// A leading "!" carries a 7-character ID followed by one separator character, so "!ABC1234 boom"
// gives id "ABC1234" and text "boom". A leading "?" then drops two characters, so "? boom" gives
// "boom". An empty message gives "n/a" for both.
void TErrorHandler::SplitExceptionMessage(const std::string& message, std::string& id, std::string& text) {
  if (message.empty()) {
    id = "n/a";
    text = "n/a";
    return;
  }
  std::string rest = message;
  id = "n/a";
  if (rest.front() == '!') {
    id = rest.substr(1, 7);
    rest = rest.size() > 8 ? rest.substr(8) : std::string();
  }
  if (!rest.empty() && rest.front() == '?') rest = rest.size() > 2 ? rest.substr(2) : std::string();
  text = rest;
}

// The program's base comes from dladdr on one of its own functions, and MapAddress is the offset
// of address from that base. The lookup stops early when dladdr fails, when the offset is 0 or
// does not fit 32 bits, or when the library is missing or cannot be opened; the fields found so
// far are returned.
TErrorHandler::TLookup TErrorHandler::Lookup(uintptr_t address) const {
  TLookup found;
  Dl_info program{};
  Dl_info module{};
  if (::dladdr(reinterpret_cast<void*>(&GetCPUCount), &program) == 0 ||
      ::dladdr(reinterpret_cast<void*>(address), &module) == 0) {
    return found;
  }
  // Only our own code is described by our debug information; for an address in another module,
  // name that module and look nothing up.
  if (module.dli_fbase != program.dli_fbase) {
    if (module.dli_fname != nullptr) found.Module = fs::path(module.dli_fname).filename().string();
    return found;
  }
  found.MapAddress = address - reinterpret_cast<uintptr_t>(program.dli_fbase);
  const std::string library = (fs::path(ProgramFolder()) / kDebugInfoLibrary).string();
  if (found.MapAddress == 0 || found.MapAddress > UINT32_MAX || !FileExistsEx(library)) return found;
  // The library is opened once and kept open for later lookups, until DownloadDebugInfo closes it.
  if (!debugInfo_.IsOpen() && !debugInfo_.Open(fs::absolute(library).string())) return found;
  const TDynamicLibrary& debugInfo = debugInfo_;
  const auto map = static_cast<uint32_t>(found.MapAddress);
  // Each export is optional, and a missing one or a null result leaves that field empty.
  if (auto fn = reinterpret_cast<TNameFn>(debugInfo.Symbol("GetExceptModuleName"))) {
    if (const char* s = fn(map)) found.Module = s;
  }
  if (auto fn = reinterpret_cast<TNameFn>(debugInfo.Symbol("GetExceptProcedureName"))) {
    if (const char* s = fn(map)) found.Procedure = s;
  }
  if (auto fn = reinterpret_cast<TLineFn>(debugInfo.Symbol("GetExceptLine"))) {
    int32_t line = 0;
    const char* unit = nullptr;
    fn(map, &line, &unit);
    found.Line = line;
    if (unit != nullptr) found.Unit = unit;
  }
  return found;
}

// halt starts true, so the halt message and any exception thrown while reporting both end in Quit.
// Otherwise the answer from AskException decides.
void TErrorHandler::HandleException(const TCaughtError& error) {
  bool halt = true;
  errorOccurred_ = true;
  try {
    if (error.Message != kHaltMessage) {
      const uintptr_t address = error.Address;
      // An address of 0 skips the lookup, and the log entry then has no address lines.
      const TLookup found = address != 0 ? Lookup(address) : TLookup{};
      std::string id;
      std::string message;
      SplitExceptionMessage(error.Message, id, message);

      Append("> Exception");
      Append("");
      Append("  ID: " + id);
      Append("  DataTime: " + Now());
      Append("");
      Append("  Message: " + message);
      Append("");
      Append("  Class: " + error.ClassName);
      if (address != 0) {
        Append("  Address: " + Hex(address, 16));
        if (found.MapAddress != 0) Append("  MAP-Address: " + Hex(found.MapAddress, 8));
        Append("  Module: " + found.Module);
        Append("  Procedure: " + found.Procedure);
        Append("  Unit: " + found.Unit);
        Append("  Line: " + std::to_string(found.Line));
      }
      Append("");
      // The box may only say the data is saved once it is on disk.
      const bool saved = SaveNewPart();

      const std::string br = "\n";
      const std::string para = "\n\n";
      std::string text = Text(9) + para;
      // Debug mode shows the full location in the box; otherwise the box shows only the address.
      if (debugMode_) {
        text += "ID: " + id + br + "Address: " + Hex(address, 16) + br + "Module: " + found.Module + br +
                "Procedure: " + found.Procedure + br + "Unit: " + found.Unit + br +
                "Line: " + std::to_string(found.Line) + br;
      } else {
        text += "Address: " + Hex(address, 16) + br;
      }
      text += "Message: " + message + para;
      // When the save succeeded, the "%s" in Text(10) becomes the log's file name. When it failed,
      // the box says saving failed and only asks whether to exit.
      if (saved) {
        std::string closing = Text(10);
        closing.replace(closing.find("%s"), 2, fs::path(logFileName_).filename().string());
        text += closing;
      } else {
        text += Text(8) + br + kExitQuestion[LanguageIndex == 0 ? 0 : 1];
      }
      halt = prompt_.AskException(text);
      prompt_.BringMainFormToFront();
    }
  } catch (...) {
    halt = true;
    try {
      Append("********* Raise in Error handler *********");
      Append("");
    } catch (...) {
    }
  }
  if (halt) prompt_.Quit();
}

// True only when the library beside the program exists, the program's version is known, and the
// library's version text equals it, ignoring case.
bool TErrorHandler::DebugInfoMatches() const {
  const std::string library = (fs::path(ProgramFolder()) / kDebugInfoLibrary).string();
  return FileExistsEx(library) && !programVersion_.empty() &&
         EqualIgnoringCase(GetFileVersionText(library), programVersion_);
}

// Decides in this order: off stays off; a matching library already present turns it on without the
// network; without BaseUrl or VersionFileName it stays off. Otherwise the user is asked, and a yes
// leads to a download only when the 7-Zip library is found. Any exception turns it off.
void TErrorHandler::SetDebugMode(bool value) {
  // A second request while a download runs (the status bar repaints meanwhile) is ignored.
  if (busy_) return;
  {
    // busy_ stays held through the whole decision, including the prompts and the download.
    const TScopedFlag busy(busy_);
    try {
      if (!value) {
        debugMode_ = false;
      } else if (DebugInfoMatches()) {
        debugMode_ = true;
      } else if (BaseUrl.empty() || VersionFileName.empty()) {
        debugMode_ = false;
      } else {
        const bool yes = prompt_.AskQuestion(Text(2));
        if (!yes) {
          debugMode_ = false;
        } else if (FileExistsEx(SevenZipLibraryPath(ProgramFolder(), SystemSevenZipLibrary))) {
          debugMode_ = DownloadDebugInfo();
        } else {
          prompt_.ShowError(Text(3));
          debugMode_ = false;
        }
        prompt_.BringMainFormToFront();
      }
    } catch (...) {
      debugMode_ = false;
    }
  }
  // The new state is logged only while the handler is active.
  if (active_) AppendMark(std::string("Debug Mode ") + (debugMode_ ? "True" : "False"));
}

// Rounds to the nearest KiB, so 3000 bytes is 2.93 and is shown as "3".
std::string TErrorHandler::KbText(int64_t bytes) const {
  return std::to_string(static_cast<long long>(std::nearbyint(static_cast<double>(bytes) / 1024.0)));
}

// The version file needs at least four lines. The line at index 1 must equal the program version,
// and the line at index 3 names the archive to fetch from BaseUrl.
bool TErrorHandler::DownloadDebugInfo() {
  RIRequest request = DefaultRequest(BaseUrl + VersionFileName);
  request.CaFile = CaFile;
  const RIStringResult version = HttpGetString(request);
  if (version.Error || version.Body.empty()) {
    prompt_.ShowError(Text(4));
    return false;
  }
  const std::vector<std::string> lines = SplitLines(version.Body);
  if (lines.size() < 4) {
    prompt_.ShowError(Text(4));
    return false;
  }
  if (lines[1] != programVersion_) {
    prompt_.ShowInformation(Text(5));
    return false;
  }
  const std::string archiveName = lines[3];
  // The archive goes into a private temporary folder, which is removed with its content on every
  // return from here.
  TPrivateTempDir folder;
  if (!IsPlainFileName(archiveName) || folder.Path().empty()) {
    prompt_.ShowError(Text(6));
    return false;
  }
  const std::string archive = folder.Path() + "/" + archiveName;

  // The panel shows progress for this download only and gets its text back whatever happens.
  const std::string savedText = GetPanelText ? GetPanelText() : std::string();
  auto show = [this](const std::string& text) {
    if (SetPanelText) SetPanelText(text);
    prompt_.ProcessPendingEvents();
  };
  // totalSize_ holds the size announced by the first callback. When that size is not positive, the
  // progress text shows only the bytes done.
  totalSize_ = 0;
  RIFileRequest fileRequest = InitFileRequest(
      BaseUrl + archiveName, kHttpDownloadBufferSize, kHttpUserAgent, kHttpConnectTimeout, kHttpReadTimeout,
      true, kHttpAttempts,
      [&](int64_t total) {
        totalSize_ = total;
        show(total > 0 ? Text(1) + ": 0 / " + KbText(total) + " Kb" : Text(1) + ": 0 Kb");
      },
      [&](int64_t done) {
        show(totalSize_ > 0 ? Text(1) + ": " + KbText(done) + " / " + KbText(totalSize_) + " Kb"
                            : Text(1) + ": " + KbText(done) + " Kb");
      });
  fileRequest.CaFile = CaFile;
  const RIFileResult file = HttpDownloadToFile(fileRequest, archive);
  // The saved panel text is restored before any result is checked.
  if (SetPanelText) SetPanelText(savedText);
  // A download counts only when there is no error, at least one byte arrived, and the file is
  // present.
  if (file.Error || file.Size < 1 || !FileExistsEx(archive)) {
    prompt_.ShowError(Text(6));
    return false;
  }
  if (active_) AppendMark("Download " + archiveName + " [" + lines[1] + "]");

  // Unpacked as a replacement of the library beside the program: only a complete library of
  // our version takes the real name, and a kill midway leaves nothing the next one keeps.
  std::string libraryVersion;
  bool installed = false;
  try {
    // Item 0 is extracted into the replacement's temporary file, and its version is read from
    // there. Commit happens only on a version match, so any exception or mismatch leaves installed
    // false.
    TFileReplacement library((fs::path(ProgramFolder()) / kDebugInfoLibrary).string(), 0755);
    auto reader =
        CreateInArchive(kCLSID_CFormatZip, SevenZipLibraryPath(ProgramFolder(), SystemSevenZipLibrary));
    reader->OpenFile(archive);
    {
      auto out = T7zStream::Into(library);
      // The library is never larger than the archive a download may bring.
      out->LimitSize(kHttpDownloadSizeLimit);
      reader->ExtractItem(0, *out, false);
    }
    reader->Close();
    libraryVersion = GetFileVersionText(library.TemporaryName());
    if (EqualIgnoringCase(libraryVersion, programVersion_)) {
      library.Commit();
      installed = true;
    }
  } catch (...) {
  }
  if (!installed) {
    prompt_.ShowError(Text(7));
    return false;
  }
  // The next lookup loads the library just unpacked, not one loaded before it.
  debugInfo_.Close();
  if (active_) AppendMark("Unpacked " + archiveName + " [" + libraryVersion + "]");
  // The result checks the library now beside the program once more.
  return DebugInfoMatches();
}

}  // namespace tv

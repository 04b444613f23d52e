/*
 * Gathers short texts about the machine. Each Get function reads a system source, such as an /etc
 * or /proc file, uname, sysconf or the C library's locale data, and passes the text to a parser
 * that takes the content as a string. Each getter catches failures and maps them to a fixed
 * fallback. The only shared state is the language and keyboard callbacks, which
 * SetLocaleTextSources stores and the two language getters copy under a mutex.
 */
#include "systeminfo.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/file_version.h"

namespace tv {

namespace {

// Guards g_sources, which SetLocaleTextSources writes and the language getters read.
std::mutex g_sourcesMutex;
TLocaleTextSources g_sources;

// A missing or unreadable file gives an empty string, which every parser treats as absent data.
std::string ReadSmallFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The unsigned char cast is needed because passing a negative char to isspace is undefined.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Calls fn(line) for each line until it returns true.
template <typename Fn>
void ForEachLine(std::string_view text, Fn fn) {
  // A last line without a newline is still visited, and a trailing newline adds no empty call:
  // "a\nb" visits "a" and "b", while "a\n" visits only "a".
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (fn(line)) return;
    if (end == std::string_view::npos) return;
    text.remove_prefix(end + 1);
  }
}

// "key : value" of a cpuinfo or meminfo line.
bool SplitField(std::string_view line, std::string_view& key, std::string_view& value) {
  // Splits at the first colon, so "flags : a:b" gives the key "flags" and the value "a:b".
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  key = Trim(line.substr(0, colon));
  value = Trim(line.substr(colon + 1));
  return true;
}

// An unset function and one that throws both give an empty string.
std::string OneCall(const std::function<std::string()>& fn) {
  try {
    return fn ? fn() : std::string();
  } catch (...) {
    return {};
  }
}

std::string LocaleInfo(int category, nl_item item) {
  locale_t locale = ::newlocale(category, "", static_cast<locale_t>(nullptr));
  // A locale the environment names but the machine lacks leaves the C locale in force.
  if (locale == static_cast<locale_t>(nullptr))
    locale = ::newlocale(category, "C", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return {};
  const char* text = ::nl_langinfo_l(item, locale);
  // Copied before freelocale, since the returned text may belong to the freed locale.
  std::string result = text != nullptr ? text : "";
  ::freelocale(locale);
  return result;
}

}  // namespace

std::string OsReleaseValue(std::string_view content, std::string_view key) {
  std::string result;
  ForEachLine(content, [&](std::string_view line) {
    line = Trim(line);
    // The key must be followed directly by '=', so looking up "NAME" skips "PRETTY_NAME=..." and
    // "NAMES=...". The first matching line wins, even when its value is empty.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=')
      return false;
    std::string_view value = line.substr(key.size() + 1);
    // Quotes are stripped only when both ends carry the same one; "'x" stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      const char quote = value.front();
      value = value.substr(1, value.size() - 2);
      for (size_t i = 0; i < value.size(); ++i) {
        // Inside double quotes a backslash escapes the next character: "a\"b" gives a"b. Inside
        // single quotes backslashes are kept, and a backslash in the last position is kept too.
        if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
        result += value[i];
      }
    } else {
      result = std::string(value);
    }
    return true;
  });
  return result;
}

std::string OsNameFromRelease(std::string_view osRelease) {
  std::string name = OsReleaseValue(osRelease, "PRETTY_NAME");
  // An empty PRETTY_NAME also falls back to NAME.
  return name.empty() ? OsReleaseValue(osRelease, "NAME") : name;
}

std::string OsVersionText(std::string_view osRelease, std::string_view release, std::string_view build) {
  std::string text = OsReleaseValue(osRelease, "VERSION_ID") + "." + std::string(release);
  if (!build.empty()) text += ": " + std::string(build);
  return text;
}

std::string OsBitsFromMachine(std::string_view machine) {
  if (machine.empty()) return {};
  for (std::string_view wide : {"x86_64", "aarch64", "ppc64le", "ppc64", "s390x", "riscv64", "loongarch64"}) {
    if (machine == wide) return "x64";
  }
  // Any machine outside the list, such as "i686" or "armv7l", counts as "x86".
  return "x86";
}

std::string CpuInfoField(std::string_view cpuInfo, int processor, std::string_view field) {
  std::string result;
  bool inBlock = false;
  ForEachLine(cpuInfo, [&](std::string_view line) {
    std::string_view key;
    std::string_view value;
    if (!SplitField(line, key, value)) return false;
    if (key == "processor") {
      // The next "processor" line after the wanted block ends the search, so a field is never
      // taken from another processor.
      if (inBlock) return true;
      int n = -1;
      // An unparsable number leaves n at -1, which matches no processor.
      std::from_chars(value.data(), value.data() + value.size(), n);
      inBlock = n == processor;
    } else if (inBlock && key == field) {
      result = std::string(value);
      return true;
    }
    return false;
  });
  return result;
}

std::string CpuSpeedFromInfo(std::string_view cpuInfo, int processor) {
  const std::string mhz = CpuInfoField(cpuInfo, processor, "cpu MHz");
  double value = 0;
  auto [end, ec] = std::from_chars(mhz.data(), mhz.data() + mhz.size(), value);
  if (ec != std::errc() || end == mhz.data() || value <= 0) return {};
  // "2893.437" gives "2893". A missing or non-positive value gives empty.
  return std::to_string(static_cast<long long>(std::nearbyint(value)));
}

std::string MemoryFromMeminfo(std::string_view memInfo, std::string_view field) {
  std::string result = "Unknown";
  ForEachLine(memInfo, [&](std::string_view line) {
    std::string_view key;
    std::string_view value;
    if (!SplitField(line, key, value) || key != field) return false;
    unsigned long long kb = 0;
    // "MemTotal:  8388608 kB" parses 8388608, stops at the space and gives "8192 Mb". 2560 kB is
    // 2.5 MB and rounds to "2 Mb". A matching key with an unparsable value stops the search and
    // leaves "Unknown".
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), kb);
    if (ec == std::errc() && end != value.data()) {
      // The default rounding mode takes ties to even.
      result =
          std::to_string(static_cast<long long>(std::nearbyint(static_cast<double>(kb) / 1024.0))) + " Mb";
    }
    return true;
  });
  return result;
}

// "%m/%d/%y" gives "/", "%d.%m.%Y" gives ".", and a format made only of conversions gives "/".
std::string DateSeparatorFromFormat(std::string_view dateFormat) {
  for (size_t i = 0; i < dateFormat.size(); ++i) {
    const char c = dateFormat[i];
    if (c == '%') {
      // A '%' in the last position makes the loop end.
      ++i;  // the conversion letter
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(c))) return std::string(1, c);
  }
  return "/";
}

std::string GetOSName() {
  try {
    return OsNameFromRelease(ReadSmallFile("/etc/os-release"));
  } catch (...) {
    return {};
  }
}

std::string GetOSVersion() {
  try {
    struct utsname names {};
    if (::uname(&names) != 0) return {};
    return OsVersionText(ReadSmallFile("/etc/os-release"), names.release, names.version);
  } catch (...) {
    return {};
  }
}

std::string GetOSBits() {
  struct utsname names {};
  if (::uname(&names) != 0) return {};
  return OsBitsFromMachine(names.machine);
}

std::string GetWindowsPath() { return "/"; }

std::string GetSystemLanguage() {
  TLocaleTextSources sources;
  {
    std::lock_guard lock(g_sourcesMutex);
    // The callbacks are copied so they run without the lock held, and a concurrent
    // SetLocaleTextSources cannot swap them mid-call.
    sources = g_sources;
  }
  std::string text = OneCall(sources.Language);
  if (!text.empty()) return text;
  // Checked in this order, and a variable that is set but empty is skipped.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

std::string GetKeyboardLanguage() {
  TLocaleTextSources sources;
  {
    std::lock_guard lock(g_sourcesMutex);
    sources = g_sources;
  }
  std::string text = OneCall(sources.Keyboard);
  return text.empty() ? "n/a" : text;
}

void SetLocaleTextSources(TLocaleTextSources sources) {
  std::lock_guard lock(g_sourcesMutex);
  g_sources = std::move(sources);
}

std::string GetDecimalSeparator() {
  try {
    // When the environment's locale is unavailable, LocaleInfo falls back to C, whose radix
    // character is ".".
    return LocaleInfo(LC_NUMERIC_MASK, RADIXCHAR);
  } catch (...) {
    return {};
  }
}

std::string GetDateSeparator() {
  try {
    return DateSeparatorFromFormat(LocaleInfo(LC_TIME_MASK, D_FMT));
  } catch (...) {
    return "/";
  }
}

// Tests the effective user id, so a set-user-id root program also counts as admin.
bool IsAdmin() { return ::geteuid() == 0; }

std::string GetUserType() { return IsAdmin() ? "Admin" : "User"; }

int GetCPUCount() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  // Errors (-1) and zero both become 1.
  return n > 0 ? static_cast<int>(n) : 1;
}

std::string GetCPUName(int n) {
  try {
    return CpuInfoField(ReadSmallFile("/proc/cpuinfo"), n, "model name");
  } catch (...) {
    return {};
  }
}

std::string GetCPUSpeed(int n) {
  try {
    std::string speed = CpuSpeedFromInfo(ReadSmallFile("/proc/cpuinfo"), n);
    if (!speed.empty()) return speed;
    // Used when cpuinfo has no usable "cpu MHz". The sysfs file holds kHz, so 3400000 gives
    // "3400".
    const std::string path = "/sys/devices/system/cpu/cpu" + std::to_string(n) + "/cpufreq/cpuinfo_max_freq";
    const std::string khz = std::string(Trim(ReadSmallFile(path.c_str())));
    long long value = 0;
    auto [end, ec] = std::from_chars(khz.data(), khz.data() + khz.size(), value);
    if (ec != std::errc() || end == khz.data() || value <= 0) return {};
    return std::to_string(static_cast<long long>(std::nearbyint(static_cast<double>(value) / 1000.0)));
  } catch (...) {
    return {};
  }
}

std::string GetMemorySize() {
  try {
    return MemoryFromMeminfo(ReadSmallFile("/proc/meminfo"), "MemTotal");
  } catch (...) {
    return "Unknown";
  }
}

std::string GetAvailMemory() {
  try {
    return MemoryFromMeminfo(ReadSmallFile("/proc/meminfo"), "MemAvailable");
  } catch (...) {
    return "Unknown";
  }
}

void GetFileInfo(const std::string& fileName, std::string& description, std::string& version) {
  // Cleared first so that a failed read or an exception leaves both outputs empty.
  description.clear();
  version.clear();
  try {
    TFileVersionInfo info;
    if (ReadFileVersionNote(fileName, info)) {
      description = info.Description;
      version = info.Version;
    }
  } catch (...) {
  }
}

std::string GetFileVersionText(const std::string& fileName) {
  std::string description;
  std::string version;
  GetFileInfo(fileName, description, version);
  return version;
}

}  // namespace tv

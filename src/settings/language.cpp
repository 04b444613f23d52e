/*
 * Sets the interface language from the environment, turns stored language numbers into valid
 * indices, and finds the version of an executable. LanguageIndex is the shared atomic that Msg()
 * in messages.cpp reads on every lookup. For versions, GetFileVersionString answers
 * ProgramVersion() when the file is the running binary. Otherwise it scans the file in 64 KiB
 * chunks for the prefix that kVersionStamp plants in every binary. Both paths parse with
 * ParseVersion and format through VersionFromParts and FormatFileVersion.
 */
#include "language.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tv {

// Russian until start-up stores the system or saved language.
std::atomic<uint16_t> LanguageIndex{kLanguageRussian};

namespace {

// The version stamp other copies of the program read from this binary without loading it.
// The prefix is split in the search below so that the search text itself never matches.
[[gnu::used]] constexpr char kVersionStamp[] = "TARVELIN_FILEVERSION=" TARVELIN_VERSION;

// Parses "a.b.c.d" (each 0..65535) at the start of text; the parts are the four numbers.
bool ParseVersion(std::string_view text, std::array<uint32_t, 4>& parts) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return false;
      ++p;
    }
    // from_chars takes only decimal digits with no sign, so "-1" or "+1" fails. A part above
    // 0xFFFF is refused because it must fit in 16 bits of a packed word.
    auto [next, ec] = std::from_chars(p, end, parts[i]);
    if (ec != std::errc() || next == p || parts[i] > 0xFFFF) return false;
    p = next;
  }
  return p == end || *p != '.';
}

std::string VersionFromParts(const std::array<uint32_t, 4>& v) {
  return FormatFileVersion((v[0] << 16) | v[1], (v[2] << 16) | v[3]);
}

bool IsRunningProgram(const std::string& fileName) {
  std::error_code ec;
  // Both paths are resolved through symlinks, so a link to the program also matches. Any error,
  // such as a missing file, gives false and the caller scans the file instead.
  auto self = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return false;
  auto given = std::filesystem::canonical(fileName, ec);
  return !ec && given == self;
}

}  // namespace

int DelayIndex(int32_t delayMs) {
  auto it = std::find(DelayTable.begin(), DelayTable.end(), delayMs);
  // 1000 ms gives position 9; 750 ms is not in the table and gives 4, the 500 ms entry.
  return it == DelayTable.end() ? 4 : static_cast<int>(it - DelayTable.begin());
}

bool IsRussianLocale(std::string_view localeName) {
  // The language is the text before the first '_', '.' or '@', or the whole name when none occurs.
  // "ru_RU.UTF-8" gives "ru", while "russian" and "C" give false.
  const size_t end = localeName.find_first_of("_.@");
  const std::string_view language = localeName.substr(0, end);
  return language == "ru";
}

std::string SystemMessagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable is skipped like an unset one. When none is set, the empty result makes
    // IsRussianLocale false and the language English.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

bool IsRussianSystemLanguage() {
  try {
    return IsRussianLocale(SystemMessagesLocale());
  } catch (...) {
    return false;
  }
}

uint16_t SystemLanguageIndex() { return IsRussianSystemLanguage() ? kLanguageRussian : kLanguageEnglish; }

uint16_t ValidLanguageIndexOr(int64_t stored, uint16_t fallback) {
  // The stored value is compared as int64_t before narrowing, so values such as 65536 or -1 fall
  // back instead of wrapping into 0 or 1.
  if (stored == kLanguageRussian || stored == kLanguageEnglish) return static_cast<uint16_t>(stored);
  return fallback;
}

std::string FormatFileVersion(uint32_t ms, uint32_t ls) {
  return std::to_string(ms >> 16) + "." + std::to_string(ms & 0xFFFF) + "." + std::to_string(ls >> 16) + "." +
         std::to_string(ls & 0xFFFF);
}

std::string ProgramVersion() {
  std::array<uint32_t, 4> parts{};
  std::string_view version = TARVELIN_VERSION;
  // CMake leaves out the parts a project version does not give; they count as 0.
  std::string padded(version);
  for (auto n = std::count(version.begin(), version.end(), '.'); n < 3; ++n) padded += ".0";
  return ParseVersion(padded, parts) ? VersionFromParts(parts) : "0.0.0.0";
}

std::string GetFileVersionString(const std::string& fileName) {
  try {
    // The running program answers its build version directly rather than scanning its own file.
    if (IsRunningProgram(fileName)) return ProgramVersion();
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return "0.0.0.0";
    const std::string prefix = std::string("TARVELIN_FILE") + "VERSION=";
    constexpr size_t kChunk = 1 << 16;
    constexpr size_t kTail = 64;  // enough for the prefix and a version of five-digit parts
    std::string window;
    std::vector<char> buffer(kChunk);
    while (in) {
      in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      const auto got = static_cast<size_t>(in.gcount());
      if (got == 0) break;
      window.append(buffer.data(), got);
      // A short read marks the last chunk, so a match near the end is parsed with whatever bytes
      // remain.
      const bool atEnd = !in;
      size_t pos = 0;
      while ((pos = window.find(prefix, pos)) != std::string::npos) {
        const size_t start = pos + prefix.size();
        // Leaving the loop with pos still on this match makes the erase below keep the match at
        // the start of the window.
        if (!atEnd && window.size() - start < kTail) break;  // the rest comes with the next chunk
        std::array<uint32_t, 4> parts{};
        std::string_view rest(window.data() + start, std::min(kTail, window.size() - start));
        // The stamp is a C string, so it ends at its NUL. Without a NUL within 64 bytes, all of
        // them go to ParseVersion, which tolerates trailing text.
        const size_t len = rest.find('\0');
        if (ParseVersion(rest.substr(0, len), parts)) return VersionFromParts(parts);
        // A match that does not parse is skipped one byte at a time, so a later stamp is still
        // found.
        ++pos;
      }
      // With no pending match, only the last 64 bytes are kept, so a prefix split across two
      // chunks is found on the next pass.
      if (pos == std::string::npos) pos = window.size() > kTail ? window.size() - kTail : 0;
      window.erase(0, std::min(pos, window.size()));
    }
    (void)kVersionStamp;
  } catch (...) {
  }
  // Reached for a file with no parseable stamp and after any exception, which the empty catch
  // swallows.
  return "0.0.0.0";
}

}  // namespace tv

#pragma once
// The interface language, the small program-wide tables beside it and the program version text.
//
// LanguageIndex is the one language index of the program: 0 Russian, 1 English. Start-up sets it
// from the system language; the settings file and the options page overwrite it later. Message
// pairs are read with Msg() in messages.h.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "messages.h"

namespace tv {

inline constexpr uint16_t kLanguageRussian = 0;
inline constexpr uint16_t kLanguageEnglish = 1;

// Atomic because worker threads may pick texts while the main thread switches the language.
extern std::atomic<uint16_t> LanguageIndex;

// Interval list positions (pair 4, one line per position) in milliseconds.
inline constexpr std::array<int32_t, 14> DelayTable{100, 200, 300,  400,  500,  600,  700,
                                                    800, 900, 1000, 2000, 3000, 5000, 10000};
// Time-span presets 0..9 in seconds. Presets 5 ("30 minutes") and 7 ("2 hours") hold what their
// captions say; settings store the preset's position, so no saved file depends on the seconds.
inline constexpr std::array<int32_t, 10> TimeSpanTable{15, 30, 60, 120, 300, 1800, 3600, 7200, 21600, 43200};
// 0x00BBGGRR: background gradient end, gradient start, legend.
inline constexpr std::array<uint32_t, 3> DefaultChartColors{0xC8FFFF, 0xFFFFFF, 0xFFFFFF};

// The interval list position of an interval; position 4 (500 ms) when it is not in DelayTable.
int DelayIndex(int32_t delayMs);

// True when a POSIX locale name ("ru_RU.UTF-8", "ru", "ru@latin") names Russian. "C", "POSIX",
// other languages and the empty name give false.
bool IsRussianLocale(std::string_view localeName);
// The locale name that decides message language: the first non-empty of LC_ALL, LC_MESSAGES and
// LANG (the same rule setlocale follows).
std::string SystemMessagesLocale();
// IsRussianLocale(SystemMessagesLocale()); false when anything goes wrong.
bool IsRussianSystemLanguage();
// kLanguageRussian when IsRussianSystemLanguage(), else kLanguageEnglish.
uint16_t SystemLanguageIndex();
// A language index read from a settings file: itself when 0 or 1, otherwise (a damaged or
// hand-edited file) the system language's index, so no reader ever faces an index above 1.
uint16_t ValidLanguageIndexOr(int64_t stored, uint16_t fallback);
inline uint16_t ValidLanguageIndex(int64_t stored) {
  return ValidLanguageIndexOr(stored, SystemLanguageIndex());
}

// "major.minor.release.build" from the four numbers (no leading zeros); ms and ls are the two
// 32-bit halves, high word first.
std::string FormatFileVersion(uint32_t ms, uint32_t ls);
// The program's version as the build gives it ("a.b.c.d").
std::string ProgramVersion();
// The file version of an executable or library: the running program answers the version it was
// built with; any other file answers the version stamp it carries (every binary linking this
// library carries one). "0.0.0.0" for a file without a stamp, a missing or unreadable file.
std::string GetFileVersionString(const std::string& fileName);

}  // namespace tv

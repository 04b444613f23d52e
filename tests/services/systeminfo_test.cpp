/*
 * Checks the machine-description functions used by the error report in two ways. Pure parsers get
 * fixed texts shaped like meminfo, cpuinfo, os-release, machine names and date formats. The live
 * getters are compared with what this machine reports through its own files, uname(), sysinfo(),
 * the environment and the C library's locale. The helpers Values and Megabytes parse those sources
 * independently of the code under test. The tests that change locale or environment state restore
 * it before returning.
 */
#include "services/systeminfo.h"

#include <gtest/gtest.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/file_version.h"
#include "support/file_bytes.h"

namespace tv {
namespace {

TEST(SystemInfo, ReadsMemoryRoundingHalfToEven) {
  // The kB value is divided by 1024, so 8388608 kB is 8192 Mb.
  EXPECT_EQ(MemoryFromMeminfo("MemTotal:        8388608 kB\nMemFree: 1 kB\n", "MemTotal"), "8192 Mb");
  EXPECT_EQ(MemoryFromMeminfo("MemTotal: 1049088 kB\n", "MemTotal"), "1024 Mb");  // 1024.5
  EXPECT_EQ(MemoryFromMeminfo("MemTotal: 1050112 kB\n", "MemTotal"), "1026 Mb");  // 1025.5
  // A missing key or an empty text both yield "Unknown" rather than an empty string.
  EXPECT_EQ(MemoryFromMeminfo("MemFree: 5 kB\n", "MemAvailable"), "Unknown");
  EXPECT_EQ(MemoryFromMeminfo("", "MemTotal"), "Unknown");
}

TEST(SystemInfo, ReadsTheNamedProcessorBlock) {
  const char* info =
      "processor\t: 0\nmodel name\t: First CPU\ncpu MHz\t\t: 1000.000\n\n"
      "processor\t: 1\nmodel name\t: Second CPU @ 2.40GHz\ncpu MHz\t\t: 2394.454\n\n";
  // The index selects the processor's block, so 1 means the second block, and an index past the
  // last block gives an empty string.
  EXPECT_EQ(CpuInfoField(info, 1, "model name"), "Second CPU @ 2.40GHz");
  // 2394.454 MHz is reported as the whole number 2394.
  EXPECT_EQ(CpuSpeedFromInfo(info, 1), "2394");
  EXPECT_EQ(CpuInfoField(info, 2, "model name"), "");
  // A block without a "cpu MHz" line gives an empty speed.
  EXPECT_EQ(CpuSpeedFromInfo("processor : 0\nBogoMIPS : 50.00\n", 0), "");
}

TEST(SystemInfo, ReadsOsReleaseValues) {
  const char* release =
      "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=12\n";
  // PRETTY_NAME is preferred to NAME, and surrounding quotes of either kind are stripped.
  EXPECT_EQ(OsNameFromRelease(release), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(OsNameFromRelease("NAME='Plain'\n"), "Plain");
  EXPECT_EQ(OsNameFromRelease(""), "");
  // The result is VERSION_ID, then ".", then the kernel release, then ": " and the version text.
  // That last part is omitted when the version is empty.
  EXPECT_EQ(OsVersionText(release, "6.1.0-18-amd64", "#1 SMP"), "12.6.1.0-18-amd64: #1 SMP");
  EXPECT_EQ(OsVersionText(release, "6.1.0", ""), "12.6.1.0");
  EXPECT_EQ(OsBitsFromMachine("x86_64"), "x64");
  EXPECT_EQ(OsBitsFromMachine("i686"), "x86");
  EXPECT_EQ(OsBitsFromMachine(""), "");
}

TEST(SystemInfo, LiveQueriesGiveTheirFallbacksAtWorst) {
  EXPECT_GE(GetCPUCount(), 1);
  EXPECT_NE(GetMemorySize(), "");
  EXPECT_EQ(GetKeyboardLanguage(), "n/a");
  EXPECT_TRUE(GetUserType() == "Admin" || GetUserType() == "User");
  // The separator is the first character that is not part of a conversion, and "/" is the fallback
  // for an empty format.
  EXPECT_EQ(DateSeparatorFromFormat("%d.%m.%Y"), ".");
  EXPECT_EQ(DateSeparatorFromFormat("%m/%d/%y"), "/");
  EXPECT_EQ(DateSeparatorFromFormat(""), "/");
}

// The value of every "key<separator>value" line in order, blanks around the value removed.
std::vector<std::string> Values(const std::string& text, const std::string& key, char separator) {
  std::vector<std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(separator);
    // Lines without the separator are skipped, and trailing blanks are trimmed from the name. For
    // example, "model name\t: X" matches the key "model name".
    if (at == std::string::npos) continue;
    std::string name = line.substr(0, at);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    if (name != key) continue;
    std::string value = line.substr(at + 1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) value.erase(0, 1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    values.push_back(value);
  }
  return values;
}

// "<n> Mb" as n; -1 for anything else.
long long Megabytes(const std::string& text) {
  const size_t blank = text.find(' ');
  // "8192 Mb" gives 8192, while "Unknown", " Mb" and "12 MB" all give -1.
  if (blank == std::string::npos || blank == 0 || text.substr(blank) != " Mb") return -1;
  for (size_t i = 0; i < blank; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
  }
  return std::stoll(text.substr(0, blank));
}

// Every field of the error report's machine section, read from this machine and compared with
// what the machine says of itself through other means: its own files, uname(), sysinfo() and
// the C library's locale.
TEST(SystemInfo, TheRealMachineFillsEveryFieldAsItsOwnSourcesSay) {
  const std::string release = test::ReadFileBytes("/etc/os-release");
  ASSERT_FALSE(release.empty()) << "no /etc/os-release";
  auto releaseValue = [&](const std::string& key) {
    const std::vector<std::string> v = Values(release, key, '=');
    std::string value = v.empty() ? std::string() : v[0];
    // Strips the first and last character when the value starts with a quote, as in NAME="Debian".
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
      value = value.substr(1, value.size() - 2);
    return value;
  };
  const std::string prettyName = releaseValue("PRETTY_NAME");
  EXPECT_EQ(GetOSName(), prettyName.empty() ? releaseValue("NAME") : prettyName);
  EXPECT_NE(GetOSName(), "");

  struct utsname names {};
  ASSERT_EQ(::uname(&names), 0);
  EXPECT_EQ(GetOSVersion(), releaseValue("VERSION_ID") + "." + names.release + ": " + names.version);
  const std::string machine = names.machine;
  // Other machine names get only the non-empty check below.
  if (machine == "x86_64" || machine == "aarch64") {
    EXPECT_EQ(GetOSBits(), "x64");
  } else if (machine == "i686" || machine == "i386" || machine == "armv7l") {
    EXPECT_EQ(GetOSBits(), "x86");
  }
  EXPECT_NE(GetOSBits(), "");
  EXPECT_EQ(GetWindowsPath(), "/");

  std::string language;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // The first of LC_ALL, LC_MESSAGES and LANG that is set wins, following the locale's usual
    // order of precedence.
    if (language.empty() && value != nullptr) language = value;
  }
  EXPECT_EQ(GetSystemLanguage(), language) << "the environment's locale, with no widget kit to ask";
  EXPECT_EQ(GetKeyboardLanguage(), "n/a") << "only the widget kit knows the layout";

  // The locale the environment selects, through the C library's other door; one it names but
  // the machine lacks leaves the C locale in force.
  const std::string savedNumeric = std::setlocale(LC_NUMERIC, nullptr);
  const std::string savedTime = std::setlocale(LC_TIME, nullptr);
  // An empty name takes the locale from the environment. If that locale is absent, the C locale is
  // set explicitly.
  if (std::setlocale(LC_NUMERIC, "") == nullptr) std::setlocale(LC_NUMERIC, "C");
  if (std::setlocale(LC_TIME, "") == nullptr) std::setlocale(LC_TIME, "C");
  // The decimal point is copied now, because the restore below changes what localeconv reports.
  const std::string point = std::localeconv()->decimal_point;
  std::tm day{};
  // 1 February 2003 has day 1 and month 2, and the date's first non-digit is taken below as the
  // separator.
  day.tm_year = 2003 - 1900;
  day.tm_mon = 1;
  day.tm_mday = 1;
  char date[64] = "";
  const size_t dateLength = std::strftime(date, sizeof date, "%x", &day);
  // The saved locales are restored so that later tests see the same state as before.
  std::setlocale(LC_NUMERIC, savedNumeric.c_str());
  std::setlocale(LC_TIME, savedTime.c_str());
  EXPECT_EQ(GetDecimalSeparator(), point);
  EXPECT_NE(GetDecimalSeparator(), "");
  ASSERT_GT(dateLength, 0u);
  const std::string dateText(date, dateLength);
  const size_t firstSeparator = dateText.find_first_not_of("0123456789");
  ASSERT_NE(firstSeparator, std::string::npos) << dateText;
  EXPECT_EQ(GetDateSeparator(), dateText.substr(firstSeparator, 1)) << dateText;

  EXPECT_EQ(GetUserType(), ::geteuid() == 0 ? "Admin" : "User");
  EXPECT_EQ(IsAdmin(), ::geteuid() == 0);

  const std::string cpuInfo = test::ReadFileBytes("/proc/cpuinfo");
  const std::vector<std::string> processors = Values(cpuInfo, "processor", ':');
  const std::vector<std::string> models = Values(cpuInfo, "model name", ':');
  // /proc/cpuinfo has one "processor" line per processor.
  EXPECT_EQ(GetCPUCount(), static_cast<int>(processors.size()));
  for (int n = 0; n < GetCPUCount(); ++n) {
    SCOPED_TRACE(n);
    // Names are compared only when every processor has a "model name" line.
    if (models.size() == processors.size()) {
      EXPECT_EQ(GetCPUName(n), models[size_t(n)]);
      EXPECT_NE(GetCPUName(n), "");
    }
    // A whole number of MHz. Where the system gives a "cpu MHz" line, it is read from a clock that
    // may change between any two reads, so only its form is checked here (the reading itself is
    // checked on fixed texts above); without one, the highest speed the processor offers.
    const std::string speed = GetCPUSpeed(n);
    ASSERT_FALSE(speed.empty());
    ASSERT_EQ(speed.find_first_not_of("0123456789"), std::string::npos) << speed;
    EXPECT_GT(std::stoll(speed), 0);
    if (Values(cpuInfo, "cpu MHz", ':').empty()) {
      const std::string high = test::ReadFileBytes(
          ("/sys/devices/system/cpu/cpu" + std::to_string(n) + "/cpufreq/cpuinfo_max_freq").c_str());
      if (!high.empty()) {
        // cpuinfo_max_freq is in kHz, so dividing by 1000 gives MHz. The 0.5 tolerance allows for
        // rounding to a whole number.
        EXPECT_LE(std::abs(double(std::stoll(speed)) - std::stod(high) / 1000.0), 0.5);
      }
    }
  }

  struct sysinfo memory {};
  ASSERT_EQ(::sysinfo(&memory), 0);
  // totalram counts units of mem_unit bytes, so the product divided by 1048576 gives MiB.
  // nearbyint in the default rounding mode rounds halves to even, matching the parser tested
  // above.
  const double totalMb = static_cast<double>(memory.totalram) * memory.mem_unit / 1048576.0;
  const long long total = Megabytes(GetMemorySize());
  EXPECT_EQ(total, static_cast<long long>(std::nearbyint(totalMb))) << GetMemorySize();
  const long long available = Megabytes(GetAvailMemory());
  EXPECT_GT(available, 0) << GetAvailMemory();
  EXPECT_LE(available, total);
}

// A locale the environment names but the machine lacks leaves the program in the C locale, and
// the report says what that locale uses.
TEST(SystemInfo, AnAbsentLocaleReadsAsTheCLocale) {
  const char* saved = std::getenv("LC_ALL");
  // The value is copied because setenv may invalidate the pointer getenv returned.
  const std::string keep = saved ? saved : "";
  ::setenv("LC_ALL", "xx_XX.UTF-8", 1);
  EXPECT_EQ(GetDecimalSeparator(), ".");
  EXPECT_EQ(GetDateSeparator(), "/");
  EXPECT_EQ(GetSystemLanguage(), "xx_XX.UTF-8");
  if (saved) {
    ::setenv("LC_ALL", keep.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
}

TEST(SystemInfo, ReadsTheVersionNoteOfAFile) {
  std::string description;
  std::string version;
  // The running test program carries the version note checked here.
  GetFileInfo(RunningProgramPath(), description, version);
  EXPECT_EQ(version, TARVELIN_FILE_VERSION);
  EXPECT_EQ(description, "Tarvelin");
  // A file without a version note clears both outputs, overwriting the values from the call above.
  GetFileInfo("/bin/true", description, version);
  EXPECT_EQ(description, "");
  EXPECT_EQ(version, "");
  EXPECT_EQ(GetFileVersionText("/nonexistent/file"), "");
}

}  // namespace
}  // namespace tv

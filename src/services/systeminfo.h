#pragma once
// Short texts about the machine and about executable files, for the error report and the usage
// statistics. Every query is independent, reads only, and turns any failure into a fixed text
// instead of an exception: empty, "n/a" (keyboard), 1 (processor count) or "Unknown" (memory).
//
// Sources: /etc/os-release, uname(), /proc/cpuinfo, /proc/meminfo, sysconf() and the C library's
// locale data; the version note (platform/version_note.h) of a file. The parsers take the
// file's content so that tests can feed them fixtures. Nothing here changes a privilege.

#include <functional>
#include <string>
#include <string_view>

namespace tv {

std::string GetOSName();            // "Debian GNU/Linux 12 (bookworm)"
std::string GetOSVersion();         // VERSION_ID "." kernel release [": " kernel build]
std::string GetOSBits();            // "x64" or "x86"
std::string GetWindowsPath();       // the system root, "/"
std::string GetSystemLanguage();    // the interface language the system asks for
std::string GetKeyboardLanguage();  // three upper-case letters, "n/a" when unknown
std::string GetDecimalSeparator();
std::string GetDateSeparator();  // of the user's short date format; "/" when unknown
std::string GetUserType();       // "Admin" or "User"
bool IsAdmin();                  // the effective user is root
int GetCPUCount();               // processors online, at least 1
std::string GetCPUName(int n);
std::string GetCPUSpeed(int n);  // MHz in decimal
std::string GetMemorySize();     // "8192 Mb"
std::string GetAvailMemory();
// Description and version of an executable file (empty when it carries no version note).
void GetFileInfo(const std::string& fileName, std::string& description, std::string& version);
std::string GetFileVersionText(const std::string& fileName);

// The widget kit knows the system's language names and the keyboard layout; the program hands
// them in at start-up. Unset, the language comes from the locale variables and the keyboard
// reads "n/a".
struct TLocaleTextSources {
  std::function<std::string()> Language;
  std::function<std::string()> Keyboard;
};
void SetLocaleTextSources(TLocaleTextSources sources);

// Parsers over file contents.
std::string OsReleaseValue(std::string_view content, std::string_view key);  // unquoted; "" when absent
std::string OsNameFromRelease(std::string_view osRelease);                   // PRETTY_NAME, else NAME
std::string OsVersionText(std::string_view osRelease, std::string_view release, std::string_view build);
std::string OsBitsFromMachine(std::string_view machine);
std::string CpuInfoField(std::string_view cpuInfo, int processor, std::string_view field);
std::string CpuSpeedFromInfo(std::string_view cpuInfo, int processor);  // "cpu MHz" rounded
// "<MB> Mb" from a meminfo field in kB, MB rounded half to even; "Unknown" when absent.
std::string MemoryFromMeminfo(std::string_view memInfo, std::string_view field);
std::string DateSeparatorFromFormat(std::string_view dateFormat);

}  // namespace tv

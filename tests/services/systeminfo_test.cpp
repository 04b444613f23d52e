#include "services/systeminfo.h"

#include <gtest/gtest.h>

#include "platform/file_version.h"

namespace tv {
namespace {

TEST(SystemInfo, ReadsMemoryRoundingHalfToEven) {
  EXPECT_EQ(MemoryFromMeminfo("MemTotal:        8388608 kB\nMemFree: 1 kB\n", "MemTotal"), "8192 Mb");
  EXPECT_EQ(MemoryFromMeminfo("MemTotal: 1049088 kB\n", "MemTotal"), "1024 Mb");  // 1024.5
  EXPECT_EQ(MemoryFromMeminfo("MemTotal: 1050112 kB\n", "MemTotal"), "1026 Mb");  // 1025.5
  EXPECT_EQ(MemoryFromMeminfo("MemFree: 5 kB\n", "MemAvailable"), "Unknown");
  EXPECT_EQ(MemoryFromMeminfo("", "MemTotal"), "Unknown");
}

TEST(SystemInfo, ReadsTheNamedProcessorBlock) {
  const char* info =
      "processor\t: 0\nmodel name\t: First CPU\ncpu MHz\t\t: 1000.000\n\n"
      "processor\t: 1\nmodel name\t: Second CPU @ 2.40GHz\ncpu MHz\t\t: 2394.454\n\n";
  EXPECT_EQ(CpuInfoField(info, 1, "model name"), "Second CPU @ 2.40GHz");
  EXPECT_EQ(CpuSpeedFromInfo(info, 1), "2394");
  EXPECT_EQ(CpuInfoField(info, 2, "model name"), "");
  EXPECT_EQ(CpuSpeedFromInfo("processor : 0\nBogoMIPS : 50.00\n", 0), "");
}

TEST(SystemInfo, ReadsOsReleaseValues) {
  const char* release =
      "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=12\n";
  EXPECT_EQ(OsNameFromRelease(release), "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(OsNameFromRelease("NAME='Plain'\n"), "Plain");
  EXPECT_EQ(OsNameFromRelease(""), "");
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
  EXPECT_EQ(DateSeparatorFromFormat("%d.%m.%Y"), ".");
  EXPECT_EQ(DateSeparatorFromFormat("%m/%d/%y"), "/");
  EXPECT_EQ(DateSeparatorFromFormat(""), "/");
}

TEST(SystemInfo, ReadsTheVersionNoteOfAFile) {
  std::string description;
  std::string version;
  GetFileInfo(RunningProgramPath(), description, version);
  EXPECT_EQ(version, TARVELIN_FILE_VERSION);
  EXPECT_EQ(description, "Tarvelin");
  GetFileInfo("/bin/true", description, version);
  EXPECT_EQ(description, "");
  EXPECT_EQ(version, "");
  EXPECT_EQ(GetFileVersionText("/nonexistent/file"), "");
}

}  // namespace
}  // namespace tv

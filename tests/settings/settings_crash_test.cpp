// The settings file must parse after a save that is killed at any moment or that meets a full disk.

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "settings/settings_file.h"
#include "settings_test_support.h"

namespace tv {
namespace {

using test::ReadFileBytes;
using test::TScriptedPrompt;
using test::TTestFolder;

TClusterList ManyClusters(int count) {
  TClusterList list(static_cast<size_t>(count), TClusterEntry());
  for (int i = 0; i < count; ++i) {
    list[size_t(i)].Name = "Cluster number " + std::to_string(i);
    list[size_t(i)].Place = "Somewhere: Far away";
    list[size_t(i)].Address = "login-" + std::to_string(i) + ".tarvelin.invalid";
    list[size_t(i)].Color.fill(TColor(i * 997));
  }
  return list;
}

// True when the file holds a complete settings document.
bool HoldsSettings(const std::string& path) {
  std::string bytes = ReadFileBytes(path);
  if (!bytes.starts_with("\xEF\xBB\xBF")) return false;
  TJsonParseResult r;
  ParseJsonChecked(std::string_view(bytes).substr(3), r);
  return !r.Failed && r.Value && r.Value->GetUtf8("system.settingsfile.version") == "1.7";
}

TEST(SettingsCrash, KilledInTheMiddleOfSavingLeavesAFileThatParses) {
  TTestFolder folder;
  const std::string file = folder / "Tarvelin.json";
  TScriptedPrompt prompt;
  const TClusterList clusters = ManyClusters(kMaxClusterCount);
  {
    TSettings first(file, TSettingsModel());
    first.Load(prompt, 0);
    ASSERT_TRUE(first.Save(TSettingsModel(), "31.01.2023", clusters).Written);
  }
  std::mt19937 random(12345);
  int killedWhileSaving = 0;
  for (int round = 0; round < 100; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      TScriptedPrompt childPrompt;
      TSettings settings(file, TSettingsModel());
      settings.Load(childPrompt, 0);
      TSettingsModel model;
      char go = 1;
      if (::write(ready[1], &go, 1) != 1) ::_exit(2);
      for (int i = 0;; ++i) {
        model.Window.WindowLeft = i;
        settings.Save(model, "31.01.2023", clusters);
      }
    }
    ::close(ready[1]);
    char go = 0;
    const bool started = ::read(ready[0], &go, 1) == 1;
    ::close(ready[0]);
    // A random moment within the first few saves.
    if (started) std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started);
    killedWhileSaving += WIFSIGNALED(status) ? 1 : 0;
    ASSERT_TRUE(HoldsSettings(file)) << "round " << round;
  }
  EXPECT_EQ(killedWhileSaving, 100);
}

// Runs in a child with its own mount namespace: a small tmpfs fills up during the second save.
// Exit codes: 0 passed, 77 not possible here (no privilege), others name the failing step.
int SaveOntoFullFileSystem(const std::string& mountPoint) {
  if (::unshare(CLONE_NEWNS) != 0) return 77;
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 77;
  if (::mount("tarvelin-test", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
  const std::string file = mountPoint + "/Tarvelin.json";
  TScriptedPrompt prompt;
  TSettings settings(file, TSettingsModel());
  settings.Load(prompt, 0);
  if (!settings.Save(TSettingsModel(), "31.01.2023", {}).Written) return 3;
  const std::string before = ReadFileBytes(file);
  TSaveResult big = settings.Save(TSettingsModel(), "31.01.2023", ManyClusters(kMaxClusterCount));
  if (big.Written || big.Error.empty()) return 4;
  if (ReadFileBytes(file) != before || !HoldsSettings(file)) return 5;
  return 0;
}

TEST(SettingsCrash, FullFileSystemLeavesTheOldFileIntact) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a private mount namespace";
  TTestFolder folder;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(SaveOntoFullFileSystem(folder.Path()));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "needs CAP_SYS_ADMIN to mount a tmpfs in a private mount namespace (not granted here, "
                    "as in a container)";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tv

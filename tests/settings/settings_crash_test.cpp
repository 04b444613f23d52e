// The settings file must parse after a save that is killed at any moment or that meets a full disk.

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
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

// Gives each entry its own name and address and fills every colour slot with i*997, which makes a
// large document.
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
  // The file must start with the three marker bytes, and the rest must parse with settings version
  // "1.7"; a cut-off file fails the parse.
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
    // The first save writes a complete file, so each round has a whole earlier version to
    // preserve.
    TSettings first(file, TSettingsModel());
    first.Load(prompt, 0);
    ASSERT_TRUE(first.Save(TSettingsModel(), "31.01.2023", clusters).Written);
  }
  // A fixed seed makes the kill moments repeat from run to run.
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
      // The child reports that loading is done; after that it saves forever, changing WindowLeft
      // so that each save differs.
      if (::write(ready[1], &go, 1) != 1) ::_exit(2);
      for (int i = 0;; ++i) {
        model.Window.WindowLeft = i;
        settings.Save(model, "31.01.2023", clusters);
      }
    }
    ::close(ready[1]);
    char go = 0;
    // The read returns 1 only after the child has loaded. If the child dies first the read returns
    // 0, and the check comes only after the child is reaped.
    const bool started = ::read(ready[0], &go, 1) == 1;
    ::close(ready[0]);
    // A random moment within the first few saves.
    if (started) std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(started);
    // Counts the rounds in which the child died by the signal rather than exiting on its own; all
    // 100 must.
    killedWhileSaving += WIFSIGNALED(status) ? 1 : 0;
    ASSERT_TRUE(HoldsSettings(file)) << "round " << round;
  }
  EXPECT_EQ(killedWhileSaving, 100);
}

// Runs in a child with its own mount namespace: a small tmpfs fills up during the second save.
// Exit codes: 0 passed, 77 not possible here (no privilege; the refused call and its error are
// written to `why`), others name the failing step.
int SaveOntoFullFileSystem(const std::string& mountPoint, int why) {
  // Writes the refused call and the current errno text to the pipe, and returns 77.
  const auto refused = [why](const std::string& call) {
    const std::string text = call + ": " + std::strerror(errno);
    const ssize_t written = ::write(why, text.data(), text.size());
    (void)written;  // the parent then skips without the reason
    return 77;
  };
  // A private copy of the mount table, with / marked recursively private, keeps the tmpfs out of
  // the test's own view.
  if (::unshare(CLONE_NEWNS) != 0) return refused("unshare(CLONE_NEWNS)");
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return refused("mount to make / private");
  // 64 KiB is enough for the first small save but not for the full cluster list.
  if (::mount("tarvelin-test", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
    return refused("mount tmpfs on " + mountPoint);
  const std::string file = mountPoint + "/Tarvelin.json";
  TScriptedPrompt prompt;
  TSettings settings(file, TSettingsModel());
  settings.Load(prompt, 0);
  // Exit code 3 means the small save failed, 4 means the large save reported success or no error,
  // and 5 means the old file changed or stopped parsing.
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
  int why[2];
  ASSERT_EQ(::pipe(why), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The namespace change happens in a forked child, so the test process keeps its own mounts.
  if (child == 0) {
    ::close(why[0]);
    ::_exit(SaveOntoFullFileSystem(folder.Path(), why[1]));
  }
  ::close(why[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::string refusal;
  char chunk[256];
  // Reads until end of file, which comes once the exited child's end of the pipe is closed.
  for (ssize_t n; (n = ::read(why[0], chunk, sizeof chunk)) > 0;) refusal.append(chunk, size_t(n));
  ::close(why[0]);
  ASSERT_TRUE(WIFEXITED(status));
  // Code 77 turns into a skip that carries the child's reason.
  if (WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "needs CAP_SYS_ADMIN to mount a tmpfs in a private mount namespace: " << refusal;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace tv

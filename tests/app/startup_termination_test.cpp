// The program ended by a logout or a service stop (SIGTERM, or SIGINT from a terminal) while a
// box of its start-up is up, before its window has stood on screen. Nobody has seen what the box
// offers: the request must leave the user's settings as they are, keep what the user answered
// before it came, and end the program as a close does. On a desktop of the test's own (Xvfb with
// openbox), where the boxes are found and answered as the user finds and answers them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/x_desktop.h"
#include "settings/settings_file.h"
#include "support/file_bytes.h"
#include "support/program_process.h"
#include "support/test_folder.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using test::TShownWindow;
using test::TXDesktop;

using test::kPatience;

// The settings file as a user's earlier run left it: a window maximized at a place of its own,
// two clusters of an older catalogue, the update check on (so that a newer catalogue is offered)
// and nothing started at once.
std::string EarlierSettings(bool debugMode) {
  std::string text = test::ReadFileBytes(TARVELIN_TEST_DATA "/settings/relaxed_1_7.json");
  test::ReplaceAll(text,
                   "windowleft: 10,windowtop: 20,windowwidth: 1100,windowheight: 600,windowstatemax: false",
                   "windowleft: 310,windowtop: 170,windowwidth: 900,windowheight: 500,windowstatemax: true");
  test::ReplaceAll(text, "autostart: {enable: true", "autostart: {enable: false");
  test::ReplaceAll(text, "login-ru1.tarvelin.invalid", "127.0.0.1");
  test::ReplaceAll(text, "login-ru2.tarvelin.invalid", "127.0.0.2");
  if (debugMode) test::ReplaceAll(text, "debugmode: false", "debugmode: true");
  return text;
}

// What the program reads from a settings file, value by value ("system.interface.windowleft" =
// "310"), whatever the file's layout and the day it was written on. A file that cannot be read as
// settings gives only its problem.
using TValues = std::map<std::string, std::string>;

void Flatten(const IJsonValue& value, const std::string& path, TValues& values) {
  if (!JsonIsKind(value, skObject) && !JsonIsKind(value, skArray)) {
    values[path] = value ? value->ToUtf8() : "null";
    return;
  }
  TJsonEnumerator members(value);
  for (int item = 0; members.MoveNext(); ++item) {
    const std::string name = JsonUtf16ToUtf8(members.CurrentName());
    const std::string key = name.empty() ? std::to_string(item) : name;
    Flatten(members.Current(), path.empty() ? key : path + "." + key, values);
  }
}

TValues ValuesOf(const std::string& path) {
  TSettings settings(path, TSettingsModel{});
  struct : IUserPrompt {
    void Error(const std::string& text) override { problem = text; }
    bool AskYesNo(const std::string&) override { return false; }
    std::string problem;
  } prompt;
  settings.Load(prompt, 1);
  const std::optional<TClusterList> list = settings.SettingsClusters();
  if (!prompt.problem.empty() || settings.Defaulted() || !list)
    return {{"not a settings file", prompt.problem}};
  TValues values;
  Flatten(BuildSettingsDocument(settings.ReadModel(), "", settings.SettingsClustersDate(), &*list), "",
          values);
  return values;
}

// The values that differ, one per line ("key: before -> after"); empty when none does. Keys that
// start with `except` are left out.
std::string Differences(const TValues& before, const TValues& after, const std::string& except = {}) {
  std::string text;
  TValues keys = before;
  keys.insert(after.begin(), after.end());
  for (const auto& entry : keys) {
    const std::string& key = entry.first;
    if (!except.empty() && key.rfind(except, 0) == 0) continue;
    const auto was = before.find(key);
    const auto is = after.find(key);
    const std::string from = was == before.end() ? "(none)" : was->second;
    const std::string to = is == after.end() ? "(none)" : is->second;
    if (from != to) text += key + ": " + from + " -> " + to + "\n";
  }
  return text;
}

class StartUpTermination : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = TXDesktop::Unavailable(); !why.empty()) GTEST_SKIP() << why;
    desktop_ = std::make_unique<TXDesktop>(1600, 1000);
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  std::string Path(const std::string& name) const { return folder_.Path() + "/" + name; }

  // A newer cluster list beside the program, which the start-up offers to take.
  void PutNewerCatalogue() {
    test::WriteFileBytes(
        Path("ClustersList.json"),
        test::ReadFileBytes(TARVELIN_TEST_DATA "/../../src/settings/ClustersList.loopback.json"));
  }

  // Starts the program; `debugQuestion`: from a copy without its debug-information library and
  // with an update site to download it from (never reached), so that a stored debug mode is asked
  // about.
  void Start(bool debugQuestion) {
    std::vector<std::string> env{"TARVELIN_DIR=" + folder_.Path(), "QT_QPA_PLATFORM=xcb",
                                 "DISPLAY=" + desktop_->Display()};
    std::string program;
    if (debugQuestion) {
      program = Path("bin/tarvelin");
      std::filesystem::create_directories(Path("bin"));
      std::filesystem::copy_file(TARVELIN_BINARY_DIR "/src/app/tarvelin", program,
                                 std::filesystem::copy_options::overwrite_existing);
      env.push_back("TARVELIN_UPDATE_URL=http://127.0.0.1:9");
    }
    pid_ = test::StartProgram(
        [](const std::string& name) {
          return name.rfind("TARVELIN_", 0) == 0 || name == "QT_QPA_PLATFORM" || name == "DISPLAY";
        },
        env, {}, program);
    ASSERT_GT(pid_, 0);
    // Window numbers are the X client's, and a new client may be given an old one's.
    lastBox_ = 0;
  }

  // Waits for the next box of the start-up to be on screen; false when none came.
  bool WaitForBox(const std::string& what) {
    return test::WaitUntil(
        [&] {
          const std::vector<TShownWindow> boxes = desktop_->WindowsOf(pid_, "DIALOG");
          if (boxes.empty() || boxes.front().id == lastBox_) return false;
          lastBox_ = boxes.front().id;
          return true;
        },
        what, kPatience);
  }

  // Sends the request and waits for the program to end, as a close ends it and without its main
  // window ever on screen.
  void RequestEnd(int signal) {
    bool windowShown = false;
    const int status = test::RequestEnd(
        pid_, signal, [&] { windowShown = windowShown || desktop_->MainWindowOf(pid_).has_value(); });
    pid_ = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_FALSE(windowShown) << "the main window was shown";
  }

  std::unique_ptr<TXDesktop> desktop_;
  test::TTestFolder folder_{"tv_startterm"};
  pid_t pid_ = -1;
  xcb_window_t lastBox_ = 0;
};

const std::pair<int, const char*> kSignals[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}};

// Each box of the start-up, with the request while it is up: the settings stay as they were.
TEST_F(StartUpTermination, ARequestDuringAStartUpBoxLeavesTheSettingsAsTheyWere) {
  struct Case {
    const char* box;
    bool catalogue, debugMode;
  };
  for (const auto& [signal, signalName] : kSignals) {
    for (const Case c :
         {Case{"a newer cluster list", true, false}, Case{"the debug-mode download", false, true}}) {
      SCOPED_TRACE(std::string(signalName) + " during " + c.box);
      std::filesystem::remove_all(folder_.Dir());
      std::filesystem::create_directories(folder_.Dir());
      test::WriteFileBytes(Path("Tarvelin.json"), EarlierSettings(c.debugMode));
      if (c.catalogue) PutNewerCatalogue();
      const TValues before = ValuesOf(Path("Tarvelin.json"));
      ASSERT_EQ(before.count("not a settings file"), 0U);
      Start(c.debugMode);
      ASSERT_TRUE(WaitForBox(c.box));
      RequestEnd(signal);
      EXPECT_EQ(Differences(before, ValuesOf(Path("Tarvelin.json"))), "");
    }
  }
}

// A damaged settings file: the box says so, and the file stays as it is for the user to mend.
TEST_F(StartUpTermination, ARequestDuringTheDamagedFileBoxKeepsTheFile) {
  for (const auto& [signal, signalName] : kSignals) {
    SCOPED_TRACE(signalName);
    const std::string damaged = "{system: {settingsfile: {version: 1.7,";
    test::WriteFileBytes(Path("Tarvelin.json"), damaged);
    Start(false);
    ASSERT_TRUE(WaitForBox("the box that the file cannot be read"));
    RequestEnd(signal);
    EXPECT_EQ(test::ReadFileBytes(Path("Tarvelin.json")), damaged);
  }
}

// The user answered the offer of a newer cluster list; the request came during the next box. What
// they chose stands, and every other value stays as it was.
TEST_F(StartUpTermination, WhatTheUserAnsweredBeforeTheRequestStands) {
  struct Case {
    const char* answer;
    xcb_keysym_t key;  // Return (the default, Yes) or Escape
    const char *clustersDate, *clusterCount;
  };
  for (const Case c : {Case{"Yes", 0xff0d, "01.01.2030", "6"}, Case{"No", 0xff1b, "31.01.2023", "2"}}) {
    SCOPED_TRACE(c.answer);
    test::WriteFileBytes(Path("Tarvelin.json"), EarlierSettings(/*debugMode=*/true));
    PutNewerCatalogue();
    const TValues before = ValuesOf(Path("Tarvelin.json"));
    Start(/*debugQuestion=*/true);
    ASSERT_TRUE(WaitForBox("the offer of a newer cluster list"));
    // The window manager gives a new box the focus once it has framed it.
    ASSERT_TRUE(test::WaitUntil([&] { return desktop_->Focus() == lastBox_; }, "the box to have the focus"));
    ASSERT_TRUE(desktop_->Type(c.key));
    ASSERT_TRUE(WaitForBox("the offer to download the debug information"));
    RequestEnd(SIGTERM);

    // Yes: the catalogue's six loopback clusters in place of the two stored ones, with its date.
    const TValues after = ValuesOf(Path("Tarvelin.json"));
    EXPECT_EQ(Differences(before, after, "clusters."), "");
    const auto value = [&](const std::string& key) { return after.count(key) ? after.at(key) : "(none)"; };
    EXPECT_EQ(value("clusters.date"), c.clustersDate);
    EXPECT_EQ(value("clusters.list.count"), c.clusterCount);
  }
}

}  // namespace
}  // namespace tv

#pragma once
// Helpers of the main window's tests: a program folder in a temporary directory with a small
// catalogue, fake echo and resolver so that no test needs the network, and a scripted prompt.

#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/icmp.h"
#include "settings/settings_file.h"
#include "settings/user_prompt.h"
#include "support/fake_icmp.h"
#include "support/program_settings_reset.h"
#include "support/scripted_prompt.h"
#include "ui/mainwindow/main_window.h"

namespace tv::test {

struct TTestCluster {
  std::string name;
  std::string address;
  std::vector<int> visiblePages;
  std::string colour = "#FF0000";
  std::string api;
};

// A program folder with "ClustersList.json" holding the clusters.
class TProgramFolder {
 public:
  explicit TProgramFolder(const std::vector<TTestCluster>& clusters);
  std::string Path() const { return dir_.path().toStdString(); }
  QString File(const QString& name) const { return dir_.filePath(name); }
  // Window options bound to this folder, the fakes and the prompt.
  TMainOptions Options();

  // Every echo is answered at once behind two routers, after (last octet x 10) ms, unless its
  // address is dropped; every address literal resolves to itself, every address to "host-N".
  std::shared_ptr<testing::FakeNetwork> network;
  testing::FakeResolver resolver;
  TScriptedPrompt prompt;

 private:
  QTemporaryDir dir_;
};

// Three clusters A (127.0.0.1), B (127.0.0.2), C (127.0.0.3): all on page 0, A on 1, B on 2, C on 3.
std::vector<TTestCluster> ThreeClusters();

// A test of a window over a fresh program folder. The live settings are reset around it, and
// the window goes before they are, so its close does not write the next test's start.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProgramSettings(); }
  void TearDown() override {
    window.reset();
    ResetProgramSettings();
  }
  bool PingRunning(int cluster, int page) const {
    return !window->Clusters()[size_t(cluster)]->PingThreads[page]->IsSuspended();
  }
  bool TracerRunning(int cluster, int page) const {
    return !window->Clusters()[size_t(cluster)]->Tracers[page]->IsSuspended();
  }
  std::unique_ptr<TProgramFolder> folder;
  std::unique_ptr<TMain> window;
};

// A test of the settings file a window writes: a first run over three clusters has written it, and
// the test reads it back or stores values in it through the real save.
class StoredSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramSettings();
    folder = std::make_unique<TProgramFolder>(ThreeClusters());
    TMain first(folder->Options());
    EXPECT_TRUE(first.SaveSettings());
  }
  void TearDown() override { ResetProgramSettings(); }

  std::string FileName() const { return folder->Path() + "/" + kSettingsFileName; }
  TSettingsModel StoredModel() {
    TSettings s(FileName(), TSettingsModel{});
    s.Load(folder->prompt, 1);
    return s.ReadModel();
  }
  TWindowState Stored() { return StoredModel().Window; }
  template <class Change>
  void StoreChanged(Change change) {
    TSettings s(FileName(), TSettingsModel{});
    s.Load(folder->prompt, 1);
    TSettingsModel m = s.ReadModel();
    change(m);
    ASSERT_TRUE(s.Save(m, s.SettingsClustersDate(), *s.SettingsClusters()).Written);
  }
  void Store(const TWindowState& w) {
    StoreChanged([&](TSettingsModel& m) { m.Window = w; });
  }

  std::unique_ptr<TProgramFolder> folder;
};

template <typename T>
T* Find(QObject* root, const char* name) {
  return root->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace tv::test

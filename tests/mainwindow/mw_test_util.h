#pragma once
// Helpers of the main window's tests: a program folder in a temporary directory with a small
// catalogue, fake echo and resolver so that no test needs the network, and a scripted prompt.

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
#include "settings/user_prompt.h"
#include "ui/mainwindow/main_window.h"

namespace tv::test {

// Answers every echo at once: round-trip time = last octet x 10 ms, unless the address is
// marked as dropped, which times out.
class TFakeNetwork {
 public:
  TIcmpFactory Factory();
  void Drop(uint32_t ip, bool dropped);
  bool Dropped(uint32_t ip) const;
  std::atomic<int> Echoes{0};

 private:
  mutable std::mutex mutex_;
  std::set<uint32_t> dropped_;
};

class TFakeResolver final : public IResolver {
 public:
  uint32_t ResolveHostByAddrInfo(const std::string& host, TIPEntryList& out) override;
  uint32_t ResolveHostByName(const std::string& host, TIPEntryList& out) override;
  uint32_t ReverseLookup(uint32_t ip, std::string& name) override;
};

class TScriptedPrompt final : public IUserPrompt {
 public:
  void Error(const std::string& text) override { errors.push_back(text); }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    return answer;
  }
  std::vector<std::string> errors;
  std::vector<std::string> questions;
  bool answer = false;
};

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

  TFakeNetwork network;
  TFakeResolver resolver;
  TScriptedPrompt prompt;

 private:
  QTemporaryDir dir_;
};

// The program-wide settings back at their built-in values, the interface in English and no
// automatic start, so that every test starts from the same state.
void ResetProgramSettings();

// Three clusters A (127.0.0.1), B (127.0.0.2), C (127.0.0.3): all on page 0, A on 1, B on 2, C on 3.
std::vector<TTestCluster> ThreeClusters();

template <typename T>
T* Find(QObject* root, const char* name) {
  return root->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace tv::test

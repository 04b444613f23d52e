#pragma once
// The built program started as a user starts it, for the tests of the whole program: its
// environment is the test's, less what the test takes out, plus what it adds.

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/wait_until.h"

extern char** environ;

namespace tv::test {

// Starts build/src/app/tarvelin (or a copy of it at `program`) without the variables `drop` names
// and with `add` ("NAME=value"), its standard error going to `errorFile` when one is named; its
// process number, or -1.
inline pid_t StartProgram(const std::function<bool(const std::string& name)>& drop,
                          const std::vector<std::string>& add, const std::string& errorFile = {},
                          std::string program = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!drop(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  env.insert(env.end(), add.begin(), add.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (program.empty()) program = TARVELIN_BINARY_DIR "/src/app/tarvelin";
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (!errorFile.empty())
    ::posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int err = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  return err == 0 ? pid : -1;
}

// A settings file of an earlier run: two clusters on loopback, pinged and logged from the start
// on the overall page and graph #1, so that workers are running when a request comes; no
// service is configured. Empty when the test data cannot be read.
inline std::string LoopbackPingingSettings() {
  std::string settings = ReadFileBytes(TARVELIN_TEST_DATA "/settings/relaxed_1_7.json");
  if (settings.empty()) return settings;
  ReplaceAll(settings, "plotters: [true,false,", "plotters: [true,true,");
  ReplaceAll(settings, "logging: {enable: false", "logging: {enable: true");
  ReplaceAll(settings, "login-ru1.tarvelin.invalid", "127.0.0.1");
  ReplaceAll(settings, "login-ru2.tarvelin.invalid", "127.0.0.2");
  // Keeps the start-up from asking about a newer built-in cluster list.
  ReplaceAll(settings, "clusters: {date: '31.01.2023'", "clusters: {date: '31.12.2099'");
  return settings;
}

// Whether the process has taken over SIGTERM, which the program does as it starts, before it makes
// its window: a request from then on is the user's close.
inline bool CatchesTerm(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) == 0) {
      const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
      return (mask >> (SIGTERM - 1)) & 1U;
    }
  }
  return false;
}

// Sends a request (SIGTERM, SIGINT) and waits for the program to end, looking at `meanwhile` at
// each turn; the program is killed once the backstop has passed. Its wait status, with the failure
// of a program that never ended.
inline int RequestEnd(pid_t pid, int signal, const std::function<void()>& meanwhile = {}) {
  EXPECT_EQ(::kill(pid, signal), 0);
  int status = 0;
  const bool ended = WaitUntil(
      [&] {
        if (meanwhile) meanwhile();
        return ::waitpid(pid, &status, WNOHANG) == pid;
      },
      "the program to end");
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended);
  return status;
}

}  // namespace tv::test

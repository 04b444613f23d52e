#pragma once
// The built program started as a user starts it, for the tests of the whole program: its
// environment is the test's, less what the test takes out, plus what it adds.

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace tv::test {

// Starts build/src/app/tarvelin without the variables `drop` names and with `add` ("NAME=value"),
// its standard error going to `errorFile` when one is named; its process number, or -1.
inline pid_t StartProgram(const std::function<bool(const std::string& name)>& drop,
                          const std::vector<std::string>& add, const std::string& errorFile = {}) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!drop(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  env.insert(env.end(), add.begin(), add.end());
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = TARVELIN_BINARY_DIR "/src/app/tarvelin";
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

}  // namespace tv::test

// The program itself, ended as a logout or a service stop ends it: one SIGTERM. When the close's
// own save fails (the program folder has turned read-only), the box that says so has nobody to
// answer it; the program must end all the same and leave the settings file as it was.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/file_bytes.h"
#include "support/loopback_echo.h"
#include "support/program_process.h"
#include "support/small_tmpfs.h"
#include "support/test_folder.h"
#include "support/wait_until.h"

namespace tv {
namespace {

// The program folder, which can be made read-only under the running program: a small file
// system of its own remounted read-only where mounting is allowed (root with CAP_SYS_ADMIN),
// else a folder without write permission, which binds nobody with CAP_DAC_OVERRIDE (root in a
// container).
class TFolderThatTurnsReadOnly {
 public:
  ~TFolderThatTurnsReadOnly() {
    if (!disk_.Mounted()) ::chmod(folder_.Path().c_str(), 0755);
  }
  std::string Path() const { return folder_.Path(); }
  bool MakeReadOnly() {
    if (disk_.Mounted()) return disk_.TurnReadOnly().empty();
    return ::chmod(folder_.Path().c_str(), 0555) == 0;
  }
  // After MakeReadOnly: "" when a new file is refused in the folder, else why it is not.
  std::string StillWritable() const {
    const std::string probe = folder_.Path() + "/write-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    ::close(fd);
    ::unlink(probe.c_str());
    if (disk_.Mounted()) return "the folder's file system takes new files after its read-only remount";
    return "the folder takes new files without write permission, which does not bind this process "
           "(CAP_DAC_OVERRIDE), and no read-only file system can be mounted on it instead (needs "
           "CAP_SYS_ADMIN; mount: " +
           disk_.Error() + ")";
  }

 private:
  test::TTestFolder folder_{"tv_term"};
  test::TSmallTmpfs disk_{folder_.Dir(), "size=4m"};
};

TEST(ProgramTermination, OneRequestEndsTheProgramWhenTheClosesSaveFails) {
  TFolderThatTurnsReadOnly folder;
  // Two clusters on loopback, pinged and logged from the start on the overall page and graph #1,
  // so that workers are running when the request comes; no service is configured.
  const std::string settings = test::LoopbackPingingSettings();
  ASSERT_FALSE(settings.empty());
  const std::string settingsPath = folder.Path() + "/Tarvelin.json";
  std::ofstream(settingsPath, std::ios::binary | std::ios::trunc) << settings;

  const pid_t pid = test::StartProgram(
      [](const std::string& name) { return name.rfind("TARVELIN_", 0) == 0 || name == "QT_QPA_PLATFORM"; },
      {"TARVELIN_DIR=" + folder.Path(), "QT_QPA_PLATFORM=offscreen"});
  ASSERT_GT(pid, 0);

  const bool up = test::WaitUntil([&] { return test::CatchesTerm(pid); }, "the program to take over SIGTERM",
                                  std::chrono::seconds(120));
  EXPECT_TRUE(up);
  // Pinging has started: the first log lines are written after a second. Without ICMP rights
  // nothing is pinged or logged, so nothing shows that the pages have started; the request may
  // then come before they do, and what is checked is that it ends the program and that the
  // failing save leaves the file as it was.
  const std::string noEcho = test::LoopbackEchoUnavailable();
  if (!noEcho.empty())
    std::printf("not waiting for pinging, as no ICMP echo works here: %s\n", noEcho.c_str());
  if (up && noEcho.empty()) {
    EXPECT_TRUE(test::WaitUntil(
        [&] { return test::ReadFileBytes(folder.Path() + "/Log/OverallGraph.csv").size() > 100; },
        "the first log lines", std::chrono::seconds(60)));
  }
  // Where the folder cannot be made read-only, the close's save succeeds; one request must
  // end the program all the same, and only the untouched file goes unchecked.
  ASSERT_TRUE(folder.MakeReadOnly());
  const std::string writable = folder.StillWritable();
  // One request: a hang would wait here for ever.
  const int status = test::RequestEnd(pid, SIGTERM);
  EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
  if (!writable.empty()) GTEST_SKIP() << "the close's save cannot be made to fail here: " << writable;
  EXPECT_EQ(test::ReadFileBytes(settingsPath), settings);
}

}  // namespace
}  // namespace tv

// The program itself, started as a user starts it, with every service switched on in its
// settings and a recorder preloaded that notes each name it asks the system resolver for and
// each address it connects to. With no service address given it must stay entirely quiet; with
// addresses on a local server every service is reached as before.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/file_bytes.h"
#include "support/http_server.h"
#include "support/program_process.h"
#include "support/test_folder.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kServiceVariables[] = {"TARVELIN_ONLINE_URL", "TARVELIN_UPDATE_URL",
                                         "TARVELIN_ANALYTICS_URL", "TARVELIN_CATALOGUE_URL"};

bool IsAddressLiteral(const std::string& name) {
  unsigned char buffer[16];
  return ::inet_pton(AF_INET, name.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

// What the recorder noted, by kind; lookups of address literals ask nobody and are left out.
struct TNoted {
  std::vector<std::string> Lookups;
  std::vector<std::string> Connects;
};

TNoted ReadNoted(const std::string& path) {
  TNoted noted;
  std::istringstream lines(test::ReadFileBytes(path));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("lookup ", 0) == 0) {
      const std::string name = line.substr(7);
      if (!IsAddressLiteral(name)) noted.Lookups.push_back(name);
    } else if (line.rfind("connect ", 0) == 0) {
      noted.Connects.push_back(line.substr(8));
    }
  }
  return noted;
}

class UnconfiguredServices : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every service on, pinging off (the clusters' own addresses are not services), and clusters
    // dated later than the built-in catalogue, so that start-up looks for a newer catalogue and
    // asks nobody whether to take it.
    std::string settings = test::ReadFileBytes(TARVELIN_TEST_DATA "/settings/relaxed_1_7.json");
    ASSERT_FALSE(settings.empty());
    test::ReplaceAll(settings, "autostart: {enable: true", "autostart: {enable: false");
    test::ReplaceAll(settings, "clusters: {date: '31.01.2023'", "clusters: {date: '31.12.2099'");
    for (const char* on : {"autocheckupdate: true", "sendstatistics: true", "downloadonline: true"}) {
      ASSERT_NE(settings.find(on), std::string::npos) << on;
    }
    settings_ = settings;
  }

  // Runs the program on a fresh copy of the settings with the given service addresses (the rest
  // of the environment as the test's, without any service address) until `done` holds or
  // `least` has passed, whichever is later, then ends it as a logout would.
  template <typename Done>
  TNoted Run(const std::vector<std::pair<std::string, std::string>>& addresses, Clock::duration least,
             Done done) {
    std::ofstream(folder_ / "Tarvelin.json", std::ios::binary | std::ios::trunc) << settings_;
    const std::string log = (folder_ / "noted.txt").string();
    std::remove(log.c_str());

    std::vector<std::string> add;
    for (const auto& [name, value] : addresses) add.push_back(name + "=" + value);
    add.push_back("TARVELIN_DIR=" + folder_.Path());
    add.push_back("QT_QPA_PLATFORM=offscreen");
    add.push_back(std::string("LD_PRELOAD=") + TARVELIN_LOOKUP_RECORDER);
    add.push_back("TARVELIN_LOOKUP_LOG=" + log);
    // A sanitized build's runtime wants to come first; the recorder only passes calls on.
    const char* asan = std::getenv("ASAN_OPTIONS");
    add.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                  "verify_asan_link_order=0");
    const pid_t pid = test::StartProgram(
        [](const std::string& name) {
          return std::find_if(std::begin(kServiceVariables), std::end(kServiceVariables),
                              [&](const char* v) { return name == v; }) != std::end(kServiceVariables) ||
                 name == "TARVELIN_DIR" || name == "QT_QPA_PLATFORM" || name == "LD_PRELOAD" ||
                 name == "ASAN_OPTIONS";
        },
        add);
    EXPECT_GT(pid, 0);
    if (pid <= 0) return {};
    const auto start = Clock::now();
    EXPECT_TRUE(test::WaitUntil(done, "every configured service to be asked"));
    while (Clock::now() - start < least) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Still running: nothing stopped it on the way.
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);
    ::kill(pid, SIGTERM);
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return ReadNoted(log);
  }

  test::TTestFolder folder_{"tv_quiet"};
  std::string settings_;
};

TEST_F(UnconfiguredServices, WithoutAddressesNothingIsLookedUpOrContacted) {
  // First with every address on a local server, which shows that the recorder sees the
  // program's connections, and how long the services take to be asked.
  test::TTestHttpServer server;
  server.SetRoute("/pub/api/v2/qov_online.php?online=all", {.Body = "{\"RU1\": 100}"});
  server.SetRoute("/pub/QXV/Tarvelin.upd",
                  {.Body = "188\r\n1.7.0.0\r\nTarvelin.tar.gz\r\nDebugInfo.zip\r\n"});
  server.SetRoute("/collect", {.Body = ""});
  const std::string base = "http://localhost:" + std::to_string(server.Port());
  std::vector<std::pair<std::string, std::string>> addresses;
  for (const char* v : kServiceVariables) addresses.emplace_back(v, base);
  auto asked = [&](const std::string& target) {
    const auto requests = server.Requests();
    return std::any_of(requests.begin(), requests.end(), [&](const auto& r) { return r.Target == target; });
  };
  const auto configuredStart = Clock::now();
  const TNoted configured = Run(addresses, Clock::duration::zero(), [&] {
    return asked("/pub/api/v2/qov_online.php?online=all") && asked("/pub/QXV/Tarvelin.upd") &&
           asked("/collect?") && asked("/Tarvelin-ClustersList/master/ClustersList.json");
  });
  const auto allAsked = Clock::now() - configuredStart;
  std::printf(
      "every configured service asked within %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(allAsked).count()));
  // The HTTP library knows "localhost" without the resolver; its connections show the recorder at
  // work in the library's threads, where the lookups of a real host name happen too.
  const std::string toServer = "127.0.0.1 " + std::to_string(server.Port());
  EXPECT_NE(std::find(configured.Connects.begin(), configured.Connects.end(), toServer),
            configured.Connects.end());

  // Then with none: given twice that time, and at least three seconds, the
  // program asks the resolver for nothing and opens no connection.
  const TNoted quiet =
      Run({}, std::max<Clock::duration>(2 * allAsked, std::chrono::seconds(3)), [] { return true; });
  EXPECT_EQ(quiet.Lookups, std::vector<std::string>());
  EXPECT_EQ(quiet.Connects, std::vector<std::string>());
}

}  // namespace
}  // namespace tv

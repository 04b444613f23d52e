#include "netlab/netlab.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace tv::netlab {
namespace {

namespace fs = std::filesystem;

bool NamespaceExists(const std::string& name) { return fs::exists("/var/run/netns/" + name); }

TEST(TestNetwork, DeletesItsNamespacesAndThoseOfDeadProcesses) {
  if (!Unavailable().empty()) GTEST_SKIP() << Unavailable();
  // A leftover of a test process that was killed: pid 4194304 is above the kernel's pid limit.
  const std::string stale = "tvl4194304x0-c";
  // Another test process starting now removes stale namespaces too, and it may find this one
  // between the creation of its file and its mount, so that `ip netns add` fails; try again then.
  std::string out;
  int added = -1;
  for (int attempt = 0; attempt < 20 && added != 0; ++attempt) {
    if (attempt > 0) RunCommand({"ip", "netns", "del", stale});
    added = RunCommand({"ip", "netns", "add", stale}, &out);
  }
  ASSERT_EQ(added, 0) << out;
  fs::create_directories("/etc/netns/" + stale);

  std::vector<std::string> names;
  {
    TNetworkOptions options;
    options.ClientHosts = "198.18.3.2 server.tv.test\n";
    std::string why;
    auto net = TTestNetwork::TryCreate(options, &why);
    ASSERT_TRUE(net) << why;
    names = {net->Client(), net->Router1(), net->Router2(), net->Server()};
    for (const auto& n : names) EXPECT_TRUE(NamespaceExists(n)) << n;
    EXPECT_TRUE(fs::exists("/etc/netns/" + net->Client() + "/hosts"));
    EXPECT_EQ(net->ReadSysctl(net->Router1(), "net/ipv4/ip_forward"), "1");
    EXPECT_EQ(net->ReadSysctl(net->Client(), "net/ipv4/ping_group_range"), "0\t2147483647");
    EXPECT_FALSE(NamespaceExists(stale));
    EXPECT_FALSE(fs::exists("/etc/netns/" + stale));
  }
  for (const auto& n : names) {
    EXPECT_FALSE(NamespaceExists(n)) << n;
    EXPECT_FALSE(fs::exists("/etc/netns/" + n)) << n;
  }
}

TEST(TestNetwork, RunInAndRunProcessSeeTheNamespace) {
  std::string why;
  auto net = TTestNetwork::TryCreate({}, &why);
  if (!net) GTEST_SKIP() << why;
  std::string route;
  net->RunIn(net->Client(), [&] {
    std::ifstream f("/proc/thread-self/net/route");  // /proc/net follows the main thread
    route.assign(std::istreambuf_iterator<char>(f), {});
  });
  EXPECT_NE(route.find("c0"), std::string::npos);
  const auto result = net->RunProcess(net->Server(), [](std::string& out) {
    std::ifstream f("/proc/net/route");
    out.assign(std::istreambuf_iterator<char>(f), {});
    return 7;
  });
  EXPECT_EQ(result.ExitCode, 7);
  EXPECT_NE(result.Output.find("s0"), std::string::npos);
}

}  // namespace
}  // namespace tv::netlab

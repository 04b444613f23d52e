#include "netlab/netlab.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "support/file_bytes.h"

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

// Takes the capabilities away for good from this (forked, single-threaded) process and from
// whatever it runs, as a container does to its root.
bool DropCapabilities(const std::vector<int>& caps) {
  for (int cap : caps) {
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : caps) {
    const uint32_t bit = 1U << (cap % 32);
    data[cap / 32].effective &= ~bit;
    data[cap / 32].permitted &= ~bit;
    data[cap / 32].inheritable &= ~bit;
  }
  return syscall(SYS_capset, &header, data) == 0;
}

// fn's answer, computed in a child process so that nothing it changes reaches this one.
std::string InChild(const std::function<std::string()>& fn) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "pipe failed";
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(pipeFds[0]);
    const std::string answer = fn();
    const bool written = write(pipeFds[1], answer.data(), answer.size()) == ssize_t(answer.size());
    _exit(written ? 0 : 1);
  }
  close(pipeFds[1]);
  std::string answer;
  char buf[512];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) answer.append(buf, size_t(n));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return answer;
}

// Root in a container is still uid 0; the reason must come from what it is refused.
TEST(TestNetwork, UnavailableNamesTheCapabilityAContainerWithholds) {
  const std::string here = Unavailable();
  if (!here.empty()) GTEST_SKIP() << "needs the rights to build the network, to take them away: " << here;
  const std::string noSysAdmin =
      "needs CAP_SYS_ADMIN to create network namespaces (not granted here, as in a container)";
  const struct {
    const char* name;
    std::vector<int> dropped;
    std::string reason;
  } cases[] = {
      {"no CAP_SYS_ADMIN", {CAP_SYS_ADMIN}, noSysAdmin},
      {"no CAP_NET_ADMIN",
       {CAP_NET_ADMIN},
       "needs CAP_NET_ADMIN to set up the namespaces' links (not granted here, as in a container)"},
      {"neither", {CAP_SYS_ADMIN, CAP_NET_ADMIN}, noSysAdmin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InChild([&] {
                if (!DropCapabilities(c.dropped)) return std::string("cannot drop the capabilities");
                std::string why;
                const bool built = TTestNetwork::TryCreate({}, &why) != nullptr;
                return built ? std::string("built the network all the same") : why;
              }),
              c.reason);
  }
}

TEST(TestNetwork, RunInAndRunProcessSeeTheNamespace) {
  std::string why;
  auto net = TTestNetwork::TryCreate({}, &why);
  if (!net) GTEST_SKIP() << why;
  std::string route;
  net->RunIn(net->Client(), [&] {
    route = test::ReadFileBytes("/proc/thread-self/net/route");  // /proc/net follows the main thread
  });
  EXPECT_NE(route.find("c0"), std::string::npos);
  const auto result = net->RunProcess(net->Server(), [](std::string& out) {
    out = test::ReadFileBytes("/proc/net/route");
    return 7;
  });
  EXPECT_EQ(result.ExitCode, 7);
  EXPECT_NE(result.Output.find("s0"), std::string::npos);
}

}  // namespace
}  // namespace tv::netlab

#pragma once
// A private multi-hop IPv4 network for integration tests and benchmarks (needs root with
// CAP_SYS_ADMIN and CAP_NET_ADMIN, which a container's root lacks).
//
// Layout (all addresses in 198.18.0.0/15; nothing can leave the namespaces):
//
//   Client()  c0 198.18.1.1/24, default via 198.18.1.2
//      |
//   Router1() r1c 198.18.1.2/24 | r1s 198.18.2.1/24, default via 198.18.2.2
//      |
//   Router2() r2c 198.18.2.2/24 | r2s 198.18.3.1/24, 198.18.1.0/24 via 198.18.2.1,
//      |                                             198.18.4.0/24 via 198.18.3.2
//   Server()  s0 198.18.3.2/24, default via 198.18.3.1; 198.18.4.0/24 is local too, so every
//             198.18.4.x is one more target on the same path (handy for many-target runs).
//
// From the client an echo to kServer comes back with TTL 62; TTL 1 and 2 expire at kHop1 and
// kHop2, which answer "time exceeded" (both routers forward, with net.ipv4.icmp_ratelimit=0 so
// none of those answers is rate-limited away).
//
// Usage:
//   std::string why;
//   auto net = tv::netlab::TTestNetwork::TryCreate({}, &why);
//   if (!net) GTEST_SKIP() << why;                    // not root, no `ip`, a missing capability
//   net->RunIn(net->Client(), [&] { ...open sockets, send echoes, start worker threads... });
//   tv::netlab::TEchoResponder responder(*net, 40, 4); // answers after 40 ms, drops every 4th
//
// - TNetworkOptions: WidePingGroupRange (client may open datagram ICMP sockets; false leaves a
//   fresh namespace's "1 0" so only raw sockets work), KernelEchoReplies (false = the server's
//   kernel ignores echoes: a silent target, or room for TEchoResponder, which switches them off
//   itself), ClientHosts (text of /etc/netns/<client>/hosts, which also gets nsswitch.conf
//   "hosts: files" and resolv.conf "nameserver 127.0.0.1", so lookups never leave the host).
// - RunIn(ns, fn) runs fn on a new thread inside ns and joins it; threads that fn starts stay in
//   ns. Exceptions from fn are rethrown; gtest assertions inside fn work as anywhere else.
//   Sockets and /proc/sys follow the thread's namespace, but /proc/net is the main thread's:
//   read /proc/thread-self/net instead.
// - TNetnsScope moves the current thread into a namespace until it goes out of scope.
// - RunProcess(ns, fn) forks a child that enters ns and sees /etc/netns/<ns>/* over /etc (as
//   `ip netns exec` does), so the C library resolver reads the test's hosts file. fn writes its
//   findings into the string and returns the exit code; both come back in TProcessResult.
// - Ip(ns, "route add unreachable 198.18.9.0/24") runs `ip -n <ns> ...`; Nft(ns, script) runs
//   an nft script there; DropIcmp(ns, "output", "icmp type time-exceeded") adds a drop rule;
//   Sysctl(ns, "net/ipv4/icmp_echo_ignore_all", "1") writes /proc/sys inside ns.
// - Names are unique per process and network ("tvl<pid>x<n>-c" ...); the destructor deletes the
//   namespaces and /etc/netns folders, and each new network first removes those left behind by
//   processes that no longer exist.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tv::netlab {

inline constexpr const char* kClient = "198.18.1.1";
inline constexpr const char* kHop1 = "198.18.1.2";
inline constexpr const char* kHop2 = "198.18.2.2";
inline constexpr const char* kServer = "198.18.3.2";

// Network-order address of a dotted quad.
uint32_t Addr(const std::string& dotted);
// 198.18.4.<n>: extra targets that the server owns, n in 1..254.
uint32_t TargetAddr(int n);

// Why no test network can be built here ("" when it probably can): each step that needs a
// privilege (a namespace, a mount, a link, a /proc/sys write) is tried in a throwaway child.
std::string Unavailable();

// Runs argv (searched in PATH); returns the exit status and, when wanted, stdout+stderr.
int RunCommand(const std::vector<std::string>& argv, std::string* output = nullptr);

struct TNetworkOptions {
  bool WidePingGroupRange = true;
  bool KernelEchoReplies = true;
  std::string ClientHosts;
};

struct TProcessResult {
  int ExitCode = -1;  // fn's return value; -1 when the child died or could not enter ns
  std::string Output;
};

class TNetnsScope {
 public:
  explicit TNetnsScope(const std::string& ns);  // throws std::runtime_error
  ~TNetnsScope();
  TNetnsScope(const TNetnsScope&) = delete;
  TNetnsScope& operator=(const TNetnsScope&) = delete;

 private:
  int original_ = -1;
};

class TTestNetwork {
 public:
  explicit TTestNetwork(const TNetworkOptions& options = {});  // throws std::runtime_error
  ~TTestNetwork();
  TTestNetwork(const TTestNetwork&) = delete;
  TTestNetwork& operator=(const TTestNetwork&) = delete;

  // Null with the reason when the network cannot be built (tests skip on that).
  static std::unique_ptr<TTestNetwork> TryCreate(const TNetworkOptions& options, std::string* why);

  const std::string& Client() const { return names_[0]; }
  const std::string& Router1() const { return names_[1]; }
  const std::string& Router2() const { return names_[2]; }
  const std::string& Server() const { return names_[3]; }

  void Ip(const std::string& ns, const std::string& args) const;  // throws on failure
  void Nft(const std::string& ns, const std::string& script) const;
  void DropIcmp(const std::string& ns, const std::string& hook, const std::string& match) const;
  void Sysctl(const std::string& ns, const std::string& key, const std::string& value) const;
  std::string ReadSysctl(const std::string& ns, const std::string& key) const;

  template <class F>
  void RunIn(const std::string& ns, F&& fn) const {
    std::exception_ptr error;
    std::thread t([&] {
      try {
        TNetnsScope scope(ns);
        fn();
      } catch (...) {
        error = std::current_exception();
      }
    });
    t.join();
    if (error) std::rethrow_exception(error);
  }

  TProcessResult RunProcess(const std::string& ns, const std::function<int(std::string&)>& fn) const;

 private:
  void Build(const TNetworkOptions& options);
  void Teardown() noexcept;

  std::vector<std::string> names_;
  std::vector<std::string> created_;
  mutable int nftTables_ = 0;
};

// Answers echo requests in the server namespace from user space, after a fixed delay and
// optionally dropping every k-th request; the server's kernel replies are off meanwhile. The
// answer is an echo reply, or a "host unreachable" error quoting the request, as a router far
// away sends it.
enum class TAnswer { EchoReply, HostUnreachable };

class TEchoResponder {
 public:
  TEchoResponder(const TTestNetwork& net, int delayMs, int dropEvery = 0,
                 TAnswer answer = TAnswer::EchoReply);  // throws
  ~TEchoResponder();
  TEchoResponder(const TEchoResponder&) = delete;
  TEchoResponder& operator=(const TEchoResponder&) = delete;

  int Requests() const;
  int Dropped() const;
  // For each answer sent, in order: microseconds it left after its due time (machine load).
  std::vector<int> LatenessUs() const;

 private:
  struct TState;
  void Loop();

  const TTestNetwork& net_;
  std::shared_ptr<TState> state_;
  std::thread thread_;
};

}  // namespace tv::netlab

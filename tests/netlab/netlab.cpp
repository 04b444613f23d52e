/*
 * Builds a test network of four Linux network namespaces in a chain, client, first router, second
 * router and server, by driving the ip and nft commands, and removes it again. Unavailable tries
 * the privileged steps in a forked child first, and TryCreate builds the network only when that
 * trial succeeds. RunProcess runs a function in a child that has entered one of the namespaces,
 * with that namespace's /etc/netns files mounted over /etc. TEchoResponder opens a raw ICMP socket
 * in the server namespace and answers echo requests from its own thread, after a fixed delay and
 * with optional drops. Network names are made unique within a process by a shared counter, and
 * stale names left by dead processes are removed once, before the first network is built.
 */
#include "netlab/netlab.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

// Passed to posix_spawnp so each spawned command inherits this process's environment.
extern char** environ;

namespace tv::netlab {
namespace {

namespace fs = std::filesystem;

// Every namespace name is this prefix, the process id, an x and the network counter, for example
// tvl4321x0-c. RemoveStale reads the process id back from that form.
constexpr const char* kPrefix = "tvl";
std::atomic<int> g_networkCounter{0};
std::once_flag g_staleOnce;

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Reads errno, so it must be called before anything else can change it.
std::string SysError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Truncates the file and writes the text in one go; it is also used for files under /proc/sys.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  if (!f) Fail("cannot write " + path.string());
}

// Namespaces and /etc/netns folders of test processes that died before cleaning up.
void RemoveStale() {
  // For tvl4321x0-c the x is found at index 7 and substr(3, 4) gives 4321. An entry is removed
  // only when kill reports ESRCH, no such process; a live owner, or one this process may not
  // signal, is left alone. Missing folders are ignored through ec.
  for (const fs::path& dir : {fs::path("/var/run/netns"), fs::path("/etc/netns")}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(kPrefix, 0) != 0) continue;
      const size_t x = name.find('x');
      if (x == std::string::npos) continue;
      const pid_t pid = pid_t(std::atoi(name.substr(3, x - 3).c_str()));
      if (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
      if (dir == "/var/run/netns") {
        // Namespaces are removed with ip, which also drops their bind mounts; /etc/netns folders
        // are deleted directly.
        RunCommand({"ip", "netns", "del", name});
      } else {
        fs::remove_all(entry.path(), ec);
      }
    }
  }
}

}  // namespace

// Returns the address in network byte order as inet_pton writes it, and throws on text that is not
// a dotted IPv4 address.
uint32_t Addr(const std::string& dotted) {
  in_addr a{};
  if (inet_pton(AF_INET, dotted.c_str(), &a) != 1) Fail("bad address " + dotted);
  return a.s_addr;
}

uint32_t TargetAddr(int n) { return Addr("198.18.4." + std::to_string(n)); }

namespace {

// The steps of building a network that need a privilege, tried in a throwaway child: a
// container's root is uid 0 without them, and only trying tells.
enum class TProbeStep : int { Done, NewNetwork, PrivateMounts, LinkUp, NetworkSysctl };

// Written byte for byte through a pipe from the child, so it is kept to plain fields.
struct TProbeResult {
  TProbeStep step = TProbeStep::Done;
  int error = 0;
};

// Runs in the forked child: system calls only.
TProbeResult ProbeInChild() {
  if (unshare(CLONE_NEWNET) != 0) return {TProbeStep::NewNetwork, errno};
  // `ip netns add` keeps a namespace alive by bind-mounting it under /run/netns.
  if (unshare(CLONE_NEWNS) != 0 || mount("", "/", nullptr, MS_SLAVE | MS_REC, nullptr) != 0)
    return {TProbeStep::PrivateMounts, errno};
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {TProbeStep::LinkUp, errno};
  ifreq request{};
  // The request is zeroed, so copying at most IFNAMSIZ - 1 bytes keeps the name terminated.
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) return {TProbeStep::LinkUp, errno};
  request.ifr_flags = short(request.ifr_flags | IFF_UP);
  if (ioctl(fd, SIOCSIFFLAGS, &request) != 0) return {TProbeStep::LinkUp, errno};
  // The namespace is the child's own, so forwarding goes on nowhere else.
  const int sysctl = open("/proc/sys/net/ipv4/ip_forward", O_WRONLY | O_CLOEXEC);
  if (sysctl < 0 || write(sysctl, "1\n", 2) != 2) return {TProbeStep::NetworkSysctl, errno};
  return {};
}

// An empty string means every step passed; otherwise the text says which privilege or step is
// missing.
std::string ProbeReason(const TProbeResult& r) {
  const std::string error = std::strerror(r.error);
  switch (r.step) {
    case TProbeStep::Done:
      return {};
    case TProbeStep::NewNetwork:
      if (r.error == EPERM)
        return "needs CAP_SYS_ADMIN to create network namespaces (not granted here, as in a container)";
      return "cannot create a network namespace here: " + error;
    case TProbeStep::PrivateMounts:
      return "cannot mount here, which keeping a network namespace needs: " + error;
    case TProbeStep::LinkUp:
      if (r.error == EPERM)
        return "needs CAP_NET_ADMIN to set up the namespaces' links (not granted here, as in a container)";
      return "cannot bring a link up in a new network namespace: " + error;
    case TProbeStep::NetworkSysctl:
      return "cannot write /proc/sys/net in a new network namespace: " + error;
  }
  return {};
}

}  // namespace

// Returns an empty string when a test network can be built here, else the reason. Root, then the
// ip command, are checked before the forked trial.
std::string Unavailable() {
  if (geteuid() != 0) return "needs root to build network namespaces";
  if (RunCommand({"ip", "-V"}) != 0) return "the ip command (iproute2) is missing";
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return SysError("cannot try a network namespace: pipe");
  const pid_t pid = fork();
  if (pid < 0) {
    const std::string why = SysError("cannot try a network namespace: fork");
    close(pipeFds[0]);
    close(pipeFds[1]);
    return why;
  }
  if (pid == 0) {
    close(pipeFds[0]);
    const TProbeResult r = ProbeInChild();
    // The child writes its result and leaves through _exit, so none of the parent's exit handlers
    // or buffered output run twice.
    _exit(write(pipeFds[1], &r, sizeof r) == ssize_t(sizeof r) ? 0 : 1);
  }
  close(pipeFds[1]);
  TProbeResult r;
  ssize_t n;
  // Reads are retried on EINTR; a short read means the child ended without sending a result.
  while ((n = read(pipeFds[0], &r, sizeof r)) < 0 && errno == EINTR) {
  }
  close(pipeFds[0]);
  int status = 0;
  // The child is always reaped before returning, whatever it sent.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (n != ssize_t(sizeof r)) return "the trial of a network namespace ended without an answer";
  return ProbeReason(r);
}

// Runs argv with stdin on /dev/null and stdout and stderr both in one pipe. Returns the exit
// status, or -1 when the pipe or the spawn fails or the command dies from a signal; output, when
// asked for, holds everything the command printed.
int RunCommand(const std::vector<std::string>& argv, std::string* output) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so the read loop sees end of file once the command exits.
  close(pipeFds[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  // Output is read to the end before waitpid, so a command that fills the pipe cannot block while
  // the parent waits for it.
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buf, size_t(n));
  }
  close(pipeFds[0]);
  if (output) *output = text;
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Opens the thread's own namespace through /proc/thread-self, so setns moves only this thread, and
// the destructor can return to the saved namespace. On each failure the fds opened so far are
// closed and errno is restored before the throw.
TNetnsScope::TNetnsScope(const std::string& ns) {
  original_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  if (original_ < 0) Fail(SysError("open own network namespace"));
  const int target = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (target < 0) {
    close(original_);
    Fail(SysError("open namespace " + ns));
  }
  const int rc = setns(target, CLONE_NEWNET);
  const int err = errno;
  close(target);
  if (rc != 0) {
    close(original_);
    errno = err;
    Fail(SysError("enter namespace " + ns));
  }
}

// Errors are ignored here, since a destructor cannot report them.
TNetnsScope::~TNetnsScope() {
  setns(original_, CLONE_NEWNET);
  close(original_);
}

// Stale networks are removed once per process. If Build throws, the destructor will not run, so
// Teardown removes what was already made before the exception is passed on.
TTestNetwork::TTestNetwork(const TNetworkOptions& options) {
  std::call_once(g_staleOnce, RemoveStale);
  const std::string base =
      std::string(kPrefix) + std::to_string(getpid()) + "x" + std::to_string(g_networkCounter++);
  names_ = {base + "-c", base + "-r1", base + "-r2", base + "-s"};
  try {
    Build(options);
  } catch (...) {
    Teardown();
    throw;
  }
}

TTestNetwork::~TTestNetwork() { Teardown(); }

// Never throws for an unusable host or a failed build: it returns null, and why, when given, holds
// the reason.
std::unique_ptr<TTestNetwork> TTestNetwork::TryCreate(const TNetworkOptions& options, std::string* why) {
  std::string reason = Unavailable();
  if (reason.empty()) {
    try {
      return std::make_unique<TTestNetwork>(options);
    } catch (const std::exception& e) {
      reason = std::string("cannot build the test network: ") + e.what();
    }
  }
  if (why) *why = reason;
  return nullptr;
}

void TTestNetwork::Build(const TNetworkOptions& options) {
  for (const auto& ns : names_) {
    std::string out;
    if (RunCommand({"ip", "netns", "add", ns}, &out) != 0) Fail("ip netns add " + ns + ": " + out);
    created_.push_back(ns);
    Ip(ns, "link set lo up");
  }
  const std::string &c = Client(), &r1 = Router1(), &r2 = Router2(), &s = Server();
  Ip(c, "link add c0 type veth peer name r1c netns " + r1);
  Ip(r1, "link add r1s type veth peer name r2c netns " + r2);
  Ip(r2, "link add r2s type veth peer name s0 netns " + s);

  Ip(c, "addr add 198.18.1.1/24 dev c0");
  Ip(r1, "addr add 198.18.1.2/24 dev r1c");
  Ip(r1, "addr add 198.18.2.1/24 dev r1s");
  Ip(r2, "addr add 198.18.2.2/24 dev r2c");
  Ip(r2, "addr add 198.18.3.1/24 dev r2s");
  Ip(s, "addr add 198.18.3.2/24 dev s0");
  for (const auto& [ns, dev] :
       {std::pair{c, "c0"}, {r1, "r1c"}, {r1, "r1s"}, {r2, "r2c"}, {r2, "r2s"}, {s, "s0"}})
    Ip(ns, std::string("link set ") + dev + " up");

  Ip(c, "route add default via 198.18.1.2");
  Ip(r1, "route add default via 198.18.2.2");
  Ip(r2, "route add 198.18.1.0/24 via 198.18.2.1");
  Ip(r2, "route add 198.18.4.0/24 via 198.18.3.2");
  Ip(s, "route add default via 198.18.3.1");
  Ip(s, "route add local 198.18.4.0/24 dev lo");

  for (const auto& r : {r1, r2}) {
    // Routers forward, and icmp_ratelimit 0 stops the kernel from throttling the ICMP errors they
    // send.
    Sysctl(r, "net/ipv4/ip_forward", "1");
    Sysctl(r, "net/ipv4/icmp_ratelimit", "0");
  }
  // Lets any group open unprivileged ICMP sockets in the client namespace.
  if (options.WidePingGroupRange) Sysctl(c, "net/ipv4/ping_group_range", "0 2147483647");
  // With kernel replies off, only a responder in the test answers pings to the server.
  if (!options.KernelEchoReplies) Sysctl(s, "net/ipv4/icmp_echo_ignore_all", "1");

  // These files are what RunProcess mounts over /etc in the client, so name lookups there use the
  // given hosts file.
  if (!options.ClientHosts.empty()) {
    const fs::path dir = fs::path("/etc/netns") / c;
    fs::create_directories(dir);
    WriteFile(dir / "hosts", options.ClientHosts);
    WriteFile(dir / "nsswitch.conf", "hosts: files\n");
    WriteFile(dir / "resolv.conf", "nameserver 127.0.0.1\n");
  }
}

// Failures are ignored so cleanup always runs to the end; clearing created_ makes a second call do
// nothing.
void TTestNetwork::Teardown() noexcept {
  for (const auto& ns : created_) {
    RunCommand({"ip", "netns", "del", ns});
    std::error_code ec;
    fs::remove_all(fs::path("/etc/netns") / ns, ec);
  }
  created_.clear();
}

// Arguments are split on whitespace, so a single argument cannot contain a space. The failure
// message includes the command's output.
void TTestNetwork::Ip(const std::string& ns, const std::string& args) const {
  std::vector<std::string> argv = {"ip", "-n", ns};
  std::istringstream in(args);
  for (std::string word; in >> word;) argv.push_back(word);
  std::string out;
  if (RunCommand(argv, &out) != 0) Fail("ip -n " + ns + " " + args + ": " + out);
}

// The whole script goes to nft as one argument, run inside the namespace through ip netns exec.
void TTestNetwork::Nft(const std::string& ns, const std::string& script) const {
  std::string out;
  if (RunCommand({"ip", "netns", "exec", ns, "nft", script}, &out) != 0)
    Fail("nft in " + ns + ": " + script + ": " + out);
}

// Each call adds a new table, tvl0, tvl1 and so on, with one chain named after the hook. For hook
// input and match "icmp type echo-request" the script ends with "add rule ip tvl0 input icmp type
// echo-request drop".
void TTestNetwork::DropIcmp(const std::string& ns, const std::string& hook, const std::string& match) const {
  const std::string table = "tvl" + std::to_string(nftTables_++);
  Nft(ns, "add table ip " + table + "; add chain ip " + table + " " + hook + " { type filter hook " + hook +
              " priority 0; }; add rule ip " + table + " " + hook + " " + match + " drop");
}

// The key is a slash-separated path under /proc/sys, such as net/ipv4/ip_forward.
void TTestNetwork::Sysctl(const std::string& ns, const std::string& key, const std::string& value) const {
  RunIn(ns, [&] { WriteFile(fs::path("/proc/sys") / key, value + "\n"); });
}

// Returns the first line only, and an empty string when the file cannot be read.
std::string TTestNetwork::ReadSysctl(const std::string& ns, const std::string& key) const {
  std::string value;
  RunIn(ns, [&] {
    std::ifstream f(fs::path("/proc/sys") / key);
    std::getline(f, value);
  });
  return value;
}

// Forks a child that enters the namespace, takes private mounts, mounts each /etc/netns file over
// its /etc counterpart when that exists, then runs fn. What fn wrote to out, plus any exception
// text, is sent to the parent after fn ends.
TProcessResult TTestNetwork::RunProcess(const std::string& ns,
                                        const std::function<int(std::string&)>& fn) const {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) Fail(SysError("pipe"));
  const pid_t pid = fork();
  if (pid < 0) Fail(SysError("fork"));
  if (pid == 0) {
    close(pipeFds[0]);
    // A child still running after 30 seconds is killed by SIGALRM, which the parent sees as -1.
    alarm(30);  // never outlive a hung test
    std::string out;
    int code = -1;
    try {
      const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) Fail(SysError("enter " + ns));
      if (unshare(CLONE_NEWNS) != 0 || mount("", "/", nullptr, MS_SLAVE | MS_REC, nullptr) != 0)
        Fail(SysError("private mounts"));
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(fs::path("/etc/netns") / ns, ec)) {
        const fs::path target = fs::path("/etc") / entry.path().filename();
        if (!fs::exists(target)) continue;
        if (mount(entry.path().c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
          Fail(SysError("bind " + target.string()));
      }
      code = fn(out);
    } catch (const std::exception& e) {
      out += e.what();
      code = -1;
    }
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = write(pipeFds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    // A negative code, a thrown error, is sent as 255.
    _exit(code < 0 ? 255 : code);
  }
  close(pipeFds[1]);
  TProcessResult result;
  char buf[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) result.Output.append(buf, size_t(n));
  }
  close(pipeFds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Both 255 and a death by signal become -1, so a function that returns 255 is also reported as
  // -1.
  result.ExitCode = WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
  return result;
}

// ---- echo responder ----

struct TEchoResponder::TState {
  // delayMs is the fixed delay before each answer; dropEvery N leaves every Nth request
  // unanswered, and 0 answers all.
  int delayMs = 0;
  int dropEvery = 0;
  TAnswer answer = TAnswer::EchoReply;
  int fd = -1;
  int stopFd = -1;
  std::string previousIgnore;
  // The counters are atomic because the responder thread writes them while the test thread reads
  // them; lateUs is guarded by mutex.
  std::atomic<int> requests{0};
  std::atomic<int> dropped{0};
  std::mutex mutex;
  std::vector<int> lateUs;  // per answered request: how much later than due it went out
};

// Kernel echo replies are switched off first, after saving their value, so only this responder
// answers. The raw socket is opened while inside the server namespace and stays tied to it
// afterwards. ICMP_FILTER drops each type whose bit is set, so ~(1 << 8) lets only type 8, echo
// request, through. The thread is started last, once both fds exist.
TEchoResponder::TEchoResponder(const TTestNetwork& net, int delayMs, int dropEvery, TAnswer answer)
    : net_(net), state_(std::make_shared<TState>()) {
  state_->delayMs = delayMs;
  state_->dropEvery = dropEvery;
  state_->answer = answer;
  state_->previousIgnore = net.ReadSysctl(net.Server(), "net/ipv4/icmp_echo_ignore_all");
  net.Sysctl(net.Server(), "net/ipv4/icmp_echo_ignore_all", "1");
  net.RunIn(net.Server(), [&] {
    state_->fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (state_->fd < 0) Fail(SysError("responder socket"));
    const uint32_t onlyRequests = ~(1u << 8);
    setsockopt(state_->fd, SOL_RAW, 1 /* ICMP_FILTER */, &onlyRequests, sizeof onlyRequests);
  });
  state_->stopFd = eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { Loop(); });
}

// Writing to the eventfd wakes ppoll so Loop returns; the thread is joined before the fds it uses
// are closed. The saved sysctl value is restored unless it was empty, and errors are swallowed in
// the destructor.
TEchoResponder::~TEchoResponder() {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(state_->stopFd, &one, sizeof one);
  thread_.join();
  close(state_->fd);
  close(state_->stopFd);
  try {
    if (!state_->previousIgnore.empty())
      net_.Sysctl(net_.Server(), "net/ipv4/icmp_echo_ignore_all", state_->previousIgnore);
  } catch (...) {
  }
}

int TEchoResponder::Requests() const { return state_->requests; }
int TEchoResponder::Dropped() const { return state_->dropped; }
// Returns a copy taken under the lock, since the thread keeps appending.
std::vector<int> TEchoResponder::LatenessUs() const {
  std::lock_guard lock(state_->mutex);
  return state_->lateUs;
}

namespace {
// An answer waiting for its time: due is when to send it, icmp is the finished message, to is the
// asker, and from is the address that was asked.
struct TPending {
  std::chrono::steady_clock::time_point due;
  std::vector<uint8_t> icmp;
  sockaddr_in to;
  in_addr from;
};

// The internet checksum over big-endian 16-bit words, with an odd last byte padded with zero,
// carries folded back, then complemented. The bytes 08 00 give a sum of 0x0800 and the result
// 0xF7FF.
uint16_t Checksum(const uint8_t* data, size_t len) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < len; i += 2) sum += uint32_t(data[i]) << 8 | data[i + 1];
  if (len & 1) sum += uint32_t(data[len - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return uint16_t(~sum);
}
}  // namespace

void TEchoResponder::Loop() {
  using Clock = std::chrono::steady_clock;
  TState& st = *state_;
  // Wake-up latency is the responder's whole error budget; ask for a real-time slot where allowed.
  sched_param param{};
  param.sched_priority = 10;
  // Both calls may fail without privilege; their results are ignored and the loop runs at normal
  // priority.
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
  // A timer slack of 1 nanosecond keeps the kernel from rounding the ppoll timeout up.
  prctl(PR_SET_TIMERSLACK, 1UL);
  std::deque<TPending> queue;  // one fixed delay keeps it in due order
  for (;;) {
    timespec ts{};
    timespec* timeout = nullptr;
    if (!queue.empty()) {
      // An overdue answer gives a zero timeout, so ppoll returns at once; with no queue the wait
      // has no limit.
      const auto left = std::max(Clock::duration::zero(), queue.front().due - Clock::now());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      ts = {time_t(ns / 1000000000), long(ns % 1000000000)};
      timeout = &ts;
    }
    pollfd fds[2] = {{st.fd, POLLIN, 0}, {st.stopFd, POLLIN, 0}};
    const int n = ppoll(fds, 2, timeout, nullptr);
    // EINTR just starts the next pass of the loop.
    if (n < 0 && errno != EINTR) return;
    if (n > 0 && fds[1].revents) return;
    if (n > 0 && (fds[0].revents & POLLIN)) {
      uint8_t buf[2048];
      sockaddr_in from{};
      socklen_t fromLen = sizeof from;
      const ssize_t len =
          recvfrom(st.fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLen);
      // The IP header length is the low nibble times 4: a first byte of 0x45 gives 20 bytes.
      const size_t ihl = len > 0 ? size_t(buf[0] & 0x0F) * 4 : 0;
      // Only packets long enough for a full 8-byte ICMP header and of type 8, echo request, are
      // counted.
      if (len > 0 && size_t(len) >= ihl + 8 && buf[ihl] == 8) {
        const int count = ++st.requests;
        // With dropEvery 3, requests 3, 6 and 9 are counted as dropped and never answered.
        if (st.dropEvery > 0 && count % st.dropEvery == 0) {
          ++st.dropped;
        } else {
          TPending p;
          p.due = Clock::now() + std::chrono::milliseconds(st.delayMs);
          if (st.answer == TAnswer::EchoReply) {
            p.icmp.assign(buf + ihl, buf + len);
            p.icmp[0] = 0;  // echo reply
          } else {
            // Destination unreachable, code 1 (host), quoting the IP header and 8 bytes.
            p.icmp = {3, 1, 0, 0, 0, 0, 0, 0};
            p.icmp.insert(p.icmp.end(), buf, buf + ihl + 8);
          }
          // The checksum field is zeroed first, since the checksum covers it.
          p.icmp[2] = p.icmp[3] = 0;
          const uint16_t sum = Checksum(p.icmp.data(), p.icmp.size());
          p.icmp[2] = uint8_t(sum >> 8);
          p.icmp[3] = uint8_t(sum);
          p.to = from;
          // Bytes 16 to 19 of the IP header are its destination, the address the request was sent
          // to.
          std::memcpy(&p.from, buf + 16, 4);
          queue.push_back(std::move(p));
        }
      }
    }
    while (!queue.empty() && queue.front().due <= Clock::now()) {
      TPending& p = queue.front();
      // Answer from the address that was asked, as a real host with many addresses would.
      iovec iov{p.icmp.data(), p.icmp.size()};
      alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
      msghdr msg{};
      msg.msg_name = &p.to;
      msg.msg_namelen = sizeof p.to;
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      cmsghdr* c = CMSG_FIRSTHDR(&msg);
      c->cmsg_level = SOL_IP;
      c->cmsg_type = IP_PKTINFO;
      c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
      in_pktinfo info{};
      info.ipi_spec_dst = p.from;
      std::memcpy(CMSG_DATA(c), &info, sizeof info);
      // IP_PKTINFO with ipi_spec_dst sets the source of the answer; a failed send is not retried,
      // and it is still counted in lateness.
      sendmsg(st.fd, &msg, 0);
      // Lateness is how long after due the answer left, in microseconds.
      const auto late = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - p.due).count();
      {
        std::lock_guard lock(st.mutex);
        st.lateUs.push_back(int(late));
      }
      queue.pop_front();
    }
  }
}

}  // namespace tv::netlab

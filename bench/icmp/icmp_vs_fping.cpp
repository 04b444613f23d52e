// Runs our echo handle and fping side by side over the same three-hop private network, with the
// user-space responder answering after a fixed delay, and prints the median and mean round-trip
// time of each, our error against the delay, the spread above the delay, the CPU time per 1000
// probes, and how late our handle gives up on a silent target. These are the timing figures the
// tests leave alone: they depend on the machine's load.
//
// Each side runs in its own child process inside the client namespace, so its CPU time is read
// exactly from wait4(); our side uses one thread and one handle per target, as the program does.
// The sides take turns, in a rotated order each round, first on the machine as it is and
// then beside busy loops that keep every processor occupied; the CPU ratio of a side is the
// median over the rounds of its CPU time against fping's in the same round. Two ratios are
// printed: over the whole run, start-up and tear-down included (our 60 threads and handles cost
// more to set up than fping's one process), and over a steady stretch in the middle of the run,
// sampled from the scheduler's count, which is what a program left running for days pays.

#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "netlab/netlab.h"
#include "platform/icmp.h"
#include "platform/icmp_linux.h"

using namespace tv;
using Clock = std::chrono::steady_clock;

namespace {

struct TConfig {
  int targets = 60;
  int rateHz = 2;
  int probes = 20;  // per target
  int delayMs = 40;
  int rounds = 1;
  int busy = 8;  // busy loops beside the second half; 0 leaves it out
  bool bare = false;
};

struct TRun {
  std::string name;
  std::vector<double> rtts;
  int lost = 0;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  long switches = 0;  // context switches of the side's process, voluntary or not
  // CPU time inside a stretch of the run where every target is probed at the set rate: no
  // start-up, no tear-down. Negative when the run is too short for one.
  double steadyCpuSeconds = -1;
  double steadyProbes = 0;
};

// The stretch of a run measured for the steady figures, in seconds from the fork.
struct TWindow {
  double from = 0;
  double to = 0;
  double probes = 0;  // sent in it at the set rate
};

// From one second after the start until half a second before the last round is due.
TWindow SteadyWindow(const TConfig& cfg) {
  TWindow w;
  w.from = 1.0;
  w.to = double(cfg.probes - 1) / cfg.rateHz - 0.5;
  w.probes = w.to > w.from ? (w.to - w.from) * cfg.rateHz * cfg.targets : 0;
  return w;
}

// CPU time of every thread of a running process so far, from the scheduler's own count.
double ProcessCpuSeconds(pid_t pid) {
  double total = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task :
       std::filesystem::directory_iterator(dir, std::filesystem::directory_options::skip_permission_denied)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ns = 0;
    if (in >> ns) total += double(ns) / 1e9;
  }
  return total;
}

// Bare: a thread per target too, each with a plain blocking datagram socket and nothing else
// (no receive stamps, no error queue, no wake): the floor of what one thread per target costs,
// whatever the handle does.
enum class TSide { Datagram, Raw, Bare, Fping };

const char* SideName(TSide s) {
  switch (s) {
    case TSide::Datagram:
      return "ours (datagram)";
    case TSide::Raw:
      return "ours (raw)";
    case TSide::Bare:
      return "bare threads";
    case TSide::Fping:
      return "fping";
  }
  return "";
}

// The bare loop's echo: one request, then a blocking read of the answer, up to a second.
int BareEcho(int fd, uint32_t ip, uint16_t seq) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ip;
  const uint8_t request[8] = {8, 0, 0, 0, 0, 0, uint8_t(seq >> 8), uint8_t(seq)};
  const auto t0 = Clock::now();
  if (sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) return -1;
  uint8_t answer[64];
  for (;;) {
    const ssize_t n = recv(fd, answer, sizeof answer, 0);
    if (n < 0) return -1;
    if (n >= 8 && answer[0] == 0 && answer[6] == uint8_t(seq >> 8) && answer[7] == uint8_t(seq))
      return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
  }
}

double Seconds(const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; }

// Forks a child that enters the client namespace and runs body, whose stdout comes back. The
// CPU time of the whole child comes from wait4(), that of the window from sampling it.
std::string RunChild(const netlab::TTestNetwork& net, const std::function<void(int outFd)>& body, TRun* run,
                     const TWindow& window = {}) {
  const auto forked = Clock::now();
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    try {
      netlab::TNetnsScope scope(net.Client());  // threads started below stay in the namespace
      body(fds[1]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      _exit(1);
    }
    _exit(0);
  }
  close(fds[1]);
  std::thread sampler;
  if (window.to > window.from) {
    sampler = std::thread([=] {
      auto at = [&](double s) { return forked + std::chrono::microseconds(int64_t(s * 1e6)); };
      std::this_thread::sleep_until(at(window.from));
      const double a = ProcessCpuSeconds(pid);
      std::this_thread::sleep_until(at(window.to));
      run->steadyCpuSeconds = ProcessCpuSeconds(pid) - a;
      run->steadyProbes = window.probes;
    });
  }
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fds[0]);
  if (sampler.joinable()) sampler.join();
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run->cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run->switches = usage.ru_nvcsw + usage.ru_nivcsw;
  return out;
}

TRun RunOurs(const netlab::TTestNetwork& net, const TConfig& cfg, TSide side) {
  TRun run;
  run.name = SideName(side);
  const TIcmpSocketMode mode = side == TSide::Raw ? TIcmpSocketMode::Raw : TIcmpSocketMode::Datagram;
  const auto t0 = Clock::now();
  const std::string out = RunChild(
      net,
      [&](int fd) {
        const auto period = std::chrono::microseconds(1000000 / cfg.rateHz);
        const auto start = Clock::now() + std::chrono::milliseconds(100);
        // Room for every result up front: a thread's first allocation would give it an arena of
        // its own, which is the harness's cost, not the handle's.
        std::vector<std::vector<int>> results(size_t(cfg.targets));
        for (auto& r : results) r.reserve(size_t(cfg.probes));
        std::vector<std::thread> threads;
        for (int t = 0; t < cfg.targets; ++t) {
          threads.emplace_back([&, t] {
            const uint32_t ip = netlab::TargetAddr(t + 1);
            // Spread the targets over the period, as independent ping threads drift apart.
            auto next = start + period * t / cfg.targets;
            if (side == TSide::Bare) {
              const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
              timeval wait{1, 0};
              setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
              for (int k = 0; k < cfg.probes; ++k, next += period) {
                std::this_thread::sleep_until(next);
                results[size_t(t)].push_back(BareEcho(sock, ip, uint16_t(k + 1)));
              }
              close(sock);
              return;
            }
            auto handle = CreateIcmpHandle(mode);
            for (int k = 0; k < cfg.probes; ++k, next += period) {
              std::this_thread::sleep_until(next);
              TEchoReply reply;
              reply.Status = kStatusSentinel;
              const uint32_t rc = handle->SendEcho(ip, reply, 64, 1000);
              results[size_t(t)].push_back(rc == 0 && reply.Status == 0 ? int(reply.RoundTripTime) : -1);
            }
          });
        }
        for (auto& th : threads) th.join();
        std::string text;
        for (const auto& r : results)
          for (int v : r) text += std::to_string(v) + "\n";
        [[maybe_unused]] ssize_t w = write(fd, text.data(), text.size());
      },
      &run, SteadyWindow(cfg));
  run.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::istringstream in(out);
  for (int v; in >> v;) {
    if (v < 0)
      ++run.lost;
    else
      run.rtts.push_back(v);
  }
  return run;
}

TRun RunFping(const netlab::TTestNetwork& net, const TConfig& cfg) {
  TRun run;
  run.name = "fping";
  const int periodMs = 1000 / cfg.rateHz;
  const int gapMs = std::max(1, periodMs / cfg.targets);
  const auto t0 = Clock::now();
  const std::string out = RunChild(
      net,
      [&](int fd) {
        std::vector<std::string> args = {"fping", "-q",
                                         "-C",    std::to_string(cfg.probes),
                                         "-p",    std::to_string(periodMs),
                                         "-i",    std::to_string(gapMs),
                                         "-t",    "1000"};
        for (int t = 0; t < cfg.targets; ++t) args.push_back(IPToStr(netlab::TargetAddr(t + 1)));
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        dup2(fd, 1);
        dup2(fd, 2);  // -C writes its per-probe table to stderr
        execvp("fping", argv.data());
        std::fprintf(stderr, "cannot run fping: %s\n", std::strerror(errno));
        _exit(127);
      },
      &run, SteadyWindow(cfg));
  run.wallSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  // Lines read "198.18.4.1 : 40.61 40.55 - 40.70 ...", "-" for a lost probe.
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(" : ");
    if (colon == std::string::npos) {
      if (!line.empty()) std::cerr << "fping: " << line << "\n";
      continue;
    }
    std::istringstream values(line.substr(colon + 3));
    for (std::string v; values >> v;) {
      if (v == "-")
        ++run.lost;
      else
        run.rtts.push_back(std::strtod(v.c_str(), nullptr));
    }
  }
  return run;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

double Mean(const std::vector<double>& v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / double(v.size());
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// Share of the values at or below limit (1 = all of them).
double Within(const std::vector<double>& v, double limit) {
  if (v.empty()) return 0;
  return double(std::count_if(v.begin(), v.end(), [&](double x) { return x <= limit; })) / double(v.size());
}

// How late our handle gives up on a silent target: one handle, `count` echoes with the time-out
// given, each measured around the call.
std::vector<double> GiveUpLateness(const netlab::TTestNetwork& net, TIcmpSocketMode mode, int timeoutMs,
                                   int count) {
  TRun run;
  const std::string out = RunChild(
      net,
      [&](int fd) {
        auto handle = CreateIcmpHandle(mode);
        std::string text;
        for (int i = 0; i < count; ++i) {
          TEchoReply reply;
          reply.Status = kStatusSentinel;
          const auto t0 = Clock::now();
          const uint32_t rc = handle->SendEcho(netlab::TargetAddr(1), reply, 64, timeoutMs);
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          text += std::to_string(rc == kStatusTimedOut ? ms - timeoutMs : -1e9) + "\n";
        }
        [[maybe_unused]] ssize_t w = write(fd, text.data(), text.size());
      },
      &run);
  std::vector<double> late;
  std::istringstream in(out);
  for (double v; in >> v;) {
    if (v > -1e8) late.push_back(v);
  }
  return late;
}

std::string LoadAverage() {
  double load[3] = {};
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

// Processes that spin until killed; they die with this one as well.
class TBusyLoops {
 public:
  explicit TBusyLoops(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;) {
          asm volatile("" ::: "memory");
        }
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~TBusyLoops() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  TBusyLoops(const TBusyLoops&) = delete;
  TBusyLoops& operator=(const TBusyLoops&) = delete;

 private:
  std::vector<pid_t> pids_;
};

double CpuPer1000(const TRun& r) {
  return r.cpuSeconds * 1000.0 / double(std::max<size_t>(1, r.rtts.size() + size_t(r.lost)));
}

double SteadyCpuPer1000(const TRun& r) {
  return r.steadyCpuSeconds >= 0 && r.steadyProbes > 0 ? r.steadyCpuSeconds * 1000.0 / r.steadyProbes : -1;
}

// All rounds of one side in one load: the answers pooled, the CPU figures per round.
struct TSideResult {
  TRun pooled;
  std::vector<double> cpuPer1000;
  std::vector<double> ratio;  // against fping's run in the same round
  std::vector<double> steadyPer1000;
  std::vector<double> steadyRatio;
  std::vector<double> switchesPerProbe;
};

std::vector<TSideResult> RunRounds(const netlab::TTestNetwork& net, const TConfig& cfg) {
  std::vector<TSide> sides = {TSide::Datagram, TSide::Raw};
  if (cfg.bare) sides.push_back(TSide::Bare);
  sides.push_back(TSide::Fping);  // last: the others are measured against it
  const size_t n = sides.size();
  std::vector<TSideResult> results(n);
  for (int round = 0; round < cfg.rounds; ++round) {
    std::vector<TRun> runs(n);
    // A rotated order, so that no side always follows the same one.
    for (size_t k = 0; k < n; ++k) {
      const size_t s = (k + size_t(round)) % n;
      runs[s] = sides[s] == TSide::Fping ? RunFping(net, cfg) : RunOurs(net, cfg, sides[s]);
    }
    const double fping = CpuPer1000(runs[n - 1]);
    const double fpingSteady = SteadyCpuPer1000(runs[n - 1]);
    for (size_t s = 0; s < n; ++s) {
      TSideResult& r = results[s];
      r.pooled.name = runs[s].name;
      r.pooled.rtts.insert(r.pooled.rtts.end(), runs[s].rtts.begin(), runs[s].rtts.end());
      r.pooled.lost += runs[s].lost;
      r.pooled.wallSeconds += runs[s].wallSeconds;
      r.cpuPer1000.push_back(CpuPer1000(runs[s]));
      r.ratio.push_back(fping > 0 ? CpuPer1000(runs[s]) / fping : 0.0);
      const double steady = SteadyCpuPer1000(runs[s]);
      if (steady >= 0 && fpingSteady > 0) {
        r.steadyPer1000.push_back(steady);
        r.steadyRatio.push_back(steady / fpingSteady);
      }
      const size_t probes = runs[s].rtts.size() + size_t(runs[s].lost);
      r.switchesPerProbe.push_back(double(runs[s].switches) / double(std::max<size_t>(1, probes)));
    }
  }
  return results;
}

void PrintRatios(const char* what, const std::vector<TSideResult>& results,
                 std::vector<double> TSideResult::*ratios) {
  std::printf("%s per round:\n", what);
  for (size_t s = 0; s + 1 < results.size(); ++s) {
    std::printf("  %-16s", results[s].pooled.name.c_str());
    for (double v : results[s].*ratios) std::printf(" %5.2f", v);
    std::printf("\n");
  }
}

void PrintResults(const TConfig& cfg, const std::vector<TSideResult>& results) {
  std::printf("%-16s %8s %6s %10s %10s %13s %7s %11s %7s %11s %7s %9s\n", "", "replies", "lost", "median ms",
              "mean ms", "median-delay", "wall s", "CPU s/1000", "ratio", "steady/1000", "ratio", "sw/probe");
  for (const auto& sr : results) {
    const TRun& r = sr.pooled;
    const double median = Median(r.rtts);
    std::printf("%-16s %8zu %6d %10.3f %10.3f %+13.3f %7.2f %11.4f %7.2f %11.4f %7.2f %9.2f\n",
                r.name.c_str(), r.rtts.size(), r.lost, median, Mean(r.rtts), median - cfg.delayMs,
                r.wallSeconds / cfg.rounds, Median(sr.cpuPer1000), Median(sr.ratio), Median(sr.steadyPer1000),
                Median(sr.steadyRatio), Median(sr.switchesPerProbe));
  }
  if (cfg.rounds > 1) {
    PrintRatios("CPU ratio, whole run,", results, &TSideResult::ratio);
    PrintRatios("CPU ratio, steady,", results, &TSideResult::steadyRatio);
  }
  std::printf("spread above the delay: share of answers within delay+2 ms, 90th percentile, highest\n");
  for (const auto& sr : results) {
    const TRun& r = sr.pooled;
    std::printf("  %-16s %7.1f %% %9.3f ms %9.3f ms\n", r.name.c_str(),
                100.0 * Within(r.rtts, cfg.delayMs + 2.0), Quantile(r.rtts, 0.9),
                r.rtts.empty() ? 0.0 : *std::max_element(r.rtts.begin(), r.rtts.end()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  TConfig cfg;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (key == "--targets")
      cfg.targets = std::clamp(value, 1, 254);
    else if (key == "--rate")
      cfg.rateHz = std::clamp(value, 1, 100);
    else if (key == "--probes")
      cfg.probes = std::max(1, value);
    else if (key == "--delay")
      cfg.delayMs = std::max(0, value);
    else if (key == "--rounds")
      cfg.rounds = std::clamp(value, 1, 100);
    else if (key == "--busy")
      cfg.busy = std::clamp(value, 0, 256);
    else if (key == "--bare")
      cfg.bare = value != 0;
  }
  std::string why;
  auto net = netlab::TTestNetwork::TryCreate({}, &why);
  if (!net) {
    std::cerr << "bench_icmp: " << why << "\n";
    return 2;
  }
  std::printf(
      "%d targets at %d Hz, %d probes each, responder delay %d ms, path client -> 2 routers -> server; "
      "%d round(s) per load\n",
      cfg.targets, cfg.rateHz, cfg.probes, cfg.delayMs, cfg.rounds);
  std::vector<TSideResult> quiet, loaded;
  {
    netlab::TEchoResponder responder(*net, cfg.delayMs);
    quiet = RunRounds(*net, cfg);
    std::printf("\nas the machine is (load average %s)\n", LoadAverage().c_str());
    PrintResults(cfg, quiet);
    if (cfg.busy > 0) {
      TBusyLoops busy(cfg.busy);
      loaded = RunRounds(*net, cfg);
      std::printf("\nbeside %d busy loops\n", cfg.busy);
      PrintResults(cfg, loaded);
    }
  }
  std::printf("\nCPU ratio ours/fping, median of rounds: whole run (steady stretch)\n");
  for (size_t s = 0; s + 1 < quiet.size(); ++s) {
    std::printf("  %-16s as is %5.2f (%5.2f)", quiet[s].pooled.name.c_str(), Median(quiet[s].ratio),
                Median(quiet[s].steadyRatio));
    if (!loaded.empty())
      std::printf("   busy %5.2f (%5.2f)", Median(loaded[s].ratio), Median(loaded[s].steadyRatio));
    std::printf("\n");
  }
  // The responder is gone; with the server's kernel ignoring echoes the target is silent.
  net->Sysctl(net->Server(), "net/ipv4/icmp_echo_ignore_all", "1");
  std::printf("\ngive-up on a silent target, time-out 300 ms, 20 echoes: lateness min / median / max\n");
  for (auto mode : {TIcmpSocketMode::Datagram, TIcmpSocketMode::Raw}) {
    const std::vector<double> late = GiveUpLateness(*net, mode, 300, 20);
    std::printf("%-16s %8.3f / %8.3f / %8.3f ms (%zu time-outs)\n",
                SideName(mode == TIcmpSocketMode::Datagram ? TSide::Datagram : TSide::Raw),
                late.empty() ? 0.0 : *std::min_element(late.begin(), late.end()), Median(late),
                late.empty() ? 0.0 : *std::max_element(late.begin(), late.end()), late.size());
  }
  std::printf(
      "\nOur times are whole milliseconds rounded down, as the program shows them; fping's are "
      "fractional.\n");
  return 0;
}

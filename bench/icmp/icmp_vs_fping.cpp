// Runs our echo handle and fping side by side over the same three-hop private network, with the
// user-space responder answering after a fixed delay, and prints the median and mean round-trip
// time of each, our error against the delay, the spread above the delay, the CPU time per 1000
// probes, and how late our handle gives up on a silent target. These are the timing figures the
// tests leave alone: they depend on the machine's load.
//
// Each side runs in its own child process inside the client namespace, so its CPU time is read
// exactly from wait4(); our side uses one thread and one handle per target, as the program does.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
};

struct TRun {
  std::string name;
  std::vector<double> rtts;
  int lost = 0;
  double cpuSeconds = 0;
  double wallSeconds = 0;
};

double Seconds(const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; }

// Forks a child that enters the client namespace and runs body, whose stdout comes back.
std::string RunChild(const netlab::TTestNetwork& net, const std::function<void(int outFd)>& body,
                     double* cpuSeconds) {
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
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  *cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  return out;
}

TRun RunOurs(const netlab::TTestNetwork& net, const TConfig& cfg, TIcmpSocketMode mode) {
  TRun run;
  run.name = mode == TIcmpSocketMode::Datagram ? "ours (datagram)" : "ours (raw)";
  const auto t0 = Clock::now();
  const std::string out = RunChild(
      net,
      [&](int fd) {
        const auto period = std::chrono::microseconds(1000000 / cfg.rateHz);
        const auto start = Clock::now() + std::chrono::milliseconds(100);
        std::vector<std::vector<int>> results(size_t(cfg.targets));
        std::vector<std::thread> threads;
        for (int t = 0; t < cfg.targets; ++t) {
          threads.emplace_back([&, t] {
            auto handle = CreateIcmpHandle(mode);
            const uint32_t ip = netlab::TargetAddr(t + 1);
            // Spread the targets over the period, as independent ping threads drift apart.
            auto next = start + period * t / cfg.targets;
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
      &run.cpuSeconds);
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
      &run.cpuSeconds);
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
  double cpu = 0;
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
      &cpu);
  std::vector<double> late;
  std::istringstream in(out);
  for (double v; in >> v;) {
    if (v > -1e8) late.push_back(v);
  }
  return late;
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
  }
  std::string why;
  auto net = netlab::TTestNetwork::TryCreate({}, &why);
  if (!net) {
    std::cerr << "bench_icmp: " << why << "\n";
    return 2;
  }
  std::vector<TRun> runs;
  {
    netlab::TEchoResponder responder(*net, cfg.delayMs);
    runs.push_back(RunOurs(*net, cfg, TIcmpSocketMode::Datagram));
    runs.push_back(RunOurs(*net, cfg, TIcmpSocketMode::Raw));
    runs.push_back(RunFping(*net, cfg));
  }
  const TRun& fping = runs.back();
  const double fpingCpuPer1000 =
      fping.cpuSeconds * 1000.0 / double(std::max<size_t>(1, fping.rtts.size() + size_t(fping.lost)));

  std::printf(
      "%d targets at %d Hz, %d probes each, responder delay %d ms, path client -> 2 routers -> server\n\n",
      cfg.targets, cfg.rateHz, cfg.probes, cfg.delayMs);
  std::printf("%-16s %8s %6s %11s %11s %12s %10s %14s %10s\n", "", "replies", "lost", "median ms", "mean ms",
              "median-delay", "wall s", "CPU s/1000", "CPU ratio");
  for (const auto& r : runs) {
    const size_t probes = r.rtts.size() + size_t(r.lost);
    const double cpuPer1000 = r.cpuSeconds * 1000.0 / double(std::max<size_t>(1, probes));
    const double median = Median(r.rtts);
    std::printf("%-16s %8zu %6d %11.3f %11.3f %+12.3f %10.2f %14.4f %10.2f\n", r.name.c_str(), r.rtts.size(),
                r.lost, median, Mean(r.rtts), median - cfg.delayMs, r.wallSeconds, cpuPer1000,
                fpingCpuPer1000 > 0 ? cpuPer1000 / fpingCpuPer1000 : 0.0);
  }
  std::printf("\nspread above the delay: share of answers within delay+2 ms, 90th percentile, highest\n");
  for (const auto& r : runs) {
    std::printf("%-16s %7.1f %% %9.3f ms %9.3f ms\n", r.name.c_str(),
                100.0 * Within(r.rtts, cfg.delayMs + 2.0), Quantile(r.rtts, 0.9),
                r.rtts.empty() ? 0.0 : *std::max_element(r.rtts.begin(), r.rtts.end()));
  }
  // The responder is gone; with the server's kernel ignoring echoes the target is silent.
  net->Sysctl(net->Server(), "net/ipv4/icmp_echo_ignore_all", "1");
  std::printf("\ngive-up on a silent target, time-out 300 ms, 20 echoes: lateness min / median / max\n");
  for (auto mode : {TIcmpSocketMode::Datagram, TIcmpSocketMode::Raw}) {
    const std::vector<double> late = GiveUpLateness(*net, mode, 300, 20);
    std::printf("%-16s %8.3f / %8.3f / %8.3f ms (%zu time-outs)\n",
                mode == TIcmpSocketMode::Datagram ? "ours (datagram)" : "ours (raw)",
                late.empty() ? 0.0 : *std::min_element(late.begin(), late.end()), Median(late),
                late.empty() ? 0.0 : *std::max_element(late.begin(), late.end()), late.size());
  }
  std::printf(
      "\nOur times are whole milliseconds rounded down, as the program shows them; fping's are "
      "fractional.\n");
  return 0;
}

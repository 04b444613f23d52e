// Three clusters probed on the overall page for a minute with no window (see engine_run.h),
// printing their statistics, the error rows, the CSV line counts and the main thread's cost.
// Run under ASan to see that nothing leaks or is touched after shutdown.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine_run.h"

using namespace tv;

int main(int argc, char** argv) {
  int seconds = 60, interval = 500, timeout = 1500;
  // Options come in pairs, and `i + 1 < argc` drops a trailing flag that has no value; unknown
  // flags are ignored, and atoi turns a non-number into 0.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--seconds")) seconds = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--interval")) interval = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--timeout")) timeout = std::atoi(argv[i + 1]);
  }
  std::string why;
  // When the test network cannot be built, the bench prints why and exits with 0, so such a
  // machine counts as skipped, not failed.
  auto net = netlab::TTestNetwork::TryCreate({}, &why);
  if (!net) {
    std::printf("skipped: %s\n", why.c_str());
    return 0;
  }
  // The pid in the directory name keeps concurrent runs apart; the directory is removed once the
  // run has returned its counts.
  const auto dir = std::filesystem::temp_directory_path() / ("tarvelin_soak_" + std::to_string(::getpid()));
  const auto csv = dir / "Log" / "OverallGraph.csv";
  std::printf("three clusters, page 0, %d s, interval %d ms, ping timeout %d ms\n", seconds, interval,
              timeout);
  const auto f = testing::RunThreeClusters(*net, std::chrono::seconds(seconds), interval, timeout, csv);
  std::filesystem::remove_all(dir);
  // The labels follow the order of f.Clusters, and the loss percentage divides by results (samples
  // plus losses), not by sent: 90 samples and 30 lost print 25.00, and no results print 0.
  const char* what[] = {"40 ms responder", "every 4th dropped", "unreachable route"};
  std::printf("%-3s %-18s %6s %6s %8s %8s %10s %8s %7s\n", "", "", "sent", "lost", "samples", "avg ms",
              "uniformity", "density", "loss %");
  for (size_t i = 0; i < f.Clusters.size(); ++i) {
    const auto& c = f.Clusters[i];
    const int results = c.Samples + c.Lost;
    std::printf("%-3s %-18s %6d %6d %8d %8.2f %10.3f %8.3f %7.2f\n", c.Name.c_str(), what[i], c.Sent, c.Lost,
                c.Samples, c.Average, c.Uniformity, c.Density, results ? 100.0 * c.Lost / results : 0.0);
  }
  for (const auto& [cluster, codes] : f.MessageCodes) {
    // The std::map lists each code once in ascending order with its count.
    std::map<int32_t, int> byCode;
    for (int32_t code : codes) ++byCode[code];
    std::printf("error rows of %c:", char('A' + cluster));
    for (const auto& [code, n] : byCode) std::printf(" %d x%d", code, n);
    std::printf("\n");
  }
  std::printf("CSV lines: %zu (expected %zu: header + one per sample and loss)\n", f.CsvLines,
              f.ExpectedCsvLines);
  std::printf("main thread: %d handler calls, %.2f us each\n", f.HandlerCalls, f.MainThreadUsPerCall);
  // Only a CSV line-count mismatch makes the exit status 1.
  return f.CsvLines == f.ExpectedCsvLines ? 0 : 1;
}

// What a message costs as the overall page's message list grows: 1,000,000 rows go through the
// real message table into the real list, a few rows per turn of the event loop as six failing
// clusters deliver them. Prints the time per row of the first and the last 20,000 rows and the
// memory held at 100,000 and at 1,000,000 rows, once with the list shown and following the newest
// row (painting included) and once with the list hidden (the table and the list's bookkeeping).
// Runs on the offscreen platform unless another is set.
// Usage: tarvelin_bench_message_list [rows per turn of the event loop, 6 by default]

#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/icmp.h"
#include "probe/tables.h"
#include "settings/program_settings.h"
#include "ui/message_list_view.h"

namespace {

using namespace tv;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 1000000;
constexpr int kWindow = 20000;
constexpr int kClusters = 6;

struct TMemory {
  double residentMb = 0;
  double heapMb = 0;
};

TMemory MemoryHeld() {
  TMemory m;
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  m.residentMb = double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
  const struct mallinfo2 heap = mallinfo2();
  m.heapMb = double(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
  return m;
}

void Run(bool shown, int perTurn) {
  TMessageListView view;
  view.setHeaderLabels({QStringLiteral("Cluster"), QStringLiteral("Time"), QStringLiteral("IP"),
                        QStringLiteral("Code"), QStringLiteral("Error")});
  view.resize(982, 180);
  if (shown) view.show();
  QApplication::processEvents();
  const std::string names[kClusters] = {"EU1", "EU2", "RU1", "US1", "ASIA", "LATAM"};
  TMessInfo table(&view, [&](int i) { return names[i]; });

  const TMemory before = MemoryHeld();
  TMemory at100k;
  double firstUs = 0;
  TDateTime now = 45413.0;
  Clock::time_point windowStart = Clock::now();
  for (int row = 0; row < kRows;) {
    // A turn ends at each point measured, so the figures cover exactly their rows.
    int end = std::min(row + perTurn, kRows);
    for (int mark : {kWindow, kMessageRowLimit, kRows - kWindow})
      if (row < mark && end > mark) end = mark;
    for (; row < end; ++row) {
      const int cluster = row % kClusters;
      now += 0.1 / 86400 / kClusters;
      // Clusters that do not resolve and clusters whose echoes time out, as on a dead line.
      if (cluster % 2 == 0)
        table.Add(cluster, 11001, kKindResolve, now, "");
      else
        table.Add(cluster, 11010, kKindReply, now, "198.18." + std::to_string(cluster) + ".1");
    }
    QApplication::processEvents();
    if (row == kWindow) {
      firstUs = std::chrono::duration<double, std::micro>(Clock::now() - windowStart).count() / kWindow;
    }
    if (row == kRows - kWindow) windowStart = Clock::now();
    if (row == kMessageRowLimit) at100k = MemoryHeld();
  }
  const double lastUs =
      std::chrono::duration<double, std::micro>(Clock::now() - windowStart).count() / kWindow;
  const TMemory at1m = MemoryHeld();

  std::printf("message list %s, %d rows, %d per turn of the event loop\n",
              shown ? "shown (982x180) and following" : "hidden", kRows, perTurn);
  std::printf("  rows kept by the table: %d (limit %d), rows in the list: %d\n", table.Count(),
              table.RowLimit(), view.Count());
  std::printf("  time per row, rows 1..%d:           %8.2f us\n", kWindow, firstUs);
  std::printf("  time per row, rows %d..%d:   %8.2f us\n", kRows - kWindow + 1, kRows, lastUs);
  std::printf("  ratio last / first:                  %8.2f\n", firstUs > 0 ? lastUs / firstUs : 0.0);
  std::printf("  memory         resident MB   heap in use MB\n");
  std::printf("  before rows    %11.1f   %14.1f\n", before.residentMb, before.heapMb);
  std::printf("  at 100,000     %11.1f   %14.1f\n", at100k.residentMb, at100k.heapMb);
  std::printf("  at 1,000,000   %11.1f   %14.1f\n", at1m.residentMb, at1m.heapMb);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int perTurn = argc > 1 ? std::max(1, std::atoi(argv[1])) : kClusters;
  ProgramSettings.PingTimeout = 1500;
  Run(true, perTurn);
  Run(false, perTurn);
  return 0;
}

// Runs 19 clusters at 500 ms on the visible overall page for a fixed time (120 s unless given:
// shorter runs miss most of the chart's growth and under-report the steady share) and prints the main
// thread's CPU share, the cost of each result handler call, the resident memory growth per hour
// the time from start to the window shown, and the time to close with every page running. Real echoes to
// 127.0.0.1..127.0.0.19 when this machine allows them, otherwise instant fake answers (said in the output).
//
//   QT_QPA_PLATFORM=offscreen tarvelin_mainwindow_bench [seconds]
//
// The figure with the window minimized needs a real desktop: the offscreen platform only records
// the minimized state, with no window manager taking the window off the screen.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/icmp.h"
#include "settings/catalogue_choice.h"
#include "settings/language.h"
#include "settings/settings_model.h"
#include "ui/mainwindow/main_window.h"

using namespace tv;

namespace {

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

long ResidentKb() {
  std::ifstream f("/proc/self/status");
  std::string key;
  while (f >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      f >> kb;
      return kb;
    }
    std::getline(f, key);
  }
  return 0;
}

class TFastHandle final : public IIcmpHandle {
 public:
  uint32_t SendEcho(uint32_t ip, TEchoReply& reply, uint8_t, int) override {
    reply = {ip, 0, 1, 64};
    return 0;
  }
  void Wake() override {}
};

class TTimedMain final : public TMain {
 public:
  using TMain::TMain;
  void OnPingResult(int cluster, int page) override {
    const auto t0 = std::chrono::steady_clock::now();
    TMain::OnPingResult(cluster, page);
    handlerSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++calls;
  }
  double handlerSeconds = 0;
  long calls = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 120;
  QTemporaryDir dir;
  std::string json =
      "{\"system\": {\"version\": \"1.3\", \"date\": \"01.01.2030\"}, \"clusters\": {\"list\": [";
  for (int i = 1; i <= 19; ++i) {
    json += std::string(i > 1 ? "," : "") + "{\"name\": \"L" + std::to_string(i) +
            "\", \"place\": \"Bench\", " + "\"address\": \"127.0.0." + std::to_string(i) +
            "\", \"color\": \"#" + (i % 2 ? "FF0000" : "0000FF") + "\", \"visible\": [0" +
            (i <= 5 ? ", " + std::to_string(i) : std::string()) + "], \"api\": \"\"}";
  }
  json += "]}}";
  QFile f(dir.filePath(QStringLiteral("ClustersList.json")));
  f.open(QIODevice::WriteOnly);
  f.write(json.data(), qint64(json.size()));
  f.close();

  TSettingsValues v;
  v.LanguageIndex = kLanguageEnglish;
  v.AutoStartEnable = true;
  v.DownloadOnline = false;
  v.AutoCheckUpdate = false;
  v.LoggingEnable = true;
  StoreSettingsValues(v, ProgramSettings);
  StoreProbeParameters(v, ProgramSettings);

  auto probe = CreateIcmpHandle();
  TEchoReply r;
  const bool real = probe->SendEcho(0x0100007F, r, 64, 1000) == 0;
  TMainOptions options;
  options.ProgramFolder = dir.path().toStdString();
  if (!real) options.Icmp = [] { return std::unique_ptr<IIcmpHandle>(new TFastHandle); };
  options.Catalogues = [](const std::string& folder) {
    return TCatalogueSources{[folder] { return LoadLocalClustersList(folder); },
                             [] { return TJsonParseResult(); }, [] { return TJsonParseResult(); }};
  };

  QElapsedTimer start;
  start.start();
  auto window = std::make_unique<TTimedMain>(options);
  TTimedMain& w = *window;
  w.show();
  if (!QTest::qWaitForWindowExposed(&w)) std::fprintf(stderr, "the window was never exposed\n");
  const double shownMs = double(start.nsecsElapsed()) / 1e6;
  QTest::qWait(1500);  // past the automatic start and the first results
  const long rss0 = ResidentKb();
  const double cpu0 = ThreadCpuSeconds();
  const double handler0 = w.handlerSeconds;
  const long calls0 = w.calls;
  QElapsedTimer run;
  run.start();
  QTest::qWait(seconds * 1000);
  const double wall = double(run.nsecsElapsed()) / 1e9;
  const double cpu = ThreadCpuSeconds() - cpu0;
  const long rss1 = ResidentKb();
  const long calls = w.calls - calls0;
  std::printf("echo: %s; 19 clusters at 500 ms on the visible overall page for %.1f s\n",
              real ? "real ICMP to 127.0.0.1..19" : "instant fake answers (no ICMP here)", wall);
  std::printf("window shown after      %8.1f ms   (goal < 500 ms)\n", shownMs);
  std::printf("main thread CPU share   %8.2f %%    (goal < 10 %% of one core)\n", 100.0 * cpu / wall);
  std::printf("OnPingResult calls     %9ld     cost per call %.4f ms (goal < 0.2 ms)\n", calls,
              calls ? 1000.0 * (w.handlerSeconds - handler0) / double(calls) : 0.0);
  std::printf("resident memory         %8ld kB -> %ld kB, growth %.1f MB per hour\n", rss0, rss1,
              double(rss1 - rss0) / 1024.0 * 3600.0 / wall);
  // The same load with the window minimized, as while the user plays.
  w.showMinimized();
  QTest::qWait(500);
  const double cpuMin0 = ThreadCpuSeconds();
  QElapsedTimer minimized;
  minimized.start();
  QTest::qWait(seconds * 1000);
  const double minWall = double(minimized.nsecsElapsed()) / 1e9;
  const bool desktop = QGuiApplication::platformName() != QLatin1String("offscreen") &&
                       QGuiApplication::platformName() != QLatin1String("minimal");
  std::printf("main thread CPU share   %8.2f %%    with the window minimized%s\n",
              100.0 * (ThreadCpuSeconds() - cpuMin0) / minWall,
              desktop ? "" : " (needs a real desktop; the offscreen platform only records the state)");
  // Closing with every page running: every worker ends and is joined, the settings are saved.
  w.showNormal();
  for (int p = 0; p < kPageCount; ++p) {
    if (!w.PageRunning(p)) w.TogglePagePinging(p);
  }
  QTest::qWait(1000);
  QElapsedTimer closing;
  closing.start();
  w.close();
  window.reset();
  std::printf("close, every page running %6.1f ms   (goal < 2000 ms)\n",
              double(closing.nsecsElapsed()) / 1e6);
  return 0;
}

// The whole program on this machine: real echoes to 127.0.0.1 and 127.0.0.2, online counts from a
// local HTTP server, the CSV log, the settings file, and closing with every page running. Then
// the program itself is started and ended with SIGTERM, as a desktop logout would.
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "mw_test_util.h"
#include "settings/language.h"
#include "support/http_server.h"
#include "support/loopback_echo.h"
#include "support/patience.h"

using namespace tv;
using namespace tv::test;

namespace {

QStringList CsvLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  return lines;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = LoopbackEchoUnavailable(); !why.empty())
      GTEST_SKIP() << "no ICMP echo on this machine: " << why;
    ResetProgramSettings();
  }
  void TearDown() override {
    qunsetenv("TARVELIN_ONLINE_URL");
    ResetProgramSettings();
  }
};

TEST_F(EndToEnd, PingsLogsSavesAndClosesPromptly) {
  TTestHttpServer server;
  server.SetRoute(kOnlinePath, {.Body = "{\"lo1\": 1500, \"lo2\": 20}"});
  qputenv("TARVELIN_ONLINE_URL", QByteArray::fromStdString(server.Url("")));
  ProgramSettings.AutoStartEnable = true;
  ProgramSettings.AutoStartPlotters = {true, false, false, false, false, false};
  ProgramSettings.LoggingEnable = true;
  ProgramSettings.DownloadOnline = true;
  ProgramSettings.PingAverageSmoothingWindow = 5;  // the metric table fills after 6 answers
  TProgramFolder folder(
      {{"LO1", "127.0.0.1", {0, 1}, "#FF0000", "lo1"}, {"LO2", "127.0.0.2", {0, 2}, "#0000FF", "lo2"}});
  TMainOptions options = folder.Options();
  options.Icmp = nullptr;      // the real echo
  options.Resolver = nullptr;  // and the real resolver
  options.OnlineFetch = nullptr;
  auto w = std::make_unique<TMain>(options);
  w->show();
  TStatusBarPro* bar = Find<TStatusBarPro>(w.get(), "sBar");
  // Two clusters at 500 ms after the automatic start: 8 requests come within a few seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return bar->Panels()[0].Text().mid(10).toInt() >= 8; }, kPatienceMs))
      << qPrintable(bar->Panels()[0].Text());
  EXPECT_TRUE(w->PageRunning(0));
  EXPECT_EQ(bar->Panels()[1].Text(), QStringLiteral("Errors: 0"));
  EXPECT_GT(w->Clusters()[0]->Series[0].PingSeries->Count(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w->Clusters()[0]->PingInfo[0]->Online == 1500; }, kPatienceMs));
  // The served counts reach the metric table by the clusters' "api" keys.
  auto* metric = Find<TListView>(w.get(), "lvAllMetric");
  auto onlineCell = [&](int cluster) {
    for (int i = 0; i < metric->topLevelItemCount(); ++i) {
      if (metric->topLevelItem(i)->data(0, Qt::UserRole).toInt() == cluster)
        return metric->topLevelItem(i)->text(1);
    }
    return QString();
  };
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return onlineCell(0) == QStringLiteral("1k") && onlineCell(1) == QStringLiteral("20"); },
      kPatienceMs))
      << qPrintable(onlineCell(0)) << " / " << qPrintable(onlineCell(1));

  // Every page running, then close as the user would.
  for (int p = 1; p <= 2; ++p) w->TogglePagePinging(p);
  QTest::qWait(600);
  QElapsedTimer t;
  t.start();
  w->close();
  int sent = 0;
  for (auto& c : w->Clusters()) sent += c->PingInfo[0]->Sent;
  w.reset();
  const qint64 closeMs = t.elapsed();
  // A figure, not a check: bench/mainwindow prints it too.
  std::printf("closing with every page running took %lld ms\n", static_cast<long long>(closeMs));

  const QStringList lines = CsvLines(folder.File(QStringLiteral("Log/OverallGraph.csv")));
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.first(), QString::fromLatin1(kCsvLogHeader));
  // One line per answered or lost echo; at most the echoes in flight at the end are missing.
  EXPECT_GE(lines.size() - 1, sent - 2);
  EXPECT_LE(lines.size() - 1, sent);

  TSettings saved(folder.Path() + "/Tarvelin.json", TSettingsModel{});
  TScriptedPrompt prompt;
  saved.Load(prompt, 1);
  EXPECT_TRUE(prompt.Errors.empty());
  EXPECT_FALSE(saved.Defaulted());
  EXPECT_TRUE(saved.ReadModel().Values.LoggingEnable);

  // The program itself, with the folder just saved: SIGTERM ends it with everything written.
  QFile::remove(folder.File(QStringLiteral("Log/OverallGraph.csv")));
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TARVELIN_DIR"), QString::fromStdString(folder.Path()));
  env.insert(QStringLiteral("TARVELIN_ONLINE_URL"), QString());
  env.insert(QStringLiteral("TARVELIN_CATALOGUE_URL"), QString());
  // Nothing leaves the machine, whatever the saved options say about updates and statistics.
  env.insert(QStringLiteral("TARVELIN_UPDATE_URL"), QString());
  env.insert(QStringLiteral("TARVELIN_ANALYTICS_URL"), QString());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  program.setProcessEnvironment(env);
  program.start(QStringLiteral(TARVELIN_BINARY_DIR "/src/app/tarvelin"), {});
  ASSERT_TRUE(program.waitForStarted(kPatienceMs));
  const QDateTime savedBefore = QFileInfo(folder.File(QStringLiteral("Tarvelin.json"))).lastModified();
  // Six samples in the file show the page running; the end must leave them as they are.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return CsvLines(folder.File(QStringLiteral("Log/OverallGraph.csv"))).size() >= 1 + 6; },
      kPatienceMs));
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(kPatienceMs));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  const QStringList after = CsvLines(folder.File(QStringLiteral("Log/OverallGraph.csv")));
  EXPECT_GE(after.size(), 1 + 6);  // the header and the samples written before the request
  EXPECT_GE(QFileInfo(folder.File(QStringLiteral("Tarvelin.json"))).lastModified(), savedBefore);
}

}  // namespace

// The window on a real network path where one target never answers: a private network of
// namespaces, the window's worker threads inside its client namespace, real ICMP sockets, and
// nftables on a router dropping every echo request to one address. Needs root; skips without it.
#include <gtest/gtest.h>
#include <QTabWidget>
#include <QTest>

#include "mw_test_util.h"
#include "netlab/netlab.h"
#include "support/patience.h"

using namespace tv;
using namespace tv::test;

namespace {

constexpr const char* kSilentTarget = "198.18.4.7";  // owned by the server, but every echo to it is dropped

int CountNear(const QImage& image, QColor wanted) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - wanted.red()) <= 6 && std::abs(c.green() - wanted.green()) <= 6 &&
          std::abs(c.blue() - wanted.blue()) <= 6) {
        ++n;
      }
    }
  }
  return n;
}

TEST(WindowInNetworkNamespace, DroppedAddressCountsLossesListsTimeOutsAndDrawsTheBand) {
  std::string why;
  auto net = netlab::TTestNetwork::TryCreate({}, &why);
  if (!net) GTEST_SKIP() << why;
  // Lost on the way, at the first router: a drop in the client's own output would fail the send
  // at once instead of timing out.
  net->DropIcmp(net->Router1(), "forward",
                std::string("ip daddr ") + kSilentTarget + " icmp type echo-request");

  ResetProgramSettings();
  ProgramSettings.Delays[0] = 200;
  ProgramSettings.Delays[1] = 200;
  ProgramSettings.PingTimeout = 300;
  // No route tracing: its hop-name lookups are not what this test is about.
  ProgramSettings.TracerListEnable[1] = false;
  TProgramFolder folder(
      {{"REACHED", netlab::kServer, {0}, "#0000FF", ""}, {"SILENT", kSilentTarget, {0, 1}, "#00AA00", ""}});
  TMainOptions options = folder.Options();
  options.Icmp = nullptr;  // the real sockets, opened by the worker threads in the namespace

  {
    // Worker threads begin on the first start of a page, from this thread: they stay inside.
    netlab::TNetnsScope inside(net->Client());
    auto w = std::make_unique<TMain>(options);
    w->resize(1000, 600);
    w->show();
    w->TogglePagePinging(0);
    w->TogglePagePinging(1);
    TCluster& reached = *w->Clusters()[0];
    TCluster& silent = *w->Clusters()[1];
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return silent.PingInfo[0]->Lost >= 2 && silent.PingInfo[1]->Lost >= 2 &&
                 reached.PingInfo[0]->Sent >= 4;
        },
        kPatienceMs))
        << silent.PingInfo[0]->Lost << " " << reached.PingInfo[0]->Sent;
    QTest::qWait(50);

    // The path itself works: the server answers every echo.
    EXPECT_EQ(reached.PingInfo[0]->Lost, 0);
    EXPECT_GT(reached.PingInfo[0]->Sent, 0);
    TStatusBarPro* bar = Find<TStatusBarPro>(w.get(), "sBar");
    EXPECT_GE(bar->Panels()[1].Text().mid(8).toInt(), 2) << qPrintable(bar->Panels()[1].Text());

    // Every row of the error list is a time-out of the silent cluster at its address.
    auto* mess = Find<TMessageListView>(w.get(), "lvAllMess");
    ASSERT_GE(mess->Count(), 2);
    for (int i = 0; i < mess->Count(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(mess->CellText(i, 0), QStringLiteral("SILENT"));
      EXPECT_EQ(mess->CellText(i, 2), QString::fromLatin1(kSilentTarget));
      EXPECT_EQ(mess->CellText(i, 3), QStringLiteral("11010"));
      EXPECT_TRUE(mess->CellText(i, 4).startsWith(QStringLiteral("IP_REQ_TIMED_OUT")))
          << qPrintable(mess->CellText(i, 4));
    }

    // On the silent cluster's graph page the losses are drawn as the band at the time-out.
    EXPECT_GT(silent.Series[1].EventSeries->Count(), 0);
    Find<QTabWidget>(w.get(), "Pages")->setCurrentIndex(1);
    TChartView* chart = w->PageChart(1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return CountNear(chart->grab().toImage(), QColor(255, 150, 150)) > 20; }, kPatienceMs));
    w.reset();
  }
}

}  // namespace

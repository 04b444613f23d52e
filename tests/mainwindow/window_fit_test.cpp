// The window's place and pane sizes from a settings file written elsewhere, on two screens side
// by side (a 1600 x 1000 primary "A" and a 1280 x 1024 "B" right of it): the window opens inside
// one screen, nothing in it is laid out larger than that screen, and what the next run reads is
// the fitted place. Its own main sets up the two screens.
#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include "mw_test_util.h"
#include "settings/settings_file.h"

using namespace tv;
using namespace tv::test;

namespace {

constexpr int32_t kHuge = 99999999;

class WindowFitTest : public StoredSettingsTest {
 protected:
  // The window values as they are written, with any integer in place of the window's size.
  void StoreSize(TWindowState w, const std::string& width, const std::string& height) {
    Store(w);
    QFile file(QString::fromStdString(FileName()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QRegularExpression widthKey(QStringLiteral("\"windowwidth\": -?[0-9]+"));
    const QRegularExpression heightKey(QStringLiteral("\"windowheight\": -?[0-9]+"));
    ASSERT_TRUE(text.contains(widthKey));
    ASSERT_TRUE(text.contains(heightKey));
    text.replace(widthKey, QStringLiteral("\"windowwidth\": ") + QString::fromStdString(width));
    text.replace(heightKey, QStringLiteral("\"windowheight\": ") + QString::fromStdString(height));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
  }
};

struct TFitCase {
  const char* name;
  int32_t left, top;
  std::string width, height;
  const char* screen;  // where the window is to open
};

TEST_F(WindowFitTest, WindowOpensInsideTheScreenAndTheFittedPlaceIsSaved) {
  ASSERT_EQ(QGuiApplication::screens().size(), 2);
  const std::string big = std::to_string(kHuge);
  const TFitCase cases[] = {
      {"written on a 3840 x 2160 screen", 0, 0, "3840", "2100", "A"},
      {"99999 square", 100, 80, "99999", "99999", "A"},
      {"several wrong values at once", 5, 5, "-500", big, "A"},
      {"zero size", 300, 200, "0", "0", "A"},
      {"over the second screen's corner", 2700, 900, "700", "480", "B"},
      {"off every edge", -5000, -5000, "982", "545", "A"},
      {"far beyond the second screen", kHuge, kHuge, big, big, "B"},
  };
  const TWindowState design;
  for (const TFitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TWindowState stored;
    stored.WindowLeft = c.left;
    stored.WindowTop = c.top;
    // Panes and columns beyond any screen as well.
    stored.LeftPanelWidth = kHuge;
    stored.MetricListWidth = kHuge;
    stored.ErrorListHeight = kHuge;
    stored.GraphHeight.fill(kHuge);
    stored.ErrorColumnsWidth = {100, 150, 120, 60, kHuge};
    stored.TracerColumnsWidth[2] = {40, kHuge, 200, 130, 135};
    StoreSize(stored, c.width, c.height);

    ResetProgramSettings();
    QRect frame;
    QSize client;
    QRect area;
    {
      TMain w(folder->Options());
      w.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
      QApplication::processEvents();
      frame = w.frameGeometry();
      client = w.size();
      QScreen* screen = QGuiApplication::screenAt(frame.center());
      ASSERT_NE(screen, nullptr);
      EXPECT_EQ(screen->name(), QString::fromLatin1(c.screen));
      area = screen->availableGeometry();
      EXPECT_TRUE(area.contains(frame)) << qPrintable(
          QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
      EXPECT_GE(client.width(), w.minimumWidth());
      EXPECT_GE(client.height(), w.minimumHeight());
      // A damaged size takes the design value, as far as the screen allows.
      if (c.width == "-500" || c.width == "0") {
        EXPECT_EQ(client.width(), design.WindowWidth);
      }
      if (c.height == "0") {
        EXPECT_EQ(client.height(), design.WindowHeight);
      }
      for (int p = 0; p < kPageCount; ++p) {
        w.findChild<QTabWidget*>(QStringLiteral("Pages"))->setCurrentIndex(p);
        QApplication::processEvents();
        EXPECT_LE(w.PageChart(p)->width(), area.width()) << p;
        EXPECT_LE(w.PageChart(p)->height(), area.height()) << p;
      }
      w.close();
    }

    // What was shown is what the next run reads, and no pane is larger than the screen.
    const TWindowState saved = Stored();
    EXPECT_EQ(QPoint(saved.WindowLeft, saved.WindowTop), frame.topLeft());
    EXPECT_EQ(QSize(saved.WindowWidth, saved.WindowHeight), client);
    EXPECT_LE(saved.LeftPanelWidth, area.width());
    EXPECT_LE(saved.MetricListWidth, area.width());
    EXPECT_LE(saved.ErrorListHeight, area.height());
    for (int p = 1; p < kPageCount; ++p) EXPECT_LE(saved.GraphHeight[size_t(p)], area.height()) << p;
    EXPECT_LE(saved.ErrorColumnsWidth[4], area.width());
    EXPECT_LE(saved.TracerColumnsWidth[2][1], area.width());
    EXPECT_TRUE(folder->prompt.Errors.empty());
  }
}

TEST_F(WindowFitTest, APlaceThatFitsIsKeptAsItWas) {
  TWindowState stored;
  stored.WindowLeft = 1700;
  stored.WindowTop = 40;
  stored.WindowWidth = 900;
  stored.WindowHeight = 600;
  stored.LeftPanelWidth = 250;
  // Within what the window leaves beside the chart's minimum (the design's 520 is not).
  stored.MetricListWidth = 400;
  for (int p = 1; p < kPageCount; ++p) stored.GraphHeight[size_t(p)] = 400;
  Store(stored);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ResetProgramSettings();
    {
      TMain w(folder->Options());
      w.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
      QApplication::processEvents();
      EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(1700, 40));
      EXPECT_EQ(w.size(), QSize(900, 600));
      EXPECT_EQ(QGuiApplication::screenAt(w.frameGeometry().center())->name(), QStringLiteral("B"));
      w.close();
    }
    EXPECT_TRUE(Stored() == stored);
  }
}

// A pane stored larger than its window takes what the window leaves beside the other pane's
// minimum, and that is what is saved, on every page, the same again in the next run.
TEST_F(WindowFitTest, APaneLargerThanItsWindowIsSavedAsItIsShown) {
  TWindowState stored;
  stored.WindowLeft = 100;
  stored.WindowTop = 100;
  stored.LeftPanelWidth = 99999;
  stored.MetricListWidth = 99999;
  stored.ErrorListHeight = 99999;
  stored.GraphHeight.fill(99999);
  Store(stored);
  TWindowState first;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ResetProgramSettings();
    TWindowState shown;
    {
      TMain w(folder->Options());
      w.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
      ASSERT_EQ(w.size(), QSize(982, 545));
      auto* pages = w.findChild<QTabWidget*>(QStringLiteral("Pages"));
      for (int p = kPageCount - 1; p >= 0; --p) {
        pages->setCurrentIndex(p);
        QApplication::processEvents();
        // The other pane keeps its minimum.
        EXPECT_GE(w.PageChart(p)->width(), w.PageChart(p)->minimumWidth()) << p;
        EXPECT_GE(w.PageChart(p)->height(), w.PageChart(p)->minimumHeight()) << p;
        if (p > 0) {
          shown.GraphHeight[size_t(p)] = w.findChild<QWidget*>(QStringLiteral("pGraph%1").arg(p))->height();
        }
      }
      shown.LeftPanelWidth = w.findChild<QWidget*>(QStringLiteral("pAllLeft"))->width();
      shown.MetricListWidth = w.findChild<QWidget*>(QStringLiteral("lvAllMetric"))->width();
      shown.ErrorListHeight = w.findChild<QWidget*>(QStringLiteral("lvAllMess"))->height();
      EXPECT_LT(shown.LeftPanelWidth, 982 - w.PageChart(0)->minimumWidth());
      w.close();
    }
    const TWindowState saved = Stored();
    EXPECT_EQ(saved.LeftPanelWidth, shown.LeftPanelWidth);
    EXPECT_EQ(saved.MetricListWidth, shown.MetricListWidth);
    EXPECT_EQ(saved.ErrorListHeight, shown.ErrorListHeight);
    for (int p = 1; p < kPageCount; ++p)
      EXPECT_EQ(saved.GraphHeight[size_t(p)], shown.GraphHeight[size_t(p)]) << p;
    if (run == 0) {
      first = saved;
    } else {
      EXPECT_TRUE(saved == first);
    }
  }
}

TEST_F(WindowFitTest, AWindowStartedMaximizedIsRestoredInsideTheScreen) {
  TWindowState stored;
  stored.WindowLeft = kHuge;
  stored.WindowTop = -kHuge;
  stored.WindowStateMax = true;
  StoreSize(stored, "5000", "4000");
  ResetProgramSettings();
  QRect frame;
  QSize client;
  {
    TMain w(folder->Options());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.isMaximized());
    w.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.isMaximized(); }, 5000));
    QApplication::processEvents();
    frame = w.frameGeometry();
    client = w.size();
    QScreen* screen = QGuiApplication::screenAt(frame.center());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->name(), QStringLiteral("B"));
    EXPECT_TRUE(screen->availableGeometry().contains(frame));
    w.close();
  }
  const TWindowState saved = Stored();
  EXPECT_FALSE(saved.WindowStateMax);
  EXPECT_EQ(QPoint(saved.WindowLeft, saved.WindowTop), frame.topLeft());
  EXPECT_EQ(QSize(saved.WindowWidth, saved.WindowHeight), client);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TARVELIN_TEST_DATA "/mainwindow/two_screens.json");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

/*
 * Checks that TQtDispatcher runs calls posted from another thread on the GUI thread in posting
 * order, and that calls still queued when the dispatcher is destroyed never run.
 */
#include "ui/qt_dispatcher.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "support/patience.h"

namespace tv {
namespace {

TEST(QtDispatcher, WorkerPostsRunInOrderOnTheGuiThread) {
  TQtDispatcher dispatcher;
  std::vector<int> ran;
  std::atomic<int> offThread{0};
  QThread* gui = QCoreApplication::instance()->thread();
  constexpr int kCalls = 2000;
  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i) {
      dispatcher.Post([&, i] {
        // Runs off the GUI thread are counted rather than asserted inside the call, and checked
        // after the wait.
        if (QThread::currentThread() != gui) ++offThread;
        ran.push_back(i);
      });
    }
  });
  worker.join();
  // Waits up to the shared patience for all 2000 calls to run.
  EXPECT_TRUE(QTest::qWaitFor([&] { return static_cast<int>(ran.size()) == kCalls; }, test::kPatienceMs));
  EXPECT_EQ(offThread.load(), 0);
  for (int i = 0; i < static_cast<int>(ran.size()); ++i) ASSERT_EQ(ran[static_cast<size_t>(i)], i);
}

TEST(QtDispatcher, CallsStillQueuedWhenItGoesAwayNeverRun) {
  bool ran = false;
  {
    TQtDispatcher dispatcher;
    dispatcher.Post([&] { ran = true; });
    dispatcher.Post({});  // an empty call is ignored
  }
  // Two turns of the event loop give any queued call the chance to run; none may.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tv

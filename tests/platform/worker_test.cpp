#include "platform/worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/caught_error.h"
#include "support/patience.h"
#include "support/wait_until.h"

namespace tv {
namespace {

using namespace std::chrono_literals;
using test::kPatience;

// Counts up and reports every value to the main thread.
class TCounter final : public TWorkerThread {
 public:
  using TWorkerThread::TWorkerThread;
  std::vector<int> seen;  // main thread only
  std::vector<bool> starts;
  std::atomic<int> produced{0};
  std::atomic<int> cancelled{0};

 protected:
  void Execute() override {
    while (CheckPoint()) {
      const int v = ++produced;
      if (!Synchronize([this, v] { seen.push_back(v); })) ++cancelled;
      if (!Sleep(5)) break;
    }
  }
  void OnStart(bool first) override { starts.push_back(first); }
};

TEST(Worker, CreatedSuspendedRunsNothingUntilStarted) {
  TManualDispatcher d;
  auto w = std::make_shared<TCounter>(d);
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(w->HasStarted());
  EXPECT_EQ(w->produced.load(), 0);
  EXPECT_TRUE(w->TerminateAndWait(kPatience));
}

TEST(Worker, HandlerCallsRunOnThePumpingThreadInOrder) {
  TManualDispatcher d;
  auto w = std::make_shared<TCounter>(d);
  w->Start();
  ASSERT_TRUE(d.PumpUntil([&] { return w->seen.size() >= 5; }, kPatience));
  for (size_t i = 0; i < w->seen.size(); ++i) EXPECT_EQ(w->seen[i], static_cast<int>(i) + 1);
  EXPECT_EQ(w->starts, std::vector<bool>{true});
  w->Terminate();
  EXPECT_TRUE(w->WaitFor(kPatience));
}

TEST(Worker, CallArrivingWhileStoppedIsParkedUntilStart) {
  TManualDispatcher d;
  auto w = std::make_shared<TCounter>(d);
  w->Start();
  ASSERT_TRUE(d.PumpUntil([&] { return w->seen.size() >= 1; }, kPatience));
  // Let the worker queue its next call, then stop before the main thread runs it.
  ASSERT_TRUE(test::WaitUntil([&] { return d.Pending() > 0; }, "the next call"));
  w->Stop();
  const size_t before = w->seen.size();
  d.PumpFor(100ms);
  EXPECT_EQ(w->seen.size(), before) << "no handler may run while stopped";
  w->Start();
  EXPECT_EQ(w->starts, (std::vector<bool>{true, false}));
  ASSERT_TRUE(d.PumpUntil([&] { return w->seen.size() > before; }, kPatience));
  EXPECT_EQ(w->seen[before], static_cast<int>(before) + 1) << "the parked call runs first, nothing lost";
  EXPECT_TRUE(w->TerminateAndWait(kPatience));
}

TEST(Worker, TerminationCancelsAPendingCallWhichThenNeverRuns) {
  TManualDispatcher d;
  auto w = std::make_shared<TCounter>(d);
  w->Start();
  // Once its first call is queued, the worker waits in Synchronize.
  ASSERT_TRUE(test::WaitUntil([&] { return d.Pending() > 0; }, "the first call"));
  EXPECT_TRUE(w->TerminateAndWait(kPatience));
  EXPECT_EQ(w->cancelled.load(), 1);
  d.PumpOnce();
  EXPECT_TRUE(w->seen.empty());
}

TEST(Worker, OwnerMayDropTheWorkerWhileItRuns) {
  TManualDispatcher d;
  std::weak_ptr<TCounter> weak;
  {
    auto w = std::make_shared<TCounter>(d);
    weak = w;
    w->Start();
    std::this_thread::sleep_for(10ms);
    w->Terminate();
  }
  d.DropAll();
  EXPECT_TRUE(test::WaitUntil([&] { return weak.expired(); }, "the body to free the worker as it ends"));
}

class TSleeper final : public TWorkerThread {
 public:
  using TWorkerThread::TWorkerThread;

 protected:
  void Execute() override {
    while (CheckPoint() && Sleep(600000)) {
    }
  }
};

// The sleep is ten minutes long: only the wake of termination can end it before that.
TEST(Worker, TerminationWakesALongSleep) {
  TManualDispatcher d;
  auto w = std::make_shared<TSleeper>(d);
  w->Start();
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(w->TerminateAndWait(kPatience));
}

class TThrower final : public TWorkerThread {
 public:
  using TWorkerThread::TWorkerThread;

 protected:
  void Execute() override { throw std::out_of_range("probe index 7"); }
};

// A body that throws ends like one that returns, and its error reaches whoever takes errors
// (the error handler, which posts it to the main thread), on the worker's own thread.
TEST(Worker, ABodyThatThrowsHandsItsErrorOverAndEnds) {
  std::mutex mutex;
  std::vector<TCaughtError> caught;
  std::vector<std::thread::id> threads;
  SetCaughtErrorSink([&](TCaughtError error) {
    std::lock_guard lock(mutex);
    caught.push_back(std::move(error));
    threads.push_back(std::this_thread::get_id());
  });
  TManualDispatcher d;
  auto w = std::make_shared<TThrower>(d);
  w->Start();
  ASSERT_TRUE(w->WaitFor(kPatience));
  EXPECT_EQ(JoinWorkers({w}, kPatience, "test"), 0);
  EXPECT_TRUE(w->IsFinished());
  SetCaughtErrorSink({});
  std::lock_guard lock(mutex);
  ASSERT_EQ(caught.size(), 1u);
  EXPECT_EQ(caught[0].Message, "probe index 7");
  EXPECT_EQ(caught[0].ClassName, "std::out_of_range");
  EXPECT_NE(threads[0], std::this_thread::get_id());
}

}  // namespace
}  // namespace tv

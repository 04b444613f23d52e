// Closing the window while its workers sit inside calls that cannot be interrupted: opening an
// echo handle, a name lookup and an HTTP fetch that ignores its cancel. The window must go
// without waiting for them, and the workers must finish later without touching anything the
// window owned (the sanitizer builds check that part).
#include <gtest/gtest.h>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "mw_test_util.h"
#include "platform/http_client.h"
#include "platform/worker.h"
#include "support/patience.h"

using namespace tv;
using namespace tv::test;
using namespace std::chrono_literals;

namespace {

// Holds every caller until opened; counts who is inside.
class TGate {
 public:
  void Pass(int& counter) {
    std::unique_lock lock(mutex_);
    ++counter;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // Waits until pred() holds (pred reads the counters under the gate's lock).
  template <class Pred>
  bool WaitFor(Pred pred, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, pred);
  }

  int inFactory = 0;
  int inResolver = 0;
  int inFetch = 0;

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// Every echo times out at once; only the gate holds anything up.
class TSilentHandle final : public IIcmpHandle {
 public:
  uint32_t SendEcho(uint32_t, TEchoReply& reply, uint8_t, int) override {
    reply.Status = kStatusTimedOut;
    return kStatusTimedOut;
  }
  void Wake() override {}
  // So that the window's own watch on the factory tells the user once why echoes fail.
  std::string FailureReason() const override { return "no echo in this test"; }
};

// Every name lookup waits at the gate.
class TGateResolver final : public IResolver {
 public:
  explicit TGateResolver(std::shared_ptr<TGate> gate) : gate_(std::move(gate)) {}
  uint32_t ResolveHostByAddrInfo(const std::string& host, TIPEntryList& out) override {
    gate_->Pass(gate_->inResolver);
    out = {{0x0100007F, host}};
    return 0;
  }
  uint32_t ResolveHostByName(const std::string& host, TIPEntryList& out) override {
    return ResolveHostByAddrInfo(host, out);
  }
  uint32_t ReverseLookup(uint32_t, std::string& name) override {
    gate_->Pass(gate_->inResolver);
    name = "host";
    return 0;
  }

 private:
  std::shared_ptr<TGate> gate_;
};

class ShutdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgramSettings();
    ProgramSettings.DownloadOnline = true;
    qputenv("TARVELIN_ONLINE_URL", "http://127.0.0.1:9/");  // never contacted: the fetch is ours
  }
  void TearDown() override {
    qunsetenv("TARVELIN_ONLINE_URL");
    ResetProgramSettings();
  }

  // Opens the window on fakes that wait at the gate: every other echo handle waits while it is
  // opened, the other threads go on to the name lookup and wait there, and the online fetch
  // waits too. Then runs the overall page and graph page 1.
  void OpenWithWorkersAtTheGate() {
    folder = std::make_unique<TProgramFolder>(ThreeClusters());
    TMainOptions options = folder->Options();
    auto calls = std::make_shared<std::atomic<int>>(0);
    options.Icmp = [gate = gate, calls]() -> std::unique_ptr<IIcmpHandle> {
      if (calls->fetch_add(1) % 2 == 0) gate->Pass(gate->inFactory);
      return std::make_unique<TSilentHandle>();
    };
    options.Resolver = &resolver;
    options.OnlineFetch = [gate = gate](const std::string&, const std::shared_ptr<THttpCancel>&) {
      gate->Pass(gate->inFetch);
      return std::string("{}");
    };
    window = std::make_unique<TMain>(options);
    window->TogglePagePinging(0);
    window->TogglePagePinging(1);
    ASSERT_TRUE(window->PageRunning(0));
    ASSERT_TRUE(window->PageRunning(1));
    // Three ping threads on page 0, a ping thread and a tracer on page 1.
    ASSERT_TRUE(gate->WaitFor(
        [&] { return gate->inFactory == 3 && gate->inResolver == 2 && gate->inFetch == 1; }, kPatience))
        << gate->inFactory << " " << gate->inResolver << " " << gate->inFetch;
    for (const auto& c : window->Clusters()) {
      std::vector<std::shared_ptr<TWorkerThread>> threads;
      c->CollectWorkers(threads);
      workers.insert(workers.end(), threads.begin(), threads.end());
    }
    workers.push_back(window->Online()->Thread());
  }

  // True once every worker has ended and let go of itself.
  bool AllWorkersGone(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      bool gone = true;
      for (const auto& w : workers) gone = gone && w.expired();
      if (gone) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
  }

  std::shared_ptr<TGate> gate = std::make_shared<TGate>();
  TGateResolver resolver{gate};  // outlives every worker: the test waits for them below
  std::unique_ptr<TProgramFolder> folder;
  std::unique_ptr<TMain> window;
  std::vector<std::weak_ptr<TWorkerThread>> workers;
};

TEST_F(ShutdownTest, TheWindowGoesWhileWorkersAreHeldAndTheyEndAfterwards) {
  OpenWithWorkersAtTheGate();
  if (HasFatalFailure()) return;
  ::testing::internal::CaptureStderr();
  const auto t0 = std::chrono::steady_clock::now();
  window.reset();
  const auto closeMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  std::printf("closing with six workers held took %lld ms\n", static_cast<long long>(closeMs.count()));
  EXPECT_GE(closeMs, kWorkerJoinLimit) << "held workers are waited for up to the limit";
  EXPECT_NE(log.find("6 worker thread(s) still busy"), std::string::npos) << log;
  EXPECT_EQ(folder->prompt.Errors.size(), 0u) << "nothing reaches the user after the window went";

  gate->Open();
  EXPECT_TRUE(AllWorkersGone(kPatience));
  QTest::qWait(20);  // calls a worker might still have queued must find nothing to run
  EXPECT_EQ(folder->prompt.Errors.size(), 0u);
}

TEST_F(ShutdownTest, WorkersReleasedWhileTheWindowClosesAreJoined) {
  OpenWithWorkersAtTheGate();
  if (HasFatalFailure()) return;
  std::thread opener([g = gate] {
    std::this_thread::sleep_for(200ms);
    g->Open();
  });
  window.reset();
  opener.join();
  EXPECT_TRUE(AllWorkersGone(kPatience));
}

}  // namespace

#pragma once
// Runs closures on the program's main thread, in the order they were posted.
//
// Implementations: the Qt event loop (src/ui, TQtDispatcher) in the program, and
// TManualDispatcher below for tests, which runs nothing until the test pumps it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace tv {

class IDispatcher {
 public:
  virtual ~IDispatcher() = default;
  // Thread-safe; fn runs later on the main thread.
  virtual void Post(std::function<void()> fn) = 0;
};

// A queue that the test's own thread drains; that thread plays the main thread.
class TManualDispatcher final : public IDispatcher {
 public:
  void Post(std::function<void()> fn) override;

  // Runs what is queued now (not what those calls queue in turn); returns how many ran.
  int PumpOnce();
  // Pumps until pred() holds or the time-out passes; returns pred().
  bool PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
  // Pumps for the given time, running calls as they arrive.
  void PumpFor(std::chrono::milliseconds duration);
  // Drops everything queued without running it.
  void DropAll();
  size_t Pending() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace tv

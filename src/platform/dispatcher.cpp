/*
 * Queues closures under one mutex and runs them only when the owning thread pumps; Post wakes a
 * pump that is waiting.
 */
#include "dispatcher.h"

namespace tv {

void TManualDispatcher::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

int TManualDispatcher::PumpOnce() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    // The batch runs outside the lock, so a closure can Post without deadlock; what it posts waits
    // for the next pump.
    batch.swap(queue_);
  }
  int n = 0;
  for (auto& fn : batch) {
    fn();
    ++n;
  }
  return n;
}

bool TManualDispatcher::PumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    PumpOnce();
    if (pred()) return true;
    std::unique_lock lock(mutex_);
    // This is false only at the deadline with nothing queued; a last pump then decides the result.
    if (!cv_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) {
      lock.unlock();
      PumpOnce();
      return pred();
    }
  }
}

void TManualDispatcher::PumpFor(std::chrono::milliseconds duration) {
  PumpUntil([] { return false; }, duration);
}

void TManualDispatcher::DropAll() {
  // This is declared before the lock, so the dropped closures are destroyed after the lock is
  // released.
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  dropped.swap(queue_);
}

size_t TManualDispatcher::Pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

}  // namespace tv

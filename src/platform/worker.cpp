/*
 * Runs each background worker on its own OS thread, under one mutex and one condition variable
 * that every wait shares: CheckPoint, Sleep, Synchronize, WaitFor and JoinUntil all block on the
 * same cv_, and each state change notifies all of them. Start calls OnStart with the lock
 * released, then clears suspended_, launches the thread on the first call and re-posts a parked
 * handler call. Synchronize posts a RunOnMain closure tagged with a fresh call id and waits for
 * callState_ to leave Pending. Run unwinds in a fixed order: body, then OnEnd, then finished_,
 * which WaitFor and JoinUntil watch.
 */
#include "worker.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "caught_error.h"

namespace tv {

TWorkerThread::TWorkerThread(IDispatcher& dispatcher) : dispatcher_(dispatcher) {}

TWorkerThread::~TWorkerThread() {
  // Not joinable means never launched, already joined or already detached.
  if (!thread_.joinable()) return;
  // Joining the calling thread itself would throw std::system_error, so that case detaches
  // instead.
  if (thread_.get_id() == std::this_thread::get_id()) {
    // The body held the last reference: its owner let go without joining.
    thread_.detach();
  } else {
    // The body has returned (it holds a reference until then); only its exit path remains.
    thread_.join();
  }
}

void TWorkerThread::Start() {
  bool first = false;
  bool launch = false;
  std::function<void()> parked;
  unsigned long long parkedId = 0;
  {
    std::lock_guard lock(mutex_);
    // A running worker returns here, so a repeated Start does not run OnStart again.
    if (terminated_.load() || !suspended_) return;
    first = firstStart_;
    firstStart_ = false;
  }
  // Called without mutex_ held, since std::mutex is not recursive and OnStart may call accessors
  // such as IsSuspended that lock it.
  OnStart(first);
  {
    std::lock_guard lock(mutex_);
    // Rechecked because the lock was released around OnStart; a termination that came meanwhile
    // leaves the worker suspended and unlaunched.
    if (terminated_.load()) return;
    suspended_ = false;
    if (!started_) {
      started_ = true;
      launch = true;
    }
    parked = std::move(parked_);
    parked_ = nullptr;
    // The original id is kept, so RunOnMain still matches it against callId_ and the Pending
    // state.
    parkedId = parkedId_;
  }
  // Releases a body blocked in CheckPoint.
  cv_.notify_all();
  if (launch) {
    // The body keeps the worker alive until it returns, so a detached thread is safe as well.
    thread_ = std::thread([self = shared_from_this()] { self->Run(); });
  }
  if (parked) {
    // Posted after suspended_ was cleared, so RunOnMain runs the call now instead of parking it
    // again.
    dispatcher_.Post([self = shared_from_this(), fn = std::move(parked), parkedId]() mutable {
      self->RunOnMain(std::move(fn), parkedId);
    });
  }
}

void TWorkerThread::Stop() {
  std::lock_guard lock(mutex_);
  // Only a flag; the body halts at its next CheckPoint, while Sleep is not cut short by it.
  if (!terminated_.load()) suspended_ = true;
}

void TWorkerThread::Terminate() {
  {
    std::lock_guard lock(mutex_);
    // The exchange makes a second call a no-op.
    if (terminated_.exchange(true)) return;
    parked_ = nullptr;
    // Synchronize sees Cancelled and returns false.
    if (callState_ == CallState::Pending) callState_ = CallState::Cancelled;
    // A worker that never ran has no body to finish.
    if (!started_) finished_ = true;
  }
  cv_.notify_all();
  // Called outside the lock.
  WakeBlocking();
}

bool TWorkerThread::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The !started_ term makes this return true at once for a worker that was never launched.
  return cv_.wait_for(lock, timeout, [&] { return finished_ || !started_; });
}

bool TWorkerThread::TerminateAndWait(std::chrono::milliseconds timeout) {
  Terminate();
  return WaitFor(timeout);
}

bool TWorkerThread::JoinUntil(std::chrono::steady_clock::time_point deadline) {
  {
    std::unique_lock lock(mutex_);
    if (detached_) return false;
    if (!cv_.wait_until(lock, deadline, [&] { return finished_ || !started_; })) return false;
  }
  // finished_ is set only after OnEnd, so the thread has nothing left but to notify and return.
  if (thread_.joinable()) thread_.join();
  return true;
}

void TWorkerThread::Detach() {
  {
    std::lock_guard lock(mutex_);
    detached_ = true;
  }
  // detached_ is set first, so later JoinUntil calls refuse at once.
  if (thread_.joinable()) thread_.detach();
}

bool TWorkerThread::IsDetached() const {
  std::lock_guard lock(mutex_);
  return detached_;
}

int JoinWorkers(const std::vector<std::shared_ptr<TWorkerThread>>& workers, std::chrono::milliseconds limit,
                const char* owner) {
  // All are asked to end first, so their unwinding overlaps: three workers each needing one second
  // finish in about one second, inside the 1500 ms kWorkerJoinLimit.
  for (const auto& w : workers) {
    if (w) w->Terminate();
  }
  // One deadline for the whole group, not one per worker.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int detached = 0;
  for (const auto& w : workers) {
    if (!w || w->IsDetached()) continue;
    if (!w->JoinUntil(deadline)) {
      w->Detach();
      ++detached;
    }
  }
  if (detached > 0) {
    std::fprintf(stderr,
                 "Tarvelin: %s: %d worker thread(s) still busy %lld ms after the end was requested; "
                 "left to finish on their own\n",
                 owner, detached, static_cast<long long>(limit.count()));
  }
  return detached;
}

bool TWorkerThread::IsSuspended() const {
  std::lock_guard lock(mutex_);
  return suspended_;
}

bool TWorkerThread::HasStarted() const {
  std::lock_guard lock(mutex_);
  return started_;
}

bool TWorkerThread::IsFinished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool TWorkerThread::CheckPoint() {
  std::unique_lock lock(mutex_);
  // Returns at once while running; while stopped, only Start or Terminate wakes it.
  cv_.wait(lock, [&] { return terminated_.load() || !suspended_; });
  return !terminated_.load();
}

bool TWorkerThread::Sleep(int ms) {
  // A negative ms is clamped to 0, which gives an immediate check of termination.
  if (ms < 0) ms = 0;
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return terminated_.load(); });
  return !terminated_.load();
}

bool TWorkerThread::Synchronize(std::function<void()> fn) {
  unsigned long long id;
  {
    std::lock_guard lock(mutex_);
    if (terminated_.load()) return false;
    // The id binds the posted closure to this call; RunOnMain drops any closure whose id is no
    // longer current.
    id = ++callId_;
    callState_ = CallState::Pending;
  }
  dispatcher_.Post(
      [self = shared_from_this(), fn = std::move(fn), id]() mutable { self->RunOnMain(std::move(fn), id); });
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return callState_ != CallState::Pending || terminated_.load(); });
  const bool ran = callState_ == CallState::Done;
  // Back to Idle, so a stray closure fails the Pending check in RunOnMain.
  callState_ = CallState::Idle;
  return ran;
}

void TWorkerThread::RunOnMain(std::function<void()> fn, unsigned long long callId) {
  {
    std::lock_guard lock(mutex_);
    if (terminated_.load() || callId != callId_ || callState_ != CallState::Pending) return;
    if (suspended_) {
      // Held back until the next Start: nothing of a stopped page may change.
      parked_ = std::move(fn);
      parkedId_ = callId;
      return;
    }
  }
  // The guard marks the call Done and wakes Synchronize whether fn returns or throws.
  struct Finish {
    TWorkerThread* self;
    ~Finish() {
      {
        std::lock_guard lock(self->mutex_);
        if (self->callState_ == CallState::Pending) self->callState_ = CallState::Done;
      }
      self->cv_.notify_all();
    }
  } finish{this};
  fn();
}

void TWorkerThread::Run() {
  if (lowerPriority_) {
    // Thread id taken via SYS_gettid; on Linux, setpriority on a thread id changes only that
    // thread, e.g. nice 0 becomes 1.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    const int current = ::getpriority(PRIO_PROCESS, tid);
    ::setpriority(PRIO_PROCESS, tid, current + 1);
  }
  try {
    // A Terminate that comes before the body begins skips Execute; OnEnd below still runs.
    if (CheckPoint()) Execute();
  } catch (...) {
    // A body must not take the process down, and its error must not vanish: it ends, and the
    // error goes to the error handler (or to standard error when none is active).
    HandOffCurrentException();
  }
  try {
    OnEnd();
  } catch (...) {
    HandOffCurrentException();
  }
  {
    std::lock_guard lock(mutex_);
    // Set only after OnEnd, so a true from WaitFor or JoinUntil means OnEnd is done.
    finished_ = true;
  }
  cv_.notify_all();
}

}  // namespace tv

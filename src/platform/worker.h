#pragma once
// The worker-thread runtime every background task of the program stands on.
//
// A worker is created suspended (its OS thread starts at the first Start), is started and
// stopped by its owner on the main thread, and ends when termination is requested. The worker
// keeps its OS thread, and its owner joins it: JoinWorkers terminates a group of workers and
// joins them all within one time limit. A worker still inside a call that cannot be interrupted
// (a name lookup, say) when the limit passes is detached, which the log says; its body holds the
// worker alive until it returns, and after termination it never reaches the main thread again,
// so closing never hangs on it. (The CSV log writers, which hold lines that must reach their
// files, are joined apart under a longer bound of their own: see JoinLogWriters.)
//
// Handler calls onto the main thread (Synchronize) wait for the main thread to run them. A call
// that reaches the main thread while the worker is stopped is parked and runs after the next
// Start; a call pending when termination is requested never runs. Start, Stop, Terminate and
// joining must be called on the main thread, which is what makes those rules race-free.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "dispatcher.h"

namespace tv {

// How long closing waits for all workers of an owner together before it detaches the rest.
inline constexpr std::chrono::milliseconds kWorkerJoinLimit{1500};

class TWorkerThread : public std::enable_shared_from_this<TWorkerThread> {
 public:
  explicit TWorkerThread(IDispatcher& dispatcher);
  virtual ~TWorkerThread();
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  // Main thread. Resumes a suspended worker (the first call starts its OS thread). Does nothing
  // once termination was requested. Re-posts a parked handler call.
  void Start();
  // Main thread. The worker halts at its next safe point; no handler call runs until Start.
  void Stop();
  // Main thread (or the owner's destructor). Requests the end: wakes every wait, cancels the
  // pending handler call and calls WakeBlocking() so a blocking operation returns early.
  void Terminate();
  // Waits up to timeout for the body to return; true when it has (or never started).
  bool WaitFor(std::chrono::milliseconds timeout);
  // Terminate, then WaitFor.
  bool TerminateAndWait(std::chrono::milliseconds timeout);
  // Main thread. Waits until the deadline for the body to return, then joins the OS thread.
  // False when the body was still running at the deadline (or the thread was detached before);
  // the thread is then left as it is.
  bool JoinUntil(std::chrono::steady_clock::time_point deadline);
  // Main thread. Lets a thread that did not end in time finish on its own.
  void Detach();
  bool IsDetached() const;

  bool IsSuspended() const;
  bool IsTerminated() const { return terminated_.load(); }
  bool HasStarted() const;
  bool IsFinished() const;

  // Scheduling priority below normal for the OS thread (a nice value added on start).
  void SetLowerPriority(bool lower) { lowerPriority_ = lower; }

 protected:
  // The thread body. Return when Terminated() turns true.
  virtual void Execute() = 0;
  // Called from Terminate (on the main thread): interrupt a blocking call of Execute.
  virtual void WakeBlocking() {}
  // Called on the main thread inside Start, before the worker resumes (see TPingThread.OnStart).
  virtual void OnStart(bool /*firstStart*/) {}
  // Called on the worker's thread once the body has returned, or in its place when termination
  // came before the body began: the last work of a worker that must not be skipped.
  virtual void OnEnd() {}

  bool Terminated() const { return terminated_.load(); }
  // Blocks while the worker is stopped. Returns false when termination was requested.
  bool CheckPoint();
  // Sleeps up to ms, woken early by termination. Returns false when termination was requested.
  bool Sleep(int ms);
  // Runs fn on the main thread and waits for it. Returns true when fn ran; false when it was
  // cancelled by termination (fn then never runs). An exception thrown by fn propagates on the
  // main thread, not here.
  bool Synchronize(std::function<void()> fn);
  IDispatcher& Dispatcher() { return dispatcher_; }

 private:
  enum class CallState { Idle, Pending, Done, Cancelled };
  void Run();
  void RunOnMain(std::function<void()> fn, unsigned long long callId);

  IDispatcher& dispatcher_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::atomic<bool> terminated_{false};
  bool suspended_ = true;
  bool started_ = false;
  bool finished_ = false;
  bool lowerPriority_ = true;
  bool firstStart_ = true;
  CallState callState_ = CallState::Idle;
  unsigned long long callId_ = 0;
  std::function<void()> parked_;  // a handler call that arrived while stopped
  unsigned long long parkedId_ = 0;
  bool detached_ = false;
  std::thread thread_;  // started, joined and detached on the main thread only
};

// Main thread. Requests the end of every worker first, then joins them all within one limit;
// the ones still running past it are detached and named in the log (standard error). Returns
// how many were detached. Null entries and workers joined before are skipped.
int JoinWorkers(const std::vector<std::shared_ptr<TWorkerThread>>& workers, std::chrono::milliseconds limit,
                const char* owner);

}  // namespace tv

#pragma once
// The CSV sample log of one chart page: the main thread queues lines, a writer thread appends
// them to the file in batches, so the main thread never touches the disk.
//
// A file that cannot be written (full disk, read-only folder) is no reason to stop for the rest
// of the run: a line reaches the file whole or not at all, the owner is told once when the file
// fails and once when lines reach it again (with how many were lost in between), and the writer
// tries again with a later batch, at most every few seconds. At the close, the lines that never
// reached the file and that no notice has counted are counted on standard error instead.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/worker.h"

namespace tv {

// What a writer leaves unwritten, as the close tells it.
struct TUnwritten {
  // Lines that did not reach the file (full disk, read-only folder, ...) and that no notice has
  // counted yet, with the system's text for the last failure.
  int64_t Failed = 0;
  std::string Reason;
  // Lines a writer let go at the close still held or had queued for it.
  int64_t Held = 0;
  // Some of Held were in a call that was still running, so they may have reached the file.
  bool MaybeWritten = false;
};

// A locked line queue, shared by a log and every writer that ever served it. Only the writer
// that claimed it last takes lines from it: one replaced for a new file name is not waited for,
// and a poll it began before it was told to end must not carry lines for the new file off to the
// old one. What each writer has taken, and how far the file has taken it, is counted here, under
// the same lock, so that a writer given up on can be told exactly what it leaves unwritten.
class TBuffer {
 public:
  void Add(const std::string& line);
  // Empty with no lines; the one line whatever `all` says; with several lines either all of them
  // joined by CR LF (all) or the oldest one alone.
  std::string Take(bool all);
  // Makes the caller the only writer that takes lines from now on; returns its key.
  uint64_t Claim();
  // Every queued line, oldest first, and the queue is emptied; none for a key claimed over since.
  // The lines count as in the key's hands until Settle.
  std::vector<std::string> TakeLines(uint64_t key);
  // Before a call that may put lines into the file: `reached` of the lines in the key's hands are
  // in the file for certain, and the call decides about `deciding` more. False when the key was
  // given up on: the call must not be made.
  bool Enter(uint64_t key, int64_t reached, int64_t deciding);
  // The call returned, and `reached` of the lines in the key's hands are in the file.
  void Leave(uint64_t key, int64_t reached);
  bool GivenUp(uint64_t key) const;
  // The key is done with the lines it took: those the file did not take count as failed, for
  // `reason`, until a notice tells their number (Told).
  void Settle(uint64_t key, const std::string& reason);
  int64_t FailedLines(uint64_t key) const;
  void Told(uint64_t key, int64_t lines);
  // The key is given up on: it takes no line and makes no call from now on. Returns what it leaves
  // unwritten: its failed lines, those in its hands and, when it was the one that takes them,
  // those queued for it.
  TUnwritten Abandon(uint64_t key);
  // What a key whose writer has ended leaves unwritten.
  TUnwritten Unwritten(uint64_t key) const;
  int Count() const;
  void Clear();

 private:
  struct TTally {
    int64_t Held = 0;      // taken and not settled
    int64_t Reached = 0;   // of Held, in the file for certain
    int64_t Deciding = 0;  // of Held, the fate of which a running call decides
    int64_t Failed = 0;
    std::string Reason;
    bool GivenUp = false;
  };
  void Forget(std::map<uint64_t, TTally>::iterator tally);

  mutable std::mutex lock_;
  std::vector<std::string> lines_;
  uint64_t taker_ = 0;
  std::map<uint64_t, TTally> tallies_;  // by key, while there is something to count
};

// What a writer tells its owner about the file.
struct TLogNotice {
  enum class TKind { Failed, Resumed };
  TKind Kind = TKind::Failed;
  std::string FileName;
  std::string Reason;     // Failed: the system's text for the error
  int64_t LostLines = 0;  // Resumed: lines that never reached the file since it failed
};
// Runs on the main thread.
using TLogNoticeHandler = std::function<void(const TLogNotice&)>;

// How a writer hands bytes to an open file: ::write, unless a test makes it fail.
using TWriteFn = std::function<ssize_t(int fd, const void* data, size_t size)>;

// How long a writer whose file failed waits before it tries the file again.
inline constexpr std::chrono::seconds kLogRetryDelay{5};

// How long closing waits, from its start, for the log writers to write what is queued: well past
// the joint limit of the other workers (kWorkerJoinLimit), since lines held by a writer that is
// let go are lost with the process; only a file system that stalls longer cuts it short.
inline constexpr std::chrono::seconds kLogCloseLimit{10};

// The writer. It polls the queue every 250 ms and appends a batch when ten or more lines wait or
// more than a second has passed since its last batch. Its notices go to the main thread through
// the dispatcher; they hold the handler only weakly, so a notice that arrives after its log is
// gone does nothing.
class TThreadLog final : public TWorkerThread {
 public:
  using Clock = std::chrono::steady_clock;

  TThreadLog(std::shared_ptr<TBuffer> buffer, std::string header, std::string fileName,
             IDispatcher* dispatcher = nullptr, std::weak_ptr<const TLogNoticeHandler> onNotice = {});

  // One poll at the given moment; true when a batch was taken from the queue.
  bool ProcessOnce(Clock::time_point now);
  // Writes whatever is queued now, at once (used when the log is closed).
  void Flush();
  // When set, the lines still queued when termination is requested are written before the end,
  // on the writer's thread, even when termination came before its body began.
  void SetFlushOnEnd(bool flush) { flushOnEnd_ = flush; }
  // Main thread, for a writer let go at the close: it takes no more lines, and one that gets past
  // its stall after all writes nothing more. Returns what it leaves unwritten.
  TUnwritten Abandon();
  // What the writer left unwritten, once it has ended.
  TUnwritten Unwritten() const;

  // Before the first Start only.
  void SetWrite(TWriteFn write) { write_ = std::move(write); }
  void SetRetryDelay(Clock::duration delay) { retryDelay_ = delay; }

  // True from a failed batch until a later one reaches the file; it turns after the notice of the
  // change is posted.
  bool Failed() const { return failed_.load(); }
  const std::string& FileName() const { return fileName_; }

 protected:
  void Execute() override;
  void OnEnd() override;

 private:
  // A line cut short that could not be cut off at once: the file is cut back to Whole before the
  // next batch, when it still has the length Torn.
  struct TPendingCut {
    off_t Whole = 0;
    off_t Torn = 0;
  };

  void WriteBatch(const std::vector<std::string>& lines, Clock::time_point now, bool force);
  // Appends the lines, telling the buffer how many have reached the file; false on a failure,
  // with the reason.
  bool Append(const std::vector<std::string>& lines, std::string& reason);
  // False when the notice cannot reach the owner any more.
  bool Notify(TLogNotice notice);

  bool firstWrite_ = true;
  std::atomic<bool> failed_{false};
  std::string reason_;  // of the last failure
  Clock::time_point nextAttempt_;
  std::optional<TPendingCut> cut_;
  Clock::time_point lastWrite_;
  const std::string fileName_;
  const std::string header_;
  const std::shared_ptr<TBuffer> buffer_;
  const uint64_t key_;  // the claim on buffer_; a later writer's claim leaves this one nothing
  std::atomic<bool> flushOnEnd_{false};
  const bool notifies_;
  const std::weak_ptr<const TLogNoticeHandler> onNotice_;
  TWriteFn write_;
  Clock::duration retryDelay_ = kLogRetryDelay;
};

// The facade the program holds, one per chart page. Created with logging off. With a dispatcher
// and a handler, the handler hears on the main thread when the file fails and when it resumes.
class TLog {
 public:
  TLog(std::string fileName, std::string header, IDispatcher* dispatcher = nullptr,
       TLogNoticeHandler onNotice = {});
  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  void Resume();
  void Suspend();
  bool IsSuspended() const;
  // Queues a line while logging is on; drops it otherwise.
  void Add(const std::string& line);
  void SetFileName(const std::string& name);

  const std::string& FileName() const { return fileName_; }
  const std::string& Header() const { return header_; }
  // The writer in service, for tests and diagnostics.
  std::shared_ptr<TThreadLog> Writer() const { return writer_; }
  // The writer in service and those replaced for a new file name that may still be writing: the
  // close waits for them all.
  std::vector<std::shared_ptr<TThreadLog>> Writers() const;
  // Lines queued and not yet taken by a writer, for tests and diagnostics.
  int Queued() const { return buffer_->Count(); }

 private:
  std::string header_;
  std::string fileName_;
  std::shared_ptr<TBuffer> buffer_;
  IDispatcher* dispatcher_;
  std::shared_ptr<const TLogNoticeHandler> onNotice_;  // writers hold it weakly
  std::shared_ptr<TThreadLog> writer_;
  std::vector<std::shared_ptr<TThreadLog>> replaced_;  // told to end, perhaps still writing
};

// Main thread, at the close. Waits until `since + limit` for the writers (told to end and to
// write what is queued) to end. One still busy then (its file system stalls) is let go with what
// it holds. Standard error says how many lines of which file were not written and why: those the
// file refused and no notice has counted, and those of a writer let go ("up to" so many when it
// was let go inside a call that may have written some of them). Returns the number of lines not
// written, at the most.
int64_t JoinLogWriters(const std::vector<std::shared_ptr<TThreadLog>>& writers,
                       std::chrono::steady_clock::time_point since, std::chrono::milliseconds limit);

inline constexpr const char* kCsvLogHeader = "Date;Time;Cluster;Online;Ping;AvgPing;Uniformity;Density;Error";

}  // namespace tv

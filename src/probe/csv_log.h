#pragma once
// The CSV sample log of one chart page: the main thread queues lines, a writer thread appends
// them to the file in batches, so the main thread never touches the disk.

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/worker.h"

namespace tv {

// A locked line queue, shared by a log and every writer that ever served it.
class TBuffer {
 public:
  void Add(const std::string& line);
  // Empty with no lines; the one line whatever `all` says; with several lines either all of them
  // joined by CR LF (all) or the oldest one alone.
  std::string Take(bool all);
  int Count() const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

// The writer. It polls the queue every 250 ms and appends a batch when ten or more lines wait or
// more than a second has passed since its last batch.
class TThreadLog final : public TWorkerThread {
 public:
  using Clock = std::chrono::steady_clock;

  TThreadLog(std::shared_ptr<TBuffer> buffer, std::string header, std::string fileName);

  // One poll at the given moment; true when a batch was taken from the queue.
  bool ProcessOnce(Clock::time_point now);
  // Writes whatever is queued now, at once (used when the log is closed).
  void Flush();
  // When set, the lines still queued when termination is requested are written before the end.
  void SetFlushOnEnd(bool flush) { flushOnEnd_ = flush; }

  bool Failed() const { return failed_.load(); }
  const std::string& FileName() const { return fileName_; }

 protected:
  void Execute() override;

 private:
  void WriteBatch(std::string text);

  bool firstWrite_ = true;
  std::atomic<bool> failed_{false};
  Clock::time_point lastWrite_;
  const std::string fileName_;
  const std::string header_;
  const std::shared_ptr<TBuffer> buffer_;
  std::atomic<bool> flushOnEnd_{false};
};

// The facade the program holds, one per chart page. Created with logging off.
class TLog {
 public:
  TLog(std::string fileName, std::string header);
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

 private:
  std::string header_;
  std::string fileName_;
  std::shared_ptr<TBuffer> buffer_;
  std::shared_ptr<TThreadLog> writer_;
};

inline constexpr const char* kCsvLogHeader = "Date;Time;Cluster;Online;Ping;AvgPing;Uniformity;Density;Error";

}  // namespace tv

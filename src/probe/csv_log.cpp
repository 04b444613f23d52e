#include "csv_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/fd.h"

namespace tv {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr int kPollMs = 250;
constexpr int kBatchLines = 10;
constexpr auto kBatchAge = std::chrono::seconds(1);

// A writer without an owner to tell still wants a dispatcher for its runtime.
class TNoDispatcher final : public IDispatcher {
 public:
  void Post(std::function<void()>) override {}
};

IDispatcher& NoDispatcher() {
  static TNoDispatcher dispatcher;
  return dispatcher;
}

std::string SystemText(int err) { return std::generic_category().message(err); }

// The lines a writer took count as in its hands until its batch is done with, however it ends;
// those the file did not take then count as failed, for the writer's last reason.
struct TInHand {
  TBuffer& Buffer;
  uint64_t Key;
  const std::string& Reason;
  ~TInHand() { Buffer.Settle(Key, Reason); }
};

// How many of the lines ending at `ends` lie whole within the first `written` bytes.
size_t WholeLines(const std::vector<size_t>& ends, size_t written) {
  return size_t(std::upper_bound(ends.begin(), ends.end(), written) - ends.begin());
}

int OpenForAppend(const std::string& name) {
  return ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

}  // namespace

void TBuffer::Add(const std::string& line) {
  std::lock_guard lock(lock_);
  lines_.push_back(line);
}

std::string TBuffer::Take(bool all) {
  std::lock_guard lock(lock_);
  if (lines_.empty()) return {};
  if (lines_.size() == 1 || all) {
    std::string text;
    size_t size = 0;
    for (const auto& l : lines_) size += l.size() + 2;
    text.reserve(size);
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (i) text += kCrLf;
      text += lines_[i];
    }
    lines_.clear();
    return text;
  }
  std::string first = std::move(lines_.front());
  lines_.erase(lines_.begin());
  return first;
}

uint64_t TBuffer::Claim() {
  std::lock_guard lock(lock_);
  return ++taker_;
}

std::vector<std::string> TBuffer::TakeLines(uint64_t key) {
  std::lock_guard lock(lock_);
  std::vector<std::string> lines;
  if (key == taker_) lines.swap(lines_);
  if (!lines.empty()) tallies_[key].Held += int64_t(lines.size());
  return lines;
}

bool TBuffer::Enter(uint64_t key, int64_t reached, int64_t deciding) {
  std::lock_guard lock(lock_);
  TTally& tally = tallies_[key];
  if (tally.GivenUp) return false;
  tally.Reached = reached;
  tally.Deciding = deciding;
  return true;
}

void TBuffer::Leave(uint64_t key, int64_t reached) {
  std::lock_guard lock(lock_);
  TTally& tally = tallies_[key];
  tally.Reached = reached;
  tally.Deciding = 0;
}

bool TBuffer::GivenUp(uint64_t key) const {
  std::lock_guard lock(lock_);
  const auto tally = tallies_.find(key);
  return tally != tallies_.end() && tally->second.GivenUp;
}

void TBuffer::Settle(uint64_t key, const std::string& reason) {
  std::lock_guard lock(lock_);
  const auto tally = tallies_.find(key);
  if (tally == tallies_.end()) return;
  TTally& t = tally->second;
  if (t.Held > t.Reached) {
    t.Failed += t.Held - t.Reached;
    t.Reason = reason;
  }
  t.Held = t.Reached = t.Deciding = 0;
  Forget(tally);
}

int64_t TBuffer::FailedLines(uint64_t key) const {
  std::lock_guard lock(lock_);
  const auto tally = tallies_.find(key);
  return tally == tallies_.end() ? 0 : tally->second.Failed;
}

void TBuffer::Told(uint64_t key, int64_t lines) {
  std::lock_guard lock(lock_);
  const auto tally = tallies_.find(key);
  if (tally == tallies_.end()) return;
  tally->second.Failed -= lines;
  Forget(tally);
}

void TBuffer::Forget(std::map<uint64_t, TTally>::iterator tally) {
  const TTally& t = tally->second;
  if (t.Held == 0 && t.Failed == 0 && !t.GivenUp) tallies_.erase(tally);
}

TUnwritten TBuffer::Abandon(uint64_t key) {
  std::lock_guard lock(lock_);
  TTally& t = tallies_[key];
  t.GivenUp = true;
  TUnwritten left{t.Failed, t.Reason, t.Held - t.Reached, t.Deciding > 0};
  if (key == taker_) {
    // Nobody takes them any more: the writer let go must not write them after they were told lost.
    left.Held += int64_t(lines_.size());
    lines_.clear();
    ++taker_;
  }
  return left;
}

TUnwritten TBuffer::Unwritten(uint64_t key) const {
  std::lock_guard lock(lock_);
  const auto tally = tallies_.find(key);
  if (tally == tallies_.end()) return {};
  const TTally& t = tally->second;
  return {t.Failed, t.Reason, t.Held - t.Reached, t.Deciding > 0};
}

int TBuffer::Count() const {
  std::lock_guard lock(lock_);
  return static_cast<int>(lines_.size());
}

void TBuffer::Clear() {
  std::lock_guard lock(lock_);
  lines_.clear();
}

TThreadLog::TThreadLog(std::shared_ptr<TBuffer> buffer, std::string header, std::string fileName,
                       IDispatcher* dispatcher, std::weak_ptr<const TLogNoticeHandler> onNotice)
    : TWorkerThread(dispatcher ? *dispatcher : NoDispatcher()),
      lastWrite_(Clock::now()),
      fileName_(std::move(fileName)),
      header_(std::move(header)),
      buffer_(std::move(buffer)),
      key_(buffer_->Claim()),
      notifies_(dispatcher != nullptr),
      onNotice_(std::move(onNotice)),
      write_([](int fd, const void* data, size_t size) { return ::write(fd, data, size); }) {}

bool TThreadLog::ProcessOnce(Clock::time_point now) {
  const int n = buffer_->Count();
  if (n == 0) return false;
  if (n < kBatchLines && now - lastWrite_ <= kBatchAge) return false;
  const std::vector<std::string> lines = buffer_->TakeLines(key_);
  if (lines.empty()) return false;  // replaced: the lines are the new writer's
  const TInHand held{*buffer_, key_, reason_};
  lastWrite_ = now;
  WriteBatch(lines, now, false);
  return true;
}

void TThreadLog::Flush() {
  const std::vector<std::string> lines = buffer_->TakeLines(key_);
  if (lines.empty()) return;
  const TInHand held{*buffer_, key_, reason_};
  lastWrite_ = Clock::now();
  // The last chance for these lines: the file is tried even before the retry is due.
  WriteBatch(lines, lastWrite_, true);
}

void TThreadLog::WriteBatch(const std::vector<std::string>& lines, Clock::time_point now, bool force) {
  // Dropped: they count as failed when the batch is settled.
  if (lines.empty() || (failed_.load() && now < nextAttempt_ && !force)) return;
  std::string reason;
  // The flag turns only after the notice is posted: whoever sees it turned finds the notice queued.
  if (Append(lines, reason)) {
    if (failed_.load()) {
      // A notice that can no longer be shown leaves the count to the close.
      const int64_t lost = buffer_->FailedLines(key_);
      if (Notify({TLogNotice::TKind::Resumed, fileName_, {}, lost})) buffer_->Told(key_, lost);
      failed_ = false;
    }
    return;
  }
  reason_ = reason;
  nextAttempt_ = now + retryDelay_;
  if (!failed_.load()) {
    Notify({TLogNotice::TKind::Failed, fileName_, reason, 0});
    failed_ = true;
  }
}

bool TThreadLog::Append(const std::vector<std::string>& lines, std::string& reason) {
  int fd = OpenForAppend(fileName_);
  if (fd < 0 && errno == ENOENT) {
    const std::filesystem::path folder = std::filesystem::path(fileName_).parent_path();
    std::error_code ec;
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    if (ec) {
      reason = ec.message();
      return false;
    }
    fd = OpenForAppend(fileName_);
  }
  if (fd < 0) {
    reason = SystemText(errno);
    return false;
  }
  TFd file(fd);
  if (buffer_->GivenUp(key_)) {
    // Told lost already: writing them now would make the count a lie.
    reason = "given up at the close";
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    reason = SystemText(errno);
    return false;
  }
  off_t size = st.st_size;
  if (cut_) {
    // Only our own torn line is cut; a file changed since is left as it is.
    if (size == cut_->Torn) {
      if (::ftruncate(fd, cut_->Whole) != 0) {
        reason = SystemText(errno);
        return false;
      }
      size = cut_->Whole;
    }
    cut_.reset();
  }

  // An empty file is as good as a new one (a failed first batch may have left it so): it gets the
  // header. An existing one gets an empty line first, which separates the runs.
  std::string text;
  if (size == 0) {
    if (!header_.empty()) text = header_ + kCrLf;
  } else if (firstWrite_) {
    text = kCrLf;
  }
  const size_t prefix = text.size();
  std::vector<size_t> ends;  // where each line ends in text
  ends.reserve(lines.size());
  for (const auto& line : lines) {
    text += line;
    text += kCrLf;
    ends.push_back(text.size());
  }

  // The text goes in pieces of whole lines of at most PIPE_BUF bytes, which a pipe takes whole:
  // a writer stopped between two calls leaves no torn line, and the lines of each piece the file
  // took count as written, whatever becomes of the next.
  size_t written = 0;
  int err = 0;
  for (size_t first = 0; first < ends.size() && err == 0;) {
    const size_t from = first == 0 ? 0 : ends[first - 1];
    size_t last = first;
    while (last + 1 < ends.size() && ends[last + 1] - from <= PIPE_BUF) ++last;
    if (!buffer_->Enter(key_, int64_t(WholeLines(ends, written)), int64_t(last + 1 - first))) {
      err = ECANCELED;
      break;
    }
    size_t done = 0;
    err = WriteAll(write_, fd, std::string_view(text).substr(from, ends[last] - from), &done);
    written += done;
    buffer_->Leave(key_, int64_t(WholeLines(ends, written)));
    first = last + 1;
  }
  if (err == 0) {
    // A delayed write error shows only here, and takes the whole batch back: while the close runs,
    // none of its lines is in the file for certain. A writer given up on meanwhile has counted
    // them as written and leaves them so.
    const bool counted = buffer_->Enter(key_, 0, int64_t(lines.size()));
    if (file.Close() == 0 || errno == EINTR || !counted) {
      buffer_->Leave(key_, int64_t(lines.size()));
      firstWrite_ = false;
      return true;
    }
    reason = SystemText(errno);
    if (::truncate(fileName_.c_str(), size) != 0) cut_ = TPendingCut{size, size + off_t(text.size())};
    buffer_->Leave(key_, 0);
    return false;
  }
  reason = err == ECANCELED ? "given up at the close" : SystemText(err);
  // The whole lines that made it stay; a line cut short is cut off again.
  size_t keep = 0;
  if (written >= prefix) {
    keep = prefix;
    firstWrite_ = false;
    if (const size_t whole = WholeLines(ends, written); whole > 0) keep = ends[whole - 1];
  }
  if (keep < written && ::ftruncate(fd, size + off_t(keep)) != 0)
    cut_ = TPendingCut{size + off_t(keep), size + off_t(written)};
  return false;
}

TUnwritten TThreadLog::Abandon() { return buffer_->Abandon(key_); }

TUnwritten TThreadLog::Unwritten() const { return buffer_->Unwritten(key_); }

bool TThreadLog::Notify(TLogNotice notice) {
  // After termination a worker never reaches the main thread again.
  if (!notifies_ || onNotice_.expired() || Terminated()) return false;
  Dispatcher().Post([handler = onNotice_, notice = std::move(notice)] {
    if (const auto h = handler.lock()) (*h)(notice);
  });
  return true;
}

void TThreadLog::Execute() {
  while (CheckPoint()) {
    ProcessOnce(Clock::now());
    if (!Sleep(kPollMs)) break;
  }
}

void TThreadLog::OnEnd() {
  // Only a closing log asks for this: a normal exit must not lose the last second of samples.
  // It is done here, on the writer's own thread, so that a stalled file holds up only the writer,
  // which the close can let go; never the main thread.
  if (flushOnEnd_.load()) Flush();
}

TLog::TLog(std::string fileName, std::string header, IDispatcher* dispatcher, TLogNoticeHandler onNotice)
    : header_(std::move(header)),
      fileName_(std::move(fileName)),
      buffer_(std::make_shared<TBuffer>()),
      dispatcher_(dispatcher),
      onNotice_(onNotice ? std::make_shared<const TLogNoticeHandler>(std::move(onNotice)) : nullptr),
      writer_(std::make_shared<TThreadLog>(buffer_, header_, fileName_, dispatcher_, onNotice_)) {}

TLog::~TLog() {
  // Notices still on their way find nobody to tell.
  onNotice_.reset();
  if (!writer_) return;
  // Lines queued while logging was on are written even when it was switched off since; the
  // writer does it on its own thread as it ends. The program's close has waited for it already
  // (JoinLogWriters); a log closed on its own gives it a while.
  writer_->SetFlushOnEnd(true);
  writer_->Terminate();
  if (!writer_->IsDetached()) writer_->WaitFor(std::chrono::milliseconds(1000));
  // A writer still busy after the wait keeps the queue alive through its own reference.
  writer_.reset();
}

std::vector<std::shared_ptr<TThreadLog>> TLog::Writers() const {
  std::vector<std::shared_ptr<TThreadLog>> writers;
  if (writer_) writers.push_back(writer_);
  for (const auto& w : replaced_) {
    if (!w->IsFinished()) writers.push_back(w);
  }
  return writers;
}

void TLog::Resume() {
  if (writer_ && writer_->IsSuspended()) writer_->Start();
}

void TLog::Suspend() {
  if (writer_ && !writer_->IsSuspended()) writer_->Stop();
}

bool TLog::IsSuspended() const { return !writer_ || writer_->IsSuspended(); }

void TLog::Add(const std::string& line) {
  if (!buffer_ || line.empty() || IsSuspended()) return;
  buffer_->Add(line);
}

void TLog::SetFileName(const std::string& name) {
  if (!writer_) return;
  namespace fs = std::filesystem;
  bool same = name == fileName_;
  if (!same) {
    // File names are case-sensitive here: only the very same file keeps the writer.
    std::error_code ec;
    same = fs::exists(name, ec) && fs::exists(fileName_, ec) && fs::equivalent(name, fileName_, ec) && !ec;
  }
  if (same) {
    fileName_ = name;
    return;
  }
  fileName_ = name;
  const bool suspended = writer_->IsSuspended();
  writer_->Terminate();
  if (suspended) buffer_->Clear();
  // Kept while it may still be writing lines it took, so that the close can wait for them.
  std::erase_if(replaced_, [](const std::shared_ptr<TThreadLog>& w) { return w->IsFinished(); });
  replaced_.push_back(writer_);
  // The old writer is not waited for; its body holds it until it ends. The new one's claim on the
  // queue leaves it nothing more to take, whatever poll it is in.
  writer_ = std::make_shared<TThreadLog>(buffer_, header_, fileName_, dispatcher_, onNotice_);
  if (!suspended) writer_->Start();
}

int64_t JoinLogWriters(const std::vector<std::shared_ptr<TThreadLog>>& writers,
                       std::chrono::steady_clock::time_point since, std::chrono::milliseconds limit) {
  int64_t unwritten = 0;
  for (const auto& w : writers) {
    if (!w || w->IsDetached()) continue;
    TUnwritten left;
    if (w->JoinUntil(since + limit)) {
      left = w->Unwritten();
    } else {
      // Its file system stalls. The writer keeps itself and its queue alive until it returns, and
      // after termination it never reaches the main thread again; what it holds is lost with the
      // process.
      w->Detach();
      left = w->Abandon();
    }
    // The close is the last chance to count them: no notice can reach the user any more.
    if (left.Failed > 0) {
      std::fprintf(stderr, "Tarvelin: %lld line(s) were not written to the CSV log \"%s\": %s\n",
                   static_cast<long long>(left.Failed), w->FileName().c_str(), left.Reason.c_str());
    }
    if (left.Held > 0) {
      std::fprintf(stderr,
                   "Tarvelin: %s%lld line(s) were not written to the CSV log \"%s\": its file did not take "
                   "them within %lld s of the close\n",
                   left.MaybeWritten ? "up to " : "", static_cast<long long>(left.Held),
                   w->FileName().c_str(),
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
    }
    unwritten += left.Failed + left.Held;
  }
  return unwritten;
}

}  // namespace tv

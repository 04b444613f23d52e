#include "csv_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

// The lines a writer took count as in its hands until its batch is done with, however it ends.
struct TInHand {
  TBuffer& Buffer;
  uint64_t Key;
  ~TInHand() { Buffer.Release(Key); }
};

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
  if (!lines.empty()) inHand_[key] += int64_t(lines.size());
  return lines;
}

void TBuffer::Release(uint64_t key) {
  std::lock_guard lock(lock_);
  inHand_.erase(key);
}

int64_t TBuffer::Abandon(uint64_t key) {
  std::lock_guard lock(lock_);
  int64_t left = 0;
  if (const auto held = inHand_.find(key); held != inHand_.end()) left = held->second;
  if (key == taker_) {
    // Nobody takes them any more: the writer let go must not write them after they were told lost.
    left += int64_t(lines_.size());
    lines_.clear();
    ++taker_;
  }
  return left;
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
  const TInHand held{*buffer_, key_};
  lastWrite_ = now;
  WriteBatch(lines, now, false);
  return true;
}

void TThreadLog::Flush() {
  const std::vector<std::string> lines = buffer_->TakeLines(key_);
  if (lines.empty()) return;
  const TInHand held{*buffer_, key_};
  lastWrite_ = Clock::now();
  // The last chance for these lines: the file is tried even before the retry is due.
  WriteBatch(lines, lastWrite_, true);
}

void TThreadLog::WriteBatch(const std::vector<std::string>& lines, Clock::time_point now, bool force) {
  if (lines.empty()) return;
  if (failed_.load() && now < nextAttempt_ && !force) {
    lost_ += int64_t(lines.size());
    return;
  }
  size_t whole = 0;
  std::string reason;
  // The flag turns only after the notice is posted: whoever sees it turned finds the notice queued.
  if (Append(lines, whole, reason)) {
    if (failed_.load()) {
      Notify({TLogNotice::TKind::Resumed, fileName_, {}, lost_});
      failed_ = false;
    }
    lost_ = 0;
    return;
  }
  lost_ += int64_t(lines.size() - whole);
  nextAttempt_ = now + retryDelay_;
  if (!failed_.load()) {
    Notify({TLogNotice::TKind::Failed, fileName_, reason, 0});
    failed_ = true;
  }
}

bool TThreadLog::Append(const std::vector<std::string>& lines, size_t& whole, std::string& reason) {
  whole = 0;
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
  if (abandoned_.load()) {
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

  size_t written = 0;
  const int err = WriteAll(write_, fd, text, &written);
  if (err == 0) {
    if (file.Close() == 0 || errno == EINTR) {
      firstWrite_ = false;
      whole = lines.size();
      return true;
    }
    // A delayed write error shows only here, and what reached the file is then unknown: the whole
    // batch is taken back.
    reason = SystemText(errno);
    if (::truncate(fileName_.c_str(), size) != 0) cut_ = TPendingCut{size, size + off_t(text.size())};
    return false;
  }
  reason = SystemText(err);
  // The whole lines that made it stay; a line cut short is cut off again.
  size_t keep = 0;
  if (written >= prefix) {
    keep = prefix;
    firstWrite_ = false;
    for (const size_t end : ends) {
      if (end > written) break;
      keep = end;
      ++whole;
    }
  }
  if (keep < written && ::ftruncate(fd, size + off_t(keep)) != 0)
    cut_ = TPendingCut{size + off_t(keep), size + off_t(written)};
  return false;
}

int64_t TThreadLog::Abandon() {
  abandoned_ = true;
  return buffer_->Abandon(key_);
}

void TThreadLog::Notify(TLogNotice notice) {
  // After termination a worker never reaches the main thread again.
  if (!notifies_ || onNotice_.expired() || Terminated()) return;
  Dispatcher().Post([handler = onNotice_, notice = std::move(notice)] {
    if (const auto h = handler.lock()) (*h)(notice);
  });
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
    if (!w || w->IsDetached() || w->JoinUntil(since + limit)) continue;
    // Its file system stalls. The writer keeps itself and its queue alive until it returns, and
    // after termination it never reaches the main thread again; what it holds is lost with the
    // process, and said so.
    w->Detach();
    const int64_t left = w->Abandon();
    if (left <= 0) continue;
    unwritten += left;
    std::fprintf(stderr,
                 "Tarvelin: %lld line(s) were not written to the CSV log \"%s\": its file did not take them "
                 "within %lld s of the close\n",
                 static_cast<long long>(left), w->FileName().c_str(),
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
  }
  return unwritten;
}

}  // namespace tv

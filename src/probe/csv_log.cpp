#include "csv_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  return lines;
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
  lastWrite_ = now;
  WriteBatch(lines, now, false);
  return true;
}

void TThreadLog::Flush() {
  const std::vector<std::string> lines = buffer_->TakeLines(key_);
  if (lines.empty()) return;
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
  // Only a closing log asks for this: a normal exit must not lose the last second of samples.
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
  // Lines queued while logging was on are written even when it was switched off since.
  writer_->SetFlushOnEnd(true);
  writer_->Terminate();
  // A writer told to end before its body began leaves the flush to us; once it has ended
  // nothing else can reach its file. One that was given up on at a joint close (detached) has
  // had its time and flushes itself when it ends.
  if (!writer_->IsDetached() && writer_->WaitFor(std::chrono::milliseconds(1000))) writer_->Flush();
  // A writer still busy after the wait keeps the queue alive through its own reference.
  writer_.reset();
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
  // The old writer is not waited for; its body holds it until it ends. The new one's claim on the
  // queue leaves it nothing more to take, whatever poll it is in.
  writer_ = std::make_shared<TThreadLog>(buffer_, header_, fileName_, dispatcher_, onNotice_);
  if (!suspended) writer_->Start();
}

}  // namespace tv

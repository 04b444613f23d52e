#include "csv_log.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace tv {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr int kPollMs = 250;
constexpr int kBatchLines = 10;
constexpr auto kBatchAge = std::chrono::seconds(1);

// The writers never hand anything to the main thread; their runtime still wants a dispatcher.
class TNoDispatcher final : public IDispatcher {
 public:
  void Post(std::function<void()>) override {}
};

IDispatcher& NoDispatcher() {
  static TNoDispatcher dispatcher;
  return dispatcher;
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

int TBuffer::Count() const {
  std::lock_guard lock(lock_);
  return static_cast<int>(lines_.size());
}

void TBuffer::Clear() {
  std::lock_guard lock(lock_);
  lines_.clear();
}

TThreadLog::TThreadLog(std::shared_ptr<TBuffer> buffer, std::string header, std::string fileName)
    : TWorkerThread(NoDispatcher()),
      lastWrite_(Clock::now()),
      fileName_(std::move(fileName)),
      header_(std::move(header)),
      buffer_(std::move(buffer)) {}

bool TThreadLog::ProcessOnce(Clock::time_point now) {
  const int n = buffer_->Count();
  if (n == 0) return false;
  if (n < kBatchLines && now - lastWrite_ <= kBatchAge) return false;
  lastWrite_ = now;
  WriteBatch(buffer_->Take(true));
  return true;
}

void TThreadLog::Flush() {
  if (buffer_->Count() == 0) return;
  lastWrite_ = Clock::now();
  WriteBatch(buffer_->Take(true));
}

void TThreadLog::WriteBatch(std::string text) {
  if (failed_.load()) return;  // a writer that failed once discards silently
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path path(fileName_);
  const bool exists = fs::exists(path, ec);
  if (ec) {
    failed_ = true;
    return;
  }
  if (exists) {
    if (firstWrite_) {
      // An empty line separates this run from what earlier runs wrote.
      text.insert(0, kCrLf);
      firstWrite_ = false;
    }
  } else {
    firstWrite_ = false;
    if (path.has_parent_path()) {
      fs::create_directories(path.parent_path(), ec);
      if (ec) {
        failed_ = true;
        return;
      }
    }
    if (!header_.empty()) text.insert(0, header_ + kCrLf);
  }
  text += kCrLf;
  std::ofstream out(path, std::ios::binary | std::ios::app);
  if (!out) {
    failed_ = true;
    return;
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) failed_ = true;
}

void TThreadLog::Execute() {
  while (CheckPoint()) {
    ProcessOnce(Clock::now());
    if (!Sleep(kPollMs)) break;
  }
  // Only a closing log asks for this: a normal exit must not lose the last second of samples.
  if (flushOnEnd_.load()) Flush();
}

TLog::TLog(std::string fileName, std::string header)
    : header_(std::move(header)),
      fileName_(std::move(fileName)),
      buffer_(std::make_shared<TBuffer>()),
      writer_(std::make_shared<TThreadLog>(buffer_, header_, fileName_)) {}

TLog::~TLog() {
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
  // The old writer is not waited for; its body holds it until it ends.
  writer_ = std::make_shared<TThreadLog>(buffer_, header_, fileName_);
  if (!suspended) writer_->Start();
}

}  // namespace tv

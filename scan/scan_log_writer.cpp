#include "scan/scan_log_writer.h"

namespace zova {

ScanLogWriter::~ScanLogWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ScanLogWriter::Start(std::unique_ptr<FileReplace> replace, std::vector<uint8_t> text, ScanLogWriteOutcome names) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = Job{std::move(replace), std::move(text), std::move(names)};
  }
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  changed_.notify_all();
}

std::optional<ScanLogWriteOutcome> ScanLogWriter::Collect(bool wait) {
  std::unique_lock lock(mutex_);
  if (wait) changed_.wait(lock, [this] { return !writing_ && (!waiting_ || Failed()); });
  std::optional<ScanLogWriteOutcome> outcome = std::move(ended_);
  ended_.reset();
  if (outcome && outcome->step != FileReplaceStep::kDone) waiting_.reset();
  return outcome;
}

bool ScanLogWriter::Failed() const { return ended_ && ended_->step != FileReplaceStep::kDone; }

void ScanLogWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // After a failure nothing more is written until the scan has heard of
    // it: the text waiting then is dropped, as the caller decides.
    changed_.wait(lock, [this] { return quit_ || (waiting_ && !Failed()); });
    // What was handed over is written before the thread ends.
    if (!waiting_) return;
    Job job = std::move(*waiting_);
    waiting_.reset();
    writing_ = true;
    lock.unlock();
    FileReplaceStep step = job.replace->Write(job.text.data(), job.text.size());
    if (step == FileReplaceStep::kDone) step = job.replace->Commit(false);
    // A temporary file left by a failure goes now, not when collected.
    job.replace.reset();
    lock.lock();
    job.outcome.step = step;
    if (!ended_ || ended_->step == FileReplaceStep::kDone) ended_ = std::move(job.outcome);
    writing_ = false;
    changed_.notify_all();
  }
}

}  // namespace zova

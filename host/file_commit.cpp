/*
 * Flushes a file with fdatasync on a thread of its own. DosStartCommit hands a Job to the
 * BackgroundCommit, and Finish joins the thread, takes its result and drops the Job; a job_ that
 * is set therefore means the object is taken.
 */
#include "host/file_commit.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "host/dos_errors.h"
#include "host/dos_state.h"
#include "host/machine.h"

namespace zova {

struct BackgroundCommit::Job {
  std::thread thread;
  std::atomic<bool> ended{false};
  int error = 0;  // errno of fdatasync, read once ended
};

BackgroundCommit::BackgroundCommit() = default;

BackgroundCommit::~BackgroundCommit() {
  // A device's job has no thread, and Ended(true) may have joined it already. Destroying a thread
  // that is still joinable would terminate the program.
  if (job_ && job_->thread.joinable()) job_->thread.join();
}

bool BackgroundCommit::Started() const { return job_ != nullptr; }

bool BackgroundCommit::Ended(bool wait) {
  if (!job_) return true;
  if (wait && job_->thread.joinable()) job_->thread.join();
  return job_->ended.load(std::memory_order_acquire);
}

uint16_t BackgroundCommit::Finish() {
  if (!job_) return kDosOk;
  // The join must come before error is read, as the thread may still be writing it.
  if (job_->thread.joinable()) job_->thread.join();
  const int error = job_->error;
  job_.reset();
  return error == 0 ? kDosOk : DosErrorOf(error, HostCall::kWrite);
}

uint16_t DosStartCommit(DosState& s, uint16_t handle, BackgroundCommit& out) {
  if (out.job_) return kDosErrInvalidFunction;
  const OpenFile* f = s.handles.get(handle);
  if (!f) return kDosErrInvalidHandle;
  auto job = std::make_unique<BackgroundCommit::Job>();
  if (f->device || f->fd < 0) {
    job->ended = true;
    out.job_ = std::move(job);
    return kDosOk;
  }
  const int fd = fcntl(f->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return DosErrorOf(errno, HostCall::kWrite);
  // The Job stays at its heap address when the unique_ptr moves, so the thread's pointer remains
  // valid.
  BackgroundCommit::Job* j = job.get();
  job->thread = std::thread([j, fd] {
    if (fdatasync(fd) != 0) j->error = errno;
    close(fd);
    j->ended.store(true, std::memory_order_release);
  });
  out.job_ = std::move(job);
  return kDosOk;
}

uint16_t HostStartCommit(uint16_t handle, BackgroundCommit& out) {
  Machine* machine = Machine::Current();
  return machine ? machine->dos().startCommit(handle, out) : kDosErrInvalidHandle;
}

}  // namespace zova

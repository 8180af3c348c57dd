#include "host/disk_read_ahead.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include "host/block_move.h"
#include "host/full_io.h"

namespace zova {

namespace {

// Each window is filled by host reads of a staging piece each, moved on
// with stores that pass the cache: the kernel's own copy into lines that
// the program's thread has just read would have to take them back first,
// which costs more than the second move. The staging piece stays in the
// reader's own cache; several windows let the reader run ahead.
constexpr size_t kWindowBytes = 1u << 20;
constexpr size_t kWindows = 8;
constexpr size_t kStagingBytes = 128u << 10;
// Two readers keep ahead of a program that takes a window in a third of the
// time one host read of it takes.
constexpr size_t kReaders = 2;
// A straight run this long starts reading ahead: the few sectors of
// browsing, a boot record or a folder, never do.
constexpr uint64_t kStartAfterBytes = 256u << 10;

// Every read-ahead of the process, so that a write by any route reaches
// those of its file.
struct LiveReadAheads {
  std::mutex mutex;
  std::vector<DiskReadAhead*> all;
};

LiveReadAheads& Live() {
  static LiveReadAheads live;
  return live;
}

}  // namespace

DiskReadAhead::DiskReadAhead(int fd, uint64_t limit, const FileIdentity& file) : fd_(fd), limit_(limit), file_(file) {
  LiveReadAheads& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  live.all.push_back(this);
}

DiskReadAhead::~DiskReadAhead() {
  {
    LiveReadAheads& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    live.all.erase(std::find(live.all.begin(), live.all.end(), this));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : readers_) t.join();
}

DiskReadAhead::Window* DiskReadAhead::Holding(uint64_t offset) {
  for (Window& w : windows_) {
    if (w.state == WindowState::kFree || w.epoch != epoch_) continue;
    if (offset >= w.offset && offset < w.offset + w.size) return &w;
  }
  return nullptr;
}

bool DiskReadAhead::Take(uint64_t offset, size_t n, uint8_t* dst) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!streaming_) return false;
  uint64_t at = offset;
  size_t left = n;
  while (left > 0) {
    Window* w = Holding(at);
    if (!w) return false;  // a read beside the run: what is held stays for it
    changed_.wait(lock, [&] { return w->state != WindowState::kQueued && w->state != WindowState::kReading; });
    if (w->state == WindowState::kFailed) {
      // Past a window that failed, the program reads on its own for a
      // while: a file on a failing disk is not read again and again ahead.
      quietUntil_ = std::max(quietUntil_, w->offset + w->size);
      DropLocked();
      return false;
    }
    if (!w->checked) CheckPresent(*w);
    const uint64_t end = w->offset + w->held;
    if (at >= end) return false;
    const size_t part = size_t(std::min<uint64_t>(left, end - at));
    // A destination out of line with the window (a heap buffer) would take
    // the C library's slow string move.
    BlockMove(dst + (at - offset), w->bytes.get() + (at - w->offset), part);
    at += part;
    left -= part;
  }
  runEnd_ = at;
  for (Window& w : windows_)
    if (w.state == WindowState::kReady && w.offset + w.size <= at) w.state = WindowState::kFree;
  QueueLocked();
  return true;
}

void DiskReadAhead::Read(uint64_t offset, size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (offset != runEnd_) runStart_ = offset;
  runEnd_ = offset + n;
  const uint64_t from = std::max(runStart_, quietUntil_);
  if (runEnd_ < from || runEnd_ - from < kStartAfterBytes) return;
  // A run the windows ahead still serve goes on with them; another long run
  // takes them over.
  if (streaming_ && Holding(runEnd_)) return;
  if (!Prepared()) return;
  DropLocked();
  streaming_ = true;
  next_ = runEnd_;
  QueueLocked();
}

void DiskReadAhead::CheckPresent(Window& w) {
  // A file that shrank since the window was read ends where it ends now.
  struct stat st {};
  if (fstat(fd_, &st) == 0) {
    const uint64_t present = uint64_t(st.st_size);
    w.held = present > w.offset ? size_t(std::min<uint64_t>(w.held, present - w.offset)) : 0;
  }
  w.checked = true;
}

bool DiskReadAhead::Prepared() {
  if (!readers_.empty()) return true;
  // Without the memory or the threads the program's reads go on as they are.
  try {
    windows_.resize(kWindows);
    for (Window& w : windows_) w.bytes = PageBlockAlloc(kWindowBytes);
    while (staging_.size() < kReaders) staging_.push_back(PageBlockAlloc(kStagingBytes));
    for (PageBlock& staging : staging_) readers_.emplace_back([this, at = staging.get()] { Run(at); });
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error&) {
  }
  if (!readers_.empty()) return true;
  windows_.clear();
  staging_.clear();
  return false;
}

void DiskReadAhead::Drop() {
  std::lock_guard<std::mutex> lock(mutex_);
  DropLocked();
}

void DiskReadAhead::DropFile(const FileIdentity& file) {
  LiveReadAheads& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  for (DiskReadAhead* ahead : live.all)
    if (ahead->file_ == file) ahead->Drop();
}

void DiskReadAhead::DropEvery() {
  LiveReadAheads& live = Live();
  std::lock_guard<std::mutex> lock(live.mutex);
  for (DiskReadAhead* ahead : live.all) ahead->Drop();
}

void DiskReadAhead::DropLocked() {
  // A window being read is freed by the reader when it sees the new epoch.
  ++epoch_;
  for (Window& w : windows_)
    if (w.state != WindowState::kReading) w.state = WindowState::kFree;
  streaming_ = false;
}

void DiskReadAhead::QueueLocked() {
  bool queued = false;
  for (Window& w : windows_) {
    if (w.state != WindowState::kFree || next_ >= limit_) continue;
    w.offset = next_;
    w.size = size_t(std::min<uint64_t>(kWindowBytes, limit_ - next_));
    w.held = 0;
    w.checked = false;
    w.epoch = epoch_;
    w.state = WindowState::kQueued;
    next_ += w.size;
    queued = true;
  }
  if (queued) changed_.notify_all();
}

size_t DiskReadAhead::ReadWindow(uint8_t* staging, uint8_t* to, size_t n, uint64_t offset, bool& failed) {
  size_t got = 0;
  failed = false;
  while (got < n) {
    size_t piece = 0;
    const int err = PreadFull(fd_, staging, std::min(kStagingBytes, n - got), off_t(offset + got), piece);
    StreamMove(to + got, staging, piece);
    got += piece;
    if (err == ENODATA) break;  // the end of the file
    if (err != 0) {
      failed = true;
      break;
    }
  }
  return got;
}

void DiskReadAhead::Run(uint8_t* staging) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Window* w = nullptr;
    changed_.wait(lock, [&] {
      w = nullptr;
      for (Window& c : windows_)
        if (c.state == WindowState::kQueued && (!w || c.offset < w->offset)) w = &c;
      return stop_ || w;
    });
    if (stop_) return;
    w->state = WindowState::kReading;
    const uint64_t offset = w->offset;
    const size_t size = w->size;
    uint8_t* to = w->bytes.get();
    lock.unlock();
    bool failed = false;
    const size_t got = ReadWindow(staging, to, size, offset, failed);
    lock.lock();
    if (w->epoch != epoch_) {
      w->state = WindowState::kFree;
    } else {
      w->held = got;
      w->state = failed ? WindowState::kFailed : WindowState::kReady;
    }
    changed_.notify_all();
  }
}

}  // namespace zova

#include "scan/scan_worker_pool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "host/processor_load.h"
#include "scan/scan_settings.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

constexpr int kBatchShift = 32;
constexpr int kCountShift = 16;
constexpr uint64_t kFieldMask = 0xFFFF;
// Some hundred microseconds of waiting before a worker sleeps.
constexpr int32_t kSpinRounds = 1 << 16;
constexpr int32_t kScanDefaultThreads = 4;
// How long a look at the machine's load holds: the load average itself
// moves over a minute.
constexpr auto kLoadSampleEvery = std::chrono::seconds(1);

uint64_t BatchOf(uint64_t ticket) { return ticket >> kBatchShift; }
int32_t CountOf(uint64_t ticket) { return int32_t((ticket >> kCountShift) & kFieldMask); }
int32_t NextOf(uint64_t ticket) { return int32_t(ticket & kFieldMask); }

std::unique_ptr<ScanWorkerPool>& SharedPool() {
  static std::unique_ptr<ScanWorkerPool> pool;
  return pool;
}

// The threads for cores that the rest of the machine leaves free, sampled
// now and then: the cores are counted once, the load read at most once a
// sampling period (asked for every piece, each a system call).
int32_t ThreadsOnFreeCores() {
  static const int32_t cores = int32_t(std::thread::hardware_concurrency());
  static std::chrono::steady_clock::time_point sampledAt;
  static int32_t threads = 0;
  const auto now = std::chrono::steady_clock::now();
  if (threads == 0 || now - sampledAt >= kLoadSampleEvery) {
    const int32_t own = SharedPool() ? SharedPool()->Threads() : 1;
    threads = ScanThreadsForFreeCores(cores, HostProcessorLoad(), own);
    sampledAt = now;
  }
  return threads;
}

}  // namespace

ScanWorkerPool::ScanWorkerPool(int32_t threads) {
  for (int32_t i = 1; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

ScanWorkerPool::~ScanWorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void ScanWorkerPool::RunTask(int32_t index) {
  try {
    (*task_)(index);
  } catch (...) {
    // An exception leaving a worker would end the program.
    std::lock_guard<std::mutex> lock(thrownMutex_);
    if (!thrown_) thrown_ = std::current_exception();
  }
}

void ScanWorkerPool::TakeTasks() {
  uint64_t t = ticket_.load(std::memory_order_acquire);
  while (NextOf(t) < CountOf(t)) {
    if (!ticket_.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
    RunTask(NextOf(t));
    remaining_.fetch_sub(1, std::memory_order_acq_rel);
    t = ticket_.load(std::memory_order_acquire);
  }
}

bool ScanWorkerPool::AwaitBatch(uint64_t seen) {
  for (int32_t i = 0; i < kSpinRounds; ++i) {
    if (quit_.load(std::memory_order_relaxed)) return false;
    if (BatchOf(ticket_.load(std::memory_order_acquire)) != seen) return true;
    __builtin_ia32_pause();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  sleepers_.fetch_add(1);
  wake_.wait(lock, [&] { return quit_.load() || BatchOf(ticket_.load()) != seen; });
  sleepers_.fetch_sub(1);
  return !quit_.load();
}

void ScanWorkerPool::Work() {
  uint64_t seen = 0;
  while (AwaitBatch(seen)) {
    seen = BatchOf(ticket_.load(std::memory_order_acquire));
    TakeTasks();
  }
}

void ScanWorkerPool::Run(int32_t count, const std::function<void(int32_t)>& task) {
  Start(count, task);
  Join();
}

void ScanWorkerPool::Start(int32_t count, const std::function<void(int32_t)>& task) {
  task_ = &task;
  if (workers_.empty() || count <= 0 || uint64_t(count) > kFieldMask) {
    serialCount_ = std::max(count, 0);
    return;
  }
  remaining_.store(count, std::memory_order_relaxed);
  const uint64_t batch = BatchOf(ticket_.load(std::memory_order_relaxed)) + 1;
  ticket_.store((batch << kBatchShift) | (uint64_t(count) << kCountShift));
  if (sleepers_.load() > 0) {
    std::lock_guard<std::mutex> lock(mutex_);
    wake_.notify_all();
  }
}

void ScanWorkerPool::Wait() {
  if (!task_) return;
  for (int32_t i = 0; i < serialCount_; ++i) RunTask(i);
  serialCount_ = 0;
  TakeTasks();
  // A worker that lost its core in a task keeps this thread waiting: after a
  // while of spinning, the core goes to whoever needs it.
  for (int32_t i = 0; remaining_.load(std::memory_order_acquire) != 0; ++i) {
    if (i < kSpinRounds)
      __builtin_ia32_pause();
    else
      std::this_thread::yield();
  }
  task_ = nullptr;
}

void ScanWorkerPool::Join() {
  Wait();
  std::exception_ptr thrown;
  {
    std::lock_guard<std::mutex> lock(thrownMutex_);
    thrown.swap(thrown_);
  }
  if (thrown) std::rethrow_exception(thrown);
}

void ScanWorkerPool::RunBeside(int32_t count, const std::function<void(int32_t)>& task,
                               const std::function<void()>& beside) {
  Start(count, task);
  std::exception_ptr thrown;
  if (beside) {
    try {
      beside();
    } catch (...) {
      thrown = std::current_exception();
    }
  }
  try {
    Join();
  } catch (...) {
    if (!thrown) thrown = std::current_exception();
  }
  if (thrown) std::rethrow_exception(thrown);
}

int32_t ScanThreadsForFreeCores(int32_t cores, double load, int32_t ownThreads) {
  // The longest examination (the raw search's) and the reading set the
  // pace; an image file's drive reads ahead on threads of its own, so three
  // threads take the other examinations beside the raw search's, and more
  // only spin. A thread on a core that others want as well only takes turns
  // with them: it adds CPU time, not speed.
  const double others = load < 0 ? 0 : std::max(0.0, load - std::max(ownThreads, 1));
  const double freeCores = std::floor(double(std::max(cores, 1)) - others);
  return int32_t(std::clamp(freeCores, 1.0, double(kScanDefaultThreads)));
}

int32_t ScanWorkerThreadsWanted() {
  const int32_t setting = ScanSettingsInForce().scanThreads;
  if (setting > 0) return std::min(setting, kScanModuleSlots);
  return ThreadsOnFreeCores();
}

ScanWorkerPool* ScanSharedPool(int32_t tasks) {
  std::unique_ptr<ScanWorkerPool>& pool = SharedPool();
  const int32_t wanted = ScanWorkerThreadsWanted();
  const int32_t threads = std::min(wanted, tasks);
  // Idle workers would count as the scan's own load.
  if (wanted <= 1) pool.reset();
  if (threads <= 1) return nullptr;
  // Kept while it is large enough and not larger than allowed.
  if (!pool || pool->Threads() < threads || pool->Threads() > wanted) {
    pool.reset();
    pool = std::make_unique<ScanWorkerPool>(threads);
  }
  return pool.get();
}

}  // namespace zova

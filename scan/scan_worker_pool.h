#pragma once
// A small fixed set of threads that examine one block with several scanners
// side by side. The calling thread takes part and Run returns only when
// every task has ended, so that outside Run (or Start and Join) the program
// runs on one thread.
//
// A scan hands over a piece of some 64 KiB every few tens of microseconds,
// less than a sleeping thread takes to wake: the workers wait for the next
// batch spinning for a while and only then sleep.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zova {

class ScanWorkerPool {
 public:
  // threads counts the calling thread: 1 runs every task on it.
  explicit ScanWorkerPool(int32_t threads);
  ScanWorkerPool(const ScanWorkerPool&) = delete;
  ScanWorkerPool& operator=(const ScanWorkerPool&) = delete;
  ~ScanWorkerPool();

  int32_t Threads() const { return int32_t(workers_.size()) + 1; }
  // Runs task(0) .. task(count - 1), each once, in any order and on any of
  // the threads, the calling thread taking tasks too; returns when all have
  // ended. What a task threw (the first, when several did) is thrown again
  // on the calling thread then, as if it had run there.
  void Run(int32_t count, const std::function<void(int32_t)>& task);
  // Run in halves, so that the calling thread can do work of its own
  // meanwhile (work no task touches): Start hands the tasks to the workers
  // and returns; Wait takes what is left on the calling thread and returns
  // when every task has ended; Join waits and throws again what a task
  // threw. task must live until the tasks have ended.
  void Start(int32_t count, const std::function<void(int32_t)>& task);
  void Wait();
  void Join();
  // Start, beside (when set) on the calling thread, then Join: the tasks
  // have ended when it returns, also when beside threw, and what beside
  // threw comes before what a task threw.
  void RunBeside(int32_t count, const std::function<void(int32_t)>& task, const std::function<void()>& beside);

 private:
  void Work();
  // Runs tasks of the batch in the ticket until none is left.
  void TakeTasks();
  void RunTask(int32_t index);
  // Waits for a ticket of a batch after seen; false when the pool ends.
  bool AwaitBatch(uint64_t seen);

  std::vector<std::thread> workers_;
  // The batch number (high 32 bits), its task count (16) and the next task
  // (low 16): a worker takes a task only by moving the ticket of the batch
  // it read, so it never runs one of a batch that already ended.
  std::atomic<uint64_t> ticket_{0};
  std::atomic<int32_t> remaining_{0};
  const std::function<void(int32_t)>* task_ = nullptr;
  int32_t serialCount_ = 0;  // tasks Start left to Wait, without workers
  std::mutex thrownMutex_;
  std::exception_ptr thrown_;
  std::atomic<int32_t> sleepers_{0};
  std::atomic<bool> quit_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};

// The threads a scan examines a block with: the "scanthreads=" setting (at
// most one for each scanner slot), or with 0 there as many as the machine
// has cores that its other work leaves free, four at most.
int32_t ScanWorkerThreadsWanted();
// That count for a machine of cores under a load (negative: unknown), of
// which ownThreads are the scan's own.
int32_t ScanThreadsForFreeCores(int32_t cores, double load, int32_t ownThreads);

// The scan's one pool, for this many tasks at once within the threads
// wanted; null when one thread is all there is. Used only between the
// steps of one thread, never from a task.
ScanWorkerPool* ScanSharedPool(int32_t tasks);

}  // namespace zova

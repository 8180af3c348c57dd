// The worker pool: every task of a batch runs once and nothing of a batch
// is still running when Run returns, over many short batches of varying
// size as a scan hands them.
#include "scan/scan_worker_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <thread>
#include <vector>

#include "scan/scan_settings.h"
#include "scan/scan_state.h"

namespace zova {
namespace {

TEST(ScanWorkerPoolTest, EveryTaskOnceAndAllDoneOnReturn) {
  for (const int32_t threads : {1, 2, 4}) {
    ScanWorkerPool pool(threads);
    EXPECT_EQ(pool.Threads(), threads);
    for (int32_t batch = 0; batch < 3000; ++batch) {
      const int32_t count = batch % 7;
      std::vector<int32_t> runs(size_t(count), 0);  // plain: Run's join orders the writes
      pool.Run(count, [&](int32_t i) { ++runs[size_t(i)]; });
      for (int32_t i = 0; i < count; ++i) ASSERT_EQ(runs[size_t(i)], 1) << threads << " threads, batch " << batch;
    }
  }
}

// A task that throws (memory ran out) does not end the program from a
// worker: the others still run, and Run throws it on the caller once all
// have ended; the next batch runs as usual.
TEST(ScanWorkerPoolTest, WhatATaskThrowsReachesTheCallerAfterTheJoin) {
  for (const int32_t threads : {1, 3}) {
    ScanWorkerPool pool(threads);
    for (int32_t round = 0; round < 200; ++round) {
      std::vector<int32_t> runs(6, 0);
      EXPECT_THROW(pool.Run(6,
                            [&](int32_t i) {
                              ++runs[size_t(i)];
                              if (i == round % 6) throw std::bad_alloc();
                            }),
                   std::bad_alloc)
          << threads << " threads";
      for (int32_t i = 0; i < 6; ++i) ASSERT_EQ(runs[size_t(i)], 1) << threads << " threads, round " << round;
      int32_t after = 0;
      pool.Run(3, [&](int32_t) { std::atomic_ref<int32_t>(after).fetch_add(1); });
      ASSERT_EQ(after, 3);
    }
  }
}

// Started, the tasks run on the workers while the caller does work of its
// own; Wait ends them without throwing, and Join then throws what a task
// threw.
TEST(ScanWorkerPoolTest, TheCallerWorksBetweenStartAndJoin) {
  for (const int32_t threads : {1, 2, 4}) {
    ScanWorkerPool pool(threads);
    for (int32_t round = 0; round < 500; ++round) {
      std::vector<int32_t> runs(5, 0);
      const std::function<void(int32_t)> task = [&](int32_t i) {
        ++runs[size_t(i)];
        if (round % 3 == 0 && i == 2) throw std::bad_alloc();
      };
      pool.Start(5, task);
      int32_t own = 0;
      for (int32_t i = 0; i < 1000; ++i) own += i % 7;
      pool.Wait();
      for (int32_t i = 0; i < 5; ++i) ASSERT_EQ(runs[size_t(i)], 1) << threads << " threads, round " << round;
      if (round % 3 == 0)
        EXPECT_THROW(pool.Join(), std::bad_alloc) << threads << " threads";
      else
        EXPECT_NO_THROW(pool.Join());
      ASSERT_GT(own, 0);
    }
  }
}

// The work beside the tasks: the tasks have all ended when RunBeside
// returns, and a throw beside them comes before a task's.
TEST(ScanWorkerPoolTest, WorkBesideTheTasks) {
  struct Beside {};
  for (const int32_t threads : {2, 4}) {
    ScanWorkerPool pool(threads);
    for (int32_t round = 0; round < 300; ++round) {
      std::vector<int32_t> runs(4, 0);
      const bool taskThrows = round % 2 == 0, besideThrows = round % 3 == 0;
      const std::function<void(int32_t)> task = [&](int32_t i) {
        ++runs[size_t(i)];
        if (taskThrows && i == 1) throw std::bad_alloc();
      };
      int32_t own = 0;
      const std::function<void()> beside = [&] {
        own = 1;
        if (besideThrows) throw Beside{};
      };
      if (besideThrows)
        EXPECT_THROW(pool.RunBeside(4, task, beside), Beside);
      else if (taskThrows)
        EXPECT_THROW(pool.RunBeside(4, task, beside), std::bad_alloc);
      else
        EXPECT_NO_THROW(pool.RunBeside(4, task, beside));
      for (int32_t i = 0; i < 4; ++i) ASSERT_EQ(runs[size_t(i)], 1) << threads << " threads, round " << round;
      EXPECT_EQ(own, 1);
    }
  }
}

TEST(ScanWorkerPoolTest, TheSettingOrTheFreeCoresChooseTheThreads) {
  const ScanSettings saved = ScanSettingsInForce();
  const int32_t cores = int32_t(std::thread::hardware_concurrency());
  const struct {
    int32_t setting, want;
  } cases[] = {{1, 1}, {3, 3}, {kScanModuleSlots + 5, kScanModuleSlots}};
  for (const auto& c : cases) {
    ScanSettingsInForce().scanThreads = c.setting;
    EXPECT_EQ(ScanWorkerThreadsWanted(), c.want) << c.setting;
  }
  // Without a setting the machine's load decides, within what it has.
  for (const int32_t setting : {0, -4}) {
    ScanSettingsInForce().scanThreads = setting;
    EXPECT_GE(ScanWorkerThreadsWanted(), 1) << setting;
    EXPECT_LE(ScanWorkerThreadsWanted(), std::clamp(cores, 1, 4)) << setting;
  }
  ScanSettingsInForce() = saved;
}

TEST(ScanWorkerPoolTest, OnlyCoresOthersLeaveFreeGetAThread) {
  const struct {
    int32_t cores;
    double load;
    int32_t own, want;
  } cases[] = {
      {15, 0.0, 1, 4},    // quiet: four at most
      {2, 0.0, 1, 2},     // a small machine: its cores
      {15, 52.0, 4, 1},   // every core taken by others: one thread
      {15, 13.0, 1, 3},   // 12 others on 15 cores
      {15, 14.0, 4, 4},   // our own four do not count against us
      {15, 14.6, 1, 1},   // less than a core left
      {8, -1.0, 1, 4},    // no load known: the cores decide
      {0, 0.0, 1, 1},     // no core count known
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScanThreadsForFreeCores(c.cores, c.load, c.own), c.want) << c.cores << " cores, load " << c.load;
}

}  // namespace
}  // namespace zova

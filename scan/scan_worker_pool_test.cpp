// The worker pool: every task of a batch runs once, the caller's own work
// runs on the caller, and nothing of a batch is still running when Run
// returns, over many short batches of varying size as a scan hands them.
#include "scan/scan_worker_pool.h"

#include <gtest/gtest.h>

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
      std::thread::id ownThread;
      pool.Run(
          count, [&](int32_t i) { ++runs[size_t(i)]; }, [&] { ownThread = std::this_thread::get_id(); });
      ASSERT_EQ(ownThread, std::this_thread::get_id());
      for (int32_t i = 0; i < count; ++i) ASSERT_EQ(runs[size_t(i)], 1) << threads << " threads, batch " << batch;
    }
  }
}

TEST(ScanWorkerPoolTest, TheSettingOrTheCoresChooseTheThreads) {
  const ScanSettings saved = ScanSettingsInForce();
  const int32_t cores = int32_t(std::thread::hardware_concurrency());
  const struct {
    int32_t setting, want;
  } cases[] = {{1, 1},
               {3, 3},
               {kScanModuleSlots + 5, kScanModuleSlots},
               {0, cores >= 2 ? 2 : 1},
               {-4, cores >= 2 ? 2 : 1}};
  for (const auto& c : cases) {
    ScanSettingsInForce().scanThreads = c.setting;
    EXPECT_EQ(ScanWorkerThreadsWanted(), c.want) << c.setting;
  }
  ScanSettingsInForce() = saved;
}

}  // namespace
}  // namespace zova

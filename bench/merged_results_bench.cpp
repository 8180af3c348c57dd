// The merged results list of a full scan with many found volumes: the first
// build sorts every row; a refresh with a few changed and a few new results
// must cost far less than that (compare the cases of 10 000 and 200 000
// results, with and without the "showvolumesnum=" limit).
#include <benchmark/benchmark.h>

#include <random>

#include "base/message_ids.h"
#include "fs/ntfs/ntfs_facts.h"
#include "scan/merged_results.h"
#include "scan/scan_settings.h"
#include "scan/scan_test_support.h"

namespace zova {
namespace {

constexpr int32_t kChangedPerRefresh = 10;

ScanItemValues Random(std::mt19937& random) {
  ScanItemValues v;
  v.start = int64_t(random() % 1000000) * 512;
  v.size = int64_t(random() % 100000 + 1) * 512;
  v.files = random() % 5000;
  v.quality = {int32_t(random() % 1001), -1, int32_t(random() % 1001), -1};
  return v;
}

// What the list view does after drawing the rows.
void ClearMarks(DeviceScanState& state) {
  for (int32_t r = 0; r < state.results.resultRowCount; ++r)
    if (ScanResultItem* item = ScanRowItem(state, r)) item->changed = false;
}

struct Scan {
  explicit Scan(int32_t items) {
    module = AddProbe(*state, kNtfsScanKind);
    ScanModuleAddResultPage(*module, 0, kMsgMainResults);
    for (int32_t n = 0; n < items; ++n) ScanModuleSetResultItem(*module, n, Random(random), 0);
    ScanStatePublishResults(*state);
  }
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  ProbeScanModule* module = nullptr;
  std::mt19937 random{7};
};

void BM_MergedRowsFirstBuild(benchmark::State& bench) {
  ScanSettingsInForce().volumesShown = int32_t(bench.range(1));
  Scan scan(int32_t(bench.range(0)));
  for (auto _ : bench) {
    scan.state->results.resultRowCount = 0;
    benchmark::DoNotOptimize(ScanRowsRebuild(*scan.state, true));
  }
  bench.counters["rows"] = double(scan.state->results.resultRowCount);
}

void BM_MergedRowsRefresh(benchmark::State& bench) {
  ScanSettingsInForce().volumesShown = int32_t(bench.range(1));
  Scan scan(int32_t(bench.range(0)));
  ScanRowsRebuild(*scan.state, true);
  ClearMarks(*scan.state);
  int32_t next = scan.module->resultCount;
  for (auto _ : bench) {
    for (int32_t i = 0; i < kChangedPerRefresh; ++i) {
      const int32_t changed = int32_t(scan.random() % uint32_t(scan.module->resultCount));
      ScanModuleSetResultItem(*scan.module, changed, Random(scan.random), 0);
      ScanModuleSetResultItem(*scan.module, next++, Random(scan.random), 0);
    }
    ScanStatePublishResults(*scan.state);
    benchmark::DoNotOptimize(ScanRowsRebuild(*scan.state, false));
    ClearMarks(*scan.state);
  }
}

BENCHMARK(BM_MergedRowsFirstBuild)->Args({10000, 0})->Args({200000, 0})->Args({200000, 2048})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergedRowsRefresh)->Args({10000, 0})->Args({200000, 0})->Args({200000, 2048})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zova

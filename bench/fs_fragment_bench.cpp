// The FS-fragment volume-start search over one seed of n key items whose
// raw signature hits lie at start + cluster * key, spread over 16 file types
// (each item sees the hits of its own type, so the candidate starts grow
// with n^2 / 16). Reported: the time of the whole search and the longest
// single step, which must stay well under the window's 200 ms; then the
// whole analysis of a seed group as a scanner runs it: search, assignment
// to candidate volumes and the volume summary.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "scan/fs_fragment_analysis.h"
#include "scan/fs_fragment_candidates.h"
#include "scan/fs_fragment_summary.h"
#include "scan/raw_ext_index.h"
#include "scan/scan_state.h"
#include "scan/scan_table.h"

namespace zova {
namespace {

// Builds a synthetic scan state whose right answer is known, kStart, and measures how the fragment
// analysis finds it. Both benchmarks point an FsFragmentSeed at a Volume's sorted items and call
// FsFragmentAnalysisStep until it returns false, timing each call. The second also carries the
// result into a ScanTable and summarises the volume there. The votes counter doubles as a check:
// -1 means kStart was not the answer.
constexpr int32_t kTypes = 16;
constexpr int32_t kFirstType = 20;
constexpr uint32_t kCluster = 4096;
// 7 GiB. With 1,000,000 items the largest key is 6,999,999, so the last hit lies at most about
// 33.7 GiB into the 1 TiB device.
constexpr int64_t kStart = int64_t(7) << 30;

struct Volume {
  // The body can use state at once, because the member initializers below run before it.
  explicit Volume(int32_t n) {
    state->deviceBytes = int64_t(1) << 40;
    state->run.rangeEndByte = state->deviceBytes;
    state->run.scannedBytes = state->deviceBytes;
    state->rawTypes.typeCount = kFirstType + kTypes;
    int16_t entries[kTypes];
    for (int32_t t = 0; t < kTypes; ++t) {
      state->rawTypes.types[size_t(kFirstType + t)].endType = 1;
      // Key items carry the value returned here, not the type number; the hits are filed under the
      // type number.
      entries[t] = int16_t(RawExtRegister(*state, kFirstType + t, ("x" + std::to_string(t)).c_str(), 0, 0));
    }
    // A fixed seed, and raw engine output rather than a library distribution, give the same items
    // on every run.
    std::mt19937 rng(3);
    for (int32_t i = 0; i < n; ++i) {
      // Item i gets a key from 7i to 7i + 6, so keys are irregular but never repeat: item 2 falls
      // in 14..20.
      const uint32_t key = uint32_t(i) * 7 + rng() % 7;
      const int32_t t = int32_t(rng() % kTypes);
      items.push_back(KeyRec{key, 1000 + uint32_t(i % 5000), entries[t]});
      // The hit repeats the value of the item just pushed, so the push must come first. Key 10
      // puts it at kStart + 40960.
      state->rawTypes.types[size_t(kFirstType + t)].found.push_back({kStart + int64_t(key) * kCluster,
                                                                      items.back().value, 0});
    }
    for (int32_t t = 0; t < kTypes; ++t) {
      auto& found = state->rawTypes.types[size_t(kFirstType + t)].found;
      std::sort(found.begin(), found.end(),
                [](const RawFoundFile& a, const RawFoundFile& b) { return a.position < b.position; });
    }
    // Sorted last, in KeyRecCompare's order; the seeds take a raw pointer into this vector, so it
    // must not grow or be destroyed while an analysis uses it.
    std::sort(items.begin(), items.end(), [](const KeyRec& a, const KeyRec& b) { return KeyRecCompare(a, b) < 0; });
  }
  std::unique_ptr<DeviceScanState> state{DeviceScanStateCreate(nullptr)};
  std::vector<KeyRec> items;
};

void BM_FsFragmentSearch(benchmark::State& bench) {
  Volume v(int32_t(bench.range(0)));
  FsFragmentSeed seed;
  seed.clusterValue = kCluster;
  seed.keyItems = v.items.data();
  seed.keyItemCount = int32_t(v.items.size());
  seed.primaryKeyItems = seed.keyItemCount;
  // Kept over all passes, while units and votes hold the last pass's result.
  double longest = 0;
  int64_t units = 0;
  int32_t votes = 0;
  for (auto _ : bench) {
    FsFragmentAnalysisParams params;
    FsFragmentParamsInit(params, nullptr, v.state.get(), kFsPassComplete, 0);
    auto c = FsFragmentAnalysis(params, 0, seed, nullptr);
    for (bool more = true; more;) {
      const auto t0 = std::chrono::steady_clock::now();
      more = FsFragmentAnalysisStep(*c, true);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
      longest = std::max(longest, took.count());
    }
    units = FsFragmentAnalysisState(*c).units;
    const ScanSortedAlternatives& alts = FsFragmentAnalysisSeed(*c).alternatives;
    // The count is tested before entry 0 is read. An empty list, or another start in first place,
    // gives -1 rather than a vote total.
    votes = alts.count > 0 && FsFragmentAltAt(alts, 0).start == kStart ? FsFragmentAltAt(alts, 0).totalVotes : -1;
  }
  bench.counters["units"] = double(units);
  bench.counters["longest_step_ms"] = longest;
  bench.counters["votes"] = double(votes);
}
// A single pass per size, as the work grows steeply: n^2 / 16 is 6.25 million for 10,000 items and
// 625 million for 100,000.
BENCHMARK(BM_FsFragmentSearch)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FsFragmentAnalysis(benchmark::State& bench) {
  Volume v(int32_t(bench.range(0)));
  FsFragmentSeed seed;
  seed.recordIndex = 0;
  seed.clusterValue = kCluster;
  seed.keyItems = v.items.data();
  seed.keyItemCount = int32_t(v.items.size());
  seed.primaryKeyItems = seed.keyItemCount;
  seed.numberCount = seed.keyItemCount;
  double longest = 0, finish = 0;
  int32_t votes = 0;
  for (auto _ : bench) {
    // A new table for each pass, so no volumes from an earlier pass are found in it.
    ScanTable table;
    ScanTableGrow(table, 1, 0);
    FsFragmentAnalysisParams params;
    FsFragmentParamsInit(params, nullptr, v.state.get(), kFsPassComplete, 0);
    auto c = FsFragmentAnalysis(params, 0, seed, &table);
    for (bool more = true; more;) {
      const auto t0 = std::chrono::steady_clock::now();
      more = FsFragmentAnalysisStep(*c, true);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
      longest = std::max(longest, took.count());
    }
    // finish_ms runs from here through the assignment, the pass end, the lookup and the summary;
    // the steps above are left out.
    const auto t0 = std::chrono::steady_clock::now();
    FsFragmentAnalysisFinish(c, table, params);
    ScanCalcPassEnd(table, params);
    // Looked up only after the finish and pass-end calls have worked on the table. A negative
    // index means no entry for this cluster size and start, and the summary is then not called.
    const int32_t k = ScanTableFind(table.keys, kCluster, 0, kStart);
    votes = k >= 0 ? FsFragmentVolumeSummary(v.state.get(), table, k).totalVotes : -1;
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - t0;
    finish = took.count();
  }
  bench.counters["longest_step_ms"] = longest;
  bench.counters["finish_ms"] = finish;
  bench.counters["votes"] = double(votes);
}
BENCHMARK(BM_FsFragmentAnalysis)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zova

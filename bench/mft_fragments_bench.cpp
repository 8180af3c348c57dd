// The MFT fragments window over a synthetic table of n fragments (10^6 is
// the largest table a search keeps): a refresh classifies every fragment
// against the candidate, keeps the marks, runs the Related pass, builds and
// sorts the index list and the summary, then computes the status line.
// The refresh must stay under the window's 200 ms timer. Also each sort on
// its own, and the overlap unmarking of the whole list.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>

#include "fs/ntfs/scan/ntfs_mft_classify.h"
#include "fs/ntfs/scan/ntfs_scan_state.h"

namespace zova {
namespace {

constexpr uint32_t kFile = 1024;
constexpr uint32_t kCluster = 4096;
constexpr int64_t kStart = int64_t(1) << 30;
constexpr int64_t kOther = int64_t(5) << 30;

// Fragments of 1 to 64 records spread over a disk, a third of them voting
// for the candidate's start (some also for another), a third for another
// start, the rest without votes; a few share numbers.
struct Table {
  explicit Table(int32_t n) {
    FragTableInit(t);
    FragTableReserve(t, n);
    std::mt19937 rng(7);
    int64_t position = kStart + kCluster;
    int32_t number = 16;
    for (int32_t i = 0; i < n; ++i) {
      MftFragment f;
      f.count = 1 + int32_t(rng() % 64);
      f.position = position;
      f.first = rng() % 50 == 0 ? -1 : number - int32_t(rng() % 4);
      f.fileSize = kFile;
      f.clusterSize = kCluster;
      f.maxClus = int64_t(rng() % 1000000);
      const uint32_t kind = rng() % 3;
      if (kind < 2) {
        f.starts = StartVoteTableCreate(kFragStartRows);
        f.starts->rows[0] = StartVote{kind == 0 ? kStart : kOther, 0, 5, 3 + int32_t(rng() % 5), 0, 0};
        f.starts->count = 1;
        if (kind == 0 && rng() % 4 == 0) {
          f.starts->rows[1] = StartVote{kOther + int64_t(kCluster) * int64_t(rng() % 8), 0, 6, 2, 0, 0};
          f.starts->count = 2;
        }
        MftFragStartsChanged(f);
      }
      f.dirRefs.resize(rng() % 3);
      position += int64_t(f.count) * kFile + kCluster * int64_t(rng() % 4);
      number += f.count;
      t.frags.push_back(std::move(f));
    }
    MftFragRebuildPosIndex(t);
    c.fileSize = kFile;
    c.clusterSize = kCluster;
    c.start = kStart;
    c.coffs = 0;
  }
  MftFragTable t;
  NtfsVolCandidate c;
};

void BM_WindowRefresh(benchmark::State& state) {
  Table table(int32_t(state.range(0)));
  FragIndexList list = FragIndexListAlloc(table.t);
  MftFragSummary sum;
  for (auto _ : state) {
    // As the window refreshes: one pass for its rows and its status line.
    FragIndexList correct;
    MftFragClassifyArgs a;
    a.list = &list;
    a.summary = &sum;
    a.filter = &table.t.filter;
    a.candidate = &table.c;
    a.unmark = a.mark = true;
    a.correct = &correct;
    MftFragClassifyAll(table.t, a);
    const MftFragStats st = MftFragStatsOf(table.t, sum, correct, table.t.filter.statusMask);
    benchmark::DoNotOptimize(st);
  }
  state.counters["listed"] = double(list.Count());
  state.counters["fragments/s"] = benchmark::Counter(double(state.range(0)) * double(state.iterations()),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowRefresh)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The two halves of a refresh.
void BM_ClassifyAll(benchmark::State& state) {
  Table table(int32_t(state.range(0)));
  FragIndexList list = FragIndexListAlloc(table.t);
  MftFragSummary sum;
  for (auto _ : state) {
    MftFragClassifyArgs a;
    a.list = &list;
    a.summary = &sum;
    a.filter = &table.t.filter;
    a.candidate = &table.c;
    a.unmark = a.mark = true;
    MftFragClassifyAll(table.t, a);
  }
}
BENCHMARK(BM_ClassifyAll)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_StatusLine(benchmark::State& state) {
  Table table(int32_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(MftFragStatsFor(table.t, table.t.filter.statusMask, &table.c, false));
}
BENCHMARK(BM_StatusLine)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_Sort(benchmark::State& state) {
  Table table(int32_t(state.range(0)));
  FragIndexList list;
  for (int32_t i = 0; i < table.t.Count(); ++i) list.refs.push_back(i);
  std::mt19937 rng(3);
  for (auto _ : state) {
    state.PauseTiming();
    std::shuffle(list.refs.begin(), list.refs.end(), rng);
    state.ResumeTiming();
    FragIndexListSort(table.t, list, int32_t(state.range(1)));
  }
}
BENCHMARK(BM_Sort)
    ->ArgsProduct({{1000000}, {kFragSortNumber, kFragSortLength, kFragSortPosition, kFragSortQuality}})
    ->Unit(benchmark::kMillisecond);

void BM_UnmarkIntersections(benchmark::State& state) {
  Table table(int32_t(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    for (MftFragment& f : table.t.frags) f.checked = true;
    FragIndexList list = MftFragCountFor(kFragSortNumber, table.t);
    state.ResumeTiming();
    MftFragUnmarkIntersections(list, table.t, true);
  }
}
BENCHMARK(BM_UnmarkIntersections)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zova

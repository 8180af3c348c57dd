// The volume tree at the size of a big volume: a million nodes inserted into
// one folder (keys in scattered and in ascending order), and the folder
// listed sorted by name through the panels' row list and the entry cache:
// row by row in place, and all rows sorted at once. Each figure is timed
// best of three, at 100,000 and at 1,000,000 nodes, with the peak heap the
// operation needs; the summary at the end gives the growth between the two
// sizes against that of n log n (12x). Also the cost of an entry-cache hit.
//
// Freed memory stays with the process, so that both sizes are timed on warm
// memory: otherwise the large tables of the bigger tree come fresh from the
// system in every iteration and the page faults (linear in the memory, not
// in the work) are counted for it alone.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "bench/heap_use.h"
#include "fs/ntfs/ntfs_facts.h"
#include "volume/item_ref_list.h"
#include "volume/row_compare.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/vfs_node_text.h"
#include "volume/vfs_tree.h"

namespace zova {
namespace {

constexpr uint32_t kKeyMultiplier = 2654435761u;  // odd: permutes the keys below a power of two
constexpr int32_t kSmall = 100000;
constexpr int32_t kLarge = 1000000;
constexpr int kRepetitions = 3;
constexpr double kMiB = 1 << 20;

// Describes items from the tree alone, as a volume whose records cost
// nothing to read would.
class BenchVolume : public VfsTree {
 public:
  BenchVolume() : VfsTree(VfsTreeSource{nullptr, nullptr, kFsNtfs, nullptr}, 0) {}
  VfsReadResult VfsReadEntry(VfsItemId id, VfsEntryRecord& out, int32_t, intptr_t) override {
    ++reads;
    out.id = id;
    out.attributes = kVfsAttrFolder;
    VfsNodeName(*this, id.node, out.name, kVfsEntryNameMax);
    return VfsReadResult{true, kFsOk, false};
  }
  int64_t reads = 0;
};

const bool kWarmMemory = [] {
  constexpr int kNeverMapped = 1 << 30;
  mallopt(M_MMAP_THRESHOLD, kNeverMapped);
  mallopt(M_TRIM_THRESHOLD, kNeverMapped);
  return true;
}();

int32_t FolderOf(VfsTree& tree) {
  for (int32_t i = 0; i < kVfsFixedNodes; ++i) {
    VfsNodeRequest r;
    r.key1 = -100 - i;
    r.code = kVfsCodePlaceholder;
    r.options = kVfsInsertAlwaysNew;
    VfsInsertNode(tree, tree.MainKeyIndex(), r);
  }
  for (int32_t i = 1; i < kVfsFixedNodes; ++i) VfsAttachChild(tree, kVfsVolumeNode, i);
  const int32_t folder = VfsAddNode(tree, -50, 0, 1, 0, 0);
  VfsAttachChild(tree, kVfsRootNode, folder);
  return folder;
}

// n named nodes with keys below the next power of two, in scattered order or
// ascending, inserted with the folder as parent and attached there.
void Fill(VfsTree& tree, int32_t folder, int32_t n, bool scattered) {
  uint32_t space = 1;
  while (space < uint32_t(n)) space *= 2;
  char16_t text[16];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t key = scattered ? int32_t((uint32_t(i) * kKeyMultiplier) & (space - 1)) : i;
    const std::string digits = "file" + std::to_string(key);
    for (size_t k = 0; k < digits.size(); ++k) text[k] = char16_t(digits[k]);
    const VfsName name{text, uint8_t(digits.size()), 1};
    VfsNodeRequest r;
    r.parent = folder;
    r.key1 = key;
    r.code = 1;
    r.name = &name;
    VfsAttachChild(tree, folder, VfsInsertNode(tree, tree.MainKeyIndex(), r).node);
  }
}

// The heap an operation needed at most and what it kept, from its start.
class HeapSpan {
 public:
  HeapSpan() : start_(bench::HeapLive()) { bench::HeapPeakReset(); }
  double PeakMiB() const { return double(bench::HeapPeak() - start_) / kMiB; }
  double HeldMiB() const { return double(bench::HeapLive() - start_) / kMiB; }

 private:
  int64_t start_;
};

void SetPerItem(benchmark::State& state, const char* name, int32_t n) {
  state.counters[name] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Insert(benchmark::State& state, bool scattered) {
  const auto n = int32_t(state.range(0));
  double peak = 0, held = 0;
  for (auto _ : state) {
    const HeapSpan heap;
    auto tree = std::make_unique<BenchVolume>();
    Fill(*tree, FolderOf(*tree), n, scattered);
    peak = heap.PeakMiB();
    held = heap.HeldMiB();
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  SetPerItem(state, "ns_per_node", n);
  state.counters["peak_MiB"] = peak;
  state.counters["held_B_per_node"] = held * kMiB / n;
}

void BM_InsertScatteredKeysIntoOneFolder(benchmark::State& state) { Insert(state, true); }
void BM_InsertAscendingKeysIntoOneFolder(benchmark::State& state) { Insert(state, false); }

// The panel's listing of the folder: every child looked up and its record
// read (as the panel reads it for sorting), then either inserted at its
// place or appended with its sort key and all rows sorted at the end.
void List(benchmark::State& state, bool atOnce) {
  const auto n = int32_t(state.range(0));
  BenchVolume tree;
  const int32_t folder = FolderOf(tree);
  Fill(tree, folder, n, true);
  double peak = 0, held = 0;
  const int64_t readsBefore = tree.reads;
  for (auto _ : state) {
    const HeapSpan heap;
    ItemRefList list(&tree);
    list.listedNode = folder;
    list.rows.SegArrayReserve(n, true);
    uint8_t element[kItemRefWideSize];
    VfsEntryRecord record;
    const VfsChildArray& children = tree.Row(folder).children;
    for (int32_t i = 0; i < children.Count(); ++i) {
      ItemRefLookupRecord lookup;
      ItemRefLookupNode(list, children.At(i), lookup);
      ItemRefFetch(list, lookup, ItemRefRequest::Complete, &record, sizeof record);
      ItemRefElement(list, VfsItemId{children.At(i), kVfsNodeItem}, lookup.narrowSlot, element);
      if (atOnce) ItemRefListAppendKeyed(list, element, record, kRowColumnName);
      else SegArraySortedInsert(list.rows, element, list, kRowColumnName);
    }
    if (atOnce) ItemRefListSort(list, kRowColumnName);
    else list.rows.SegArrayCompact();
    peak = heap.PeakMiB();
    held = heap.HeldMiB();
    benchmark::DoNotOptimize(list.rows.Count());
  }
  state.counters["reads_per_row"] = double(tree.reads - readsBefore) / double(n) / double(state.iterations());
  SetPerItem(state, "ns_per_row", n);
  state.counters["peak_MiB"] = peak;
  state.counters["held_MiB"] = held;
}

void BM_ListOneFolderSortedRowByRow(benchmark::State& state) { List(state, false); }
void BM_ListOneFolderSortedAtOnce(benchmark::State& state) { List(state, true); }

double Best(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
  b->ComputeStatistics("best", Best)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_InsertScatteredKeysIntoOneFolder)->Apply(Sizes);
BENCHMARK(BM_InsertAscendingKeysIntoOneFolder)->Apply(Sizes);
BENCHMARK(BM_ListOneFolderSortedRowByRow)->Apply(Sizes);
BENCHMARK(BM_ListOneFolderSortedAtOnce)->Apply(Sizes);

void BM_EntryCacheHit(benchmark::State& state) {
  BenchVolume tree;
  const int32_t folder = FolderOf(tree);
  Fill(tree, folder, 1000, false);
  const VfsItemId id{tree.Row(folder).children.At(500), kVfsIterNodeItem};
  int32_t hint = 0;
  VfsEntryRecord record;
  tree.Cache().ItemCacheFetch(id, hint, 0, &record, sizeof record, false, false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tree.Cache().ItemCacheFetchRecord(id, hint, 0, false, false));
  }
}
BENCHMARK(BM_EntryCacheHit)->Repetitions(kRepetitions)->ComputeStatistics("best", Best)->ReportAggregatesOnly(true);

// The machine's load, as the figures depend on it.
std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// Prints the console report and keeps the best figures for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "best") continue;
      if (run.run_name.args.empty()) {
        single_[run.run_name.function_name] = run.GetAdjustedRealTime();
        continue;
      }
      Figure& f = figures_[run.run_name.function_name];
      const bool large = run.run_name.args == std::to_string(kLarge);
      const auto peak = run.counters.find("peak_MiB");
      (large ? f.largeMs : f.smallMs) = run.GetAdjustedRealTime();
      if (peak != run.counters.end()) (large ? f.largePeak : f.smallPeak) = peak->second.value;
    }
  }

  void PrintSummary(const std::string& loadBefore) const {
    const double nLogN = double(kLarge) * std::log(double(kLarge)) / (double(kSmall) * std::log(double(kSmall)));
    std::printf("\nbest of %d, ms and peak heap MiB; load average before %s, after %s\n", kRepetitions,
                loadBefore.c_str(), LoadAverage().c_str());
    std::printf("%-36s %10s %10s %8s %10s %10s\n", "figure", "100,000", "1,000,000", "growth", "peak 100k",
                "peak 1M");
    for (const auto& [name, f] : figures_) {
      std::printf("%-36s %10.1f %10.1f %7.1fx %10.1f %10.1f\n", name.c_str() + 3, f.smallMs, f.largeMs,
                  f.smallMs > 0 ? f.largeMs / f.smallMs : 0.0, f.smallPeak, f.largePeak);
    }
    std::printf("n log n grows %.1fx from 100,000 to 1,000,000\n", nLogN);
    for (const auto& [name, ns] : single_) std::printf("%-36s %10.1f ns\n", name.c_str() + 3, ns);
  }

 private:
  struct Figure {
    double smallMs = 0, largeMs = 0, smallPeak = 0, largePeak = 0;
  };
  std::map<std::string, Figure> figures_;
  std::map<std::string, double> single_;  // figures of one size, in their unit
};

}  // namespace
}  // namespace zova

int main(int argc, char** argv) {
  const std::string loadBefore = zova::LoadAverage();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  zova::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary(loadBefore);
  benchmark::Shutdown();
  return 0;
}

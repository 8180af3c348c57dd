// The volume tree at the size of a big volume: a million nodes inserted into
// one folder (keys in scattered and in ascending order) and the folder listed
// sorted by name through the panels' row list and the entry cache. The time
// per node must not grow faster than log n from 100,000 to 1,000,000 nodes
// (compare the two sizes). Also the cost of an entry-cache hit.
//
// Freed memory stays with the process, so that both sizes are timed on warm
// memory: otherwise the large tables of the bigger tree come fresh from the
// system in every iteration and the page faults (linear in the memory, not
// in the work) are counted for it alone.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>

#include "volume/item_ref_list.h"
#include "volume/row_compare.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/vfs_node_text.h"
#include "volume/vfs_tree.h"

namespace zova {
namespace {

constexpr uint32_t kKeyMultiplier = 2654435761u;  // odd: permutes the keys below a power of two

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

// Heap in use, small blocks and mapped ones.
const bool kWarmMemory = [] {
  constexpr int kNeverMapped = 1 << 30;
  mallopt(M_MMAP_THRESHOLD, kNeverMapped);
  mallopt(M_TRIM_THRESHOLD, kNeverMapped);
  return true;
}();

size_t HeldBytes() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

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

void Insert(benchmark::State& state, bool scattered) {
  const auto n = int32_t(state.range(0));
  size_t held = 0;
  for (auto _ : state) {
    const size_t before = HeldBytes();
    auto tree = std::make_unique<BenchVolume>();
    Fill(*tree, FolderOf(*tree), n, scattered);
    held = HeldBytes() - before;
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.counters["ns_per_node"] = benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
  state.counters["held_MiB"] = double(held) / (1 << 20);
  state.counters["bytes_per_node"] = double(held) / n;
}

void BM_InsertScatteredKeysIntoOneFolder(benchmark::State& state) { Insert(state, true); }
void BM_InsertAscendingKeysIntoOneFolder(benchmark::State& state) { Insert(state, false); }
BENCHMARK(BM_InsertScatteredKeysIntoOneFolder)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertAscendingKeysIntoOneFolder)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The panel's listing: every child of the folder inserted into a narrow row
// list in name order, records through the entry cache.
void BM_ListOneFolderSortedByName(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  BenchVolume tree;
  const int32_t folder = FolderOf(tree);
  Fill(tree, folder, n, true);
  size_t held = 0;
  for (auto _ : state) {
    const size_t before = HeldBytes();
    ItemRefList list(&tree);
    list.listedNode = folder;
    list.rows.SegArrayReserve(n, false);
    uint8_t element[kItemRefWideSize];
    const VfsChildArray& children = tree.Row(folder).children;
    for (int32_t i = 0; i < children.Count(); ++i) {
      ItemRefElement(list, VfsItemId{children.At(i), kVfsNodeItem}, 0, element);
      SegArraySortedInsert(list.rows, element, list, kRowColumnName);
    }
    list.rows.SegArrayCompact();
    held = HeldBytes() - before;
    benchmark::DoNotOptimize(list.rows.Count());
  }
  state.counters["reads_per_row"] = double(tree.reads) / double(n) / double(state.iterations());
  state.counters["ns_per_row"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["list_MiB"] = double(held) / (1 << 20);
}
BENCHMARK(BM_ListOneFolderSortedByName)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_EntryCacheHit);

}  // namespace
}  // namespace zova

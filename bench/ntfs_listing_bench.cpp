// An NTFS volume opened as the program opens it, its quick assembly (the
// MFT walk that builds the tree) and the listing of the whole tree (every
// folder opened, every item's name, size and dates read as the file panel
// reads them); the volume an image named by ZOVA_NTFS_LIST_IMAGE, opened as
// BIOS disk 80h. A fresh device, reader and volume per pass; the image
// itself is in the page cache. The peak of the heap during a pass is
// reported too. bench/compare-ntfs-listing.sh makes a folder of 100,000
// files and a tree of 50,000 and prints the times as ratios to fls.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/heap_use.h"
#include "device/device.h"
#include "device/layer.h"
#include "device/transfer.h"
#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/fixed_folders.h"
#include "volume/item_entries.h"
#include "volume/vfs_link.h"

namespace zova {
namespace {

constexpr int kMaxDepth = 64;
constexpr double kMiB = 1024.0 * 1024.0;

class ListingBench {
 public:
  ListingBench() {
    const char* image = std::getenv("ZOVA_NTFS_LIST_IMAGE");
    if (!image || !*image) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
    if (!machine_->ok()) return;
    DevLayerInit();
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return;
    std::vector<uint8_t> boot(512);
    if (DevReadWrite(*device, boot.data(), 512, 0, nullptr, kIoNone, 0) == kDevOk && NtfsIsBootSector(boot, 512)) {
      NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, params_, 0, 0);
      found_ = true;
    }
    DevClose(device);
  }
  ~ListingBench() {
    if (machine_ && machine_->ok()) DevLayerDone();
  }
  bool ok() const { return found_; }

  // Items listed.
  int64_t OpenAssembleList() {
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return 0;
    int64_t items = 0;
    {
      NtfsReaderNav reader(device, params_);
      NtfsVolume volume(reader);
      reader.volume = &volume;
      VolumeEnsureExtraRoot(volume);
      if (volume.VolumeAssembleVfs(nullptr, kAssembleUpdate)) items = Folder(volume, kVfsVolumeNode, 0);
      reader.volume = nullptr;
    }
    DevClose(device);
    return items;
  }

 private:
  static int64_t Folder(NtfsVolume& v, int32_t node, int depth) {
    if (depth > kMaxDepth) return 0;
    VolumeOpenNode(v, node, 0);
    int64_t items = 0;
    for (int32_t e = 0; e < v.Row(node).entries.Count(); ++e) {
      VfsEntryRecord r;
      FsStatus status = kFsOk;
      benchmark::DoNotOptimize(v.VolumeReadItemDetails({node, e}, r, status, kVfsReadComplete, true, 0));
      ++items;
    }
    std::vector<int32_t> children;
    for (int32_t i = 0; i < v.Row(node).children.Count(); ++i) children.push_back(v.Row(node).children.At(i));
    for (const int32_t child : children) {
      if (!v.InRange(child)) continue;
      VfsEntryRecord r;
      FsStatus status = kFsOk;
      benchmark::DoNotOptimize(v.VolumeReadItemDetails({child, kVfsNodeItem}, r, status, kVfsReadComplete, true, 0));
      ++items;
      const int32_t target = VfsResolveAlias(v, child);
      if (v.InRange(target) && target != node) items += Folder(v, target, depth + 1);
    }
    return items;
  }

  std::unique_ptr<BenchMachine> machine_;
  NtfsParams params_;
  bool found_ = false;
};

void BM_NtfsOpenAssembleList(benchmark::State& state) {
  static ListingBench bench;
  if (!bench.ok()) {
    state.SkipWithError("set ZOVA_NTFS_LIST_IMAGE to an NTFS image");
    return;
  }
  int64_t items = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    bench::HeapPeakReset();
    const int64_t before = bench::HeapLive();
    items = bench.OpenAssembleList();
    peak = std::max(peak, bench::HeapPeak() - before);
  }
  state.counters["items"] = double(items);
  state.counters["peak_MiB"] = double(peak) / kMiB;
}
BENCHMARK(BM_NtfsOpenAssembleList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zova

// The listing of a Btrfs volume's tree through the volume as the panels
// open it: every folder read from its DIR_INDEX items, every item's inode
// read; the volume an image named by ZOVA_BTRFS_LIST_IMAGE, opened as BIOS
// disk 80h. A fresh device object, reader and volume per pass.
// bench/compare-btrfs-listing.sh makes a folder of 100,000 files with
// mkfs.btrfs -r and prints the time next to btrfs restore's dry run.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "device/device.h"
#include "device/transfer.h"
#include "fs/btrfs/btrfs_super.h"
#include "fs/btrfs/btrfs_volume.h"
#include "volume/item_entries.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_iter.h"

namespace zova {
namespace {


class ListingBench {
 public:
  ListingBench() {
    const char* image = std::getenv("ZOVA_BTRFS_LIST_IMAGE");
    if (!image || !*image) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
    if (!machine_->ok()) return;
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return;
    std::vector<uint8_t> super(kBtrfsSuperblockBytes);
    if (DevReadWrite(*device, super.data(), uint32_t(super.size()), kBtrfsSuperblockOffset, nullptr, kIoNone, 0) == kDevOk) {
      VolumeProbe probe;
      found_ = BtrfsProbeSuperblock(super.data(), kBtrfsSuperblockBytes, &params_, probe, kBtrfsSuperblockOffset, kFsOk);
    }
    DevClose(device);
  }
  bool ok() const { return found_; }

  // Items listed.
  int64_t List() {
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return 0;
    int64_t n = 0;
    {
      BtrfsReader reader(device, params_);
      BtrfsVolume volume(reader);
      std::vector<int32_t> pending = {kVfsRootNode};
      ItemFileRecord record;
      while (!pending.empty()) {
        const int32_t node = pending.back();
        pending.pop_back();
        VolumeOpenNode(volume, node, 0);
        VfsIterator it;
        if (!VfsIterInit(volume, node, true, it)) continue;
        do {
          VfsItemId id = VfsIterNext(volume, it);
          if (id.entry == kVfsIterNodeItem) id = {id.node, kVfsNodeItem};
          if (!volume.VolumeReadItemEntry(id, 0, &record, 0, nullptr, nullptr)) continue;
          ++n;
          if (VfsItemIsNode(id)) pending.push_back(id.node);
        } while (VfsIterCount(volume, it));
      }
    }
    DevClose(device);
    return n;
  }

 private:
  std::unique_ptr<BenchMachine> machine_;
  BtrfsParams params_;
  bool found_ = false;
};

void BM_BtrfsListing(benchmark::State& state) {
  static ListingBench bench;
  if (!bench.ok()) {
    state.SkipWithError("set ZOVA_BTRFS_LIST_IMAGE to a Btrfs image");
    return;
  }
  int64_t items = 0;
  for (auto _ : state) items = bench.List();
  state.counters["items"] = double(items);
}
BENCHMARK(BM_BtrfsListing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zova

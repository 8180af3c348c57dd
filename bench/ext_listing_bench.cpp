// The listing of an ext folder through the volume as the panels open it:
// the folder named by ZOVA_EXT_LIST_FOLDER (a name in the root) of the image
// named by ZOVA_EXT_LIST_IMAGE, opened as BIOS disk 80h; its entries read
// from the directory blocks (an htree's index blocks passed over) and every
// item's inode read. A fresh device object, reader and volume per pass.
// bench/compare-ext-listing.sh makes a folder of 100,000 files with
// mkfs.ext4 -d and prints the time next to fls and debugfs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/strings.h"
#include "base/utf.h"
#include "bench/bench_machine.h"
#include "device/device.h"
#include "device/transfer.h"
#include "fs/ext/ext_module.h"
#include "fs/ext/ext_superblock.h"
#include "fs/ext/ext_volume.h"
#include "volume/item_entries.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_iter.h"
#include "volume/vfs_node_text.h"

namespace zova {
namespace {

class ListingBench {
 public:
  ListingBench() {
    const char* image = std::getenv("ZOVA_EXT_LIST_IMAGE");
    const char* folder = std::getenv("ZOVA_EXT_LIST_FOLDER");
    if (!image || !*image || !folder || !*folder) return;
    folder_ = folder;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
    if (!machine_->ok()) return;
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return;
    std::vector<uint8_t> head(kExtSuperblockBytes);
    if (DevReadWrite(*device, head.data(), uint32_t(head.size()), kExtSuperblockOffset, nullptr, kIoNone, 0) == kDevOk) {
      VolumeProbe probe;
      found_ = module_.ProbeBootRecord(head.data(), uint32_t(head.size()), &params_, probe, kProbeSlotPrimary,
                                       device->blockSize, kExtSuperblockOffset, kDevOk);
    }
    DevClose(device);
  }
  bool ok() const { return found_; }

  // Items of the folder listed.
  int64_t List() {
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return 0;
    int64_t n = 0;
    {
      std::unique_ptr<FsReader> made = module_.CreateReader(*device, &params_);
      auto* reader = dynamic_cast<ExtReaderNav*>(made.get());
      if (!reader) return 0;
      ExtVolume volume(*reader);
      const int32_t folder = FindFolder(volume);
      VfsIterator it;
      if (folder >= 0 && VfsIterInit(volume, folder, true, it)) {
        ItemFileRecord record;
        do {
          VfsItemId id = VfsIterNext(volume, it);
          if (id.entry == kVfsIterNodeItem) id = {id.node, kVfsNodeItem};
          if (volume.VolumeReadItemEntry(id, 0, &record, 0, nullptr, nullptr)) ++n;
        } while (VfsIterCount(volume, it));
      }
    }
    DevClose(device);
    return n;
  }

 private:
  int32_t FindFolder(ExtVolume& volume) const {
    VolumeOpenNode(volume, kVfsRootNode, 0);
    VfsIterator it;
    if (!VfsIterInit(volume, kVfsRootNode, true, it)) return -1;
    do {
      const VfsItemId id = VfsIterNext(volume, it);
      if (!VfsItemIsNode(id) && id.entry != kVfsIterNodeItem) continue;
      char16_t name[kVfsEntryNameMax + 1] = {};
      VfsNodeName(volume, id.node, name, kVfsEntryNameMax);
      char narrow[4 * kVfsEntryNameMax + 1];
      const int units = WideToUtf8Core(name, narrow, WStrLenMax(name, kVfsEntryNameMax), int(sizeof narrow) - 1);
      if (std::string(narrow, size_t(std::max(units, 0))) != folder_) continue;
      VolumeOpenNode(volume, id.node, 0);
      return id.node;
    } while (VfsIterCount(volume, it));
    return -1;
  }
  std::unique_ptr<BenchMachine> machine_;
  ExtModule module_;
  ExtParams params_{};
  std::string folder_;
  bool found_ = false;
};

void BM_ExtFolderListing(benchmark::State& state) {
  static ListingBench bench;
  if (!bench.ok()) {
    state.SkipWithError("set ZOVA_EXT_LIST_IMAGE to an ext image and ZOVA_EXT_LIST_FOLDER to a folder of its root");
    return;
  }
  int64_t items = 0;
  for (auto _ : state) items = bench.List();
  state.counters["items"] = double(items);
}
BENCHMARK(BM_ExtFolderListing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zova

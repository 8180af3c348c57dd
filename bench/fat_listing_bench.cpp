// The listing of a FAT or exFAT volume's tree: every directory read through
// the directory cursor and the reader as the program reads them, every name
// made, every subdirectory's run list built; the volume an image named by
// ZOVA_FAT_LIST_IMAGE, opened as BIOS disk 80h. A fresh device object and
// reader per pass, so that neither the device's sector cache nor the FAT
// cache holds anything yet (the image itself is in the page cache).
// bench/compare-fat-listing.sh makes a FAT32 folder of 100,000 files and
// prints the time as a ratio to fls of the same tree.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "device/device.h"
#include "device/transfer.h"
#include "fs/fat/fat_dir_cursor.h"
#include "fs/fat/fat_module.h"
#include "fs/fat/fat_names.h"
#include "fs/fat/fat_reader_nav.h"
#include "volume/file_ref.h"

namespace zova {
namespace {

constexpr int kMaxDepth = 64;

class ListingBench {
 public:
  ListingBench() {
    const char* image = std::getenv("ZOVA_FAT_LIST_IMAGE");
    if (!image || !*image) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
    if (!machine_->ok()) return;
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return;
    std::vector<uint8_t> boot(device->blockSize);
    const uint32_t n = device->blockSize;
    if (DevReadWrite(*device, boot.data(), n, 0, nullptr, kIoNone, 0) == kDevOk) {
      VolumeProbe probe;
      FatModule fat;
      ExfatModule exfat;
      found_ = fat.ProbeBootRecord(boot.data(), n, &params_, probe, kProbeSlotPrimary, n, 0, kDevOk) ||
               exfat.ProbeBootRecord(boot.data(), n, &params_, probe, kProbeSlotPrimary, n, 0, kDevOk);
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
      FatReaderNav reader(device, params_);
      FileRef root;
      if (reader.FatHandleOpenRoot(root, kIoNone) == kFsOk) n = ListDirectory(reader, root, 0, 0);
      FileRefClose(root);
    }
    DevClose(device);
    return n;
  }

 private:
  int64_t ListDirectory(FatReader& reader, const FileRef& dir, uint64_t cluster, int depth) {
    FatDirCursorOptions options;
    options.expectedParent = depth ? int64_t(parent_[depth - 1]) : -1;
    FatDirCursor cursor;
    if (!cursor.Open(reader, static_cast<FatHandle*>(dir.handle)->extents, options)) return 0;
    int64_t items = 0;
    do {
      if (!cursor.realEntry || cursor.systemEntry) continue;
      const uint8_t* e = cursor.record.entry;
      if (!cursor.record.exfat && (e[fat_entry::kAttributes] & kFatAttrVolume)) continue;
      char16_t name[kFatLongNameMax + 1];
      benchmark::DoNotOptimize(
          FatEntryWideName(e, cursor.longName, cursor.longNameLength, false, kFatLongNameMax, name));
      ++items;
      if (!(e[fat_entry::kAttributes] & kFatAttrDirectory) || depth + 1 >= kMaxDepth) continue;
      FatHandle source;
      source.entry = cursor.record;
      source.parent.cluster = int64_t(cluster);
      FileRef child;
      if (reader.FatHandleOpenFrom(child, source, kIoNone) != kFsOk) continue;
      parent_[depth] = cluster;
      items += ListDirectory(reader, child, FatDirEntryFirstCluster(e), depth + 1);
      FileRefClose(child);
    } while (cursor.Advance());
    return items;
  }

  std::unique_ptr<BenchMachine> machine_;
  FatParams params_;
  bool found_ = false;
  uint64_t parent_[kMaxDepth] = {};
};

void BM_FatListing(benchmark::State& state) {
  static ListingBench bench;
  if (!bench.ok()) {
    state.SkipWithError("set ZOVA_FAT_LIST_IMAGE to a FAT or exFAT image");
    return;
  }
  int64_t items = 0;
  for (auto _ : state) items = bench.List();
  state.counters["items"] = double(items);
}
BENCHMARK(BM_FatListing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zova

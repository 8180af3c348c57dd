// Listing an APFS root directory as a file panel does: the container probed
// and its first volume opened (reader and volume, as the module table opens
// them), the root read from the file-system tree on demand and every entry's
// row filled (size, times, attributes from the file's inode)
// (BM_ApfsListRoot); and the whole tree assembled from every leaf the
// object map maps (BM_ApfsAssemble). The image is named by
// ZOVA_APFS_LIST_IMAGE, opened as BIOS disk 80h, a fresh device object per
// pass. bench/compare-apfs-listing.sh makes an image whose root holds 10,000
// files (tools/apfs_bigroot.py) and prints the times next to fls -P apfs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "device/device.h"
#include "fs/apfs/apfs_module.h"
#include "fs/apfs/apfs_volume.h"
#include "volume/panel_commands.h"

namespace zova {
namespace {

class ApfsListing {
 public:
  ApfsListing() {
    const char* image = std::getenv("ZOVA_APFS_LIST_IMAGE");
    if (!image || !*image) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
    if (!machine_->ok()) return;
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return;
    const ApfsDeviceRead read = ApfsDeviceReader(*device);
    std::vector<uint8_t> sb(kApfsMinBlockSize);
    VolumeProbe probe;
    if (read(0, sb) == kDevOk && ApfsContainerProbe(sb.data(), kApfsMinBlockSize, &container_, probe, true, 0))
      ApfsContainerEnumVolumes(container_, read, true, [&](int32_t, const ApfsVolumeParams& v, const VolumeProbe&) {
        if (!found_) volume_ = v;
        found_ = true;
        return true;
      });
    DevClose(device);
  }
  bool ok() const { return found_; }

  // The entries listed (the root's, or every folder's when assembled).
  int64_t Run(bool assemble) {
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return 0;
    int64_t entries = 0;
    {
      ApfsVolumeModule module;
      std::unique_ptr<FsReader> reader = module.CreateReader(*device, &volume_);
      std::unique_ptr<FsVolume> volume = reader ? MakeApfsVolume(*reader) : nullptr;
      if (volume) entries = assemble ? Assembled(*volume) : Root(*volume);
      volume.reset();
    }
    DevClose(device);
    return entries;
  }

 private:
  static int64_t Root(FsVolume& volume) {
    FsStatus status = kFsOk;
    volume.VolumeLoadChildren(kVfsRootNode, 0, status);
    const int32_t count = volume.Row(kVfsRootNode).entries.Count();
    for (int32_t i = 0; i < count; ++i) {
      VfsEntryRecord record;
      volume.VolumeReadItemDetails(VfsItemId{kVfsRootNode, i}, record, status, 0, false, 0);
      benchmark::DoNotOptimize(record.size);
    }
    return count;
  }
  static int64_t Assembled(FsVolume& volume) {
    volume.VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound);
    int64_t entries = 0;
    for (int32_t n = 0; n < volume.NodeCount(); ++n) entries += volume.Row(n).entries.Count();
    return entries;
  }

  std::unique_ptr<BenchMachine> machine_;
  ApfsContainerParams container_{};
  ApfsVolumeParams volume_{};
  bool found_ = false;
};

void List(benchmark::State& state, bool assemble) {
  static ApfsListing listing;
  if (!listing.ok()) {
    state.SkipWithError("set ZOVA_APFS_LIST_IMAGE to an APFS container image");
    return;
  }
  int64_t entries = 0;
  for (auto _ : state) entries = listing.Run(assemble);
  state.counters["entries"] = double(entries);
}

void BM_ApfsListRoot(benchmark::State& state) { List(state, false); }
void BM_ApfsAssemble(benchmark::State& state) { List(state, true); }

}  // namespace

BENCHMARK(BM_ApfsListRoot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApfsAssemble)->Unit(benchmark::kMillisecond);

}  // namespace zova

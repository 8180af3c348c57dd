// Build Cluster Map on an assembled NTFS volume, in its three builds: the
// fast one of the virtual FS by record slot, the generic one that opens
// every item of the tree, and the fast one from the MFT alone; the volume
// an image named by ZOVA_NTFS_MAP_IMAGE, opened as BIOS disk 80h and
// assembled once before the passes. The image itself is in the page cache.
// The peak of the heap during a build is reported too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/bench_machine.h"
#include "bench/heap_use.h"
#include "device/device.h"
#include "device/layer.h"
#include "device/transfer.h"
#include "fs/ntfs/ntfs_boot.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_volume.h"
#include "volume/cluster_map.h"
#include "volume/cluster_map_hooks.h"
#include "volume/fixed_folders.h"

namespace zova {
namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The Build Cluster Map dialog answers OK with the options of the pass.
class Answer : public ClusterMapHooks {
 public:
  bool ClusterMapDialog(FsView&, void*, bool, ClusterMapOptions& asked, int32_t) override {
    asked = options;
    return true;
  }
  ClusterMapOptions options;
};

class MapBench {
 public:
  MapBench() {
    const char* image = std::getenv("ZOVA_NTFS_MAP_IMAGE");
    if (!image || !*image) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
    if (!machine_->ok()) return;
    DevLayerInit();
    device_ = BenchOpenBiosDisk();
    if (!device_) return;
    std::vector<uint8_t> boot(512);
    if (DevReadWrite(*device_, boot.data(), 512, 0, nullptr, kIoNone, 0) != kDevOk || !NtfsIsBootSector(boot, 512))
      return;
    NtfsParams params;
    NtfsParamsFromBoot(boot, NtfsBootTest(boot, 512, true), kNtfsVerdictNone, params, 0, 0);
    reader_ = std::make_unique<NtfsReaderNav>(device_, params);
    volume_ = std::make_unique<NtfsVolume>(*reader_);
    reader_->volume = volume_.get();
    VolumeEnsureExtraRoot(*volume_);
    assembled_ = volume_->VolumeAssembleVfs(nullptr, kAssembleUpdate);
    SetClusterMapHooks(&answer_);
  }
  ~MapBench() {
    SetClusterMapHooks(nullptr);
    if (reader_) reader_->volume = nullptr;
    volume_.reset();
    reader_.reset();
    if (device_) DevClose(device_);
    if (machine_ && machine_->ok()) DevLayerDone();
  }
  bool ok() const { return assembled_; }

  // Intervals of the map built.
  int64_t Build(const ClusterMapOptions& options) {
    answer_.options = options;
    if (!volume_->VolumeBuildClusterMap(nullptr, 0)) return 0;
    const IntervalList* map = volume_->FsViewClusterMap();
    return map ? map->Count() : 0;
  }

 private:
  std::unique_ptr<BenchMachine> machine_;
  DeviceObject* device_ = nullptr;
  std::unique_ptr<NtfsReaderNav> reader_;
  std::unique_ptr<NtfsVolume> volume_;
  Answer answer_;
  bool assembled_ = false;
};

void RunBuild(benchmark::State& state, uint8_t useVirtualFs, uint8_t mftFast) {
  static MapBench bench;
  if (!bench.ok()) {
    state.SkipWithError("set ZOVA_NTFS_MAP_IMAGE to an NTFS image");
    return;
  }
  ClusterMapOptions options;
  options.useVirtualFs = useVirtualFs;
  options.mftFast = mftFast;
  options.categories = int32_t(kCategoryStates);
  int64_t intervals = 0;
  int64_t peak = 0;
  for (auto _ : state) {
    bench::HeapPeakReset();
    const int64_t before = bench::HeapLive();
    intervals = bench.Build(options);
    peak = std::max(peak, bench::HeapPeak() - before);
  }
  state.counters["intervals"] = double(intervals);
  state.counters["peak_MiB"] = double(peak) / kMiB;
}

void BM_NtfsMapVirtualFsBySlot(benchmark::State& state) { RunBuild(state, 1, 1); }
BENCHMARK(BM_NtfsMapVirtualFsBySlot)->Unit(benchmark::kMillisecond);

void BM_NtfsMapVirtualFsByItem(benchmark::State& state) { RunBuild(state, 1, 0); }
BENCHMARK(BM_NtfsMapVirtualFsByItem)->Unit(benchmark::kMillisecond);

void BM_NtfsMapMftRecords(benchmark::State& state) { RunBuild(state, 0, 1); }
BENCHMARK(BM_NtfsMapMftRecords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zova

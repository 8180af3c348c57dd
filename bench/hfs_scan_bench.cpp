// The HFS+ scanner in the full scan: BM_HfsScan runs the jumping scan with
// 4 MiB blocks over ZOVA_HFSSCAN_IMAGE (an emulated disk holding an HFS+
// volume somewhere in other data) with the HFS+ scanner alone, as the Full
// Scan window drives it; bytes/s of the range, and the candidates and node
// runs it found. bench/compare-hfs-scan.sh makes the image and times dd
// and TSK's `fls -r` of the same volume against it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_machine.h"
#include "device/device.h"
#include "fs/hfs/hfs_facts.h"
#include "fs/hfs/hfs_module.h"
#include "fs/hfs/scan/hfs_scan_module.h"
#include "scan/full_scan_loop.h"
#include "volume/fs_descriptor.h"

namespace zova {
namespace {

constexpr uint32_t kBlockBytes = 4u << 20;
constexpr uint32_t kOverlapBytes = 8 * 512;  // eight sectors of the bench disks

std::unique_ptr<FsModule> MakeHfs() { return std::make_unique<HfsModule>(); }

class HfsBench {
 public:
  HfsBench() {
    const char* image = std::getenv("ZOVA_HFSSCAN_IMAGE");
    if (!image || !*image) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
    static constexpr FsDescriptor kHfs = {.facts = &kHfsFacts, .makeModule = MakeHfs};
    static constexpr const FsDescriptor* kInstalled[] = {&kHfs};
    FsDescriptorsInstall(kInstalled);
  }
  bool ok() const { return machine_ && machine_->ok(); }

 private:
  std::unique_ptr<BenchMachine> machine_;
};

HfsBench& Bench() {
  static HfsBench bench;
  return bench;
}

struct Found {
  int64_t rangeBytes = 0;
  int32_t volumes = 0;
  int32_t runs = 0;
};

bool ScanOnce(Found& found) {
  DeviceObject* device = BenchOpenBiosDisk(kBenchFirstDisk);
  if (!device) return false;
  DeviceScanState* s = BenchScanStateOver(device, kBlockBytes, kOverlapBytes, false);
  auto* m = static_cast<HfsScanModule*>(MakeHfsScanModule(*s));
  m->active = true;
  s->modules.selectedModules = 1u << kHfsScanKind;
  m->InitResults();
  while (s->run.runState == ScanRunState::kRunning) FullScanStep(*s);
  m->EnsureCalculated(true, nullptr);
  found.rangeBytes = s->run.rangeEndByte;
  found.volumes = m->VolumeCount();
  found.runs = m->RunCount();
  const bool done = ScanStateRangeDone(*s);
  DevClose(device);
  return done;
}

void BM_HfsScan(benchmark::State& state) {
  if (!Bench().ok()) return state.SkipWithError("ZOVA_HFSSCAN_IMAGE names no image");
  int64_t total = 0;
  Found found;
  for (auto _ : state) {
    if (!ScanOnce(found)) return state.SkipWithError("the scan did not reach the end of the disk");
    total += found.rangeBytes;
  }
  state.SetBytesProcessed(total);
  state.counters["volumes"] = found.volumes;
  state.counters["runs"] = found.runs;
}

BENCHMARK(BM_HfsScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace zova

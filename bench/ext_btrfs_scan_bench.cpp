// The ext and Btrfs scanners in the full scan: BM_ExtScan and BM_BtrfsScan
// run the jumping scan with 4 MiB blocks over ZOVA_EXTSCAN_IMAGE (an
// emulated disk holding volumes somewhere in other data) with one scanner
// alone, as the Full Scan window drives it, the ext volume calculation
// included; bytes/s of the range, and what each scanner found.
// bench/compare-ext-btrfs-scan.sh makes the image and times dd and TSK
// against it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <type_traits>

#include "bench/bench_machine.h"
#include "device/device.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/btrfs_module.h"
#include "fs/btrfs/scan/btrfs_scan_module.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_module.h"
#include "fs/ext/scan/ext_scan_module.h"
#include "scan/full_scan_loop.h"
#include "volume/fs_descriptor.h"

namespace zova {
namespace {

constexpr uint32_t kBlockBytes = 4u << 20;
constexpr uint32_t kOverlapBytes = 65536;

std::unique_ptr<FsModule> MakeExt() { return std::make_unique<ExtModule>(); }

class ScanBench {
 public:
  ScanBench() {
    const char* image = std::getenv("ZOVA_EXTSCAN_IMAGE");
    if (!image || !*image) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
    static constexpr FsDescriptor kExt = {.facts = &kExtFacts, .makeModule = MakeExt};
    static constexpr FsDescriptor kBtrfs = {.facts = &kBtrfsFacts, .makeModule = MakeBtrfsModule};
    static constexpr const FsDescriptor* kInstalled[] = {&kExt, &kBtrfs};
    FsDescriptorsInstall(kInstalled);
  }
  bool ok() const { return machine_ && machine_->ok(); }

 private:
  std::unique_ptr<BenchMachine> machine_;
};

ScanBench& Bench() {
  static ScanBench bench;
  return bench;
}

struct Found {
  int64_t rangeBytes = 0;
  int64_t volumes = 0;
  int64_t structures = 0;
};

template <class Module>
bool ScanOnce(ScanModuleBase* (*make)(DeviceScanState&), Found& found) {
  DeviceObject* device = BenchOpenBiosDisk(kBenchFirstDisk);
  if (!device) return false;
  DeviceScanState* s = BenchScanStateOver(device, kBlockBytes, kOverlapBytes, false);
  auto* m = static_cast<Module*>(make(*s));
  m->active = true;
  s->modules.selectedModules = 1u << m->kind;
  m->InitResults();
  while (s->run.runState == ScanRunState::kRunning) FullScanStep(*s);
  m->EnsureCalculated(true, nullptr);
  found.rangeBytes = s->run.rangeEndByte;
  found.structures = m->FoundCount();
  if constexpr (std::is_same_v<Module, ExtScanModule>)
    found.volumes = int64_t(m->volumes.size());
  else
    found.volumes = int64_t(m->candidates.size());
  const bool done = ScanStateRangeDone(*s);
  DevClose(device);
  return done;
}

template <class Module>
void Run(benchmark::State& state, ScanModuleBase* (*make)(DeviceScanState&)) {
  if (!Bench().ok()) return state.SkipWithError("ZOVA_EXTSCAN_IMAGE names no image");
  int64_t total = 0;
  Found found;
  for (auto _ : state) {
    if (!ScanOnce<Module>(make, found)) return state.SkipWithError("the scan did not reach the end of the disk");
    total += found.rangeBytes;
  }
  state.SetBytesProcessed(total);
  state.counters["volumes"] = double(found.volumes);
  state.counters["found"] = double(found.structures);
}

void BM_ExtScan(benchmark::State& state) { Run<ExtScanModule>(state, MakeExtScanModule); }
void BM_BtrfsScan(benchmark::State& state) { Run<BtrfsScanModule>(state, MakeBtrfsScanModule); }

BENCHMARK(BM_ExtScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BtrfsScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace zova

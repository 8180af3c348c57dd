// The FAT and exFAT scanners: BM_FatScan and BM_ExfatScan run the jumping
// full scan with 4 MiB blocks over ZOVA_FATSCAN_IMAGE (an emulated disk
// holding volumes somewhere in other data) with one scanner alone, the
// lookups of the candidates included; BM_FatSearch runs the FAT Search's
// own bisecting pass over the whole disk. Bytes/s of the range, what each
// found, and for the FAT ones the device reads per looked-up candidate.
// bench/compare-fat-scan.sh makes the image and times dd and TSK against
// it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/bench_machine.h"
#include "device/device.h"
#include "fs/fat/scan/exfat_scan_module.h"
#include "fs/fat/scan/fat_scan_dirs.h"
#include "fs/fat/scan/fat_scan_module.h"
#include "fs/fat/scan/fat_scan_search.h"
#include "scan/full_scan_loop.h"

namespace zova {
namespace {

constexpr uint32_t kBlockBytes = 4u << 20;
constexpr uint32_t kOverlapBytes = 65536;

class ScanBench {
 public:
  ScanBench() {
    const char* image = std::getenv("ZOVA_FATSCAN_IMAGE");
    if (!image || !*image) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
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
  double readsPerLookup = 0;
};

void Lookups(const FatScanState* s, Found& found) {
  if (!s) return;
  found.volumes = s->CandidateCount();
  found.readsPerLookup = s->ResolvedCount ? double(s->reads) / s->ResolvedCount : 0;
}

bool ScanOnce(ScanModuleBase* (*make)(DeviceScanState&), Found& found) {
  DeviceObject* device = BenchOpenBiosDisk(kBenchFirstDisk);
  if (!device) return false;
  DeviceScanState* s = BenchScanStateOver(device, kBlockBytes, kOverlapBytes, false);
  ScanModuleBase* m = make(*s);
  m->active = true;
  s->modules.selectedModules = 1u << m->kind;
  m->InitResults();
  while (s->run.runState == ScanRunState::kRunning) FullScanStep(*s);
  m->EnsureCalculated(true, nullptr);
  found.rangeBytes = s->run.rangeEndByte;
  found.structures = m->FoundCount();
  if (auto* exfat = dynamic_cast<ExfatScanModule*>(m)) found.volumes = int64_t(exfat->volumes.size());
  Lookups(FatScanStateOf(device), found);
  const bool done = ScanStateRangeDone(*s);
  DevClose(device);
  return done;
}

bool SearchOnce(Found& found) {
  DeviceObject* device = BenchOpenBiosDisk(kBenchFirstDisk);
  if (!device) return false;
  FatScanState* s = nullptr;
  FatScanEnsureState(device, nullptr, s);
  FatSearchSetRange(*s, 0, device->geometry.totalSectors - 1);
  while (s->BufferSectors != 0 || !FatSearchDone(*s)) FatSearchStep(s);
  found.rangeBytes = (s->RangeEnd + 1) * int64_t(s->bytesPerSector);
  found.structures = int64_t(s->dirclus.size() + s->dirfrags.size());
  Lookups(s, found);
  DevClose(device);
  return true;
}

template <class Once>
void Run(benchmark::State& state, Once once) {
  if (!Bench().ok()) return state.SkipWithError("ZOVA_FATSCAN_IMAGE names no image");
  int64_t total = 0;
  Found found;
  for (auto _ : state) {
    if (!once(found)) return state.SkipWithError("the scan did not reach the end of the disk");
    total += found.rangeBytes;
  }
  state.SetBytesProcessed(total);
  state.counters["volumes"] = double(found.volumes);
  state.counters["found"] = double(found.structures);
  state.counters["reads_per_lookup"] = found.readsPerLookup;
}

void BM_FatScan(benchmark::State& state) {
  Run(state, [](Found& f) { return ScanOnce(MakeFatScanModule, f); });
}
void BM_ExfatScan(benchmark::State& state) {
  Run(state, [](Found& f) { return ScanOnce(MakeExfatScanModule, f); });
}
void BM_FatSearch(benchmark::State& state) { Run(state, SearchOnce); }

BENCHMARK(BM_FatScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ExfatScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FatSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace zova

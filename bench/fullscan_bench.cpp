// The full-scan loop's figures:
// - BM_FullScanJumping: the jumping scan over ZOVA_FULLSCAN_IMAGE (an
//   emulated disk, int 13h), 4 MiB blocks as "volumeseachblock=" has them
//   by default, one scanner that counts what it is handed; bytes/s of the
//   range. bench/compare-fullscan.sh times dd bs=1M on the same file.
// - BM_FullScanLinear: the same as a linear scan.
// - BM_FullScanSparse (only with ZOVA_FULLSCAN_SPARSE): one jumping scan of
//   a large sparse image; reports the resident set at the start, its peak,
//   the two scan buffers, and how far the resident set grew between the
//   first tenth of the run and its end (flat: near 0).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/mem.h"
#include "bench/bench_machine.h"
#include "device/device.h"
#include "scan/full_scan_loop.h"
#include "scan/scan_module.h"

namespace zova {
namespace {

constexpr uint32_t kBlockBytes = 4u << 20;  // the "volumeseachblock=" default
constexpr uint32_t kOverlapSectors = 8;

std::string EnvPath(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

int64_t StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == field) {
      int64_t kib = 0;
      status >> kib;
      return kib;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

// A scanner that only counts what it is handed.
class CountingModule : public ScanModuleBase {
 public:
  using ScanModuleBase::ScanModuleBase;
  bool ProcessBlock(const ScanBlock& block) override {
    bytes += block.valid;
    skippedBytes += block.skipped;
    return false;
  }
  int64_t bytes = 0;
  int64_t skippedBytes = 0;
};

class ScanBench {
 public:
  ScanBench() {
    image_ = EnvPath("ZOVA_FULLSCAN_IMAGE");
    sparse_ = EnvPath("ZOVA_FULLSCAN_SPARSE");
    if (image_.empty()) return;
    std::vector<std::string> words = {"zova", "--headless", "--disk", image_};
    if (!sparse_.empty()) words.insert(words.end(), {"--disk", sparse_});
    machine_ = std::make_unique<BenchMachine>(words);
  }
  bool ok() const { return machine_ && machine_->ok(); }
  bool HasSparse() const { return !sparse_.empty(); }

 private:
  std::string image_, sparse_;
  std::unique_ptr<BenchMachine> machine_;
};

ScanBench& Bench() {
  static ScanBench bench;
  return bench;
}

struct Run {
  int64_t bytes = 0;
  int64_t rangeBytes = 0;
  int64_t bufferBytes = 0;
  int64_t rssTenthKiB = 0;
  int64_t rssEndKiB = 0;
};

// One whole scan of the disk; the state lives in the device's link and goes
// with the device.
bool ScanDisk(uint8_t drive, bool linear, Run& run) {
  DeviceObject* device = BenchOpenBiosDisk(drive);
  if (!device) return false;
  DeviceScanState* s = DeviceScanStateCreate(device);
  s->run.rangeFirstSector = 0;
  s->run.rangeEndSector = ScanDeviceSectors(*s);
  s->run.rangeStartByte = 0;
  s->run.rangeEndByte = s->run.rangeEndSector * s->sectorBytes;
  s->run.blockSectors = kBlockBytes / s->sectorBytes;
  s->run.overlapSectors = kOverlapSectors;
  s->run.scanBufferSize = kBlockBytes + kOverlapSectors * s->sectorBytes;
  s->run.scanBuffer = static_cast<uint8_t*>(MemAllocPages(s->run.scanBufferSize));
  s->run.auxBufferSize = s->run.scanBufferSize;
  s->run.auxBuffer = static_cast<uint8_t*>(MemAlloc(s->run.auxBufferSize));
  FullScanStartGeometry(*s, linear);
  s->run.readEnabled = true;
  s->run.runState = ScanRunState::kRunning;
  auto* counter = static_cast<CountingModule*>(ScanModuleInit(std::make_unique<CountingModule>(*s, kScanKindRaw)));
  counter->active = true;
  s->modules.selectedModules = 1;
  const int64_t tenth = s->run.rangeEndSector / 10;
  while (s->run.runState == ScanRunState::kRunning) {
    FullScanStep(*s);
    if (run.rssTenthKiB == 0 && s->run.scannedSectors >= tenth) run.rssTenthKiB = StatusKiB("VmRSS:");
  }
  run.rssEndKiB = StatusKiB("VmRSS:");
  run.bytes = counter->bytes + counter->skippedBytes;
  run.rangeBytes = s->run.rangeEndByte;
  run.bufferBytes = int64_t(s->run.scanBufferSize) + s->run.auxBufferSize;
  DevClose(device);
  return run.bytes == run.rangeBytes;
}

void Passes(benchmark::State& state, bool linear) {
  if (!Bench().ok()) return state.SkipWithError("ZOVA_FULLSCAN_IMAGE names no image");
  int64_t total = 0;
  for (auto _ : state) {
    Run run;
    if (!ScanDisk(kBenchFirstDisk, linear, run)) return state.SkipWithError("the scan did not read the whole disk");
    total += run.bytes;
  }
  state.SetBytesProcessed(total);
}

void BM_FullScanJumping(benchmark::State& state) { Passes(state, false); }
void BM_FullScanLinear(benchmark::State& state) { Passes(state, true); }

void BM_FullScanSparse(benchmark::State& state) {
  if (!Bench().ok() || !Bench().HasSparse()) return state.SkipWithError("ZOVA_FULLSCAN_SPARSE names no image");
  const int64_t startKiB = StatusKiB("VmRSS:");
  Run run;
  for (auto _ : state) {
    if (!ScanDisk(kBenchFirstDisk + 1, false, run)) return state.SkipWithError("the scan did not read the disk");
    state.SetBytesProcessed(run.bytes);
  }
  state.counters["start_rss_MiB"] = double(startKiB) / 1024;
  state.counters["peak_rss_MiB"] = double(StatusKiB("VmHWM:")) / 1024;
  state.counters["buffers_MiB"] = double(run.bufferBytes) / (1 << 20);
  state.counters["growth_after_tenth_MiB"] = double(run.rssEndKiB - run.rssTenthKiB) / 1024;
}

BENCHMARK(BM_FullScanJumping)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FullScanLinear)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FullScanSparse)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace zova

// The NTFS scanner in the full scan: BM_NtfsScan runs the jumping scan with
// 4 MiB blocks over ZOVA_NTFSSCAN_IMAGE (an emulated disk holding NTFS
// volumes somewhere in other data) with the NTFS scanner alone, as the Full
// Scan window drives it; bytes/s of the range, and the fragments and
// volumes it found. BM_NtfsTraceManyFragments traces 10^6 one-record
// fragments given to the record hook (the cost must grow linearly).
// bench/compare-ntfs-scan.sh makes the image and times dd and TestDisk's
// deeper search of the same disk against it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/endian.h"
#include "bench/bench_machine.h"
#include "device/device.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/scan/ntfs_scan_module.h"
#include "fs/ntfs/scan/ntfs_scan_record.h"
#include "scan/full_scan_loop.h"

namespace zova {
namespace {

constexpr uint32_t kBlockBytes = 4u << 20;
constexpr uint32_t kOverlapBytes = 8 * 512;  // eight sectors of the bench disks

class NtfsBench {
 public:
  NtfsBench() {
    const char* image = std::getenv("ZOVA_NTFSSCAN_IMAGE");
    if (!image || !*image) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(image));
  }
  bool ok() const { return machine_ && machine_->ok(); }

 private:
  std::unique_ptr<BenchMachine> machine_;
};

NtfsBench& Bench() {
  static NtfsBench bench;
  return bench;
}

struct Found {
  int64_t rangeBytes = 0;
  int32_t fragments = 0;
  int32_t volumes = 0;
  int32_t mainResults = 0;
  int64_t mainStart = -1;  // byte position of the first main result
};

bool ScanOnce(Found& found) {
  DeviceObject* device = BenchOpenBiosDisk(kBenchFirstDisk);
  if (!device) return false;
  DeviceScanState* s = BenchScanStateOver(device, kBlockBytes, kOverlapBytes, false);
  auto* m = static_cast<NtfsScanModule*>(MakeNtfsScanModule(*s));
  m->active = true;
  s->modules.selectedModules = 1u << kNtfsScanKind;
  while (s->run.runState == ScanRunState::kRunning) FullScanStep(*s);
  m->EnsureCalculated(true, nullptr);
  found.rangeBytes = s->run.rangeEndByte;
  found.fragments = m->State()->table.Count();
  found.volumes = m->State()->volumes.Count();
  found.mainResults = 0;
  for (int32_t i = 0; i < m->resultCount; ++i) {
    if (m->resultItems[i].page != 0) continue;
    if (found.mainResults++ == 0) found.mainStart = m->resultItems[i].start;
  }
  const bool done = ScanStateRangeDone(*s);
  DevClose(device);
  return done;
}

void BM_NtfsScan(benchmark::State& state) {
  if (!Bench().ok()) return state.SkipWithError("ZOVA_NTFSSCAN_IMAGE names no image");
  int64_t total = 0;
  Found found;
  for (auto _ : state) {
    if (!ScanOnce(found)) return state.SkipWithError("the scan did not reach the end of the disk");
    total += found.rangeBytes;
  }
  state.SetBytesProcessed(total);
  state.counters["fragments"] = found.fragments;
  state.counters["volumes"] = found.volumes;
  state.counters["main"] = found.mainResults;
  // In MiB: the counters keep six digits.
  state.counters["startMiB"] = double(found.mainStart) / (1 << 20);
}

BENCHMARK(BM_NtfsScan)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One FILE record of a directory-less file with a resident $DATA,
// numbered n.
std::vector<uint8_t> FileRecord(uint32_t n) {
  std::vector<uint8_t> r(1024, 0);
  StoreLe32(r.data(), 0x454C4946);
  StoreLe16(r.data() + 4, 48);  // update sequence
  StoreLe16(r.data() + 6, 3);
  StoreLe16(r.data() + 16, 1);
  StoreLe16(r.data() + 20, 56);  // first attribute
  StoreLe16(r.data() + 22, 1);   // in use
  StoreLe32(r.data() + 24, 256);
  StoreLe32(r.data() + 28, 1024);
  StoreLe32(r.data() + 44, n);
  // $DATA, resident, 8 bytes.
  uint8_t* a = r.data() + 56;
  StoreLe32(a, 0x80);
  StoreLe32(a + 4, 32);
  StoreLe32(a + 16, 8);
  StoreLe16(a + 20, 24);
  StoreLe32(a + 32, 0xFFFFFFFF);
  const uint16_t usn = 1;
  StoreLe16(r.data() + 48, usn);
  for (int k = 0; k < 2; ++k) {
    StoreLe16(r.data() + 50 + 2 * k, LoadLe16(r.data() + 510 + 512 * k));
    StoreLe16(r.data() + 510 + 512 * k, usn);
  }
  return r;
}

void BM_NtfsTraceManyFragments(benchmark::State& state) {
  constexpr int64_t kSlot = 8192;
  constexpr uint32_t kRecords = 5;  // more than "ntfsrestrunlen=": a fragment, not a pseudo fragment
  const int64_t n = state.range(0);
  for (auto _ : state) {
    auto s = NtfsScanStateCreate();
    s->deviceBytes = (n + 2) * kSlot;
    s->rangeEndByte = s->deviceBytes;
    std::vector<uint8_t> block(kSlot, 0);
    for (int64_t i = 0; i < n; ++i) {
      // Numbers out of step from one slot to the next: each slot is a
      // fragment of its own.
      for (uint32_t k = 0; k < kRecords; ++k) {
        const std::vector<uint8_t> r = FileRecord(uint32_t(10 + 10 * i + k));
        std::memcpy(block.data() + 1024 * k, r.data(), r.size());
      }
      NtfsScanProcessRecord(*s, block.data(), uint32_t(block.size()), i * kSlot / 512, i * kSlot);
    }
    benchmark::DoNotOptimize(s->table.Count());
    state.counters["fragments"] = double(s->table.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_NtfsTraceManyFragments)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zova

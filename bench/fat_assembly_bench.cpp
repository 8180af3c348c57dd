// The cluster scan of the FAT virtual file-system assembly (every cluster
// of the data area read and judged as a possible directory) against a
// sequential read of the same data area in the same run: the volume an
// image named by ZOVA_FAT_ASM_IMAGE, opened as BIOS disk 80h, each pass with
// a fresh device object and reader. bench/compare-fat-assembly.sh makes a
// 4 GiB FAT32 image and prints the scan's MB/s as a ratio to the read's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "device/device.h"
#include "device/transfer.h"
#include "fs/fat/fat_found_dirs.h"
#include "fs/fat/fat_module.h"
#include "fs/fat/fat_reader_nav.h"

namespace zova {
namespace {

constexpr uint32_t kReadChunk = 1 << 20;

class AssemblyBench {
 public:
  AssemblyBench() {
    const char* image = std::getenv("ZOVA_FAT_ASM_IMAGE");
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
      found_ = fat.ProbeBootRecord(boot.data(), n, &params_, probe, kProbeSlotPrimary, n, 0, kDevOk);
    }
    DevClose(device);
  }
  bool ok() const { return found_; }

  // Bytes of the data area scanned; the directories found.
  int64_t Scan(int64_t& found) {
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return 0;
    int64_t bytes = 0;
    {
      FatReaderNav reader(device, params_);
      FatFoundDirTable table;
      table.scanPosition = 2;
      FatScanDirClusters(reader, table, [](uint64_t) { return false; });
      found = int64_t(table.Items().size());
      bytes = int64_t(reader.clusterCount) * reader.clusterSize;
    }
    DevClose(device);
    return bytes;
  }

  // The same data area read in order.
  int64_t Read() {
    DeviceObject* device = BenchOpenBiosDisk();
    if (!device) return 0;
    int64_t bytes = 0;
    {
      FatReaderNav reader(device, params_);
      const int64_t end = reader.dataPosition + int64_t(reader.clusterCount) * reader.clusterSize;
      std::vector<uint8_t> buffer(kReadChunk);
      for (int64_t at = reader.dataPosition; at < end; at += kReadChunk) {
        const uint32_t n = uint32_t(std::min<int64_t>(kReadChunk, end - at));
        if (DevReadWrite(*device, buffer.data(), n, at, nullptr, kIoNone, 0) != kDevOk) break;
        bytes += n;
      }
    }
    DevClose(device);
    return bytes;
  }

 private:
  std::unique_ptr<BenchMachine> machine_;
  FatParams params_;
  bool found_ = false;
};

AssemblyBench& Bench() {
  static AssemblyBench bench;
  return bench;
}

void BM_FatAssemblyClusterScan(benchmark::State& state) {
  if (!Bench().ok()) {
    state.SkipWithError("set ZOVA_FAT_ASM_IMAGE to a FAT32 image");
    return;
  }
  int64_t bytes = 0, found = 0;
  for (auto _ : state) bytes += Bench().Scan(found);
  state.SetBytesProcessed(bytes);
  state.counters["directories"] = double(found);
}
BENCHMARK(BM_FatAssemblyClusterScan)->Unit(benchmark::kMillisecond);

void BM_FatDataAreaRead(benchmark::State& state) {
  if (!Bench().ok()) {
    state.SkipWithError("set ZOVA_FAT_ASM_IMAGE to a FAT32 image");
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) bytes += Bench().Read();
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FatDataAreaRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zova

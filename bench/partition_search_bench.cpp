// The lost-partition search over an image file named by
// ZOVA_PART_SEARCH_IMAGE, read the way the program reads it: as an emulated
// disk through the BIOS back end and the device layer (cache, transfer
// engine), against a sequential read of the same disk through the same
// device reads in the same run; bench/compare-partition-search.sh makes the
// image and prints the ratios. FAT and NTFS boot records are probed by the
// test probes (the file-system modules register their own when they land).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "device/device.h"
#include "device/transfer.h"
#include "fs/fat/fat_facts.h"
#include "fs/ntfs/ntfs_facts.h"
#include "partition/device_part.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

constexpr uint32_t kSectorBytes = 512;

const char* ImagePath() { return std::getenv("ZOVA_PART_SEARCH_IMAGE"); }

// The machine with the image as its first hard disk.
class SearchBench {
 public:
  SearchBench() {
    if (!ImagePath()) return;
    machine_ = std::make_unique<BenchMachine>(BenchDiskWords(ImagePath()));
    if (!machine_->ok()) std::fprintf(stderr, "%s\n", machine_->error().c_str());
  }
  // A device object opened afresh, so that every pass starts cold.
  DeviceObject* Open() { return machine_ && machine_->ok() ? BenchOpenBiosDisk() : nullptr; }

 private:
  std::unique_ptr<BenchMachine> machine_;
};

SearchBench& Bench() {
  static SearchBench bench;
  return bench;
}

// The partition code's view of the device, counting what it reads.
class CountingPart : public DeviceObjectPart {
 public:
  using DeviceObjectPart::DeviceObjectPart;
  DevStatus ReadBytes(int64_t position, void* buffer, uint32_t count, DevIoFlags flags, int32_t changeSetId,
                      uint32_t* bytesDone) override {
    bytesRead += count;
    return DeviceObjectPart::ReadBytes(position, buffer, count, flags, changeSetId, bytesDone);
  }
  int64_t bytesRead = 0;
};

int64_t DeviceBytes(const DeviceObject& device) { return device.geometry.totalSectors * kSectorBytes; }

void BM_SequentialRead(benchmark::State& state) {
  int64_t size = 0;
  for (auto _ : state) {
    DeviceObject* device = Bench().Open();
    if (!device) return state.SkipWithError("set ZOVA_PART_SEARCH_IMAGE to an image file");
    CountingPart part(*device);
    const uint32_t chunk = part.TransferChunkBytes(kSectorBytes);
    std::vector<uint8_t> buffer(chunk);
    size = DeviceBytes(*device);
    // As the search reads: one guarded operation.
    part.RunGuarded([&] {
      for (int64_t p = 0; p < size; p += chunk)
        part.ReadBytes(p, buffer.data(), uint32_t(std::min<int64_t>(chunk, size - p)), kIoNone, 0, nullptr);
    });
    DevClose(device);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
  // The csv report wants the counters of every run.
  state.counters["read_MiB"] = double(size) / (1 << 20);
  state.counters["records"] = 0;
}

// level 2; with the gap scan when range(0) is 1. Bytes processed are the
// image's size, so MB/s compare with the sequential read.
void BM_PartitionSearch(benchmark::State& state) {
  test::FatProbe fat;
  test::NtfsProbe ntfs;
  const test::ScopedFsModule fatModule(kFsFat, &fat), ntfsModule(kFsNtfs, &ntfs);
  int64_t size = 0;
  int64_t read = 0;
  size_t found = 0;
  for (auto _ : state) {
    DeviceObject* device = Bench().Open();
    if (!device) return state.SkipWithError("set ZOVA_PART_SEARCH_IMAGE to an image file");
    {
      CountingPart part(*device);
      PartitionList* list = DevEnsurePartList(part);
      uint8_t abort = 0;
      PartListRebuild(*list, false, abort);
      list->model.requestedMode = kSearchExtended;
      PartListSearch(*list, kSearchExtended, state.range(0) != 0, abort);
      size = DeviceBytes(*device);
      read = part.bytesRead;
      found = list->model.records.size();
    }
    DevClose(device);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
  state.counters["read_MiB"] = double(read) / (1 << 20);
  state.counters["records"] = double(found);
}

BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PartitionSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zova

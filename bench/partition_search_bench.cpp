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

#include "base/dpmi.h"
#include "device/bios_backend.h"
#include "device/conv_buffers.h"
#include "device/device.h"
#include "device/transfer.h"
#include "host/machine.h"
#include "host/machine_options.h"
#include "partition/device_part.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

constexpr uint8_t kFirstDisk = 0x80;
constexpr uint32_t kSectorBytes = 512;

const char* ImagePath() { return std::getenv("ZOVA_PART_SEARCH_IMAGE"); }

// The machine with the image as its first hard disk.
class SearchBench {
 public:
  SearchBench() {
    if (!ImagePath()) return;
    const std::vector<std::string> words = {"zova", "--headless", "--disk", ImagePath()};
    std::vector<const char*> args;
    for (const std::string& w : words) args.push_back(w.c_str());
    MachineOptions options;
    std::string error;
    if (!ParseMachineOptions(int(args.size()), args.data(), options, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    machine_ = std::make_unique<Machine>(options);
    if (!machine_->attachDisks(error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      machine_.reset();
      return;
    }
    DpmiUnitInit();
    ConvBuffersCreate();
  }
  ~SearchBench() {
    if (machine_) ConvBuffersFree();
  }

  // A device object opened afresh, so that every pass starts cold.
  DeviceObject* Open() {
    if (!machine_) return nullptr;
    DeviceDescriptor d;
    if (!BiosGetExtParams(kFirstDisk, d.identification)) return nullptr;
    d.interface = DevInterface::Bios;
    d.accessMethod = DevAccessMethod::BiosExtended;
    d.backendUnit = kFirstDisk;
    d.isPhysicalDevice = 1;
    d.fixedMedia = 1;
    d.geometry.bytesPerSector = kSectorBytes;
    d.geometry.totalSectors = d.identification.totalSectors;
    return DevOpen(d);
  }

 private:
  std::unique_ptr<Machine> machine_;
};

SearchBench& Bench() {
  static SearchBench bench;
  return bench;
}

// The partition code's view of the device, counting what it reads.
class CountingPart : public DeviceObjectPart {
 public:
  using DeviceObjectPart::DeviceObjectPart;
  DevStatus ReadBytes(int64_t position, void* buffer, uint32_t count, uint32_t flags, int32_t changeSetId,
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
        part.ReadBytes(p, buffer.data(), uint32_t(std::min<int64_t>(chunk, size - p)), 0, 0, nullptr);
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

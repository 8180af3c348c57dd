// The lost-partition search over an image file named by
// ZOVA_PART_SEARCH_IMAGE, against a sequential read of the same image
// through the same device reads; bench/compare-partition-search.sh makes the
// image and prints the ratios. FAT and NTFS boot records are probed by the
// test probes (the file-system modules come later).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "partition/part_device.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

// An image file read with the C library: the search's reads at their
// positions, holes and all.
class FileDisk : public PartDevice {
 public:
  explicit FileDisk(const char* path) : file_(std::fopen(path, "rb")) {
    geometry_.bytesPerSector = 512;
    if (file_ && std::fseek(file_, 0, SEEK_END) == 0) size_ = std::ftell(file_);
    geometry_.totalSectors = size_ / 512;
    geometry_.heads = 255;
    geometry_.sectorsPerTrack = 63;
    geometry_.cylinders = geometry_.totalSectors / (255 * 63);
    descriptor_.fixedMedia = -1;
    descriptor_.geometry = geometry_;
  }
  ~FileDisk() override {
    PartListFree(*this);
    if (file_) std::fclose(file_);
  }
  DevStatus ReadBytes(int64_t position, void* buffer, uint32_t count, uint32_t, int32_t, uint32_t* done) override {
    bytesRead += count;
    size_t got = 0;
    if (file_ && std::fseek(file_, long(position), SEEK_SET) == 0) got = std::fread(buffer, 1, count, file_);
    if (got < count) std::memset(static_cast<uint8_t*>(buffer) + got, 0, count - got);
    if (done) *done = uint32_t(got);
    return got == count ? kDevOk : kDevErrInvalidSector;
  }
  DeviceDescriptor& Descriptor() override { return descriptor_; }
  DeviceGeometry& Geometry() override { return geometry_; }
  uint32_t TransferChunkBytes(uint32_t) override { return kChunk; }

  static constexpr uint32_t kChunk = 64 * 1024;
  bool ok() const { return file_ && size_ > 0; }
  int64_t size() const { return size_; }
  int64_t bytesRead = 0;

 private:
  std::FILE* file_;
  int64_t size_ = 0;
  DeviceGeometry geometry_;
  DeviceDescriptor descriptor_;
};

const char* ImagePath() { return std::getenv("ZOVA_PART_SEARCH_IMAGE"); }

void BM_SequentialRead(benchmark::State& state) {
  FileDisk disk(ImagePath() ? ImagePath() : "");
  if (!disk.ok()) return state.SkipWithError("set ZOVA_PART_SEARCH_IMAGE to an image file");
  std::vector<uint8_t> chunk(FileDisk::kChunk);
  for (auto _ : state)
    for (int64_t p = 0; p < disk.size(); p += FileDisk::kChunk)
      disk.ReadBytes(p, chunk.data(), FileDisk::kChunk, 0, 0, nullptr);
  state.SetBytesProcessed(int64_t(state.iterations()) * disk.size());
  // The csv report wants the counters of every run.
  state.counters["read_MiB"] = double(disk.size()) / (1 << 20);
  state.counters["records"] = 0;
}

// level 2; with the gap scan when range(0) is 1. Bytes processed are the
// image's size, so MB/s compare with the sequential read.
void BM_PartitionSearch(benchmark::State& state) {
  test::FatProbe fat;
  test::NtfsProbe ntfs;
  FsModuleRegister(kFsFat, &fat);
  FsModuleRegister(kFsNtfs, &ntfs);
  int64_t size = 0;
  int64_t read = 0;
  size_t found = 0;
  for (auto _ : state) {
    FileDisk disk(ImagePath() ? ImagePath() : "");
    if (!disk.ok()) return state.SkipWithError("set ZOVA_PART_SEARCH_IMAGE to an image file");
    PartitionList* list = DevEnsurePartList(disk);
    uint8_t abort = 0;
    PartListRebuild(*list, false, abort);
    list->model.requestedMode = kSearchExtended;
    PartListSearch(*list, kSearchExtended, state.range(0) != 0, abort);
    size = disk.size();
    read = disk.bytesRead;
    found = list->model.records.size();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
  state.counters["read_MiB"] = double(read) / (1 << 20);
  state.counters["records"] = double(found);
  FsModuleRegister(kFsFat, nullptr);
  FsModuleRegister(kFsNtfs, nullptr);
}

BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PartitionSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zova

// The disk editor's searches over an image file named by
// ZOVA_EDITOR_SEARCH_IMAGE, read the way the program reads it: as an
// emulated disk through the BIOS back end and the device layer, against a
// sequential read of the same disk through the same device reads in the
// same run; bench/compare-editor-search.sh makes the image and prints the
// ratios, next to grep over the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_machine.h"
#include "device/device.h"
#include "device/transfer.h"
#include "device/transfer_size.h"
#include "editor/file_ref_editor.h"
#include "editor/special_sectors.h"
#include "editor/string_search.h"
#include "fs/fat/editor/fat_special_sectors.h"
#include "fs/ntfs/editor/ntfs_special_sectors.h"

namespace zova {
namespace {

constexpr uint32_t kSectorBytes = 512;
// Not in the image: every byte is searched.
constexpr uint8_t kHexPattern[16] = {0x5A, 0x4F, 0x56, 0x41, 0x00, 0xFF, 0x13, 0x37,
                                     0xDE, 0xAD, 0xBE, 0xEF, 0x42, 0x24, 0x99, 0x66};
constexpr char kTextPattern[] = "zova-not-there-x";

const char* ImagePath() { return std::getenv("ZOVA_EDITOR_SEARCH_IMAGE"); }

// The machine with the image as its first hard disk, and the tests of the
// record kinds the special-sector walk looks for.
class SearchBench {
 public:
  SearchBench() {
    RegisterNtfsSpecialSectors();
    RegisterFatSpecialSectors();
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

int64_t DeviceBytes(const DeviceObject& device) { return device.geometry.totalSectors * kSectorBytes; }

void BM_SequentialRead(benchmark::State& state) {
  int64_t size = 0;
  for (auto _ : state) {
    DeviceObject* device = Bench().Open();
    if (!device) return state.SkipWithError("set ZOVA_EDITOR_SEARCH_IMAGE to an image file");
    const uint32_t chunk = DevTransferChunkBytes(*device, kSectorBytes);
    std::vector<uint8_t> buffer(chunk);
    size = DeviceBytes(*device);
    for (int64_t p = 0; p < size; p += chunk)
      DevReadWrite(*device, buffer.data(), uint32_t(std::min<int64_t>(chunk, size - p)), p, nullptr, kIoNone, 0);
    DevClose(device);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

// range(0): 0 the hex pattern, case sensitive; 1 the text pattern without
// regard to case.
void BM_StringSearch(benchmark::State& state) {
  int64_t size = 0;
  for (auto _ : state) {
    DeviceObject* device = Bench().Open();
    if (!device) return state.SkipWithError("set ZOVA_EDITOR_SEARCH_IMAGE to an image file");
    FileRef ref;
    FileRefClearInitDevice(ref, *device);
    SearchPattern p;
    p.fromCursor = false;
    p.caseSensitive = state.range(0) == 0;
    p.length = 16;
    std::memcpy(p.bytes, state.range(0) == 0 ? kHexPattern : reinterpret_cast<const uint8_t*>(kTextPattern), 16);
    int64_t at = 0;
    if (SearchStringEngine(ref, p, {}, at) == SearchResult::kFound) state.SkipWithError("the pattern is in the image");
    size = FileRefGetSize(ref, false);
    FileRefClose(ref);
    DevClose(device);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

// Every sector tested for an MFT or INDX record and a FAT directory.
void BM_SpecialSectors(benchmark::State& state) {
  int64_t size = 0;
  for (auto _ : state) {
    DeviceObject* device = Bench().Open();
    if (!device) return state.SkipWithError("set ZOVA_EDITOR_SEARCH_IMAGE to an image file");
    SectorOpenRequest request;
    SpecialSectorSearch s;
    s.device = device;
    s.kinds = KindBit(kSpecialMftRecord) | KindBit(kSpecialIndxRecord) | KindBit(kSpecialFatDirectory);
    s.request = &request;
    SpecialSectorWalk(s);
    if (s.found) state.SkipWithError("a special sector is in the image");
    size = DeviceBytes(*device);
    DevClose(device);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StringSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SpecialSectors)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace zova

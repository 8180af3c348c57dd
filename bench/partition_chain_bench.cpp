// Reading the partition tables of a disk whose extended partition holds a
// chain of range(0) EBRs, each with one logical disk of one sector, from a
// disk in memory: the table read and the display rows, which must grow
// with n log n in the number of records, not with its square.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "base/endian.h"
#include "partition/display_rows.h"
#include "partition/memory_disk.h"
#include "partition/rebuild.h"

namespace zova {
namespace {

constexpr uint32_t kSector = 512;
constexpr uint8_t kTypeLinux = 0x83;
constexpr uint8_t kTypeExtended = 0x05;
constexpr uint32_t kChainStart = 2;   // LBA of the first EBR
constexpr uint32_t kEbrSpacing = 2;   // an EBR and its logical disk
constexpr size_t kTableOffset = 446;
constexpr size_t kEntryBytes = 16;

void PutEntry(uint8_t* sector, int slot, uint8_t type, uint32_t start, uint32_t count) {
  uint8_t* e = sector + kTableOffset + kEntryBytes * size_t(slot);
  e[4] = type;
  StoreLe32(e + 8, start);
  StoreLe32(e + 12, count);
}

void PutSignature(uint8_t* sector) { StoreLe16(sector + 510, 0xAA55); }

std::vector<uint8_t> ChainDisk(uint32_t ebrs) {
  const uint32_t sectors = kChainStart + ebrs * kEbrSpacing;
  std::vector<uint8_t> bytes(size_t(sectors) * kSector, 0);
  PutEntry(bytes.data(), 0, kTypeExtended, kChainStart, sectors - kChainStart);
  PutSignature(bytes.data());
  for (uint32_t k = 0; k < ebrs; ++k) {
    uint8_t* ebr = bytes.data() + size_t(kChainStart + k * kEbrSpacing) * kSector;
    PutEntry(ebr, 0, kTypeLinux, 1, 1);
    if (k + 1 < ebrs) PutEntry(ebr, 1, kTypeExtended, (k + 1) * kEbrSpacing, kEbrSpacing);
    PutSignature(ebr);
  }
  return bytes;
}

void BM_EbrChainRead(benchmark::State& state) {
  const std::vector<uint8_t> bytes = ChainDisk(uint32_t(state.range(0)));
  size_t records = 0;
  for (auto _ : state) {
    test::MemoryDisk disk(bytes);
    PartitionList* list = DevEnsurePartList(disk);
    uint8_t abort = 0;
    PartListRebuild(*list, false, abort);
    PartBuildDisplayRows(list->model);
    records = list->model.records.size();
  }
  state.counters["records"] = double(records);
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_EbrChainRead)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace zova

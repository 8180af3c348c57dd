// The partition-table readers over a disk made of the input: MBR and EBR
// chains, GPT headers and entry arrays, Apple maps; then the extended search
// with the gap scan over the same disk, with boot-record probes of FAT and
// NTFS. Nothing may crash or loop, and the model must keep its invariants;
// the display rows and their texts are built from whatever was found.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fs/fat/fat_facts.h"
#include "fs/ntfs/ntfs_facts.h"
#include "partition/display_rows.h"
#include "partition/gpt_header.h"
#include "partition/mbr.h"
#include "partition/memory_disk.h"
#include "partition/rebuild.h"
#include "partition/row_text.h"
#include "partition/search.h"
#include "partition/test_probes.h"

namespace {

constexpr size_t kSector = 512;
constexpr size_t kMinSectors = 8;
constexpr size_t kMaxBytes = 1 << 20;
constexpr size_t kMaxSearchBytes = 64 << 10;  // the search probes every sector: keep its disks small

void CheckModel(const zova::PartitionModel& m) {
  const int32_t n = m.RecordCount();
  if (int32_t(m.treeOrder.size()) != n || (n > 0 && m.treeOrder[0] != 0)) std::abort();
  std::vector<bool> seen(size_t(n), false);
  for (int32_t i : m.treeOrder) {
    if (i < 0 || i >= n || seen[size_t(i)]) std::abort();
    seen[size_t(i)] = true;
  }
  for (const zova::PartitionRecord& r : m.records)
    if (r.entry.isTableEntry && r.entry.parent >= n) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxBytes) return 0;
  if (size >= zova::kMbrSectorBytes) {
    zova::MbrTableCheck(data, true, false);
    zova::MbrTableCheck(data, false, true);
    uint16_t heads = 0, sectors = 0;
    zova::MbrGuessGeometry(data, heads, sectors);
    std::vector<uint8_t> header(data, data + zova::kMbrSectorBytes);
    zova::GptHeaderCheck(header.data(), header.size(), 512, false, 1, int64_t(size / kSector));
  }
  std::vector<uint8_t> bytes(data, data + size);
  bytes.resize(std::max(kMinSectors, (size + kSector - 1) / kSector) * kSector, 0);
  const int sectors = int(bytes.size() / kSector);
  zova::test::MemoryDisk disk(std::move(bytes));
  zova::PartitionList* list = zova::DevEnsurePartList(disk);
  uint8_t abort = 0;
  zova::PartListRebuild(*list, false, abort);
  if (disk.reads > sectors + 64) std::abort();  // each EBR of a chain is read once
  zova::PartitionModel& m = list->model;
  CheckModel(m);
  static zova::test::FatProbe fat;
  static zova::test::NtfsProbe ntfs;
  zova::FsModuleRegister(zova::kFsFat, &fat);
  zova::FsModuleRegister(zova::kFsNtfs, &ntfs);
  if (size <= kMaxSearchBytes) {
    m.requestedMode = zova::kSearchExtended;
    zova::PartListSearch(*list, zova::kSearchExtended, true, abort);
    if (abort) std::abort();  // nothing here stops the search
    CheckModel(m);
  }
  m.showAllRows = 1;
  zova::PartBuildDisplayRows(m);
  char16_t row[512];
  for (int32_t i = 0; i < int32_t(m.rows.size()); ++i)
    if (zova::PartFormatRow(m, &m.rows[size_t(i)], i, true, 511, row) > 511) std::abort();
  return 0;
}

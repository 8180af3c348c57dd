/*
 * Turns a big-endian Apple partition map into records of the partition list. AppleMapRead takes
 * the block size from the descriptor in block 0, adds a record for the map itself from its first
 * entry, then passes the further entries to AddEntry in chunks. The model's sectorSize must be
 * settled before that, as block numbers become byte positions through it. IsApplePartitionMap is
 * the separate probe, which changes no model. Both report a cancelled read through abort.
 */
#include "partition/apple_map.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/bits.h"
#include "base/endian.h"
#include "device/geometry.h"
#include "partition/insert.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/part_types.h"

namespace zova {
namespace {

constexpr uint32_t kMinBlockBytes = 512;
constexpr uint32_t kMaxMapEntries = 65536;
constexpr size_t kDdrBlockSize = 2;
constexpr size_t kDdrBlockCount = 4;
constexpr size_t kMapBlocks = 4;
constexpr size_t kFirstBlock = 8;
constexpr size_t kBlockCount = 12;
constexpr size_t kName = 16;
constexpr size_t kType = 48;
constexpr size_t kTypeBytes = 32;
constexpr char kMapType[] = "Apple_partition_map";
constexpr uint64_t kMapChunkBytes = 1048576;

struct AppleType {
  const char* name;
  FsTypeCode fsClass;
};
// The map's own types; a file system's are its facts'.
constexpr AppleType kAppleTypes[] = {
    {"Apple_Free", kFsRaw},
    {"Windows_NTFS", kFsClassNtfsMbr},
    {"DOS_FAT_32", kFsClassFat16Mbr},
};

// The type field equals name with its NUL.
bool TypeIs(const uint8_t* entry, const char* name) {
  // Counting the NUL makes this a whole-name match: "Apple_Free" compares 11 bytes, so a longer
  // type that starts with it does not match.
  const size_t n = std::strlen(name) + 1;
  return n <= kTypeBytes && std::memcmp(entry + kType, name, n) == 0;
}

bool HasSignature(const uint8_t* block, char a, char b) { return block[0] == uint8_t(a) && block[1] == uint8_t(b); }

// The block size a driver descriptor gives, or 0.
uint32_t DescriptorBlockSize(const uint8_t* block0) {
  if (!HasSignature(block0, 'E', 'R')) return 0;
  const uint32_t size = LoadBe16(block0 + kDdrBlockSize);
  // Bytes 02 00 give 512; 03 E8 is 1000, no power of two, and gives 0, so callers keep the
  // device's own size.
  return size >= kMinBlockBytes && size <= kMaxSectorBytes && IsPowerOfTwo(size) ? size : 0;
}

// A failed read leaves zeros, which callers can parse as a block without signature or counts.
DevStatus ReadBlock(PartitionList& list, uint8_t* buffer, int32_t context, int64_t position) {
  const DevStatus s = PartReadWithProgress(*list.device, buffer, kAppleEntryBytes, context, nullptr, position);
  if (s != kDevOk) std::memset(buffer, 0, kAppleEntryBytes);
  return s;
}

// One entry of the map; false when no record could be added.
bool AddEntry(PartitionList& list, int32_t map, int32_t slot, const uint8_t* e, bool skipFree) {
  PartitionModel& m = list.model;
  const int64_t ss = m.sectorSize;
  bool isFree = false;
  const FsTypeCode fsClass = AppleTypeClass(e, isFree);
  // A skipped entry still returns true, since false would make AppleMapRead abort.
  if (isFree && skipFree) return true;
  const int64_t start = int64_t(LoadBe32(e + kFirstBlock)) * ss;
  const int64_t size = int64_t(LoadBe32(e + kBlockCount)) * ss;
  const int32_t index = PartInsertEntry(m, map, slot, false, 0, 0, fsClass, start, size);
  if (index < 0) return false;
  if (isFree) m.records[index].kind = kKindGap;
  return true;
}

}  // namespace

FsTypeCode AppleTypeClass(const uint8_t* entry, bool& isFree) {
  // Relies on Apple_Free staying first in kAppleTypes.
  isFree = TypeIs(entry, kAppleTypes[0].name);
  for (const AppleType& t : kAppleTypes)
    if (TypeIs(entry, t.name)) return t.fsClass;
  return FsTypeWhere([entry](const FsFacts& f) {
    return std::ranges::any_of(f.appleTypes, [entry](const char* name) { return TypeIs(entry, name); });
  });
}

int32_t AppleMapRecord(PartitionList& list, bool skipFree, CopyState state, const uint8_t* entry, int64_t length,
                       int64_t start) {
  PartitionModel& m = list.model;
  const int32_t index = PartAddFoundArgs(m, kKindAppleMap, 0, state, kCopyAbsent, start, length, 0);
  // The index may be that of a record of another kind, which is handed back unchanged.
  if (index < 0 || m.records[index].kind != kKindAppleMap) return index;
  PartitionRecord& r = m.records[index];
  if (!skipFree) {
    r.entry = PartTableEntry{};
    r.entry.isTableEntry = 1;
    r.entry.group = 0;
    r.entry.source = kSourceMbr;
  }
  r.table.tableState = state;
  std::memcpy(r.table.mapName, entry + kName, kAppleNameBytes);
  // With 512-byte blocks, a map of 63 blocks starting at byte 512 ends at 63 * 512 + 512 = 32768.
  r.table.mapEnd = int64_t(LoadBe32(entry + kBlockCount)) * m.sectorSize + start;
  return index;
}

int32_t AppleMapRead(PartitionList& list, bool skipFree, uint8_t& abort, int64_t v) {
  PartitionModel& m = list.model;
  const int32_t context = skipFree ? list.cdChangeSet : list.tableChangeSet;
  uint8_t block[kAppleEntryBytes];
  if (ReadBlock(list, block, context, 0) == kDevErrAborted) abort = 1;
  int64_t length = 0;
  if (const uint32_t size = DescriptorBlockSize(block)) {
    m.sectorSize = size;
    m.sectorCount = m.deviceSize / size;
    m.granule = PartGranule(size, m.sectorCount);
    // A count beyond the device says nothing of the map (xorriso writes
    // one there): the length is unknown.
    const int64_t blocks = LoadBe32(block + kDdrBlockCount);
    // The count covers the device from block 0, so the blocks before v are taken off: 1000 blocks
    // with v = 1 leave 999. Otherwise length stays 0.
    if (blocks > v && blocks <= m.sectorCount) length = blocks - v;
  }
  const int64_t ss = m.sectorSize;
  if (ReadBlock(list, block, context, v * ss) == kDevErrAborted) abort = 1;
  const int32_t map = AppleMapRecord(list, skipFree, kCopyValid, block, length * ss, v * ss);
  // After an abort the map's record has still been added, but its entries are left out.
  if (abort || map < 0) return map;

  uint64_t count = LoadBe32(block + kMapBlocks);
  if (count > kMaxMapEntries) {
    m.records[map].table.tableState = kCopyCorrected;
    count = kMaxMapEntries;
  }
  // The first entry describes the map itself and is already recorded, so the loop starts at slot
  // 1.
  if (count <= 1) return map;

  // Entries are read in chunks, so that a map claiming 65536 large blocks
  // never needs more than a chunk of memory.
  const uint64_t chunkBlocks = std::max<uint64_t>(1, kMapChunkBytes / uint64_t(ss));
  // With 512-byte blocks a chunk holds 2048 entries.
  std::vector<uint8_t> chunk(size_t(chunkBlocks * ss));
  for (uint64_t first = 1; first < count && !abort;) {
    const uint64_t blocks = std::min(chunkBlocks, count - first);
    uint32_t bytesRead = 0;
    const DevStatus s = PartReadWithProgress(*list.device, chunk.data(), uint32_t(blocks * ss), context, &bytesRead,
                                             (v + int64_t(first)) * ss);
    if (s == kDevErrAborted) abort = 1;
    // A short read still yields its complete blocks: 1300 bytes at 512 give 2 entries, and the
    // loop then ends because fewer came than were asked for.
    const uint64_t whole = std::min<uint64_t>(bytesRead / uint64_t(ss), blocks);
    for (uint64_t k = 0; k < whole; ++k)
      if (!AddEntry(list, map, int32_t(first + k), chunk.data() + k * ss, skipFree)) {
        abort = 1;
        return map;
      }
    if (whole < blocks) break;
    first += blocks;
  }
  return map;
}

bool IsApplePartitionMap(PartDevice& device, const uint8_t* buffer, uint32_t bytes, uint8_t& abort) {
  // A map of larger blocks than the device's sectors (hybrid CD images)
  // is found through the block size of its descriptor.
  uint32_t b = DescriptorBlockSize(buffer);
  if (b == 0) b = device.BlockSize();
  if (b < kMinBlockBytes) b = kMinBlockBytes;
  const uint8_t* block1 = buffer + b;
  std::vector<uint8_t> own;
  // Block 1 must lie wholly in the buffer: blocks of 2048 need 4096 bytes. With fewer it is read
  // from the device, unless abort is already set.
  if (bytes < 2 * b) {
    if (abort) return false;
    own.assign(b, 0);
    const DevStatus s = PartReadWithProgress(device, own.data(), b, 0, nullptr, b);
    if (s == kDevErrAborted) abort = 1;
    if (s != kDevOk) return false;
    block1 = own.data();
  }
  return HasSignature(block1, 'P', 'M') && TypeIs(block1, kMapType);
}

}  // namespace zova

/*
 * Reads a device's partition table into half-open sector ranges, without the partition model.
 * PartitionTableRanges tries the MBR first and turns to GptRanges when the MBR is unreadable,
 * unsigned or implausible, or when it holds a protective entry. GptRanges reads only the primary
 * header at sector 1 and accepts it and its entry array by their CRCs. A check that fails there
 * gives an empty list, never a partial one.
 */
#include "partition/table_ranges.h"

#include <cstring>

#include "base/crc.h"
#include "base/endian.h"
#include "device/device.h"
#include "device/transfer.h"
#include "partition/gpt_header.h"
#include "partition/mbr.h"

namespace zova {
namespace {

constexpr int kMbrSlots = 4;
constexpr uint8_t kProtectiveType = 0xEE;
constexpr char kGptSignature[] = "EFI PART";
constexpr size_t kGptSignatureBytes = 8;
constexpr size_t kGptEntryFirstLba = 32;
constexpr size_t kGptEntryLastLba = 40;
constexpr size_t kGptTypeGuidBytes = 16;
// More entries than any table has are a damaged header's.
constexpr uint64_t kMaxEntryArrayBytes = 1 << 20;

// The buffer is resized and zeroed first; a short read counts as failure even when the status is
// good.
bool ReadSectors(DeviceObject& device, std::vector<uint8_t>& buffer, int64_t sector, uint32_t count) {
  const uint32_t bps = device.geometry.bytesPerSector;
  buffer.assign(size_t(bps) * count, 0);
  uint32_t done = 0;
  return DevReadWriteSectors(device, buffer.data(), uint32_t(buffer.size()), sector, &done, nullptr, kIoNone, 0) ==
             kDevOk &&
         done == buffer.size();
}

// An all-zero type GUID marks an unused entry.
bool IsUsed(const uint8_t* entry) {
  for (size_t i = 0; i < kGptTypeGuidBytes; ++i)
    if (entry[i]) return true;
  return false;
}

std::vector<TableRange> GptRanges(DeviceObject& device) {
  std::vector<TableRange> out;
  const uint32_t bps = device.geometry.bytesPerSector;
  std::vector<uint8_t> header;
  if (!ReadSectors(device, header, 1, 1) || std::memcmp(header.data(), kGptSignature, kGptSignatureBytes) != 0)
    return out;
  const uint32_t headerSize = LoadLe32(header.data() + gpt_offset::kHeaderSize);
  // Bounds the size before it sets the length of the copy below, which must stay inside the one
  // sector read.
  if (headerSize < kGptHeaderBytes || headerSize > bps) return out;
  std::vector<uint8_t> check(header.begin(), header.begin() + headerSize);
  // The header CRC is defined with its own field zero, so a copy is changed and the stored value
  // stays readable.
  std::memset(check.data() + gpt_offset::kHeaderCrc, 0, 4);
  if (Crc32(check.data(), check.size()) != LoadLe32(header.data() + gpt_offset::kHeaderCrc)) return out;
  const GptHeaderFields h = GptHeaderRead(header.data());
  const uint64_t bytes = uint64_t(h.entryCount) * h.entrySize;
  if (h.entrySize < kGptEntryBytes || bytes == 0 || bytes > kMaxEntryArrayBytes) return out;
  std::vector<uint8_t> entries;
  // Rounds up to whole sectors: 128 entries of 128 bytes are 16384 bytes, 32 sectors of 512.
  if (!ReadSectors(device, entries, h.entryArrayLba, uint32_t((bytes + bps - 1) / bps)) ||
      Crc32(entries.data(), size_t(bytes)) != h.entryArrayCrc)
    return out;
  for (uint32_t i = 0; i < h.entryCount; ++i) {
    const uint8_t* e = entries.data() + size_t(i) * h.entrySize;
    const int64_t first = int64_t(LoadLe64(e + kGptEntryFirstLba)), last = int64_t(LoadLe64(e + kGptEntryLastLba));
    // The table stores an inclusive last sector: 2048 to 4095 becomes {2048, 4096}. Values with
    // the top bit set turn negative and drop out.
    if (IsUsed(e) && first > 0 && last >= first) out.push_back({first, last + 1});
  }
  return out;
}

}  // namespace

std::vector<TableRange> PartitionTableRanges(DeviceObject& device) {
  std::vector<TableRange> out;
  if (device.geometry.bytesPerSector < kMbrSectorBytes) return out;
  std::vector<uint8_t> mbr;
  // A GPT checks itself by its CRCs: it is read also behind a lost MBR.
  if (!ReadSectors(device, mbr, 0, 1) || !MbrHasSignature(mbr.data()) ||
      !MbrEntriesPlausible(mbr.data(), device.geometry.totalSectors))
    return GptRanges(device);
  for (int slot = 0; slot < kMbrSlots; ++slot) {
    const MbrEntry e = MbrEntryAt(mbr.data(), slot);
    // Ranges gathered from earlier slots are dropped, as the GPT then speaks for the whole device.
    if (e.type == kProtectiveType) return GptRanges(device);
    // An extended partition is listed as one range; its EBR chain is not followed.
    if (e.type != 0 && e.startLba != 0 && e.sectorCount != 0)
      out.push_back({int64_t(e.startLba), int64_t(e.startLba) + e.sectorCount});
  }
  return out;
}

// Only an exact start matches, not a sector inside a range. The pointer lasts as long as the
// vector is unchanged.
const TableRange* TableRangeAt(const std::vector<TableRange>& ranges, int64_t first) {
  for (const TableRange& r : ranges)
    if (r.first == first) return &r;
  return nullptr;
}

}  // namespace zova

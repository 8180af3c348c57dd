#include "partition/gpt_write.h"

#include <cstring>

#include "base/crc.h"
#include "base/endian.h"
#include "device/device_names.h"
#include "partition/edit_ask.h"
#include "partition/gpt_header.h"
#include "partition/guid.h"
#include "partition/mbr.h"
#include "partition/part_device.h"
#include "partition/part_read.h"
#include "partition/part_types.h"
#include "partition/table_write.h"

namespace zova {
namespace {

using namespace gpt_offset;

constexpr char kSignatureText[] = "EFI PART";
constexpr uint32_t kMaxEntryCount = 1024;
constexpr uint32_t kMaxEntrySize = 4096;
constexpr uint32_t kProtectiveLength = 0xFFFFFFFF;

bool HasSignature(const uint8_t* h) { return std::memcmp(h + kSignature, kSignatureText, 8) == 0; }

uint32_t HeaderCrc(std::vector<uint8_t>& h, uint32_t size) {
  StoreLe32(h.data() + kHeaderCrc, 0);
  return Crc32(h.data(), size);
}

// Revision 1.0 with the standard sizes: the only layout edits rewrite.
bool StandardLayout(const uint8_t* h) {
  return LoadLe32(h + kRevision) == kGptRevision1 && LoadLe32(h + kHeaderSize) == kGptHeaderBytes &&
         LoadLe32(h + kEntrySize) == kGptEntryBytes;
}

// A header "GPT Off" left behind: its CRC holds once the signature is back.
bool LooksLikeHeader(std::vector<uint8_t> h, int64_t lba) {
  if (!StandardLayout(h.data())) return false;
  if (HasSignature(h.data()) || int64_t(LoadLe64(h.data() + kOwnLba)) == lba) return true;
  std::memcpy(h.data() + kSignature, kSignatureText, 8);
  const uint32_t stored = LoadLe32(h.data() + kHeaderCrc);
  return HeaderCrc(h, kGptHeaderBytes) == stored;
}

int64_t HeaderLba(const PartitionList& list) {
  const PartitionModel& m = list.model;
  const int32_t g = PartGptRecord(m);
  if (g < 0) return 1;
  const PartTablePart& t = m.records[g].table;
  const int64_t last = list.device->TotalSectors() - 1;
  const bool primaryBad = t.tableState == kCopyAbsent || t.tableState == kCopyInvalid ||
                          (t.tableState == kCopyCorrected && CopyStateStrict(t.copyState));
  return t.headerLba[1] == last && primaryBad ? last : 1;
}

bool ReadHeaderSector(PartitionList& list, std::vector<uint8_t>& h, int64_t lba) {
  const uint32_t ss = list.model.sectorSize;
  DevStatus s = PartReadWithProgress(*list.device, h.data(), ss, list.tableChangeSet, nullptr, lba * ss);
  return s == kDevOk;
}

bool TrustedHeader(PartitionList& list, std::vector<uint8_t>& h, int64_t lba, const PartTablePart& t) {
  const uint32_t ss = list.model.sectorSize;
  if (!ReadHeaderSector(list, h, lba) || GptHeaderRead(h.data()).headerSize < kGptHeaderBytes ||
      GptHeaderRead(h.data()).headerSize > ss) {
    PartNoticeSector("Error reading sector %~I.", lba);
    return false;
  }
  const GptHeaderFields r = GptHeaderRead(h.data());
  if (r.entryArrayLba != t.entryArrayLba || r.entryCount != t.entryCount || r.entrySize != t.entrySize) {
    PartNoticeSector("Error reading sector %~I.", lba);
    return false;
  }
  if (!StandardLayout(h.data())) {
    PartAskText("Unsupported GPT version.", kPartError);
    return false;
  }
  std::memcpy(h.data() + kSignature, kSignatureText, 8);
  StoreLe64(h.data() + kOwnLba, uint64_t(lba));
  return true;
}

bool NewHeader(PartitionList& list, std::vector<uint8_t>& h, int64_t lba) {
  uint8_t guid[16] = {};
  if (ReadHeaderSector(list, h, lba)) {
    if (LooksLikeHeader(h, lba)) std::memcpy(guid, h.data() + kDiskGuid, 16);
  } else if (!PartContinueAfterReadError(lba)) {
    return false;
  }
  if (GuidIsZero(guid)) NewRandomGuid(guid);
  std::fill(h.begin(), h.end(), uint8_t(0));
  GptHeaderBuild(h.data(), list.model.sectorSize, lba, list.device->TotalSectors());
  std::memcpy(h.data() + kDiskGuid, guid, 16);
  return true;
}

uint32_t ArrayBytes(const std::vector<uint8_t>& h) { return GptHeaderEntryCount(h) * GptHeaderEntrySize(h); }

void SealHeader(std::vector<uint8_t>& h, const std::vector<uint8_t>& entries) {
  StoreLe32(h.data() + kEntryArrayCrc, Crc32(entries.data(), ArrayBytes(h)));
  StoreLe32(h.data() + kHeaderCrc, HeaderCrc(h, LoadLe32(h.data() + kHeaderSize)));
}

bool StoreCopy(PartitionList& list, std::vector<uint8_t>& h, uint16_t tag, const std::vector<uint8_t>& entries) {
  const int64_t ss = list.model.sectorSize;
  SealHeader(h, entries);
  return PartStoreBytes(list, h.data(), uint32_t(ss), tag, int64_t(LoadLe64(h.data() + kOwnLba)) * ss) &&
         PartStoreBytes(list, entries.data(), ArrayBytes(h), tag, int64_t(LoadLe64(h.data() + kEntryArrayLba)) * ss);
}

bool WriteProtectiveMbr(PartitionList& list, uint16_t tag) {
  uint8_t block[kMbrSectorBytes];
  if (!PartReadSector(list, block, 0)) return false;
  MbrSetSignature(block, false);
  MbrEntryPlace p;
  p.relativeStart = 1;
  p.length = kProtectiveLength;
  p.absoluteStart = 1;
  p.type = kMbrTypeGptProtective;
  if (!MbrPlaceEntry(list, block, 0, p, false, false)) return false;
  return PartWriteSector(list, block, tag, 0);
}

// A header sector that cannot be read is the user's to skip: the other
// copy may still be cleared.
bool ClearHeaderSignature(PartitionList& list, int64_t lba, uint16_t tag) {
  const uint32_t ss = list.model.sectorSize;
  std::vector<uint8_t> sector(ss);
  const DevStatus s = PartReadWithProgress(*list.device, sector.data(), ss, list.tableChangeSet, nullptr, lba * ss);
  if (s == kDevErrOverlayFull) {
    PartAskText("Buffer is full.", kPartError);
    return false;
  }
  if (s != kDevOk) return PartContinueAfterReadError(lba);
  if (!HasSignature(sector.data())) return true;
  std::memset(sector.data() + kSignature, 0, std::strlen(kSignatureText));
  return PartStoreBytes(list, sector.data(), ss, tag, lba * ss);
}

}  // namespace

int32_t PartGptRecord(const PartitionModel& m) {
  return m.RecordCount() > 1 && m.records[1].kind == kKindGpt ? 1 : -1;
}

bool PartIsGptStyle(const PartitionModel& m) { return m.style == kStyleGpt || m.style == kStyleHybrid; }

uint32_t GptHeaderEntryCount(const std::vector<uint8_t>& h) { return LoadLe32(h.data() + kEntryCount); }
uint32_t GptHeaderEntrySize(const std::vector<uint8_t>& h) { return LoadLe32(h.data() + kEntrySize); }

uint8_t* GptEntryAt(std::vector<uint8_t>& entries, const std::vector<uint8_t>& h, int32_t slot) {
  return entries.data() + size_t(slot) * GptHeaderEntrySize(h);
}

bool GptPrepareHeader(PartitionList& list, std::vector<uint8_t>& header) {
  const PartitionModel& m = list.model;
  header.assign(m.sectorSize, 0);
  if (m.sectorSize < kGptHeaderBytes) return false;
  const int64_t lba = HeaderLba(list);
  const int32_t g = PartGptRecord(m);
  if (PartIsGptStyle(m) && g >= 0 &&
      (CopyStateStrict(m.records[g].table.tableState) || CopyStateStrict(m.records[g].table.copyState)))
    return TrustedHeader(list, header, lba, m.records[g].table);
  return NewHeader(list, header, lba);
}

bool GptReadEntries(PartitionList& list, const std::vector<uint8_t>& header, bool forced,
                    std::vector<uint8_t>& entries) {
  const uint32_t count = GptHeaderEntryCount(header), size = GptHeaderEntrySize(header);
  if (count == 0 || count > kMaxEntryCount || size < kGptEntryBytes || size > kMaxEntrySize) {
    PartAskText("Unsupported GPT version.", kPartError);
    return false;
  }
  entries.assign(size_t(count) * size, 0);
  const PartitionModel& m = list.model;
  const int32_t g = PartGptRecord(m);
  if (!forced && !(PartIsGptStyle(m) && g >= 0 &&
                   (CopyStateValid(m.records[g].table.tableState) || CopyStateValid(m.records[g].table.copyState))))
    return true;
  const int64_t lba = int64_t(LoadLe64(header.data() + kEntryArrayLba));
  const DevStatus s = PartReadWithProgress(*list.device, entries.data(), uint32_t(entries.size()), list.tableChangeSet,
                                           nullptr, lba * m.sectorSize);
  if (s == kDevOk) return true;
  PartNoticeSector("Error reading sector %~I.", lba);
  return false;
}

int32_t GptFindEntrySlot(const std::vector<uint8_t>& header, const std::vector<uint8_t>& entries, uint8_t* guid) {
  const uint32_t count = GptHeaderEntryCount(header), size = GptHeaderEntrySize(header);
  auto type = [&](uint32_t i) { return entries.data() + size_t(i) * size; };
  int32_t slot = -1;
  if (!GuidIsZero(guid)) {
    for (uint32_t i = 0; i < count && slot < 0; ++i) {
      if (std::memcmp(type(i) + 16, guid, 16) != 0) continue;
      if (GuidIsZero(type(i))) {
        slot = int32_t(i);
      } else {
        std::memset(guid, 0, 16);
      }
      break;
    }
  }
  if (slot < 0) {
    for (int64_t i = int64_t(count) - 1; i >= 0; --i) {
      if (!GuidIsZero(type(uint32_t(i)))) continue;
      if (i == 0 || !GuidIsZero(type(uint32_t(i - 1)))) {
        slot = int32_t(i);
        break;
      }
    }
  }
  if (slot < 0) return -1;
  if (GuidIsZero(guid)) NewRandomGuid(guid);
  return slot;
}

void GptUsableRange(PartitionList& list, int64_t& first, int64_t& last) {
  first = last = 0;
  std::vector<uint8_t> h;
  if (!GptPrepareHeader(list, h)) return;
  first = int64_t(LoadLe64(h.data() + kFirstUsable));
  last = int64_t(LoadLe64(h.data() + kLastUsable));
}

bool GptWriteTables(PartitionList& list, std::vector<uint8_t>& header, uint16_t tag, std::vector<uint8_t>& entries) {
  if (!PartIsGptStyle(list.model) && !WriteProtectiveMbr(list, tag)) return false;
  if (entries.size() < ArrayBytes(header)) return false;
  if (!StoreCopy(list, header, tag, entries)) return false;
  const int64_t ss = list.model.sectorSize;
  const int64_t own = int64_t(LoadLe64(header.data() + kOwnLba));
  const int64_t other = int64_t(LoadLe64(header.data() + kAlternateLba));
  StoreLe64(header.data() + kOwnLba, uint64_t(other));
  StoreLe64(header.data() + kAlternateLba, uint64_t(own));
  const int64_t arraySectors = (int64_t(ArrayBytes(header)) + ss - 1) / ss;
  StoreLe64(header.data() + kEntryArrayLba, uint64_t(other < own ? other + 1 : other - arraySectors));
  return StoreCopy(list, header, tag, entries);
}

bool GptClearSignatures(PartitionList& list, uint16_t tag) {
  return ClearHeaderSignature(list, 1, tag) && ClearHeaderSignature(list, list.device->TotalSectors() - 1, tag);
}

}  // namespace zova

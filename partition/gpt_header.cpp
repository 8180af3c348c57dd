/*
 * Reads, judges and builds GUID partition table headers, with the disk size given in sectors.
 * GptHeaderCheck tests signature, size and CRC before it uses any position, then compares the
 * layout with the disk. Doubtful values lower the result to kCopyCorrected, and strict mode
 * refuses some of them outright. The entry array itself is not read here.
 */
#include "partition/gpt_header.h"

#include <cstring>

#include "base/crc.h"
#include "base/endian.h"

namespace zova {
namespace {

using namespace gpt_offset;

constexpr char kSignatureText[] = "EFI PART";
constexpr uint32_t kRevision1 = 0x00010000;
constexpr uint32_t kMaxEntrySize = 4096;
constexpr uint32_t kMaxEntries = 1024;
constexpr uint32_t kStandardArrayBytes = 16384;
using Wide = __int128;  // products of sector counts and sizes never overflow

}  // namespace

GptHeaderFields GptHeaderRead(const uint8_t* h) {
  GptHeaderFields f;
  f.headerSize = LoadLe32(h + kHeaderSize);
  f.ownLba = int64_t(LoadLe64(h + kOwnLba));
  f.alternateLba = int64_t(LoadLe64(h + kAlternateLba));
  f.firstUsable = int64_t(LoadLe64(h + kFirstUsable));
  f.lastUsable = int64_t(LoadLe64(h + kLastUsable));
  // Points into h, so it is valid only as long as those bytes.
  f.diskGuid = h + kDiskGuid;
  f.entryArrayLba = int64_t(LoadLe64(h + kEntryArrayLba));
  f.entryCount = LoadLe32(h + kEntryCount);
  f.entrySize = LoadLe32(h + kEntrySize);
  f.entryArrayCrc = LoadLe32(h + kEntryArrayCrc);
  return f;
}

CopyState GptHeaderCheck(uint8_t* h, size_t bytes, uint32_t ss, bool strict, int64_t expected, int64_t disk) {
  if (bytes < kGptHeaderBytes || std::memcmp(h + kSignature, kSignatureText, 8) != 0) return kCopyInvalid;
  bool flag = false;
  // A fault that only strict mode refuses; lenient mode marks the header.
  auto strictFault = [&] {
    // Marks the header before answering, so the call must stand last in each && condition;
    // otherwise a sound header would be marked too.
    flag = true;
    return strict;
  };
  GptHeaderFields f = GptHeaderRead(h);
  if (f.headerSize < kGptHeaderBytes || f.headerSize > ss || f.headerSize > bytes) return kCopyInvalid;

  const uint32_t stored = LoadLe32(h + kHeaderCrc);
  // The CRC is taken with its own field zeroed; the field is restored before the comparison, so a
  // refusal here leaves the bytes unchanged.
  StoreLe32(h + kHeaderCrc, 0);
  const uint32_t crc = Crc32(h, f.headerSize);
  StoreLe32(h + kHeaderCrc, stored);
  if (crc != stored) return kCopyInvalid;

  if (f.entrySize < kGptEntryBytes || f.entrySize > kMaxEntrySize) return kCopyInvalid;
  if (f.entrySize > kGptEntryBytes) flag = true;
  if (f.entryCount < 1 || f.entryCount > kMaxEntries) return kCopyInvalid;
  if (f.entryCount * kGptEntryBytes < kStandardArrayBytes) flag = true;
  if (f.entryArrayLba < 2 || f.entryArrayLba > disk - 2) return kCopyInvalid;

  const Wide arrayBytes = Wide(f.entryCount) * f.entrySize;
  const Wide arrayEnd = Wide(f.entryArrayLba) * ss + arrayBytes;
  if (arrayEnd > Wide(disk - 1) * ss && strictFault()) return kCopyInvalid;

  if (f.ownLba == 1) {
    if (f.entryArrayLba > 2) flag = true;
  } else if (f.ownLba == disk - 1) {
    if (arrayEnd < Wide(f.ownLba) * ss) flag = true;
  } else if (strictFault()) {
    return kCopyInvalid;
  }

  if (f.alternateLba == f.ownLba) flag = true;
  if (f.alternateLba != 1 && f.alternateLba != disk - 1 && strictFault()) return kCopyInvalid;

  if (f.firstUsable >= f.lastUsable) {
    if (strictFault()) return kCopyInvalid;
  } else {
    // At 512-byte sectors a 16384-byte array takes 32 sectors, so firstUsable must be at least 34
    // and, by the next test, lastUsable at most disk - 34.
    if (arrayBytes + Wide(2) * ss > Wide(f.firstUsable) * ss && strictFault()) return kCopyInvalid;
    if (arrayBytes + (Wide(f.lastUsable) + 1) * ss > Wide(disk - 1) * ss && strictFault()) return kCopyInvalid;
  }

  if (f.ownLba != expected) {
    if (strict) return kCopyInvalid;
    int64_t arrayLba = f.entryArrayLba;
    // The array moves by the same distance as the header: own 1, array 2 and expected 2049 give
    // array 2050. A shift that would make its position negative is refused.
    if (expected > f.ownLba) {
      arrayLba += expected - f.ownLba;
    } else {
      const Wide diff = Wide(f.ownLba) - expected;
      if (diff > arrayLba) return kCopyInvalid;
      arrayLba -= int64_t(diff);
    }
    // Patches the caller's bytes; the stored CRC remains that of the old values.
    StoreLe64(h + kEntryArrayLba, uint64_t(arrayLba));
    StoreLe64(h + kOwnLba, uint64_t(expected));
    flag = true;
  }
  return flag ? kCopyCorrected : kCopyValid;
}

void GptHeaderBuild(uint8_t* h, uint32_t ss, int64_t own, int64_t disk) {
  // With 1000 sectors of 512 bytes, own 999 is the backup: its array starts at 967 and its
  // alternate is 1.
  const bool primary = own <= 32 || 2 * own <= disk;
  const int64_t arraySectors = (kStandardArrayBytes + ss - 1) / ss;
  // Fills whole sectors, which gives 128 entries at 512 or 4096 bytes per sector.
  const uint32_t count = uint32_t(int64_t(ss) * arraySectors / kGptEntryBytes);
  // The CRCs and the disk GUID stay zero here; the header CRC has to be stored last, since it
  // covers the other fields.
  std::memset(h, 0, kGptHeaderBytes);
  std::memcpy(h + kSignature, kSignatureText, 8);
  StoreLe32(h + kRevision, kRevision1);
  StoreLe32(h + kHeaderSize, kGptHeaderBytes);
  StoreLe64(h + kOwnLba, uint64_t(own));
  StoreLe64(h + kAlternateLba, uint64_t(primary ? disk - 1 : 1));
  StoreLe64(h + kEntryArrayLba, uint64_t(primary ? own + 1 : own - arraySectors));
  StoreLe64(h + kFirstUsable, uint64_t(primary ? own + 1 + arraySectors : 2 + arraySectors));
  StoreLe64(h + kLastUsable, uint64_t(disk - 2 - arraySectors));
  StoreLe32(h + kEntryCount, count);
  StoreLe32(h + kEntrySize, kGptEntryBytes);
}

}  // namespace zova

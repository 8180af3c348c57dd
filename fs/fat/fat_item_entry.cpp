/*
 * Fetches a directory entry and derives listing values from it. FatReadEntryAt fills a record
 * through the reader, and FatEntryToListing works on such a record alone, without touching the
 * device. FAT and exFAT share this path: the record's exfat flag decides whether the additional
 * exFAT time bytes count or zeros take their place.
 */
#include "fs/fat/fat_item_entry.h"

#include <algorithm>

#include "base/datetime.h"
#include "base/endian.h"
#include "fs/fat/exfat_entry_set.h"
#include "fs/fat/fat_reader.h"

namespace zova {

namespace {

constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
constexpr int64_t kFileTimeUnitsPer10Ms = 100000;
constexpr int64_t kSecondsPerQuarterHour = 900;
constexpr uint8_t kUtcOffsetValid = 0x80;
constexpr uint8_t kUtcOffsetNegative = 0x40;
constexpr uint8_t kUtcOffsetBits = 0x7F;
constexpr int kFileTimeEpochYear = 1601;
// Read-only, hidden, system, directory and archive; the volume bit 08h is left out.
constexpr uint32_t kFatListedAttributes = 0x37;
// An exFAT set: file and stream entries, then the names.
constexpr int32_t kExfatSetHeadBytes = 64;

uint32_t DosAt(const uint8_t* entry, size_t offset) { return LoadLe32(entry + offset); }

}  // namespace

int64_t FatDosTimeToFileTime(uint32_t dosDateTime, uint8_t tenMs, uint8_t utcOffset) {
  if (dosDateTime == 0) return 0;
  DateTimeRec rec;
  DosDateTimeToDateTime(dosDateTime, &rec);
  int64_t seconds = DateTimeToSeconds(kFileTimeEpochYear, rec);
  if (seconds < 0) return 0;
  if (utcOffset & kUtcOffsetValid) {
    // A 7-bit two's complement count of quarter hours east of UTC.
    int32_t quarters = utcOffset & kUtcOffsetBits;
    // Sign extension from 7 bits: 84h gives 4 quarters, so 3600 seconds are subtracted; FCh gives
    // 124 - 128 = -4, so 3600 are added.
    if (quarters & kUtcOffsetNegative) quarters -= 0x80;
    seconds -= int64_t(quarters) * kSecondsPerQuarterHour;
  }
  return seconds * kFileTimeUnitsPerSecond + int64_t(tenMs) * kFileTimeUnitsPer10Ms;
}

uint32_t FatEntryNewestDate(const uint8_t* e) {
  uint32_t newest = std::max(DosAt(e, fat_entry::kCreateTime), DosAt(e, fat_entry::kWriteTime));
  // With the date in the high word and a time of 0, an access on the day of the last write never
  // beats that write's time; only a later day does.
  const uint32_t accessDate = uint32_t(LoadLe16(e + fat_entry::kAccessDate)) << 16;
  if (accessDate > newest) newest = accessDate;
  return newest;
}

FatListingFields FatEntryToListing(const FatEntryRecord& r) {
  const uint8_t* e = r.entry;
  FatListingFields f;
  f.attributes = e[fat_entry::kAttributes] & kFatListedAttributes;
  const bool exfat = r.exfat;
  f.modifiedDos = DosAt(e, fat_entry::kWriteTime);
  f.newestDos = FatEntryNewestDate(e);
  f.modified = FatDosTimeToFileTime(f.modifiedDos, exfat ? r.exfatTimes[0] : 0, exfat ? r.exfatTimes[2] : 0);
  f.created = FatDosTimeToFileTime(DosAt(e, fat_entry::kCreateTime), e[fat_entry::kCreateTenMs],
                                   exfat ? r.exfatTimes[1] : 0);
  const uint32_t access = uint32_t(LoadLe16(e + fat_entry::kAccessDate)) << 16 | (exfat ? r.lastAccessTime : 0);
  f.accessed = FatDosTimeToFileTime(access, 0, exfat ? r.exfatTimes[3] : 0);
  // The cap keeps a huge unsigned size from turning negative in the signed field.
  f.size = (f.attributes & kFatAttrDirectory) ? 0 : int64_t(std::min<uint64_t>(r.validSize, INT64_MAX));
  f.firstCluster = FatDirEntryFirstCluster(e);
  return f;
}

FsStatus FatReadEntryAt(FatReader& reader, const ExtentList& directory, int64_t offset, DevIoFlags flags,
                        FatEntryRecord& out) {
  uint8_t bytes[kExfatSetHeadBytes] = {};
  const int32_t want = reader.IsExfat() ? kExfatSetHeadBytes : int32_t(kFatDirEntryBytes);
  const FsRead r = reader.ReadListAt(directory, offset, want, bytes, ReadOptionsOfDevice(flags), 0);
  if (r.status != kFsOk) return r.status;
  // An exFAT read may stop between 32 and 64 bytes; the conversion then gets only the bytes that
  // were read.
  if (r.done < int32_t(kFatDirEntryBytes)) return kFsAtEnd;
  if (reader.IsExfat()) {
    // The head holds no name entries, so no long name is asked for.
    if (!ExfatEntrySetToFatEntry(std::span<const uint8_t>(bytes, size_t(r.done)), out, nullptr, nullptr))
      return kFsNotMapped;
    return kFsOk;
  }
  // Starting from a fresh record drops whatever the caller's held before; for a directory the size
  // field is not taken over.
  out = FatEntryRecord{};
  std::copy(bytes, bytes + kFatDirEntryBytes, out.entry);
  if (!(out.entry[fat_entry::kAttributes] & kFatAttrDirectory))
    out.validSize = out.allocatedSize = LoadLe32(out.entry + fat_entry::kSize);
  return kFsOk;
}

}  // namespace zova

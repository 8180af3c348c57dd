/*
 * Scores exFAT directory entries, walks whole directory buffers with those scores, and converts
 * entry sets into FAT-style records. The buffer walk calls the single-set check at each position
 * and steps over a whole set only when that set scored good. Conversion works in stages on one
 * record: the name field is filled first, then the file entry's times and attributes, then the
 * cluster and sizes from the following entry. The checks compare types with the in-use bit forced
 * on, so deleted entries go through the same code as live ones.
 */
#include "fs/fat/exfat_entry_set.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "fs/fat/fat_lfn.h"
#include "fs/fat/fat_names.h"

namespace zova {
namespace {

using namespace exfat_entry;

constexpr uint8_t kFatFormAttributes = 0x37;  // the DOS attribute bits exFAT shares
constexpr size_t kUtcOffsets = 3;

bool IsFileType(uint8_t type) { return type == kExfatTypeFile; }

// Expects a type from ExfatEntryType, with the in-use bit set. Bitmap, up-case and label entries
// are accepted only in strict mode.
bool IsSetEntryType(uint8_t type, bool strict) {
  if (type == kExfatTypeFile || type == kExfatTypeStream || type == kExfatTypeName) return true;
  return strict && (type == kExfatTypeBitmap || type == kExfatTypeUpcase || type == kExfatTypeLabel);
}

// A stream or name entry standing on its own: neutral unless it is in use
// without an in-use entry before it that it could belong to.
ExfatSetScore SecondaryScore(std::span<const uint8_t> b, size_t offset, uint8_t type) {
  const uint8_t* e = b.data() + offset;
  if (offset < kExfatEntryBytes || !ExfatEntryInUse(e)) return kExfatSetNeutral;
  const uint8_t* before = e - kExfatEntryBytes;
  if (!ExfatEntryInUse(before)) return kExfatSetBad;
  const uint8_t previous = ExfatEntryType(before);
  if (type == kExfatTypeStream) return previous == kExfatTypeFile ? kExfatSetNeutral : kExfatSetBad;
  return previous == kExfatTypeStream || previous == kExfatTypeName ? kExfatSetNeutral : kExfatSetBad;
}

// Good needs a valid count, matching in-use bits, the right types, a correct checksum and a first
// cluster in range. A set that runs past the buffer is neutral, unless the part in view already
// breaks a rule.
ExfatSetScore FileSetScore(std::span<const uint8_t> b, size_t offset, uint64_t highestCluster) {
  const uint8_t* file = b.data() + offset;
  const int secondaries = file[kSecondaryCount];
  if (secondaries < kExfatMinSecondaries || secondaries > kExfatMaxSecondaries) return kExfatSetBad;
  const size_t available = b.size() - offset;
  if (available < 2 * kExfatEntryBytes) return kExfatSetNeutral;
  const uint8_t* stream = file + kExfatEntryBytes;
  if (ExfatEntryType(stream) != kExfatTypeStream) return kExfatSetBad;
  for (int k = 1; k <= secondaries; ++k) {
    // The entry at index k ends at (k + 1) * 32. With four secondaries and 128 bytes available, k
    // = 4 needs 160, so the set stays undecided.
    if ((k + 1) * kExfatEntryBytes > available) return kExfatSetNeutral;
    const uint8_t* e = file + k * kExfatEntryBytes;
    if (ExfatEntryInUse(e) != ExfatEntryInUse(file)) return kExfatSetBad;
    if (k >= 2 && ExfatEntryType(e) != kExfatTypeName) return kExfatSetBad;
  }
  // This must follow the loop, which has shown that the whole set is in the buffer. The checksum
  // function clips to its span and would otherwise sum a shorter set without notice.
  if (ExfatEntrySetChecksum(b.subspan(offset), secondaries + 1) != LoadLe16(file + kSetChecksum)) return kExfatSetBad;
  // With no data there is no cluster to judge, so an empty file is neutral even though its
  // checksum matches.
  if (LoadLe64(stream + kDataLength) == 0) return kExfatSetNeutral;
  const uint32_t cluster = LoadLe32(stream + kFirstCluster);
  return cluster >= 2 && cluster <= highestCluster ? kExfatSetGood : kExfatSetBad;
}

void SetFatFormName(FatEntryRecord& out, bool inUse) {
  std::memset(out.entry, ' ', kFatShortNameBytes);
  // The underscore stands only until ExfatFillFromSecondary names an in-use record after its
  // cluster; a deleted record keeps its marker.
  out.entry[0] = inUse ? '_' : kFatNameDeleted;
}

}  // namespace

uint16_t ExfatEntrySetChecksum(std::span<const uint8_t> set, int entries) {
  const size_t bytes = std::min(set.size(), size_t(entries) * kExfatEntryBytes);
  uint16_t sum = 0;
  for (size_t i = 0; i < bytes; ++i) {
    // The stored checksum can't cover itself, so its two bytes in the first entry are skipped.
    if (i == kSetChecksum || i == kSetChecksum + 1) continue;
    const uint8_t b = i % kExfatEntryBytes == 0 ? uint8_t(set[i] | kExfatInUse) : set[i];
    // Rotates right by one bit, then adds the byte modulo 65536. A sum of 0x0003 becomes 0x8001
    // before the addition.
    sum = uint16_t(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + b);
  }
  return sum;
}

ExfatSetScore ExfatCheckEntrySet(std::span<const uint8_t> b, size_t offset, bool strict, uint64_t highestCluster) {
  if (offset + kExfatEntryBytes > b.size()) return kExfatSetNeutral;
  const uint8_t type = ExfatEntryType(b.data() + offset);
  if (!IsSetEntryType(type, strict)) return kExfatSetBad;
  if (type == kExfatTypeStream || type == kExfatTypeName) return SecondaryScore(b, offset, type);
  if (!IsFileType(type)) return kExfatSetNeutral;
  return FileSetScore(b, offset, highestCluster);
}

int ExfatCheckDirBuffer(std::span<const uint8_t> b, uint32_t period, bool strict, uint64_t highestCluster) {
  int good = 0, bad = 0;
  for (size_t at = 0; at + kExfatEntryBytes <= b.size();) {
    const uint8_t* e = b.data() + at;
    // Compares the raw byte, because ExfatEntryType sets the in-use bit and so can never return
    // the end type.
    if (e[0] == kExfatTypeEnd) break;
    if (period && at == period && !good && bad) break;  // a first period of nothing but bad entries
    const ExfatSetScore score = ExfatCheckEntrySet(b, at, strict, highestCluster);
    if (score == kExfatSetGood) {
      ++good;
      // A good score proves that the whole set lies in the buffer, so this step can't pass its
      // end.
      at += (size_t(e[kSecondaryCount]) + 1) * kExfatEntryBytes;
      continue;
    }
    if (score == kExfatSetBad && good && period) {
      if (at % period == 0) break;
      const size_t periodEnd = (at / period + 1) * period;
      // A file set may start before a boundary and run into foreign data. With period 512, a
      // three-entry set at 448 ends at 544; if the part up to 512 alone isn't bad, the walk stops
      // there without counting a bad entry.
      const size_t setEnd = at + (size_t(e[kSecondaryCount]) + 1) * kExfatEntryBytes;
      if (ExfatEntryType(e) == kExfatTypeFile && setEnd > periodEnd && periodEnd <= b.size() &&
          ExfatCheckEntrySet(b.first(periodEnd), at, strict, highestCluster) != kExfatSetBad)
        break;
    }
    if (score == kExfatSetBad) ++bad;
    // Neutral and bad sets advance by one entry, so their secondaries are then judged on their
    // own.
    at += kExfatEntryBytes;
  }
  if (!good) return bad ? 3 : 0;
  return bad ? 4 : 1;
}

void ExfatFillFromFileEntry(const uint8_t* file, FatEntryRecord& out) {
  SetFatFormName(out, ExfatEntryInUse(file));
  uint8_t* e = out.entry;
  e[fat_entry::kAttributes] = uint8_t(LoadLe16(file + kAttributes) & kFatFormAttributes);
  StoreLe32(e + fat_entry::kCreateTime, LoadLe32(file + kCreated));
  StoreLe32(e + fat_entry::kWriteTime, LoadLe32(file + kModified));
  const uint32_t accessed = LoadLe32(file + kAccessed);
  // The high half of the timestamp is the date and the low half the time. The FAT entry has room
  // only for the date, so the time goes into the record beside it.
  StoreLe16(e + fat_entry::kAccessDate, uint16_t(accessed >> 16));
  out.lastAccessTime = uint16_t(accessed);
  e[fat_entry::kCreateTenMs] = file[kCreate10ms];
  // Copies four adjacent bytes: the 10 ms part of the modification time and the three UTC offsets.
  std::memcpy(out.exfatTimes, file + kModified10ms, 1 + kUtcOffsets);
  out.exfat = true;
}

void ExfatFillFromSecondary(const uint8_t* s, FatEntryRecord& out) {
  const uint8_t type = ExfatEntryType(s);
  const uint32_t cluster = LoadLe32(s + kFirstCluster);
  // FAT keeps the cluster number in two halves: 0x12345 is stored as 0x0001 and 0x2345.
  StoreLe16(out.entry + fat_entry::kClusterHigh, uint16_t(cluster >> 16));
  StoreLe16(out.entry + fat_entry::kClusterLow, uint16_t(cluster));
  out.allocatedSize = LoadLe64(s + kDataLength);
  // Only a stream entry has a valid length of its own; for the other types the data length serves
  // as both.
  out.validSize = type == kExfatTypeStream ? LoadLe64(s + kValidDataLength) : out.allocatedSize;
  out.noFatChain = type == kExfatTypeStream && (s[kFlags] & kExfatNoFatChain);
  out.exfat = true;
  if (ExfatEntryInUse(s)) FatLostShortName(out.entry, cluster);
}

int ExfatSystemName(const uint8_t* entry, char16_t* out) {
  const uint8_t type = ExfatEntryType(entry);
  const char* name = type == kExfatTypeBitmap ? ((entry[kFlags] & kExfatSecondBitmap) ? "$Bitmap2" : "$Bitmap")
                     : type == kExfatTypeUpcase ? "$Upcase"
                                                : "";
  int n = 0;
  for (; name[n]; ++n) out[n] = char16_t(name[n]);
  out[n] = 0;
  return n;
}

int ExfatAppendNameEntry(const uint8_t* entry, char16_t* name, int length) {
  // The length test leaves index kFatLongNameMax free for the terminator written after the loop.
  for (int i = 0; i < kExfatNameUnitsPerEntry && length < kFatLongNameMax; ++i) {
    const char16_t u = char16_t(LoadLe16(entry + kName + 2 * i));
    if (!u) break;
    name[length++] = u;
  }
  name[length] = 0;
  return length;
}

int ExfatNameFromEntries(std::span<const uint8_t> entries, char16_t* out) {
  int length = 0;
  out[0] = 0;
  for (size_t at = 0; at + kExfatEntryBytes <= entries.size(); at += kExfatEntryBytes) {
    const uint8_t* e = entries.data() + at;
    if (ExfatEntryType(e) != kExfatTypeName) break;
    length = ExfatAppendNameEntry(e, out, length);
  }
  return length;
}

bool ExfatEntrySetToFatEntry(std::span<const uint8_t> set, FatEntryRecord& out, char16_t* name, int* nameLength) {
  if (set.size() < kExfatEntryBytes) return false;
  // Clears what an earlier conversion left, as callers may reuse the record.
  out = FatEntryRecord{};
  SetFatFormName(out, ExfatEntryInUse(set.data()));
  out.exfat = true;
  size_t at = 0;
  if (IsFileType(ExfatEntryType(set.data()))) {
    ExfatFillFromFileEntry(set.data(), out);
    at = kExfatEntryBytes;
  }
  int length = 0;
  if (at + kExfatEntryBytes <= set.size()) {
    const uint8_t* s = set.data() + at;
    const uint8_t type = ExfatEntryType(s);
    if (type == kExfatTypeStream || type == kExfatTypeBitmap || type == kExfatTypeUpcase) {
      ExfatFillFromSecondary(s, out);
      if (name) {
        length = ExfatSystemName(s, name);
        // ExfatSystemName gives no name for a stream, so its name comes from the entries after it.
        if (type == kExfatTypeStream) length = ExfatNameFromEntries(set.subspan(at + kExfatEntryBytes), name);
      }
    }
  }
  if (name && !length) name[0] = 0;
  if (nameLength) *nameLength = length;
  return true;
}

}  // namespace zova

#pragma once
// exFAT directory entry sets: their checks (by the directory code and the
// scanners), the set checksum, and their conversion into the FAT form that
// the rest of the FAT code handles.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fs/fat/fat_entry_record.h"

namespace zova {

constexpr size_t kExfatEntryBytes = 32;
constexpr uint8_t kExfatInUse = 0x80;
// Entry types with the in-use bit set; compare with ExfatEntryType.
constexpr uint8_t kExfatTypeEnd = 0x00;
constexpr uint8_t kExfatTypeBitmap = 0x81;
constexpr uint8_t kExfatTypeUpcase = 0x82;
constexpr uint8_t kExfatTypeLabel = 0x83;
constexpr uint8_t kExfatTypeFile = 0x85;
constexpr uint8_t kExfatTypeStream = 0xC0;
constexpr uint8_t kExfatTypeName = 0xC1;

constexpr int kExfatNameUnitsPerEntry = 15;
constexpr int kExfatMinSecondaries = 2;
constexpr int kExfatMaxSecondaries = 19;

namespace exfat_entry {
constexpr size_t kSecondaryCount = 1;  // file
constexpr size_t kSetChecksum = 2;
constexpr size_t kAttributes = 4;
constexpr size_t kCreated = 8;
constexpr size_t kModified = 12;
constexpr size_t kAccessed = 16;
constexpr size_t kCreate10ms = 20;
constexpr size_t kModified10ms = 21;  // then the three UTC offsets
constexpr size_t kFlags = 1;          // stream, bitmap
constexpr size_t kValidDataLength = 8;
constexpr size_t kFirstCluster = 20;
constexpr size_t kDataLength = 24;
constexpr size_t kName = 2;
constexpr size_t kLabelLength = 1;
constexpr size_t kLabel = 2;
}  // namespace exfat_entry

constexpr uint8_t kExfatNoFatChain = 0x02;  // stream GeneralSecondaryFlags
constexpr uint8_t kExfatSecondBitmap = 0x01;
constexpr int kExfatLabelMaxUnits = 11;

constexpr uint8_t ExfatEntryType(const uint8_t* entry) { return entry[0] | kExfatInUse; }
constexpr bool ExfatEntryInUse(const uint8_t* entry) { return entry[0] & kExfatInUse; }

enum ExfatSetScore : int { kExfatSetBad = -1, kExfatSetNeutral = 0, kExfatSetGood = 2 };

// The set checksum over `entries` whole entries, in-use bits taken as set
// so that deleted sets match their stored checksum.
uint16_t ExfatEntrySetChecksum(std::span<const uint8_t> set, int entries);

// Judges the set that starts at `offset` of buffer (the entries before it
// are looked at too); highestCluster is the highest cluster number.
ExfatSetScore ExfatCheckEntrySet(std::span<const uint8_t> buffer, size_t offset, bool strict,
                                 uint64_t highestCluster);

// Judges a buffer set by set: 0 nothing, 1 good, 3 bad, 4 mixed. period: a
// sector or cluster size at whose boundaries the data may stop (0 none).
int ExfatCheckDirBuffer(std::span<const uint8_t> buffer, uint32_t period, bool strict, uint64_t highestCluster);

// Conversion pieces, shared with the directory cursor.
void ExfatFillFromFileEntry(const uint8_t* file, FatEntryRecord& out);
void ExfatFillFromSecondary(const uint8_t* entry, FatEntryRecord& out);
// "$Bitmap", "$Bitmap2" or "$Upcase" for those entries (else 0 units);
// out holds 9 units.
int ExfatSystemName(const uint8_t* entry, char16_t* out);
// Appends a name entry's units (to its first NUL) while the name stays
// within kFatLongNameMax; returns the new length.
int ExfatAppendNameEntry(const uint8_t* entry, char16_t* name, int length);
// The names of the file-name entries at the start of `entries`, up to the
// first entry of another type; out holds kFatLongNameMax + 1 units.
int ExfatNameFromEntries(std::span<const uint8_t> entries, char16_t* out);

// The FAT form of the set (the file entry is optional); name, when given,
// receives the name (kFatLongNameMax + 1 units). False below one entry.
bool ExfatEntrySetToFatEntry(std::span<const uint8_t> set, FatEntryRecord& out, char16_t* name, int* nameLength);

}  // namespace zova

#pragma once
// One 32-byte FAT directory entry: its layout, its first cluster and deleted
// state, the long-name checksum of its 8.3 name, and the score that says how
// plausible it is. Every function reads the 32 bytes at `entry`.
#include <cstddef>
#include <cstdint>

namespace zova {

constexpr size_t kFatDirEntryBytes = 32;
constexpr size_t kFatShortNameBytes = 11;
constexpr size_t kFatShortBaseBytes = 8;

namespace fat_entry {
constexpr size_t kName = 0;
constexpr size_t kExtension = 8;
constexpr size_t kAttributes = 11;
constexpr size_t kCase = 12;
constexpr size_t kCreateTenMs = 13;
constexpr size_t kCreateTime = 14;  // time word, then the date word
constexpr size_t kAccessDate = 18;
constexpr size_t kClusterHigh = 20;
constexpr size_t kWriteTime = 22;  // time word, then the date word
constexpr size_t kClusterLow = 26;
constexpr size_t kSize = 28;
}  // namespace fat_entry

namespace fat_lfn {
constexpr size_t kSequence = 0;
constexpr size_t kChars1 = 1;  // 5 units
constexpr size_t kChecksum = 13;
constexpr size_t kChars2 = 14;  // 6 units
constexpr size_t kCluster = 26;
constexpr size_t kChars3 = 28;  // 2 units
constexpr int kCharsPerEntry = 13;
constexpr uint8_t kLastPart = 0x40;
constexpr uint8_t kNeverSet = 0x20;  // a valid sequence byte never has it
}  // namespace fat_lfn

constexpr uint8_t kFatAttrReadOnly = 0x01;
constexpr uint8_t kFatAttrHidden = 0x02;
constexpr uint8_t kFatAttrSystem = 0x04;
constexpr uint8_t kFatAttrVolume = 0x08;
constexpr uint8_t kFatAttrDirectory = 0x10;
constexpr uint8_t kFatAttrArchive = 0x20;
constexpr uint8_t kFatAttrLongName = 0x0F;
constexpr uint8_t kFatAttrReserved = 0xC0;

constexpr uint8_t kFatNameEnd = 0x00;
constexpr uint8_t kFatNameDeleted = 0xE5;
constexpr uint8_t kFatNameE5 = 0x05;  // stands for a real first byte E5h

// Case byte: base and extension were lower case before they were stored.
constexpr uint8_t kFatCaseLowerBase = 0x08;
constexpr uint8_t kFatCaseLowerExtension = 0x10;

// No long-name checksum carried from the entry before.
constexpr uint16_t kFatNoChecksum = 0xFFFF;

// Largest directory size a FAT directory entry may plausibly give.
constexpr uint32_t kFatMaxDirSize = 0x2800000;

enum FatEntryScore : int {
  kFatEntryInvalid = -1,
  kFatEntryNeutral = 0,  // long-name entries, labels, empty files, faults of deleted entries
  kFatEntryDoubtful = 1,
  kFatEntryGood = 2,
};

constexpr bool FatIsLongNameEntry(const uint8_t* entry) {
  return (entry[fat_entry::kAttributes] & kFatAttrLongName) == kFatAttrLongName;
}

uint32_t FatDirEntryFirstCluster(const uint8_t* entry);
bool FatDirEntryIsDeleted(const uint8_t* entry);

// The long-name checksum of the 11 name bytes. A non-zero substitute stands
// for a first byte E5h (a deleted entry), E5h itself counted as 05h.
uint8_t FatShortNameChecksum(const uint8_t* name, uint8_t substituteFirst);

// A long-name entry's checksum byte and the first character of its name part
// when that is ASCII, upper-cased (else 0); for other entries
// kFatNoChecksum and 0.
struct FatLfnInfo {
  uint16_t checksum = kFatNoChecksum;
  uint8_t firstChar = 0;
};
FatLfnInfo FatLfnEntryInfo(const uint8_t* entry);

// expectedChecksum comes from a long-name entry just before this one
// (kFatNoChecksum for none); substituteFirst is that entry's first character.
FatEntryScore FatCheckDirEntry(const uint8_t* entry, uint64_t highestCluster, uint16_t expectedChecksum,
                               uint8_t substituteFirst);

// Bytes that never appear in a displayed short name.
bool FatNameByteForbidden(uint8_t b);

}  // namespace zova

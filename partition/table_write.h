#pragma once
// Reading and storing partition table sectors for edits, and placing one
// entry into an MBR or EBR sector. Every store goes into the device's change
// overlay under the edit change set; nothing here writes the medium.
#include <cstdint>

#include "partition/model.h"

namespace zova {

// The tags that mark each kind of edit in the overlay.
namespace part_tag {
constexpr uint16_t kInsert = 0x201;
constexpr uint16_t kRemove = 0x202;
constexpr uint16_t kCreate = 0x203;
constexpr uint16_t kRestoreBoot = 0x204;
constexpr uint16_t kBootSignature = 0x206;
constexpr uint16_t kBootable = 0x207;
constexpr uint16_t kReplaceEntry = 0x208;
constexpr uint16_t kGptSwitch = 0x209;
constexpr uint16_t kBootCode = 0x20A;
}  // namespace part_tag

constexpr uint64_t kMbrLimit = uint64_t(1) << 32;  // sectors an MBR field can count
constexpr const char* kMbrLimitsText =
    "MBR supports up to 2TiB and up to 4~primary partitions or \n3~primary and 1~extended partition containing "
    "logical disks.";

// The 512-byte block at LBA × sector size. A failed read is reported and
// fails: an edit never rewrites a table from a sector it could not read.
bool PartReadSector(PartitionList& list, uint8_t* buffer, int64_t lba);
// Stores the first 512 bytes of the sector at an LBA; true only when all
// were stored (a full overlay and every other error are reported).
bool PartWriteSector(PartitionList& list, const uint8_t* buffer, uint16_t tag, int64_t lba);
// Stores count bytes at a byte position, reporting a failure with the
// sector given.
bool PartStoreBytes(PartitionList& list, const uint8_t* data, uint32_t count, uint16_t tag, int64_t position);

// Where an entry goes and what it says; starts and lengths in sectors.
struct MbrEntryPlace {
  int64_t relativeStart = 0;
  int64_t length = 0;
  int64_t absoluteStart = 0;
  int32_t type = 0;
  bool lbaType = false;  // an extended type becomes 0Fh where LBA addressing is needed
  int32_t slot = -1;     // -1: chosen here, keeping the entries in order
};
// report: show refusals; limits: add the MBR limits line to "no free entry".
bool MbrPlaceEntry(PartitionList& list, uint8_t* block, int64_t tableLba, const MbrEntryPlace& place, bool report,
                   bool limits);
void MbrClearBootFlags(uint8_t* block);
// The slot of the first 05h/0Fh entry, or -1 (also for an unsigned block).
int32_t MbrFindExtendedEntry(const uint8_t* block);
void MbrSetEntryStart(uint8_t* block, int slot, uint32_t relativeStart);
void MbrSetEntryLength(uint8_t* block, int slot, uint32_t length);
// All 16 bytes: a start and length left behind would still be listed, and
// counted as used, by other tools.
void MbrClearEntry(uint8_t* block, int slot);
void MbrSetSignature(uint8_t* block, bool on);

int64_t PartAlignmentSectors(const PartitionList& list);
int64_t PartMinPrimaryStart(const PartitionList& list);
// The LBA of the table sector of a logical disk starting at `start`.
int64_t PartEbrPosition(const PartitionList& list, int64_t lower, int64_t start);

}  // namespace zova

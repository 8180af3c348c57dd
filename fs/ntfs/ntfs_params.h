#pragma once
// The NTFS parameter record: one volume as the module, the partition list
// and the scanners describe it. Held inline in the module and saved and
// loaded as a blob of exactly its size. Sizes in bytes, positions byte
// positions on the device.
#include <cstdint>

namespace zova {

// Verdicts of a boot-sector or MFT test: 1, 2 and 4 are usable.
constexpr uint32_t kNtfsVerdictNone = 0;
constexpr uint32_t kNtfsVerdictValid = 1;
constexpr uint32_t kNtfsVerdictQuick = 2;  // structurally valid, quick test only
constexpr uint32_t kNtfsVerdictInvalid = 3;
constexpr uint32_t kNtfsVerdictDoubtful = 4;

// Which MFT copy is read.
constexpr uint32_t kNtfsUseMft = 0;
constexpr uint32_t kNtfsUseMftMirr = 1;
constexpr uint32_t kNtfsUseNeither = 2;

// The start of a volume known only from records found on the device.
constexpr int64_t kNtfsUnknownStart = -1;

constexpr int kNtfsMftFileNameUnits = 260;

struct NtfsParams {
  uint32_t bytesPerSector;
  uint32_t clusterSize;
  uint32_t mftRecordSize;
  uint32_t indexRecordSize;
  int64_t mftCluster;
  int64_t mftMirrCluster;
  int64_t startOffset;   // of the boot sector
  int64_t totalSectors;  // of the boot sector + 1, its backup included
  // The path of an MFT image file read instead of the volume's MFT; empty
  // when filled from a boot sector. Compared by SameParams.
  char16_t mftFileName[kNtfsMftFileNameUnits];
  uint32_t bootSource;       // verdict of the boot sector at the start
  uint32_t copySource;       // verdict of the backup boot sector at the end
  uint32_t mftSource;        // kNtfsUseMft, kNtfsUseMftMirr or kNtfsUseNeither
  uint32_t mftState;         // verdict of the first $MFT records; 0 not checked
  uint32_t mirrState;        // the same for $MFTMirr
  int64_t bootCopyPosition;  // of the backup boot sector the record came from; 0 otherwise
  int64_t knownSize;         // bytes per sector x sectors as the boot sector gives them
  int64_t sizeBound;         // the largest volume size a new size may take
  uint8_t fromOldSearch;     // set when the old search filled the record
};

static_assert(sizeof(NtfsParams) == 624, "the record is saved and loaded as a blob of 624 bytes");

constexpr bool NtfsVerdictUsable(uint32_t v) {
  return v == kNtfsVerdictValid || v == kNtfsVerdictQuick || v == kNtfsVerdictDoubtful;
}

}  // namespace zova

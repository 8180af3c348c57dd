#pragma once
// The parameter record of one FAT12/16/32 or exFAT volume. Its 160-byte
// layout is its identity: saved records are taken back only at that size,
// so the fields keep their offsets (checked below).
#include <cstddef>
#include <cstdint>

#include "partition/copy_state.h"

namespace zova {

constexpr uint32_t kFatType12 = 0;
constexpr uint32_t kFatType16 = 1;
constexpr uint32_t kFatType32 = 2;
constexpr uint32_t kFatTypeExfat = 3;

// FatUse: which FAT copy chains are read from, or how to choose one.
constexpr uint32_t kFatUseFirst = 0;
constexpr uint32_t kFatUseSecond = 1;
constexpr uint32_t kFatUseNone = 2;
constexpr uint32_t kFatUseTestAndSelect = 3;
constexpr uint32_t kFatUseAutoSelect = 4;

// Cluster counts that decide the FAT width.
constexpr uint32_t kFat12MaxClusters = 4084;
constexpr uint32_t kFat16MaxClusters = 65524;

// The test results of one FAT copy, byte counts within the table.
struct FatTableTestStats {
  uint32_t goodBytes = 0;
  uint32_t badBytes = 0;
  uint32_t emptyBytes = 0;
  uint32_t bestRunStart = 0;
  uint32_t bestRunEnd = 0;
  uint32_t badInBestRun = 0;
  uint32_t changeSequence = 0;  // of the device at the test (first record only); -1 stale
};

struct FatParams {
  int64_t volumeStart = 0;  // device byte position of the first sector
  uint32_t fatType = kFatType12;
  uint32_t bytesPerSector = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t reservedSectors = 0;  // exFAT: FatOffset
  uint32_t fatCount = 0;         // 0 when the FAT size is implausible
  uint32_t sectorsPerFat = 0;
  uint32_t rootCluster = 0;  // FAT32 and exFAT
  uint32_t rootEntries = 0;  // FAT12/16
  int64_t totalSectors = 0;
  uint32_t fatUse = kFatUseFirst;
  uint32_t fatCheckBadSectors = 0;
  uint32_t dataStartSector = 0;  // 0 when it cannot be computed
  uint32_t clusterCount = 0;     // 0 when it cannot be computed
  CopyState primaryVerdict = kCopyAbsent;
  CopyState backupVerdict = kCopyAbsent;
  int64_t backupPosition = 0;  // 0 none
  int64_t minSizeBytes = 0;
  int64_t maxSizeBytes = 0;
  uint32_t volumeInfoWord = 0;
  FatTableTestStats fatStats[2];
  uint8_t reserved[4] = {};
};

// bytesPerSector × sectors, saturated at the largest byte count.
constexpr int64_t FatSectorsToBytes(uint32_t bytesPerSector, uint64_t sectors) {
  constexpr uint64_t kMax = uint64_t(INT64_MAX);
  if (bytesPerSector && sectors > kMax / bytesPerSector) return INT64_MAX;
  return int64_t(sectors * bytesPerSector);
}

constexpr uint32_t kFatParamsBytes = 160;
static_assert(sizeof(FatParams) == kFatParamsBytes);
static_assert(offsetof(FatParams, totalSectors) == 40);
static_assert(offsetof(FatParams, backupPosition) == 72);
static_assert(offsetof(FatParams, volumeInfoWord) == 96);
static_assert(offsetof(FatParams, fatStats) == 100);
static_assert(offsetof(FatParams, reserved) == 156);

}  // namespace zova

#pragma once
// The exFAT scanner of the full scan (kind 3). Every 512-byte unit of the
// blocks it is handed is looked at twice: for an exFAT boot sector (main or
// backup copy), which becomes a candidate volume at once, and for exFAT
// directory entries, which are kept with the clusters their entry sets
// point to. Candidates are the results "ExFAT" and a number on the three
// result pages; the collection is saved as the "[exfatscan]" log section.
#include <cstdint>
#include <vector>

#include "fs/fat/fat_found_volumes.h"
#include "partition/copy_state.h"
#include "scan/scan_module.h"
#include "scan/scan_table.h"

namespace zova {

constexpr int32_t kExfatScanFsType = 3;
constexpr int32_t kExfatScanMaxVolumes = 1048576;
constexpr int32_t kExfatScanVolumeStep = 512;
constexpr int32_t kExfatScanUnitStep = 4096;
constexpr uint32_t kExfatScanUnitBytes = 512;
// While there are at most this many candidates they all go on the main page.
constexpr int32_t kExfatFewCandidates = 4;

// The geometry a boot sector gives; its bytes in field order are the order
// of candidates after the heap position.
struct ExfatScanKey {
  int64_t heapPosition = 0;  // device byte position of cluster 2
  uint32_t clusterSize = 0;
  uint32_t bytesPerSector = 0;  // 0: known from directories only
  int64_t volumeLength = 0;
  uint32_t fatOffset = 0, fatLength = 0, heapOffset = 0, clusterCount = 0, rootCluster = 0;
  uint8_t fatCount = 0;
  bool operator==(const ExfatScanKey&) const = default;
};
// -1, 0 or 1.
int ExfatScanKeyCompare(const ExfatScanKey& a, const ExfatScanKey& b);

struct ExfatScanVolume {
  ExfatScanKey key;
  uint16_t volumeFlags = 0;
  CopyState mainState = kCopyAbsent;
  CopyState backupState = kCopyAbsent;
  bool changed = false;
  bool operator==(const ExfatScanVolume&) const = default;
};

struct ExfatScanDirUnit {
  int64_t position = 0;
  std::vector<KeyRec> references;  // sorted, unique: {FirstCluster - 2, bit 31 deleted, -1}
  uint32_t highestCluster = 0;     // largest FirstCluster - 2 of the sets starting here
  uint16_t countedEntries = 0;
  uint8_t sizeBound = 0;  // log2 of a cluster-size bound, 0 unknown
  bool startsWithPrimary = false;
  bool mixed = false;
  bool spare = false;
};

class ExfatScanModule : public ScanModuleBase, public ExfatFoundVolumes {
 public:
  explicit ExfatScanModule(DeviceScanState& state);

  int64_t MemoryUsage(bool quick) override;
  int32_t GetName(char16_t* buffer, int32_t capacity) const override;
  int32_t FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer, int32_t capacity) const override;
  int32_t FormatProgress(int32_t item, uint32_t flags, char16_t* buffer, int32_t capacity) const override;
  void CalculateResults() override;
  int32_t InitResults() override;
  bool ProcessBlock(uint32_t valid, uint32_t skipped, int64_t bufferSector, int64_t runStart, bool flag) override;
  void EnsureCalculated(bool complete, Progress* progress) override;
  int64_t FoundCount() override;
  bool SaveSection(uint16_t handle) override;
  bool LoadSection(char* line, int32_t context) override;
  bool FoundExfatVolume(int32_t n, ExfatFoundVolume& out) override;

  // Recognition, also for the tests: a boot sector at device byte position
  // p, and a directory unit with valid bytes from the unit on.
  void RecordBootSector(const uint8_t* boot, CopyState verdict, int64_t p);
  void RecordDirUnit(const uint8_t* unit, uint32_t valid, int64_t p, bool mixed);
  // The candidate with this heap position and cluster size, -1 none.
  int32_t FindVolume(int64_t heapPosition, uint32_t clusterSize) const;
  // Rebuilds the sorted index (after a log was read).
  void SortVolumes();

  std::vector<ExfatScanVolume> volumes;
  std::vector<int32_t> sorted;  // volume numbers in key order
  std::vector<ExfatScanDirUnit> units;  // position order, unique
  int32_t publishedCount = 0;
  bool changedFlag = false;
  bool manyCandidates = false;

 private:
  int32_t LowerBound(const ExfatScanKey& key) const;
  void Insert(int32_t slot, const ExfatScanKey& key, uint16_t flags, CopyState main, CopyState backup);
  void Publish(int32_t n);
  bool ShadowOfConfirmed(const ExfatScanVolume& v) const;
};

ScanModuleBase* MakeExfatScanModule(DeviceScanState& state);
bool IsExfatScanSection(const char* line);

}  // namespace zova

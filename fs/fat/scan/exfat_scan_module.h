#pragma once
// The exFAT scanner of the full scan (kind 3). Every 512-byte unit of the
// blocks it is handed is looked at twice: for an exFAT boot sector (main or
// backup copy), which becomes a candidate volume at once, and for exFAT
// directory entries, which are kept with the clusters their entry sets
// point to. Candidates are the results "ExFAT" and a number on the three
// result pages; the collection is saved as the "[exfatscan]" log section.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "fs/fat/fat_found_volumes.h"
#include "partition/copy_state.h"
#include "partition/table_ranges.h"
#include "scan/fs_fragment_analysis.h"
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
// Work units of the calculation per idle call.
constexpr int64_t kExfatScanCalcSlice = 64;
// The cluster sizes one unit is tried with, at most.
constexpr int32_t kExfatScanSizes = 17;
// A summary of this many confirmed links from at least one unit group puts
// its candidate on the main page.
constexpr int32_t kExfatMainLinks = 10;
// Starts of allocation tables kept at most (a table starts with the media
// entry F8h and an end mark; junk rarely does).
constexpr int32_t kExfatScanMaxFatHeads = 65536;

// Item fields of a directory unit (ItemField codes).
constexpr int32_t kExfatFieldHighestCluster = 7;
constexpr int32_t kExfatFieldReferences = 8;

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

// What the volume calculation found for a candidate: the figures of the
// fragment candidate (a key of the scan table) that produced or confirmed it.
struct ExfatScanSummary {
  int64_t reach = 0;         // highest cluster index from cluster 2 the directories reach
  int64_t maximalReach = 0;
  int32_t objectCount = 0;   // counted entries of the agreeing units
  int32_t hits = 0;          // references the heap position puts on found structures
  int32_t secondHits = 0;    // of them, references to live entries
  int32_t references = 0;    // references considered
  int32_t secondReferences = 0;
  int32_t linkCount = 0;     // references confirmed
  uint16_t hitRatio = kScanQualityNone;  // per mille; 1001 none
  uint16_t secondRatio = 0;
  uint16_t combinedRatio = 0;
  uint8_t groupCount = 0;    // unit groups counted as best members
  bool operator==(const ExfatScanSummary&) const = default;
};

struct ExfatScanVolume {
  ExfatScanKey key;
  uint16_t volumeFlags = 0;
  CopyState mainState = kCopyAbsent;
  CopyState backupState = kCopyAbsent;
  ExfatScanSummary summary;
  int32_t fragment = 0;  // 1 + the scan table's candidate key; 0 none
  // Without a boot sector: the root directory's cluster, when the system
  // structures it names placed the heap (not kept in a log); 0 none.
  uint32_t systemRoot = 0;
  int64_t systemClusters = 0;  // the heap's clusters its bitmap covers at the least
  bool changed = false;
  bool operator==(const ExfatScanVolume&) const = default;
};

struct ExfatScanDirUnit {
  int64_t position = 0;
  // Sorted, unique: {FirstCluster - 2, bit 31 deleted, -1} for a folder;
  // {FirstCluster - 2, valid length | bit 31 deleted, extension entry} for a
  // file whose extension is a raw type's.
  std::vector<KeyRec> references;
  uint32_t highestCluster = 0;     // largest FirstCluster - 2 of the sets starting here
  uint16_t countedEntries = 0;
  uint8_t sizeBound = 0;  // log2 of a cluster-size bound, 0 unknown
  bool startsWithPrimary = false;
  bool mixed = false;
  bool spare = false;
  bool holdsBitmap = false;  // an Allocation Bitmap entry: the root directory's
  uint64_t bitmapBytes = 0;  // the first such bitmap's length (not kept in a log)
  bool rootRead = false;     // its system structures were looked for
};

// What a calculation keeps between its steps.
struct ExfatScanCalc {
  FsFragmentAnalysisParams params;
  FsFragmentAnalysisPtr analysis{nullptr, FsFragmentContextDelete};
  bool full = false;  // a full recalculation: unconfirmed results are retired
  int32_t unitsAtStart = 0;
  uint32_t fixedClusterSize = 0;  // a single-volume recalculation
  std::array<uint32_t, kExfatScanSizes> sizes = {};
  std::vector<std::pair<int32_t, int32_t>> work;  // {rank, group}
  size_t position = 0;
  size_t sizePosition = 0;
  // Positions of the units a directory cluster can begin with.
  std::vector<int64_t> heads;
  std::vector<int64_t> keyReach;  // by table key: the reach found for it, -1 none
};

// The cluster sizes a unit with this size bound (log2 of bytes, 0 unknown)
// is tried with, largest first for a bound; 0-terminated when shorter.
std::array<uint32_t, kExfatScanSizes> ExfatClusterSizeList(uint8_t bound);

class ExfatScanModule : public ScanModuleBase, public ExfatFoundVolumes, public FatFoundDirSource {
 public:
  explicit ExfatScanModule(DeviceScanState& state);
  ~ExfatScanModule() override;

  int64_t MemoryUsage(bool quick) override;
  int32_t GetName(char16_t* buffer, int32_t capacity) const override;
  int32_t FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer, int32_t capacity) const override;
  int32_t FormatProgress(int32_t item, uint32_t flags, char16_t* buffer, int32_t capacity) const override;
  void CalculateResults() override;
  int32_t InitResults() override;
  bool HandleCommand(int32_t context, int32_t command, bool flag) override;
  bool ProcessBlock(const ScanBlock& block) override;
  // A calculation step reads the device.
  BlockExamination NextBlockExamination() const override {
    return busy_ ? BlockExamination::kLoopThread : BlockExamination::kSideBySide;
  }
  void EnsureCalculated(bool complete, Progress* progress) override;
  int64_t FoundCount() override;
  bool SaveSection(uint16_t handle) override;
  bool LoadSection(char* line, int32_t context) override;
  // The first candidate whose cluster heap begins at key, or -1.
  int32_t FindItemByKey(int64_t key) override;
  bool GetResultLink(int32_t item, int64_t key, int32_t value, bool include, ScanLinkRecord& link) override;
  int64_t ItemField(const ScanTable& table, int32_t entry, int32_t code) override;
  using ScanModuleBase::ItemField;
  bool FoundExfatVolume(int32_t n, ExfatFoundVolume& out) override;
  // The directory units; exFAT names no parent.
  void FoundDirs(int64_t first, int64_t end, const std::function<void(const FatFoundDirRecord&)>& take) const override;

  // Recognition, also for the tests: a boot sector at device byte position
  // p, and a directory unit with valid bytes from the unit on.
  void RecordBootSector(const uint8_t* boot, CopyState verdict, int64_t p);
  void RecordDirUnit(const uint8_t* unit, uint32_t valid, int64_t p, bool mixed);
  void RecordFatHead(int64_t p);
  // The root directory's cluster of a candidate: the boot sector's, the
  // one its system structures placed, else that of the first unit holding
  // an allocation bitmap at a cluster start within the candidate's reach;
  // 0 none.
  uint32_t RootClusterOf(const ExfatScanVolume& v) const;
  // Of a candidate without a boot sector: the clusters its root unit's
  // allocation bitmap covers, 0 unknown; and the range it filled, from the
  // partition table, the boot sector of the volume found to fill that
  // partition now, or its FAT.
  int64_t BitmapClustersOf(const ExfatScanVolume& v) const;
  void PlaceInPartition(const ExfatScanVolume& v, ExfatFoundVolume& out) const;
  void PlaceInReformatted(const ExfatScanVolume& v, ExfatFoundVolume& out, int64_t bps) const;
  void PlaceBeforeFat(const ExfatScanVolume& v, ExfatFoundVolume& out, int64_t bps) const;
  // The units holding an allocation bitmap, read again from the device:
  // where the system structures they name place a heap, that heap is a
  // candidate (also of a volume whose folders refer to no other folder).
  void PlaceRootUnits();
  // The candidate with this heap position and cluster size, -1 none.
  int32_t FindVolume(int64_t heapPosition, uint32_t clusterSize) const;
  // Rebuilds the sorted index (after a log was read).
  void SortVolumes();

  // The volume calculation: mode and options as for a calculation pass,
  // candidate for a single-volume pass (else -1).
  bool StartCalculation(int32_t mode, uint32_t options, int32_t candidate);
  // True while the calculation goes on.
  bool CalcStep();
  void EndCalculation(bool finish);
  bool Busy() const { return busy_; }
  // The fragment candidate (a key of the scan table) applied to the
  // candidates, reaching reach clusters; the first candidate that took it.
  int32_t VolumeFromFragment(int32_t key, int64_t reach);

  ScanTable table;
  ExfatScanCalc calc;

  std::vector<ExfatScanVolume> volumes;
  std::vector<int32_t> sorted;  // volume numbers in key order
  std::vector<ExfatScanDirUnit> units;  // position order, unique
  std::vector<int64_t> fatHeads;        // device byte positions of table starts, sorted, unique
  int32_t publishedCount = 0;
  bool changedFlag = false;
  bool manyCandidates = false;

 private:
  int32_t LowerBound(const ExfatScanKey& key) const;
  void Insert(int32_t slot, const ExfatScanKey& key, uint16_t flags, CopyState main, CopyState backup);
  void Publish(int32_t n);
  bool ShadowOfConfirmed(const ExfatScanVolume& v) const;
  bool InsideConfirmed(const ExfatScanVolume& v) const;
  void ExamineBlock(const ScanBlock& block);
  void FileReference(ExfatScanDirUnit& u, const uint8_t* set, uint32_t valid, uint32_t value, bool deleted,
                     uint64_t validLength);
  void FeedTable();
  void BuildWorkList();
  bool TakeWork();
  FsFragmentCheckAnswer MapReference(const FsFragmentSeed& seed, int32_t item, FsFragmentWindow& running,
                                     FsFragmentWindow range) const;
  void RankFragments(int32_t group, const int32_t* keys, int32_t count);
  ExfatScanSummary SummaryOf(int32_t key) const;
  int64_t GroupReach(int32_t group, int64_t heap, uint32_t clusterSize, const int64_t* upper) const;
  void RetireUnconfirmed();

  bool busy_ = false;
  // The device's partition table, read once when a volume is placed.
  mutable std::vector<TableRange> tableRanges_;
  mutable bool tableRead_ = false;
};

ScanModuleBase* MakeExfatScanModule(DeviceScanState& state);
bool IsExfatScanSection(const char* line);

}  // namespace zova

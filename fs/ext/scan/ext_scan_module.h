#pragma once
// The ext2/3/4 scanner of the full scan (kind 4). In every block it looks
// for superblocks (the primary and its backups), first directory blocks
// (those starting with "." and ".."), extent-tree blocks and runs of inodes,
// which it follows on the device as inode tables. Superblocks become volume
// items directly; the other structures are kept for the ext volume, which
// reads them to find lost inodes and directories. The items are the results
// ("ExtFS" and the item number) on the three result pages.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "fs/ext/ext_found_fields.h"
#include "scan/scan_module.h"
#include "scan/scan_table.h"

namespace zova {

constexpr int32_t kExtScanStep = 4096;
constexpr int32_t kExtScanMaxVolumes = 1 << 20;
constexpr int32_t kExtScanVolumeCapacity = 1024;
// More inode tables than any scanned disk leaves; a log's index beyond it
// is refused rather than allocated for.
constexpr int32_t kExtScanMaxTables = 1 << 20;
// Inodes of one directory bucket.
constexpr int32_t kExtScanBucketInodes = 512;
// Directory inodes beyond this keep no bucket.
constexpr int32_t kExtScanBucketLimit = 0x10000000;
// Misses in a row that end an inode-table walk.
constexpr int32_t kExtScanMissLimit = 512;
// The smallest block searched for inode runs: 33 inodes of 128 bytes.
constexpr uint32_t kExtScanInodeRunBytes = 0x1080;

// The fields of an ext parameter record a superblock gives, in this order.
struct ExtScanVolumeKey {
  int64_t start = 0;  // device byte position of the volume's byte 0
  int64_t blocksCount = 0;
  uint32_t blockSize = 0;
  uint32_t blocksPerGroup = 0;
  uint32_t inodesPerGroup = 0;
  uint32_t inodesCount = 0;
  uint32_t inodeSize = 0;
  uint32_t is64Bit = 0;
  uint32_t descriptorSize = 0;
  uint32_t uuidCrc16 = 0;
  int64_t descriptorTableBlock = 0;
  uint32_t incompatFeatures = 0;
  uint32_t roCompatFeatures = 0;
  uint32_t groupsPerFlex = 0;
  uint32_t firstMetaGroup = 0;
  uint32_t uuidCrc32c = 0;
  bool operator==(const ExtScanVolumeKey&) const = default;
};

struct ExtScanSuperblockRef {
  int64_t position = 0;
  int32_t item = -1;  // -1: the item table was full
};

struct ExtScanDirBlock {
  int64_t position = 0;
  int32_t dirInode = 0;
  int32_t parentInode = 0;
  int32_t word3 = 0;
  int32_t word4 = 0;
  bool valid = true;
  bool spare = false;
};

struct ExtScanBucket {
  int64_t lowest = 0;
  int64_t highest = 0;
  bool Empty() const { return lowest == 0 && highest == 0; }
};

struct ExtScanExtentBlock {
  int64_t position = 0;
  uint16_t depth = 0;
};

// Reference kinds of an inode table's key records (type index).
constexpr int16_t kExtRefDirectory = -1;  // 0xFFFF: a directory's first data block
constexpr int16_t kExtRefTreeNode = -2;   // 0xFFFE: an extent-tree node

constexpr int32_t kExtScanClasses = 8;

struct ExtScanInodeTable {
  int64_t position = 0;
  KeyRec* refs = nullptr;  // base/mem block, owned
  int32_t refCount = 0;
  uint32_t inodeCount = 0;
  int64_t highestBlock = 0;
  uint16_t phase = 0;
  uint16_t inodeSize = 0;
  uint16_t duplicates = 0;
  uint8_t firstClass = 0;  // block size 1 << (class + 9); 0 none
  uint8_t secondClass = 0;
};

struct ExtScanVolume {
  ExtScanVolumeKey key;
  int32_t copies = 0;
  int32_t linkCount = 0;
  int32_t objectCount = 0;
  int64_t maximalReach = 0;
  int64_t reach = 0;
  uint16_t hitRatio = kScanQualityNone;
  uint16_t rating = 0;
  uint16_t quality = 0;
  uint16_t groupCount = 0;
  int32_t candidateLink = 0;  // calculated candidate + 1; 0 none
  // A compatible feature, so not in the key (nor in a scan log): whether a
  // superblock copy of the volume has a journal.
  std::optional<bool> journal;
  bool changed = true;
};

// Volume order: start, block size, inode size, blocks count, then the other
// key fields in key order.
int ExtScanVolumeCompare(const ExtScanVolumeKey& a, const ExtScanVolumeKey& b);

// One inode table placed on the device: the volume start and the inode
// number of its first inode at which its references are confirmed by the
// directory and extent blocks the scan found.
struct ExtScanPlacement {
  int64_t start = 0;
  uint32_t blockSize = 0;
  uint32_t firstInode = 0;
  int32_t count = 0;  // confirmed references
  int32_t table = -1;
};

// A volume the calculation found: the placements that share a start, block
// size and inode size.
struct ExtScanCandidateVolume {
  int64_t start = 0;
  uint32_t blockSize = 0;
  uint32_t inodeSize = 0;
  int32_t tables = 0;
  int64_t confirmed = 0;
  int64_t references = 0;
  int64_t reach = 0;
};

struct ExtCalcSearch;

// ReadInodeTable beside other scanners: the table goes on past the data in
// memory and waits for the loop thread to read it.
constexpr int32_t kExtTableWaits = -2;
// The inode run whose table waits: its byte in the block, its slot, its
// inode size.
struct ExtWaitingRun {
  bool waiting = false;
  uint32_t offset = 0;
  uint32_t slot = 0;
  uint16_t inodeSize = 0;
};

class ExtScanModule : public ScanModuleBase {
 public:
  explicit ExtScanModule(DeviceScanState& state);
  ~ExtScanModule() override;

  int64_t MemoryUsage(bool quick) override;
  int32_t GetName(char16_t* buffer, int32_t capacity) const override;
  int32_t FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer, int32_t capacity) const override;
  int32_t FormatProgress(int32_t item, uint32_t flags, char16_t* buffer, int32_t capacity) const override;
  void CalculateResults() override;
  int32_t InitResults() override;
  bool HandleCommand(int32_t context, int32_t command, bool flag) override;
  bool ProcessBlock(const ScanBlock& block) override;
  // Beside other scanners it examines the block up to an inode table that
  // goes on past it; the loop thread reads on and publishes the results.
  BlockExamination NextBlockExamination() const override {
    return calcPending ? BlockExamination::kLoopThread : BlockExamination::kSideBySide;
  }
  void FinishBlockExamination() override;
  void EnsureCalculated(bool flag, Progress* progress) override;
  int64_t FoundCount() override;
  bool SaveSection(uint16_t handle) override;
  bool LoadSection(char* line, int32_t context) override;
  int32_t FindItemByKey(int64_t key) override;
  bool GetResultLink(int32_t item, int64_t key, int32_t value, bool include, ScanLinkRecord& link) override;
  int64_t ItemField(const ScanTable& table, int32_t entry, int32_t code) override;
  int32_t FragmentCellText(const ScanTable& table, int32_t entry, int32_t column, const FsFragmentRow* row,
                           int32_t mode, int32_t subIndex, char16_t* buffer, int32_t capacity) override;
  // The volume core's view: the key fields of a volume item.
  int64_t ItemField(int32_t item, int32_t field) const override;

  // The block of the descriptor table a volume item opens with.
  int64_t DescriptorTableOf(int32_t item) const;
  // The item of a parameter record's start, block size and inode size, or -1.
  int32_t FindVolume(int64_t start, uint32_t blockSize, uint32_t inodeSize) const;

  // Recognition, each at one device byte position; exposed for tests.
  void TestSuperblock(const uint8_t* data, uint32_t available, int64_t position, uint32_t sectorBytes);
  void TestDirBlock(const uint8_t* data, uint32_t remaining, int64_t position);
  void TestExtentBlock(const uint8_t* data, uint32_t remaining, int64_t position);
  void FindInodeRuns(const uint8_t* data, uint32_t bytes, int64_t position);
  void FindInodeRunsFrom(const uint8_t* data, uint32_t bytes, int64_t position, uint32_t firstSlot);
  int32_t ReadInodeTable(uint16_t inodeSize, const uint8_t* data, uint32_t available, int64_t position);
  // Records a superblock's key at its position; the item number or -1.
  int32_t AddSuperblock(const ExtScanVolumeKey& key, int64_t position, bool& isNew);

  // The collections, in the orders their comments give.
  std::vector<ExtScanSuperblockRef> superblocks;  // by position
  std::vector<ExtScanDirBlock> dirs;              // in order of discovery
  std::vector<int32_t> dirByPosition;
  std::vector<int32_t> dirByInode;  // directory inode, then position
  std::vector<ExtScanBucket> buckets;
  std::vector<ExtScanExtentBlock> extents;  // by position
  std::vector<ExtScanInodeTable> tables;
  std::vector<int32_t> tableIndex;  // inode size, phase, position, inode count
  ScanTable table;
  std::vector<ExtScanVolume> volumes;
  std::vector<int32_t> volumeIndex;  // by ExtScanVolumeCompare
  int32_t publishedVolumes = 0;
  bool volumesChanged = false;

  // The volume calculation: a pass over the inode tables, run in steps.
  // Exposed for tests.
  bool StartPass(uint32_t options, int32_t item, int32_t mode);
  bool CalcStep();
  std::vector<ExtScanPlacement> placements;
  std::vector<ExtScanCandidateVolume> candidates;
  // The placements into the scan table (its "blkv" lines), and back after
  // a log was loaded: the candidates and their items without a pass.
  void StorePlacements();
  void TakeStoredPlacements();

  // The first directory-position slot in [first, limit) not below position.
  int32_t FindDirIndex(int32_t first, int32_t limit, int64_t position) const;

 private:
  void FreeCollections();
  int32_t InsertVolume(int32_t slot, const ExtScanVolumeKey& key);
  int32_t VolumeLowerBound(const ExtScanVolumeKey& key) const;
  void AddDirBlock(int64_t position, int32_t dirInode, int32_t parentInode);
  void WidenBucket(int32_t dirInode, int64_t position);
  void PublishVolume(int32_t item);
  void InodeRefs(ExtScanInodeTable& t, uint32_t index, const uint8_t* inode, bool afterGap, bool& duplicate,
                 uint16_t* histogram);
  void RebuildIndexes();
  bool LoadLine(char* line);
  bool LoadVolumes(char* line, const char* text);
  bool LoadSuperblocks(char* line, const char* text);
  bool LoadDirs(char* line, const char* text);
  bool LoadExtents(char* line, const char* text);
  bool LoadTable(const char* line);
  bool LoadTableRefs(char* line, const char* text, int32_t index);
  bool LoadCompatVolume(const char* line);
  ExtScanVolume* VolumeAt(int32_t index);

  // The pass under way.
  struct CalcWork {
    int32_t table = 0;
    uint32_t blockSize = 0;
  };
  std::vector<CalcWork> work_;
  size_t workAt_ = 0;
  int32_t passMode_ = 0;
  int64_t passScanned_ = 0;
  ExtScanVolumeKey passOnly_;  // mode 2: the one volume recalculated
  bool passSingle_ = false;
  std::unique_ptr<ExtCalcSearch> search_;
  // Searches the work entry's table until the step's units are spent;
  // true when its search ended and its placements were taken.
  bool PlaceTable(const CalcWork& w, int64_t& units);
  void GroupPlacements();
  void ApplyCandidate(int32_t c);
  // A volume found without any superblock: the geometry its first group's
  // descriptor and bitmaps give, when the descriptor names an inode table
  // the calculation placed at the volume's start. False when none does.
  bool FirstGroupGeometry(const ExtScanCandidateVolume& x, ExtScanVolumeKey& key);
  void StopPass(bool publish);

  // The table of the run at byte f found at slot l is read; the slot the
  // search goes on from.
  uint32_t TakeInodeRun(const uint8_t* data, uint32_t bytes, int64_t position, uint32_t f, uint32_t l, uint16_t size);
  // The block's structures other than inode runs.
  void TestBlockUnits(const HeldScanBlock& block);

  // The block a side-by-side examination holds.
  HeldScanBlock held_;
  ExtWaitingRun waitingRun_;
  bool holdDeviceReads_ = false;
  std::vector<uint8_t> inodeBuffer_;
  int64_t memoryCache_ = 0;
  int32_t memoryTables_ = 0;
};

ScanModuleBase* MakeExtScanModule(DeviceScanState& state);
bool IsExtScanSection(const char* line);

}  // namespace zova

#pragma once
// The Btrfs scanner of the full scan (kind 9). Tree blocks found in the
// scanned data become nodes, grouped by the file system they carry (its id
// and its chunk-tree id). Tree blocks hold logical addresses, so only
// blocks that describe their own placement vote for where the file
// system's device begins: chunk-tree leaves whose chunks map the leaf,
// device-tree leaves whose extents cover it, and superblocks whose system
// chunks map the chunk root. The starts with most votes, ranked over all
// groups and within their group, are the results ("Btrfs" and the number).
#include <array>
#include <cstdint>
#include <vector>

#include "scan/scan_module.h"
#include "scan/scan_table.h"

namespace zova {

struct BtrfsParams;

constexpr int32_t kBtrfsScanStep = 4096;
constexpr uint32_t kBtrfsScanMinNode = 1024;

struct BtrfsScanGroup {
  std::array<uint8_t, 16> fsid = {};
  std::array<uint8_t, 16> chunkTreeId = {};
  bool operator==(const BtrfsScanGroup&) const = default;
};

struct BtrfsNodeDescriptor {
  uint64_t logical = 0;
  uint64_t generation = 0;
  uint64_t treeId = 0;
  uint64_t keyObjectId = 0;
  uint8_t keyType = 0;
  uint64_t keyOffset = 0;
  int32_t itemCount = 0;
  int32_t group = -1;
  uint8_t level = 0;
  uint8_t sizeShift = 0;  // log2 of the node size, 10 to 16
  bool fsItems = false;   // a block without a CRC-shaped checksum that held
                          // file-system items
};

struct BtrfsScanNode {
  int64_t position = 0;
  BtrfsNodeDescriptor d;
};

struct BtrfsStartCandidate {
  int64_t start = 0;  // where the file system's device begins
  int32_t group = 0;
  int32_t nodeCount = 0;
  uint8_t groupClass = 0;  // 0 to 2
  bool primary = false;    // a primary superblock voted
  bool backup = false;     // a backup superblock voted
  bool changed = false;
  int64_t deviceBytes = 0;  // the device size a superblock copy at the start gives; -1 none, 0 not read
};

// The tree ids of file-system trees: 5 and 6, above 10, below -9.
bool BtrfsIsFsTreeId(const BtrfsNodeDescriptor& d);
// Whether the data is a tree block; the descriptor takes what it says.
bool BtrfsScanTestNode(const uint8_t* data, uint32_t available, BtrfsNodeDescriptor& d);

class BtrfsScanModule : public ScanModuleBase {
 public:
  explicit BtrfsScanModule(DeviceScanState& state);

  int64_t MemoryUsage(bool quick) override;
  int32_t GetName(char16_t* buffer, int32_t capacity) const override;
  int32_t FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer, int32_t capacity) const override;
  int32_t FormatProgress(int32_t item, uint32_t flags, char16_t* buffer, int32_t capacity) const override;
  void CalculateResults() override;
  int32_t InitResults() override;
  bool ProcessBlock(const ScanBlock& block) override;
  // Beside other scanners it examines the block up to the first valid
  // superblock, whose vote reads chunk roots on the loop thread.
  BlockExamination NextBlockExamination() const override { return BlockExamination::kSideBySide; }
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
  // The volume core's view: a candidate's fields (btrfs_found_fields.h).
  int64_t ItemField(int32_t item, int32_t field) const override;

  // The first position-index slot below limit whose node is not before
  // position; limit when none.
  int32_t FindIndex(int32_t limit, int64_t position) const;
  // The group of the record's file-system and chunk-tree ids, or -1.
  int32_t FindGroup(const BtrfsParams& params) const;
  int32_t FindGroup(const BtrfsScanGroup& group) const;
  // The candidate (group, start), or -1.
  int32_t FindCandidate(int32_t group, int64_t start) const;
  // The candidate of a parameter record's ids and start, or -1.
  int32_t FindCandidate(const BtrfsParams& params) const;

  // Recognition at one device byte position; exposed for tests.
  int32_t AddNode(const uint8_t* data, uint32_t available, int64_t position);
  void SuperblockVote(const uint8_t* sb, uint32_t available, bool primary, int64_t position, uint32_t sectorBytes);
  void Vote(int32_t group, bool primary, bool backup, int64_t start);

  std::vector<BtrfsScanGroup> groups;
  std::vector<int32_t> groupIndex;  // by file-system id, then chunk-tree id
  std::vector<BtrfsScanNode> nodes;
  std::vector<int32_t> nodeIndex;  // by position
  std::vector<BtrfsStartCandidate> candidates;
  std::vector<int32_t> searchIndex;  // by group, then start
  std::vector<int32_t> groupRank;    // group ascending, node count descending, number ascending
  std::vector<int32_t> globalRank;   // node count descending, number ascending
  std::array<int32_t, 3> thresholds = {};
  int32_t changedCandidates = 0;
  ScanTable table;
  int32_t highestEntry = -1;
  uint32_t passWord = 0;

 private:
  void ChunkLeafVotes(const uint8_t* data, uint32_t available, int64_t position, const BtrfsNodeDescriptor& d);
  void DeviceLeafVotes(const uint8_t* data, uint32_t available, int64_t position, const BtrfsNodeDescriptor& d);
  int32_t GroupOf(const uint8_t* header);
  // A group's id word of the candidate fields (kBtrfsFoundFsidLow to
  // kBtrfsFoundChunkTreeIdHigh).
  static int64_t GroupIdField(const BtrfsScanGroup& g, int32_t field);
  void RankUp(int32_t c, int32_t oldCount);
  // The size of the candidate's device, from the first superblock copy of
  // its file system found from its start, else from its chunk tree's
  // device item (read once); 0 when none.
  int64_t DeviceBytes(BtrfsStartCandidate& x);
  int64_t ChunkLeafDeviceBytes(const BtrfsStartCandidate& x);
  void GroupRankUp(int32_t c, int32_t oldCount);
  uint8_t ClassAgainst(int32_t count, int32_t best) const;
  int32_t ResultClass(const BtrfsStartCandidate& c, const std::array<int32_t, 3>& t) const;
  void PublishCandidate(int32_t c, int32_t cls);
  void FreeData();
  void RebuildAfterLoad();
  bool LoadLine(char* line);

  // Examines the block's units from byte from on; with hold it stops at the
  // first valid superblock and keeps where.
  void ExamineUnits(const HeldScanBlock& block, uint32_t from, bool hold);

  std::vector<uint8_t> readBuffer_;
  // The block a side-by-side examination left at a superblock.
  struct HeldBlock {
    HeldScanBlock block;
    uint32_t from = 0;
    bool left = false;
  };
  HeldBlock held_;
};

ScanModuleBase* MakeBtrfsScanModule(DeviceScanState& state);
bool IsBtrfsScanSection(const char* line);

}  // namespace zova

#pragma once
// The APFS scanner of the full scan (kind 8). B-tree roots and nodes found
// in the scanned data (checksum-valid, or cut off by the end of the data)
// become nodes with the child or mapped addresses they list; every
// physically addressed node votes for the container start its own block
// address implies. Starts with many votes are the results ("APFS" and the
// number); the APFS volume finds nodes by device position. The nodes travel
// in the "[apfsscan]" section of a log.
#include <array>
#include <cstdint>
#include <vector>

#include "scan/vote_scan_module.h"

namespace zova {

struct ApfsVolumeParams;

constexpr char kApfsScanHeader[] = "[apfsscan]";
constexpr uint32_t kApfsScanSectionVersion = 0x10000;  // 1.0
constexpr uint32_t kApfsScanMinAvailable = 4096;
// Addresses one node keeps; a real node lists far fewer.
constexpr uint32_t kApfsScanMaxAddresses = 8192;

// The type word of a node descriptor.
constexpr uint16_t kApfsScanTypeMask = 0x1F;
constexpr uint16_t kApfsScanLeaf = 0x20;
constexpr uint16_t kApfsScanStorageMask = 0xC00;
constexpr uint16_t kApfsScanPhysical = 0x400;
constexpr uint16_t kApfsScanEphemeral = 0x800;

struct ApfsNodeDescriptor {
  uint64_t objectId = 0;
  uint64_t transactionId = 0;
  uint64_t firstKey = 0;        // object maps: the mapped id; file-system trees: id and record type
  uint64_t firstKeySecond = 0;  // object maps: the mapping's transaction id
  uint16_t level = 0;
  uint16_t typeWord = 0;  // bits 0-4 the object type, bit 5 leaf, bits 7-11 the type's flag bits 27-31
  uint8_t subtype = 0;
  uint8_t blockShift = 0;  // log2 of the block size, 12 to 16; 0 not known
};
using ApfsScanNode = VoteScanNode<ApfsNodeDescriptor>;

// Whether the data is a B-tree root or node; addresses (at most
// kApfsScanMaxAddresses) receive what an object map lists, or the children
// of a file-system tree's inner node.
bool ApfsScanTestBlock(const uint8_t* data, uint32_t available, ApfsNodeDescriptor& d, uint32_t& addressCount,
                       uint64_t* addresses);
// Whether the node lies in the container at start with the block size.
bool ApfsScanBlockFits(int64_t containerStart, uint32_t blockSize, const ApfsScanNode& node);
bool ApfsScanBlockFits(const ApfsVolumeParams& params, const ApfsScanNode& node);

class ApfsScanModule : public VoteScanModule<ApfsNodeDescriptor> {
 public:
  explicit ApfsScanModule(DeviceScanState& state);

  int32_t GetName(char16_t* buffer, int32_t capacity) const override;
  int32_t FormatProgress(int32_t item, uint32_t flags, char16_t* buffer, int32_t capacity) const override;
  // The first candidate starting at key (a container start), or -1.
  int32_t FindItemByKey(int64_t key) override;
  int64_t ItemField(const ScanTable& table, int32_t entry, int32_t code) override;
  using ScanModuleBase::ItemField;
  // The volume core's view: a candidate's fields (apfs_found_fields.h).
  int64_t ItemField(int32_t item, int32_t field) const override;

  // The candidate of a parameter record (start, block size), or -1.
  int32_t FindCandidate(const ApfsVolumeParams& params) const;

 protected:
  void ExamineAt(const uint8_t* data, uint32_t available, int64_t position, uint32_t sectorBytes) override;
  void Vote(const ApfsScanNode& node) override;
  // The block count of the newest container superblock at the candidate's
  // start or in its checkpoint area, times the block size.
  int64_t EvidenceSize(const VoteCandidate& x) const override;
  // The newest fitting file-system tree root of candidate c and the
  // object-map root that maps its block (else the newest whose tree reaches
  // a found file-system node); -1 none.
  void NewestRoots(int32_t c, int32_t& omapRoot, int32_t& fsRoot) const;
  int64_t NodeField(int32_t n, int32_t field) const;
  // Whether the first found child of object-map node n (levels below it at
  // most depth) leads to a found file-system node.
  bool OmapTreeReachesFs(int32_t n, int64_t start, uint32_t blockSize, uint32_t depth) const;
  void ToFields(const ApfsScanNode& node, int64_t* values) const override;
  void FromFields(const int64_t* values, ApfsScanNode& node) const override;
  void FillRow(const ApfsScanNode& node, const VoteCandidate* candidate, ScanRecord& row) const override;

 private:
  // A container superblock seen in the scanned data.
  struct SuperblockSeen {
    int64_t position = 0;
    uint64_t transactionId = 0;
    uint32_t blockSize = 0;
    uint64_t blockCount = 0;
    uint64_t descBase = 0;    // the checkpoint descriptor area, where its copies lie
    uint64_t descBlocks = 0;  // 0 when the area is no contiguous run
  };
  void NoteSuperblock(const uint8_t* data, uint32_t available, int64_t position);
  bool SaveEvidence(uint16_t handle) const override;
  bool LoadEvidence(TextReader* reader, char* line) override;
  void ClearEvidence() override { superblocksSeen_.clear(); }

  std::array<uint64_t, kApfsScanMaxAddresses> addressBuffer_ = {};
  std::vector<SuperblockSeen> superblocksSeen_;
};

int32_t ApfsScanFindIndex(const ApfsScanModule& module, int32_t limit, int64_t position);

ScanModuleBase* MakeApfsScanModule(DeviceScanState& state);
bool IsApfsScanSection(const char* line);

}  // namespace zova

#pragma once
// Runs of HFS+ B-tree nodes found on a device: the node search over the
// scan buffer, the build of a run around a found node (read backward near
// the start of the scan's stretch and forward up to the neighbouring run),
// and what the catalog leaf nodes of a run tell: the file records, their
// highest start block, the first extents of files named with a raw-type
// extension (as key records), and a vote on the allocation block size.
//
// Runs are unique by node size, phase (position modulo node size) and
// position; the sorted index orders them so. A run never changes after it
// was inserted.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "scan/scan_table.h"

namespace zova {

class DeviceScanState;

// Nodes of the same size in a row: 128 empty or 4 damaged ones end a run.
constexpr uint32_t kHfsRunEmptyLimit = 128;
constexpr uint32_t kHfsRunBadLimit = 4;
// A node this many node sizes or more after the stretch start is not
// followed backward; a chunk holds at most as many nodes.
constexpr uint32_t kHfsRunChunkNodes = 128;
constexpr int32_t kHfsRunStep = 4096;
constexpr int32_t kHfsBlockShifts = 16;

struct HfsScanRun {
  int64_t position = 0;       // device byte position of the first recognised node
  KeyRec* references = nullptr;  // base/mem block, owned by the run set
  int32_t referenceCount = 0;
  uint32_t nodeCount = 0;     // first to last recognised node, gaps included
  uint32_t highestStartBlock = 0;
  uint16_t phase = 0;         // position modulo node size
  uint16_t nodeSize = 0;
  uint32_t blockSize = 0;     // estimated; 0 unknown
  uint32_t fileCount = 0;
};

// The non-negative remainder; 0 for a node size of 0.
uint16_t HfsRunPhase(int64_t position, uint32_t nodeSize);

class HfsScanRunSet {
 public:
  HfsScanRunSet() = default;
  HfsScanRunSet(const HfsScanRunSet&) = delete;
  HfsScanRunSet& operator=(const HfsScanRunSet&) = delete;
  ~HfsScanRunSet();

  int32_t Count() const { return int32_t(runs_.size()); }
  HfsScanRun& At(int32_t n) { return runs_[size_t(n)]; }
  const HfsScanRun& At(int32_t n) const { return runs_[size_t(n)]; }
  // Run number at a slot of the sorted index.
  int32_t Sorted(int32_t slot) const { return index_[size_t(slot)]; }
  // The first slot whose run is not below (node size, phase, position).
  int32_t LowerBound(uint32_t nodeSize, uint16_t phase, int64_t position) const;
  // The run's number; the arrays grow in steps of 4096 runs.
  int32_t Insert(const HfsScanRun& run, int32_t slot);
  // Runs up to count, new ones zeroed (the index is left for RebuildIndex).
  void Resize(int32_t count);
  // The index sorted again; of equal keys the higher number comes first, as
  // inserts at the lower bound place them.
  void RebuildIndex(const std::function<void(int32_t run)>& tick);
  void Clear();
  int32_t Capacity() const { return int32_t(runs_.capacity()); }

  int32_t current = 0;  // the run built or found last

 private:
  void Reserve(size_t count);
  std::vector<HfsScanRun> runs_;
  std::vector<int32_t> index_;
};

// The block-size votes of a run build: counter s for 512 << s.
using HfsBlockVotes = std::array<uint16_t, kHfsBlockShifts>;
// 512 << the winning shift, or 0 when no shift wins clearly.
uint32_t HfsVotedBlockSize(const HfsBlockVotes& votes);
// The shift a file's size and block count vote for; -1 none.
int32_t HfsFileBlockShift(uint64_t logicalSize, uint32_t totalBlocks);
// The extension of a catalog key's name: length and 8-bit characters into
// out (room for 32); 0 when the name has none that qualifies. longest: the
// longest extension of the raw extension index.
int32_t HfsNameExtension(const uint8_t* key, uint32_t keyBytes, int32_t longest, char* out);

// Finds nodes in the scan buffer and builds their runs; the device reads of
// a build go to a buffer of its own, never to the scan buffer.
class HfsRunBuilder {
 public:
  // Reads device bytes; false when nothing could be read (buffer zeroed).
  using Read = std::function<uint32_t(int64_t position, uint8_t* buffer, uint32_t count, bool sectorwise)>;
  using Progress = std::function<void(uint32_t nodes)>;
  HfsRunBuilder(HfsScanRunSet& runs, DeviceScanState& state, Read read, Progress progress)
      : runs_(runs), state_(state), read_(std::move(read)), progress_(std::move(progress)) {}

  // The node search over available bytes from the block's first byte at
  // device position block, from offset from on; stretch: the first byte of
  // the scan's current stretch. True when a run was built or found. With
  // held, the search stops at the first node, whose run may need device
  // reads, and leaves its offset there (else available).
  bool FindNodes(const uint8_t* data, uint32_t available, int64_t stretch, int64_t block, uint32_t from = 0,
                 uint32_t* held = nullptr);
  // The number of the run built or found.
  int32_t BuildRun(const uint8_t* node, uint32_t nodeSize, uint32_t available, int64_t stretch, int64_t position);

 private:
  void BackwardScan(HfsScanRun& run, int64_t limit, HfsBlockVotes& votes);
  void ForwardScan(HfsScanRun& run, const uint8_t* node, uint32_t available, int64_t position, int64_t limit,
                   HfsBlockVotes& votes);
  // Counts one tested node; false when the run ends there.
  bool Take(HfsScanRun& run, const uint8_t* node, uint32_t available, uint32_t& empty, uint32_t& bad,
            HfsBlockVotes& votes, bool backward, int64_t at);
  void LeafRecords(const uint8_t* node, uint32_t nodeSize, HfsScanRun& run, HfsBlockVotes& votes);
  int32_t FileRecord(const uint8_t* node, uint32_t offset, uint32_t keyLength, uint32_t table, HfsScanRun& run);
  uint32_t ChunkCapacity(uint32_t nodeSize) const;

  HfsScanRunSet& runs_;
  DeviceScanState& state_;
  Read read_;
  Progress progress_;
  std::vector<uint8_t> chunk_;
};

}  // namespace zova

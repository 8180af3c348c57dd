/*
 * Recognises btrfs tree blocks and superblocks in scanned data and works out where a btrfs device
 * begins. ProcessBlock walks a block in 512-byte units; AddNode records each tree block under its
 * fsid and chunk tree id, and leaves that map their own address vote for a start, as do confirmed
 * superblocks. Votes keep the candidates ranked as they arrive, and CalculateResults, run between
 * blocks, publishes those whose standing changed. During a scan nodes, groups and candidates are
 * only appended: the index and rank vectors hold their numbers, so those numbers must stay fixed.
 */
#include "fs/btrfs/scan/btrfs_scan_module.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "base/endian.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "device/transfer.h"
#include "fs/btrfs/btrfs_chunk.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/btrfs_found_fields.h"
#include "fs/btrfs/btrfs_key.h"
#include "fs/btrfs/btrfs_node.h"
#include "fs/btrfs/btrfs_params.h"
#include "fs/btrfs/btrfs_super.h"
#include "partition/fs_type.h"
#include "scan/scan_coverage.h"

namespace zova {
namespace {

using namespace btrfs_node;

constexpr uint32_t kUnit = 512;
constexpr uint32_t kFsidAt = 32;
constexpr uint32_t kChunkTreeIdAt = 64;
constexpr uint32_t kCrcShapedFrom = 4;
constexpr uint32_t kChecksumBytes = 32;
// What fits in the largest node after its 101-byte header: 65435 / 25 = 2617 leaf items, or 65435
// / 33 = 1982 key pointers.
constexpr int32_t kMaxLeafItems = 2617;
constexpr int32_t kMaxInnerItems = 1982;
constexpr uint32_t kMaxNode = 65536;
constexpr uint8_t kMinShift = 10, kMaxShift = 16;
constexpr uint64_t kDeviceTreeId = 4;
constexpr uint8_t kDevExtentKey = 204;
constexpr uint32_t kChunkItemMin = 80;
constexpr uint32_t kDevExtentMin = 48;
constexpr uint32_t kDevExtentChunkOffset = 16;
constexpr uint32_t kDevExtentLength = 24;
constexpr uint32_t kSuperblockReadFlags = 0x6044;
// Where a device's superblock copies lie from its start.
constexpr std::array<int64_t, 3> kSuperblockCopies = {kBtrfsSuperblockOffset, kBtrfsFirstBackupOffset,
                                                      int64_t(1) << 38};
// The device item's total bytes, after its id.
constexpr uint32_t kDevItemTotalBytes = btrfs_super::kDevItemDevid + 8;
// The chunk tree's device items: key (1, 216, devid); data devid, total bytes.
constexpr uint64_t kDevItemsObjectId = 1;
constexpr uint8_t kDevItemKey = 216;
constexpr uint32_t kDevItemTotalAt = 8;
constexpr uint32_t kDevItemMinBytes = kDevItemTotalAt + 8;
// Zero-based places in globalRank: CalculateResults takes the 9th, 41st and 1065th candidate as
// the bar for its three classes, and kThresholdsFew where there are not that many.
constexpr std::array<int32_t, 3> kRankPositions = {8, 40, 1064};
constexpr std::array<int32_t, 3> kThresholdsFew = {2, 2, 0};
constexpr int32_t kResultClasses = 3;
constexpr int32_t kExtraBytes = 12;
constexpr uint32_t kExtraPrimary = 1, kExtraBackup = 4;

// Class bits of the fragment rows.
constexpr uint16_t kRowTop = 0x200, kRowOtherTop = 4, kRowRest = 8, kRowOtherRest = 2, kRowFsTree = 0x800;

int32_t StepUp(size_t count) { return int32_t((count + kBtrfsScanStep) / kBtrfsScanStep * kBtrfsScanStep); }

// Grows the capacity by a fixed step instead of by push_back's own rule. It may move the elements,
// so references and iterators have to be taken after it.
template <class T>
void GrowFor(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve(size_t(StepUp(v.size())));
}

// Trees other than the three named here are judged by the items of a file tree. fsItem is written
// only for those, so the caller sets it to false first.
bool TypicalKey(uint64_t tree, uint8_t type, uint64_t offset, bool& fsItem) {
  if (tree == kBtrfsRootTreeId) return type == kBtrfsRootItem;
  if (tree == kBtrfsChunkTreeId) return type == kBtrfsChunkItem;
  if (tree == kDeviceTreeId) return type == kDevExtentKey;
  fsItem = (type == kBtrfsInodeItem && offset == 0) || type == kBtrfsInodeRef || type == kBtrfsXattrItem ||
           type == kBtrfsDirItem || type == kBtrfsDirIndex || type == kBtrfsExtentData;
  return fsItem;
}

// Compares the ids as four little-endian words. The order itself has no meaning, but groupIndex
// must be built and searched with the same one, also in RebuildAfterLoad.
auto GroupOrder(const BtrfsScanGroup& g) {
  return std::make_tuple(LoadLe64(g.fsid.data()), LoadLe64(g.fsid.data() + 8), LoadLe64(g.chunkTreeId.data()),
                         LoadLe64(g.chunkTreeId.data() + 8));
}

int32_t Copy(char16_t* buffer, int32_t capacity, const char* format, const ArgRecord& args) {
  return FormatWide(buffer, format, args, capacity - 1);
}

// position - offset for offsets read from disk, which may be anything: the
// arithmetic wraps instead of overflowing, and a start that makes no sense
// draws votes of its own.
int64_t Wrapped(int64_t position, uint64_t offset) { return int64_t(uint64_t(position) - offset); }

// The test most units of other data fail: a tree block's own address lies
// on the 512-byte grid.
bool OnNodeGrid(const uint8_t* p) { return LoadLe64(p + kBytenr) % kUnit == 0; }

}  // namespace

// Tree ids are compared as signed numbers, so the reserved ids at the top of the unsigned range
// become small negatives: 0xFFFFFFFFFFFFFFF7 is -9 and fails, while 5, 6, 256 and other ids above
// 10 pass.
bool BtrfsIsFsTreeId(const BtrfsNodeDescriptor& d) {
  const int64_t id = int64_t(d.treeId);
  return id == 5 || id == 6 || id > 10 || id < -9;
}

// Goes from cheap checks to costly ones to decide whether p starts a tree block, and fills d on
// the way; after a false result d may be partly filled and must not be used. The group is left to
// AddNode.
bool BtrfsScanTestNode(const uint8_t* p, uint32_t available, BtrfsNodeDescriptor& d) {
  if (available < kHeaderBytes || !OnNodeGrid(p)) return false;
  d = BtrfsNodeDescriptor{};
  d.logical = LoadLe64(p + kBytenr);
  d.generation = LoadLe64(p + kGeneration);
  d.treeId = LoadLe64(p + kOwner);
  d.level = p[kLevel];
  const uint32_t header = LoadLe32(p + kItemCount);
  if (d.generation == 0 || header == 0) return false;
  // Decides how the block is proved at the end. A CRC32C fills 4 bytes of the 32-byte checksum
  // field and leaves the rest zero; with any other checksum the block must hold a key typical of
  // its tree instead.
  bool crcShaped = available >= kChecksumBytes;
  for (uint32_t i = kCrcShapedFrom; i < kChecksumBytes && crcShaped; ++i) crcShaped = p[i] == 0;
  const bool leaf = d.level == 0;
  const uint32_t entryBytes = leaf ? kItemBytes : kKeyPtrBytes;
  if (header > uint32_t(leaf ? kMaxLeafItems : kMaxInnerItems)) return false;
  // Only entries within the bytes at hand are examined: with 4096 bytes a leaf shows (4096 - 101)
  // / 25 = 159 items. d.itemCount keeps the header's number.
  uint32_t count = header;
  if (available < kMaxNode) count = std::min(count, (available - kHeaderBytes) / entryBytes);
  if (count == 0) return false;
  d.itemCount = int32_t(header);
  uint32_t needed = 0;
  const uint8_t* first = p + kHeaderBytes;
  if (leaf) {
    // Item data grows down from the end of the leaf and offsets count from the end of the header,
    // so the first item ends where the leaf ends: offset 16123 and size 160 give 101 + 16123 + 160
    // = 16384 bytes.
    const uint32_t offset = LoadLe32(first + kItemDataOffset), size = LoadLe32(first + kItemDataSize);
    // Bounding both first keeps the 32-bit sum below from wrapping.
    if (offset > kMaxNode || size > kMaxNode) return false;
    needed = kHeaderBytes + offset + size;
    if (needed > kMaxNode) return false;
  } else {
    // An inner node does not tell its size; its entries give a lower bound only.
    needed = count * kKeyPtrBytes + kHeaderBytes;
  }
  const BtrfsKey firstKey = BtrfsKeyRead(first);
  d.keyObjectId = firstKey.objectid;
  d.keyType = firstKey.type;
  d.keyOffset = firstKey.offset;
  bool typical = false;
  BtrfsKey previous = firstKey;
  uint32_t previousOffset = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* e = first + size_t(k) * entryBytes;
    const BtrfsKey key = BtrfsKeyRead(e);
    if (leaf) {
      const uint32_t offset = LoadLe32(e + kItemDataOffset), size = LoadLe32(e + kItemDataSize);
      if (count * kItemBytes > offset) return false;
      // Each item's data has to end at or before the start of the one before it; gaps pass. The
      // first comparison keeps the subtraction from going below zero.
      if (k > 0 && (previousOffset < offset || size > previousOffset - offset)) return false;
      previousOffset = offset;
    }
    if (k > 0 && BtrfsKeyOrder(key, previous) < 0) return false;
    previous = key;
    // One typical key is enough and the search stops there, so d.fsItems tells about that first
    // typical key and is not set for blocks with a CRC32C.
    if (!crcShaped && !typical) {
      bool fsItem = false;
      typical = TypicalKey(d.treeId, key.type, key.offset, fsItem);
      if (fsItem) d.fsItems = true;
    }
    if (!leaf && LoadLe64(e + kKeyPtrBlock) % kUnit != 0) return false;
  }
  // Finds the smallest power of two that holds what is needed: 16384 gives shift 14, 16385 gives
  // 15.
  uint8_t shift = kMinShift;
  while (shift <= kMaxShift && (uint32_t(1) << shift) < needed) ++shift;
  if (shift > kMaxShift) return false;
  d.sizeShift = shift;
  const uint32_t size = uint32_t(1) << shift;
  // The block runs past the bytes at hand, so no checksum can be taken. An inner node is accepted
  // on its structure; a leaf must also end exactly on a power of two.
  if (size > available) return !leaf || size == needed;
  if (!crcShaped) return typical;
  if (BtrfsCheckCrc32c(p, size)) return true;
  if (leaf) return false;
  // The entries of an inner node may leave room at its end, so larger sizes are tried until a
  // checksum fits. A size beyond the bytes at hand ends the search with acceptance, and
  // d.sizeShift keeps the smallest size.
  for (uint8_t s = shift + 1; s <= kMaxShift; ++s) {
    const uint32_t larger = uint32_t(1) << s;
    if (larger > available) return true;
    if (BtrfsCheckCrc32c(p, larger)) {
      d.sizeShift = s;
      return true;
    }
  }
  return false;
}

BtrfsScanModule::BtrfsScanModule(DeviceScanState& state) : ScanModuleBase(state, kBtrfsScanKind) {
  fsType = kFsBtrfs;
  // Tree blocks up to the largest node size are tested whole.
  overlapNeed = kMaxNode;
  calcCapabilities = kCalcOptFsStructures | kCalcOptRawSignatures;
  dataVersion = 0x10000;
  sectionVersion = 0x10000;
}

void BtrfsScanModule::FreeData() {
  groups.clear();
  groupIndex.clear();
  nodes.clear();
  nodeIndex.clear();
  candidates.clear();
  searchIndex.clear();
  groupRank.clear();
  globalRank.clear();
  thresholds = {};
  changedCandidates = 0;
  ScanTableFree(table, false);
  highestEntry = -1;
}

int32_t BtrfsScanModule::GetName(char16_t* buffer, int32_t capacity) const {
  return Copy(buffer, capacity, "Btrfs", ArgRecord());
}

int64_t BtrfsScanModule::MemoryUsage(bool quick) {
  const int64_t tableBytes = ScanTableMemoryUse(table, false);
  if (quick) return tableBytes;
  return 36 * int64_t(groups.capacity()) + 68 * int64_t(nodes.capacity()) + 36 * int64_t(candidates.capacity()) +
         tableBytes;
}

int32_t BtrfsScanModule::FormatProgress(int32_t item, uint32_t, char16_t* buffer, int32_t capacity) const {
  if (item != -1) return Copy(buffer, capacity, "", ArgRecord());
  return Copy(buffer, capacity, "btrfs:\\$%l", ArgRecord().i32(int32_t(nodes.size())));
}

int32_t BtrfsScanModule::FormatColumn(const ScanResultItem& item, int32_t column, char16_t* buffer,
                                      int32_t capacity) const {
  if (column != 8) return ScanModuleBase::FormatColumn(item, column, buffer, capacity);
  // Reads the marks PublishCandidate stored 8 bytes into the extra data. A start confirmed by a
  // primary superblock only shows as B+C-.
  const uint32_t marks = LoadLe32(item.data.data() + 8);
  ArgRecord args;
  args.i32((marks & kExtraPrimary) ? '+' : '-').i32((marks & kExtraBackup) ? '+' : '-');
  return Copy(buffer, capacity, "B%cC%c", args);
}

// The page numbers 0 to 2 are the classes ResultClass gives; class 3 has no page.
int32_t BtrfsScanModule::InitResults() {
  ScanModuleAddResultPage(*this, 0, kMsgMainResults);
  ScanModuleAddResultPage(*this, 1, kMsgAdditionalResults);
  ScanModuleAddResultPage(*this, 2, kMsgRestResults);
  passWord = 0;
  return ScanModuleBase::InitResults();
}

int64_t BtrfsScanModule::FoundCount() {
  return int64_t(ScanTableBlockCount(table)) + int64_t(candidates.size()) + int64_t(nodes.size()) +
         int64_t(groups.size());
}

// ---- lookups -----------------------------------------------------------

int32_t BtrfsScanModule::FindIndex(int32_t limit, int64_t position) const {
  limit = std::min<int32_t>(limit, int32_t(nodeIndex.size()));
  return int32_t(std::lower_bound(nodeIndex.begin(), nodeIndex.begin() + limit, position,
                                  [this](int32_t n, int64_t p) { return nodes[size_t(n)].position < p; }) -
                 nodeIndex.begin());
}

int32_t BtrfsScanModule::FindGroup(const BtrfsScanGroup& g) const {
  const auto it = std::lower_bound(groupIndex.begin(), groupIndex.end(), GroupOrder(g),
                                   [this](int32_t i, const auto& k) { return GroupOrder(groups[size_t(i)]) < k; });
  return it != groupIndex.end() && groups[size_t(*it)] == g ? *it : -1;
}

int32_t BtrfsScanModule::FindGroup(const BtrfsParams& params) const {
  BtrfsScanGroup g;
  std::memcpy(g.fsid.data(), params.fsid, 16);
  std::memcpy(g.chunkTreeId.data(), params.chunkTreeUuid, 16);
  return FindGroup(g);
}

int32_t BtrfsScanModule::FindCandidate(int32_t group, int64_t start) const {
  const auto key = std::make_pair(group, start);
  const auto it = std::lower_bound(searchIndex.begin(), searchIndex.end(), key, [this](int32_t c, const auto& k) {
    return std::make_pair(candidates[size_t(c)].group, candidates[size_t(c)].start) < k;
  });
  return it != searchIndex.end() && std::make_pair(candidates[size_t(*it)].group, candidates[size_t(*it)].start) == key
             ? *it
             : -1;
}

int32_t BtrfsScanModule::FindItemByKey(int64_t start) {
  // The key is a device start: its candidate with the most votes.
  for (int32_t c : globalRank)
    if (candidates[size_t(c)].start == start) return c;
  return -1;
}

int32_t BtrfsScanModule::FindCandidate(const BtrfsParams& params) const {
  const int32_t g = FindGroup(params);
  return g < 0 ? -1 : FindCandidate(g, params.volumeStart);
}

// ---- voting and ranks --------------------------------------------------

uint8_t BtrfsScanModule::ClassAgainst(int32_t count, int32_t best) const {
  if (count < best - best / 2) return 2;
  if (count < best - best / 4) return 1;
  return 0;
}

// Moves candidate c forward after its count has been raised; oldCount is the count it was filed
// under, 0 for a new one. Votes only add, so c never has to move back. With counts 5, 3, 3, 2 and
// the third rising to 4, it goes to the second place.
void BtrfsScanModule::RankUp(int32_t c, int32_t oldCount) {
  // Order: count descending, number ascending.
  const auto below = [this](int32_t x, int32_t count, int32_t number) {
    const int32_t n = candidates[size_t(x)].nodeCount;
    return n > count || (n == count && x < number);
  };
  size_t slot = globalRank.size();
  if (oldCount > 0) {
    // c already carries its new count, so the search uses the old one and treats c itself as the
    // end of the range. A linear search takes over if c is not found there.
    slot = size_t(std::partition_point(globalRank.begin(), globalRank.end(),
                                       [&](int32_t x) { return x != c && below(x, oldCount, c); }) -
                  globalRank.begin());
    if (slot >= globalRank.size() || globalRank[slot] != c)
      slot = size_t(std::find(globalRank.begin(), globalRank.end(), c) - globalRank.begin());
  } else {
    globalRank.push_back(c);
  }
  const int32_t count = candidates[size_t(c)].nodeCount;
  const size_t to = size_t(std::partition_point(globalRank.begin(), globalRank.begin() + ptrdiff_t(slot),
                                                [&](int32_t x) { return below(x, count, c); }) -
                           globalRank.begin());
  std::rotate(globalRank.begin() + ptrdiff_t(to), globalRank.begin() + ptrdiff_t(slot),
              globalRank.begin() + ptrdiff_t(slot) + 1);
}

// Keeps groupRank sorted by group, then count descending, then number, and brings the group
// classes up to date. As with RankUp, the caller raises the count first.
void BtrfsScanModule::GroupRankUp(int32_t c, int32_t oldCount) {
  BtrfsStartCandidate& x = candidates[size_t(c)];
  const int32_t g = x.group;
  const auto before = [this, g](int32_t y, int32_t count, int32_t number) {
    const BtrfsStartCandidate& o = candidates[size_t(y)];
    if (o.group != g) return o.group < g;
    return o.nodeCount > count || (o.nodeCount == count && y < number);
  };
  size_t slot = 0;
  if (oldCount > 0) {
    slot = size_t(std::find(groupRank.begin(), groupRank.end(), c) - groupRank.begin());
  } else {
    groupRank.push_back(c);
    slot = groupRank.size() - 1;
  }
  const size_t to = size_t(std::partition_point(groupRank.begin(), groupRank.begin() + ptrdiff_t(slot),
                                                [&](int32_t y) { return before(y, x.nodeCount, c); }) -
                           groupRank.begin());
  std::rotate(groupRank.begin() + ptrdiff_t(to), groupRank.begin() + ptrdiff_t(slot),
              groupRank.begin() + ptrdiff_t(slot) + 1);
  const size_t first = size_t(std::partition_point(groupRank.begin(), groupRank.end(),
                                                   [&](int32_t y) { return candidates[size_t(y)].group < g; }) -
                              groupRank.begin());
  if (to != first) {
    x.groupClass = ClassAgainst(x.nodeCount, candidates[size_t(groupRank[first])].nodeCount);
    return;
  }
  // c leads its group, so its count is the new measure for the others. When the best rises from 4
  // to 5, a candidate with 3 falls from class 0 to 1 and is marked for CalculateResults.
  x.groupClass = 0;
  for (size_t i = to + 1; i < groupRank.size() && candidates[size_t(groupRank[i])].group == g; ++i) {
    BtrfsStartCandidate& o = candidates[size_t(groupRank[i])];
    const uint8_t cls = ClassAgainst(o.nodeCount, x.nodeCount);
    if (cls == o.groupClass) continue;
    o.groupClass = cls;
    if (!o.changed) {
      o.changed = true;
      ++changedCandidates;
    }
  }
}

void BtrfsScanModule::Vote(int32_t group, bool primary, bool backup, int64_t start) {
  int32_t c = FindCandidate(group, start);
  int32_t old = 0;
  if (c < 0) {
    GrowFor(candidates);
    GrowFor(searchIndex);
    c = int32_t(candidates.size());
    candidates.push_back({start, group, 0, 0, false, false, false});
    const auto key = std::make_pair(group, start);
    // Only the sorted vectors shift; c, the candidate's place in candidates, stays its number for
    // lookups, ranks and result rows.
    searchIndex.insert(std::lower_bound(searchIndex.begin(), searchIndex.end(), key,
                                        [this](int32_t x, const auto& k) {
                                          return std::make_pair(candidates[size_t(x)].group,
                                                                candidates[size_t(x)].start) < k;
                                        }),
                       c);
  } else {
    old = candidates[size_t(c)].nodeCount;
  }
  BtrfsStartCandidate& x = candidates[size_t(c)];
  // At the largest count the vote is ignored, which keeps the count from overflowing.
  if (x.nodeCount == INT32_MAX) return;
  ++x.nodeCount;
  x.primary = x.primary || primary;
  x.backup = x.backup || backup;
  if (!x.changed) {
    x.changed = true;
    ++changedCandidates;
  }
  RankUp(c, old);
  GroupRankUp(c, old);
}

// ---- recognition -------------------------------------------------------

int32_t BtrfsScanModule::GroupOf(const uint8_t* header) {
  BtrfsScanGroup g;
  std::memcpy(g.fsid.data(), header + kFsidAt, 16);
  std::memcpy(g.chunkTreeId.data(), header + kChunkTreeIdAt, 16);
  const auto it = std::lower_bound(groupIndex.begin(), groupIndex.end(), GroupOrder(g),
                                   [this](int32_t i, const auto& k) { return GroupOrder(groups[size_t(i)]) < k; });
  if (it != groupIndex.end() && groups[size_t(*it)] == g) return *it;
  // Taken before GrowFor, which may move groupIndex and leave the iterator unusable.
  const ptrdiff_t slot = it - groupIndex.begin();
  GrowFor(groups);
  GrowFor(groupIndex);
  const int32_t n = int32_t(groups.size());
  groups.push_back(g);
  groupIndex.insert(groupIndex.begin() + slot, n);
  return n;
}

// A chunk-tree leaf that describes the chunk it lies in says where it belongs on the device. For
// logical 22036480 in a chunk from 20971520 the distance is 1064960; with a stripe at 22020096 the
// leaf belongs at 23085056, so found at 24133632 it votes for start 1048576.
void BtrfsScanModule::ChunkLeafVotes(const uint8_t* p, uint32_t available, int64_t position,
                                     const BtrfsNodeDescriptor& d) {
  const uint32_t body = (uint32_t(1) << d.sizeShift) - kHeaderBytes;
  const uint32_t n = std::min<uint32_t>(uint32_t(d.itemCount), body / kItemBytes);
  for (uint32_t k = 0; k < n && kHeaderBytes + (k + 1) * kItemBytes <= available; ++k) {
    const uint8_t* e = p + kHeaderBytes + size_t(k) * kItemBytes;
    const uint32_t offset = LoadLe32(e + kItemDataOffset), size = LoadLe32(e + kItemDataSize);
    if (offset < n * kItemBytes) return;
    const BtrfsKey key = BtrfsKeyRead(e);
    if (size < kChunkItemMin || offset >= body || uint64_t(offset) + size > body || key.type != kBtrfsChunkItem)
      continue;
    // Data beyond what was read cannot vote.
    if (kHeaderBytes + uint64_t(offset) + size > available) continue;
    // Chunk keys ascend by logical start, so no later chunk can contain this leaf.
    if (d.logical < key.offset) return;
    const uint8_t* chunk = p + kHeaderBytes + offset;
    const uint64_t delta = d.logical - key.offset;
    if (delta >= LoadLe64(chunk + btrfs_chunk::kLength) || LoadLe16(chunk + btrfs_chunk::kStripeCount) == 0) continue;
    // The item's size bounds the walk. Every stripe votes, because the leaf does not tell which
    // stripe it was read from.
    for (uint32_t j = 0; (j + 1) * btrfs_chunk::kStripeBytes + btrfs_chunk::kStripes <= size; ++j) {
      const uint64_t physical =
          LoadLe64(chunk + btrfs_chunk::kStripes + j * btrfs_chunk::kStripeBytes + btrfs_chunk::kStripeOffset);
      Vote(d.group, false, false, Wrapped(position, physical + delta));
    }
  }
}

// The same reasoning from the device tree, where the key's offset is the extent's place on the
// device. With key offset 1048576, chunk offset 4194304 and logical 4210688 the leaf belongs at
// 1064960; found at 2113536 it votes for 1048576.
void BtrfsScanModule::DeviceLeafVotes(const uint8_t* p, uint32_t available, int64_t position,
                                      const BtrfsNodeDescriptor& d) {
  const uint32_t body = (uint32_t(1) << d.sizeShift) - kHeaderBytes;
  const uint32_t n = std::min<uint32_t>(uint32_t(d.itemCount), body / kItemBytes);
  for (uint32_t k = 0; k < n && kHeaderBytes + (k + 1) * kItemBytes <= available; ++k) {
    const uint8_t* e = p + kHeaderBytes + size_t(k) * kItemBytes;
    const uint32_t offset = LoadLe32(e + kItemDataOffset), size = LoadLe32(e + kItemDataSize);
    if (offset < n * kItemBytes) return;
    const BtrfsKey key = BtrfsKeyRead(e);
    if (size < kDevExtentMin || offset >= body || uint64_t(offset) + size > body || key.type != kDevExtentKey ||
        kHeaderBytes + uint64_t(offset) + size > available)
      continue;
    const uint8_t* extent = p + kHeaderBytes + offset;
    const uint64_t chunkOffset = LoadLe64(extent + kDevExtentChunkOffset);
    const uint64_t length = LoadLe64(extent + kDevExtentLength);
    // These items are sorted by device offset, not by logical address, so a miss says nothing
    // about later ones.
    if (d.logical < chunkOffset || d.logical - chunkOffset >= length) continue;
    Vote(d.group, false, false, Wrapped(position, key.offset + (d.logical - chunkOffset)));
  }
}

// Returns the node's number, or -1 when the data is no tree block. A position already known
// returns its node without voting again, which matters because SuperblockVote can read a block
// before the scan reaches it.
int32_t BtrfsScanModule::AddNode(const uint8_t* data, uint32_t available, int64_t position) {
  BtrfsNodeDescriptor d;
  if (!BtrfsScanTestNode(data, available, d)) return -1;
  const int32_t slot = FindIndex(int32_t(nodeIndex.size()), position);
  if (slot < int32_t(nodeIndex.size()) && nodes[size_t(nodeIndex[size_t(slot)])].position == position)
    return nodeIndex[size_t(slot)];
  // Has to be set before the votes below, which are cast for d.group.
  d.group = GroupOf(data);
  GrowFor(nodes);
  GrowFor(nodeIndex);
  const int32_t n = int32_t(nodes.size());
  nodes.push_back({position, d});
  nodeIndex.insert(nodeIndex.begin() + slot, n);
  if (d.level == 0 && d.treeId == kBtrfsChunkTreeId) ChunkLeafVotes(data, available, position, d);
  if (d.level == 0 && d.treeId == kDeviceTreeId) DeviceLeafVotes(data, available, position, d);
  return n;
}

// A superblock votes only after a check: its system chunk array maps the chunk root to device
// offsets, and a node with that address and the same fsid must lie at one of them. Each stripe
// that confirms it adds a vote.
void BtrfsScanModule::SuperblockVote(const uint8_t* sb, uint32_t available, bool primary, int64_t position,
                                     uint32_t blockSectorBytes) {
  using namespace btrfs_super;
  // The system chunk array reaches byte 2859: nothing less than the whole
  // superblock is used.
  if (available < kBtrfsSuperblockBytes) return;
  const uint64_t chunkRoot = LoadLe64(sb + kChunkRoot);
  const uint32_t arraySize = std::min(LoadLe32(sb + kSysChunkArraySize), kBtrfsSysChunkArrayMax);
  BtrfsSysChunk chunk;
  if (!BtrfsSysChunkFind(sb + kSysChunkArray, arraySize, chunkRoot, chunk)) return;
  const uint64_t inChunk = chunkRoot - chunk.logical;
  if (inChunk >= LoadLe64(chunk.chunk + btrfs_chunk::kLength)) return;
  // Each copy stores its own address, so the difference is the device start: a backup with address
  // 67108864 found at 68157440 gives 1048576.
  const int64_t deviceStart = Wrapped(position, LoadLe64(sb + btrfs_super::kBytenr));
  const uint32_t stripes = LoadLe16(chunk.chunk + btrfs_chunk::kStripeCount);
  DeviceScanState* s = ownerState;
  const uint32_t sectorBytes = blockSectorBytes ? blockSectorBytes : kUnit;
  for (uint32_t i = 0; i < stripes && btrfs_chunk::kStripes + (i + 1) * btrfs_chunk::kStripeBytes <= chunk.size; ++i) {
    const uint64_t physical =
        LoadLe64(chunk.chunk + btrfs_chunk::kStripes + i * btrfs_chunk::kStripeBytes + btrfs_chunk::kStripeOffset) +
        inChunk;
    // Subtracting the negated offset adds it, in the same wrapping arithmetic: deviceStart +
    // physical.
    const int64_t at = Wrapped(deviceStart, 0 - physical);
    if (at < 0 || at % sectorBytes != 0 || (s->deviceBytes > 0 && at >= s->deviceBytes)) continue;
    int32_t node = -1;
    bool aborted = false;
    // Where this module has already scanned, a node would be in nodeIndex, so the lookup replaces
    // a device read.
    if (ScanRangeCovered(*s, 1u << kind, at, at + sectorBytes)) {
      const int32_t slot = FindIndex(int32_t(nodeIndex.size()), at);
      if (slot < int32_t(nodeIndex.size()) && nodes[size_t(nodeIndex[size_t(slot)])].position == at)
        node = nodeIndex[size_t(slot)];
    } else if (s->scanDevice) {
      const uint32_t size = std::max(LoadLe32(sb + kNodeSize), LoadLe32(sb + kLeafSize));
      if (size < kBtrfsScanMinNode || size > kMaxNode) continue;
      if (readBuffer_.size() < kMaxNode) readBuffer_.resize(kMaxNode);
      uint32_t done = 0;
      const DevStatus status = DevReadWrite(*s->scanDevice, readBuffer_.data(), size, at, &done,
                                            DevIoFlags::FromBits(kSuperblockReadFlags), 0);
      aborted = status == kDevErrAborted;
      // A short read is passed on with the bytes that arrived. An abort is acted on after the
      // vote, so a node already read still counts.
      node = AddNode(readBuffer_.data(), std::min(done, size), at);
    }
    if (node >= 0) {
      const BtrfsScanNode& x = nodes[size_t(node)];
      if (x.d.logical == chunkRoot && x.d.group >= 0 &&
          std::memcmp(groups[size_t(x.d.group)].fsid.data(), sb + kFsid, 16) == 0)
        Vote(x.d.group, primary, !primary, deviceStart);
    }
    if (aborted) break;
  }
}

// A between call brings nothing to examine and is the moment to publish. True is returned only
// when units were examined.
bool BtrfsScanModule::ProcessBlock(const ScanBlock& block) {
  if (!ownerState) return false;
  if (block.between) {
    CalculateResults();
    return false;
  }
  if (!block.data || block.valid < kUnit) return false;
  const int64_t p0 = block.sector * int64_t(block.sectorBytes ? block.sectorBytes : kUnit);
  ExamineUnits(HeldScanBlock{block.data, block.valid, block.Held(), p0, block.sectorBytes}, 0, examiningAside);
  return true;
}

// Units start within valid, but each may look at bytes up to filled, so a tree block crossing the
// end of valid is still seen whole if the held bytes reach far enough.
void BtrfsScanModule::ExamineUnits(const HeldScanBlock& block, uint32_t from, bool hold) {
  const uint8_t* data = block.data;
  const uint32_t valid = block.valid, filled = block.filled;
  const int64_t p0 = block.position;
  for (uint32_t o = from; o + kUnit <= valid; o += kUnit) {
    const uint8_t* p = data + o;
    const uint32_t available = filled - o;
    bool primary = false;
    if (CopyStateValid(BtrfsSuperblockTest(p, available, primary))) {
      // SuperblockVote can read the device, so with hold set the walk stops in front of it and
      // remembers this unit. FinishBlockExamination resumes at the same unit; the block's data has
      // to stay in place until then.
      if (hold) {
        held_ = HeldBlock{block, o, true};
        return;
      }
      SuperblockVote(p, available, primary, p0 + o, block.sectorBytes);
    }
    if (available < kBtrfsScanMinNode) break;
    if (OnNodeGrid(p)) AddNode(p, available, p0 + o);
  }
}

void BtrfsScanModule::FinishBlockExamination() {
  const HeldBlock b = held_;
  held_ = HeldBlock{};
  if (b.left) ExamineUnits(b.block, b.from, false);
}

// ---- results -----------------------------------------------------------

int32_t BtrfsScanModule::ResultClass(const BtrfsStartCandidate& c, const std::array<int32_t, 3>& t) const {
  int32_t global = 3;
  for (int32_t i = 0; i < kResultClasses; ++i)
    if (c.nodeCount >= t[size_t(i)]) {
      global = i;
      break;
    }
  const int32_t sum = global + c.groupClass;
  if (sum < 3) return sum;
  return c.nodeCount >= t[2] ? 2 : 3;
}

// deviceBytes is 0 while not asked, -1 when nothing was found and otherwise the size. Setting -1
// before reading makes a failed search happen once per candidate, not at each publishing.
int64_t BtrfsScanModule::DeviceBytes(BtrfsStartCandidate& x) {
  if (x.deviceBytes != 0) return std::max<int64_t>(x.deviceBytes, 0);
  x.deviceBytes = -1;
  DeviceScanState* s = ownerState;
  if (!s || !s->scanDevice || x.start < 0 || x.group < 0 || x.group >= int32_t(groups.size())) return 0;
  std::vector<uint8_t> sb(kBtrfsSuperblockBytes);
  for (const int64_t offset : kSuperblockCopies) {
    // The first comparison keeps the sum from overflowing. The offsets ascend, so once one lies
    // past the device's end the rest do too.
    if (x.start > INT64_MAX - offset || (s->deviceBytes > 0 && x.start + offset >= s->deviceBytes)) break;
    uint32_t done = 0;
    if (DevReadWrite(*s->scanDevice, sb.data(), kBtrfsSuperblockBytes, x.start + offset, &done,
                     DevIoFlags::FromBits(kSuperblockReadFlags), 0) != kDevOk ||
        done < kBtrfsSuperblockBytes)
      continue;
    bool primary = false;
    if (!CopyStateValid(BtrfsSuperblockTest(sb.data(), done, primary)) ||
        std::memcmp(groups[size_t(x.group)].fsid.data(), sb.data() + btrfs_super::kFsid, 16) != 0)
      continue;
    const uint64_t bytes = LoadLe64(sb.data() + kDevItemTotalBytes);
    if (bytes == 0 || bytes > uint64_t(INT64_MAX)) continue;
    x.deviceBytes = int64_t(bytes);
    return x.deviceBytes;
  }
  if (const int64_t bytes = ChunkLeafDeviceBytes(x); bytes > 0) x.deviceBytes = bytes;
  return std::max<int64_t>(x.deviceBytes, 0);
}

// Without a superblock the newest chunk-tree leaf of the group from the
// candidate's start on names the device's size, when it describes one
// device only (of several, which one this is stays unknown).
int64_t BtrfsScanModule::ChunkLeafDeviceBytes(const BtrfsStartCandidate& x) {
  DeviceScanState* s = ownerState;
  const BtrfsScanNode* leaf = nullptr;
  for (const BtrfsScanNode& n : nodes)
    if (n.d.group == x.group && n.d.treeId == kBtrfsChunkTreeId && n.d.level == 0 && n.position >= x.start &&
        (!leaf || n.d.generation > leaf->d.generation))
      leaf = &n;
  if (!leaf || !s || !s->scanDevice) return 0;
  const uint32_t size = uint32_t(1) << leaf->d.sizeShift;
  if (size > kMaxNode) return 0;
  if (readBuffer_.size() < kMaxNode) readBuffer_.resize(kMaxNode);
  uint32_t done = 0;
  if (DevReadWrite(*s->scanDevice, readBuffer_.data(), size, leaf->position, &done,
                   DevIoFlags::FromBits(kSuperblockReadFlags), 0) != kDevOk ||
      done < size)
    return 0;
  const uint8_t* p = readBuffer_.data();
  const uint32_t body = size - kHeaderBytes;
  const uint32_t count = std::min<uint32_t>(LoadLe32(p + kItemCount), body / kItemBytes);
  int64_t bytes = 0;
  int32_t devices = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* e = p + kHeaderBytes + size_t(k) * kItemBytes;
    const BtrfsKey key = BtrfsKeyRead(e);
    const uint32_t offset = LoadLe32(e + kItemDataOffset), length = LoadLe32(e + kItemDataSize);
    if (key.objectid != kDevItemsObjectId || key.type != kDevItemKey || length < kDevItemMinBytes ||
        offset >= body || uint64_t(offset) + length > body)
      continue;
    const uint64_t total = LoadLe64(p + kHeaderBytes + offset + kDevItemTotalAt);
    if (total == 0 || total > uint64_t(INT64_MAX)) return 0;
    bytes = int64_t(total);
    ++devices;
  }
  return devices == 1 ? bytes : 0;
}

// The candidate's number is its result row. With class 3 the row goes to ScanModuleFinishResults
// if its number is within those published so far, and otherwise nothing happens.
void BtrfsScanModule::PublishCandidate(int32_t c, int32_t cls) {
  BtrfsStartCandidate& x = candidates[size_t(c)];
  if (cls >= kResultClasses) {
    if (c <= highestEntry) ScanModuleFinishResults(*this, c, 1);
    return;
  }
  uint8_t extra[kExtraBytes] = {};
  StoreLe32(extra + 8, (x.primary ? kExtraPrimary : 0) | (x.backup ? kExtraBackup : 0));
  ScanItemValues values;
  values.start = x.start;
  values.size = DeviceBytes(x);
  values.checks = x.nodeCount;
  values.files = 0;
  values.data = extra;
  values.dataLength = kExtraBytes;
  ScanModuleSetResultItem(*this, c, values, cls);
  highestEntry = std::max(highestEntry, c);
}

// Each bar is one above the count at its rank place: if the 9th candidate has 6 votes, class 0
// needs 7, which at most 8 candidates can have. The bars move as votes come in, so a candidate
// without new votes can change class as well.
void BtrfsScanModule::CalculateResults() {
  std::array<int32_t, 3> t = {};
  for (int32_t i = 0; i < kResultClasses; ++i) {
    const int32_t k = kRankPositions[size_t(i)];
    t[size_t(i)] = int32_t(globalRank.size()) > k ? candidates[size_t(globalRank[size_t(k)])].nodeCount + 1
                                                  : kThresholdsFew[size_t(i)];
  }
  const bool moved = t != thresholds;
  if (!moved && changedCandidates <= 0) return;
  for (int32_t c = 0; c < int32_t(candidates.size()); ++c) {
    BtrfsStartCandidate& x = candidates[size_t(c)];
    if (!moved && changedCandidates <= 0) break;
    // An unchanged candidate is published again only if the moved bars give it another class; a
    // new group class has already set its change mark.
    if (!x.changed && (!moved || ResultClass(x, thresholds) == ResultClass(x, t))) continue;
    PublishCandidate(c, ResultClass(x, t));
    if (x.changed) {
      x.changed = false;
      --changedCandidates;
    }
  }
  changedCandidates = 0;
  thresholds = t;
}

void BtrfsScanModule::EnsureCalculated(bool, Progress*) { CalculateResults(); }

// The table rows run parallel to nodes and are rewritten on each call, because their class bits
// depend on which candidate is asked for. Without a valid candidate the rows count as belonging to
// other groups.
bool BtrfsScanModule::GetResultLink(int32_t item, int64_t key, int32_t value, bool include, ScanLinkRecord& link) {
  if (table.itemCount < int32_t(nodes.size()) && !ScanTableGrow(table, int32_t(nodes.size()), 0)) return false;
  ScanModuleBase::GetResultLink(item, key, value, include, link);
  link.table = &table;
  link.subIndex = kScanLinkSubNone;
  const int32_t c = link.item;
  const int32_t group = c >= 0 && c < int32_t(candidates.size()) ? candidates[size_t(c)].group : -1;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const BtrfsScanNode& n = nodes[i];
    ScanRecord& r = table.records[i];
    r.position = n.position;
    r.parameterValue = n.d.sizeShift ? uint32_t(1) << n.d.sizeShift : 0;
    r.clusterValue = 0;
    // Logical addresses of 2^48 and above are passed as -1.
    ScanTableEntrySetRef(r, n.d.logical < (uint64_t(1) << 48) ? int64_t(n.d.logical) : -1);
    r.length = 0;
    const bool in = group >= 0 && n.d.group == group;
    r.classWord = n.d.level > 0 ? (in ? kRowTop : kRowOtherTop) : (in ? kRowRest : kRowOtherRest);
    if (BtrfsIsFsTreeId(n.d)) r.classWord |= kRowFsTree;
  }
  return true;
}

int64_t BtrfsScanModule::ItemField(const ScanTable& t, int32_t entry, int32_t code) {
  // An entry is a node number, as the rows mirror nodes. A shift of 0 gives size 0 rather than 1.
  if ((code == kItemFieldSize || code == 13) && entry >= 0 && entry < int32_t(nodes.size()))
    return nodes[size_t(entry)].d.sizeShift ? int64_t(1) << nodes[size_t(entry)].d.sizeShift : 0;
  return ScanModuleBase::ItemField(t, entry, code);
}

int32_t BtrfsScanModule::FragmentCellText(const ScanTable& t, int32_t entry, int32_t column, const FsFragmentRow* row,
                                          int32_t mode, int32_t subIndex, char16_t* buffer, int32_t capacity) {
  // Here subIndex is a candidate's number: the cell shows in hexadecimal how far the node lies
  // behind that start, and a dash if it lies in front.
  if (column == 4 && entry >= 0 && entry < int32_t(nodes.size()) && subIndex >= 0 &&
      subIndex < int32_t(candidates.size())) {
    const int64_t distance = nodes[size_t(entry)].position - candidates[size_t(subIndex)].start;
    if (distance < 0) return Copy(buffer, capacity, "-", ArgRecord());
    return Copy(buffer, capacity, "%IX", ArgRecord().u64(uint64_t(distance)));
  }
  return ScanModuleBase::FragmentCellText(t, entry, column, row, mode, subIndex, buffer, capacity);
}

// What item counts depends on the field: a group, a node or a candidate; the three totals ignore
// it. Numbers out of range give 0.
int64_t BtrfsScanModule::ItemField(int32_t item, int32_t field) const {
  if (field == kBtrfsFoundNodeCount) return int64_t(nodes.size());
  if (field == kBtrfsFoundCandidateCount) return int64_t(candidates.size());
  if (field == kBtrfsFoundGroupCount) return int64_t(groups.size());
  // The group range is tested before the node range because its fields would pass that test too.
  if (field >= kBtrfsFoundGroupFirst) {
    if (item < 0 || item >= int32_t(groups.size())) return 0;
    return GroupIdField(groups[size_t(item)], field - kBtrfsFoundGroupFirst + kBtrfsFoundFsidLow);
  }
  if (field >= kBtrfsFoundNodeFirst) {
    if (item < 0 || item >= int32_t(nodes.size())) return 0;
    const BtrfsScanNode& n = nodes[size_t(item)];
    switch (field) {
      case kBtrfsFoundNodePosition:
        return n.position;
      case kBtrfsFoundNodeLogical:
        return int64_t(n.d.logical);
      case kBtrfsFoundNodeGeneration:
        return int64_t(n.d.generation);
      case kBtrfsFoundNodeTree:
        return int64_t(n.d.treeId);
      case kBtrfsFoundNodeItems:
        return n.d.itemCount;
      case kBtrfsFoundNodeLevel:
        return n.d.level;
      case kBtrfsFoundNodeShift:
        return n.d.sizeShift;
      case kBtrfsFoundNodeGroup:
        return n.d.group;
      case kBtrfsFoundNodeKeyObjectId:
        return int64_t(n.d.keyObjectId);
      case kBtrfsFoundNodeKeyType:
        return n.d.keyType;
      case kBtrfsFoundNodeKeyOffset:
        return int64_t(n.d.keyOffset);
      default:
        return 0;
    }
  }
  if (item < 0 || item >= int32_t(candidates.size())) return 0;
  const BtrfsStartCandidate& c = candidates[size_t(item)];
  switch (field) {
    case kBtrfsFoundStart:
      return c.start;
    case kBtrfsFoundGroup:
      return c.group;
    case kBtrfsFoundVotes:
      return c.nodeCount;
    default:
      break;
  }
  if (c.group < 0 || c.group >= int32_t(groups.size())) return 0;
  return GroupIdField(groups[size_t(c.group)], field);
}

int64_t BtrfsScanModule::GroupIdField(const BtrfsScanGroup& g, int32_t field) {
  switch (field) {
    case kBtrfsFoundFsidLow:
      return int64_t(LoadLe64(g.fsid.data()));
    case kBtrfsFoundFsidHigh:
      return int64_t(LoadLe64(g.fsid.data() + 8));
    case kBtrfsFoundChunkTreeIdLow:
      return int64_t(LoadLe64(g.chunkTreeId.data()));
    case kBtrfsFoundChunkTreeIdHigh:
      return int64_t(LoadLe64(g.chunkTreeId.data() + 8));
    default:
      return 0;
  }
}

ScanModuleBase* MakeBtrfsScanModule(DeviceScanState& state) {
  return ScanModuleInit(std::make_unique<BtrfsScanModule>(state));
}

// Compares the prefix only, so text after the bracket is accepted; null gives false. The text has
// to equal the header SaveSection writes.
bool IsBtrfsScanSection(const char* line) {
  static constexpr char kHeader[] = "[btrfsscan]";
  return line && std::strncmp(line, kHeader, sizeof kHeader - 1) == 0;
}

}  // namespace zova

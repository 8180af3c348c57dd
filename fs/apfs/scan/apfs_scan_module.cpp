/*
 * Recognises APFS B-tree nodes and container superblocks among scanned blocks, and derives from
 * them where containers start, how large they are and which tree roots are newest. ExamineAt keeps
 * a superblock as evidence of size and hands a node accepted by ApfsScanTestBlock to AddNode with
 * the addresses it lists. Vote turns a physical node into a candidate start, and EvidenceSize,
 * FillRow and NewestRoots judge superblocks and nodes against such a candidate. A saved scan is
 * read back by position of the values, so SaveEvidence and LoadEvidence, like ToFields and
 * FromFields, must keep the same order.
 */
#include "fs/apfs/scan/apfs_scan_module.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/endian.h"
#include "base/format.h"
#include "fs/apfs/apfs_btree.h"
#include "fs/apfs/apfs_facts.h"
#include "fs/apfs/apfs_found_fields.h"
#include "fs/apfs/apfs_object.h"
#include "partition/fs_type.h"
#include "scan/scan_log_codec.h"

namespace zova {
namespace {

// Must match the values ToFields writes and FromFields reads, v[0] to v[9].
constexpr int32_t kNodeFields = 10;
// More container superblocks than a disk's checkpoint areas hold in any
// number; a disk of copies stops here.
constexpr size_t kMaxSuperblocksSeen = 4096;
// Places in the node header: offset and length of the free space, and the offset of the list of
// freed values.
constexpr size_t kFreeOffset = 0x2C, kFreeLength = 0x2E, kValueFreeOffset = 0x34;
constexpr uint16_t kNone = 0xFFFF;
constexpr uint32_t kFixedEntryBytes = 4, kVariableEntryBytes = 8;
// Block sizes from 4096 (1 << 12) to 65536 (1 << 16) bytes.
constexpr uint8_t kMinShift = 12, kMaxShift = 16;
constexpr uint32_t kTypeFlagShift = 27, kTypeWordFlagShift = 7;
constexpr uint32_t kMaxType = 31;
constexpr uint32_t kMaxSubtype = 255;
constexpr uint32_t kMappedAddress = 8;  // of an object-map value: flags, size, then the address
// The top four bits of a file-system key hold the record type, the lower 60 the object id.
constexpr int kKeyTopShift = 60;
constexpr uint64_t kKeyLowMask = (uint64_t(1) << kKeyTopShift) - 1;

// Class bits of the fragment rows.
constexpr uint16_t kRowTop = 0x200, kRowOtherTop = 4, kRowRest = 8, kRowOtherRest = 2, kRowTreeMark = 0x800;

int32_t Copy(char16_t* buffer, int32_t capacity, const char* format, const ArgRecord& args) {
  return FormatWide(buffer, format, args, capacity - 1);
}

// Storage bits of 0 mean a virtual object, whose block is known only through an object map; a
// physical object's id is its own block number.
uint16_t StorageOf(const ApfsNodeDescriptor& d) { return d.typeWord & kApfsScanStorageMask; }

// The entries of a node as the test reads them.
struct NodeShape {
  bool fixed = false;
  bool leaf = false;
  uint32_t count = 0;
  uint32_t tocStart = 0;
  uint32_t keyStart = 0;
  uint32_t trailer = 0;
  // Value offsets count back from the end of the value area, so the largest one is the least room
  // the values need.
  uint32_t largestValue = 0;
};

// The entry's key and value offsets (0xFFFF none).
void EntryOffsets(const uint8_t* p, const NodeShape& s, uint32_t k, uint32_t& key, uint32_t& value) {
  // A fixed entry is {key offset, value offset}; a variable one also has a length after each
  // offset, which moves the value offset from byte 2 to byte 4. The caller must have checked that
  // the table lies within the data.
  const uint8_t* e = p + s.tocStart + size_t(k) * (s.fixed ? kFixedEntryBytes : kVariableEntryBytes);
  key = LoadLe16(e);
  value = LoadLe16(e + (s.fixed ? 2 : 4));
}

// The addresses an object map or a file-system tree's inner node lists,
// with the first key. The needed-size rule keeps every value offset within
// the value area; an offset too small for what is read of the value is
// passed over.
void ListAddresses(const uint8_t* p, const NodeShape& s, uint32_t blockSize, ApfsNodeDescriptor& d,
                   uint32_t& count, uint64_t* addresses) {
  const uint32_t valueEnd = blockSize - s.trailer;
  const bool omap = d.subtype == kApfsSubtypeOmap;
  const uint32_t firstKeyBytes = omap ? kApfsOmapKeyBytes : 8;
  // What must be readable of a value: up to the end of the mapped address in an object map's leaf,
  // one child address in an inner node.
  const uint32_t valueBytes = omap && s.leaf ? kMappedAddress + 8 : kApfsChildValueBytes;
  for (uint32_t k = 0; k < s.count; ++k) {
    uint32_t key = 0, value = 0;
    EntryOffsets(p, s, k, key, value);
    // Object maps use fixed entries and file-system trees variable ones; with the other kind the
    // key is left at 0. The sum makes sure the key ends before the lowest value begins.
    if (k == 0 && omap == s.fixed && key != kNone &&
        uint64_t(s.keyStart) + key + firstKeyBytes + s.largestValue <= valueEnd) {
      d.firstKey = LoadLe64(p + s.keyStart + key);
      if (omap) d.firstKeySecond = LoadLe64(p + s.keyStart + key + 8);
    }
    // A file-system leaf holds records and no addresses, so it lists none.
    const bool lists = omap ? s.fixed : !s.fixed && !s.leaf;
    if (!lists || value == kNone || value < valueBytes) continue;
    // The caller's array has room for this many. The first key has been read by then, as it comes
    // with entry 0.
    if (count >= kApfsScanMaxAddresses) break;
    // In a 4096-byte block without a trailer, value offset 16 is byte 4080, and an object-map
    // leaf's address is read from byte 4088.
    const uint8_t* v = p + (valueEnd - value);
    addresses[count++] = LoadLe64(v + (omap && s.leaf ? kMappedAddress : 0));
  }
}

}  // namespace

// Tells whether the bytes begin a B-tree node. A node does not state its block size, so the size
// is worked out from the room its parts need and then confirmed by the checksum. The descriptor
// and addresses mean something only when the result is true.
bool ApfsScanTestBlock(const uint8_t* p, uint32_t available, ApfsNodeDescriptor& d, uint32_t& addressCount,
                       uint64_t* addresses) {
  addressCount = 0;
  if (available < kApfsNodeHeaderBytes) return false;
  // The test most blocks of other data fail comes first.
  const uint32_t type = LoadLe32(p + kApfsObjType);
  const uint32_t objectType = type & kApfsTypeMask;
  if (objectType != kApfsTypeBtreeRoot && objectType != kApfsTypeBtreeNode) return false;
  d = ApfsNodeDescriptor{};
  d.objectId = LoadLe64(p + kApfsObjOid);
  d.transactionId = LoadLe64(p + kApfsObjXid);
  // Packs the type and its top five flag bits into 16 bits: 0x40000002, a physical tree root,
  // becomes 2 | (8 << 7) = 0x402.
  d.typeWord = uint16_t(std::min(objectType, kMaxType) | ((type >> kTypeFlagShift) << kTypeWordFlagShift));
  // Limited, not cut off: a plain cast would turn subtype 0x10B into 0x0B, a different one.
  d.subtype = uint8_t(std::min(LoadLe32(p + kApfsObjSubtype), kMaxSubtype));

  const uint16_t flags = LoadLe16(p + kApfsNodeFlags);
  NodeShape s;
  s.fixed = flags & kApfsNodeFixed;
  s.leaf = flags & kApfsNodeLeaf;
  d.level = LoadLe16(p + kApfsNodeLevel);
  if (s.leaf) d.typeWord |= kApfsScanLeaf;
  s.count = LoadLe32(p + kApfsNodeCount);
  const uint32_t tocOffset = LoadLe16(p + kApfsNodeTocOffset), tocLength = LoadLe16(p + kApfsNodeTocLength);
  s.tocStart = kApfsNodeHeaderBytes + tocOffset;
  s.keyStart = s.tocStart + tocLength;
  const uint32_t freeOffset = LoadLe16(p + kFreeOffset), freeLength = LoadLe16(p + kFreeLength);
  // Values begin where the free space ends; without free space they follow the key area's start at
  // the earliest.
  const uint32_t valueStart = freeOffset == kNone ? s.keyStart : s.keyStart + freeOffset + freeLength;
  // Divides the table length where a product could overflow, since the count is an unchecked
  // 32-bit number from the disk.
  if (tocLength / (s.fixed ? kFixedEntryBytes : kVariableEntryBytes) < s.count) return false;
  s.trailer = (flags & kApfsNodeRoot) ? kApfsTreeInfoBytes : 0;
  if (valueStart + s.trailer > available) return false;

  // The table of contents lies below valueStart, so within the data.
  const uint32_t valueFree = LoadLe16(p + kValueFreeOffset);
  // A freed value may lie further from the block's end than any value in use, and the block must
  // be large enough for it too.
  s.largestValue = valueFree == kNone ? 0 : valueFree;
  for (uint32_t k = 0; k < s.count; ++k) {
    uint32_t key = 0, value = 0;
    EntryOffsets(p, s, k, key, value);
    if (value != kNone) s.largestValue = std::max(s.largestValue, value);
  }
  const uint32_t needed = valueStart + s.trailer + s.largestValue;
  // Takes the smallest block that holds the parts: 4000 needed bytes give shift 12, 4200 give
  // shift 13.
  uint8_t shift = kMinShift;
  while (shift <= kMaxShift && (uint32_t(1) << shift) < needed) ++shift;
  if (shift > kMaxShift) return false;
  d.blockShift = shift;
  const uint32_t blockSize = uint32_t(1) << shift;
  // The block runs past the data at hand, so no sum can be checked and no addresses are listed. It
  // passes only when nearly full: with 4096 bytes available, 7000 needed bytes pass for a block of
  // 8192 (7000 + 1750), 5000 do not (6250).
  if (blockSize > available) return needed + needed / 4 >= blockSize;
  // The sum covers the whole block, so a wrongly derived size fails here as well.
  if (!ApfsVerifyChecksum(p, blockSize)) return false;
  if (s.count > 0 && (d.subtype == kApfsSubtypeOmap || d.subtype == kApfsSubtypeFsTree))
    ListAddresses(p, s, blockSize, d, addressCount, addresses);
  return true;
}

// A physical node must lie exactly at its id times the block size, so id 101 with 4096-byte blocks
// fits only 413696 bytes past the start. Other nodes just need to be block aligned. A node at or
// before the start never fits.
bool ApfsScanBlockFits(int64_t containerStart, uint32_t blockSize, const ApfsScanNode& node) {
  const ApfsNodeDescriptor& d = node.d;
  if (d.blockShift == 0 || blockSize == 0 || node.position <= containerStart) return false;
  const uint64_t distance = uint64_t(node.position) - uint64_t(containerStart);
  if (StorageOf(d) == kApfsScanPhysical) return d.objectId * blockSize == distance;
  return distance % blockSize == 0;
}

bool ApfsScanBlockFits(const ApfsVolumeParams& p, const ApfsScanNode& node) {
  return ApfsScanBlockFits(p.containerStart, p.blockSize, node);
}

int32_t ApfsScanFindIndex(const ApfsScanModule& module, int32_t limit, int64_t position) {
  return module.FindIndex(limit, position);
}

ApfsScanModule::ApfsScanModule(DeviceScanState& state)
    : VoteScanModule(state, kApfsScanKind,
                     VoteScanShape{kApfsScanHeader, kApfsScanMinAvailable, kApfsScanMaxAddresses, kNodeFields}) {
  fsType = kFsApfsVolume;
  calcCapabilities = kCalcOptFsStructures | kCalcOptRawSignatures;
  sectionVersion = kApfsScanSectionVersion;
  dataVersion = 0x10000;
}

int32_t ApfsScanModule::GetName(char16_t* buffer, int32_t capacity) const {
  return Copy(buffer, capacity, "APFS", ArgRecord());
}

int32_t ApfsScanModule::FormatProgress(int32_t item, uint32_t, char16_t* buffer, int32_t capacity) const {
  // Item -1 asks for the module's total; a single item has no text of its own.
  if (item != -1) return Copy(buffer, capacity, "", ArgRecord());
  return Copy(buffer, capacity, "APFS:\\$%l", ArgRecord().i32(NodeCount()));
}

void ApfsScanModule::NoteSuperblock(const uint8_t* data, uint32_t available, int64_t position) {
  const uint32_t blockSize = LoadLe32(data + kNxBlockSize);
  // The size is checked before the sum, because the sum runs over that many bytes and must not
  // leave the data.
  if (!ApfsBlockSizeValid(blockSize) || blockSize > available || !ApfsVerifyChecksum(data, blockSize)) return;
  if (superblocksSeen_.size() >= kMaxSuperblocksSeen) return;
  // A position scanned again adds nothing; the first note of it stays.
  for (const SuperblockSeen& seen : superblocksSeen_)
    if (seen.position == position) return;
  // With the top bit set the checkpoint area is described by a tree and is no single run of
  // blocks. It is then noted as 0 blocks, so only a superblock in block 0 can be placed.
  const uint32_t descBlocks = LoadLe32(data + kNxXpDescBlocks);
  superblocksSeen_.push_back(SuperblockSeen{position, LoadLe64(data + kApfsObjXid), blockSize,
                                            LoadLe64(data + kNxBlockCount), LoadLe64(data + kNxXpDescBase),
                                            (descBlocks & kNxDescBlocksTreeBit) ? 0 : descBlocks});
  SizeEvidenceChanged();
}

namespace {
// Written in front of the records on saving and looked for as the line's prefix on loading.
constexpr char kSuperblocksKey[] = "nxsbs=";
constexpr int32_t kSuperblockFields = 6;
}  // namespace

bool ApfsScanModule::SaveEvidence(uint16_t handle) const {
  const ScanLogRecordSource source = [this](int64_t* v, int32_t i, int32_t) {
    // Refusing an index past the last entry marks the end of the records.
    if (i < 0 || size_t(i) >= superblocksSeen_.size()) return false;
    const SuperblockSeen& b = superblocksSeen_[size_t(i)];
    v[0] = b.position;
    v[1] = int64_t(b.transactionId);
    v[2] = b.blockSize;
    v[3] = int64_t(b.blockCount);
    v[4] = int64_t(b.descBase);
    v[5] = int64_t(b.descBlocks);
    return true;
  };
  return ScanLogWriteRecords(handle, kSuperblocksKey, nullptr, source, kSuperblockFields, false,
                             int32_t(superblocksSeen_.size()), nullptr);
}

bool ApfsScanModule::LoadEvidence(TextReader* reader, char* line) {
  // False means the line belongs to something else. Once the key matches the result is true, even
  // if records are left out.
  if (std::strncmp(line, kSuperblocksKey, sizeof kSuperblocksKey - 1) != 0) return false;
  // Loaded evidence replaces what was noted before and is not merged with it.
  superblocksSeen_.clear();
  const ScanLogRecordSink sink = [this](const int64_t* v, int32_t) {
    if (!v) return true;
    if (superblocksSeen_.size() >= kMaxSuperblocksSeen) return false;
    // A superblock the scan could not have noted is left out.
    if (v[0] < 0 || v[2] <= 0 || v[2] > UINT32_MAX || !ApfsBlockSizeValid(uint32_t(v[2]))) return true;
    for (const SuperblockSeen& seen : superblocksSeen_)
      if (seen.position == v[0]) return true;
    superblocksSeen_.push_back(
        SuperblockSeen{v[0], uint64_t(v[1]), uint32_t(v[2]), uint64_t(v[3]), uint64_t(v[4]), uint64_t(v[5])});
    return true;
  };
  ScanLogParseRecords(reader, line, line + sizeof kSuperblocksKey - 1, sink, kSuperblockFields, 0, nullptr);
  return true;
}

// Takes the size from the newest superblock that belongs to the candidate by block size and place.
// 0 means there is no usable evidence.
int64_t ApfsScanModule::EvidenceSize(const VoteCandidate& x) const {
  const uint32_t blockSize = uint32_t(1) << x.layout;
  const SuperblockSeen* newest = nullptr;
  for (const SuperblockSeen& b : superblocksSeen_) {
    if (b.blockSize != blockSize || b.position < x.start) continue;
    const uint64_t block = uint64_t(b.position - x.start) / blockSize;
    // Accepted places are block 0 and the checkpoint area. With base 1 and 8 blocks, block 8 is
    // inside (8 - 1 < 8) and block 9 is not. Subtracting the base avoids an overflow of base plus
    // length.
    const bool placed = uint64_t(b.position - x.start) % blockSize == 0 &&
                        (block == 0 || (block >= b.descBase && block - b.descBase < b.descBlocks));
    if (placed && (!newest || b.transactionId > newest->transactionId)) newest = &b;
  }
  // The last condition keeps the product below from exceeding a signed 64-bit size.
  if (!newest || newest->blockCount == 0 || newest->blockCount > uint64_t(INT64_MAX) / blockSize) return 0;
  return int64_t(newest->blockCount * blockSize);
}

void ApfsScanModule::ExamineAt(const uint8_t* data, uint32_t available, int64_t position, uint32_t) {
  if (LoadLe32(data + kNxMagic) == kNxMagicValue &&
      (LoadLe32(data + kApfsObjType) & kApfsTypeMask) == kApfsTypeNxSuperblock)
    NoteSuperblock(data, available, position);
  ApfsNodeDescriptor d;
  uint32_t count = 0;
  // The address buffer is reused from block to block, so its contents count only for this call.
  if (ApfsScanTestBlock(data, available, d, count, addressBuffer_.data()))
    AddNode(position, d, addressBuffer_.data(), count);
}

void ApfsScanModule::Vote(const ApfsScanNode& node) {
  // Only a physical node's id tells its block number, so a virtual node says nothing about the
  // container's start.
  if (StorageOf(node.d) != kApfsScanPhysical || node.d.blockShift == 0) return;
  // Id 101 with shift 12, found at 1462272, votes for a start at 1462272 - 413696 = 1048576. The
  // unsigned arithmetic keeps a nonsensical id from overflowing a signed number.
  const int64_t start = int64_t(uint64_t(node.position) - (node.d.objectId << node.d.blockShift));
  candidates.Vote(start, node.d.blockShift, 0, node.position + (int64_t(1) << node.d.blockShift));
}

void ApfsScanModule::ToFields(const ApfsScanNode& n, int64_t* v) const {
  v[0] = n.position;
  v[1] = int64_t(n.d.objectId);
  v[2] = int64_t(n.d.transactionId);
  // The key is split into id and type, which FromFields joins again.
  v[3] = int64_t(n.d.firstKey & kKeyLowMask);
  v[4] = int64_t(n.d.firstKey >> kKeyTopShift);
  v[5] = int64_t(n.d.firstKeySecond);
  v[6] = n.d.typeWord;
  v[7] = n.d.subtype;
  v[8] = n.d.level;
  v[9] = n.d.blockShift;
}

void ApfsScanModule::FromFields(const int64_t* v, ApfsScanNode& n) const {
  n.position = v[0];
  n.d.objectId = uint64_t(v[1]);
  n.d.transactionId = uint64_t(v[2]);
  n.d.firstKey = (uint64_t(v[3]) & kKeyLowMask) | (uint64_t(v[4]) << kKeyTopShift);
  n.d.firstKeySecond = uint64_t(v[5]);
  n.d.typeWord = uint16_t(v[6]);
  n.d.subtype = uint8_t(v[7]);
  n.d.level = uint16_t(v[8]);
  // A shift out of range becomes 0, which the other methods take as no known size: such a node
  // casts no vote, fits no candidate and shows a size of 0.
  n.d.blockShift = v[9] >= kMinShift && v[9] <= kMaxShift ? uint8_t(v[9]) : 0;
}

void ApfsScanModule::FillRow(const ApfsScanNode& n, const VoteCandidate* candidate, ScanRecord& row) const {
  row.position = n.position;
  row.parameterValue = 0;
  row.clusterValue = n.d.blockShift ? uint32_t(1) << n.d.blockShift : 0;
  // Ids of 2^48 and above are passed as -1.
  ScanTableEntrySetRef(row, n.d.objectId < (uint64_t(1) << 48) ? int64_t(n.d.objectId) : -1);
  row.length = 0;
  const bool fits = candidate && ApfsScanBlockFits(candidate->start, uint32_t(1) << candidate->layout, n);
  const bool root = (n.d.typeWord & kApfsScanTypeMask) == kApfsTypeBtreeRoot;
  // Roots and other nodes have separate classes, and each is split by whether the node fits the
  // candidate. Without a candidate nothing fits.
  row.classWord = root ? (fits ? kRowTop : kRowOtherTop) : (fits ? kRowRest : kRowOtherRest);
  const uint16_t storage = StorageOf(n.d);
  // Marks the usual storage of the two trees: a physical object map and a virtual file-system
  // tree.
  if ((n.d.subtype == kApfsSubtypeOmap && storage == kApfsScanPhysical) ||
      (n.d.subtype == kApfsSubtypeFsTree && storage == 0))
    row.classWord |= kRowTreeMark;
}

int32_t ApfsScanModule::FindItemByKey(int64_t key) {
  // Candidates can share a start and differ in block size; the first one in the search order is
  // returned.
  for (int32_t c : candidates.searchIndex)
    if (candidates.items[size_t(c)].start == key) return c;
  return -1;
}

int32_t ApfsScanModule::FindCandidate(const ApfsVolumeParams& p) const {
  if (p.blockSize == 0) return -1;
  // The block size is a power of two, so its trailing zeros are the shift: 4096 gives 12. Zero was
  // refused above, as it has none to count.
  return candidates.Find(p.containerStart, uint8_t(std::countr_zero(p.blockSize)), 0);
}

int64_t ApfsScanModule::ItemField(const ScanTable& t, int32_t entry, int32_t code) {
  if ((code == kItemFieldSize || code == kItemFieldSize + 1) && entry >= 0 && entry < NodeCount()) {
    const uint8_t shift = nodes[size_t(entry)].d.blockShift;
    return shift ? int64_t(1) << shift : 0;
  }
  return ScanModuleBase::ItemField(t, entry, code);
}

// The first pass finds the newest file-system root, because the second prefers an object map that
// maps exactly that root. Either result is -1 if there is none.
void ApfsScanModule::NewestRoots(int32_t c, int32_t& omapRoot, int32_t& fsRoot) const {
  omapRoot = fsRoot = -1;
  if (c < 0 || c >= candidates.Count()) return;
  const VoteCandidate& x = candidates.items[size_t(c)];
  const uint32_t blockSize = uint32_t(1) << x.layout;
  const auto newer = [this](int32_t n, int32_t than) {
    // Strictly greater, so of two equal transactions the node found first stays.
    return than < 0 || nodes[size_t(n)].d.transactionId > nodes[size_t(than)].d.transactionId;
  };
  for (int32_t n = 0; n < NodeCount(); ++n) {
    const ApfsNodeDescriptor& d = nodes[size_t(n)].d;
    if ((d.typeWord & kApfsScanTypeMask) != kApfsTypeBtreeRoot || d.subtype != kApfsSubtypeFsTree) continue;
    if (StorageOf(d) == 0 && ApfsScanBlockFits(x.start, blockSize, nodes[size_t(n)]) && newer(n, fsRoot)) fsRoot = n;
  }
  const uint64_t fsBlock = fsRoot < 0 ? 0 : uint64_t(nodes[size_t(fsRoot)].position - x.start) / blockSize;
  int32_t mapping = -1;
  // Without one that maps the newest root, the newest object map that
  // reaches any found file-system node; at equal transaction ids the
  // higher level.
  const auto newerMap = [this](int32_t n, int32_t than) {
    const ApfsNodeDescriptor& a = nodes[size_t(n)].d;
    return than < 0 || a.transactionId > nodes[size_t(than)].d.transactionId ||
           (a.transactionId == nodes[size_t(than)].d.transactionId && a.level > nodes[size_t(than)].d.level);
  };
  for (int32_t n = 0; n < NodeCount(); ++n) {
    const ApfsScanNode& node = nodes[size_t(n)];
    const ApfsNodeDescriptor& d = node.d;
    if ((d.typeWord & kApfsScanTypeMask) != kApfsTypeBtreeRoot || d.subtype != kApfsSubtypeOmap ||
        StorageOf(d) != kApfsScanPhysical || !ApfsScanBlockFits(x.start, blockSize, node))
      continue;
    // Only a map whose root is also its leaf lists mapped blocks directly. Maps with more levels
    // compete through the weaker test below.
    const bool maps = (d.typeWord & kApfsScanLeaf) &&
                      std::find(node.list.begin(), node.list.end(), fsBlock) != node.list.end();
    if (fsRoot >= 0 && maps && newer(n, mapping)) mapping = n;
    // The comparison comes first to spare the walk down the tree for a map that could not win.
    if (newerMap(n, omapRoot) && OmapTreeReachesFs(n, x.start, blockSize, d.level)) omapRoot = n;
  }
  if (mapping >= 0) omapRoot = mapping;
}

// Follows an object map down to a mapped block and tells whether a file-system node was found
// there. The depth falls with each step, as the level must, so damaged links cannot make it run in
// circles.
bool ApfsScanModule::OmapTreeReachesFs(int32_t n, int64_t start, uint32_t blockSize, uint32_t depth) const {
  const ApfsScanNode& node = nodes[size_t(n)];
  const bool leaf = node.d.typeWord & kApfsScanLeaf;
  for (const uint64_t block : node.list) {
    const int64_t at = ApfsBlockPosition(ApfsGeometry{start, blockSize, 0}, block);
    // An address that gives no position or has no found node is skipped, and the next one is
    // tried.
    const int32_t child = at < 0 ? -1 : NodeAt(at);
    if (child < 0) continue;
    // The first child found at its place decides.
    const ApfsNodeDescriptor& c = nodes[size_t(child)].d;
    const uint16_t type = c.typeWord & kApfsScanTypeMask;
    const bool node2or3 = type == kApfsTypeBtreeRoot || type == kApfsTypeBtreeNode;
    if (leaf) return node2or3 && c.subtype == kApfsSubtypeFsTree && StorageOf(c) == 0;
    return depth > 0 && type == kApfsTypeBtreeNode && c.subtype == kApfsSubtypeOmap &&
           StorageOf(c) == kApfsScanPhysical && c.level + 1 == node.d.level &&
           OmapTreeReachesFs(child, start, blockSize, depth - 1);
  }
  return false;
}

int64_t ApfsScanModule::NodeField(int32_t n, int32_t field) const {
  if (n < 0 || n >= NodeCount()) return 0;
  const ApfsScanNode& node = nodes[size_t(n)];
  switch (field) {
    case kApfsFoundNodePosition: return node.position;
    case kApfsFoundNodeOid: return int64_t(node.d.objectId);
    case kApfsFoundNodeXid: return int64_t(node.d.transactionId);
    case kApfsFoundNodeFirstKey: return int64_t(node.d.firstKey);
    case kApfsFoundNodeFirstKeySecond: return int64_t(node.d.firstKeySecond);
    case kApfsFoundNodeLevel: return node.d.level;
    case kApfsFoundNodeTypeWord: return node.d.typeWord;
    case kApfsFoundNodeSubtype: return node.d.subtype;
    case kApfsFoundNodeBlockShift: return node.d.blockShift;
    case kApfsFoundNodeMarked: return ScanTableRecordMarked(table, n) ? 1 : 0;
    default: return 0;
  }
}

int64_t ApfsScanModule::ItemField(int32_t item, int32_t field) const {
  if (field == kApfsFoundCandidateCount) return candidates.Count();
  if (field == kApfsFoundNodeCount) return NodeCount();
  // The item is a node's index for these fields and a candidate's for those below, so this must
  // come before the candidate range check.
  if (field >= kApfsFoundNodeFirst && field <= kApfsFoundNodeLast) return NodeField(item, field);
  if (item < 0 || item >= candidates.Count()) return 0;
  const VoteCandidate& x = candidates.items[size_t(item)];
  if (field == kApfsFoundStart) return x.start;
  if (field == kApfsFoundBlockSize) return int64_t(1) << x.layout;
  int32_t omap = -1, fs = -1;
  // Goes over every node on each request, unlike the fields answered above.
  NewestRoots(item, omap, fs);
  switch (field) {
    case kApfsFoundOmapRoot: return omap < 0 ? -1 : int64_t(nodes[size_t(omap)].d.objectId);
    case kApfsFoundFsRoot: return fs < 0 ? -1 : int64_t(nodes[size_t(fs)].d.objectId);
    case kApfsFoundXid:
      // The newer of the two roots dates the candidate; a missing root counts as 0.
      return int64_t(std::max(omap < 0 ? 0 : nodes[size_t(omap)].d.transactionId,
                              fs < 0 ? 0 : nodes[size_t(fs)].d.transactionId));
    default: return 0;
  }
}

ScanModuleBase* MakeApfsScanModule(DeviceScanState& state) {
  return ScanModuleInit(std::make_unique<ApfsScanModule>(state));
}

bool IsApfsScanSection(const char* line) {
  // Compares without the header's closing zero, so a longer line that begins with it matches too.
  return line && std::strncmp(line, kApfsScanHeader, sizeof kApfsScanHeader - 1) == 0;
}

}  // namespace zova

#include "fs/hfs/hfs_btree.h"

#include <algorithm>

namespace zova {
namespace {

constexpr uint16_t kMaxLeafRecords = 1819;
constexpr uint16_t kMaxIndexRecords = 2729;
constexpr uint32_t kSearchedNodeSizes[] = {4096, 8192, 16384, 32768};
constexpr size_t kHeaderFieldsEnd = kHfsBhCompareType + 1;
constexpr uint32_t kExtentsTableFloor = 16;
constexpr uint32_t kCatalogTableFloor = 22;
constexpr uint32_t kExtentKeyAndData = 2 + kHfsExtentKeyLength + kHfsExtentRecordBytes;
// Deeper than this no real tree grows (each level multiplies the node count).
constexpr int kMaxTreeHeight = 32;
constexpr int64_t kHfsToFileTimeSeconds = 9561628800;  // 1601-01-01 to 1904-01-01
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;

int8_t Kind(const uint8_t* node) { return int8_t(node[kHfsNdKind]); }
uint16_t RecordCount(const uint8_t* node) { return LoadBe16(node + kHfsNdRecords); }

void Keep(FsStatus& status, FsStatus s) {
  if (status == kFsOk) status = s;
}

bool ValidNodeSize(uint32_t size) {
  return HfsIsPowerOfTwo(size) && size >= kHfsMinNodeSize && size <= kHfsMaxNodeSize;
}

bool EndsWithFirstOffset(const uint8_t* node, size_t length, uint32_t size) {
  return size >= 2 && size <= length && LoadBe16(node + size - 2) == kHfsFirstRecordOffset;
}

int CheckHeader(const uint8_t* node, size_t length, uint32_t& nodeSize) {
  if (length < kHeaderFieldsEnd) return kHfsNodeNone;
  const HfsBtreeHeader h = HfsParseBtreeHeader(std::span(node, length));
  nodeSize = h.nodeSize;
  const uint16_t records = RecordCount(node);
  const bool compare = h.compareType == kHfsCompareCaseFold || h.compareType == kHfsCompareBinary || h.compareType == 0;
  // Root and first leaf 0 is an empty tree, which is still a tree.
  if (node[kHfsNdHeight] != 0 || LoadBe16(node + kHfsNdReserved) != 0 || LoadBe32(node + kHfsNdBackward) != 0 ||
      (records != 2 && records != 3) || !compare || !ValidNodeSize(h.nodeSize) || h.totalNodes == 0)
    return kHfsNodeNone;
  if (h.nodeSize > length) return kHfsNodeHeader;
  return EndsWithFirstOffset(node, length, h.nodeSize) ? kHfsNodeHeader : kHfsNodeNone;
}

// Step 5 of the classification: the size that ends with the first record's
// offset, kept when known and consistent, else searched.
bool SettleNodeSize(const uint8_t* node, size_t length, uint32_t& nodeSize) {
  if (nodeSize != 0 && (!ValidNodeSize(nodeSize) || (nodeSize <= length && !EndsWithFirstOffset(node, length, nodeSize))))
    nodeSize = 0;
  if (nodeSize != 0) return true;
  for (uint32_t size : kSearchedNodeSizes) {
    if (EndsWithFirstOffset(node, length, size)) {
      nodeSize = size;
      return true;
    }
  }
  return false;
}

bool LeafRecordZeroOk(const uint8_t* node, size_t length) {
  const size_t at = kHfsFirstRecordOffset;
  if (length < at + kHfsKeyName) return false;
  const uint16_t keyLength = LoadBe16(node + at);
  if (keyLength < kHfsMinCatalogKey || keyLength > kHfsMaxCatalogKey) return false;
  const uint16_t nameLength = LoadBe16(node + at + kHfsKeyNameLength);
  const size_t data = at + 2 + keyLength;
  if (data + 2 > length) return false;
  const int16_t type = int16_t(LoadBe16(node + data));
  if (keyLength == kHfsMinCatalogKey) {
    if (nameLength != 0 || data + kHfsThreadRecordBytes > length) return false;
    return (type == kHfsRecordFolderThread || type == kHfsRecordFileThread) && LoadBe16(node + data + 2) == 0 &&
           LoadBe32(node + data + kHfsThreadParent) != 0 && LoadBe16(node + data + kHfsThreadNameLength) != 0;
  }
  return keyLength == kHfsMinCatalogKey + 2 * nameLength && (type == kHfsRecordFolder || type == kHfsRecordFile);
}

bool IndexRecordZeroOk(const uint8_t* node, size_t length) {
  const size_t at = kHfsFirstRecordOffset;
  if (length < at + kHfsKeyName) return false;
  const uint16_t keyLength = LoadBe16(node + at);
  return keyLength >= kHfsMinCatalogKey && keyLength <= kHfsMaxCatalogKey &&
         keyLength == kHfsMinCatalogKey + 2 * LoadBe16(node + at + kHfsKeyNameLength);
}

int CheckOther(const uint8_t* node, size_t length, uint32_t nodeSize) {
  if (nodeSize == 0) return kHfsNodeNone;
  if (Kind(node) == kHfsKindMap)
    return nodeSize > length || EndsWithFirstOffset(node, length, nodeSize) ? kHfsNodeOther : kHfsNodeNone;
  const size_t n = std::min<size_t>(nodeSize, length);
  return std::all_of(node, node + n, [](uint8_t b) { return b == 0; }) ? kHfsNodeOther : kHfsNodeNone;
}

// An extents key as one comparable number: CNID, fork type, start block.
unsigned __int128 ExtentOrder(uint32_t cnid, uint8_t fork, uint32_t start) {
  return (unsigned __int128)cnid << 40 | (unsigned __int128)fork << 32 | start;
}

struct ExtentKeyAt {
  uint32_t cnid;
  uint8_t fork;
  uint32_t start;
};

ExtentKeyAt ReadExtentKey(const uint8_t* record) {
  return {LoadBe32(record + kHfsExtKeyCnid), record[kHfsExtKeyForkType], LoadBe32(record + kHfsExtKeyStartBlock)};
}

uint32_t EntryPos(uint32_t nodeSize, uint32_t index) { return nodeSize - 2 * (index + 1); }

bool NodeTableOk(const uint8_t* node, uint32_t nodeSize, int32_t& record, FsStatus& status) {
  record = -1;
  if (nodeSize < kHfsNodeDescriptorBytes + 2 || LoadBe16(node + nodeSize - 2) != kHfsFirstRecordOffset) {
    Keep(status, kHfsBadStructure);
    return false;
  }
  return true;
}

// The most records whose offset-table entries fit the node after its
// descriptor.
uint32_t RecordsThatFit(const uint8_t* node, uint32_t nodeSize) {
  return std::min<uint32_t>(RecordCount(node), (nodeSize - kHfsNodeDescriptorBytes) / 2);
}

}  // namespace

HfsBtreeHeader HfsParseBtreeHeader(std::span<const uint8_t> node0) {
  HfsBtreeHeader h;
  if (node0.size() < kHeaderFieldsEnd) return h;
  const uint8_t* p = node0.data();
  h.root = LoadBe32(p + kHfsBhRoot);
  h.firstLeaf = LoadBe32(p + kHfsBhFirstLeaf);
  h.lastLeaf = LoadBe32(p + kHfsBhLastLeaf);
  h.nodeSize = LoadBe16(p + kHfsBhNodeSize);
  h.maxKeyLength = LoadBe16(p + kHfsBhMaxKeyLength);
  h.totalNodes = LoadBe32(p + kHfsBhTotalNodes);
  h.type = p[kHfsBhType];
  h.compareType = p[kHfsBhCompareType];
  return h;
}

int HfsCheckBtreeNode(const uint8_t* node, size_t length, uint32_t& nodeSize) {
  if (!node || length < kHfsNodeDescriptorBytes) return kHfsNodeNone;
  const int8_t kind = Kind(node);
  const uint16_t records = RecordCount(node);
  const bool reservedZero = LoadBe16(node + kHfsNdReserved) == 0;
  const uint8_t height = node[kHfsNdHeight];
  if (kind == kHfsKindHeader) return CheckHeader(node, length, nodeSize);
  if (kind == kHfsKindLeaf) {
    if (height != 1 || records == 0 || records > kMaxLeafRecords || !reservedZero || !LeafRecordZeroOk(node, length))
      return kHfsNodeNone;
    return SettleNodeSize(node, length, nodeSize) ? kHfsNodeCatalogLeaf : kHfsNodeNone;
  }
  if (kind == kHfsKindIndex && records > 0) {
    if (height <= 1 || records > kMaxIndexRecords || !reservedZero || !IndexRecordZeroOk(node, length))
      return kHfsNodeNone;
    return SettleNodeSize(node, length, nodeSize) ? kHfsNodeCatalogIndex : kHfsNodeNone;
  }
  return CheckOther(node, length, nodeSize);
}

bool HfsLeafIterInit(const uint8_t* node, uint32_t nodeSize, bool extents, HfsLeafIter& it) {
  it = HfsLeafIter{};
  if (!node || nodeSize < kHfsMinNodeSize || Kind(node) != kHfsKindLeaf) return false;
  it.node = node;
  it.nodeSize = nodeSize;
  it.extents = extents;
  it.tablePos = nodeSize - 2;
  it.offset = LoadBe16(node + it.tablePos);
  if (it.offset != kHfsFirstRecordOffset) return false;
  it.lowest = kHfsFirstRecordOffset;
  it.count = RecordCount(node);
  return it.count != 0;
}

bool HfsLeafIterValid(HfsLeafIter& it) {
  if (!it.node || it.offset < it.lowest || it.offset + 2 > it.tablePos) return false;
  const uint16_t keyLength = LoadBe16(it.node + it.offset);
  if (it.extents) {
    if (keyLength != kHfsExtentKeyLength || it.offset + kExtentKeyAndData > it.tablePos) return false;
  } else if (keyLength < kHfsMinCatalogKey || keyLength > kHfsMaxCatalogKey ||
             it.offset + 2 + keyLength + 6 > it.tablePos) {
    return false;
  }
  it.lowest = it.offset + 2 + keyLength;
  return true;
}

bool HfsLeafIterNext(HfsLeafIter& it) {
  ++it.index;
  if (it.index >= it.count || it.lowest + 2 >= it.tablePos) return false;
  if (it.tablePos < (it.extents ? kExtentsTableFloor : kCatalogTableFloor)) return false;
  it.tablePos -= 2;
  it.offset = LoadBe16(it.node + it.tablePos);
  return true;
}

uint32_t HfsLeafRecordAt(const uint8_t* node, uint32_t nodeSize, bool extents, uint32_t& length, uint32_t record) {
  length = 0;
  HfsLeafIter it;
  if (!HfsLeafIterInit(node, nodeSize, extents, it)) return 0;
  do {
    const bool valid = HfsLeafIterValid(it);
    if (it.index == record) {
      if (!valid) return 0;
      length = it.tablePos - it.offset;
      return it.offset;
    }
  } while (HfsLeafIterNext(it));
  return 0;
}

uint32_t HfsLeafFindFolder(const uint8_t* node, uint32_t nodeSize, uint32_t parent, uint32_t& length,
                           uint32_t folder) {
  length = 0;
  HfsLeafIter it;
  if (!HfsLeafIterInit(node, nodeSize, false, it)) return 0;
  do {
    if (!HfsLeafIterValid(it)) continue;
    const uint8_t* r = node + it.offset;
    const uint32_t keyEnd = 2 + LoadBe16(r);
    const uint32_t bytes = it.tablePos - it.offset;
    if (LoadBe32(r + kHfsKeyParent) != parent || bytes < keyEnd + kHfsFolderRecordBytes) continue;
    if (int16_t(LoadBe16(r + keyEnd)) != kHfsRecordFolder || LoadBe32(r + keyEnd + kHfsRecCnid) != folder) continue;
    length = bytes;
    return it.offset;
  } while (HfsLeafIterNext(it));
  return 0;
}

int32_t HfsUnpackKeyName(std::span<const uint8_t> key, char16_t* out) {
  if (key.size() < kHfsKeyName) return 0;
  const uint32_t keyLength = LoadBe16(key.data());
  if (keyLength < kHfsMinCatalogKey + 1) return 0;
  uint32_t n = std::min<uint32_t>(LoadBe16(key.data() + kHfsKeyNameLength), 255);
  if (keyLength < 2 * n + kHfsMinCatalogKey) n = (keyLength - kHfsMinCatalogKey) / 2;
  n = std::min<uint32_t>(n, uint32_t((key.size() - kHfsKeyName) / 2));
  for (uint32_t i = 0; i < n; ++i) out[i] = char16_t(LoadBe16(key.data() + kHfsKeyName + 2 * i));
  return int32_t(n);
}

VfsDatePair HfsRecordDateRange(std::span<const uint8_t> data) {
  if (data.size() < kHfsRecAccessDate + 4) return {};
  const auto at = [&](size_t o) { return HfsTimeToCoarseDate(LoadBe32(data.data() + o)); };
  const CoarseDate create = at(kHfsRecCreateDate), content = at(kHfsRecContentModDate);
  const CoarseDate attribute = at(kHfsRecAttributeModDate), access = at(kHfsRecAccessDate);
  // The first date is the least one that is set; the last is a change.
  CoarseDate first = 0;
  for (CoarseDate d : {create, attribute, content, access})
    if (d != 0 && (first == 0 || d < first)) first = d;
  return VfsDatePair{first, std::max(attribute, content)};
}

int64_t HfsDateToFileTime(uint32_t seconds) { return (int64_t(seconds) + kHfsToFileTimeSeconds) * kFileTimeUnitsPerSecond; }

uint32_t HfsNodeSearchExtentKey(const uint8_t* node, uint32_t nodeSize, const HfsExtentSearchKey& key,
                                int32_t& record, FsStatus& status) {
  if (!NodeTableOk(node, nodeSize, record, status)) return 0;
  const uint32_t count = RecordsThatFit(node, nodeSize);
  const bool leaf = Kind(node) == kHfsKindLeaf;
  const unsigned __int128 wanted = ExtentOrder(key.cnid, key.forkType, key.startBlock);
  uint32_t candidate = 0;
  uint32_t offset = kHfsFirstRecordOffset;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = EntryPos(nodeSize, i);
    if (LoadBe16(node + offset) != kHfsExtentKeyLength || offset + kHfsExtentKeyBytes > entry) {
      Keep(status, kHfsBadStructure);
      break;
    }
    const ExtentKeyAt k = ReadExtentKey(node + offset);
    // The first record of the file and fork that starts at or after the
    // wanted block; the blocks between stay unmapped.
    if (leaf && k.cnid == key.cnid && k.fork == key.forkType && k.start >= key.startBlock) {
      record = int32_t(i);
      return offset;
    }
    if (ExtentOrder(k.cnid, k.fork, k.start) > wanted) break;
    candidate = offset;
    if (i + 1 >= count) break;
    const uint32_t nextEntry = EntryPos(nodeSize, i + 1);
    const uint32_t next = LoadBe16(node + nextEntry);
    if (next + kHfsExtentKeyBytes > nextEntry || next < offset + kHfsExtentKeyBytes) {
      Keep(status, kHfsBadStructure);
      break;
    }
    const ExtentKeyAt n = ReadExtentKey(node + next);
    if (ExtentOrder(n.cnid, n.fork, n.start) < ExtentOrder(k.cnid, k.fork, k.start)) {
      Keep(status, kHfsBadStructure);
      break;
    }
    offset = next;
  }
  record = -1;
  return candidate;
}

uint32_t HfsNodeSearchParent(const uint8_t* node, uint32_t nodeSize, uint32_t parent, int32_t& record,
                             FsStatus& status, uint32_t wanted) {
  if (!NodeTableOk(node, nodeSize, record, status)) return 0;
  const uint32_t count = RecordsThatFit(node, nodeSize);
  const bool leaf = Kind(node) == kHfsKindLeaf;
  uint32_t candidate = 0;
  uint32_t offset = kHfsFirstRecordOffset;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = EntryPos(nodeSize, i);
    const uint16_t keyLength = offset + 2 <= entry ? LoadBe16(node + offset) : 0;
    const uint32_t keyEnd = offset + 2 + keyLength;
    if (keyLength < kHfsMinCatalogKey || keyLength > kHfsMaxCatalogKey || keyEnd > entry) {
      Keep(status, kHfsBadStructure);
      break;
    }
    const uint32_t p = LoadBe32(node + offset + kHfsKeyParent);
    const bool named = LoadBe16(node + offset + kHfsKeyNameLength) != 0;
    if (leaf && p == parent) {
      if (wanted != 0 && keyEnd + kHfsRecCnid + 4 <= entry) {
        const int16_t type = int16_t(LoadBe16(node + keyEnd));
        if ((type == kHfsRecordFolder || type == kHfsRecordFile) && LoadBe32(node + keyEnd + kHfsRecCnid) == wanted) {
          record = int32_t(i);
          return offset;
        }
      } else if (wanted == 0 && (parent == kHfsRootParentCnid || !named)) {
        record = int32_t(i);
        return offset;
      }
    }
    // The root folder's record is keyed (1, volume name): parent 1 is
    // searched past named keys.
    if (p > parent || (wanted == 0 && p == parent && named && parent != kHfsRootParentCnid)) break;
    candidate = offset;
    if (i + 1 >= count) break;
    const uint32_t nextEntry = EntryPos(nodeSize, i + 1);
    const uint32_t next = LoadBe16(node + nextEntry);
    if (next + 8 > nextEntry || next < keyEnd || LoadBe32(node + next + kHfsKeyParent) < p) {
      Keep(status, kHfsBadStructure);
      break;
    }
    offset = next;
  }
  record = -1;
  return candidate;
}

uint32_t HfsBtreeSearch(const HfsNodeReader& read, const HfsBtreeHeader& header, std::span<uint8_t> buffer,
                        uint32_t parent, const HfsExtentSearchKey* key, HfsTreePos& pos, FsStatus& status) {
  pos = HfsTreePos{};
  const uint32_t nodeSize = uint32_t(buffer.size());
  if (header.root == 0 || nodeSize < kHfsMinNodeSize) return 0;  // an empty tree
  uint32_t node = header.root;
  int level = -1;
  for (int depth = 0; depth < kMaxTreeHeight; ++depth) {
    const FsStatus s = read(node, buffer);
    if (s == kFsAborted) {
      status = kFsAborted;
      return 0;
    }
    if (s != kFsOk) Keep(status, s);
    const uint8_t* b = buffer.data();
    const int height = b[kHfsNdHeight];
    if (level < 0) level = height;
    if (height == 0 || height != level || Kind(b) != (level > 1 ? kHfsKindIndex : kHfsKindLeaf)) break;
    int32_t record = -1;
    const uint32_t found = key ? HfsNodeSearchExtentKey(b, nodeSize, *key, record, status)
                               : HfsNodeSearchParent(b, nodeSize, parent, record, status, 0);
    pos.node = node;
    pos.record = record;
    if (level == 1) {
      if (record >= 0) return found;
      // The file's next record may open the following leaf.
      if (!key || RecordCount(b) == 0) return 0;
      pos.record = int32_t(RecordsThatFit(b, nodeSize)) - 1;
      return HfsBtreeNextRecord(read, header, buffer, parent, key, pos, status);
    }
    if (found == 0) return 0;
    const uint32_t keyLength = LoadBe16(b + found);
    if (found + keyLength + 6 > nodeSize) break;
    node = LoadBe32(b + found + 2 + keyLength);
    --level;
  }
  Keep(status, kHfsBadStructure);
  return 0;
}

namespace {

// The record in a leaf at index, as step 2 of the next-record walk reads
// it: 1 taken, 0 end of the walk, -1 skipped.
int TakeRecord(const uint8_t* b, uint32_t nodeSize, uint32_t index, uint32_t& lowest, uint32_t parent,
               const HfsExtentSearchKey* key, uint32_t& offset, FsStatus& status) {
  const uint32_t entry = EntryPos(nodeSize, index);
  offset = LoadBe16(b + entry);
  if ((index == 0 && offset != kHfsFirstRecordOffset) || offset < lowest || offset + 2 > entry) {
    Keep(status, kHfsBadStructure);
    return -1;
  }
  const uint16_t keyLength = LoadBe16(b + offset);
  if (key) {
    if (keyLength != kHfsExtentKeyLength || offset + kHfsExtentKeyBytes > entry) {
      Keep(status, kHfsBadStructure);
      return -1;
    }
    lowest = offset + kHfsExtentKeyBytes;
    const ExtentKeyAt k = ReadExtentKey(b + offset);
    if (k.cnid == key->cnid && k.fork == key->forkType) {
      if (k.start >= key->startBlock) return 1;
      Keep(status, kHfsBadStructure);
      return 0;
    }
    if (ExtentOrder(k.cnid, k.fork, k.start) < ExtentOrder(key->cnid, key->forkType, key->startBlock))
      Keep(status, kHfsBadStructure);
    return 0;
  }
  if (keyLength < kHfsMinCatalogKey || keyLength > kHfsMaxCatalogKey || offset + 2 + keyLength > entry) {
    Keep(status, kHfsBadStructure);
    return -1;
  }
  lowest = offset + 2 + keyLength;
  const uint32_t p = LoadBe32(b + offset + kHfsKeyParent);
  if (p == parent) return 1;
  if (p < parent) Keep(status, kHfsBadStructure);
  return 0;
}

}  // namespace

uint32_t HfsBtreeNextRecord(const HfsNodeReader& read, const HfsBtreeHeader& header, std::span<uint8_t> buffer,
                            uint32_t parent, const HfsExtentSearchKey* key, HfsTreePos& pos, FsStatus& status) {
  const uint32_t nodeSize = uint32_t(buffer.size());
  if (nodeSize < kHfsMinNodeSize) return 0;
  uint8_t* b = buffer.data();
  uint32_t index = uint32_t(pos.record + 1);
  uint32_t lowest = kHfsFirstRecordOffset;
  const uint32_t left = index - 1;
  bool leftOk = pos.record >= 0 && left < RecordsThatFit(b, nodeSize);
  if (leftOk) {
    const uint32_t entry = EntryPos(nodeSize, left);
    const uint32_t off = LoadBe16(b + entry);
    leftOk = off >= kHfsFirstRecordOffset && off + 2 <= entry;
    if (leftOk) lowest = off + 2 + LoadBe16(b + off);
  }
  if (!leftOk) {
    Keep(status, kFsAtEnd);
    index = UINT32_MAX;
  }
  for (;;) {
    const uint32_t count = RecordsThatFit(b, nodeSize);
    for (; index < count; ++index) {
      const uint32_t entry = EntryPos(nodeSize, index);
      if (entry <= lowest + 2 || entry < kExtentsTableFloor) break;
      uint32_t offset = 0;
      const int taken = TakeRecord(b, nodeSize, index, lowest, parent, key, offset, status);
      if (taken == 0) return 0;
      if (taken > 0) {
        pos.record = int32_t(index);
        return offset;
      }
    }
    const uint32_t forward = LoadBe32(b + kHfsNdForward);
    if (forward == 0) return 0;
    // A chain of forward links visits every node at most once.
    if (++pos.visited > header.totalNodes) {
      Keep(status, kHfsBadStructure);
      return 0;
    }
    const uint32_t previous = pos.node;
    const FsStatus s = read(forward, buffer);
    if (s == kFsAborted) {
      status = kFsAborted;
      return 0;
    }
    if (s != kFsOk) Keep(status, s);
    pos.node = forward;
    if (Kind(b) != kHfsKindLeaf || b[kHfsNdHeight] != 1 || LoadBe32(b + kHfsNdBackward) != previous) {
      Keep(status, kHfsBadStructure);
      return 0;
    }
    if (RecordCount(b) == 0) Keep(status, kHfsBadStructure);
    index = 0;
    lowest = kHfsFirstRecordOffset;
    pos.record = -1;
  }
}

}  // namespace zova

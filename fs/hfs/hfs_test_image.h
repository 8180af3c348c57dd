/*
 * Callers add folders, files, attributes and extent records to HfsImageBuilder, which keeps them
 * as raw key and data bytes until Build turns each list into a B-tree file and lays the trees and
 * file data out in one byte vector. BuildTree packs records into nodes, then packs the index
 * entries for those nodes the same way until a level has a single node. HFS+ numbers go through
 * the big-endian Put helpers into buffers that already have their full size. Once the catalog tree
 * has been built it is kept, so records added after that do not enter it.
 */
#pragma once
// Test support: small HFS+ images made in memory, record by record: the
// volume header, an extents-overflow, catalog and attributes B-tree (one
// leaf level, an index root above several leaves), and file data. Records
// are sorted as the file system sorts them; names compare binary.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fs/hfs/hfs_format.h"

namespace zova::test {

constexpr uint32_t kTestBlock = 4096;
constexpr uint32_t kTestNode = 4096;
constexpr size_t kTreeAttributes = 52;  // of the header record, in node 0
constexpr uint32_t kBigKeys = 0x2;
constexpr uint32_t kVariableIndexKeys = 0x4;

// Stores the low 16 bits of v, which lets PutBe32 pass its whole value for the lower half. Both
// bytes must exist already, as nothing here grows the buffer.
inline void PutBe16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
inline void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  PutBe16(b, at, v >> 16);
  PutBe16(b, at + 2, v);
}
inline void PutBe64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  PutBe32(b, at, uint32_t(v >> 32));
  PutBe32(b, at + 4, uint32_t(v));
}
inline void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The block count is written as given and not derived from the extents. It may exceed what they
// cover; the remaining blocks then need records added with HfsImageBuilder::Extent.
struct TestFork {
  uint64_t size = 0;
  uint32_t blocks = 0;
  std::vector<HfsExtentDescriptor> extents;  // at most eight
};

// The logical size is the first field, so it goes to at itself. Slots past the given extents are
// not written, so the target has to be zeroed beforehand for them to read as unused.
inline void PutFork(std::vector<uint8_t>& b, size_t at, const TestFork& f) {
  PutBe64(b, at, f.size);
  PutBe32(b, at + kHfsForkTotalBlocks, f.blocks);
  for (size_t i = 0; i < f.extents.size() && i < 8; ++i) {
    PutBe32(b, at + kHfsForkExtents + 8 * i, f.extents[i].startBlock);
    PutBe32(b, at + kHfsForkExtents + 8 * i + 4, f.extents[i].blockCount);
  }
}

struct TestRecord {
  std::vector<uint8_t> key;  // with its length word
  std::vector<uint8_t> data;
};

// Records packed into nodes of kTestNode bytes, a node full when the next
// record and the offset table would not fit.
inline std::vector<std::vector<std::vector<uint8_t>>> PackNodes(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<std::vector<std::vector<uint8_t>>> nodes;
  // Any value does here, since the empty node list forces the first node open and that resets the
  // count.
  size_t used = kTestNode;
  for (const auto& r : records) {
    // A node with n records needs n + 2 offsets after one more: one per record and one for the
    // free space. With a 14-byte descriptor an empty node therefore takes a record of up to 4096 -
    // 14 - 4 = 4078 bytes. A fresh node accepts its first record without a check, so no single
    // record may be larger than that.
    if (nodes.empty() || used + r.size() + 2 * (nodes.back().size() + 2) > kTestNode) {
      nodes.emplace_back();
      used = kHfsNodeDescriptorBytes;
    }
    nodes.back().push_back(r);
    used += r.size();
  }
  return nodes;
}

// A B-tree file of kTestNode-byte nodes: the header node, the leaves, then
// index levels up to a single root.
inline std::vector<uint8_t> BuildTree(std::vector<TestRecord> records, bool sorted = true) {
  // With sorted false the records are packed as given, and the caller has to supply them in key
  // order.
  if (sorted)
    std::stable_sort(records.begin(), records.end(), [](const TestRecord& a, const TestRecord& b) {
      return std::lexicographical_compare(a.key.begin() + 2, a.key.end(), b.key.begin() + 2, b.key.end());
    });
  std::vector<std::vector<uint8_t>> leafRecords;
  for (const TestRecord& r : records) {
    std::vector<uint8_t> bytes = r.key;
    bytes.insert(bytes.end(), r.data.begin(), r.data.end());
    leafRecords.push_back(bytes);
  }
  struct Level {
    std::vector<std::vector<std::vector<uint8_t>>> nodes;
    uint32_t first = 0;  // node number of the level's first node
  };
  std::vector<Level> levels;
  // Node 0 is the header node, so the leaves start at 1 and each index level follows the one below
  // it.
  uint32_t next = 1;
  // Each pass packs one level and collects one entry per node for the level above. Without records
  // no level is made, and the file is the header node alone with root 0.
  for (auto recs = leafRecords; !recs.empty();) {
    Level level{PackNodes(recs), next};
    next += uint32_t(level.nodes.size());
    std::vector<std::vector<uint8_t>> up;
    for (size_t i = 0; i < level.nodes.size(); ++i) {
      const auto& firstRecord = level.nodes[i].front();
      // An index entry is the key of the child's first record, length word included, followed by
      // the child's node number. For a catalog key named "vol" the length word says 12, so 14 key
      // bytes are copied and the entry is 18 bytes long.
      std::vector<uint8_t> entry(firstRecord.begin(), firstRecord.begin() + 2 + ((firstRecord[0] << 8) | firstRecord[1]));
      entry.resize(entry.size() + 4);
      PutBe32(entry, entry.size() - 4, level.first + uint32_t(i));
      up.push_back(entry);
    }
    // Taken before the move below, which leaves level without its nodes. A level of one node is
    // the root.
    const bool top = level.nodes.size() == 1;
    levels.push_back(std::move(level));
    if (top) break;
    recs = std::move(up);
  }
  const uint32_t total = next;
  std::vector<uint8_t> file(size_t(total) * kTestNode, 0);
  const auto node = [&](uint32_t n, int8_t kind, uint8_t height, uint32_t fwd, uint32_t back,
                        const std::vector<std::vector<uint8_t>>& recs) {
    const size_t base = size_t(n) * kTestNode;
    PutBe32(file, base, fwd);
    PutBe32(file, base + 4, back);
    file[base + 8] = uint8_t(kind);
    file[base + 9] = height;
    PutBe16(file, base + 10, uint32_t(recs.size()));
    size_t at = kHfsNodeDescriptorBytes;
    // Runs one step past the last record to store the free-space offset. Offsets fill the node
    // backwards from its end: the header node's records of 106, 128 and 3832 bytes put 14, 120,
    // 248 and 4080 at bytes 4094, 4092, 4090 and 4088.
    for (size_t i = 0; i <= recs.size(); ++i) {
      PutBe16(file, base + kTestNode - 2 * (i + 1), uint32_t(at));
      if (i == recs.size()) break;
      std::copy(recs[i].begin(), recs[i].end(), file.begin() + ptrdiff_t(base + at));
      at += recs[i].size();
    }
  };
  const uint32_t leafCount = levels.empty() ? 0 : uint32_t(levels[0].nodes.size());
  // Has to come before the header fields are written below, because it copies a zeroed header
  // record over the bytes they occupy.
  node(0, kHfsKindHeader, 0, 0, 0, {std::vector<uint8_t>(106, 0), std::vector<uint8_t>(128, 0),
                                    std::vector<uint8_t>(kTestNode - 256 - 8, 0)});
  PutBe16(file, 14, uint32_t(levels.size()));
  // The loop above ends with a one-node level, so the first node of the last level is the root.
  PutBe32(file, kHfsBhRoot, levels.empty() ? 0 : levels.back().first);
  PutBe32(file, 20, uint32_t(records.size()));
  PutBe32(file, kHfsBhFirstLeaf, leafCount ? 1 : 0);
  // Leaves are numbered from 1 without gaps, so their count is also the number of the last one.
  PutBe32(file, kHfsBhLastLeaf, leafCount);
  PutBe16(file, kHfsBhNodeSize, kTestNode);
  PutBe16(file, kHfsBhMaxKeyLength, 516);
  PutBe32(file, kHfsBhTotalNodes, total);
  file[kHfsBhCompareType] = kHfsCompareBinary;
  // Variable index keys match the entries made above, which keep each key at its own length and
  // are not padded to the maximum.
  PutBe32(file, kTreeAttributes, kBigKeys | kVariableIndexKeys);
  for (size_t l = 0; l < levels.size(); ++l) {
    const Level& level = levels[l];
    const uint32_t count = uint32_t(level.nodes.size());
    // Sibling links stay within a level and are 0 at its ends, which cannot be mistaken for a
    // neighbour because node 0 is the header. Three leaves link forward as 2, 3, 0 and back as 0,
    // 1, 2. Heights count up from 1 at the leaves.
    for (uint32_t i = 0; i < count; ++i)
      node(level.first + i, l == 0 ? kHfsKindLeaf : kHfsKindIndex, uint8_t(l + 1),
           i + 1 < count ? level.first + i + 1 : 0, i == 0 ? 0 : level.first + i - 1, level.nodes[i]);
  }
  return file;
}

// The length word does not count itself: "vol" gives 8 + 6 = 14 bytes and a stored length of 12.
// An empty name gives the 8-byte key that Thread uses.
inline std::vector<uint8_t> CatalogKey(uint32_t parent, const std::u16string& name) {
  std::vector<uint8_t> k(8 + 2 * name.size(), 0);
  PutBe16(k, 0, uint32_t(k.size() - 2));
  PutBe32(k, kHfsKeyParent, parent);
  PutBe16(k, kHfsKeyNameLength, uint32_t(name.size()));
  for (size_t i = 0; i < name.size(); ++i) PutBe16(k, kHfsKeyName + 2 * i, name[i]);
  return k;
}

struct TestFile {
  uint32_t parent = kHfsRootFolderCnid;
  std::u16string name;
  uint32_t cnid = 0;
  TestFork data;
  TestFork resource;
  uint8_t ownerFlags = 0;
  uint32_t fileType = 0;
  uint32_t creator = 0;
  uint32_t special = 0;  // a hard link's iNode number
};

class HfsImageBuilder {
 public:
  // Data goes from block dataStart on, the metadata files before it.
  explicit HfsImageBuilder(uint32_t totalBlocks = 256, uint32_t dataStart = 64)
      : totalBlocks_(totalBlocks), dataStart_(dataStart), nextData_(dataStart) {}

  // Data in blocks of its own; its first block.
  uint32_t AddData(const std::vector<uint8_t>& bytes) {
    // Sizes round up to whole blocks: 5000 bytes added at block 64 take two, and the next data
    // starts at 66. Empty data still uses up one block, so no two calls return the same start.
    const uint32_t start = nextData_;
    data_.push_back({start, bytes});
    nextData_ += uint32_t((bytes.size() + kTestBlock - 1) / kTestBlock);
    if (bytes.empty()) ++nextData_;
    return start;
  }
  // Places the bytes in one contiguous run. Empty input gives a fork with no blocks and no
  // extents, although AddData still moves on by a block.
  TestFork Fork(const std::vector<uint8_t>& bytes) {
    const uint32_t start = AddData(bytes);
    const uint32_t blocks = uint32_t((bytes.size() + kTestBlock - 1) / kTestBlock);
    TestFork f{bytes.size(), blocks, {}};
    if (blocks) f.extents.push_back({start, blocks});
    return f;
  }
  // Passing false for thread leaves out the record that leads from the folder's CNID to its parent
  // and name, so a lookup by CNID alone has nothing to find.
  void Folder(uint32_t parent, const std::u16string& name, uint32_t cnid, bool thread = true) {
    std::vector<uint8_t> d(kHfsFolderRecordBytes, 0);
    PutBe16(d, 0, uint16_t(kHfsRecordFolder));
    PutBe32(d, kHfsRecCnid, cnid);
    // Octal POSIX mode: a directory with rwxr-xr-x. File uses a regular file with rw-r--r--.
    PutBe16(d, kHfsRecMode, 040755);
    catalog_.push_back({CatalogKey(parent, name), d});
    if (thread) Thread(kHfsRecordFolderThread, cnid, parent, name);
  }
  void File(const TestFile& f) {
    std::vector<uint8_t> d(kHfsFileRecordBytes, 0);
    PutBe16(d, 0, uint16_t(kHfsRecordFile));
    PutBe32(d, kHfsRecCnid, f.cnid);
    d[kHfsRecOwnerFlags] = f.ownerFlags;
    PutBe16(d, kHfsRecMode, 0100644);
    PutBe32(d, kHfsRecLinkNumber, f.special);
    PutBe32(d, kHfsRecFileType, f.fileType);
    PutBe32(d, kHfsRecCreator, f.creator);
    PutFork(d, kHfsRecDataFork, f.data);
    PutFork(d, kHfsRecResourceFork, f.resource);
    catalog_.push_back({CatalogKey(f.parent, f.name), d});
    Thread(kHfsRecordFileThread, f.cnid, f.parent, f.name);
  }
  // The key is the item's own CNID with an empty name, while the data names the parent and the
  // real name. For a folder this puts the thread ahead of the folder's children, whose keys start
  // with the same CNID.
  void Thread(int16_t type, uint32_t cnid, uint32_t parent, const std::u16string& name) {
    std::vector<uint8_t> d(kHfsThreadName + 2 * name.size(), 0);
    PutBe16(d, 0, uint16_t(type));
    PutBe32(d, kHfsThreadParent, parent);
    PutBe16(d, kHfsThreadNameLength, uint32_t(name.size()));
    for (size_t i = 0; i < name.size(); ++i) PutBe16(d, kHfsThreadName + 2 * i, name[i]);
    catalog_.push_back({CatalogKey(cnid, u""), d});
  }
  void Attribute(uint32_t cnid, const std::u16string& name, const std::vector<uint8_t>& value) {
    std::vector<uint8_t> k(14 + 2 * name.size(), 0);
    PutBe16(k, 0, uint32_t(k.size() - 2));
    PutBe32(k, 4, cnid);
    PutBe16(k, 12, uint32_t(name.size()));
    for (size_t i = 0; i < name.size(); ++i) PutBe16(k, 14 + 2 * i, name[i]);
    // The value sits inside the record after 16 bytes of fields and is padded to an even length,
    // so that the next record starts on an even offset. Five bytes make a 22-byte record, while
    // the size field still says 5.
    std::vector<uint8_t> d(16 + value.size() + (value.size() & 1), 0);
    PutBe32(d, 0, 0x10);
    PutBe32(d, 12, uint32_t(value.size()));
    std::copy(value.begin(), value.end(), d.begin() + 16);
    attributes_.push_back({k, d});
  }
  // The start counts blocks within the fork, not on the volume. A fork whose own eight extents
  // hold one block each continues with start 8. Call it in key order, since Build does not sort
  // these records.
  void Extent(uint32_t cnid, uint8_t fork, uint32_t start, const std::vector<HfsExtentDescriptor>& extents) {
    std::vector<uint8_t> k(kHfsExtentKeyBytes, 0);
    PutBe16(k, 0, kHfsExtentKeyLength);
    k[kHfsExtKeyForkType] = fork;
    PutBe32(k, kHfsExtKeyCnid, cnid);
    PutBe32(k, kHfsExtKeyStartBlock, start);
    std::vector<uint8_t> d(kHfsExtentRecordBytes, 0);
    for (size_t i = 0; i < extents.size() && i < 8; ++i) {
      PutBe32(d, 8 * i, extents[i].startBlock);
      PutBe32(d, 8 * i + 4, extents[i].blockCount);
    }
    extents_.push_back({k, d});
  }
  // Bytes of the catalog file, to change before Build.
  std::vector<uint8_t>& CatalogFile() {
    // A built tree has at least its header node, so an empty vector means it is not built yet. The
    // result is kept so that bytes changed by a test reach Build. Add all records before the first
    // call.
    if (catalogFile_.empty()) catalogFile_ = BuildTree(catalog_);
    return catalogFile_;
  }
  // Build writes both fields to the volume header unchecked, so a test can set other values
  // beforehand.
  uint16_t signature = kHfsSignaturePlus;
  uint16_t version = kHfsVersionPlus;
  // Bytes placed in a ".journal" file in the root.
  std::vector<uint8_t> journal;

  std::vector<uint8_t> Build() {
    // The journal file's record has to be in catalog_ before CatalogFile builds the tree on the
    // next line.
    if (!journal.empty()) File({kHfsRootFolderCnid, u".journal", 90, Fork(journal), {}, 0, 0, 0, 0});
    const std::vector<uint8_t> catalog = CatalogFile();
    // HFS+ orders extent keys by CNID before fork type, but the fork type comes first in the key's
    // bytes, so the byte-wise sort would misplace them.
    const std::vector<uint8_t> extents = BuildTree(extents_, false);  // added in key order
    const std::vector<uint8_t> attributes = BuildTree(attributes_);
    // The metadata files lie from block 1, before the data (when any).
    const uint32_t metadata = uint32_t((catalog.size() + extents.size() + attributes.size()) / kTestBlock);
    // The trees fill blocks 1 to metadata. With data from block 64 on they may take at most 63
    // blocks; beyond that the result is an empty image, which a caller can test for.
    if (!data_.empty() && metadata + 1 > dataStart_) return {};
    // The volume grows beyond the requested size when its content needs it, leaving one block
    // after the content: data ending in block 299 makes nextData_ 300 and the volume at least 301
    // blocks.
    const uint32_t blocks = std::max({totalBlocks_, nextData_ + 1, metadata + 2});
    std::vector<uint8_t> image(size_t(blocks) * kTestBlock, 0);
    uint32_t at = 1;
    // Each call takes the blocks from at on and moves it forward, so the files lie one after
    // another, each as a single extent recorded in its header fork.
    const auto place = [&](const std::vector<uint8_t>& file, size_t forkAt) {
      const uint32_t blocks = uint32_t(file.size() / kTestBlock);
      std::copy(file.begin(), file.end(), image.begin() + ptrdiff_t(size_t(at) * kTestBlock));
      TestFork f{file.size(), blocks, {}};
      if (blocks) f.extents.push_back({at, blocks});
      PutFork(image, kHfsHeaderOffset + forkAt, f);
      at += blocks;
    };
    place(extents, kHfsVhExtentsFork);
    place(catalog, kHfsVhCatalogFork);
    place(attributes, kHfsVhAttributesFork);
    for (const auto& [start, bytes] : data_)
      std::copy(bytes.begin(), bytes.end(), image.begin() + ptrdiff_t(size_t(start) * kTestBlock));
    PutBe16(image, kHfsHeaderOffset + kHfsVhSignature, signature);
    PutBe16(image, kHfsHeaderOffset + kHfsVhVersion, version);
    PutBe32(image, kHfsHeaderOffset + kHfsVhBlockSize, kTestBlock);
    PutBe32(image, kHfsHeaderOffset + kHfsVhTotalBlocks, blocks);
    return image;
  }

 private:
  uint32_t totalBlocks_;
  uint32_t dataStart_;
  // First block not yet given out; AddData only moves it forward.
  uint32_t nextData_;
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> data_;
  std::vector<TestRecord> catalog_, extents_, attributes_;
  std::vector<uint8_t> catalogFile_;
};

// A volume with the root folder (named "vol") in place.
inline HfsImageBuilder WithRoot(uint32_t dataStart = 64) {
  HfsImageBuilder b(256, dataStart);
  b.Folder(kHfsRootParentCnid, u"vol", kHfsRootFolderCnid);
  return b;
}

}  // namespace zova::test

/*
 * Lets tests run the index walk over plain byte vectors. A BytesIndexSource is filled either by
 * LoadDirectory, from a directory of a fixture volume, or by hand from SynRoot and SynBlock, which
 * both lay out their entries through SynEntries. WalkNames then drives a cursor over the source
 * and gathers the names. The source's fields are independent of each other, so a test must keep
 * the block size and VCN units in step with the bytes it supplies, or set them apart on purpose.
 */
#pragma once
// Test support for the $I30 walk: an index source over a directory of a
// fixture volume, and a builder of small synthetic indexes with their
// update sequences in place.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr.h"
#include "fs/ntfs/ntfs_index.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_test_image.h"

namespace zova::test {

// A directory's index as bytes: the root value and the allocation as stored.
class BytesIndexSource : public NtfsIndexSource {
 public:
  std::vector<uint8_t> root;  // empty: no root
  std::vector<uint8_t> allocation;
  // Set on its own, it lets the index claim more or fewer bytes than are held.
  int64_t allocationSize = -1;  // -1: the allocation's byte size
  uint32_t recordSize = 1024;
  uint32_t blockSize = 4096;
  uint32_t vcnsPerBlock = 1;
  uint32_t chunk = 65536;
  std::vector<char16_t> upcase;
  // Numbered by byte position / blockSize, not by VCN: with 8 VCNs per block, the block at VCN 8
  // is number 1.
  std::set<int64_t> failingBlocks;  // reads of these blocks fail with an I/O error
  int reads = 0;

  // A buffer shorter than the root gets the leading bytes and still kFsOk; done tells how many
  // were copied.
  FsStatus ReadRoot(std::span<uint8_t> dst, size_t& done) override {
    done = 0;
    if (root.empty()) return kFsNoAttribute;
    done = std::min(dst.size(), root.size());
    std::copy_n(root.begin(), done, dst.begin());
    return kFsOk;
  }
  // Counts each call, failed ones included. Only the block holding the first byte is looked up in
  // failingBlocks, so a 65536-byte read at 0 fails for block 0 but not for block 1. A read past
  // the end succeeds with done 0 and a zeroed buffer.
  FsStatus ReadAllocation(int64_t pos, std::span<uint8_t> dst, ReadOptions, size_t& done) override {
    ++reads;
    done = 0;
    std::fill(dst.begin(), dst.end(), uint8_t(0));
    if (failingBlocks.count(pos / blockSize)) return kFsIoError;
    if (pos < 0 || size_t(pos) >= allocation.size()) return kFsOk;
    done = std::min(dst.size(), allocation.size() - size_t(pos));
    std::copy_n(allocation.begin() + ptrdiff_t(pos), done, dst.begin());
    return kFsOk;
  }
  int64_t AllocationSize() override { return allocationSize >= 0 ? allocationSize : int64_t(allocation.size()); }
  uint32_t RecordSize() const override { return recordSize; }
  uint32_t IndexBlockSize() const override { return blockSize; }
  uint32_t VcnsPerIndexBlock() const override { return vcnsPerBlock; }
  uint32_t TransferChunkBytes() const override { return chunk; }
  std::span<const char16_t> Upcase() const override { return upcase; }
};

// The index of directory `record` of a fixture volume, with the volume's
// $UpCase.
inline bool LoadDirectory(const NtfsTestVolume& v, int64_t record, BytesIndexSource& s) {
  std::optional<std::vector<uint8_t>> r = v.Record(record);
  if (!r) return false;
  const auto root = NtfsTestVolume::FindAttr(*r, kNtfsAttrIndexRoot, kNtfsNameI30);
  if (!root) return false;
  const std::span<const uint8_t> value = NtfsAttrValue(*root);
  s.root.assign(value.begin(), value.end());
  const auto alloc = NtfsTestVolume::FindAttr(*r, kNtfsAttrIndexAllocation, kNtfsNameI30);
  // A small directory has its index in the root alone. The allocation fields then keep what the
  // source held before, so pass a fresh one.
  if (alloc) {
    s.allocation = *v.NonResidentData(record, kNtfsAttrIndexAllocation, kNtfsNameI30);
    s.allocationSize = int64_t(LoadLe64(alloc->data() + kNtfsAttrAllocatedSizeAt));
    // NonResidentData stops at the data size; zeros fill the rest up to the allocated size.
    s.allocation.resize(size_t(s.allocationSize), 0);
  }
  s.recordSize = v.recordSize;
  s.blockSize = v.indexBlockSize;
  // Index blocks smaller than a cluster are addressed in 512-byte units. A 4096-byte block counts
  // 4 with 1024-byte clusters, and 4096 / 512 = 8 with 8192-byte ones.
  s.vcnsPerBlock = v.indexBlockSize >= v.clusterSize ? v.indexBlockSize / v.clusterSize : v.indexBlockSize / 512;
  // MFT record 10 is $UpCase, whose unnamed data is a table of little-endian 16-bit characters.
  const std::optional<std::vector<uint8_t>> up = v.NonResidentData(10, kNtfsAttrData, {});
  if (!up) return false;
  s.upcase.resize(up->size() / 2);
  for (size_t i = 0; i < s.upcase.size(); ++i) s.upcase[i] = char16_t(LoadLe16(up->data() + 2 * i));
  return true;
}

// The file name of a $I30 entry and its namespace.
inline std::u16string EntryName(std::span<const uint8_t> entry) { return NtfsIndexEntryName(entry).value_or(u"?"); }
inline uint8_t EntryNamespace(std::span<const uint8_t> entry) { return entry[kNtfsEntryKeyAt + kNtfsFileNameSpaceAt]; }

// Synthetic indexes: entries with a $FILE_NAME key (parent 5), INDX blocks
// with their update sequence applied as on disk.
struct SynEntry {
  std::u16string name;  // empty: the last entry
  int64_t subNode = -1;
};

// Entries are packed in the order given, neither sorted nor terminated: the caller supplies them
// in index order and ends the list with an empty name.
inline std::vector<uint8_t> SynEntries(const std::vector<SynEntry>& entries) {
  std::vector<uint8_t> out;
  for (const SynEntry& e : entries) {
    const bool last = e.name.empty();
    const size_t keyLength = last ? 0 : kNtfsFileNameTextAt + 2 * e.name.size();
    // Entries are padded to 8 bytes, and the sub-node VCN comes after the padding. With NTFS's
    // 16-byte entry header and 66 fixed key bytes, a four-letter name needs 16 + 74 = 90 bytes,
    // padded to 96, or 104 with a sub-node.
    const size_t length = (kNtfsEntryKeyAt + keyLength + 7) / 8 * 8 + (e.subNode >= 0 ? 8 : 0);
    std::vector<uint8_t> b(length, 0);
    StoreLe16(b.data() + kNtfsEntryLengthAt, uint16_t(length));
    StoreLe16(b.data() + kNtfsEntryKeyLengthAt, uint16_t(keyLength));
    StoreLe16(b.data() + kNtfsEntryFlagsAt,
              uint16_t((e.subNode >= 0 ? kNtfsEntryHasSubNode : 0) | (last ? kNtfsEntryLast : 0)));
    if (!last) {
      StoreLe32(b.data() + kNtfsEntryKeyAt, 5);
      // The length field is one byte, so a name may have at most 255 characters.
      b[kNtfsEntryKeyAt + kNtfsFileNameLengthAt] = uint8_t(e.name.size());
      // Namespace 1 is Win32, so WalkNames keeps these names even when it skips DOS names, which
      // are namespace 2.
      b[kNtfsEntryKeyAt + kNtfsFileNameSpaceAt] = 1;
      for (size_t i = 0; i < e.name.size(); ++i)
        StoreLe16(b.data() + kNtfsEntryKeyAt + kNtfsFileNameTextAt + 2 * i, e.name[i]);
    }
    if (e.subNode >= 0) StoreLe64(b.data() + length - 8, uint64_t(e.subNode));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Judges by the first entry alone, so a list should give every entry a sub-node or none.
inline bool SynHasSubNodes(const std::vector<SynEntry>& entries) {
  return !entries.empty() && entries.front().subNode >= 0;
}

inline std::vector<uint8_t> SynRoot(const std::vector<SynEntry>& entries, uint32_t blockSize = 4096,
                                    uint32_t vcnsPerBlock = 1) {
  const std::vector<uint8_t> e = SynEntries(entries);
  std::vector<uint8_t> v(32, 0);
  StoreLe32(v.data(), kNtfsAttrFileName);
  StoreLe32(v.data() + 4, 1);
  StoreLe32(v.data() + kNtfsRootBlockSizeAt, blockSize);
  StoreLe32(v.data() + kNtfsRootVcnsPerBlockAt, vcnsPerBlock);
  uint8_t* h = v.data() + kNtfsRootHeader;
  // Offsets and lengths in an index header count from the header itself, whose 16 bytes the
  // entries follow directly here.
  StoreLe32(h + kNtfsIndexFirstEntryAt, 16);
  StoreLe32(h + kNtfsIndexLengthAt, uint32_t(16 + e.size()));
  StoreLe32(h + kNtfsIndexAllocatedAt, uint32_t(16 + e.size()));
  h[kNtfsIndexFlagsAt] = SynHasSubNodes(entries) ? kNtfsIndexHasSubNodes : 0;
  v.insert(v.end(), e.begin(), e.end());
  return v;
}

// Writes the sequence number 0x0007 over every stride end, keeping the
// bytes in the array, as the file system does before writing.
inline void SynProtect(std::vector<uint8_t>& r) {
  const uint16_t usaOffset = LoadLe16(r.data() + kNtfsUsaOffset);
  const uint16_t count = LoadLe16(r.data() + kNtfsUsaCount);
  StoreLe16(r.data() + usaOffset, 7);
  // The count includes the sequence number, so there is one stride fewer: a 4096-byte block has
  // count 9 and 8 strides, ending at 510, 1022 and so on to 4094.
  for (uint16_t i = 0; i + 1 < count; ++i) {
    const size_t end = 512 * (i + 1) - 2;
    // The original bytes must be saved before the sequence number overwrites them.
    StoreLe16(r.data() + usaOffset + 2 + 2 * i, LoadLe16(r.data() + end));
    StoreLe16(r.data() + end, 7);
  }
}

inline std::vector<uint8_t> SynBlock(int64_t vcn, const std::vector<SynEntry>& entries, uint32_t blockSize = 4096) {
  std::vector<uint8_t> b(blockSize, 0);
  const uint16_t count = uint16_t(blockSize / 512 + 1);
  StoreLe32(b.data(), kNtfsSigIndx);
  StoreLe16(b.data() + kNtfsUsaOffset, 40);
  StoreLe16(b.data() + kNtfsUsaCount, count);
  StoreLe64(b.data() + kNtfsIndxVcn, uint64_t(vcn));
  // The entries start after the update sequence array, rounded up to 8: for 4096 bytes the array
  // takes 2 * 9 = 18 bytes from 40, and 58 rounds to 64.
  const size_t first = (40 + 2u * count + 7) / 8 * 8;
  const std::vector<uint8_t> e = SynEntries(entries);
  uint8_t* h = b.data() + kNtfsIndxHeader;
  StoreLe32(h + kNtfsIndexFirstEntryAt, uint32_t(first - kNtfsIndxHeader));
  StoreLe32(h + kNtfsIndexLengthAt, uint32_t(first - kNtfsIndxHeader + e.size()));
  StoreLe32(h + kNtfsIndexAllocatedAt, blockSize - uint32_t(kNtfsIndxHeader));
  h[kNtfsIndexFlagsAt] = SynHasSubNodes(entries) ? kNtfsIndexHasSubNodes : 0;
  // The entries must fit between first and the block's end; nothing here checks it.
  std::copy(e.begin(), e.end(), b.begin() + ptrdiff_t(first));
  // Has to come last: entries may lie across stride ends, and the array must save their final
  // bytes.
  SynProtect(b);
  return b;
}

// The names a walk yields, until it ends; status is how it ended.
inline std::vector<std::u16string> WalkNames(NtfsIndexSource& s, bool linear, FsStatus& status,
                                             bool skipDosNames = false) {
  std::vector<std::u16string> names;
  NtfsIndexCursor c;
  // The walk ends the same way on an error as at its end, so callers need status to tell them
  // apart; names found before an error are still returned.
  for (bool on = NtfsIndexOpen(c, s, ReadOptions{}, status, {}, linear); on; on = NtfsIndexNext(c, status))
    if (!skipDosNames || EntryNamespace(c.entry) != 2) names.push_back(EntryName(c.entry));
  NtfsIndexClose(c);
  return names;
}

}  // namespace zova::test

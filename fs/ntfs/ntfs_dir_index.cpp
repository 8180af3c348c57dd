/*
 * Serves a directory's $I30 index from an open attribute table and builds the byte images of new
 * entries, roots and blocks. Each read looks its attribute up in the table again, so it follows
 * changes made to the table in between. The root is copied from the resident value, while the
 * allocation goes through the volume's reader. The builders touch neither table nor disk: they
 * return zero-filled vectors with little-endian fields, and NtfsAddEmptyIndexRoot then puts such a
 * root into a table.
 */
#include "fs/ntfs/ntfs_dir_index.h"

#include <algorithm>
#include <cstring>

#include "base/endian.h"
#include "device/transfer_size.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_index_nodes.h"
#include "fs/ntfs/ntfs_reader.h"
#include "fs/ntfs/ntfs_write_attr.h"

namespace zova {
namespace {

constexpr uint32_t kCollationFileName = 1;
constexpr uint32_t kDefaultChunk = 65536;
constexpr uint16_t kBlockUsa = 40;
constexpr uint32_t kEndEntryBytes = 16;

// Writes just the length and the last flag, so the 16 bytes at e must already be zero: an end
// entry has no file reference and no key.
void PutEndEntry(uint8_t* e) {
  StoreLe16(e + kNtfsEntryLengthAt, kEndEntryBytes);
  StoreLe16(e + kNtfsEntryFlagsAt, kNtfsEntryLast);
}

}  // namespace

NtfsDirIndexSource::NtfsDirIndexSource(NtfsAttrTable& dir) : dir_(dir) {}

FsStatus NtfsDirIndexSource::ReadRoot(std::span<uint8_t> dst, size_t& done) {
  done = 0;
  NtfsAttrEntry* root = NtfsIndexAttr(dir_, kNtfsAttrIndexRoot);
  if (!root || root->NonResident()) return kFsNoAttribute;
  const int32_t n = int32_t(std::min<int64_t>(int64_t(dst.size()), root->DataSize()));
  const FsStatus s = NtfsResidentRead(*root, 0, n, dst.data());
  if (s == kFsOk) done = size_t(n);
  return s;
}

FsStatus NtfsDirIndexSource::ReadAllocation(int64_t pos, std::span<uint8_t> dst, ReadOptions flags, size_t& done) {
  done = 0;
  // Zeroed before any check, so bytes the read does not reach never show an earlier block's
  // content.
  std::fill(dst.begin(), dst.end(), uint8_t(0));
  NtfsAttrEntry* alloc = NtfsIndexAttr(dir_, kNtfsAttrIndexAllocation);
  if (!alloc || !alloc->NonResident()) return kFsNotMapped;
  // With 8192 bytes allocated, pos 4096 and a 65536-byte dst, n is 4096. At or past the end it is
  // 0, which is a successful read of nothing.
  const int64_t n = std::clamp<int64_t>(alloc->fields.allocatedSize - pos, 0, int64_t(dst.size()));
  if (n == 0) return kFsOk;
  TransferCursor c{dst.data(), int32_t(n), flags.stopAtError ? kTransferStopAtError : ReadOptions{}, 0,
                   TransferMode::Read};
  const FsStatus s = NtfsAttrReadPlain(dir_.reader, alloc, c, pos);
  // Set on failure too, so the caller learns how much arrived before the error.
  done = size_t(c.count);
  return s;
}

int64_t NtfsDirIndexSource::AllocationSize() {
  NtfsAttrEntry* alloc = NtfsIndexAttr(dir_, kNtfsAttrIndexAllocation);
  return alloc && alloc->NonResident() ? alloc->fields.allocatedSize : 0;
}

uint32_t NtfsDirIndexSource::RecordSize() const { return dir_.reader->mftRecordSize; }
uint32_t NtfsDirIndexSource::IndexBlockSize() const { return dir_.reader->indexRecordSize; }
uint32_t NtfsDirIndexSource::VcnsPerIndexBlock() const { return NtfsVolumeVcnsPerIndexBlock(*dir_.reader); }
uint32_t NtfsDirIndexSource::TransferChunkBytes() const {
  return dir_.reader->device ? DevTransferChunkBytes(*dir_.reader->device, 0) : kDefaultChunk;
}
std::span<const char16_t> NtfsDirIndexSource::Upcase() const { return dir_.reader->upcase; }

uint32_t NtfsVolumeVcnsPerIndexBlock(const NtfsReader& reader) {
  // A cluster count of zero means the block is measured in sectors instead.
  return reader.clustersPerIndexRecord ? reader.clustersPerIndexRecord : reader.sectorsPerIndexRecord;
}

void NtfsPutFileNameInfo(std::span<uint8_t> value, const NtfsFileNameInfo& info) {
  // The value must hold at least 60 bytes (8 + 52). NtfsMakeIndexEntry tests this before it calls.
  uint8_t* p = value.data() + kNtfsFileNameInfoAt;
  StoreLe64(p, info.creation);
  StoreLe64(p + 8, info.modification);
  StoreLe64(p + 16, info.mftChange);
  StoreLe64(p + 24, info.access);
  StoreLe64(p + 32, uint64_t(info.allocatedSize));
  StoreLe64(p + 40, uint64_t(info.dataSize));
  StoreLe32(p + 48, info.flags);
}

std::vector<uint8_t> NtfsMakeIndexEntry(uint32_t record, uint16_t sequence, std::span<const uint8_t> fileName,
                                        const NtfsFileNameInfo* info) {
  // Entries stay 8-byte aligned: a 68-byte key takes 72 bytes here, while the key length field
  // below keeps 68.
  const size_t length = kNtfsEntryKeyAt + (fileName.size() + 7) / 8 * 8;
  std::vector<uint8_t> e(length, 0);
  // The file reference has the record in the low 48 bits and the sequence in the top 16: record 5,
  // sequence 5 gives 0x0005000000000005.
  StoreLe64(e.data(), uint64_t(record) | uint64_t(sequence) << 48);
  StoreLe16(e.data() + kNtfsEntryLengthAt, uint16_t(length));
  StoreLe16(e.data() + kNtfsEntryKeyLengthAt, uint16_t(fileName.size()));
  std::copy(fileName.begin(), fileName.end(), e.begin() + kNtfsEntryKeyAt);
  if (info && fileName.size() >= kNtfsFileNameInfoAt + kNtfsFileNameInfoBytes)
    NtfsPutFileNameInfo(std::span<uint8_t>(e).subspan(kNtfsEntryKeyAt), *info);
  return e;
}

std::vector<uint8_t> NtfsMakeEmptyIndexRoot(const NtfsReader& reader) {
  std::vector<uint8_t> r(kNtfsEmptyRootBytes, 0);
  StoreLe32(r.data(), kNtfsAttrFileName);
  StoreLe32(r.data() + 4, kCollationFileName);
  StoreLe32(r.data() + kNtfsRootBlockSizeAt, reader.indexRecordSize);
  r[kNtfsRootVcnsPerBlockAt] = uint8_t(NtfsVolumeVcnsPerIndexBlock(reader));
  uint8_t* h = r.data() + kNtfsRootHeader;
  // Offsets count from the index header, not from the start of the value. The end entry sits at 16
  // and is 16 bytes long, so used and allocated length are both 32.
  StoreLe32(h + kNtfsIndexFirstEntryAt, 16);
  StoreLe32(h + kNtfsIndexLengthAt, 32);
  StoreLe32(h + kNtfsIndexAllocatedAt, 32);
  PutEndEntry(h + 16);
  return r;
}

std::vector<uint8_t> NtfsInitIndexBlock(uint32_t size, int64_t vcn) {
  std::vector<uint8_t> b(size, 0);
  // One slot for the sequence number and one for each stride: 9 for 4096 bytes with 512-byte
  // strides.
  const uint16_t count = uint16_t(size / kNtfsStride + 1);
  // Keeps the first entry clear of the update sequence array. For 4096 bytes it is 8 * 2 + 24 = 40
  // from the index header, or byte 64 of the block, while the 9 two-byte slots from byte 40 end at
  // 58.
  const uint32_t first = 8 * (size / 2048) + 24;
  StoreLe32(b.data(), kNtfsSigIndx);
  StoreLe16(b.data() + kNtfsUsaOffset, kBlockUsa);
  StoreLe16(b.data() + kNtfsUsaCount, count);
  StoreLe64(b.data() + kNtfsIndxVcn, uint64_t(vcn));
  uint8_t* h = b.data() + kNtfsIndxHeader;
  StoreLe32(h + kNtfsIndexFirstEntryAt, first);
  StoreLe32(h + kNtfsIndexLengthAt, first + kEndEntryBytes);
  StoreLe32(h + kNtfsIndexAllocatedAt, size - kNtfsIndxHeader);
  PutEndEntry(h + first);
  return b;
}

FsStatus NtfsAddEmptyIndexRoot(NtfsAttrTable& dir) {
  const std::vector<uint8_t> root = NtfsMakeEmptyIndexRoot(*dir.reader);
  int32_t index = -1;
  return NtfsFileAddResidentAttr(dir, kNtfsAttrIndexRoot, kNtfsNameI30, root, index);
}

}  // namespace zova

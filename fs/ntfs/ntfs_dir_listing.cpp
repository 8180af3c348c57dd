/*
 * Reads a directory's $I30 index for a listing and keeps the pieces used last. NtfsDirIndex owns
 * the attribute table and remembers the root and allocation as indexes into it, so Open must
 * succeed before the root can be read. NtfsIndexEntryCache turns one position number into bytes:
 * positions below the MFT record size lie in the root, the others in the index blocks. Fetch opens
 * the directory if it is not the one held, and reads a block only when it differs from the last.
 */
#include "fs/ntfs/ntfs_dir_listing.h"

#include <algorithm>

#include "device/transfer_size.h"
#include "fs/common/ntfs_fixup.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_reader.h"

namespace zova {

bool NtfsDirIndex::Open(NtfsAttrTable table, bool withAllocation, ReadOptions flags, FsStatus& status) {
  table_ = std::move(table);
  flags_ = flags;
  status = kFsOk;
  allocation_ = -1;
  if (!NtfsAttrOpen(table_, kNtfsAttrIndexRoot, kNtfsNameI30, status, flags, &root_)) {
    root_ = -1;
    // A lookup that fails without an error of its own means the root is absent.
    if (status == kFsOk) status = kFsNoAttribute;
    return false;
  }
  if (withAllocation) {
    // A separate status keeps a missing allocation from failing Open, since a small directory has
    // only a root. HasAllocation tells the difference later.
    FsStatus s = kFsOk;
    if (!NtfsAttrOpen(table_, kNtfsAttrIndexAllocation, kNtfsNameI30, s, flags, &allocation_)) allocation_ = -1;
  }
  return true;
}

FsStatus NtfsDirIndex::ReadRoot(std::span<uint8_t> dst, size_t& done) {
  done = 0;
  NtfsAttrEntry* head = root_ >= 0 ? &table_.entries[size_t(root_)] : nullptr;
  if (!head) return kFsNoAttribute;
  const int32_t want = int32_t(std::min<int64_t>(head->DataSize(), int64_t(dst.size())));
  TransferCursor c{dst.data(), want, flags_, 0, TransferMode::Read};
  const FsStatus s = NtfsAttrRead(&reader_, head, c, 0);
  // A negative count would become a huge size_t, so it is raised to 0.
  done = size_t(std::max(0, c.count));
  return s;
}

FsStatus NtfsDirIndex::ReadAllocation(int64_t pos, std::span<uint8_t> dst, ReadOptions flags, size_t& done) {
  done = 0;
  std::fill(dst.begin(), dst.end(), uint8_t(0));
  NtfsAttrEntry* head = allocation_ >= 0 ? &table_.entries[size_t(allocation_)] : nullptr;
  if (!head || pos < 0) return kFsNotMapped;
  TransferCursor c{dst.data(), int32_t(dst.size()), flags, 0, TransferMode::Read};
  const FsStatus s = NtfsAttrRead(&reader_, head, c, pos);
  done = size_t(std::max(0, c.count));
  return s;
}

int64_t NtfsDirIndex::AllocationSize() {
  if (allocation_ < 0) return 0;
  const NtfsAttrEntry& head = table_.entries[size_t(allocation_)];
  // Takes the larger of the two sizes: an end VCN of 3 with 4096-byte clusters and a field of 8192
  // gives 12288.
  return std::max(NtfsAttrEndVcn(head) * int64_t(reader_.clusterSize), head.fields.allocatedSize);
}

uint32_t NtfsDirIndex::RecordSize() const { return reader_.mftRecordSize; }
uint32_t NtfsDirIndex::IndexBlockSize() const { return reader_.indexRecordSize; }
uint32_t NtfsDirIndex::VcnsPerIndexBlock() const { return std::max<uint32_t>(reader_.sectorsPerIndexRecord, 1); }

uint32_t NtfsDirIndex::TransferChunkBytes() const {
  return reader_.device ? DevTransferChunkBytes(*reader_.device, reader_.indexRecordSize) : reader_.indexRecordSize;
}

std::span<const char16_t> NtfsDirIndex::Upcase() const { return reader_.upcase; }

void NtfsIndexEntryCache::Clear() {
  directory_ = -1;
  index_.reset();
  root_.clear();
  block_ = -1;
  blockBytes_.clear();
}

bool NtfsIndexEntryCache::Open(NtfsReader& reader, int64_t directory, ReadOptions flags, FsStatus& status) {
  if (directory == directory_ && index_) return true;
  // Dropping the old directory first means a failed open leaves nothing held, and the next call
  // tries again.
  Clear();
  if (directory < 0 || directory > int64_t(UINT32_MAX)) {
    status = kFsNotMapped;
    return false;
  }
  NtfsAttrTable table;
  if (!NtfsAttrTableOpen(table, reader, NtfsRecordRef{-1, uint32_t(directory)}, status, flags, 0)) return false;
  auto index = std::make_unique<NtfsDirIndex>(reader);
  if (!index->Open(std::move(table), true, flags, status)) return false;
  root_.assign(reader.mftRecordSize, 0);
  size_t done = 0;
  status = index->ReadRoot(root_, done);
  // Cut to the bytes read, so that Fetch can test positions against the root's real size.
  root_.resize(done);
  index_ = std::move(index);
  directory_ = directory;
  return true;
}

std::span<const uint8_t> NtfsIndexEntryCache::Fetch(NtfsReader& reader, int64_t directory, int64_t position,
                                                     ReadOptions flags, FsStatus& status) {
  status = kFsOk;
  if (position < 0 || !Open(reader, directory, flags, status)) {
    // A negative position never reaches Open and still has kFsOk here, so it needs a status of its
    // own.
    if (status == kFsOk) status = kFsNotMapped;
    return {};
  }
  if (position < int64_t(reader.mftRecordSize)) {
    if (size_t(position) >= root_.size()) {
      status = kFsNotMapped;
      return {};
    }
    return std::span<const uint8_t>(root_).subspan(size_t(position));
  }
  const int64_t blockSize = reader.indexRecordSize;
  if (blockSize <= 0 || !index_->HasAllocation()) {
    status = kFsNotMapped;
    return {};
  }
  // With 1024-byte records and 4096-byte blocks, position 5200 is relative 4176: block 1, offset
  // 80.
  const int64_t relative = position - reader.mftRecordSize;
  const int64_t block = relative / blockSize;
  if (block != block_) {
    // Forgotten before the buffer is overwritten, so a failed read cannot pass for the held block
    // on the next call.
    block_ = -1;
    blockBytes_.assign(size_t(blockSize), 0);
    size_t done = 0;
    status = index_->ReadAllocation(block * blockSize, blockBytes_, flags, done);
    // A block counts only when it is complete and its fixups apply. A short read that reported no
    // error becomes kFsDamaged.
    if (done < size_t(blockSize) || !NtfsApplyFixups(blockBytes_, kNtfsSigIndx, uint32_t(blockSize))) {
      if (status == kFsOk) status = kFsDamaged;
      return {};
    }
    block_ = block;
  }
  // The span points into the cache's own buffer, so it holds only until another block or directory
  // is loaded or Clear is called.
  return std::span<const uint8_t>(blockBytes_).subspan(size_t(relative % blockSize));
}

}  // namespace zova

#pragma once
// A directory's $I30 index as the walk reads it: the $INDEX_ROOT and
// $INDEX_ALLOCATION of the directory's attribute table, read through the
// volume's reader.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fs/ntfs/ntfs_attr_table.h"
#include "fs/ntfs/ntfs_index.h"
#include "volume/transfer.h"

namespace zova {

class NtfsReader;

class NtfsDirIndex : public NtfsIndexSource {
 public:
  explicit NtfsDirIndex(NtfsReader& reader) : reader_(reader) {}

  // Takes the directory's table and finds its $I30 attributes (the
  // allocation only when asked); false with kFsNoAttribute without a root.
  bool Open(NtfsAttrTable table, bool withAllocation, ReadOptions flags, FsStatus& status);
  NtfsAttrTable& Table() { return table_; }
  bool HasAllocation() const { return allocation_ >= 0; }

  FsStatus ReadRoot(std::span<uint8_t> dst, size_t& done) override;
  FsStatus ReadAllocation(int64_t pos, std::span<uint8_t> dst, ReadOptions flags, size_t& done) override;
  int64_t AllocationSize() override;
  uint32_t RecordSize() const override;
  uint32_t IndexBlockSize() const override;
  uint32_t VcnsPerIndexBlock() const override;
  uint32_t TransferChunkBytes() const override;
  std::span<const char16_t> Upcase() const override;

 private:
  NtfsReader& reader_;
  NtfsAttrTable table_;
  ReadOptions flags_;
  int32_t root_ = -1;
  int32_t allocation_ = -1;
};

// The entry at an IndexPosition of a directory's index, with the last
// directory, its root and the last index record read kept for the next
// entry of the same listing.
class NtfsIndexEntryCache {
 public:
  // The entry's bytes up to the end of the buffer it lies in; empty with
  // a status when it cannot be read.
  std::span<const uint8_t> Fetch(NtfsReader& reader, int64_t directory, int64_t position, ReadOptions flags,
                                 FsStatus& status);
  // Opens the directory's index unless it is the one held.
  bool Open(NtfsReader& reader, int64_t directory, ReadOptions flags, FsStatus& status);
  void Clear();

 private:

  int64_t directory_ = -1;
  std::unique_ptr<NtfsDirIndex> index_;
  std::vector<uint8_t> root_;
  int64_t block_ = -1;
  std::vector<uint8_t> blockBytes_;
};

}  // namespace zova

#pragma once
// A directory's $I30 index as the write tools see it: the walk's source
// over the directory's open attribute table (the root as the table holds it
// now, the blocks as the disk holds them), the $FILE_NAME keys of its
// entries, and fresh roots and blocks.
#include <cstdint>
#include <span>
#include <vector>

#include "fs/ntfs/ntfs_attr_table.h"
#include "fs/ntfs/ntfs_index.h"

namespace zova {

class NtfsReader;

// The file-name flag of a directory.
constexpr uint32_t kNtfsFileNameDirectory = 0x10000000;
constexpr uint8_t kNtfsNamespaceDos = 2;
constexpr uint32_t kNtfsEmptyRootBytes = 48;

class NtfsDirIndexSource : public NtfsIndexSource {
 public:
  explicit NtfsDirIndexSource(NtfsAttrTable& dir);
  FsStatus ReadRoot(std::span<uint8_t> dst, size_t& done) override;
  FsStatus ReadAllocation(int64_t pos, std::span<uint8_t> dst, ReadOptions flags, size_t& done) override;
  int64_t AllocationSize() override;
  uint32_t RecordSize() const override;
  uint32_t IndexBlockSize() const override;
  uint32_t VcnsPerIndexBlock() const override;
  uint32_t TransferChunkBytes() const override;
  std::span<const char16_t> Upcase() const override;

 private:
  NtfsAttrTable& dir_;
};

// The index block size in VCN units of the volume (what a new root holds).
uint32_t NtfsVolumeVcnsPerIndexBlock(const NtfsReader& reader);

// What a directory entry's key tells of the file beside its name: the
// four times (creation, modification, MFT change, access), allocated and
// data size, and the file-name flags; bytes 8..59 of a $FILE_NAME value.
struct NtfsFileNameInfo {
  uint64_t creation = 0;
  uint64_t modification = 0;
  uint64_t mftChange = 0;
  uint64_t access = 0;
  int64_t allocatedSize = 0;
  int64_t dataSize = 0;
  uint32_t flags = 0;
};
constexpr size_t kNtfsFileNameInfoAt = 8;
constexpr size_t kNtfsFileNameInfoBytes = 52;
void NtfsPutFileNameInfo(std::span<uint8_t> value, const NtfsFileNameInfo& info);

// An index entry for file (record, sequence) with a $FILE_NAME value as its
// key; with info, its bytes 8..59 replace the value's.
std::vector<uint8_t> NtfsMakeIndexEntry(uint32_t record, uint16_t sequence, std::span<const uint8_t> fileName,
                                        const NtfsFileNameInfo* info);
// The 48-byte root of an empty $I30 index of the volume.
std::vector<uint8_t> NtfsMakeEmptyIndexRoot(const NtfsReader& reader);
// A block of size bytes with VCN vcn holding only its end entry.
std::vector<uint8_t> NtfsInitIndexBlock(uint32_t size, int64_t vcn);
// Adds the empty root to a new directory.
FsStatus NtfsAddEmptyIndexRoot(NtfsAttrTable& dir);

}  // namespace zova

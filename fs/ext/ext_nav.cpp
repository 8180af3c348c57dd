/*
 * Points the disk editor at blocks, the superblock or inodes of an ext volume, and turns a device
 * position back into block, group and inode numbers. Lookups try the volume's own inode tables
 * first and then those the volume object has found. The opening functions share one editor file
 * and open nothing without it.
 */
#include "fs/ext/ext_nav.h"

#include <string>
#include <vector>

#include "base/format.h"
#include "fs/ext/ext_found.h"
#include "volume/editor_link.h"
#include "volume/vfs_tree.h"

namespace zova {
namespace {

constexpr int64_t kRootInode = 2;

struct BlockAt {
  // Stays -1 for a position before the volume or a block size of 0.
  int64_t block = -1;
  int64_t remainder = 0;
};

BlockAt BlockOf(const ExtParams& p, int64_t position) {
  if (p.blockSize == 0 || position < p.volumeStart) return {};
  const int64_t relative = position - p.volumeStart;
  // With a volume start of 1048576 and 1024-byte blocks, position 1053796 is block 5, remainder
  // 100. The volume's end is not tested.
  return {relative / p.blockSize, relative % p.blockSize};
}

}  // namespace

int64_t ExtReaderNav::LastRecordIndex() { return params_.blockCount - 1; }

void ExtReaderNav::InitVolumeFile(FileRef& file) {
  FileRefClose(file);
  ExtFileRefInit(file, device, this, nullptr, deviceSectorSize);
  file.viewMode = EditorDefaultViewMode();
}

void ExtReaderNav::OpenRecordArea() {
  if (editorFile && device) InitVolumeFile(*editorFile);
}

void ExtReaderNav::OpenStartObject() {
  if (!OpenRoot()) OpenDefaultObject();
}

void ExtReaderNav::OpenDefaultObject() {
  if (editorFile) OpenVolumeAt(*editorFile, kExtSuperblockOffset, kExtViewSuperblock);
}

void ExtReaderNav::GotoRecord(int64_t record) {
  // Dividing the limit tests for overflow before the product is formed; the zero test must come
  // first, as the block size is the divisor.
  if (params_.blockSize == 0 || record < 0 || record >= params_.blockCount || record > INT64_MAX / params_.blockSize)
    return;
  if (editorFile) OpenVolumeAt(*editorFile, record * params_.blockSize, 0);
}

int64_t ExtReaderNav::InodeAt(int64_t position) {
  const int64_t live = LiveInodeAt(position);
  if (live > 0 || !volume) return live;
  // Inode tables the volume found elsewhere on the device.
  ExtRecordAtQuery query;
  query.position = position;
  return volume->VfsHandleQuery(kExtQueryRecordAt, PayloadInfo<kExtQueryRecordAt>(&query)) ? query.inode : 0;
}

int64_t ExtReaderNav::LiveInodeAt(int64_t position) {
  const ExtParams& p = params_;
  const BlockAt at = BlockOf(p, position);
  if (at.block < 0 || p.inodeSize == 0) return 0;
  const int64_t group = p.blocksPerGroup ? at.block / p.blocksPerGroup : 0;
  if (group > UINT32_MAX) return 0;
  FsStatus status = kFsOk;
  const int64_t table = ExtInodeTableBlock(*this, uint32_t(group), ExtIo{}, status);
  if (table < 0 || at.block < table) return 0;
  // The inode tables of a flex group lie one after the other.
  const __int128 offset = __int128(at.block - table) * p.blockSize + at.remainder;
  // The length covers the whole flex group, so an offset past the first table runs on into the
  // next group's inodes. With 2048 inodes of 256 bytes per group, offset 524288 from group 0's
  // table is inode 2049.
  const __int128 tables = __int128(p.groupsPerFlex) * p.inodesPerGroup * p.inodeSize;
  if (offset >= tables) return 0;
  const __int128 inode = __int128(group) * p.inodesPerGroup + 1 + offset / p.inodeSize;
  return inode > INT64_MAX ? 0 : int64_t(inode);
}

int32_t ExtReaderNav::DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t record, int64_t position) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  const BlockAt at = BlockOf(params_, position);
  if (at.block < 0) return 0;
  const int64_t group = params_.blocksPerGroup ? at.block / params_.blocksPerGroup : 0;
  const int64_t inode = InodeAt(position);
  std::string format = "blk:%-12I grp:%-12I";
  ArgRecord args;
  args.u64(uint64_t(at.block)).u64(uint64_t(group));
  if (inode > 0) {
    format += " ino:%l";
    args.i32(int32_t(inode));
  }
  // The record number is left out where it repeats the block or is the inode's index from 0, as
  // record 11 is for inode 12.
  if (record != at.block && inode != record + 1) {
    format += "  rec:%-12I";
    args.u64(uint64_t(record));
  }
  return FormatWide(buffer, format.c_str(), args, capacity - 1);
}

bool ExtReaderNav::OpenRoot() { return ExtNavOpenInodeByNumber(*this, kRootInode); }

bool ExtNavOpenInode(ExtReaderNav& reader, int64_t n, std::span<const uint8_t> inode, FsStatus status,
                     int64_t position) {
  if (!reader.editorFile) return false;
  // The old file is closed before the new one opens, so a failed open does not bring it back.
  FileRefClose(*reader.editorFile);
  return ExtOpenInodeFileRef(reader, n, nullptr, inode, position, status, ExtIo{}, *reader.editorFile);
}

bool ExtNavOpenInodeByNumber(ExtReaderNav& reader, int64_t n) {
  std::vector<uint8_t> inode(reader.params().inodeSize);
  const ExtInodeRead read = ExtReadInode(reader, n, inode, ExtIo{});
  // A failed inode read ends here, before the editor's present file is closed.
  return read.ok && ExtNavOpenInode(reader, n, inode, read.status, read.position);
}

}  // namespace zova

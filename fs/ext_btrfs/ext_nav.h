#pragma once
// The reader the ext module creates: the ext reader with the disk editor's
// record navigation over the volume (superblock, root directory, blocks, and
// the block, group and inode of a device position).
#include <cstdint>
#include <span>

#include "fs/ext_btrfs/ext_reader.h"

namespace zova {

constexpr int32_t kExtViewSuperblock = 128;

class ExtReaderNav : public ExtReader {
 public:
  using ExtReader::ExtReader;

  int64_t LastRecordIndex() override;
  // The whole volume in the editor file, in the editor's default view.
  void OpenRecordArea() override;
  // The root directory, or the superblock when its inode cannot be read.
  void OpenStartObject() override;
  // The superblock.
  void OpenDefaultObject() override;
  // Block record of the volume.
  void GotoRecord(int64_t record) override;
  // "blk:… grp:…", with " ino:…" inside an inode table and "  rec:…" when
  // the editor's record is neither the block nor that inode.
  int32_t DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t record, int64_t position) override;

  // Inode 2 opened as a file in the editor file; false when it cannot be read.
  bool OpenRoot();
  // The inode whose record holds a device byte position; 0 outside the inode
  // tables.
  int64_t InodeAt(int64_t position);
};

// Inode n, whose bytes and read status are given, opened in the reader's
// editor file without a name.
bool ExtNavOpenInode(ExtReaderNav& reader, int64_t n, std::span<const uint8_t> inode, FsStatus status,
                     int64_t position);
bool ExtNavOpenInodeByNumber(ExtReaderNav& reader, int64_t n);

}  // namespace zova

#pragma once
// The reader the ext module creates: the ext reader with the disk editor's
// record navigation over the volume (superblock, root directory, blocks, and
// the block, group and inode of a device position).
#include <cstdint>
#include <span>

#include "fs/ext/ext_reader.h"
#include "volume/navigator.h"

namespace zova {

constexpr int32_t kExtViewSuperblock = 128;
constexpr int32_t kExtViewBackupSuperblock = 129;
constexpr int32_t kExtViewDescriptors32 = 130;
constexpr int32_t kExtViewDescriptors64 = 131;
constexpr int32_t kExtViewInodeTable = 132;

// Editor commands of the navigation beyond the "Go to" menu.
constexpr int16_t kExtCmdOpenInode = 13316;  // value: inode opened as a file
constexpr int16_t kExtCmdShowInode = 13317;  // value: inode in the inode-table view

class ExtReaderNav : public NavigatingReader<ExtReader> {
 public:
  using NavigatingReader::NavigatingReader;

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
  void FsReaderCommand(View* target, const ReaderCommand& command) override;
  void AddNavigationMenuItems(Menu* menu) override;

  // Inode 2 opened as a file in the editor file; false when it cannot be read.
  bool OpenRoot();
  // The inode whose record holds a device byte position, in the live inode
  // tables or (asking the volume) a found one; 0 outside them.
  int64_t InodeAt(int64_t position);
  int64_t LiveInodeAt(int64_t position);
  // Inode n's record in file, in the inode-table view; position is its
  // device byte position, or -1 to look it up. False when it has no place
  // in the volume.
  bool ExtNavShowInode(FileRef& file, int64_t n, int64_t position);
  // The "Goto Inode Entry" dialog, then that inode's record.
  bool ExtNavGotoInodeDialog(View* owner);

 private:
  void InitVolumeFile(FileRef& file);
  // file over the whole volume at byte offset of the volume.
  void OpenVolumeAt(FileRef& file, int64_t offset, int32_t viewType);
  void OpenBackupSuperblock();
  void OpenDescriptorTable(bool copy);
  // The inode record of the file open in the editor, when it is one of ours.
  bool ShowInodeOf(const FileRef* file);
};

// Inode n, whose bytes and read status are given, opened in the reader's
// editor file without a name.
bool ExtNavOpenInode(ExtReaderNav& reader, int64_t n, std::span<const uint8_t> inode, FsStatus status,
                     int64_t position);
bool ExtNavOpenInodeByNumber(ExtReaderNav& reader, int64_t n);

}  // namespace zova

#pragma once
// The Btrfs reader as the disk editor moves about the volume with it: the
// superblock and its backup, the roots of the file-system, root and chunk
// trees, a tree block by logical address, the leaf of an inode, blocks by
// number, and the position text of the status line. A tree block is shown
// as a sector view of exactly one block.
#include <cstdint>

#include "fs/btrfs/btrfs_reader.h"
#include "volume/navigator.h"

namespace zova {

// The editor's views of Btrfs records.
constexpr int32_t kBtrfsViewSuperblock = 152;
constexpr int32_t kBtrfsViewTreeBlock = 153;

// What the editor file shows after each move: editorPosition the sector
// (or 0 in a one-block view), editorField the byte offset in it,
// requestedViewType the view; a tree block's template starts at the block
// (templateParam 0) and has the node size as $1.
class BtrfsReaderNav : public NavigatingReader<BtrfsReader> {
 public:
  using NavigatingReader::NavigatingReader;

  // ceil(total bytes / sector size) - 1; 0 for no size.
  int64_t LastRecordIndex() override;
  // The volume's sectors in the editor's default view.
  void OpenRecordArea() override;
  // The primary superblock; else the volume's sectors.
  void OpenStartObject() override;
  // The file-system tree's root; else the root tree's; else the superblock.
  void OpenDefaultObject() override;
  // With flag the tree block at logical address value, else block value.
  void GotoRecordFlagged(uint8_t flag, int64_t value) override;
  void GotoRecord(int64_t block) override;
  // "addr:0x..." with the position's offset in the volume; empty before it.
  int32_t DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t value, int64_t position) override;
  // The "Go to" entries and the editor's tree-block and inode commands.
  void FsReaderCommand(View* target, const ReaderCommand& command) override;
  void AddNavigationMenuItems(Menu* menu) override;

  bool OpenFsRoot();
  // size 0: as the header's level says; devicePosition -1: mapped from logical.
  bool OpenNode(int32_t size, int32_t offset, int64_t devicePosition, uint64_t logical);
  bool OpenTreeRoot(bool chunk);
  bool OpenSuperblock(bool backup);
  // The leaf with the inode's first item, at that item's data: in the
  // file-system tree, or in the tree of the given root.
  bool OpenInode(uint64_t inode);
  bool OpenInodeIn(const BtrfsNodeRef& root, uint64_t inode);
  // Asks for an inode number (the one last confirmed offered) and opens it.
  bool GotoRecordDialog(View* owner);
};

}  // namespace zova

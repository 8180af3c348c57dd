#include "fs/btrfs/btrfs_nav.h"

#include <cstring>

#include "base/bits.h"
#include "base/endian.h"
#include "base/format.h"
#include "fs/btrfs/btrfs_dir_iter.h"
#include "fs/btrfs/btrfs_super.h"
#include "volume/editor_link.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

constexpr char kPositionText[] = "addr:0x%IX";
// Of the template parameters in the editor file's view area.
constexpr size_t kParamNodeSize = 0;

}  // namespace

int64_t BtrfsReaderNav::LastRecordIndex() {
  const int64_t total = params.totalBytes;
  const int64_t unit = runSource.unitSize;
  if (total <= 0 || unit <= 0) return 0;
  const int64_t blocks = total / unit + (total % unit != 0);
  return blocks > 0 ? blocks - 1 : 0;
}

void BtrfsReaderNav::OpenRecordArea() {
  if (!editorFile || !device) return;
  FileRefClose(*editorFile);  // the view it showed before is the editor file's own
  BtrfsFileRefInit(*editorFile, device, this, bytesPerSector);
  editorFile->viewMode = EditorDefaultViewMode();
}

void BtrfsReaderNav::OpenStartObject() {
  if (!OpenSuperblock(false)) OpenRecordArea();
}

void BtrfsReaderNav::OpenDefaultObject() {
  if (!OpenFsRoot() && !OpenTreeRoot(false)) OpenStartObject();
}

void BtrfsReaderNav::GotoRecordFlagged(uint8_t flag, int64_t value) {
  if (flag)
    OpenNode(0, 0, -1, uint64_t(value));
  else
    GotoRecord(value);
}

void BtrfsReaderNav::GotoRecord(int64_t block) {
  OpenRecordArea();
  if (!editorFile || bytesPerSector <= 0) return;
  const int64_t perBlock = runSource.unitSize / uint32_t(bytesPerSector);
  editorFile->editorPosition = block * perBlock;
}

int32_t BtrfsReaderNav::DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t, int64_t position) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  if (position < params.volumeStart) return 0;
  ArgRecord args;
  args.u64(uint64_t(position - params.volumeStart));
  return FormatWide(buffer, kPositionText, args, capacity - 1);
}

bool BtrfsReaderNav::OpenFsRoot() {
  if (!fsTreeRoot) return false;
  return OpenNode(int32_t(fsTreeRoot->validBytes), 0, fsTreeRoot->devicePosition, fsTreeRoot->bytenr);
}

bool BtrfsReaderNav::OpenNode(int32_t size, int32_t offset, int64_t position, uint64_t logical) {
  if (!editorFile || !device) return false;
  if (position == -1) position = LogicalToDevicePos(logical);
  if (position < 0) return false;
  if (size <= 0) {
    uint8_t header[btrfs_node::kHeaderBytes];
    Source().Read(position, header, sizeof header);  // a damaged header still opens the block
    size = int32_t(header[btrfs_node::kLevel] != 0 ? params.nodeSize : params.leafSize);
  }
  FileRefClose(*editorFile);
  FileRefInitSectors(*editorFile, device, nullptr, size);
  SectorRangeHandle* range = AsSectorRange(editorFile->handle);
  if (!range) return false;
  range->start = position;
  range->size = size;
  range->blockCount = 1;
  editorFile->editorPosition = 0;
  editorFile->editorField = offset;
  editorFile->requestedViewType = kBtrfsViewTreeBlock;
  // The tree-block template runs from the block's start; the node size it
  // reads is $1 of the view area.
  editorFile->templateParam = 0;
  std::memset(editorFile->editorViewState, 0, sizeof editorFile->editorViewState);
  StoreLe64(editorFile->editorViewState + kParamNodeSize, uint64_t(size));
  return true;
}

bool BtrfsReaderNav::OpenTreeRoot(bool chunk) {
  if (chunk)
    return chunkRoot && OpenNode(int32_t(chunkRoot->validBytes), 0, chunkRoot->devicePosition, chunkRoot->bytenr);
  return params.rootTree.bytenr != 0 && OpenNode(0, 0, -1, params.rootTree.bytenr);
}

bool BtrfsReaderNav::OpenSuperblock(bool backup) {
  if (backup && (params.backupPosition == 0 || params.backupPosition == -1)) return false;
  OpenRecordArea();
  if (!editorFile || !editorFile->handle || bytesPerSector <= 0) return false;
  editorFile->requestedViewType = kBtrfsViewSuperblock;
  const int64_t offset = backup ? params.backupPosition - params.volumeStart : kBtrfsSuperblockOffset;
  uint32_t remainder = 0;
  editorFile->editorPosition = FloorDivMod(offset, uint32_t(bytesPerSector), &remainder);
  editorFile->editorField = int32_t(remainder);
  return true;
}

bool BtrfsReaderNav::OpenInode(uint64_t inode) { return OpenInodeIn(fsTreeRoot, inode); }

bool BtrfsReaderNav::OpenInodeIn(const BtrfsNodeRef& root, uint64_t inode) {
  if (!root) return false;
  FsStatus status = kFsOk;
  const BtrfsItemPlace place = BtrfsInodeItemLookup(Access(), root, 0, inode, status);
  if (place.leafLogical == 0) return false;
  return OpenNode(int32_t(place.validBytes), int32_t(place.dataOffset), place.devicePosition, place.leafLogical);
}

}  // namespace zova

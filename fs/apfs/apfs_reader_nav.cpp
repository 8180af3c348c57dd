/*
 * Moves the disk editor to the structures of an APFS volume. Menu commands and record jumps end in
 * one of two views: the whole volume area positioned on a block, or a single node opened as a
 * range of its own with the APFS object view. Object ids are turned into device positions through
 * the trees the base reader opened, so those jumps fail when a tree is absent. Where several
 * targets are possible, the next is tried when one reports false.
 */
#include "fs/apfs/apfs_reader_nav.h"

#include <cstring>
#include <vector>

#include "base/command_ids.h"
#include "base/endian.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "fs/common/nav_questions.h"
#include "volume/editor_link.h"
#include "volume/sector_range_reader.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr char kPositionText[] = "cluster:0x%-12IX  rec:%-12I";
constexpr size_t kApsbNextObjectId = 0xB0;
// Of the template parameters in the editor file's view area.
constexpr size_t kParamNodeSize = 0;
constexpr size_t kParamContainerStart = 8;

// "Go to File record" starts at the id last entered, for the whole run.
int64_t g_lastObjectId = 0;

}  // namespace

int64_t ApfsReaderNav::LastRecordIndex() {
  const uint64_t blocks = params().containerBlocks;
  return blocks > 0 ? int64_t(std::min<uint64_t>(blocks - 1, INT64_MAX)) : 0;
}

// Unlike ApfsNavOpenBlock, this binds the editor file to this reader, so the view covers the
// volume and not one node.
void ApfsReaderNav::OpenRecordArea() {
  if (!editorFile || !device) return;
  FileRefClose(*editorFile);
  FileRefInitSectors(*editorFile, device, this, deviceSectorSize);
  editorFile->viewMode = EditorDefaultViewMode();
}

void ApfsReaderNav::OpenStartObject() {
  if (!ApfsNavOpenFsRootTree() && !ApfsNavOpenObjectMap(false)) OpenDefaultObject();
}

void ApfsReaderNav::OpenDefaultObject() {
  if (!ApfsNavOpenVolumeSuperblock() && !ApfsNavOpenBlock(params().containerStart, 0, 0)) OpenRecordArea();
}

void ApfsReaderNav::GotoRecordFlagged(uint8_t flag, int64_t value) {
  if (flag)
    ApfsNavOpenObjectId(uint64_t(value), false);
  else
    GotoRecord(value);
}

// The area is opened again first because the editor may be showing a single node. Positions count
// in sectors: with 4096-byte blocks and 512-byte sectors, block 10 is position 80. A negative
// block leaves the area just opened.
void ApfsReaderNav::GotoRecord(int64_t block) {
  OpenRecordArea();
  if (!editorFile || deviceSectorSize <= 0 || block < 0) return;
  editorFile->editorPosition = block * (int64_t(blockSize()) / deviceSectorSize);
}

// The block number is relative to the container: with a start of 1048576 and 4096-byte blocks,
// position 1060864 shows block 3. A position before the container gives an empty text.
int32_t ApfsReaderNav::DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t record, int64_t position) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  if (position < params().containerStart) return 0;
  ArgRecord args;
  args.u64(uint64_t((position - params().containerStart) / blockSize())).u64(uint64_t(record));
  return FormatWide(buffer, kPositionText, args, capacity - 1);
}

bool ApfsReaderNav::ApfsNavOpenBlock(int64_t position, uint32_t size, uint32_t offset) {
  if (!editorFile || !device || position < 0) return false;
  if (size == 0) size = blockSize();
  FileRefClose(*editorFile);
  // No reader is passed, and the handle is then expected to be a sector range, which is narrowed
  // to one unit of size bytes. The previous file is closed by now, so a false return from here on
  // does not bring it back.
  FileRefInitSectors(*editorFile, device, nullptr, int32_t(size));
  SectorRangeHandle* range = AsSectorRange(editorFile->handle);
  if (!range) return false;
  range->start = position;
  range->size = size;
  range->blockCount = 1;
  editorFile->editorPosition = 0;
  editorFile->editorField = int32_t(offset);
  editorFile->requestedViewType = kApfsKindObject;
  // The APFS object template runs from the node's start and reads the node
  // size as $1, the container start as $2.
  editorFile->templateParam = 0;
  // Cleared first so that values of the view shown before cannot reach the template.
  std::memset(editorFile->editorViewState, 0, sizeof editorFile->editorViewState);
  StoreLe64(editorFile->editorViewState + kParamNodeSize, size);
  StoreLe64(editorFile->editorViewState + kParamContainerStart, uint64_t(params().containerStart));
  return true;
}

// Id 0 stands for no object. A physical id is itself the block number; a virtual one needs the
// object map, which also gives the object's size.
bool ApfsReaderNav::ApfsNavOpenObjectId(uint64_t oid, bool physical) {
  if (oid == 0) return false;
  const ApfsGeometry g = ApfsGeometryOf(params());
  if (physical) return ApfsNavOpenBlock(ApfsBlockPosition(g, oid), 0, 0);
  ApfsOmapMapping m;
  FsStatus status = kFsOk;
  if (!omap() || !omap()->Find(oid, m, status)) return false;
  return ApfsNavOpenBlock(ApfsBlockPosition(g, m.block), m.size, 0);
}

bool ApfsReaderNav::ApfsNavOpenObject(uint64_t oid) {
  if (!HasTrees()) return false;
  ApfsTreeCursor c = FsCursor();
  if (!FsSeek(c, oid, 0)) return false;
  const ApfsNode& node = *c.Node();
  // The key points into the node's bytes, so its distance from their start is the offset at which
  // the editor places the cursor.
  const uint32_t offset = uint32_t(c.Current().key.data() - node.bytes.data());
  return ApfsNavOpenBlock(node.position, uint32_t(node.bytes.size()), offset);
}

// A known device position is preferred; the block number is the fallback, with 0 meaning none.
bool ApfsReaderNav::ApfsNavOpenVolumeSuperblock() {
  const ApfsVolumeParams& p = params();
  if (p.superblockPosition >= 0) return ApfsNavOpenBlock(p.superblockPosition, 0, 0);
  return p.superblockBlock != 0 && ApfsNavOpenObjectId(p.superblockBlock, true);
}

// The tree's root is also the choice when the volume names no object map object, since the tree
// may have been opened directly. If the tree is absent, the object is tried.
bool ApfsReaderNav::ApfsNavOpenObjectMap(bool preferTree) {
  if ((preferTree || params().omapOid == 0) && omap())
    return ApfsNavOpenBlock(omap()->root()->position, uint32_t(omap()->root()->bytes.size()), 0);
  return params().omapOid != 0 && ApfsNavOpenObjectId(params().omapOid, true);
}

bool ApfsReaderNav::ApfsNavOpenFsRootTree() {
  const ApfsNodePtr& root = fsRoot();
  return root && ApfsNavOpenBlock(root->position, uint32_t(root->bytes.size()), 0);
}

// Reads the superblock anew on each call. Returns 0 when its position is unknown or the read
// fails; a stored next id of 1029 gives 1028.
uint64_t ApfsReaderNav::LastObjectId() {
  const ApfsVolumeParams& p = params();
  if (p.superblockPosition < 0) return 0;
  std::vector<uint8_t> sb(blockSize(), 0);
  if (deviceRead()(p.superblockPosition, sb) != kDevOk) return 0;
  const uint64_t next = LoadLe64(sb.data() + kApsbNextObjectId);
  return next > 0 ? next - 1 : 0;
}

bool ApfsReaderNav::ApfsNavGotoRecordDialog(View* owner) {
  if (!omap()) return false;
  int64_t value = g_lastObjectId;
  const int64_t last = int64_t(std::min<uint64_t>(LastObjectId(), INT64_MAX));
  if (!ExtBtrfsNavAsk().InodeNumber(owner, kMsgGotoFileRecord, kMsgFileRecordPrompt, last, value)) return false;
  // Kept before the lookup, so the next question offers this id even if no such object is found.
  g_lastObjectId = value;
  return ApfsNavOpenObject(uint64_t(value));
}

void ApfsReaderNav::FsReaderCommand(View* target, const ReaderCommand& command) {
  switch (command.id()) {
    case kCmdBootSector: OpenDefaultObject(); return;
    case kCmdRootDirectory: ApfsNavOpenFsRootTree(); return;
    case kCmdMainTable: ApfsNavOpenObjectMap(false); return;
    case kCmdSecondTable: ApfsNavOpenObjectMap(true); return;
    case kCmdFileRecord: ApfsNavGotoRecordDialog(target); return;
    case kCmdTreeBlock: ApfsNavOpenObjectId(uint64_t(command.Payload<kCmdTreeBlock>()), false); return;
    case kCmdOpenFileNumData:
    case kCmdOpenFileNum:
      // Both commands are read through one payload type, and this stops the build if their types
      // ever differ.
      static_assert(SameReaderPayload<kCmdOpenFileNumData, kCmdOpenFileNum>);
      ApfsNavOpenObject(uint64_t(command.Payload<kCmdOpenFileNum>()));
      return;
    default: FsNavigator::FsReaderCommand(target, command);
  }
}

// A volume reader knows no other checkpoint: "Boot Sector Copy" stays off.
void ApfsReaderNav::AddNavigationMenuItems(Menu* menu) {
  Views().EnableCommands(menu, kCmdBootSector, kCmdBootSector, true);
  Views().EnableCommands(menu, kCmdVolumeCluster, kCmdVolumeSector, true);
  // Each group depends on its own tree: the object map can be open while the file-system root
  // could not be read.
  if (fsRoot()) Views().EnableCommands(menu, kCmdRootDirectory, kCmdRootDirectory, true);
  if (omap()) Views().EnableCommands(menu, kCmdMainTable, kCmdFileRecord, true);
}

}  // namespace zova

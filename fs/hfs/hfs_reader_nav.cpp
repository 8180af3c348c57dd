/*
 * Turns the disk editor's navigation commands into a position in a FileRef, usually the editor
 * file. Places on the volume itself, such as the header, its alternate copy or an allocation
 * block, are reached as a byte offset split into sector and remainder. Trees and other special
 * files are opened through a handle of their own, and any other CNID is searched for in the
 * catalog and shown as a node plus a record offset. Commands arrive in FsReaderCommand, and those
 * not handled here go on to the base navigator. The open routines check what they need before they
 * close the file passed in, so a refused request leaves the old view standing.
 */
#include "fs/hfs/hfs_reader_nav.h"

#include <algorithm>
#include <new>

#include "base/command_ids.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "fs/common/nav_questions.h"
#include "volume/editor_link.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// A key length and a parent CNID: the least a linked record holds.
constexpr int32_t kHfsLinkRecordMin = 8;

// "Go to File record" starts at the CNID last entered, for the whole run.
int64_t g_lastCnid = 0;

}  // namespace

// Widening comes before the subtraction, so zero blocks give -1 and not a wrapped unsigned value.
int64_t HfsReaderNav::LastRecordIndex() { return int64_t(params().totalBlocks) - 1; }

void HfsReaderNav::InitVolumeFile(FileRef& file) {
  FileRefClose(file);
  FileRefInitSectors(file, device, this, deviceSectorSize);
  file.viewMode = EditorDefaultViewMode();
}

// The offset counts from the volume's start. With 512-byte sectors, offset 1216 becomes sector 2
// and field 192. Without a device or a sector size nothing happens and the file stays as it was.
void HfsReaderNav::OpenVolumeAt(FileRef& file, int64_t offset, int32_t viewType) {
  if (!device || deviceSectorSize <= 0 || offset < 0) return;
  InitVolumeFile(file);
  file.editorPosition = offset / deviceSectorSize;
  file.editorField = int32_t(offset % deviceSectorSize);
  file.requestedViewType = viewType;
}

void HfsReaderNav::OpenRecordArea() {
  if (editorFile && device) InitVolumeFile(*editorFile);
}

void HfsReaderNav::OpenStartObject() {
  // The fallback also covers a null editorFile, because OpenDefaultObject checks the pointer again
  // and then does nothing.
  if (!editorFile || !HfsNavOpenCatalogNode(0, 0, *editorFile)) OpenDefaultObject();
}

void HfsReaderNav::OpenDefaultObject() {
  if (editorFile) OpenVolumeAt(*editorFile, kHfsHeaderOffset, kHfsKindVolumeHeader);
}

void HfsReaderNav::GotoRecord(int64_t record) {
  if (!editorFile || record < 0 || record >= int64_t(params().totalBlocks)) return;
  // The product is formed in 64 bits: block 1048576 of 4096 bytes already lies at 4 GiB.
  OpenVolumeAt(*editorFile, record * int64_t(blockSize()), 0);
}

int32_t HfsReaderNav::DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t record, int64_t position) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  // Unlike the offsets given to OpenVolumeAt, position includes volumeStart. A position 100 bytes
  // into block 8 prints block 8, since the division drops the remainder; one before the volume
  // leaves an empty string and returns 0.
  if (position < params().volumeStart || blockSize() == 0) return 0;
  ArgRecord args;
  args.u64(uint64_t((position - params().volumeStart) / blockSize())).u64(uint64_t(record));
  return FormatWide(buffer, "blk:%-12I  rec:%-12I", args, capacity - 1);
}

void HfsReaderNav::OpenAlternateHeader() {
  const HfsParams& p = params();
  if (!editorFile || p.alternatePosition == -1 || p.alternatePosition < p.volumeStart) return;
  // A nonzero alternatePosition is on the same scale as volumeStart, which is therefore subtracted
  // to get an offset within the volume. A zero that passes the check above selects the place
  // kHfsHeaderOffset bytes before the volume's end.
  const int64_t at = p.alternatePosition != 0 ? p.alternatePosition - p.volumeStart
                                              : FsReaderGetVolumeExtent(false).size - kHfsHeaderOffset;
  OpenVolumeAt(*editorFile, at, kHfsKindAlternateHeader);
}

bool HfsReaderNav::OpenTreeFile(HfsFileHandle& tree, int32_t viewType, FileRef& file) {
  // The file gets a duplicate because the tree handle is a member of the reader and has to outlive
  // any view of it. Duplicating before the close keeps the old file intact when no copy can be
  // made.
  FsHandle* copy = DuplicateHandle(&tree);
  if (!copy) return false;
  FileRefClose(file);
  FileRefInitSectors(file, device, this, 0);
  file.handle = copy;
  file.viewMode = EditorDefaultViewMode();
  file.requestedViewType = viewType;
  return true;
}

bool HfsReaderNav::HfsNavOpenCatalogNode(uint32_t node, uint32_t offset, FileRef& file) {
  HfsFileHandle& catalog = catalogHandle();
  // With an unknown node size only the very start of the catalog can be opened, as no other node
  // or record offset has a meaning then.
  if (catalog.totalBlocks == 0 || (catalogNodeSize() == 0 && (node != 0 || offset != 0))) return false;
  if (!OpenTreeFile(catalog, kHfsKindCatalogNode, file)) return false;
  // A tree file is addressed in units of its node size, so the node number serves directly as the
  // block position.
  file.editorPosition = node;
  file.editorField = int32_t(offset);
  return true;
}

bool HfsReaderNav::HfsNavOpenCnid(uint32_t cnid, FileRef& file) {
  const HfsParams& p = params();
  if (cnid == kHfsAllocationFileCnid || cnid == kHfsStartupFileCnid || cnid == kHfsAttributesFileCnid) {
    // These three files have no handle kept ready for this path, so a new one is filled from the
    // fork data in the volume header, with no catalog record. Allocation comes before the close,
    // so running out of memory leaves the file untouched.
    auto* h = new (std::nothrow) HfsFileHandle;
    if (!h) return false;
    FileRefClose(file);
    FileRefInitSectors(file, device, this, 0);
    file.handle = h;
    file.viewMode = EditorDefaultViewMode();
    HfsHandleSource source;
    source.cnid = cnid;
    source.runStatus = p.headerStatus;
    const HfsForkBytes& fork = cnid == kHfsAllocationFileCnid ? p.allocationFork
                               : cnid == kHfsStartupFileCnid  ? p.startupFork
                                                              : p.attributesFork;
    HfsHandleFromRecord(*h, *this, source, false, fork.data(), {}, 0);
    return true;
  }
  if (cnid == kHfsCatalogFileCnid) return HfsNavOpenCatalogNode(0, 0, file);
  if (cnid == kHfsExtentsFileCnid) {
    if (extentsHandle().totalBlocks != 0) return OpenTreeFile(extentsHandle(), kHfsKindExtentsNode, file);
    // No extents file: the header's fork data of it.
    OpenVolumeAt(file, kHfsHeaderOffset + kHfsVhExtentsFork, 0);
    return true;
  }
  const uint32_t nodeSize = catalogNodeSize();
  if (nodeSize == 0) return false;
  std::vector<uint8_t> buffer(nodeSize, 0);
  HfsTreePos pos;
  FsStatus status = kFsOk;
  // The null name makes the search look for the record keyed by the CNID alone, its thread. Offset
  // 0 can stand for "not found" because a node begins with its descriptor, never with a record.
  // Errors other than an abort don't discard a record that was found.
  const uint32_t offset =
      HfsBtreeSearch(NodeReader(catalogHandle(), ReadOptions{}), catalogHeader(), buffer, cnid, nullptr, pos, status);
  return offset != 0 && status != kFsAborted && HfsNavOpenCatalogNode(pos.node, offset, file);
}

bool HfsReaderNav::HfsNavGotoRecordDialog(View* owner) {
  if (!editorFile) return false;
  int64_t value = g_lastCnid;
  const int64_t last = int64_t(params().nextCnid) - 1;
  if (!ExtBtrfsNavAsk().InodeNumber(owner, kMsgGotoFileRecord, kMsgFileRecordPrompt, last, value)) return false;
  // Stored before the open is tried, so a number the catalog lacks is still offered next time; a
  // declined question keeps the former one.
  g_lastCnid = uint32_t(value);
  return HfsNavOpenCnid(uint32_t(value), *editorFile);
}

bool HfsReaderNav::HfsNavOpenRecordAtLink(const TemplateRecordLinkRequest& link) {
  if (!editorFile || link.viewMode != kEditorViewTemplate || link.requestedType != kHfsKindCatalogNode) return false;
  // A record shorter than a key length and a parent CNID is no record.
  if (!link.data || link.value < 0 || int64_t(link.value) + kHfsLinkRecordMin > link.blockLength) return false;
  // The record's device offset serves as the item id, low half first: 0x123456789 gives 0x23456789
  // and 1.
  const uint64_t at = uint64_t(link.valueDeviceOffset);
  HfsHandleSource source;
  source.item = VfsItemId{int32_t(uint32_t(at)), int32_t(uint32_t(at >> 32))};
  const std::span<const uint8_t> record(link.data + link.value, size_t(link.blockLength - link.value));
  FileRef opened;
  if (!HfsFileRefFromRecord(*this, source, record, opened)) return false;
  // The editor file is closed only once the new one is complete. The assignment then hands over
  // the handle, so opened must not be closed as well.
  FileRefClose(*editorFile);
  *editorFile = opened;
  return true;
}

void HfsReaderNav::FsReaderCommand(View* target, const ReaderCommand& command) {
  switch (command.id()) {
    case kCmdBootSector: OpenDefaultObject(); return;
    case kCmdBootCopy: OpenAlternateHeader(); return;
    case kCmdRootDirectory:
      if (editorFile) HfsNavOpenCnid(kHfsRootFolderCnid, *editorFile);
      return;
    case kCmdMainTable:
      if (editorFile) HfsNavOpenCatalogNode(0, 0, *editorFile);
      return;
    case kCmdSecondTable:
      if (editorFile) HfsNavOpenCnid(kHfsExtentsFileCnid, *editorFile);
      return;
    case kCmdFileRecord: HfsNavGotoRecordDialog(target); return;
    case kCmdOpenFileNumData:
    case kCmdOpenFileNum:
      // Both commands share the one payload read below, which is valid only while their payload
      // types agree.
      static_assert(SameReaderPayload<kCmdOpenFileNumData, kCmdOpenFileNum>);
      if (editorFile) HfsNavOpenCnid(uint32_t(command.Payload<kCmdOpenFileNum>()), *editorFile);
      return;
    case kCmdAddFoundExtents:
      if (HfsFileHandle* handle = AsHfsHandle(command.Payload<kCmdAddFoundExtents>()); handle && volumeFoundExtents)
        volumeFoundExtents(*handle);
      return;
    case kCmdOpenFileRecOfs: {
      const TemplateRecordLinkRequest* link = command.Payload<kCmdOpenFileRecOfs>();
      // A true result implies that editorFile is set, which makes the dereferences after it valid.
      // The new handle is then passed on through the base navigator as a command of its own.
      if (link && HfsNavOpenRecordAtLink(*link) && editorFile->viewMode && editorFile->handle)
        FsNavigator::FsReaderCommand(target, ReaderCommand::Of<kCmdRecordLinkHandle>(editorFile->handle));
      return;
    }
    default: break;
  }
  FsNavigator::FsReaderCommand(target, command);
}

void HfsReaderNav::AddNavigationMenuItems(Menu* menu) {
  Views().EnableCommands(menu, kCmdBootSector, kCmdVolumeSector, true);
}

}  // namespace zova

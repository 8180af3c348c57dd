/*
 * Moves the editor to places of a ReFS volume: superblocks, fixed tables, objects found by id,
 * file rows and plain clusters. A menu command ends in one of the open methods, which turn an id
 * or a cluster into a device cluster, set up the FileRef for the volume and then store position
 * and view type in it. That order matters, since the setup starts the FileRef afresh. Commands
 * that find no target here either do nothing or go on to FsNavigator.
 */
#include "fs/refs/refs_reader_nav.h"

#include <algorithm>

#include "base/command_ids.h"
#include "base/endian.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "fs/common/found_range.h"
#include "fs/common/nav_questions.h"
#include "fs/refs/refs_file.h"
#include "fs/refs/refs_rows.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// An object-table key of 16 bytes has the object id in its second half.
constexpr uint64_t kObjectKeyId = 8;
constexpr uint32_t kObjectKeyBytes = 16;

// "Go to File record" starts at the id last entered, for the whole run.
uint64_t g_lastObjectId = 0;

// The fixed tables the checkpoint names, by the id their copies carry.
bool FixedTableCluster(const RefsParams& p, uint64_t id, uint64_t& cluster) {
  // Location 0 is the object table and 1 the container table. An id is compared with that of the
  // selected copy alone, and cluster keeps its value when nothing matches.
  for (int location = 0; location < 2; ++location) {
    const RefsTableLocation& l = location == 0 ? p.objects : p.containers;
    if (l.selected < 0 || l.selected > 2) continue;
    if (RefsParamsTableLcn(p, location, l.selected) == id && l.clusters[l.selected] != 0) {
      cluster = l.clusters[l.selected];
      return true;
    }
  }
  return false;
}

// These ids are resolved from the parameters and never looked up in the object table, so they work
// without an object root.
bool IsFixedTable(uint64_t id) { return id == 2 || id == 4 || id == 11 || id == 12; }

}  // namespace

int64_t RefsReaderNav::LastRecordIndex() {
  const RefsParams& p = params();
  if (p.totalSectors == 0 || p.clusterSize == 0) return 0;
  // Records are clusters here, and a partial one at the end does not count: 0x1E0000 sectors of
  // 512 bytes with 16384-byte clusters make 61440, so the last index is 61439. The result 0 can
  // mean one cluster, less than one or an unknown size.
  const int64_t n = int64_t(uint64_t(p.bytesPerSector) * p.totalSectors / p.clusterSize);
  return n > 0 ? n - 1 : n;
}

void RefsReaderNav::InitVolumeFile(FileRef& file, int32_t unit) {
  // The old content is closed before it is overwritten. Afterwards editorPosition counts in the
  // given unit, so callers must pass the unit that matches their position.
  FileRefClose(file);
  FileRefInitSectors(file, device, this, unit);
  file.viewMode = EditorDefaultViewMode();
}

void RefsReaderNav::OpenRecordArea() {
  if (editorFile && device) InitVolumeFile(*editorFile, int32_t(params().bytesPerSector));
}

bool RefsReaderNav::RefsNavOpenPage(uint32_t offset, FileRef& file, uint64_t tableId, uint64_t cluster,
                                    int64_t position) {
  const RefsParams& p = params();
  if (!device || p.clusterSize == 0) return false;
  const int32_t viewType = p.version3 ? kRefsKindV3Page : kRefsKindV1Page;
  // The cluster is bounded before the multiplication so that it cannot overflow. With 4096-byte
  // clusters and a volume start of 1048576, cluster 10 has its own place at 1089536.
  const bool atOwnPlace =
      position == kRefsNoPosition ||
      (cluster <= uint64_t(INT64_MAX) / p.clusterSize && int64_t(cluster * p.clusterSize) + p.volumeStart == position);
  if (!atOwnPlace) {
    // A page found away from its cluster's place: one page where it lies.
    const uint32_t unit = p.pageSize != 0 ? p.pageSize : p.clusterSize;
    // The range consists of one page at the found position, which is why the editor position
    // inside it is 0.
    if (!FileRefInitFoundRange(file, device, position, int32_t(unit), 1)) return false;
    file.editorPosition = 0;
    file.editorField = int32_t(offset);
    file.requestedViewType = viewType;
    return true;
  }
  if (cluster == 0) return false;
  // Without a position the cluster may be virtual and needs translation. With one, the test above
  // has shown that the number already matches the place on the device, and translating it again
  // could lead elsewhere.
  const uint64_t real = position == kRefsNoPosition ? RefsReaderTranslateCluster(tables(), cluster, tableId) : cluster;
  // Checked before InitVolumeFile, so a failed translation leaves the file as it was.
  if (real == kRefsNoCluster) return false;
  InitVolumeFile(file, int32_t(p.clusterSize));
  file.editorPosition = int64_t(real);
  file.editorField = int32_t(offset);
  file.requestedViewType = viewType;
  return true;
}

bool RefsReaderNav::RefsNavOpenObject(uint64_t objectId, FileRef& file) {
  uint64_t cluster = 0;
  if (IsFixedTable(objectId)) {
    if (!FixedTableCluster(params(), objectId, cluster)) return false;
  } else {
    FsStatus s = kFsOk;
    cluster = RefsReaderLookupObject(tables(), s, objectId);
  }
  // Cluster 0 stands for not found. The status of the lookup is not passed on; the caller learns
  // just success or failure.
  return cluster != 0 && RefsNavOpenPage(0, file, objectId, cluster);
}

bool RefsReaderNav::RefsNavOpenSuperblock(bool backup, FileRef& file) {
  const RefsParams& p = params();
  uint64_t cluster = kRefsSuperblockCluster;
  if (backup) {
    if (p.totalSectors == 0 || LastRecordIndex() <= 0) return false;
    // The backup is taken from the last cluster but one: with 61440 clusters that is 61438. The
    // check above keeps the subtraction from going below zero.
    cluster = uint64_t(LastRecordIndex() - 1);
  }
  if (!device || p.clusterSize == 0) return false;
  InitVolumeFile(file, int32_t(p.clusterSize));
  file.editorPosition = int64_t(cluster);
  file.requestedViewType = kRefsKindSuperblock;
  return true;
}

bool RefsReaderNav::RefsNavOpenObjectTable(bool secondCopy, FileRef& file) {
  const RefsParams& p = params();
  // The second copy is the one of 0 and 1 that is not selected: 0 when copy 1 is in use, otherwise
  // 1. It can therefore be opened even when no copy is selected.
  const int copy = secondCopy ? (p.objects.selected == 1 ? 0 : 1) : p.objects.selected;
  if (copy < 0 || copy > 2 || p.objects.clusters[copy] == 0) return false;
  return RefsNavOpenPage(0, file, RefsParamsTableLcn(p, 0, copy), p.objects.clusters[copy]);
}

void RefsReaderNav::OpenStartObject() {
  if (!editorFile) return;
  // The first success ends the chain: root directory, then object table, then the superblock or
  // boot record of OpenDefaultObject.
  if (RefsNavOpenObject(kRefsTableRootDir, *editorFile) || RefsNavOpenObjectTable(false, *editorFile)) return;
  OpenDefaultObject();
}

void RefsReaderNav::OpenDefaultObject() {
  if (!editorFile || RefsNavOpenSuperblock(false, *editorFile)) return;
  // When no superblock can be opened, the view starts at the volume's first sector as a boot
  // record.
  OpenRecordArea();
  editorFile->requestedViewType = kRefsKindBootRecord;
}

void RefsReaderNav::GotoRecord(int64_t record) {
  const RefsParams& p = params();
  if (!editorFile || !device || record < 0 || p.bytesPerSector == 0) return;
  InitVolumeFile(*editorFile, int32_t(p.bytesPerSector));
  // The record is a cluster number, but the file was set up in sectors: with 4096-byte clusters
  // and 512-byte sectors, record 100 becomes position 800.
  editorFile->editorPosition = record * int64_t(p.clusterSize / p.bytesPerSector);
}

int32_t RefsReaderNav::DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t record, int64_t position) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  const RefsParams& p = params();
  // A position before the volume start has no cluster, so the buffer stays an empty string.
  if (position < p.volumeStart || p.clusterSize == 0) return 0;
  ArgRecord args;
  args.u64(uint64_t((position - p.volumeStart) / p.clusterSize)).u64(uint64_t(record));
  return FormatWide(buffer, "cluster:0x%-12IX  rec:%-12I", args, capacity - 1);
}

uint64_t RefsReaderNav::RefsNavLastObjectId() {
  const RefsTables& t = tables();
  if (!t.objectRoot) return 0;
  RefsCursor cursor;
  FsStatus s = kFsOk;
  uint64_t last = 0;
  // Walks the whole table from its first leaf, so the cost grows with the number of objects.
  bool more = cursor.Open(*t.source, t.params, s, t.objectRoot.get(), nullptr) && cursor.FirstLeaf(false);
  while (more) {
    const uint8_t* row = cursor.row();
    // The length test keeps the 8-byte load at offset 8 inside the key; rows with shorter keys are
    // passed over.
    if (row && RefsRowKeyLength(row) >= kObjectKeyBytes)
      last = std::max(last, LoadLe64(RefsRowKey(row) + kObjectKeyId));
    // NextLeaf is tried once the current leaf has no further row.
    more = cursor.NextRow(false) || cursor.NextLeaf();
  }
  return last;
}

bool RefsReaderNav::RefsNavGotoRecordDialog(View* owner) {
  if (!editorFile || !tables().objectRoot) return false;
  int64_t value = int64_t(g_lastObjectId);
  // The dialog works with signed numbers, so a larger id is capped instead of turning negative.
  const int64_t last = int64_t(std::min<uint64_t>(RefsNavLastObjectId(), INT64_MAX));
  if (!ExtBtrfsNavAsk().InodeNumber(owner, kMsgGotoFileRecord, kMsgFileRecordPrompt, last, value)) return false;
  // Stored before the object is opened, so an id that leads nowhere is still offered next time. A
  // cancelled dialog leaves the old one.
  g_lastObjectId = uint64_t(value);
  return RefsNavOpenObject(g_lastObjectId, *editorFile);
}

bool RefsReaderNav::RefsNavOpenRecordAtLink(const TemplateRecordLinkRequest& link) {
  const RefsParams& p = params();
  if (!editorFile || link.viewMode != kEditorViewTemplate || link.requestedType != kRefsKindV1Page) return false;
  // The link value is a byte offset into the shown block and must lie inside it.
  if (!link.data || link.blockLength <= 0 || link.value < 0 || link.value >= link.blockLength) return false;
  // The page is taken from the block the template shows.
  auto page = std::make_unique<RefsPage>();
  // At least one page long and zero-filled, so that a shorter block still gives RefsPageInit the
  // page size it is told.
  page->bytes.assign(std::max<size_t>(size_t(link.blockLength), p.pageSize), 0);
  std::copy_n(link.data, size_t(link.blockLength), page->bytes.begin());
  int32_t gap = 0;
  const uint64_t own = link.blockLength >= 8 ? LoadLe64(link.data) : 0;
  if (!RefsPageInit(-1, p.pageSize, p.clusterSize, gap, *page, 0, own)) return false;
  int32_t index = -1;
  const RefsRowRef r = RefsPageRowAtOffset(*page, uint32_t(link.value), index);
  if (!r) return false;
  RefsDirRow row;
  // A file entry opens as a file through its row; a directory entry carries an object id and is
  // opened by that.
  if (RefsFileEntryInfo(page->version3, r.row, row)) {
    FileRef opened;
    const uint64_t parent = RefsHeaderTableId(page->bytes.data(), uint32_t(page->bytes.size()), page->version3);
    // Opened into a local FileRef first, so a failure leaves the editor's file untouched. On
    // success the old file is closed and the new one takes its place.
    if (!RefsFileRefOpenRow(*this, *page, index, opened, 0, parent)) return false;
    FileRefClose(*editorFile);
    *editorFile = opened;
    return true;
  }
  return RefsDirEntryInfo(page->version3, r.row, row) && RefsNavOpenObject(row.objectId, *editorFile);
}

// The page that holds a file's table (an embedded node of a directory
// page), at the embedded node.
bool RefsReaderNav::OpenFileTable(const FileOffsetRequest* request) {
  const FileRef* object = request ? request->file : nullptr;
  // A file of another reader is refused, because its cluster numbers belong to a different volume.
  if (!editorFile || !object || object->reader != this) return false;
  const RefsFileHandle* h = AsRefsHandle(object->handle);
  if (!h || !h->fileTable) return false;
  // The place where the page was found goes along, so a page away from its cluster's place is
  // shown where it lies.
  return RefsNavOpenPage(RefsPageEmbedOffset(*h->fileTable), *editorFile, h->objectId, h->fileTable->cluster,
                         h->fileTable->foundAt);
}

void RefsReaderNav::FsReaderCommand(View* target, const ReaderCommand& command) {
  const bool objects = tables().objectRoot != nullptr;
  // Cases that return count as handled even when nothing could be opened. Those that break fall
  // through to FsNavigator below.
  switch (command.id()) {
    case kCmdBootSector: OpenDefaultObject(); return;
    case kCmdBootCopy:
      if (editorFile) RefsNavOpenSuperblock(true, *editorFile);
      return;
    case kCmdRootDirectory:
      if (editorFile && objects) RefsNavOpenObject(kRefsTableRootDir, *editorFile);
      return;
    case kCmdMainTable:
    case kCmdSecondTable:
      if (editorFile && objects) RefsNavOpenObjectTable(command.id() == kCmdSecondTable, *editorFile);
      return;
    case kCmdFileRecord: RefsNavGotoRecordDialog(target); return;
    case kCmdTreeBlock: {
      const uint64_t value = uint64_t(command.Payload<kCmdTreeBlock>());
      const uint64_t real = RefsReaderTranslateCluster(tables(), value, 0);
      // A cluster that has no translation is shown under its own number.
      GotoRecord(int64_t(real == kRefsNoCluster ? value : real));
      return;
    }
    case kCmdOpenFileNumData:
    case kCmdOpenFileNum:
      // Both commands read the payload through kCmdOpenFileNum, so their payload types must stay
      // the same.
      static_assert(SameReaderPayload<kCmdOpenFileNumData, kCmdOpenFileNum>);
      if (editorFile) RefsNavOpenObject(uint64_t(command.Payload<kCmdOpenFileNum>()), *editorFile);
      return;
    case kCmdOpenFileRecOfs: {
      const TemplateRecordLinkRequest* link = command.Payload<kCmdOpenFileRecOfs>();
      // The handle is passed on after a successful open, and just when the editor file has both a
      // view mode and a handle.
      if (link && RefsNavOpenRecordAtLink(*link) && editorFile->viewMode && editorFile->handle)
        FsNavigator::FsReaderCommand(target, ReaderCommand::Of<kCmdRecordLinkHandle>(editorFile->handle));
      return;
    }
    case kCmdGotoDirEntry:
    case kCmdGotoFsEntry:
    case kCmdOpenAtFileOffset:
      // A file of this reader opens its row.
      static_assert(SameReaderPayload<kCmdGotoDirEntry, kCmdGotoFsEntry, kCmdOpenAtFileOffset>);
      if (OpenFileTable(command.Payload<kCmdGotoDirEntry>())) return;
      break;
    default: break;
  }
  FsNavigator::FsReaderCommand(target, command);
}

void RefsReaderNav::AddNavigationMenuItems(Menu* menu) {
  const bool objects = tables().objectRoot != nullptr;
  Views().EnableCommands(menu, kCmdBootSector, kCmdBootCopy, true);
  // EnableCommands takes ranges of ids, so these calls depend on the numeric order of the
  // commands. The ids up to kCmdFileRecord follow the object root, as their handlers need it; the
  // next range starts one id later to leave them alone.
  Views().EnableCommands(menu, kCmdRootDirectory, kCmdFileRecord, objects);
  Views().EnableCommands(menu, kCmdFileRecord + 1, kCmdVolumeSector, true);
}

}  // namespace zova

// What the ReFS volume answers about one item: its row found again in the
// page it came from (the two pages last read are kept), decoded into the
// entry record, its data opened through the reader, the id column, and the
// assembled view.
#include <algorithm>
#include <cstdio>
#include <functional>

#include "base/endian.h"
#include "base/message_ids.h"
#include "base/strings.h"
#include "base/translit.h"
#include "fs/refs/refs_facts.h"
#include "fs/refs/refs_reader_nav.h"
#include "fs/refs/refs_rows.h"
#include "fs/refs/refs_volume.h"
#include "volume/display_flags.h"
#include "volume/fixed_folders.h"
#include "volume/found_name_text.h"
#include "volume/item_entries.h"
#include "volume/panel_commands.h"
#include "volume/row_texts.h"
#include "volume/scan_results.h"
#include "volume/vfs_content.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_link.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// Answers every question about an item from one lookup: RefsReadItemEntry turns an item id into a
// RefsItemInfo, and the details, file record, column text and editor calls build on it. The tree
// keeps just a source code and a row index for an entry, so the lookup goes from the code to its
// source page, through the page cache, to the row. A directory is looked up by object id instead,
// in its own page or its parent's. Assembly is the other half: options are filled, the mode is
// chosen, the view is reset and walked, and only then are parentless nodes placed. Both halves
// share the reader, and the choices made at assembly stay in customFlags and assemblyState_.
constexpr uint32_t kShownAttributes = 0x4E27;
constexpr uint32_t kAttrDirectory = 0x10;
// All bits set means the row has no file id; the id column then stays empty.
constexpr uint64_t kNoFileId = ~uint64_t(0);
// Byte offsets of the later times; creation sits at offset 0. Each is a 64-bit little-endian
// value, so a time block must hold at least 32 readable bytes.
constexpr uint32_t kTimeModified = 8;
constexpr uint32_t kTimeChanged = 16;
constexpr uint32_t kTimeAccessed = 24;

// Joins the two node keys into the 64-bit object id, key1 as the high half. Keys 1 and 0x600 give
// 0x100000600. Each half passes through uint32_t first, so that a negative key2 cannot spread its
// sign into the high half.
uint64_t NodeObjectId(const VfsTree& tree, int32_t node) {
  return (uint64_t(uint32_t(tree.Node(node).key1)) << 32) | uint32_t(tree.Node(node).key2);
}

void TakeTimes(const uint8_t* times, RefsItemInfo& info) {
  // A row without a time block leaves the times already in info as they were.
  if (!times) return;
  info.created = int64_t(LoadLe64(times));
  info.modified = int64_t(LoadLe64(times + kTimeModified));
  info.changed = int64_t(LoadLe64(times + kTimeChanged));
  info.accessed = int64_t(LoadLe64(times + kTimeAccessed));
}

// Leading NUL units of a name show as "_".
void ShowLeadingNuls(char16_t* name, int32_t length) {
  // Stops at the first unit that is not NUL, so four units NUL, NUL, a, b become "__ab" and a NUL
  // further in stays.
  for (int32_t i = 0; i < length && name[i] == 0; ++i) name[i] = u'_';
}

// The page of a directory's table through the cache of its two last pages.
const RefsPage* CachedPage(RefsPageCache& cache, uint64_t cluster, uint64_t tableId,
                           const std::function<RefsPagePtr()>& read) {
  // The search below compares clusters alone, so the cache may hold pages of one table at a time
  // and starts again when the table id changes.
  if (cache.objectId != tableId) RefsPageCacheInit(cache, tableId);
  // A hit does not move its page to the front. After reading A and then B the slots are B, A; even
  // if A is hit next, reading C leaves C, B and drops A.
  for (int32_t i = 0; i < cache.count; ++i)
    if (cache.pages[i]->cluster == cluster) return cache.pages[i].get();
  RefsPagePtr page = read();
  // Leaves before a slot is touched, so a failed read keeps the cached pages and is tried again on
  // the next call.
  if (!page) return nullptr;
  // The newer page moves down before its slot is refilled. The cache keeps ownership: the returned
  // pointer is good only while the page stays in one of the two slots.
  cache.pages[1] = std::move(cache.pages[0]);
  cache.pages[0] = std::move(page);
  cache.count = std::min(cache.count + 1, 2);
  return cache.pages[0].get();
}

}  // namespace

RefsPagePtr RefsVolume::RefsReadItemPage(uint64_t cluster, int64_t position, uint64_t tableId, FsStatus& status) {
  // The listing's container context wins over the load context when both are open; with neither,
  // the page is read with a null context.
  RefsContainerCtx* ctx = listContextOpen_ ? &listContext_ : loadContextOpen_ ? &loadContext_ : nullptr;
  RefsPagePtr page = RefsReaderReadPage(reader_.tables(), ctx, 0, status, position, cluster, tableId);
  // The files of its rows open their table where the page was read.
  if (page) page->foundAt = position;
  return page;
}

bool RefsVolume::RefsOpenEntryRow(const RefsItemInfo& in, const RefsPage& page, RefsItemInfo& info,
                                  RefsFileHandle* file) {
  const RefsRowRef r = RefsPageRow(page, in.rowIndex);
  if (!r) return false;
  RefsDirRow row;
  // The result is the name's length. Zero is accepted and means that the row carries no name,
  // which is then taken from the opened file; a negative length or an unusable row is refused.
  const int32_t n = RefsParseDirRow(page.version3, r.row, info.name, kRefsNameUnits, false, row);
  if (n < 0 || !row.usable) return false;
  info.name[n] = 0;
  // Offset of the row from the start of its page, which RefsOpenItemRecord later uses to put the
  // editor on the row.
  info.recordOffset = uint32_t(r.row - page.bytes.data());
  // A link's row gives its link id and leaves the table id at 0, which makes the id column show
  // the number alone.
  info.fileId = row.isLink ? row.linkIdA : row.secondId;
  info.tableId = row.isLink ? 0 : row.objectId;
  TakeTimes(row.timeBlock, info);
  info.attributes = row.attributes & kShownAttributes;
  // Name, size and data come from the file's own table, which a link's
  // row names.
  RefsFileHandle temp;
  // The file is opened even when the caller wants no data, because its size is known only from the
  // handle. The extents are asked for only when the caller passed a handle to keep.
  RefsFileHandle& h = file ? *file : temp;
  RefsOpenRequest q;
  q.ctx = loadContextOpen_ ? &loadContext_ : nullptr;
  q.wantName = n == 0;
  q.wantExtents = file != nullptr;
  q.rowIndex = in.rowIndex;
  q.parentId = in.objectId;
  if (!RefsFileOpenFromRow(h, reader_, q, page)) return false;
  // A size of 2^63 or more would turn negative in the signed field, so it is capped at INT64_MAX.
  info.size = int64_t(std::min<uint64_t>(h.fileSize, INT64_MAX));
  if (n == 0) info.name[WStrLCopy(info.name, h.name, kRefsNameUnits)] = 0;
  // Bad extents do not fail the entry: the name, size and dates still stand, and the caller finds
  // the trouble in info.status.
  if (h.extentStatus != kFsOk) info.status = h.extentStatus;
  return true;
}

// Looks through the rows of the node's source page for the one describing the directory. With
// selfRecord the page belongs to the directory's own table and the first directory-table row is
// taken; otherwise it belongs to the parent's table and the row must carry the directory's object
// id.
bool RefsVolume::RefsFindDirectoryRow(RefsItemInfo& info, int32_t searched, bool selfRecord) {
  const RefsSourcePage* source = SourcePage(info.code);
  if (!source || !InRange(searched)) return false;
  FsStatus s = kFsOk;
  const uint64_t tableId = NodeObjectId(*this, searched);
  const RefsPage* page = CachedPage(cache_, source->cluster, tableId,
                                    [&] { return RefsReadItemPage(source->cluster, source->position, tableId, s); });
  if (!page) return false;
  // Set as soon as the page is read, before a row matches. RefsOpenItemRecord takes a cluster
  // other than 0 as a page it can open.
  info.pageCluster = page->cluster;
  for (int32_t i = 0; i < page->desc.rowCount; ++i) {
    const RefsRowRef r = RefsPageRow(*page, i);
    if (!r) continue;
    const uint8_t* fixed = nullptr;
    uint32_t length = 0;
    RefsDirRow row;
    // The condition names the rows to skip. In a parent's page a usable row is a file's, the kind
    // RefsOpenEntryRow accepts, so a directory's row must have usable unset.
    if (selfRecord ? !RefsRowDirectoryTable(r.row, fixed, length)
                   : !RefsDirEntryInfo(page->version3, r.row, row) || row.objectId != info.objectId || row.usable)
      continue;
    TakeTimes(selfRecord ? RefsSelfRecordTimes(r.row) : row.timeBlock, info);
    // Only a parent's row supplies attributes; with a self record the plain directory bit set by
    // the caller remains.
    if (!selfRecord) info.attributes = (row.attributes & kShownAttributes) | kAttrDirectory;
    info.recordOffset = uint32_t(r.row - page->bytes.data());
    return true;
  }
  return false;
}

// Fills info from scratch and returns false when the item cannot be read, with the reason in
// info.status if there is one. A real directory node succeeds even if its row is not found, since
// its name and coarse dates come from the tree.
bool RefsVolume::RefsReadItemEntry(VfsItemId id, RefsItemInfo& info, RefsFileHandle* file) {
  info = RefsItemInfo();
  info.id = id;
  if (!InRange(id.node) || id.node < kVfsRootNode || (Flags(id.node) & kVfsVirtual)) return false;
  if (VfsItemIsNode(id)) {
    info.objectId = NodeObjectId(*this, id.node);
    info.attributes = kAttrDirectory;
    const int32_t n = VfsNodeName(*this, id.node, info.name, kVfsEntryNameMax);
    ShowLeadingNuls(info.name, n);
    info.firstDate = Attr(id.node).dates.first;
    info.lastDate = Attr(id.node).dates.last;
    info.displayFlags = VolumeNodeDisplayFlags(*this, id.node).flags;
    info.code = uint32_t(Attr(id.node).code);
    // A placeholder code refers to no source page, so there is no row to look for.
    if (VfsIsPlaceholder(int32_t(info.code))) return true;
    info.rowIndex = Attr(id.node).value;
    const bool self = info.code & kRefsSourceSelf;
    const int32_t above = Node(id.node).parent;
    if (self) {
      // The result is dropped on purpose of the rule above: without a row the directory merely
      // lacks exact times and a record offset.
      RefsFindDirectoryRow(info, id.node, true);
    } else if (InRange(above) && above >= kVfsRootNode && !(Flags(above) & kVfsVirtual)) {
      // The parent's object id selects the table to read, so the parent has to be a real
      // directory, not a virtual folder.
      RefsFindDirectoryRow(info, above, false);
    }
    info.rowIndex = -1;
    return true;
  }
  if (!VfsEntryInRange(*this, id.node, id.entry)) return false;
  const VfsListEntry& e = Row(id.node).entries.At(id.entry);
  info.objectId = NodeObjectId(*this, id.node);
  info.code = e.word;
  info.rowIndex = e.value;
  info.displayFlags = EntryFlagsToDisplayFlags(VfsNodeMarkKind(*this, id.node), e.word, e.name);
  const RefsSourcePage* source = SourcePage(e.word);
  if (!source) return false;
  info.pageCluster = source->cluster;
  info.pagePosition = source->position;
  if (e.word & kVfsEntryInvalid) {
    // A technical record: the page itself.
    char text[32] = {};
    // The entry stands for a whole page and is named by its cluster, such as "Node-0x1a40",
    // without reading the page. The longest name has 23 characters and fits the buffer.
    std::snprintf(text, sizeof text, "Node-0x%llx", static_cast<unsigned long long>(source->cluster));
    Utf8ToWide(info.name, text, kVfsEntryNameMax);
    info.rowIndex = -1;
    return true;
  }
  FsStatus s = kFsOk;
  const RefsPage* page =
      CachedPage(cache_, source->cluster, source->tableId,
                 [&] { return RefsReadItemPage(source->cluster, source->position, source->tableId, s); });
  if (!page) {
    // A null page with a good status means the page was turned down rather than unreadable, and is
    // reported as refused.
    info.status = s == kFsOk ? kRefsPageRefused : s;
    return false;
  }
  // The same object is passed as input and output. RefsOpenEntryRow still reads the row index and
  // object id after it has begun to fill info, so it must not write those two fields.
  if (!RefsOpenEntryRow(info, *page, info, file)) return false;
  ShowLeadingNuls(info.name, int32_t(std::char_traits<char16_t>::length(info.name)));
  return true;
}

bool RefsVolume::VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request,
                                       bool deep, intptr_t context) {
  RefsItemInfo info;
  if (!RefsReadItemEntry(id, info, nullptr)) {
    // A real item that cannot be read is still answered, with a default record marked partial and
    // the reason in status, so it does not vanish from a list. Only virtual or out-of-range items
    // go to the base class.
    if (InRange(id.node) && id.node >= kVfsRootNode && !(Flags(id.node) & kVfsVirtual)) {
      status = info.status == kFsOk ? kRefsBadStructure : info.status;
      VfsDefaultItemEntry(*this, id, &record, int32_t(sizeof(VfsEntryRecord)));
      record.partial = 1;
      return true;
    }
    return FsVolume::VolumeReadItemDetails(id, record, status, request, deep, context);
  }
  status = info.status;
  record = info;
  // The position is set from the source page for entries only; for a directory it keeps its
  // initial value.
  record.position = info.pagePosition;
  return true;
}

bool RefsVolume::VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode,
                                     FileRef* file, RecoveryOptions* options) {
  if (!InRange(id.node) || id.node < kVfsRootNode || (Flags(id.node) & kVfsVirtual))
    return FsVolume::VolumeReadItemEntry(id, context, record, mode, file, options);
  RefsItemInfo info;
  RefsFileHandle handle;
  // A directory has no data to open: a file reference passed for one is left untouched and the
  // call still succeeds.
  const bool wantData = file && !VfsItemIsNode(id);
  if (!RefsReadItemEntry(id, info, wantData ? &handle : nullptr)) return false;
  if (record) {
    *record = ItemFileRecord();
    record->itemNumber = VfsItemIsNode(id) ? -1 : int64_t(info.fileId);
    record->displayFlags = info.displayFlags;
    record->attributes = info.attributes;
    record->created = info.created;
    record->accessed = info.accessed;
    record->modified = info.modified;
    record->changed = info.changed;
    record->size = std::max<int64_t>(info.size, 0);
    record->nameLength = WStrLCopy(record->name, info.name, kItemFileNameMax);
  }
  if (!wantData) return true;
  // The caller's old reference is closed only once the entry has been read. If opening the data
  // then fails, the call returns false with the record already filled and the old reference gone.
  FileRefClose(*file);
  return handle.valid && RefsFileRefFromHandle(handle, reader_, *file);
}

int32_t RefsVolume::VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) {
  RefsItemInfo info;
  if ((column != kColumnId && column != kColumnName) || !RefsReadItemEntry(record.id, info, nullptr))
    return FsVolume::VolumeColumnText(record, column, out, capacity);
  if (column == kColumnName) {
    // A row of a found page names the page it came from.
    const int32_t found = FoundPageOfRow(record.id, info.code);
    // -1 stands both for a row from no found page and for a text that could not be made; either
    // way the base class supplies the name.
    const int32_t n = found >= 0 ? FoundNameText(record, found, out, capacity) : -1;
    return n >= 0 ? n : FsVolume::VolumeColumnText(record, column, out, capacity);
  }
  char text[48] = {};
  if (VfsItemIsNode(record.id) || (info.code & kRefsSourceSelf)) {
    // Directories and technical records carry row index -1 and show the object id, as "0x600" for
    // the root directory.
    if (info.objectId != 0 && info.rowIndex == -1)
      std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(info.objectId));
  } else if (info.fileId != kNoFileId) {
    // The table id is put in front only when the file's table is not the directory it is listed
    // in. File id 1073741825 of table 0x701 shows as "0x701-1073741825" in another directory and
    // as "1073741825" in directory 0x701.
    if (info.tableId != 0 && info.tableId != info.objectId)
      std::snprintf(text, sizeof text, "0x%llX-%llu", static_cast<unsigned long long>(info.tableId),
                    static_cast<unsigned long long>(info.fileId));
    else
      std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(info.fileId));
  }
  return Utf8ToWide(out, text, capacity - 1);
}

// On a volume with an object table only the entries marked found carry the
// page's number; a directory read from a found page always does.
int32_t RefsVolume::FoundPageOfRow(VfsItemId id, uint32_t code) const {
  const RefsSourcePage* source = SourcePage(code);
  if (!source || source->foundPage < 0) return -1;
  if (!VfsItemIsNode(id) && reader_.tables().objectRoot && !(code & kVfsEntryFound)) return -1;
  return source->foundPage;
}

bool RefsVolume::VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) {
  // A plain RefsReader has no editor navigation; the cast then gives null and the base class
  // handles the call.
  auto* nav = dynamic_cast<RefsReaderNav*>(&reader_);
  RefsItemInfo info;
  if (!editorFile || !nav || !RefsReadItemEntry(id, info, nullptr))
    return FsVolume::VolumeOpenNodeData(id, context, mode);
  // A file with data opens as data first. An empty file, a directory or a file whose data will not
  // open falls through to its record.
  if (!VfsItemIsNode(id) && info.size > 0 && FsVolume::VolumeOpenNodeData(id, context, mode)) return true;
  return RefsOpenItemRecord(*nav, id, info, *editorFile);
}

// The row's page at the row, where the page was read from (a found page
// where the scan found it); a directory without a row its table.
bool RefsVolume::RefsOpenItemRecord(RefsReaderNav& nav, VfsItemId id, const RefsItemInfo& info, FileRef& file) {
  const RefsSourcePage* source = SourcePage(info.code);
  // Cluster 0 means no page was found for the item. A directory can then still open by object id,
  // while an entry fails.
  if (info.pageCluster != 0 && source && VfsCodeOf(int32_t(info.code)) != kVfsCodePlaceholder)
    return nav.RefsNavOpenPage(info.recordOffset, file, source->tableId, info.pageCluster, source->position);
  return VfsItemIsNode(id) && nav.RefsNavOpenObject(info.objectId, file);
}

bool RefsVolume::FsViewOpenItemRecord(VfsItemId item, uint16_t, intptr_t, FileRef* file) {
  auto* nav = dynamic_cast<RefsReaderNav*>(&reader_);
  RefsItemInfo info;
  if (!file || !nav || VfsItemIsVirtual(*this, item) || !RefsReadItemEntry(item, info, nullptr)) return false;
  return RefsOpenItemRecord(*nav, item, info, *file);
}

void RefsVolume::VolumeGetVfsOptions(VfsAssemblyOptions& options) {
  // The "Custom mode" boxes: bits 0 to 2 of the custom flags.
  static constexpr TextArg kCustomBoxes[] = {kMsgOldDirPages, kMsgOldFileEntries, kMsgIncludeTech};
  const RefsParams& p = reader_.params();
  options = VfsAssemblyOptions();
  options.volume = this;
  options.pureResultsAvailable = reader_.tables().objectRoot != nullptr;
  // The captions are handed over by address, so the array is static and outlives this call.
  options.checkBoxCaptions = kCustomBoxes;
  options.checkBoxCount = int32_t(std::size(kCustomBoxes));
  // The parameters, selection and state are also pointers to live objects: the options must not be
  // used after the volume or its reader is gone, and a change to the state shows in
  // assemblyState_.
  options.params = &p;
  options.firstKey = p.volumeStart;
  options.secondKey = p.clusterSize;
  ScanModule* scan = device ? ScanResults().FindModule(device, kRefsScanKind) : nullptr;
  const RefsFoundPageTable* pages = RefsFoundPagesOf(scan);
  // A scan is offered only if it found at least one page; otherwise VolumeAssembleVfs starts from
  // the volume's own tables.
  if (pages && pages->FoundPageCount() > 0) {
    options.scanModule = scan;
    options.fragmentTable = pages;
  }
  options.scanKind = kRefsScanKind;
  options.selection = &fragments;
  options.state = &assemblyState_;
  options.defaultLevel = kRefsFoundLevel;
  options.foundViewMode = p.version3 ? kRefsKindV3Page : kRefsKindV1Page;
  options.chosenCheckBoxes = int32_t(customFlags);
}

bool RefsVolume::VolumeAssembleVfs(View* owner, uint32_t modeFlags) {
  VfsAssemblyOptions options;
  VolumeGetVfsOptions(options);
  // Set before the dialog, which reaches this state through the options and may change it; the
  // mode is read again below.
  assemblyState_.chosenMode = int32_t(options.scanModule ? VfsOpenMode::Default : VfsOpenMode::PureResults);
  // A cancelled dialog returns before the view is reset, so the assembled tree stays as it was.
  if (!Views().OpenVolumeModeDialog(owner, options, modeFlags & kAssembleQuickScan ? kOpenModeQuick : 0))
    return false;
  // Stored before the walk and the placing of nodes, since RefsPlaceNodes tests these flags.
  customFlags = uint32_t(options.chosenCheckBoxes);
  plainView_ = false;
  VolumeResetView(*this, loadOption, options);
  // Found results for a volume opened from a scan result or asked to show
  // everything found, unless only the volume's own tables were asked for.
  const bool wanted =
      (modeFlags & kAssembleAllFound) || scanResultIndex >= 0 || (fragments && fragments->ItemCount() > 0);
  // Takes three things: a scan with pages, a reason to show them, and a mode other than
  // PureResults. A volume opened from scan result 0 in default mode qualifies; choosing
  // PureResults turns it off.
  const bool withFound =
      options.scanModule && wanted && assemblyState_.chosenMode != int32_t(VfsOpenMode::PureResults);
  if (device)
    Views().RunGuarded(*device, [this, withFound] {
      RefsVolumeWalk(withFound);
      return 1;
    }, &progressWindow);
  else
    RefsVolumeWalk(withFound);
  // Runs after the walk because it judges nodes by their final parents, entries and children.
  RefsPlaceNodes();
  return true;
}

// Directories whose parent was never seen hang under the volume node, the
// volume's own tables under "$MetaData"; so does the root directory, which
// a reset of the view leaves unattached.
void RefsVolume::RefsPlaceNodes() {
  // Passes the not-loaded flag upwards before the next loop attaches anything, so it follows the
  // parent links as the walk left them.
  for (int32_t n = kVfsRootNode + 1; n < NodeCount(); ++n) {
    if (Flags(n) & kVfsVirtual) continue;
    if (Flags(n) & kVfsNotLoaded) VfsNodeSetFlagsUp(*this, n, kVfsNotLoaded);
  }
  for (int32_t n = kVfsRootNode; n < NodeCount(); ++n) {
    if ((Flags(n) & kVfsVirtual) || Node(n).parent != -1 || Node(n).key1 == kVfsKindAlias) continue;
    const bool content = Row(n).entries.Count() > 0 || Row(n).children.Exists();
    // An unattached directory with no content is left out of the view, unless technical records
    // were asked for and the node is not superseded.
    if (!content && !((customFlags & kRefsCustomTechRecords) && !(Flags(n) & kVfsSuperseded))) continue;
    // Ids below the root directory's belong to the volume's own tables. The comparison is signed,
    // so an id with its top bit set is negative and counts as one of them too.
    const bool system = int64_t(NodeObjectId(*this, n)) < int64_t(kRefsTableRootDir);
    VfsAttachChild(*this, system ? kVfsMetaDataNode : kVfsVolumeNode, n);
    if (VfsNodeState(*this, n) == 1) Attr(n).flags |= kVfsExpanded;
  }
  // The folder for nameless items appears only when it has entries, while the metadata folder
  // below is attached even when empty. The parent test keeps either from being attached twice.
  if (Row(kVfsNonameNode).entries.Count() > 0 && Node(kVfsNonameNode).parent == -1)
    VfsAttachChild(*this, kVfsVolumeNode, kVfsNonameNode);
  if (Node(kVfsMetaDataNode).parent == -1) VfsAttachChild(*this, kVfsVolumeNode, kVfsMetaDataNode);
}

}  // namespace zova

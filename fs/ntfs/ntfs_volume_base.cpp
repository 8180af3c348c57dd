/*
 * Serves the plain view of an NTFS volume from its directory indexes and gives the assembled view
 * the same means of placing and opening items. VolumeLoadChildren turns index entries into
 * placements, which NtfsAddDirNode and NtfsAddFileEntry hang into the tree, by key where the
 * parent is not given. Later requests for details, entries or data go the other way:
 * NtfsItemInfoGet resolves the item's id, and the open helpers pick the stream from the attribute
 * table. The reader borrows this volume's found runs for as long as the volume lives.
 */
#include "fs/ntfs/ntfs_volume_base.h"

#include "base/command_ids.h"
#include "base/endian.h"
#include "base/format.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_efs_export.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_names.h"
#include "fs/ntfs/ntfs_reader_nav.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "volume/display_flags.h"
#include "volume/editor_link.h"
#include "volume/fixed_folders.h"
#include "volume/item_entries.h"
#include "volume/recovery_options.h"
#include "volume/row_texts.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// The one column that VolumeColumnText fills itself.
constexpr int32_t kColumnRecord = 3;
// The open mode of the panel's "open entry": the item's index entry.
constexpr int32_t kOpenItemEntry = 1;
// Insertion of directories: a further name of a known directory is no new
// node, and a long name replaces its DOS name.
constexpr uint32_t kDirInsertOptions = kVfsInsertMatchName | kVfsInsertLongName;

// $FILE_NAME value fields read from index entries.
constexpr size_t kNameTimesAt = 8;
// In a $FILE_NAME value the four times of eight bytes fill 8 to 39 and two sizes fill 40 to 55, so
// the flags follow at 56.
constexpr size_t kNameFlagsAt = 56;
constexpr uint32_t kNameFlagDirectory = 0x10000000;
constexpr uint8_t kNameSpaceDos = 2;
// A file reference holds the record number in its low 48 bits and the sequence number in the high
// 16. 0x0005000000000005 is record 5 with sequence 5, the root directory.
constexpr uint64_t kRecordNumberMask = 0xFFFFFFFFFFFFull;
constexpr int kSequenceShift = 48;

// The gathered bit is masked out, so the node that gathers the root record's items counts as the
// root too.
bool IsRootKey(int32_t record, int32_t key2) {
  return record == kNtfsRootRecord && (key2 & ~kNtfsGatheredKey) == kNtfsRootRecord;
}

// The node of a record key, or a placeholder made for it.
int32_t NodeOrPlaceholder(NtfsVolumeBase& v, int32_t record, int32_t key2) {
  // A child may turn up before its folder. The placeholder carries the folder's key, so later
  // lookups of that key find this node instead of making another.
  const int32_t n = VfsFindByKey(v, *v.currentKeyIndex, record, key2);
  if (n >= 0) return n;
  return VfsAddNode(v, record, key2, kNtfsSourcePlaceholder, 0, 0);
}

// A child of a placeholder that is not removed makes the placeholder live.
void ReviveParent(NtfsVolumeBase& v, int32_t parent, bool removedChild) {
  // A node that comes from a real record keeps its removed flag whatever its children are.
  if (!removedChild && v.InRange(parent) && VfsIsPlaceholder(v.Attr(parent).code))
    v.Attr(parent).flags &= ~kVfsRemoved;
}

// $MetaData has no record of its own and stands for the root directory. The other fixed nodes give
// -1.
int32_t RecordOfNode(const NtfsVolumeBase& v, int32_t node) {
  if (node == kVfsMetaDataNode) node = kVfsRootNode;
  return v.InRange(node) && node >= kVfsRootNode ? v.Node(node).key1 : -1;
}

}  // namespace

NtfsVolumeBase::NtfsVolumeBase(NtfsReader& reader)
    : FsVolume(VfsTreeSource{&reader, reader.device, kFsNtfs, reader.Navigator().editorFile},
               int32_t(sizeof(VfsEntryRecord))),
      reader_(reader) {
  optionByte1 = 1;
  extendedAttributes = 1;
  removedView = 0;
  altStreamsSupported = 1;
  virtualFsSupported = 1;
  // The reader holds only a pointer, so the destructor has to take it back.
  reader_.foundRecords = &foundRuns;
}

NtfsVolumeBase::~NtfsVolumeBase() {
  // Another volume may have lent its own list to the same reader since, and that one must stay.
  if (reader_.foundRecords == &foundRuns) reader_.foundRecords = nullptr;
}

// One table is shared to spare building a new one, and it has one borrower at a time. A nested
// request gets null and has to manage without it.
NtfsAttrTable* NtfsVolumeBase::TakeDescriptionTable() {
  if (describing_) return nullptr;
  describing_ = true;
  return &descriptionTable_;
}

// A table that is not the shared one is ignored, so a borrower that had to use its own may call
// this as well.
void NtfsVolumeBase::ReturnDescriptionTable(NtfsAttrTable* table) {
  if (table == &descriptionTable_) describing_ = false;
}

// The start of the volume also for a record made from a scan result, whose
// sector count is not known.
int64_t NtfsVolumeBase::VfsVolumeStartLba() { return reader_.FsReaderGetVolumeExtent(false).start; }

void NtfsVolumeBase::VfsEnableCommands(Menu* menu) {
  FsVolume::VfsEnableCommands(menu);
  if (entriesUnavailable) return;
  Views().EnableCommands(menu, kCmdDirectoryTree, kCmdFilePanel, true);
  Views().EnableCommands(menu, kCmdAllFound, kCmdAllFound, true);
  Views().EnableCommands(menu, kCmdGotoDirEntry, kCmdGotoFileData, true);
}

// The open index belongs to a directory of the old tree, so it is dropped along with it.
void NtfsVolumeBase::VfsClearTree() {
  indexEntries_.Clear();
  FsVolume::VfsClearTree();
}

bool NtfsVolumeBase::FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption,
                                      bool inlineCall) {
  aborted = false;
  // The assembled tree already holds its children from the walk, so there is nothing to read and
  // the node is only refreshed.
  if (!PlainView()) {
    if (InRange(node)) VfsNodeRefresh(*this, node);
    return false;
  }
  // The items under $MetaData come from the root's index, so expanding it means loading the root.
  if (node == kVfsMetaDataNode) node = kVfsRootNode;
  return FsVolume::FsViewExpandNode(node, argument, aborted, keepOption, inlineCall);
}

void NtfsVolumeBase::VolumeCursorState(ListingCursor& cursor) {
  const NodeDisplay d = VolumeNodeDisplayFlags(*this, cursor.node);
  cursor.displayFlags = d.flags;
  cursor.live = !(d.flags & kDisplayVirtual);
  if (auto* c = dynamic_cast<NtfsListingCursor*>(&cursor)) c->markKind = d.markKind;
}

// Places the cursor on a node and, in the plain view, opens that directory's index for it. A
// negative node parks the cursor and succeeds; a node outside the tree fails.
bool NtfsVolumeBase::VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool tolerate) {
  auto* c = dynamic_cast<NtfsListingCursor*>(&cursor);
  cursor.node = node;
  // Cleared first, so that a virtual or parked position does not keep the directory of the
  // previous one.
  if (c) c->directory = -1;
  if (node < 0) return true;
  if (!InRange(node)) return false;
  VolumeCursorState(cursor);
  if (!c) return true;
  if (node == kVfsMetaDataNode)
    c->directory = kNtfsRootRecord;
  else if (node >= kVfsRootNode && !(Flags(node) & kVfsVirtual))
    c->directory = Node(node).key1;
  if (c->directory < 0 || !PlainView()) return true;
  FsStatus status = kFsOk;
  // With tolerate set, an index that cannot be opened is accepted if the node's children were
  // loaded before, as they can still be listed from the tree.
  if (!indexEntries_.Open(reader_, c->directory, ReadOptions{}, status))
    return tolerate && !(Flags(node) & kVfsNotLoaded);
  return true;
}

std::unique_ptr<ListingCursor> NtfsVolumeBase::VolumeCursorCreate() { return std::make_unique<NtfsListingCursor>(); }

// Reads the directory's index and adds one placement per usable entry. An abort or a damaged index
// ends the loop early: the entries already added stay in the tree, and status tells why it
// stopped.
void NtfsVolumeBase::VolumeLoadChildren(int32_t node, intptr_t, FsStatus& status) {
  status = kFsOk;
  const int32_t record = RecordOfNode(*this, node);
  if (record < 0) {
    status = kFsNotMapped;
    return;
  }
  NtfsAttrTable table;
  FsStatus s = kFsOk;
  if (!NtfsAttrTableOpen(table, reader_, NtfsRecordRef{-1, uint32_t(record)}, s, ReadOptions{}, 0)) {
    status = s != kFsOk ? s : kFsNotMapped;
    return;
  }
  NtfsDirIndex dir(reader_);
  if (!dir.Open(std::move(table), true, ReadOptions{}, s)) {
    status = s != kFsOk ? s : kFsNotMapped;
    return;
  }
  // The sequence part of the parent's key. For the root it equals the record number, which is how
  // the two add functions recognise direct children of the root.
  const int32_t key2 = Node(node == kVfsMetaDataNode ? kVfsRootNode : node).key2;
  NtfsIndexCursor c;
  // Passed by reference to the add functions. As it names a real node from the start, they do not
  // search for the parent or make a placeholder.
  int32_t parentNode = node == kVfsMetaDataNode ? kVfsRootNode : node;
  // A damaged index whose nodes are reached more than once cannot hold
  // more entries than fit in its bytes.
  const int64_t entryBound = (dir.AllocationSize() + reader_.mftRecordSize) / kNtfsEntryMinBytes;
  int64_t entries = 0;
  for (bool more = NtfsIndexOpenDir(c, dir, ReadOptions{}, s); more; more = NtfsIndexNext(c, s)) {
    if (Views().ProgressAbort(progressWindow, false)) {
      s = kFsAborted;
      break;
    }
    if (++entries > entryBound) {
      s = kFsDamaged;
      break;
    }
    const std::span<const uint8_t> entry = c.entry;
    // The closing entry of an index node has no key. An entry that passes this test reaches up to
    // the name's text, so the fixed fields before it can be read without further checks.
    if (entry.size() < kNtfsEntryKeyAt + kNtfsFileNameTextAt) continue;
    const std::span<const uint8_t> key = entry.subspan(kNtfsEntryKeyAt);
    const uint64_t ref = LoadLe64(entry.data());
    const int64_t child = int64_t(ref & kRecordNumberMask);
    const std::optional<std::u16string> name = NtfsIndexEntryName(entry);
    // The root lists itself in its own index and would otherwise become its own child.
    if (child == kNtfsRootRecord || !name) continue;
    const bool directory = LoadLe32(key.data() + kNameFlagsAt) & kNameFlagDirectory;
    const uint8_t space = key[kNtfsFileNameSpaceAt];
    // A file with a separate DOS name is also listed under its long name, so the DOS entry would
    // show it twice. A directory may pass, because kDirInsertOptions lets the long name replace
    // the DOS one.
    if (space == kNameSpaceDos && !directory) continue;
    int64_t times[4];
    for (int i = 0; i < 4; ++i) times[i] = int64_t(LoadLe64(key.data() + kNameTimesAt + 8 * size_t(i)));
    const VfsDatePair dates = NtfsDateRange(times);
    const VfsName vname{name->data(), uint8_t(std::min<size_t>(name->size(), kVfsNameMaxLength)), space};
    NtfsPlacement p;
    p.parentRecord = record;
    p.parentKey2 = key2;
    p.record = NtfsNormaliseRecordNumber(int32_t(child));
    p.key2 = int32_t(ref >> kSequenceShift);
    p.word = uint32_t(kNtfsSourceIndex);
    // The value keeps the place of the entry in the index, and the word marks it as coming from
    // there.
    p.value = int32_t(c.position);
    p.dates = &dates;
    if (directory) {
      // Only the directory itself is added. Its own index is read when the node is opened.
      p.flags = kVfsNotLoaded;
      p.name = &vname;
      NtfsAddDirNode(*this, parentNode, p);
    } else {
      NtfsAddFileEntry(*this, parentNode, p);
    }
  }
  NtfsIndexClose(c);
  status = s;
}

void NtfsVolumeBase::VolumeChildrenLoaded(int32_t node) {
  // Loading the root also puts the reserved records under $MetaData, so that node has to be
  // refreshed as well.
  if (node == kVfsRootNode && NodeCount() > kVfsMetaDataNode) VfsNodeRefresh(*this, kVfsMetaDataNode);
}

bool NtfsVolumeBase::VolumeVirtualNodeCommand(int32_t node) {
  if (PlainView() && node == kVfsMetaDataNode) {
    // Opening $MetaData loads the root, whose index fills both folders. Once the root has content
    // it is not read again.
    if (NodeCount() > kVfsRootNode && !VfsNodeHasContent(*this, kVfsRootNode)) VolumeOpenNode(*this, kVfsRootNode, 0);
    return true;
  }
  return FsVolume::VolumeVirtualNodeCommand(node);
}

namespace {

// The root's own name is "."; it goes by the name the tree gives it, as
// every file system's root does. So does a folder whose record names it
// not (a lost folder whose record was reused).
bool GoesByTreeName(VfsItemId id, const NtfsItemInfo& info) { return id.node == kVfsRootNode || info.nameLength == 0; }

}  // namespace

bool NtfsVolumeBase::VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request,
                                           bool deep, intptr_t context) {
  if (VfsItemIsVirtual(*this, id)) return FsVolume::VolumeReadItemDetails(id, record, status, request, deep, context);
  NtfsItemInfo info;
  const bool ok = NtfsItemInfoGet(*this, nullptr, id, ReadOptions{}, info, nullptr);
  // Set before the test, so that a caller also learns the reason for a failure.
  status = info.status;
  if (!ok) return false;
  NtfsInfoToEntry(info, record);
  if (!VfsItemIsNode(id)) return true;
  if (GoesByTreeName(id, info)) VfsNodeCaption(*this, id.node, record.name, nullptr, kVfsEntryNameMax + 1);
  record.displayFlags = VolumeNodeDisplayFlags(*this, id.node).flags;
  const uint32_t flags = Flags(id.node);
  // A placeholder has no readable record to tell its state, so it is drawn from the groups of its
  // items. If it is marked found, kVfsGroupFoundRemoved alone shows it as removed, but one item of
  // kVfsGroupFound or kVfsGroupNormal prevents that.
  if (VfsIsPlaceholder(Attr(id.node).code) && !(flags & kVfsVirtual)) {
    const bool found = flags & kVfsFound;
    const bool allRemoved =
        found ? (flags & (kVfsGroupRemoved | kVfsGroupFoundRemoved)) && !(flags & (kVfsGroupNormal | kVfsGroupFound))
              : (flags & kVfsGroupRemoved) && !(flags & kVfsGroupNormal);
    if (allRemoved) record.displayFlags |= kDisplayRemoved;
  }
  return true;
}

bool NtfsVolumeBase::VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode,
                                         FileRef* file, RecoveryOptions* options) {
  if (VfsItemIsVirtual(*this, id)) return FsVolume::VolumeReadItemEntry(id, context, record, mode, file, options);
  NtfsItemInfo info;
  NtfsAttrTable table;
  // The attribute table is asked for only when a file is to be opened; the description alone does
  // not need it.
  if (!NtfsItemInfoGet(*this, nullptr, id, ReadOptions{}, info, file ? &table : nullptr)) return false;
  if (record) {
    NtfsInfoToFileRecord(info, *record);
    if (VfsItemIsNode(id) && GoesByTreeName(id, info))
      record->nameLength = VfsNodeCaption(*this, id.node, record->name, nullptr, kItemFileNameMax + 1);
  }
  if (!file) return true;
  // For a directory the record has been filled by now, yet the result is false because there is no
  // stream to open.
  if (info.directory) return false;
  // An rvalue reference moves nothing by itself. NtfsOpenItemStream takes the table over only when
  // it succeeds, so NtfsOpenNoData can still look at it after a failure.
  const bool opened = NtfsOpenItemStream(*this, info, std::move(table), *file) ||
                      NtfsOpenNoData(*this, info, std::move(table), *file);
  if (!opened) return false;
  // The result is not tested: a file that is not encrypted simply stays open with the stream
  // chosen above.
  if (options && options->efsMode == kNtfsEfsPortable)
    NtfsOpenEfsForm(*file, options->selection & kRecoveryAlternateStreams);
  return true;
}

void NtfsVolumeBase::VolumeBuildVirtualFolders() {
  FsVolume::VolumeBuildVirtualFolders();
  if (NodeCount() > kVfsMetaDataNode && Node(kVfsMetaDataNode).parent == -1)
    VfsAttachChild(*this, kVfsVolumeNode, kVfsMetaDataNode);
  // The count equals the root's index when the fixed folders exist but the root does not, so the
  // next node added becomes the root.
  const bool rootMissing = NodeCount() == kVfsRootNode;
  if (PlainView()) {
    // In the plain view the root is known from its record number and loads its children on demand.
    // In the assembled view it starts as a placeholder.
    if (rootMissing) VfsAddNode(*this, kNtfsRootRecord, kNtfsRootRecord, kNtfsSourceMft, kNtfsRootRecord, kVfsNotLoaded);
    if (NodeCount() > kVfsMetaDataNode && Row(kVfsMetaDataNode).children.Count() == 0)
      Attr(kVfsMetaDataNode).flags |= kVfsNotLoaded;
    if (NodeCount() > kVfsMetaDataNode) VfsNodeSetFlagsUp(*this, kVfsMetaDataNode, kVfsNotLoaded);
    return;
  }
  if (NodeCount() > kVfsNonameNode && Node(kVfsNonameNode).parent == -1)
    VfsAttachChild(*this, kVfsVolumeNode, kVfsNonameNode);
  if (rootMissing) VfsAddNode(*this, kNtfsRootRecord, kNtfsRootRecord, kNtfsSourcePlaceholder, 0, 0);
}

// Shows an item in the volume's editor file. Asked for the index entry, it opens that or fails;
// otherwise it tries a file's stream first and then the FILE record.
bool NtfsVolumeBase::VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) {
  if (VfsItemIsVirtual(*this, id) || !editorFile) return FsVolume::VolumeOpenNodeData(id, context, mode);
  NtfsItemInfo info;
  NtfsAttrTable table;
  if (!NtfsItemInfoGet(*this, nullptr, id, ReadOptions{}, info, &table)) return false;
  auto* nav = dynamic_cast<NtfsReaderNav*>(&reader_);
  // An item that did not come from an index has no entry position, and there is no fallback to its
  // record here.
  if (mode & kOpenItemEntry)
    return nav && info.indexPosition >= 0 && info.parent >= 0 &&
           nav->NtfsOpenIndexEntry(*editorFile, uint32_t(info.parent), info.indexPosition);
  // A folder shows its record; a file its stream, else its record.
  if (!info.directory && NtfsOpenItemStream(*this, info, std::move(table), *editorFile)) return true;
  // A virtual folder has no record that could be shown.
  if (!nav || (info.directory && (info.displayFlags & kDisplayVirtual))) return false;
  // A record without a known number is passed as -1 and found by its position alone.
  const int64_t number = info.location.number == kNtfsNoRecord ? -1 : int64_t(info.location.number);
  return nav->NtfsOpenRecord(*editorFile, number, info.location.position);
}

bool NtfsVolumeBase::FsViewOpenItemRecord(VfsItemId item, uint16_t command, intptr_t, FileRef* file) {
  auto* nav = dynamic_cast<NtfsReaderNav*>(&reader_);
  if (!file || !nav || VfsItemIsVirtual(*this, item)) return false;
  // The number is cast to 32 bits below, so one that is negative or too large is refused instead
  // of being cut to another record.
  NtfsItemInfo info;
  if (!NtfsItemInfoGet(*this, nullptr, item, ReadOptions{}, info, nullptr) || info.recordNumber < 0 ||
      info.recordNumber > int64_t(UINT32_MAX))
    return false;
  if (command == kCmdGotoDirEntry || command == kCmdEditorEnterItem) {
    // Entering an item falls back to its FILE record when the directory entry cannot be reached.
    // The command that asks for the entry itself does not.
    if (nav->NtfsGotoDirEntry(*file, info.parent, uint32_t(info.recordNumber)) && file->handle) return true;
    if (command == kCmdGotoDirEntry) return false;
  }
  return nav->NtfsOpenRecord(*file, info.recordNumber, -1);
}

bool NtfsVolumeBase::FsViewNextStream(VfsItemId, int32_t, FileRef& file, intptr_t) {
  auto* h = file.reader == &reader_ ? dynamic_cast<NtfsFileHandle*>(file.handle) : nullptr;
  // A raw record and an encrypted export are not shown as a single stream, so there is no next one
  // to step to.
  if (!h || h->rawRecord || h->efsExport) return false;
  NtfsAttrTable& table = h->table;
  // Past the current group: its head and every segment after it.
  for (size_t i = h->stream < 0 ? 0 : size_t(h->stream) + 1; i < table.entries.size(); ++i) {
    // A continuation holds a later part of a stream whose head comes before it, so it is not a
    // stream to stop at.
    if (table.entries[i].continuation) continue;
    FsStatus status = kFsOk;
    // The entry has to be loaded before NonResident can be asked. Streams stored within the record
    // are passed over.
    if (!NtfsAttrEnsureLoaded(table, int32_t(i), ReadOptions{}, status) || !table.entries[i].NonResident()) continue;
    h->stream = int32_t(i);
    // Otherwise the handle would go on showing the name of the previous stream.
    h->displayName.clear();
    NtfsHandleFill(reader_, *h, table.baseRecord.number);
    return true;
  }
  return false;
}

int32_t NtfsVolumeBase::VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out,
                                         int32_t capacity) {
  if (column != kColumnRecord || (record.displayFlags & kDisplayVirtual))
    return FsVolume::VolumeColumnText(record, column, out, capacity);
  if (capacity <= 0) return 0;
  ArgRecord a;
  // The position packs two numbers. 0x0000002A00000003 gives 42 from the high half and 3 from the
  // low half, shown as "42 (3)". The gathered bit is only a mark of the tree and is taken out
  // first.
  a.u32(uint32_t(uint64_t(record.position) >> 32)).u32(uint32_t(record.position) & ~uint32_t(kNtfsGatheredKey));
  return FormatWide(out, "%l (%l)", a, capacity);
}

// Finds or makes the node for a directory's key and hangs it under its parent. If parentNode is
// negative, it is looked up by the parent's key and written back, so that the caller's next item
// of the same folder needs no search. Returns the node, or -1 if nothing was added.
int32_t NtfsAddDirNode(NtfsVolumeBase& v, int32_t& parentNode, const NtfsPlacement& in) {
  NtfsPlacement p = in;
  // The numbers -16 to -1 all become one key, so that items without a parent directory meet at the
  // same node.
  if (p.parentRecord >= -16 && p.parentRecord <= -1) p.parentRecord = kNtfsNoParentDir;
  if (p.record >= -16 && p.record <= -1) p.record = kNtfsNoParentDir;
  const int32_t code = VfsCodeOf(int32_t(p.word));
  const bool root = IsRootKey(p.record, p.key2);
  const bool gathered = p.key2 & kNtfsGatheredKey;
  const VfsName* name = p.name;
  // The root names itself ".", so that name is dropped and the tree's own caption is used.
  if (root && (code == kNtfsSourceMft || code == kNtfsSourceIndex || code == kNtfsSourcePlaceholder)) name = nullptr;
  int32_t target = parentNode;
  uint32_t flags = p.flags;
  if (p.parentRecord == kNtfsRootRecord && p.parentKey2 == kNtfsRootRecord) {
    if (p.record == kNtfsRootRecord) {
      // The root's entry for itself in its index adds nothing.
      if (code == kNtfsSourceIndex) return -1;
      target = kVfsVolumeNode;
      if (VolumeUsesPrivateKeyIndex(v)) {
        // While a private key index is in use, this root is a further copy beside the one already
        // in the tree, so it goes to $MetaData as superseded.
        target = kVfsMetaDataNode;
        flags |= kVfsSuperseded;
      }
    } else {
      // Direct children of the root are split by record number, whatever parentNode says: the
      // reserved records go to $MetaData and the others under the root.
      target = p.record >= 0 && p.record <= kNtfsLastMetaRecord ? kVfsMetaDataNode : kVfsRootNode;
    }
  } else if (target < 0) {
    target = NodeOrPlaceholder(v, p.parentRecord, p.parentKey2);
    parentNode = target;
  }
  VfsNodeRequest r;
  r.key1 = p.record;
  r.key2 = p.key2;
  r.code = code;
  r.value = p.value;
  r.flags = flags;
  r.name = name;
  r.dates = p.dates;
  r.options = gathered ? kVfsInsertKeepCandidate : kDirInsertOptions;
  const int32_t node = VfsAddNamedNode(v, r).node;
  if (node < 0) return -1;
  VfsNodeAttr& attr = v.Attr(node);
  // A node known from its parent's index takes the better source; listed
  // again, it takes the entry's place now (a change of the index moves
  // the entries behind it), by its long name.
  const bool relisted = code == kNtfsSourceIndex && !(p.name && p.name->nameSpace == kNameSpaceDos);
  if (VfsCodeOf(attr.code) == kNtfsSourceIndex && code != kNtfsSourcePlaceholder &&
      (code != kNtfsSourceIndex || relisted)) {
    attr.code = code;
    attr.value = p.value;
  }
  // A node that gathers a record's items keeps the first place it was given.
  if (gathered && v.Node(node).parent != -1) return node;
  if (!v.InRange(target) || node == target) return node;
  const int32_t parent = v.Node(node).parent;
  if (parent == -1) {
    // The first parent gets the node itself. If the same directory is then named under a second
    // parent, only a link is put there, so the node keeps a single parent.
    VfsAttachChild(v, target, node);
    ReviveParent(v, target, flags & kVfsRemoved);
  } else if (parent != target) {
    VfsLinkFoundNodeSimple(v, target, node);
  }
  return node;
}

// Files get no node of their own, only an entry in the list of their folder. The parent is found
// as in NtfsAddDirNode, and parentNode is likewise written back when it had to be searched.
// Returns -1 if the target is not in the tree.
int32_t NtfsAddFileEntry(NtfsVolumeBase& v, int32_t& parentNode, const NtfsPlacement& p) {
  int32_t target = parentNode;
  if (p.parentRecord == kNtfsRootRecord && p.parentKey2 == kNtfsRootRecord)
    target = p.record > kNtfsLastMetaRecord || p.record == kNtfsRootRecord ? kVfsRootNode : kVfsMetaDataNode;
  else if (p.parentRecord == kNtfsRootRecord && p.parentKey2 == (kNtfsRootRecord | kNtfsGatheredKey))
    target = kVfsMetaDataNode;
  else if (target < 0) {
    target = NodeOrPlaceholder(v, p.parentRecord, p.parentKey2);
    parentNode = target;
  }
  if (!v.InRange(target)) return -1;
  ReviveParent(v, target, p.word & kVfsEntryRemoved);
  return VfsEntryListAdd(v, target, p.word, p.value, p.nameRef, VfsEntryCaption(), p.dates);
}

// Opens the stream that the item's id points to. Whatever was open in file is closed first, also
// when the call then fails. The table is moved into the handle only after the last test that can
// fail, so a caller may use it again after false.
bool NtfsOpenItemStream(NtfsVolumeBase& volume, NtfsItemInfo& info, NtfsAttrTable&& table, FileRef& file) {
  FileRefClose(file);
  NtfsReader& reader = volume.Reader();
  FsStatus status = kFsOk;
  // The caller may pass an empty table, and the record is then read here.
  if (table.record.empty() && !NtfsAttrTableOpen(table, reader, info.location, status, ReadOptions{}, 0)) return false;
  int32_t stream = -1;
  // The id tells how the stream was noted: by its offset in the record, by its attribute id, or by
  // its place in the list. Without a mark it is the unnamed $DATA attribute.
  if (info.stream & kNtfsStreamByOffset)
    stream = NtfsAttrFindByOffset(table, table.baseRecord, int32_t(info.stream & kNtfsStreamOffsetMask));
  else if (info.stream & kNtfsStreamById)
    stream = NtfsAttrFindById(table, table.baseRecord, uint16_t(info.stream & kNtfsStreamIdMask));
  else if (info.stream & kNtfsStreamListed)
    stream = NtfsAttrFindStream(table, int32_t(info.stream & kNtfsStreamOffsetMask));
  else
    stream = NtfsAttrFind(&table, kNtfsAttrData, {});
  // A continuation segment holds only a later part of the data, so opening must begin at the head
  // of the group.
  if (stream < 0 || !NtfsAttrGroupHead(table, stream) || !NtfsAttrEnsureLoaded(table, stream, ReadOptions{}, status)) return false;
  NtfsFileRefInit(file, reader.device, &reader, false);
  auto* h = static_cast<NtfsFileHandle*>(file.handle);
  if (!h) return false;
  h->table = std::move(table);
  h->stream = stream;
  h->nameParent = info.parent;
  h->displayName.assign(info.name, info.nameLength);
  NtfsHandleFill(reader, *h, info.recordNumber);
  file.viewMode = EditorDefaultViewMode();
  return true;
}

// Opens a file whose record has no unnamed $DATA attribute, so that it can be handled without
// content. It declines when another stream was asked for or when the attribute exists, so that a
// stream that failed to open is not passed off as missing.
bool NtfsOpenNoData(NtfsVolumeBase& volume, NtfsItemInfo& info, NtfsAttrTable&& table, FileRef& file) {
  const bool mainData = !(info.stream & (kNtfsStreamById | kNtfsStreamByOffset | kNtfsStreamListed));
  if (!mainData || table.record.empty() || NtfsAttrFind(&table, kNtfsAttrData, {}) >= 0) return false;
  NtfsReader& reader = volume.Reader();
  FileRefClose(file);
  NtfsFileRefInit(file, reader.device, &reader, false);
  auto* h = static_cast<NtfsFileHandle*>(file.handle);
  if (!h) return false;
  h->table = std::move(table);
  h->nameParent = info.parent;
  h->displayName.assign(info.name, info.nameLength);
  NtfsHandleFill(reader, *h, info.recordNumber);
  return true;
}

// Turns an open file into its encrypted export form. That takes the unnamed $DATA stream with the
// encrypted flag, and also the $EFS attribute of the same file. Without either one it returns
// false and leaves the handle as it was.
bool NtfsOpenEfsForm(FileRef& file, bool allStreams) {
  auto* h = dynamic_cast<NtfsFileHandle*>(file.handle);
  const NtfsAttrEntry* s = h ? h->Stream() : nullptr;
  if (!s || s->type != kNtfsAttrData || !s->name.empty() || !(s->fields.flags & kNtfsAttrEncrypted)) return false;
  const int32_t efs = NtfsAttrFind(&h->table, kNtfsAttrLoggedUtility, kNtfsNameEfs);
  return efs >= 0 && NtfsEfsExportSetup(*h, efs, allStreams, ReadOptions{});
}

}  // namespace zova

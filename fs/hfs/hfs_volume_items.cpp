/*
 * Turns the rows and nodes of an assembled HFS volume into item details, column text, opened file
 * data and editor positions. Most requests go through HfsReadItem, which maps an entry's code and
 * value to a source and node, fetches that node through a cache of one, and checks the record
 * before its fields are used. Journal and found-run entries resolve only against the journal
 * handle and run tables the volume's read pass filled, so that pass has to come first. Opening
 * data then builds a handle from the record and adds the overflow extents the pass indexed. Items
 * without a record of this kind go to the FsVolume versions.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/strings.h"
#include "base/translit.h"
#include "device/transfer.h"
#include "fs/common/folder_cursor.h"
#include "fs/common/found_range.h"
#include "fs/hfs/hfs_decmpfs.h"
#include "fs/hfs/hfs_entry_code.h"
#include "fs/hfs/hfs_volume.h"
#include "volume/display_flags.h"
#include "volume/editor_link.h"
#include "volume/found_name_text.h"
#include "volume/item_entries.h"
#include "volume/row_texts.h"
#include "volume/vfs_item_file_record.h"
#include "volume/vfs_marks.h"
#include "volume/vfs_node_text.h"

namespace zova {
namespace {

constexpr char kResourceSuffix[] = ":resfork";
constexpr char kJournalMark[] = " \\^[J]\\^";

// Leading NUL units of a name show as "_".
void ShowLeadingNuls(char16_t* name, int32_t length) {
  // Stops at the first unit that is not NUL, so only the leading ones change. Left as they are,
  // they would make a zero-terminated name look empty.
  for (int32_t i = 0; i < length && name[i] == 0; ++i) name[i] = u'_';
}

// Expects data to start after the key and to be long enough for a whole record, which HfsReadItem
// checks first. info.folder must already be set, because the attributes depend on it: mode 0x41ED
// of a folder gives 0x41ED0000 with kVfsAttrFolder added.
void FillFromRecordData(std::span<const uint8_t> data, HfsItemInfo& info) {
  info.owner = LoadBe32(data.data() + kHfsRecOwner);
  info.group = LoadBe32(data.data() + kHfsRecGroup);
  info.attributes = (uint32_t(LoadBe16(data.data() + kHfsRecMode)) << 16) | (info.folder ? kVfsAttrFolder : 0);
  info.created = HfsDateToFileTime(LoadBe32(data.data() + kHfsRecCreateDate));
  info.modified = HfsDateToFileTime(LoadBe32(data.data() + kHfsRecContentModDate));
  info.changed = HfsDateToFileTime(LoadBe32(data.data() + kHfsRecAttributeModDate));
  info.accessed = HfsDateToFileTime(LoadBe32(data.data() + kHfsRecAccessDate));
  const VfsDatePair dates = HfsRecordDateRange(data);
  info.firstDate = dates.first;
  info.lastDate = dates.last;
  info.recordRead = true;
}

bool IsCompressed(std::span<const uint8_t> data) { return data[kHfsRecOwnerFlags] & kHfsOwnerCompressed; }

// The two compression kinds that HfsReadItem does not mark as partial.
constexpr uint32_t kTypeZlibInline = 3;
constexpr uint32_t kTypeZlibResource = 4;

// The size on disk is unsigned 64-bit. A damaged fork claiming 0xFFFFFFFFFFFFFFFF would turn into
// -1 without the clamp.
int64_t ForkSize(const uint8_t* fork) { return int64_t(std::min<uint64_t>(HfsParseFork(fork).logicalSize, INT64_MAX)); }

}  // namespace

// Sources from kHfsSourceFoundRun upward number the runs: kHfsSourceFoundRun + 2 is foundRuns_[2].
// The lower bound is tested first, as the unsigned subtraction would wrap for the other sources.
// The pointer holds only until foundRuns_ is filled again.
const HfsFoundRun* HfsVolume::FoundRunOf(uint32_t source) const {
  if (source < kHfsSourceFoundRun || source - kHfsSourceFoundRun >= foundRuns_.size()) return nullptr;
  return &foundRuns_[source - kHfsSourceFoundRun];
}

// Numbers the nodes of all found runs in one sequence, so that an entry needs just one source code
// for them. Runs of 3, 0 and 5 nodes start at 0, 3 and 3, and node 1 of run 2 becomes 4.
// EntrySource undoes this.
uint32_t HfsVolume::EntryValue(uint32_t source, uint32_t nodeIndex) const {
  if (source < kHfsSourceFoundRun || source - kHfsSourceFoundRun >= foundRunFirst_.size()) return nodeIndex;
  return foundRunFirst_[source - kHfsSourceFoundRun] + nodeIndex;
}

// Sources other than found runs pass through unchanged, their value being the node index itself.
void HfsVolume::EntrySource(uint32_t codeSource, uint32_t value, uint32_t& source, uint32_t& nodeIndex) const {
  source = codeSource;
  nodeIndex = value;
  if (codeSource != kHfsSourceFoundRun || foundRunFirst_.empty()) return;
  // The last run whose first node is not past the value.
  const auto after = std::upper_bound(foundRunFirst_.begin(), foundRunFirst_.end(), value);
  // With first nodes 0, 3 and 3, value 4 gives run 2, node 1. An empty run shares its first node
  // with the next one, and upper_bound passes both, so the later run, which has the nodes, is
  // taken. The first entry is 0, so the subtraction cannot go below zero.
  const size_t run = size_t(after - foundRunFirst_.begin()) - 1;
  source = kHfsSourceFoundRun + uint32_t(run);
  nodeIndex = value - foundRunFirst_[run];
}

// Returns the node from a cache of one, so the pointer and any view into its bytes hold only until
// another node is asked for. Null means the source or index names no node. A failed read still
// returns the node, with the error in its status.
const HfsVolume::NodeCache* HfsVolume::SourceNode(uint32_t source, uint32_t index) {
  if (cache_.source == source && cache_.index == index && !cache_.bytes.empty()) return &cache_;
  // Cleared before anything else changes, so that an early return leaves no key that matches
  // half-replaced bytes.
  cache_.source = UINT32_MAX;
  const HfsFoundRun* run = FoundRunOf(source);
  // Journal copies are catalog leaves and take the catalog's node size. A found run brings its
  // own, which may differ.
  const uint32_t size = source == kHfsSourceExtents ? reader_.extentsNodeSize()
                        : run                       ? run->nodeSize
                                                    : reader_.catalogNodeSize();
  if (size == 0 || (source >= kHfsSourceFoundRun && (!run || index >= run->nodeCount || !device))) return nullptr;
  // Zeroed first, so that a read that fails or stops short leaves nothing of the node cached
  // before.
  cache_.bytes.assign(size, 0);
  if (run)
    cache_.status = FsStatusFromIo(
        DevReadWrite(*device, cache_.bytes.data(), size, run->position + int64_t(index) * size, nullptr, kIoNone, 0),
        kIoNone);
  else if (source == kHfsSourceCatalog)
    cache_.status = reader_.ReadNode(reader_.catalogHandle(), index, cache_.bytes, ReadOptions{});
  else if (source == kHfsSourceExtents)
    cache_.status = reader_.ReadNode(reader_.extentsHandle(), index, cache_.bytes, ReadOptions{});
  else if (source == kHfsSourceJournal && journal_)
    cache_.status = reader_.ReadForkBytes(*journal_, int64_t(index) * kHfsJournalStep, cache_.bytes, ReadOptions{});
  else
    return nullptr;
  // The key is set even after a read error, so asking again for a bad node does not go back to the
  // device.
  cache_.source = source;
  cache_.index = index;
  return &cache_;
}

// False means the item is out of range or a virtual folder, and callers turn to FsVolume. A record
// that cannot be found or does not fit still returns true, with kHfsBadStructure in info.status.
// The raw record, key included, is handed out for ordinary files only; folders, special files and
// bad records leave it empty.
bool HfsVolume::HfsReadItem(VfsItemId id, HfsItemInfo& info, std::vector<uint8_t>* record) {
  info = HfsItemInfo();
  info.id = id;
  if (record) record->clear();
  if (!InRange(id.node)) return false;
  uint32_t code = 0;
  uint32_t value = 0;
  if (VfsItemIsNode(id)) {
    if (id.node < kVfsRootNode || (Flags(id.node) & kVfsVirtual)) return false;
    info.folder = true;
    info.cnid = uint32_t(Node(id.node).key1);
    info.attributes = kVfsAttrFolder;
    VfsNodeName(*this, id.node, info.name, kVfsEntryNameMax);
    info.displayFlags = VolumeNodeDisplayFlags(*this, id.node).flags;
    // A placeholder has no record to look up, so it gets only what its node holds: name, CNID and
    // the folder attribute.
    if (VfsIsPlaceholder(Attr(id.node).code)) return true;
    code = uint32_t(Attr(id.node).code);
    value = uint32_t(Attr(id.node).value);
  } else {
    if (!VfsEntryInRange(*this, id.node, id.entry)) return false;
    const VfsListEntry& e = Row(id.node).entries.At(id.entry);
    info.displayFlags = EntryFlagsToDisplayFlags(VfsNodeMarkKind(*this, id.node), e.word, e.name);
    code = e.word & uint32_t(kVfsCodeMask);
    value = uint32_t(e.value);
    // Special files have no catalog record; the entry's value is the CNID. The extents and catalog
    // sizes come from the open handles, the others from the forks in the volume parameters.
    if (HfsCodeRecord(code) == HfsSpecialCode()) {
      info.special = true;
      info.cnid = value;
      HfsSpecialFileName(info.cnid, info.name, kVfsEntryNameMax + 1);
      const HfsParams& p = reader_.params();
      if (info.cnid == kHfsExtentsFileCnid) info.size = reader_.extentsHandle().logicalSize;
      if (info.cnid == kHfsCatalogFileCnid) info.size = reader_.catalogHandle().logicalSize;
      if (info.cnid == kHfsAllocationFileCnid) info.size = ForkSize(p.allocationFork.data());
      if (info.cnid == kHfsAttributesFileCnid) info.size = ForkSize(p.attributesFork.data());
      if (info.cnid == kHfsStartupFileCnid) info.size = ForkSize(p.startupFork.data());
      return true;
    }
  }
  EntrySource(HfsCodeSource(code), value, info.source, info.nodeIndex);
  const NodeCache* node = SourceNode(info.source, info.nodeIndex);
  uint32_t length = 0;
  const uint32_t off = node ? HfsLeafRecordAt(node->bytes.data(), uint32_t(node->bytes.size()), false, length,
                                              HfsCodeRecord(code))
                            : 0;
  // A folder hard link's node stands on the link's file record.
  const bool dirLink = info.folder && Node(id.node).key2 == kHfsDirLinkKey;
  // A folder link is measured as a file record, since that is what its node points to.
  const size_t least = info.folder && !dirLink ? kHfsFolderRecordBytes : kHfsFileRecordBytes;
  const uint32_t keyLength = off ? LoadBe16(node->bytes.data() + off) : 0;
  // A record is two bytes of key length, the key, then the data: with a 20-byte key the data
  // starts at byte 22. Anything shorter than the full fixed part is refused here, because the
  // field reads below do not check bounds themselves. An offset of 0 means no record, as a node
  // begins with its descriptor.
  if (off == 0 || length < 2 + keyLength + least) {
    info.status = kHfsBadStructure;
    return true;
  }
  // The views taken next point into cache_. Calling SourceNode for another node before their last
  // use would change the bytes under them.
  info.recordOffset = off;
  const std::span<const uint8_t> rec(node->bytes.data() + off, length);
  const std::span<const uint8_t> data = rec.subspan(2 + keyLength);
  const int16_t type = int16_t(LoadBe16(data.data()));
  // The record must be of the kind the tree entry claims, or file fields would be read from a
  // folder or thread record.
  if (type != (info.folder && !dirLink ? kHfsRecordFolder : kHfsRecordFile)) {
    info.status = kHfsBadStructure;
    return true;
  }
  info.parentCnid = LoadBe32(rec.data() + kHfsKeyParent);
  // A folder link keeps the CNID of its node, because the CNID in the record belongs to the link
  // file.
  if (!dirLink) info.cnid = LoadBe32(data.data() + kHfsRecCnid);
  // Reached when a failed read still left a record that passes the checks: its fields are filled
  // in and the error is reported with them.
  if (node->status != kFsOk) info.status = node->status;
  FillFromRecordData(data, info);
  if (info.folder) return true;
  const int32_t n = HfsUnpackKeyName(rec, info.name);
  info.name[n] = 0;
  ShowLeadingNuls(info.name, n);
  std::vector<uint8_t> target;
  // If the iNode file cannot be found, the link is treated as a plain file with its own fork and
  // record.
  const uint32_t linked = HfsLinkTarget(data.data(), kHfsFileLinkType, kHfsFileLinkCreator);
  if (linked != 0 && ResolveHardLink(linked, target)) {
    // The link's name and place, the iNode file's data.
    const uint32_t targetKey = LoadBe16(target.data());
    // Only the size is replaced. CNID, owner and dates stay those read from the link's record.
    info.size = ForkSize(target.data() + 2 + targetKey + kHfsRecDataFork);
    if (record) *record = std::move(target);
    return true;
  }
  info.size = ForkSize(data.data() + kHfsRecDataFork);
  if (IsCompressed(data)) {
    // The data fork is empty: the size is the compression header's, and a
    // kind that cannot be expanded is marked.
    const HfsCompression c = HfsCompressionOf(reader_, info.cnid);
    // Without a readable compression header the data fork's size stands.
    if (c.present) info.size = int64_t(std::min<uint64_t>(c.size, INT64_MAX));
    if (c.present && c.type != kTypeZlibInline && c.type != kTypeZlibResource) {
      info.status = kFsNotSupported;
      info.partial = 1;
    }
  }
  if (record) record->assign(rec.begin(), rec.end());
  return true;
}

uint32_t HfsVolume::PrivateFolderCnid() {
  // 0 means not searched yet and UINT32_MAX means not found. The second is stored before the
  // search, so a volume without the folder is walked only once.
  if (privateFolder_ != 0) return privateFolder_;
  privateFolder_ = UINT32_MAX;
  static constexpr char16_t kName[] = u"\0\0\0\0HFS+ Private Data";
  // The name is 21 units, the first four NUL, so it is compared by counted length. A
  // zero-terminated comparison would end at the first unit.
  constexpr int32_t kLength = int32_t(std::size(kName)) - 1;
  HfsFolderCursor cursor(reader_);
  FsStatus status = kFsOk;
  for (bool more = cursor.Open(kHfsRootFolderCnid, 0, status); more; more = cursor.Next(status)) {
    const std::span<const uint8_t> r = cursor.Record();
    char16_t name[kVfsEntryNameMax + 1];
    const uint32_t keyLength = r.size() >= 2 ? LoadBe16(r.data()) : 0;
    if (HfsUnpackKeyName(r, name) != kLength || !std::equal(name, name + kLength, kName)) continue;
    if (r.size() < 2 + keyLength + kHfsFolderRecordBytes) break;
    privateFolder_ = LoadBe32(r.data() + 2 + keyLength + kHfsRecCnid);
    break;
  }
  return privateFolder_;
}

// Link number 7 is looked up as "iNode7" by walking the private folder from its start, so the cost
// grows with the number of links. On false, record is left untouched.
bool HfsVolume::ResolveHardLink(uint32_t linkNumber, std::vector<uint8_t>& record) {
  const uint32_t folder = PrivateFolderCnid();
  if (folder == UINT32_MAX || linkNumber == 0) return false;
  char text[24];
  std::snprintf(text, sizeof text, "iNode%u", linkNumber);
  char16_t wanted[24];
  const int32_t wantedLength = Utf8ToWide(wanted, text, 23);
  HfsFolderCursor cursor(reader_);
  FsStatus status = kFsOk;
  for (bool more = cursor.Open(folder, 0, status); more; more = cursor.Next(status)) {
    const std::span<const uint8_t> r = cursor.Record();
    char16_t name[kVfsEntryNameMax + 1];
    if (HfsUnpackKeyName(r, name) != wantedLength || !std::equal(name, name + wantedLength, wanted)) continue;
    const uint32_t keyLength = LoadBe16(r.data());
    // A match that is too short or not a file ends the search, since a folder holds a name only
    // once.
    if (r.size() < 2 + keyLength + kHfsFileRecordBytes || int16_t(LoadBe16(r.data() + 2 + keyLength)) != kHfsRecordFile)
      return false;
    // Copied out, because the cursor behind the view ends with this call.
    record.assign(r.begin(), r.end());
    return true;
  }
  return false;
}

// An unreadable record still counts as handled: the call returns true and the error travels in
// status.
bool HfsVolume::VolumeReadItemDetails(VfsItemId id, VfsEntryRecord& record, FsStatus& status, int32_t request,
                                      bool deep, intptr_t context) {
  HfsItemInfo info;
  if (!HfsReadItem(id, info)) return FsVolume::VolumeReadItemDetails(id, record, status, request, deep, context);
  status = info.status;
  record = info;
  return true;
}

// Closes the file first, so a failure leaves it closed. For a hard link, record must be the iNode
// file's, as HfsReadItem supplies it, while info carries the link's name.
bool HfsVolume::HfsOpenItemData(const HfsItemInfo& info, std::span<const uint8_t> record, FileRef& file) {
  FileRefClose(file);
  HfsHandleSource source;
  source.item = info.id;
  if (info.special) {
    auto* h = new (std::nothrow) HfsFileHandle;
    if (!h) return false;
    FileRefInitSectors(file, reader_.device, &reader_, 0);
    // From here the file ref holds the handle. The allocation is tested before the ref is set up,
    // so a failure leaves no half-built ref.
    file.handle = h;
    file.viewMode = EditorDefaultViewMode();
    const HfsParams& p = reader_.params();
    source.cnid = info.cnid;
    // Any special CNID not listed takes the startup file's fork.
    const uint8_t* fork = info.cnid == kHfsExtentsFileCnid     ? p.extentsFork.data()
                          : info.cnid == kHfsCatalogFileCnid   ? p.catalogFork.data()
                          : info.cnid == kHfsAllocationFileCnid ? p.allocationFork.data()
                          : info.cnid == kHfsAttributesFileCnid ? p.attributesFork.data()
                                                                 : p.startupFork.data();
    HfsHandleFromRecord(*h, reader_, source, false, fork, {}, 0);
    return true;
  }
  // The record is empty when HfsReadItem found bad structure, so such a file does not open.
  if (record.empty() || !HfsFileRefFromRecord(reader_, source, record, file)) return false;
  // A hard link's data is its iNode file's; it keeps the link's name.
  HfsFileHandle* h = AsHfsHandle(file.handle);
  if (!h) return true;
  // Has to precede the expansion below, because AddFoundExtents leaves an expanded handle alone.
  reader_.FsReaderCommand(nullptr, ReaderCommand::Of<kCmdAddFoundExtents>(h));
  if (info.name[0]) h->nameLength = WStrLCopy(h->name, info.name, kHfsHandleNameUnits - 1);
  if (h->hasFork && (h->fileRecord[kHfsRecOwnerFlags] & kHfsOwnerCompressed)) HfsExpandCompressed(reader_, *h);
  return true;
}

// Completes a fork's runs from the extent records the read pass indexed by fork type and CNID,
// which keeps data and resource extents apart. The index stores places only, so each record is
// read again from its node.
void HfsVolume::AddFoundExtents(HfsFileHandle& h) {
  if (!h.hasFork || h.cnid == 0 || h.expanded) return;
  const auto filed = extentIndex_.find(ExtentIndexKey(h.resourceFork ? kHfsForkResource : kHfsForkData, h.cnid));
  if (filed == extentIndex_.end()) return;
  for (const ExtentPlace& place : filed->second) {
    // Replaces the node in cache_, so views a caller took from an earlier SourceNode call are no
    // longer valid after this.
    const NodeCache* node = SourceNode(kHfsSourceExtents, place.node);
    if (!node) continue;
    uint32_t length = 0;
    const uint32_t off = HfsLeafRecordAt(node->bytes.data(), uint32_t(node->bytes.size()), true, length, place.record);
    const uint8_t* r = node->bytes.data() + off;
    // off is tested first, since r points at a record only when it is not 0. The key is then
    // compared again with the file's CNID, so extents of another file are not added.
    if (off == 0 || length < kHfsExtentKeyBytes + kHfsForkExtentCount * 8 || LoadBe16(r) != kHfsExtentKeyLength ||
        LoadBe32(r + kHfsExtKeyCnid) != h.cnid)
      continue;
    // The runs the tree's search found already are refused as overlaps;
    // no fork grows past its total blocks.
    int64_t at = LoadBe32(r + kHfsExtKeyStartBlock);
    // With 110 total blocks and a key starting at block 100, extents of 8 and 4 blocks map 100 to
    // 107 and then only 108 and 109. The second is cut to 2, and the loop ends with at at 112.
    for (int i = 0; i < kHfsForkExtentCount && at < h.totalBlocks; ++i) {
      const HfsExtentDescriptor d = HfsParseExtent(r + kHfsExtentKeyBytes + 8 * i);
      if (d.blockCount == 0) continue;
      const int64_t length = std::min<int64_t>(d.blockCount, h.totalBlocks - at);
      // The runs carry the node's read status, so extents from a badly read node stay
      // recognizable.
      ExtentListAppend(h.runs, false, node->status, at, d.startBlock, length);
      at += d.blockCount;
    }
  }
}

bool HfsVolume::VolumeReadItemEntry(VfsItemId id, intptr_t context, ItemFileRecord* record, int32_t mode,
                                    FileRef* file, RecoveryOptions* options) {
  HfsItemInfo info;
  std::vector<uint8_t> bytes;
  // The raw record is requested only when a file is to be opened.
  if (!HfsReadItem(id, info, file ? &bytes : nullptr))
    return FsVolume::VolumeReadItemEntry(id, context, record, mode, file, options);
  if (record) {
    *record = ItemFileRecord();
    record->itemNumber = info.folder && VfsItemIsNode(id) ? -1 : info.cnid;
    record->displayFlags = info.displayFlags;
    record->attributes = info.attributes;
    record->created = info.created;
    record->accessed = info.accessed;
    record->modified = info.modified;
    record->changed = info.changed;
    record->size = std::max<int64_t>(info.size, 0);
    record->nameLength = WStrLCopy(record->name, info.name, kItemFileNameMax);
  }
  // A folder has no data to open: the call succeeds and leaves the file as it was.
  if (!file || info.folder) return true;
  return HfsOpenItemData(info, bytes, *file);
}

// Opens the place the record was read from, with the position on the record itself, so a journal
// or found copy is shown rather than the catalog's.
bool HfsVolume::OpenRecordInEditor(const HfsItemInfo& info, FileRef& file) {
  if (info.special) return reader_.HfsNavOpenCnid(info.cnid, file);
  // HfsReadItem sets the offset only once a record has passed its length check, so 0 means there
  // is nothing to show.
  if (info.recordOffset == 0) return false;
  if (info.source == kHfsSourceCatalog)
    return reader_.HfsNavOpenCatalogNode(info.nodeIndex, info.recordOffset, file);
  if (const HfsFoundRun* run = FoundRunOf(info.source)) {
    // The run where the scan found it, node by node.
    if (!FileRefInitFoundRange(file, device, run->position, int32_t(run->nodeSize), run->nodeCount)) return false;
    // For a found range the position counts nodes, and the field is the byte offset within the
    // node.
    file.editorPosition = info.nodeIndex;
    file.editorField = int32_t(info.recordOffset);
    file.requestedViewType = kHfsKindCatalogNode;
    return true;
  }
  if (info.source != kHfsSourceJournal || !journal_) return false;
  // The journal's bytes, at the copy of the record.
  FsHandle* copy = reader_.DuplicateHandle(journal_.get());
  if (!copy) return false;
  FileRefClose(file);
  FileRefInitSectors(file, reader_.device, &reader_, 0);
  file.handle = copy;
  file.viewMode = EditorDefaultViewMode();
  // Journal indexes count steps, not nodes. With a 512-byte step, index 10 and offset 200 give
  // byte 5320, which in units of 4096 is position 1, field 1224.
  const int64_t at = int64_t(info.nodeIndex) * kHfsJournalStep + info.recordOffset;
  const int32_t unit = reader_.GetBlockSize(copy);
  file.editorPosition = at / unit;
  file.editorField = int32_t(at % unit);
  return true;
}

bool HfsVolume::FsViewOpenItemRecord(VfsItemId item, uint16_t, intptr_t, FileRef* file) {
  HfsItemInfo info;
  if (!file || VfsItemIsVirtual(*this, item) || !HfsReadItem(item, info)) return false;
  return OpenRecordInEditor(info, *file);
}

bool HfsVolume::VolumeOpenNodeData(VfsItemId id, intptr_t context, int32_t mode) {
  HfsItemInfo info;
  if (!editorFile || VfsItemIsVirtual(*this, id) || !HfsReadItem(id, info))
    return FsVolume::VolumeOpenNodeData(id, context, mode);
  FileRefClose(*editorFile);
  // Folders, special files, empty files and files whose data does not open fall through to their
  // record.
  if (!info.folder && !info.special && info.size > 0 && FsVolume::VolumeOpenNodeData(id, context, mode)) return true;
  return OpenRecordInEditor(info, *editorFile);
}

int32_t HfsVolume::VolumeColumnText(const VfsEntryRecord& record, int32_t column, char16_t* out, int32_t capacity) {
  HfsItemInfo info;
  // Reads the item again by its id, as the source and CNID are needed here. Other columns, and
  // items without a CNID, keep the common text.
  if ((column != kColumnId && column != kColumnName) || !HfsReadItem(record.id, info) || info.cnid == 0)
    return FsVolume::VolumeColumnText(record, column, out, capacity);
  char text[24];
  if (column == kColumnId) {
    std::snprintf(text, sizeof text, "%u", info.cnid);
    return Utf8ToWide(out, text, capacity - 1);
  }
  // Records of the journal and of found runs carry their source's mark.
  if (info.source == kHfsSourceCatalog || info.source == kHfsSourceExtents)
    return FsVolume::VolumeColumnText(record, column, out, capacity);
  ArgRecord none;
  // The number passed is the scan's own run number, because FoundRunsToRead keeps each run at its
  // index and leaves gaps empty.
  const int32_t n = info.source == kHfsSourceJournal
                        ? MarkedNameText(record, kJournalMark, none, out, capacity)
                        : FoundNameText(record, int32_t(info.source - kHfsSourceFoundRun), out, capacity);
  return n >= 0 ? n : FsVolume::VolumeColumnText(record, column, out, capacity);
}

// The resource fork is the one extra stream, so only the first request can succeed. A handle
// already on the resource fork has none.
bool HfsVolume::FsVolumeNextExtraStream(RecoveryOptions& o, bool fromFirst, ItemFileRecord* entry) {
  HfsFileHandle* h = o.fileRef ? AsHfsHandle(o.fileRef->handle) : nullptr;
  if (!fromFirst || !h || !h->hasFork || h->resourceFork) return false;
  const int64_t size = ForkSize(h->fileRecord + kHfsRecResourceFork);
  if (size <= 0) return false;
  if (entry) {
    // nameLength stays at the main name while the suffix follows in the buffer: "photo" becomes
    // "photo:resfork" with a length of 5. A long name cuts the suffix off at kItemFileNameMax.
    const int32_t colon = std::min(entry->nameLength, kItemFileNameMax);
    char16_t suffix[16];
    const int32_t n = Utf8ToWide(suffix, kResourceSuffix, 15);
    int32_t at = colon;
    for (int32_t i = 0; i < n && at < kItemFileNameMax; ++i) entry->name[at++] = suffix[i];
    entry->name[at] = 0;
    entry->nameLength = colon;
    entry->size = size;
  }
  return true;
}

// Switches the open handle itself to the resource fork, so the ref no longer reads the data fork
// afterwards.
bool HfsVolume::FsVolumeOpenExtraStream(RecoveryOptions& o) {
  HfsFileHandle* h = o.fileRef ? AsHfsHandle(o.fileRef->handle) : nullptr;
  if (!h || !h->hasFork || h->resourceFork || o.fileRef->reader != &reader_) return false;
  if (HfsParseFork(h->fileRecord + kHfsRecResourceFork).totalBlocks == 0) return false;
  // Loaded before the extents command, because AddFoundExtents adds to the runs the handle has by
  // then and picks its index key by the handle's current fork.
  HfsHandleLoadFork(*h, reader_, h->fileRecord + kHfsRecResourceFork, ReadOptions{}, true);
  reader_.FsReaderCommand(nullptr, ReaderCommand::Of<kCmdAddFoundExtents>(h));
  o.fileRef->viewMode = EditorDefaultViewMode();
  return true;
}

std::unique_ptr<ListingCursor> HfsVolume::VolumeCursorCreate() { return std::make_unique<FolderCursor>(); }

// The flag is ignored; the seek depends on the node alone.
bool HfsVolume::VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool) {
  return FolderCursorSeek(*this, cursor, node);
}

void HfsVolume::VolumeCursorState(ListingCursor& cursor) { FolderCursorState(*this, cursor); }

}  // namespace zova

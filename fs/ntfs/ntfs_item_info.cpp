/*
 * Describes one tree item, a directory node or a listing entry, from the best source that can be
 * read. NtfsItemInfoGet asks NtfsItemSource for the item's source and index, and
 * RecordSourceLocate turns these into a record reference. The record is then read into an
 * attribute table, ChooseStream picks the attribute, and InfoFromTable fills the description.
 * Items known from a parent's index are filled from that entry, and nodes whose record fails fall
 * back to the tree row. NtfsInfoToEntry and NtfsInfoToFileRecord copy a finished description into
 * the records handed to callers.
 */
#include "fs/ntfs/ntfs_item_info.h"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "base/endian.h"
#include "base/strings.h"
#include "fs/common/ntfs_record.h"
#include "fs/ntfs/ntfs_attr_list.h"
#include "fs/ntfs/ntfs_attr_read.h"
#include "fs/ntfs/ntfs_index_node.h"
#include "fs/ntfs/ntfs_mft.h"
#include "fs/ntfs/ntfs_names.h"
#include "fs/ntfs/ntfs_tree_words.h"
#include "fs/ntfs/ntfs_volume_base.h"
#include "volume/display_flags.h"
#include "volume/vfs_marks.h"

namespace zova {
namespace {

// A file reference holds the record number in its low 48 bits and the sequence number in the high
// 16: 0x0005000000000023 is record 35, sequence 5.
constexpr uint64_t kRecordNumberMask = 0xFFFFFFFFFFFFull;
constexpr int kSequenceShift = 48;

// $STANDARD_INFORMATION: four FILETIMEs and the attribute word.
constexpr size_t kStdTimesBytes = 32;
constexpr size_t kStdAttributesAt = 32;
constexpr size_t kStdBytes = 36;

// $FILE_NAME value fields.
constexpr size_t kNameCreatedAt = 8;
constexpr size_t kNameDataSizeAt = 48;
constexpr size_t kNameFlagsAt = 56;
// This bit exists only in the flags of a $FILE_NAME value. It lies outside kNtfsKeptAttributes, so
// the folder attribute has to be set from it separately.
constexpr uint32_t kNameFlagDirectory = 0x10000000;

// An index entry describes a file only when it is longer than this.
constexpr size_t kIndexEntryMinBytes = 83;

// Names are cut to 259 units so that the terminating zero fits; nameLength counts the units kept,
// without the zero.
void CopyName(NtfsItemInfo& info, std::u16string_view name) {
  const size_t n = std::min<size_t>(name.size(), kNtfsInfoNameUnits - 1);
  std::copy_n(name.begin(), n, info.name);
  info.name[n] = 0;
  info.nameLength = uint32_t(n);
}

// The record number of the folder above a node. The metadata node has no record of its own to
// offer, so its children report the root's; a parent out of range or below the root gives -1.
int32_t ParentRecordOf(const VfsTree& tree, int32_t node) {
  if (!tree.InRange(node)) return -1;
  int32_t parent = tree.Node(node).parent;
  if (parent == kVfsMetaDataNode) parent = kVfsRootNode;
  if (!tree.InRange(parent) || parent < kVfsRootNode) return -1;
  return tree.Node(parent).key1;
}

// For a listing entry the node itself is the parent, so this reads the node's own key, where
// ParentRecordOf goes one level up.
int32_t RecordOfNode(const VfsTree& tree, int32_t node) {
  if (node == kVfsMetaDataNode) node = kVfsRootNode;
  return tree.InRange(node) && node >= kVfsRootNode ? tree.Node(node).key1 : -1;
}

// A description from the tree alone: fixed folders, placeholders, nodes
// whose record fails.
void InfoFromNode(const NtfsVolumeBase& volume, int32_t node, NtfsItemInfo& info) {
  // This leaves info.status alone, so a caller that falls back to it after a failed read keeps the
  // reason in the status.
  const VfsNodeRow& row = volume.Row(node);
  const VfsName name = volume.Names().VfsNameAt(row.node.name);
  CopyName(info, std::u16string_view(name.chars ? name.chars : u"", name.length));
  info.attributes = kVfsAttrFolder;
  info.directory = true;
  info.displayFlags = VolumeNodeDisplayFlags(volume, node).flags;
  info.sequence = uint32_t(row.node.key2);
  info.parent = ParentRecordOf(volume, node);
  info.source = uint32_t(VfsCodeOf(row.attr.code));
  info.recordNumber = row.node.key1;
  // These two codes name no place a record could be read from, so the description reports source
  // 0, as it does for an item filled from an index entry.
  if (info.source == uint32_t(kNtfsSourcePlaceholder) || info.source == uint32_t(kNtfsSourceIndex)) info.source = 0;
  info.item = VfsItemId{node, kVfsNodeItem};
}

// times: created, modified, record changed, accessed (the on-disk order).
void TakeTimes(NtfsItemInfo& info, const uint8_t* times) {
  info.created = int64_t(LoadLe64(times));
  info.modified = int64_t(LoadLe64(times + 8));
  info.changed = int64_t(LoadLe64(times + 16));
  info.accessed = int64_t(LoadLe64(times + 24));
}

// The item described by its parent's index entry.
bool InfoFromIndexEntry(std::span<const uint8_t> entry, int32_t position, NtfsItemInfo& info) {
  // The 16 bytes of entry header and the 66 bytes of $FILE_NAME before its text make 82, so an
  // entry that passes has room for the fixed fields read below. The span is tested first because
  // the entry's own length is read out of it.
  if (entry.size() < kIndexEntryMinBytes || NtfsIndexEntryLength(entry) < kIndexEntryMinBytes) {
    info.status = kFsNotMapped;
    return false;
  }
  const std::span<const uint8_t> key = entry.subspan(kNtfsEntryKeyAt);
  // The length byte counts UTF-16 units: a name of 12 units needs 66 + 24 = 90 bytes of key.
  const size_t nameBytes = kNtfsFileNameTextAt + 2u * key[kNtfsFileNameLengthAt];
  if (nameBytes > key.size()) {
    info.status = kFsNotMapped;
    return false;
  }
  const uint64_t ref = LoadLe64(entry.data());
  info.recordNumber = int64_t(ref & kRecordNumberMask);
  info.sequence = uint32_t(ref >> kSequenceShift);
  // Only the low 32 bits of the parent reference are kept; its sequence number is not compared
  // with anything here.
  info.parent = int32_t(LoadLe32(key.data() + kNtfsFileNameParentAt));
  TakeTimes(info, key.data() + kNameCreatedAt);
  const uint32_t flags = LoadLe32(key.data() + kNameFlagsAt);
  info.directory = flags & kNameFlagDirectory;
  info.attributes = (flags & kNtfsKeptAttributes) | (info.directory ? kVfsAttrFolder : 0);
  info.size = info.directory ? 0 : int64_t(LoadLe64(key.data() + kNameDataSizeAt));
  CopyName(info, NtfsFileNameText(key.first(nameBytes)));
  info.location = NtfsRecordRef{-1, uint32_t(info.recordNumber)};
  info.indexPosition = position;
  return true;
}

// The head of the attribute the selector names; -1 when absent.
int32_t ChooseStream(NtfsAttrTable& table, uint32_t selector, int32_t& fileNameOffset) {
  // Two negative results differ. A selector that finds nothing, or an attribute that is not the
  // head of its group, gives -2, and the caller gives up. A record without main data gives -1 and
  // is still described, with size 0.
  fileNameOffset = -1;
  int32_t index = -1;
  if (selector & kNtfsStreamByOffset)
    index = NtfsAttrFindByOffset(table, table.baseRecord, int32_t(selector & kNtfsStreamOffsetMask));
  else if (selector & kNtfsStreamById)
    index = NtfsAttrFindById(table, table.baseRecord, uint16_t(selector & kNtfsStreamIdMask));
  else if (selector & kNtfsStreamListed)
    index = NtfsAttrFindStream(table, int32_t(selector & kNtfsStreamOffsetMask));
  else {
    // Here the offset does not select a stream. It goes on to the name request, while the data
    // described is still the unnamed stream.
    if (selector & kNtfsStreamBeside) fileNameOffset = int32_t(selector & kNtfsStreamOffsetMask);
    return NtfsAttrFind(&table, kNtfsAttrData, {});
  }
  if (index < 0 || !NtfsAttrGroupHead(table, index)) return -2;
  return index;
}

// Fills the description from the record's attribute table.
void InfoFromTable(NtfsVolumeBase& volume, NtfsAttrTable& table, int32_t stream, int32_t fileNameOffset,
                   int32_t parentHint, ReadOptions flags, NtfsItemInfo& info) {
  const std::span<const uint8_t> r(table.record);
  info.directory = r.size() >= kNtfsFileHeaderBytes && (NtfsRecordFlags(r) & kNtfsRecordDirectory);
  std::array<uint8_t, kStdBytes> std{};
  // c.count tells how much of the value arrived. The times need 32 bytes and the attribute word
  // all 36, so a value of 32 bytes yields times but no attributes.
  TransferCursor c{std.data(), int32_t(kStdBytes), flags, 0, TransferMode::Read};
  if (NtfsAttrReadByName(table, kNtfsAttrStandardInfo, {}, c, 0) == kFsOk && c.count >= int32_t(kStdTimesBytes))
    TakeTimes(info, std.data());
  const uint32_t windows = c.count >= int32_t(kStdBytes) ? LoadLe32(std.data() + kStdAttributesAt) : 0;
  info.attributes = (windows & kNtfsKeptAttributes) | (info.directory ? kVfsAttrFolder : 0);
  const NtfsAttrEntry* data = stream >= 0 ? &table.entries[size_t(stream)] : nullptr;
  // A record without a data attribute counts as main data too, so it is named without a stream
  // suffix.
  const bool mainData = !data || (data->type == kNtfsAttrData && data->name.empty());
  // A named stream of a folder is data of its own: listed, sized and
  // recovered as a file.
  if (!mainData) {
    info.directory = false;
    info.attributes &= ~kVfsAttrFolder;
  }
  NtfsRecordNameRequest request;
  request.data = mainData ? nullptr : data;
  request.fileNameOffset = fileNameOffset;
  request.withSuffix = !mainData;
  request.flags = flags;
  const NtfsRecordNameResult name = NtfsRecordName(table, request, parentHint);
  CopyName(info, name.name);
  // The cut in CopyName may fall before the suffix, so the position is held within the name kept.
  // It stays -1 for main data, which NtfsInfoToFileRecord relies on.
  if (!mainData) info.streamColon = std::min<int32_t>(name.length, int32_t(info.nameLength));
  // The parent under which the item was found wins; the one in the record's name attribute serves
  // only when no hint is known.
  info.parent = parentHint >= 0 ? parentHint : int32_t(name.parent);
  if (!info.directory) {
    NtfsAttrEntry* sized = data ? &table.entries[size_t(stream)] : nullptr;
    // A failed load is not reported: s is dropped and the size comes from whatever the table
    // holds.
    if (sized && sized->NonResident()) {
      FsStatus s = kFsOk;
      NtfsAttrEnsureLoaded(table, stream, flags, s);
    }
    // This must follow the setting of info.attributes, because the call sets or clears the
    // encrypted bit there. Without a data attribute the bit from $STANDARD_INFORMATION stays.
    info.size = NtfsStreamSize(table, sized, info.attributes, volume.Reader().clusterSize);
  }
  // A record found by its position alone has no number in the reference, so the number is taken
  // from the record itself.
  info.recordNumber = table.baseRecord.number == kNtfsNoRecord ? NtfsRecordOwnNumber(r) : table.baseRecord.number;
  if (r.size() >= kNtfsFileHeaderBytes && !NtfsRecordIsInUse(r)) info.displayFlags |= kNtfsShowNotInUse;
  info.location = table.baseRecord;
  if (table.baseRecord.position >= 0 && volume.Reader().MftTable()) info.displayFlags |= kNtfsShowByPosition;
  info.sequence = r.size() >= kNtfsFileHeaderBytes ? NtfsRecordSequenceField(r) : 0;
  if (data) {
    info.streamRecord = data->record;
    info.streamEntry = stream;
  }
  // A filled description can still carry an error status, so callers have to look at both the
  // result and the status.
  info.status = table.baseStatus;
}

// The table a description is built in: the caller's, else the volume's
// own while no other description holds it, else one of its own.
class DescriptionTable {
 public:
  DescriptionTable(NtfsVolumeBase& volume, NtfsAttrTable* given)
      : volume_(volume), table_(given ? given : volume.TakeDescriptionTable()) {
    if (!table_) table_ = &own_;
  }
  // The pointer is handed back in all three cases, so ReturnDescriptionTable also receives
  // callers' tables and own_.
  ~DescriptionTable() { volume_.ReturnDescriptionTable(table_); }
  // table_ may point at own_, so a copy would point into the object it was copied from.
  DescriptionTable(const DescriptionTable&) = delete;
  DescriptionTable& operator=(const DescriptionTable&) = delete;
  NtfsAttrTable& Table() { return *table_; }

 private:
  NtfsVolumeBase& volume_;
  NtfsAttrTable own_;
  NtfsAttrTable* table_;
};

}  // namespace

// For a listing entry, the name word becomes extra, which NtfsItemInfoGet later uses as the stream
// selector. Nodes leave it 0.
NtfsItemPlace NtfsItemSource(const NtfsVolumeBase& volume, VfsItemId item) {
  NtfsItemPlace p;
  if (!volume.InRange(item.node)) return p;
  if (VfsItemIsNode(item)) {
    const VfsNodeAttr& attr = volume.Attr(item.node);
    p.source = VfsCodeOf(attr.code);
    p.value = attr.value;
    // The index is then the node's key1, and the parent stays unknown.
    if (p.source == kNtfsSourcePlaceholder) return NtfsItemPlace{0, volume.Node(item.node).key1, 0, -1};
    p.parent = ParentRecordOf(volume, item.node);
  } else {
    if (!VfsEntryInRange(volume, item.node, item.entry)) return p;
    const VfsListEntry& e = volume.Row(item.node).entries.At(item.entry);
    p.source = VfsCodeOf(int32_t(e.word));
    p.value = e.value;
    p.extra = e.name;
    p.parent = RecordOfNode(volume, item.node);
  }
  // Index entries pass unchecked, since only fetching them can tell. An MFT index must lie below
  // the record count: 5000 of 4096 records fails, because RecordSourceLocate gives such a source
  // no position. Other sources need a position inside a known run.
  const bool resolved = p.source == kNtfsSourceIndex ||
                        (p.source == kNtfsSourceMft && p.value >= 0 && p.value < volume.Reader().mftRecordCount) ||
                        RecordSourceLocate(volume, p.source, p.value).position >= 0;
  // Index -1 makes RecordSourceLocate return no record, while the parent is kept for the
  // description.
  if (!resolved) return NtfsItemPlace{0, -1, 0, p.parent};
  return p;
}

// Source codes form ranges: the MFT, then runs from kNtfsSourceFoundFirst, then runs from
// kNtfsSourceRestFirst. The distance from the start of the range is the index into the run vector.
NtfsRecordRef RecordSourceLocate(const NtfsVolumeBase& volume, int32_t source, int32_t index) {
  if (source == kNtfsSourceMft && index >= 0) return NtfsRecordRef{-1, uint32_t(index)};
  const bool rest = source >= kNtfsSourceRestFirst;
  const std::vector<NtfsFoundRun>& runs = rest ? volume.restRuns : volume.foundRuns;
  const int64_t run = int64_t(source) - (rest ? kNtfsSourceRestFirst : kNtfsSourceFoundFirst);
  if (run >= 0 && run < int64_t(runs.size()) && index >= 0) {
    const NtfsFoundRun& r = runs[size_t(run)];
    if (index < r.count) {
      // A run at byte 1048576 with first 40 and records of 1024 bytes puts index 3 at 1051648 as
      // record 43. A negative first means the numbers are unknown, and the position alone
      // identifies the record.
      const uint32_t number = r.first >= 0 ? uint32_t(r.first + index) : kNtfsNoRecord;
      return NtfsRecordRef{r.position + int64_t(index) * volume.Reader().mftRecordSize, number};
    }
  }
  return NtfsRecordRef{-1, kNtfsNoRecord};
}

VfsDatePair NtfsDateRange(const int64_t times[4]) {
  const CoarseDate created = FileTimeToCoarseDate(uint64_t(times[0]));
  const CoarseDate modified = FileTimeToCoarseDate(uint64_t(times[1]));
  const CoarseDate changed = FileTimeToCoarseDate(uint64_t(times[2]));
  const CoarseDate accessed = FileTimeToCoarseDate(uint64_t(times[3]));
  // 0 is no date: the earliest is of the dates there are.
  const auto earlier = [](CoarseDate a, CoarseDate b) { return a == 0 || (b != 0 && b < a) ? b : a; };
  // With created 0, changed 400 and accessed 350, the inner call skips the 0 and gives 400, the
  // outer one 350. The maximum needs no such care, as 0 loses to every real date.
  return VfsDatePair{earlier(earlier(created, changed), accessed), std::max({created, modified, changed})};
}

int64_t NtfsStreamSize(const NtfsAttrTable& table, const NtfsAttrEntry* entry, uint32_t& attributes,
                       uint32_t clusterSize) {
  if (!entry) return 0;
  // The bit follows the stream described, not the file: it is set only for encrypted $DATA and
  // cleared for any other attribute.
  if (entry->type == kNtfsAttrData && (entry->fields.flags & kNtfsAttrEncrypted))
    attributes |= kNtfsAttrFlagEncrypted;
  else
    attributes &= ~kNtfsAttrFlagEncrypted;
  if (!entry->NonResident()) return entry->DataSize();
  const std::span<const uint8_t> r(table.record);
  const bool inUse = r.size() >= kNtfsFileHeaderBytes && NtfsRecordIsInUse(r);
  const int64_t size = entry->fields.dataSize;
  // The recorded size counts only in the piece that starts at VCN 0. A 0 in a record no longer in
  // use is not believed, and the size is worked out from the clusters instead.
  if (entry->startVcn == 0 && entry->fields.lowestVcn == 0 && size >= 0 && (size != 0 || inUse)) return size;
  // The last piece of the group ends the stream. If groupCount leads outside the table, the entry
  // itself is used.
  const NtfsAttrEntry* last = entry + std::max(0, entry->groupCount - 1);
  if (last < table.entries.data() || last >= table.entries.data() + table.entries.size()) last = entry;
  // A damaged VCN whose end is no byte count gives way to the recorded size.
  int64_t clusters = 0, bytes = 0;
  // A highest VCN of 24 means 25 clusters, which at 4096 bytes each gives 102400. This is a whole
  // number of clusters, not the exact length.
  if (__builtin_add_overflow(std::max(last->fields.highestVcn, last->fields.lowestVcn), 1, &clusters) || clusters < 0 ||
      __builtin_mul_overflow(clusters, int64_t(clusterSize), &bytes))
    return std::max<int64_t>(size, 0);
  return bytes;
}

bool NtfsItemInfoGet(NtfsVolumeBase& volume, const NtfsListingCursor* cursor, VfsItemId item, ReadOptions flags,
                     NtfsItemInfo& info, NtfsAttrTable* table) {
  // Everything is reset first, so nothing from an earlier item survives. For a node, most failures
  // below still return true with a description from the tree and the error in info.status; for an
  // entry they return false.
  info = NtfsItemInfo();
  info.item = item;
  if (!volume.InRange(item.node)) {
    info.status = kFsDamaged;
    return false;
  }
  const bool node = VfsItemIsNode(item);
  // A node that gathers a record's items shows as the folder "[name]" it
  // was given, not as the record's file.
  const bool gathering = node && (volume.Node(item.node).key2 & kNtfsGatheredKey);
  if (node && (item.node < kVfsRootNode + 1 || VfsIsPlaceholder(volume.Attr(item.node).code) || gathering)) {
    InfoFromNode(volume, item.node, info);
    return true;
  }
  if (!node && !VfsEntryInRange(volume, item.node, item.entry)) {
    info.status = kFsDamaged;
    return false;
  }
  if (node) {
    info.displayFlags = VolumeNodeDisplayFlags(volume, item.node).flags;
  } else {
    const VfsListEntry& e = volume.Row(item.node).entries.At(item.entry);
    info.displayFlags = EntryFlagsToDisplayFlags(VfsNodeMarkKind(volume, item.node), e.word, e.name);
  }
  NtfsItemPlace place = NtfsItemSource(volume, item);
  // The parent matters beyond display: an index entry is fetched by its parent's record and its
  // position there.
  if (place.parent < 0 && cursor && cursor->directory >= 0) place.parent = int32_t(cursor->directory);
  info.source = uint32_t(place.source);
  NtfsRecordRef ref = RecordSourceLocate(volume, place.source, place.value);
  if (place.source == kNtfsSourceIndex) {
    FsStatus status = kFsOk;
    const std::span<const uint8_t> entry =
        volume.IndexEntries().Fetch(volume.Reader(), place.parent, place.value, flags, status);
    const uint32_t shown = info.displayFlags;
    if (!InfoFromIndexEntry(entry, place.value, info)) {
      // A read error says more than the kFsNotMapped set for an unusable entry, so it replaces it.
      if (status != kFsOk) info.status = status;
      if (node) InfoFromNode(volume, item.node, info);
      return node;
    }
    info.displayFlags = shown;
    info.source = 0;
    // Ordinary files are complete with the entry alone. Metadata files go on to their own record,
    // found by number, and extra is cleared so that the main data is described.
    if (info.recordNumber > kNtfsLastMetaRecord) return true;
    ref = NtfsRecordRef{-1, uint32_t(info.recordNumber)};
    place.extra = 0;
  }
  if (ref.position < 0 && ref.number == kNtfsNoRecord) {
    info.status = kFsNotMapped;
    if (node) InfoFromNode(volume, item.node, info);
    return node;
  }
  NtfsReader& reader = volume.Reader();
  DescriptionTable described(volume, table);
  NtfsAttrTable& t = described.Table();
  // The table's buffer is borrowed for the read to save an allocation, zeroed to one record's
  // size, and moved back by NtfsAttrTableInit.
  std::vector<uint8_t> record = std::move(t.record);
  record.assign(reader.mftRecordSize, 0);
  FsStatus read = kFsOk;
  if (!NtfsReadRecordByRef(&reader, ref, record, read, flags, 0)) {
    info.status = read != kFsOk ? read : kFsDamaged;
    if (node) InfoFromNode(volume, item.node, info);
    return node;
  }
  FsStatus built = kFsOk;
  NtfsAttrTableInit(t, &reader, reader.device, built, flags, true, {}, read, true, int32_t(reader.mftRecordSize),
                    std::move(record), ref);
  int32_t fileNameOffset = -1;
  const int32_t stream = ChooseStream(t, node ? 0 : place.extra, fileNameOffset);
  // Only a listing entry's selector can lead here, as nodes pass 0 and take the main data path.
  if (stream == -2) {
    info.status = kFsNotMapped;
    return false;
  }
  const uint32_t shown = info.displayFlags;
  info.displayFlags = 0;
  InfoFromTable(volume, t, stream, fileNameOffset, place.parent, flags, info);
  info.displayFlags |= shown;
  if (place.extra & kNtfsStreamKindMask) info.stream = place.extra & (kNtfsStreamKindMask | kNtfsStreamOffsetMask);
  return true;
}

void NtfsInfoToEntry(const NtfsItemInfo& info, VfsEntryRecord& entry) {
  constexpr uint32_t kKindMask = 0x0C000040;
  entry.id = info.item;
  // All bits under the mask must equal kDisplayDetached, so the detached bits combined with
  // another masked bit do not count. Detached is tested before a missing parent.
  entry.firstWord = (info.displayFlags & kKindMask) == kDisplayDetached ? 1
                    : (info.displayFlags & kNtfsShowNoParent)           ? 2
                                                                        : 0;
  entry.secondWord = int32_t(info.source);
  entry.attributes = info.attributes;
  entry.displayFlags = info.displayFlags;
  entry.firstDate = 0;
  entry.lastDate = 0;
  entry.size = info.size;
  entry.modified = info.modified;
  // Record number in the high half, sequence in the low: record 35 with sequence 5 gives
  // 0x0000002300000005.
  entry.position = int64_t((uint64_t(uint32_t(info.recordNumber)) << 32) | (info.sequence & 0xFFFFFFFFu));
  const size_t n = std::min<size_t>(info.nameLength, kVfsEntryNameMax);
  std::copy_n(info.name, n, entry.name);
  entry.name[n] = 0;
}

void NtfsInfoToFileRecord(const NtfsItemInfo& info, ItemFileRecord& record) {
  record = ItemFileRecord();
  record.itemNumber = VfsItemIsNode(info.item) ? -1 : info.recordNumber;
  record.displayFlags = info.displayFlags;
  record.attributes = info.attributes;
  record.fsWord = info.sequence;
  record.created = info.created;
  record.accessed = info.accessed;
  record.modified = info.modified;
  record.changed = info.changed;
  record.size = info.size;
  const int32_t n = int32_t(std::min<uint32_t>(info.nameLength, kItemFileNameMax));
  std::copy_n(info.name, n, record.name);
  record.name[n] = 0;
  // The name keeps its stream suffix but the length stops before it: seven units with the suffix
  // at 5 give length 5.
  record.nameLength = info.streamColon >= 0 ? std::min(info.streamColon, n) : n;
}

}  // namespace zova

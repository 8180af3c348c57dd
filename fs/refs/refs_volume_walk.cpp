// Filling the ReFS tree: a directory table read into its node (the plain
// view's on-demand read and the assembled view's directory pass share one
// row step), the object-table pass of the assembly, link pairing, and the
// placement of what the run found.
#include <algorithm>
#include <string>

#include "base/endian.h"
#include "base/format.h"
#include "base/message_ids.h"
#include "fs/refs/refs_rows.h"
#include "fs/refs/refs_volume.h"
#include "fs/refs/refs_volume_walk.h"
#include "volume/coarse_date.h"
#include "volume/scan_results.h"
#include "volume/vfs_content.h"
#include "volume/vfs_link.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// An object row is accepted only with a key of at least 16 bytes: a first 64-bit word that must be
// 0, then the object id at byte 8.
constexpr uint32_t kObjectKeyBytes = 16;
constexpr uint32_t kObjectKeyId = 8;
constexpr uint32_t kRootAreaTotal = 32;  // row total in the object table's root area
// Unforced progress calls do nothing but count until the 1024th, so the row steps can afford one
// per row.
constexpr uint32_t kProgressEvery = 1024;
constexpr int32_t kCaptionUnits = 63;
// Caps a total that came from disk before it takes part in the percentage.
constexpr uint64_t kProgressMax = 0x7FFFFFFF;
// The time block of a row: creation, modification, change, access.
constexpr uint32_t kTimeModified = 8;
constexpr uint32_t kTimeChanged = 16;
constexpr uint32_t kTimeAccessed = 24;

// The first failure stands: a later one, even an abort, does not replace it. Merge is the variant
// that lets an abort through.
void Keep(FsStatus& status, FsStatus s) {
  if (status == kFsOk) status = s;
}

// An abort replaces what went before.
void Merge(FsStatus& status, FsStatus s) {
  // Reaching the end of the rows is the normal finish of a cursor, so it counts as no failure.
  if (s == kFsOk || s == kFsAtEnd) return;
  if (status == kFsOk || s == kFsAborted) status = s;
}

// An object id is split over the two node keys, high half first: 0x0000000100000702 gives key 1
// and key 0x702. RefsReadAllDirectories joins them again, so both places must agree on the order.
int32_t Key1(uint64_t id) { return int32_t(uint32_t(id >> 32)); }
int32_t Key2(uint64_t id) { return int32_t(uint32_t(id)); }

}  // namespace

// The coarse range of a time block: the first date from the modification,
// change and access times, the last from the creation, modification and
// change times; zero dates take no part.
VfsDatePair RefsCoarseDateRange(const uint8_t* times) {
  // With coarse dates creation 10, modification 0, change 30 and access 20 the result runs from 20
  // to 30: creation cannot lower the first date, nor access raise the last. Without a time block
  // the pair stays as constructed.
  VfsDatePair d;
  if (!times) return d;
  const auto at = [&](uint32_t off) { return FileTimeToCoarseDate(LoadLe64(times + off)); };
  for (const uint32_t off : {kTimeModified, kTimeChanged, kTimeAccessed}) {
    const CoarseDate c = at(off);
    if (c != 0 && (d.first == 0 || c < d.first)) d.first = c;
  }
  for (const uint32_t off : {uint32_t(0), kTimeModified, kTimeChanged}) d.last = std::max(d.last, at(off));
  return d;
}

// Returns false only when the run is aborted, and from then on at every call, so each caller just
// has to leave its loop. Only forced calls ask whether the user wants to stop; unforced ones
// merely refresh the text at every 1024th call.
bool RefsVolume::RefsWalkProgress(Walk& walk, bool force) {
  if (walk.aborted) return false;
  if (force && Views().ProgressAbort(progressWindow, false)) {
    walk.aborted = true;
    return false;
  }
  if (!force && (++walk.updates % kProgressEvery) != 0) return true;
  // With many found pages, progress counts pages; else directories.
  const int64_t privatePages = found_.PrivateCount();
  // Pages handled outside the found index are added to both the count and the total, so they move
  // the fraction without pushing it past the end.
  const int64_t beside = found_.notInIndex + privatePages + walk.bandPages;
  uint64_t c = 0, t = 0;
  bool byPages = false;
  if (walk.withFound && walk.foundTotal / 4 > found_.notInIndex + privatePages) {
    c = uint64_t(found_.pagesRead + beside);
    t = uint64_t(std::max<int64_t>(0, walk.foundTotal - walk.foundDone) + beside);
    // The page count is used only if it makes a valid fraction; otherwise the directory count
    // below takes over.
    byPages = t != 0 && c <= t;
  }
  if (!byPages) {
    // Each directory counts twice, once when found in the object table and once when read, hence
    // the half. With 100 directories the object pass ends at 50 and the reading at 100. Raising
    // the total to at least c keeps the percentage from exceeding 100.
    c = uint64_t(walk.directoriesFound + walk.directoriesRead) / 2 + uint64_t(walk.bandPages);
    t = std::max(std::min(walk.total, kProgressMax) + uint64_t(walk.bandPages), c);
  }
  std::u16string text(walk.caption);
  // Holds the longest text exactly: 6 units of prefix, two numbers of up to 20 digits, the slash
  // and the terminator make 48.
  char counts[48];
  std::snprintf(counts, sizeof counts, "...~# %llu/%llu", static_cast<unsigned long long>(c),
                static_cast<unsigned long long>(t));
  for (const char* p = counts; *p; ++p) text += char16_t(*p);
  text.resize(std::min(text.size(), size_t(kCaptionUnits)));
  // A total of zero gives 0 percent instead of a division by zero.
  const uint32_t percent = t == 0 ? 0 : uint32_t(c * 100 / t);
  ArgRecord a;
  a.ptr(text.c_str()).u32(percent).u32(uint32_t(walk.directoriesRead + walk.extraDirectories)).u64(walk.files);
  Views().ProgressText(progressWindow, kMsgWalkProgress, &a, int32_t(percent));
  return true;
}

// In the plain view a folder starts as not loaded, because its table is read on demand; the
// assembled view reads the tables during its walk. The found and removed marks come from bits of
// the full row code, so call this before the code is reduced by VfsCodeOf.
uint32_t RefsVolume::RefsFolderFlags(uint32_t code) const {
  uint32_t flags = plainView_ ? kVfsNotLoaded : 0;
  if (FromFoundPage(code)) flags |= kVfsFound;
  if (code & kVfsEntryRemoved) flags |= kVfsRemoved;
  return flags;
}

int32_t RefsVolume::RefsNodeOf(uint64_t objectId, uint32_t flags) {
  return VfsAddNodeSimple(*this, Key1(objectId), Key2(objectId), flags, nullptr);
}

// Reads one table's leaves into node parent; walk is null for a read outside an assembly run. True
// means that the table could be opened, not that all of it was read: failures on the way and an
// abort are reported in status alone.
bool RefsVolume::RefsReadDirectoryTable(RefsContainerCtx& ctx, int32_t parent, Walk* walk, FsStatus& status,
                                        uint64_t root, uint64_t directoryId) {
  FsStatus s = kFsOk;
  RefsPagePtr page = RefsLoadTableRoot(parent, &ctx, s, root, directoryId);
  if (!page) {
    // A missing page with an ok status would look like success to the caller, so it is turned into
    // a refusal.
    Merge(status, s == kFsOk ? kRefsPageRefused : s);
    return false;
  }
  // Only ids below the root directory are held to the directory schema; from the root directory
  // upwards a different schema is let through.
  if (page->desc.schema != kRefsDirectorySchema && directoryId < kRefsTableRootDir) {
    Keep(status, kRefsPageRefused);
    return false;
  }
  RefsCursor cursor;
  // Child pages through the page loader: each is taken once per run.
  cursor.SetPageLoader([this, &ctx, parent](int32_t level, uint64_t cluster, uint64_t tableId, FsStatus& status) {
    // The lambda's status parameter hides the method's own: a child's failure goes to whoever
    // asked for the page, not straight into the caller's status.
    RefsPageRequest q;
    q.owner = parent;
    q.level = level;
    q.ctx = &ctx;
    q.mark = true;
    q.live = true;
    q.cluster = cluster;
    q.tableId = tableId;
    return RefsLoadPage(q, status);
  });
  if (!cursor.Open(reader_.source(), reader_.params(), s, std::move(page), &ctx)) {
    Merge(status, s);
    return false;
  }
  // One set of needs serves all leaves of the table. The row steps clear name and dates as each is
  // found, so the first usable record wins and later ones are passed over. The plain view asks for
  // neither.
  RefsRowNeeds needs{!plainView_, !plainView_};
  const RefsPage* leaf = nullptr;
  uint32_t code = 0;
  bool more = cursor.FirstLeaf(false);
  while (more) {
    const RefsPage* current = cursor.page();
    // The row code depends on the page, so it is worked out once per leaf, when the page pointer
    // changes. The same moment serves for the forced progress call that can notice an abort.
    if (current != leaf) {
      leaf = current;
      if (walk && !RefsWalkProgress(*walk, true)) break;
      // A page whose rows no code can name contributes nothing.
      if (!RefsSourceForPage(*current, directoryId, code)) {
        Keep(status, kRefsPageRefused);
        more = cursor.NextLeaf();
        continue;
      }
    }
    // The row step answers false only on an abort; a row it cannot use answers true, so one bad
    // row does not end the table.
    if (!RefsProcessDirRow(walk, needs, *current, cursor.rowIndex(), code, parent, directoryId)) break;
    more = cursor.NextRow(false) || cursor.NextLeaf();
  }
  Merge(status, cursor.status());
  // Set last and without a test, so an abort wins over a read failure recorded earlier by Keep or
  // Merge.
  if (walk && walk->aborted) status = kFsAborted;
  return true;
}

// The order of the tests matters: a directory's own record and its link to itself are sorted out
// first, then the row is tried as an entry, and only a row that is no entry is tried as a name
// record.
bool RefsVolume::RefsProcessDirRow(Walk* walk, RefsRowNeeds& needs, const RefsPage& page, int32_t rowIndex,
                                   uint32_t code, int32_t parent, uint64_t directoryId) {
  const RefsRowRef r = RefsPageRow(page, rowIndex);
  if (!r) return true;
  const uint8_t* fixed = nullptr;
  uint32_t valueLength = 0;
  if (RefsRowDirectoryTable(r.row, fixed, valueLength)) {
    // A node that still has no name goes on even if nothing is needed, because the self record can
    // also replace a placeholder's code.
    if (Node(parent).name != 0 && !needs.name && !needs.dates) return true;
    return RefsApplySelfRecord(walk, needs, page, r.row, code, parent, directoryId);
  }
  if (RefsRowIsSelfLink(r.row)) return true;
  bool recognised = false;
  if (!RefsAddDirRowEntry(walk, page, rowIndex, code, parent, directoryId, recognised)) return false;
  // The loose name record is looked for only in pages with schema 0 and only until a name is
  // known.
  if (recognised || !needs.name || page.desc.schema != 0) return true;
  uint32_t length = 0;
  bool compact = false;
  const uint8_t* record = RefsRowNameRecord(page.version3, r.row, length, compact);
  if (!record) return true;
  if (walk && !RefsWalkProgress(*walk, false)) return false;
  RefsApplyNameRecord(needs, page.version3, compact, record, length, code, parent, directoryId);
  return true;
}

// Takes dates and name from the directory's own record. The answer is false only on an abort; a
// record without usable dates or name still answers true and leaves the need open for a later row.
bool RefsVolume::RefsApplySelfRecord(Walk* walk, RefsRowNeeds& needs, const RefsPage& page, const uint8_t* row,
                                     uint32_t code, int32_t parent, uint64_t directoryId) {
  if (walk && !RefsWalkProgress(*walk, false)) return false;
  const uint8_t* times = needs.dates ? RefsSelfRecordTimes(row) : nullptr;
  // A directory takes its dates from its own record, which it is read by
  // from then on; so does a folder made for found pages.
  if (times || (VfsIsPlaceholder(Attr(parent).code) && FromFoundPage(code))) {
    // The code now says that the directory is described by its own record; the value -1 takes the
    // place of a row index, which such a source does not have.
    Attr(parent).code = int32_t(uint32_t(VfsCodeOf(int32_t(code))) | kRefsSourceSelf);
    Attr(parent).value = -1;
  }
  if (times) {
    const VfsDatePair own = RefsCoarseDateRange(times);
    VfsDatePair& dates = Attr(parent).dates;
    // Without a first date or any children the record's dates simply replace the node's. Otherwise
    // the first date can only move back: 100 stays against 120 but becomes 80 against 80.
    if (dates.first == 0 || !Row(parent).children.Exists()) {
      dates = own;
    } else {
      if (own.first != 0 && own.first < dates.first) dates.first = own.first;
      dates.last = own.last;
    }
    needs.dates = false;
  }
  // The plain view does not look here for a name, and the root directory is not given one.
  if (!needs.name || plainView_ || directoryId == kRefsTableRootDir) return true;
  // The name record sits in the directory's own table: in the self
  // record's embedded node, or in the first child page it points to.
  FsStatus s = kFsOk;
  int32_t index = -1;
  // Only the raw row pointer was passed in, so the page is searched again for its first
  // directory-table row to get a row reference.
  for (int32_t i = 0; i < page.desc.rowCount && index < 0; ++i) {
    const RefsRowRef r = RefsPageRow(page, i);
    const uint8_t* fixed = nullptr;
    uint32_t length = 0;
    if (r && RefsRowDirectoryTable(r.row, fixed, length)) index = i;
  }
  const RefsRowRef self = index >= 0 ? RefsPageRow(page, index) : RefsRowRef{};
  if (!self) return true;
  // The embedded node is the self record's value.
  const uint32_t valueAt = uint32_t(RefsRowValue(self.row) - self.row);
  const uint32_t valueLength = RefsRowValueLength(self.row);
  // Added in 64 bits so that a damaged length cannot wrap round. A value that runs past its row
  // yields no name, but the remaining rows are still read.
  if (uint64_t(valueAt) + valueLength > RefsRowSize(self.row)) return true;
  uint32_t length = 0;
  bool compact = false;
  uint64_t child = 0;
  uint32_t schema = 0;
  // The embedded node has no page header, hence offset 0, and the search is limited to the value's
  // length. When it holds no record it may name a child cluster instead, which is followed below.
  const uint8_t* record = RefsNodeFindNameRecord(page.version3, RefsRowValue(self.row), 0, length, compact, child,
                                                 schema, valueLength);
  // Declared outside the block because record may point into this page's bytes, which must live
  // until RefsApplyNameRecord has read the name.
  RefsPagePtr childPage;
  if (!record && child != 0) {
    RefsPageRequest q;
    q.level = -1;
    q.ctx = walk ? &walk->ctx : nullptr;
    q.live = !FromFoundPage(code);
    q.cluster = child;
    q.tableId = directoryId;
    // A child that cannot be loaded only leaves the name open; its status is not passed on to the
    // table's.
    childPage = RefsLoadPage(q, s);
    if (walk && !RefsWalkProgress(*walk, true)) return false;
    uint64_t further = 0;
    if (childPage)
      record = RefsNodeFindNameRecord(page.version3, childPage->bytes.data(), childPage->headerLength, length,
                                      compact, further, schema, uint32_t(childPage->bytes.size()));
    // Only one level is followed: if the child page points on to another page, nothing is taken
    // from it.
    if (further != 0) record = nullptr;
  }
  if (record) RefsApplyNameRecord(needs, page.version3, compact, record, length, code, parent, directoryId);
  return true;
}

// Names the node and, if it has no parent yet, places it under the folder the record gives. That
// folder's node may be made here before its own table has been read.
void RefsVolume::RefsApplyNameRecord(RefsRowNeeds& needs, bool version3, bool compact, const uint8_t* record,
                                     uint32_t length, uint32_t code, int32_t parent, uint64_t directoryId) {
  char16_t name[kRefsHandleNameUnits] = {};
  uint64_t parentId = 0;
  const int32_t n = RefsNameRecordName(version3, compact, name, parentId, length, record);
  // An unreadable or empty name leaves needs.name set, so a later record can still supply it.
  if (n <= 0) return;
  const uint32_t flags = RefsFolderFlags(code);
  int32_t above = -1;
  // A table with an id below the root directory that names the root directory as its parent goes
  // under the metadata node instead. A parent id of 0 leaves above at -1: the node gets its name
  // but no place.
  if (parentId == kRefsTableRootDir && directoryId < kRefsTableRootDir)
    above = kVfsMetaDataNode;
  else if (parentId != 0)
    above = RefsNodeOf(parentId, flags);
  // The core refuses a folder under itself or under one of its own
  // descendants: a cycle of name records cannot form.
  if (above >= 0 && Node(parent).parent == -1 && above != parent) VfsAttachChild(*this, above, parent);
  const VfsName vname{name, uint8_t(std::min(n, kRefsNameUnits)), 0};
  VfsSetNodeName(*this, parent, &vname);
  // Cleared only now that a name is set; the rows that follow skip the search.
  needs.name = false;
}

// Turns one row into a file entry or a folder node. False means only that the run is aborted;
// recognised tells the caller that the row was an entry, so it must not be tried as a name record
// as well.
bool RefsVolume::RefsAddDirRowEntry(Walk* walk, const RefsPage& page, int32_t rowIndex, uint32_t code,
                                    int32_t parent, uint64_t directoryId, bool& recognised) {
  recognised = false;
  if (walk && !RefsWalkProgress(*walk, false)) return false;
  const RefsRowRef r = RefsPageRow(page, rowIndex);
  if (!r) return true;
  RefsDirRow info;
  char16_t name[kRefsHandleNameUnits] = {};
  const int32_t n = RefsParseDirRow(page.version3, r.row, name, kRefsNameUnits, false, info);
  // Only a negative length means that the row is no entry; an empty name passes.
  if (n < 0) return true;
  recognised = true;
  const VfsDatePair dates = RefsCoarseDateRange(info.timeBlock);
  const VfsName vname{name, uint8_t(n), 0};
  // A row becomes a folder node only if it is a subdirectory and not marked usable; all others are
  // listed as file entries.
  const bool file = !info.isSubdirectory || info.usable;
  if (file) {
    // With found pages the same file can turn up in several copies of a directory, so
    // RefsAcceptFileEntry may turn a row down. Link rows bypass this test, as they are matched by
    // key in RefsPairLinkRow. A refused row is neither counted nor listed.
    if (walk && walk->withFound && mergeEntries && !(customFlags & kRefsCustomOldFileEntries) && !info.isLink &&
        !RefsAcceptFileEntry(*walk, info, name, n, code, directoryId))
      return true;
    if (walk) ++walk->files;
    // Found rows are marked as such where live tables are there to tell
    // them apart.
    if (FromFoundPage(code) && reader_.tables().objectRoot) code |= kVfsEntryFound;
    // Runs after the found mark is set, so that an entry made or renamed by the pairing carries it
    // too. A true answer means that the row is dealt with and must not be added again.
    if (mergeEntries && !(customFlags & kRefsCustomOldFileEntries) &&
        (info.isLink || info.objectId == directoryId) &&
        RefsPairLinkRow(parent, directoryId, info, info.isLink, code, rowIndex))
      return true;
    // A link row that was not paired is listed without a caption, and a row without a time block
    // without dates.
    VfsEntryListAdd(*this, parent, code, rowIndex, 0, VfsEntryCaption{info.isLink ? nullptr : &vname, false},
                    info.timeBlock ? &dates : nullptr);
    Attr(parent).flags &= ~kVfsEmpty;
    return true;
  }
  // The flags are read from the full code before it is reduced; the other way round, the found and
  // removed marks could be lost.
  const uint32_t flags = RefsFolderFlags(code);
  code = uint32_t(VfsCodeOf(int32_t(code)));
  if (plainView_) {
    VfsNodeRequest q;
    q.key1 = Key1(info.objectId);
    q.key2 = Key2(info.objectId);
    q.code = int32_t(code);
    q.value = rowIndex;
    q.flags = flags;
    q.name = &vname;
    q.dates = &dates;
    q.options = kVfsInsertMatchName;
    const VfsInsertResult added = VfsAddNamedNode(*this, q);
    // The node may exist already as a placeholder, made from the object table or a name record. It
    // now gets the row that describes it; a node with a real source keeps that source.
    if (added.node >= 0 && VfsIsPlaceholder(Attr(added.node).code)) {
      Attr(added.node).code = int32_t(code);
      Attr(added.node).value = rowIndex;
    }
    // The first place a folder gets stands: a second row naming it does not move it, and a
    // directory listing itself is not hung under itself.
    if (added.node >= 0 && Node(added.node).parent == -1 && added.node != parent)
      VfsAttachChild(*this, parent, added.node);
    return true;
  }
  VfsLinkDetails d;
  d.code = int32_t(code);
  d.value = rowIndex;
  d.flags = flags;
  d.name = &vname;
  d.dates = &dates;
  const VfsInsertResult added = VfsAddAndLinkNode(*this, parent, Key1(info.objectId), Key2(info.objectId), d);
  // As in the plain view, only a placeholder takes over this row as its source.
  if (added.node >= 0 && VfsIsPlaceholder(Attr(added.node).code)) {
    Attr(added.node).code = int32_t(code);
    Attr(added.node).value = rowIndex;
  }
  return true;
}

// Joins a file's named row and its link row, which may come in either order, into one list entry.
// True means that the row needs no entry of its own; false tells the caller to add one. Groups are
// kept sorted by directory and entries by link key, which the binary searches rely on.
bool RefsVolume::RefsPairLinkRow(int32_t parent, uint64_t directoryId, const RefsDirRow& row, bool linkRow,
                                 uint32_t code, int32_t rowIndex) {
  const auto byId = [](const RefsLinkGroup& g, uint64_t id) { return g.directoryId < id; };
  // Rows of one directory come in succession, so the last group is remembered. It is kept as an
  // index and checked against the directory id, because inserting a group moves those behind it.
  if (lastGroup_ < 0 || size_t(lastGroup_) >= linkGroups_.size() ||
      linkGroups_[size_t(lastGroup_)].directoryId != directoryId) {
    auto g = std::lower_bound(linkGroups_.begin(), linkGroups_.end(), directoryId, byId);
    if (g == linkGroups_.end() || g->directoryId != directoryId)
      g = linkGroups_.insert(g, RefsLinkGroup{directoryId, {}});
    lastGroup_ = int32_t(g - linkGroups_.begin());
  }
  std::vector<RefsLinkEntry>& entries = linkGroups_[size_t(lastGroup_)].entries;
  // The two kinds of row hold the shared key in different fields: a link row with linkIdA 7
  // belongs to the file row with secondId 7.
  const uint64_t key = linkRow ? row.linkIdA : row.secondId;
  const uint64_t objectId = linkRow ? row.linkIdB : row.objectId;
  auto t = std::lower_bound(entries.begin(), entries.end(), key,
                            [](const RefsLinkEntry& e, uint64_t k) { return e.linkKey < k; });
  const bool atT = t != entries.end() && t->linkKey == key;
  if (linkRow) {
    if (atT) {
      // The file's own row was met first: its named entry stands.
      if (t->objectId != objectId) entries.insert(t, RefsLinkEntry{key, code, rowIndex, objectId, -1});
      return true;
    }
    // The file's own row has not been seen yet, so a nameless entry holds the place and its slot
    // is remembered.
    const int32_t slot = VfsEntryListAdd(*this, parent, code, rowIndex, 0, VfsEntryCaption{}, nullptr);
    entries.insert(t, RefsLinkEntry{key, code, rowIndex, objectId, slot});
    return true;
  }
  // Say a link row with key 7 made the entry at slot 3. The named row with key 7 at row 5 then
  // turns that entry's value into 5, and slot -1 records that no nameless entry is waiting any
  // more.
  if (atT && t->slot >= 0) {
    // A link row came first: its nameless entry takes this named row.
    if (Row(parent).entries.Count() > t->slot) {
      VfsListEntry& e = Row(parent).entries.At(t->slot);
      // Only the code bits are exchanged; the other bits of the word stay as they were.
      e.word = (e.word & ~uint32_t(kVfsCodeMask)) | code;
      e.value = rowIndex;
      t->slot = -1;
      return true;
    }
    // The remembered slot is no longer in the list, so the caller adds a named entry of its own.
    return false;
  }
  // The named row came first: its key is noted with slot -1, so that a later link row adds
  // nothing, and the caller lists the file itself.
  if (!atT) entries.insert(t, RefsLinkEntry{key, code, -1, 0, -1});
  return false;
}

// Makes a placeholder node for a directory of the object table and stores where its table starts.
// Ids up to and including kRefsFirstObjectId and rows without a root are left out; names and
// places come later from the directories themselves.
void RefsVolume::RefsAddObjectRow(const uint8_t* row, Walk& walk) {
  if (!row || RefsRowKeyLength(row) < kObjectKeyBytes || LoadLe64(RefsRowKey(row)) != 0) return;
  const uint64_t id = LoadLe64(RefsRowKey(row) + kObjectKeyId);
  if (id <= kRefsFirstObjectId) return;
  const uint64_t root = RefsObjectRowRootLcn(row);
  if (root == 0) return;
  VfsNodeRequest q;
  q.key1 = Key1(id);
  q.key2 = Key2(id);
  q.code = kVfsCodePlaceholder;
  q.flags = kVfsNotLoaded;
  const VfsInsertResult added = VfsAddNamedNode(*this, q);
  // The first root for an id stands: a second row with the same id changes nothing and is not
  // counted. A node that exists without a root still gets one.
  if (added.node < 0 || (!added.created && RefsGetTableRoot(added.node) != 0)) return;
  RefsSetTableRoot(added.node, root);
  ++walk.directoriesFound;
}

// Reads each node's table in node order. NodeCount is asked anew at every step because reading a
// table can add nodes, which are then visited in the same loop; the total set here serves the
// progress text only.
void RefsVolume::RefsReadAllDirectories(Walk& walk) {
  walk.total = uint64_t(std::max(0, NodeCount() - kVfsRootNode));
  walk.group = RefsFoundGroup{};
  for (int32_t n = kVfsRootNode; n < NodeCount() && !walk.aborted; ++n) {
    // An alias holds a node index in key2, not half of an object id, so joining its keys would
    // give a false id.
    if ((Flags(n) & kVfsVirtual) || Node(n).key1 == kVfsKindAlias) continue;
    const uint64_t root = RefsGetTableRoot(n);
    const uint64_t id = (uint64_t(uint32_t(Node(n).key1)) << 32) | uint32_t(Node(n).key2);
    bool read = false;
    if (root != 0) {
      FsStatus s = kFsOk;
      read = RefsReadDirectoryTable(walk.ctx, n, &walk, s, root, id);
      // An abort after the table was opened is not marked as a read error of the directory.
      if (!read || (s != kFsOk && s != kFsAborted)) Attr(n).flags |= kVfsReadError;
      Attr(n).flags &= ~kVfsNotLoaded;
    }
    ++walk.directoriesRead;
    // Runs after the live table, so live rows are in place before found ones are merged. Nodes
    // without a root get this pass too, with read false.
    if (!walk.aborted && walk.withFound) RefsFoundPassForDir(walk, n, read, id);
  }
}

// Builds the whole tree in a fixed order: found-page index, container map, object table,
// directories, remaining found pages, aliases. Each step checks for an abort, but the last runs
// regardless, so a partial tree is still put in order.
void RefsVolume::RefsVolumeWalk(bool withFound) {
  Walk walk;
  const RefsTables& t = reader_.tables();
  found_.Clear();
  const RefsFoundPageTable* pages =
      withFound && device ? RefsFoundPagesOf(ScanResults().FindModule(device, kRefsScanKind)) : nullptr;
  if (pages) found_.Build(*pages, fragments.get(), t.params);
  // From here on the run counts as one with found results only if the index could be built,
  // whatever the caller asked for.
  walk.withFound = found_.built();
  if (walk.withFound)
    walk.foundTotal = found_.ListCount(kRefsRootsFit) + found_.ListCount(kRefsRootsOther) + found_.selectedOutside;
  if (t.params.version3) {
    walk.caption = u"Cluster Bands";
    RefsRebuildContainerMap(walk);
  }
  // Comes after the rebuild, so the context starts from the container root as it stands then. It
  // is also set up after an abort, since the destructor of Walk releases it in any case.
  RefsContainerCtxInit(walk.ctx, &t, t.containerRoot.get(), reader_.source(), t.params);
  if (t.objectRoot && !walk.aborted) {
    const RefsPage& root = *t.objectRoot;
    // A total read from disk, used for progress only; RefsReadAllDirectories replaces it with the
    // number of nodes.
    walk.total = RefsLe64(root.bytes.data(), uint32_t(root.bytes.size()), root.headerLength + kRootAreaTotal);
    walk.caption = walk.withFound ? u"FS + Found Results" : u"File System";
    RefsCursor cursor;
    FsStatus s = kFsOk;
    const RefsPage* leaf = nullptr;
    bool take = false;
    // The cursor is given the address of the root page, which stays with the reader's tables; a
    // failed open skips the loop.
    bool more = cursor.Open(reader_.source(), t.params, s, &root, &walk.ctx) && cursor.FirstLeaf(false);
    while (more) {
      if (cursor.page() != leaf) {
        leaf = cursor.page();
        if (!RefsWalkProgress(walk, true)) break;
        // Decided once per leaf and applied to all its rows: a page that is not at level 0, or
        // that RefsMarkLivePageFound turns down, adds no directories.
        take = leaf->desc.level == 0 && RefsMarkLivePageFound(*leaf, &walk.ctx);
      }
      if (take) RefsAddObjectRow(cursor.row(), walk);
      more = cursor.NextRow(false) || cursor.NextLeaf();
    }
  }
  if (!walk.aborted) RefsReadAllDirectories(walk);
  if (!walk.aborted && walk.withFound) {
    walk.caption = u"Found Results";
    for (int32_t list = kRefsRootsFit; list <= kRefsPagesSelected && !walk.aborted; ++list)
      RefsFoundPass(walk, list);
  }
  RefsResolveAliases();
}

// Puts a folder that has no place yet where an alias stands for it. With alias 20 in folder 5
// pointing to node 9, node 9 goes under 5, is swapped with 20, and 20 is detached. A target that
// already has another parent keeps it, and the alias stays. With several aliases the first in node
// order decides.
void RefsVolume::RefsResolveAliases() {
  for (int32_t n = kVfsRootNode; n < NodeCount(); ++n) {
    if (Node(n).key1 != kVfsKindAlias || Node(n).parent == -1) continue;
    const int32_t target = Node(n).key2;
    const int32_t above = Node(n).parent;
    if (!InRange(target) || target == above) continue;
    if (Node(target).parent == -1) {
      // Never under itself: the target must not hold the alias's folder.
      bool holds = false;
      // The step limit ends the climb even if the parent chain should loop.
      for (int32_t a = above, steps = 0; a >= 0 && steps <= NodeCount(); a = Node(a).parent, ++steps)
        if (a == target) holds = true;
      if (holds) continue;
      // A removed alias passes its mark on to a target that was found but not yet marked as
      // removed; the group flags are then set anew to match.
      if ((Flags(n) & kVfsRemoved) && (Flags(target) & (kVfsRemoved | kVfsFound)) == kVfsFound) {
        Attr(target).flags |= kVfsRemoved;
        VfsNodeSetGroupFlags(*this, target, kVfsGroups);
      }
      VfsAttachChild(*this, above, target);
      VfsSwapNodes(*this, n, target, false);
    }
    // Also catches a target that was in this folder all along, where the alias would show it
    // twice.
    if (Node(target).parent == above) VfsDetachNode(*this, above, n);
  }
  // A second pass, because the first one still changes flags. A folder in the normal or found
  // group does not count as removed.
  for (int32_t n = kVfsRootNode; n < NodeCount(); ++n) {
    if (Flags(n) & (kVfsGroupNormal | kVfsGroupFound)) Attr(n).flags &= ~kVfsRemoved;
    // Without a live object table there is nothing to tell found folders from, the same rule as
    // for the entries' found mark.
    if (!reader_.tables().objectRoot) Attr(n).flags &= ~kVfsFound;
    if (Flags(n) & kVfsNotLoaded) VfsNodeRefresh(*this, n);
  }
}

}  // namespace zova

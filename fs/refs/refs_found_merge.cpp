// The found-page merge of a ReFS assembly: directory pages the scan found
// that no live table reached are read into the tree, for each directory
// right after its live table and at the end for directories no live table
// holds. Older versions carry the removed mark (or are left out with
// "Process old dir. nodes" off); a file row of a found page that repeats
// one already listed is skipped.
#include <algorithm>

#include "base/endian.h"
#include "fs/refs/refs_page_read.h"
#include "fs/refs/refs_volume.h"
#include "fs/refs/refs_volume_walk.h"
#include "volume/fixed_folders.h"
#include "volume/vfs_content.h"
#include "volume/vfs_insert.h"

namespace zova {
namespace {

// Turns the found-page index into rows of the volume's tree. Both entry points go through
// RefsFoundPassLists, which moves one cursor per list over a directory's pages; RefsFoundPassPage
// decides whether a page and the pages under it are read, and RefsReadFoundLeaves feeds their rows
// to the directory-row code. The Walk carries the cursors, the directory group used to tell older
// roots, and the entries RefsAcceptFileEntry compares against. Cursors only move forward, so
// directories have to come in ascending id order or the cursors must be reset.
constexpr uint32_t kTimeModified = 8;
constexpr uint32_t kFoundFolderFlags = kVfsFound;
constexpr uint32_t kOldFoundFolderFlags = kVfsFound | kVfsRemoved;

// Compares as signed, so a value with the top bit set sorts before 0.
bool Below(uint64_t a, uint64_t b) { return int64_t(a) < int64_t(b); }

}  // namespace

void RefsVolume::RefsFoundPassForDir(Walk& walk, int32_t folder, bool read, uint64_t directoryId) {
  // The cursors carry over while ids ascend; a smaller id than the last lies behind them, so they
  // start again.
  if (walk.group.id == 0 || Below(directoryId, walk.group.id)) walk.positions = {};
  walk.skipOld = !(customFlags & kRefsCustomOldDirPages);
  // A true read makes each root of this directory count as old; with newest at 0 the sequence test
  // alone marks no root with a non-negative sequence.
  walk.group = RefsFoundGroup{directoryId, 0, read};
  RefsFoundPassLists(walk, folder, kRefsRootsFit, directoryId);
}

void RefsVolume::RefsFoundPass(Walk& walk, int32_t list) {
  walk.skipOld = true;
  walk.group = RefsFoundGroup{};
  walk.positions = {};
  // A reference into the walk: RefsFoundPassLists advances this same cursor, which is how the loop
  // moves to the next directory.
  int32_t& at = walk.positions[size_t(list)];
  while (at < found_.ListCount(list) && !walk.aborted) {
    const int32_t before = at;
    int32_t folder = -1;
    RefsFoundPassLists(walk, folder, list, found_.Page(found_.ListPage(list, at)).info.tableId);
    // Every page of that directory in this list was passed.
    if (at == before) ++at;
  }
}

void RefsVolume::RefsFoundPassLists(Walk& walk, int32_t& folder, int32_t first, uint64_t directoryId) {
  for (int32_t list = first; list <= kRefsPagesSelected; ++list) {
    int32_t& at = walk.positions[size_t(list)];
    // The lists are sorted by table first: the directory's pages start at
    // its first one.
    if (at < found_.ListCount(list) && Below(found_.Page(found_.ListPage(list, at)).info.tableId, directoryId))
      at = std::max(at, found_.FirstOfTable(list, directoryId));
    for (; at < found_.ListCount(list); ++at) {
      const int32_t page = found_.ListPage(list, at);
      const uint64_t table = found_.Page(page).info.tableId;
      if (Below(table, directoryId)) continue;
      // The cursor stays on the first page of the next table, ready for the next directory.
      if (table != directoryId) break;
      const bool taken = RefsFoundPassPage(walk, list, page, directoryId, folder);
      if (!RefsWalkProgress(walk, taken)) {
        // Page a has been handled, so step past it before stopping.
        ++at;
        return;
      }
    }
  }
}

// Returns true when the pages gave markers or were handed to the reader, false when they were
// passed over. The folder is made on first need and handed back for the directory's later pages.
bool RefsVolume::RefsFoundPassPage(Walk& walk, int32_t list, int32_t a, uint64_t directoryId, int32_t& folder) {
  const bool ofPages = list >= kRefsPagesFit;
  int32_t b = a;
  if (ofPages) {
    if (!found_.Selected(a) || found_.Used(a)) return false;
    // A directory page is read from its topmost found ancestor, so its sibling leaves come along;
    // other kinds stand alone.
    if (found_.Page(a).info.kind == RefsPageKind::Directory) b = found_.FoundRootOf(a);
  }
  const uint64_t sequence = found_.Page(b).info.sequence;
  bool old = ofPages;
  bool newest = true;
  // With newest at 7, a root of sequence 3 is old and one of 7 or above is not. An old root is
  // still read unless skipOld is set.
  if (!ofPages && directoryId == walk.group.id && (walk.group.read || Below(sequence, walk.group.newest))) {
    old = true;
    newest = !walk.skipOld;
  }
  if (newest && found_.Used(b)) {
    // Setting read makes the roots of this directory that follow count as old.
    walk.group = RefsFoundGroup{directoryId, sequence, true};
    return false;
  }
  RefsCollectedPages collected;
  // Collecting marks the pages as used before the decision below, so rejected ones are not offered
  // again; foundDone then takes their full count, since the leaf reader never sees them.
  found_.CollectFoundLeaves(b, collected);
  const int64_t done = int64_t(collected.pages.size());
  const bool tech = customFlags & kRefsCustomTechRecords;
  // Older versions with "Process old dir. nodes" off: taken, never read.
  if (!newest || (collected.leaves == 0 && !(tech && done > 0)) ||
      (ofPages && !(customFlags & kRefsCustomOldDirPages) && found_.FoundSubtreeUsed(b, a))) {
    walk.foundDone += done;
    return false;
  }
  bool created = false;
  if (folder < 0) {
    VfsNodeRequest q;
    // The id is split into halves: 0x700 gives key1 0 and key2 0x700.
    q.key1 = int32_t(uint32_t(directoryId >> 32));
    q.key2 = int32_t(uint32_t(directoryId));
    q.code = kVfsCodePlaceholder;
    q.flags = old ? kOldFoundFolderFlags : kFoundFolderFlags;
    const VfsInsertResult r = VfsAddNamedNode(*this, q);
    if (r.node < 0) {
      walk.foundDone += done;
      return false;
    }
    folder = r.node;
    created = r.created;
  }
  if (tech)
    for (const int32_t n : collected.pages) RefsAddPageMarker(folder, n, false, false);
  // Reached only with technical records on: index pages without leaves leave markers but no rows.
  if (collected.leaves == 0) {
    walk.foundDone += done;
    return true;
  }
  const bool placeholder = VfsIsPlaceholder(Attr(folder).code);
  // Fixed before the rows are read, because the count of extra directories below depends on the
  // folder's state beforehand.
  const bool fresh = created || placeholder;
  RefsRowNeeds needs;
  const uint32_t code = uint32_t(Attr(folder).code);
  needs.dates = fresh || (FromFoundPage(code) && !(code & kRefsSourceSelf));
  needs.name = created || (folder != kVfsRootNode && Node(folder).parent == -1 && !(Flags(folder) & kVfsLinked));
  if (RefsReadFoundLeaves(walk, folder, needs, old, directoryId, collected)) {
    if (fresh) ++walk.extraDirectories;
    VfsNodeRefresh(*this, folder);
    // The first root that gave rows opens the group, and its sequence becomes the bar for later
    // roots.
    if (!ofPages && directoryId != walk.group.id) walk.group = RefsFoundGroup{directoryId, sequence, false};
  }
  return true;
}

// Returns whether at least one row was present, even if the walk stopped early. The needs are
// shared across all leaves, not reset for each page.
bool RefsVolume::RefsReadFoundLeaves(Walk& walk, int32_t folder, RefsRowNeeds& needs, bool deleted,
                                     uint64_t directoryId, const RefsCollectedPages& collected) {
  const RefsTables& t = reader_.tables();
  bool rows = false;
  for (const int32_t n : collected.pages) {
    if (!RefsWalkProgress(walk, true)) break;
    const RefsFoundPage found = found_.Page(n);
    if (found.info.level != 0) {
      ++walk.foundDone;
      continue;
    }
    ++found_.pagesRead;
    FsStatus s = kFsOk;
    RefsPagePtr page = RefsReaderReadPage(t, &walk.ctx, 0, s, found.position, found.info.pageCluster, directoryId);
    uint32_t code = 0;
    // An unreadable page is skipped and the remaining leaves are still tried.
    if (!page || !RefsSourceForPage(*page, directoryId, code, found.position, n)) continue;
    if (deleted) code |= kVfsEntryRemoved;
    for (int32_t i = 0; i < page->desc.rowCount; ++i) {
      if (!RefsPageRow(*page, i)) continue;
      rows = true;
      if (!RefsProcessDirRow(&walk, needs, *page, i, code, folder, directoryId)) return rows;
    }
  }
  return rows;
}

// Returns whether the row should be listed. Entries are kept sorted for one directory at a time,
// and the list is emptied when the directory changes.
bool RefsVolume::RefsAcceptFileEntry(Walk& walk, const RefsDirRow& row, const char16_t* name, int32_t length,
                                     uint32_t code, uint64_t directoryId) {
  if (walk.entriesDirectory != directoryId) {
    walk.entries.clear();
    walk.entriesDirectory = directoryId;
  }
  RefsFileEntryKey key;
  key.modified = row.timeBlock ? int64_t(LoadLe64(row.timeBlock + kTimeModified)) : 0;
  key.name.assign(name, name + std::max(length, 0));
  // sizeB wins unless it is 0: sizeB 0 with sizeA 5000 gives 5000.
  key.size = int64_t(row.sizeB != 0 ? row.sizeB : row.sizeA);
  // An id with the top bit set would turn negative, so it counts as 0.
  key.objectId = std::max<int64_t>(int64_t(row.objectId), 0);
  key.linkKey = int64_t(row.secondId);
  const auto at = std::lower_bound(walk.entries.begin(), walk.entries.end(), key);
  // An empty row of a listed file is an earlier state of it.
  const bool seen = at != walk.entries.end() && at->modified == key.modified && at->name == key.name &&
                    (key.size == 0 || (at->size == key.size && at->objectId >= key.objectId));
  if (!seen) {
    // Inserting at the lower bound keeps the order the search relies on.
    walk.entries.insert(at, std::move(key));
    return true;
  }
  // Only rows from found pages are refused as repeats; a live row is listed even when an equal
  // entry exists.
  return !FromFoundPage(code);
}

}  // namespace zova

/*
 * Opens a file or directory from its directory row and fills a RefsFileHandle with ids, name, size
 * and extents. RefsFileOpenFromRow parses the row, then a FileWalk searches either the table
 * embedded in that row or, for a subdirectory row, the one WalkSubdirectory finds. The walk only
 * remembers which row holds the data attribute; LoadExtents reads it afterwards, while the walk
 * and the container context still exist. Trouble with the extents goes into the handle's
 * extentStatus and does not fail the open. The RefsFileRef functions wrap such a handle in a
 * FileRef.
 */
#include "fs/refs/refs_file.h"

#include <algorithm>
#include <new>

#include "fs/refs/refs_page_read.h"
#include "fs/refs/refs_rows.h"
#include "volume/editor_link.h"

namespace zova {
namespace {

constexpr uint32_t kLongKey = 16;

void Keep(FsStatus& status, FsStatus s) {
  if (status == kFsOk) status = s;
}

// Like Keep, the first failure stays, but an abort replaces an earlier error so that a cancelled
// read remains visible.
void Merge(FsStatus& status, FsStatus s) {
  if (s == kFsOk) return;
  if (status == kFsOk || s == kFsAborted) status = s;
}

// Whether an extent table's rows look like extents: a compact first leaf
// row, or rows with a steady key length of 16 or more outnumbering the rest.
bool RefsExtentNodePlausible(const RefsPage& node) {
  const RefsRowRef first = RefsNodeRowAt(node.desc, node.bytes.data(), 0);
  RefsExtent e;
  if (node.desc.level == 0 && first && RefsCompactExtent(first.row, first.space, e)) return true;
  // Example: key lengths 16, 16, 24, 16 give two steady and two unsteady rows, since each is
  // compared with the last long key before it. The tie still passes, and so does a table without
  // rows.
  int32_t steady = 0;
  int32_t unsteady = 0;
  int32_t trailingKeyless = 0;
  uint32_t previous = 0;
  for (int32_t i = 0; i < node.desc.rowCount; ++i) {
    const RefsRowRef r = RefsPageRow(node, i);
    if (!r) continue;
    const uint32_t n = RefsRowKeyLength(r.row);
    if (n == 0) {
      ++trailingKeyless;
      continue;
    }
    // Rows without a key count against the table only once a keyed row follows; a run of them at
    // the end is ignored.
    unsteady += trailingKeyless;
    trailingKeyless = 0;
    if (n < kLongKey || (previous != 0 && n != previous))
      ++unsteady;
    else
      ++steady;
    if (n >= kLongKey) previous = n;
  }
  return unsteady <= steady;
}

// Searches one file's table for the wanted items. The want flags must be set before walking, and
// fileSchema too when Walk is called directly, because the data size is decoded by it.
class FileWalk {
 public:
  FileWalk(RefsFileHandle& h, RefsReader& reader, RefsContainerCtx* ctx) : h_(h), reader_(reader), ctx_(ctx) {}

  bool wantName = false;
  bool wantSize = false;
  bool wantExtents = false;
  uint32_t fileSchema = 0;

  bool Wanted() const { return wantName || wantSize || wantExtents; }

  // Walks a page the caller does not keep: held while it may be the one
  // whose data attribute is loaded.
  void WalkHeld(RefsPagePtr page) {
    if (!page) return;
    fileSchema = page->desc.schema;
    Walk(*page);
    if (extentPage_ == page.get()) held_.push_back(std::move(page));
  }

  void Walk(const RefsPage& page) {
    for (int32_t i = 0; i < page.desc.rowCount && Wanted(); ++i) {
      const RefsRowRef r = RefsPageRow(page, i);
      if (!r) continue;
      if (page.desc.level != 0) {
        const uint64_t child = RefsRowChildLcn(r.row);
        if (child == 0) continue;
        RefsPagePtr p = Visit(child, int32_t(page.desc.level) - 1);
        if (!p) continue;
        Walk(*p);
        // LoadExtents uses extentPage_ after this recursion has returned, so the page it points to
        // must outlive p.
        if (extentPage_ == p.get()) held_.push_back(std::move(p));
        continue;
      }
      if (wantName) TakeNameRecord(page, r.row);
      if (wantSize || wantExtents) TakeDataAttribute(page, i, r.row);
    }
  }

  void LoadExtents() {
    if (!extentPage_) return;
    // Set before anything can fail: an unreadable extent table still counts as loaded, and
    // extentStatus tells the outcome.
    h_.extentsLoaded = true;
    BlockFree(h_.extents);
    // Drops errors left by the walk, so the status now describes the extent table alone. The
    // visited list is kept, so a cluster already read for the file's table is refused as an extent
    // page.
    h_.extentStatus = kFsOk;
    RefsPagePtr node = RefsPageEmbeddedNode(*extentPage_, extentRow_, h_.extentStatus);
    if (!node) return;
    if (!RefsExtentNodePlausible(*node)) {
      Keep(h_.extentStatus, kRefsBadStructure);
      return;
    }
    Collect(*node);
  }

 private:
  void TakeNameRecord(const RefsPage& page, const uint8_t* row) {
    uint32_t length = 0;
    bool compact = false;
    const uint8_t* rec = RefsRowNameRecord(page.version3, row, length, compact);
    if (!rec) return;
    uint64_t id = 0;
    const int32_t n = RefsNameRecordName(page.version3, compact, h_.name, id, length, rec);
    h_.name[n] = 0;
    h_.nameRecordId = id;
    // The search stops at the record for the parent directory. If none matches, the name and id of
    // the last record read remain.
    if (id == h_.parentId) wantName = false;
  }

  void TakeDataAttribute(const RefsPage& page, int32_t index, const uint8_t* row) {
    int32_t rows = 0;
    uint32_t length = 0;
    const uint8_t* fixed = RefsAttrRowExtentTable(page.version3, row, rows, length);
    if (!fixed) return;
    h_.fileSize = RefsAttrDataSize(fileSchema, length, fixed);
    if (wantExtents) {
      extentPage_ = &page;
      extentRow_ = index;
    }
    wantSize = wantExtents = false;
  }

  // A page of the file's table; refused when it was seen already.
  RefsPagePtr Visit(uint64_t cluster, int32_t level) {
    const bool seen = (h_.fileTable && h_.fileTable->cluster == cluster) ||
                      std::find(h_.visited.begin(), h_.visited.end(), cluster) != h_.visited.end();
    if (seen) {
      Keep(h_.extentStatus, kRefsBadStructure);
      return nullptr;
    }
    // Recorded before the read, so a page that links back to an ancestor ends the recursion and a
    // failed page is not tried twice.
    h_.visited.push_back(cluster);
    FsStatus s = kFsOk;
    RefsPagePtr page;
    if (reader_.pageLoader) {
      // The volume knows where the scan found the table's pages.
      RefsPageRequest q;
      q.level = level;
      q.ctx = ctx_;
      q.live = true;
      q.cluster = cluster;
      q.tableId = h_.objectId;
      page = reader_.pageLoader(q, s);
    } else {
      page = RefsReaderReadPage(reader_.tables(), ctx_, level, s, kRefsNoPosition, cluster, h_.objectId);
    }
    Merge(h_.extentStatus, s);
    return page;
  }

  void Append(uint64_t fileCluster, uint64_t deviceCluster, uint64_t count) {
    const RefsParams& p = reader_.params();
    if (p.version3) {
      FsStatus s = kFsOk;
      // Version 3 rows hold clusters that need translating first. An extent without a translation
      // is left out, with the translation's status merged.
      deviceCluster = RefsTranslateCluster(p, ctx_, s, deviceCluster);
      Merge(h_.extentStatus, s);
      if (deviceCluster == kRefsNoCluster) return;
    }
    if (count == 0 || fileCluster > uint64_t(kExtentMaxLength) || deviceCluster > uint64_t(kExtentMaxLength) ||
        count > uint64_t(kExtentMaxLength) ||
        !ExtentListAppend(h_.extents, false, kFsOk, int64_t(fileCluster), int64_t(deviceCluster), int64_t(count)))
      Keep(h_.extentStatus, kRefsBadStructure);
  }

  void Collect(const RefsPage& node) {
    bool compactSeen = false;
    for (int32_t i = 0; i < node.desc.rowCount && h_.extentStatus != kFsNoMemory; ++i) {
      const RefsRowRef r = RefsNodeRowAt(node.desc, node.bytes.data(), i);
      if (!r) {
        // A bad row is noted and skipped, so the extents after it are still gathered; only lack of
        // memory ends the loop early.
        Keep(h_.extentStatus, kRefsBadStructure);
        continue;
      }
      RefsExtent e;
      if (node.desc.level == 0 && RefsCompactExtent(r.row, r.space, e)) {
        compactSeen = true;
        Append(e.fileCluster, e.deviceCluster, e.count);
        continue;
      }
      if (!RefsRowValid(r.row, r.space)) {
        Keep(h_.extentStatus, kRefsBadStructure);
        continue;
      }
      if (node.desc.level != 0) {
        const uint64_t child = RefsRowChildLcn(r.row);
        if (child == 0) continue;
        if (RefsPagePtr p = Visit(child, int32_t(node.desc.level) - 1)) Collect(*p);
        continue;
      }
      // After a compact row, the other leaf rows of this node are skipped without an error. The
      // flag is local, so each page is judged afresh.
      if (compactSeen) continue;
      if (RefsRegularExtent(node.version3, r.row, e))
        Append(e.fileCluster, e.deviceCluster, e.count);
      else
        Keep(h_.extentStatus, kRefsBadStructure);
    }
  }

  RefsFileHandle& h_;
  RefsReader& reader_;
  RefsContainerCtx* ctx_;
  const RefsPage* extentPage_ = nullptr;
  int32_t extentRow_ = -1;
  std::vector<RefsPagePtr> held_;
};

// The subdirectory's own table row: the link row keyed by its second id.
void WalkSubdirectory(FileWalk& walk, RefsFileHandle& h, RefsReader& reader, RefsContainerCtx* ctx,
                      const RefsOpenRequest& q) {
  FsStatus s = kFsOk;
  if (q.subdirPage) {
    walk.WalkHeld(RefsPageEmbeddedNode(*q.subdirPage, q.subdirRow, s));
    return;
  }
  const RefsTables& t = reader.tables();
  // A row without an object id of its own was given the parent's id, so its link row lies in the
  // parent's table. If the caller passed that page, the lookup and the read are saved.
  const RefsPage* table = q.linkPage && h.objectId == h.parentId ? q.linkPage : nullptr;
  RefsPagePtr read;
  if (!table) {
    const uint64_t root = RefsReaderLookupObject(t, s, h.objectId);
    if (root == 0) return;
    read = RefsReaderReadPage(t, ctx, -2, s, kRefsNoPosition, root, h.objectId);
    if (!read) return;
    table = read.get();
  }
  RefsCursor cursor;
  if (!cursor.Open(reader.source(), t.params, s, table, ctx)) return;
  if (!cursor.Seek({h.secondId, RefsKeyKind::Link}, true)) return;
  walk.WalkHeld(RefsPageEmbeddedNode(*cursor.page(), cursor.rowIndex(), s));
}

}  // namespace

// Returns false, with the handle invalid, when the row is missing, unparsable or unusable. True
// means only that the row was accepted: size and extents may still be lacking, so check
// extentsLoaded and extentStatus too.
bool RefsFileOpenFromRow(RefsFileHandle& h, RefsReader& reader, const RefsOpenRequest& q,
                         const RefsPage& directory) {
  RefsFileHandleClear(h);
  h.fileSize = 0;
  h.name[0] = 0;
  h.nameRecordId = 0;
  h.parentId = q.parentId;
  h.rowIndex = q.rowIndex;
  h.callerFlag = 1;
  h.isSubdirectory = h.usable = h.isLink = false;
  if (q.rowIndex < 0) return false;
  const RefsRowRef r = RefsPageRow(directory, q.rowIndex);
  if (!r) return false;
  RefsDirRow info;
  const int32_t n = RefsParseDirRow(directory.version3, r.row, h.name, kRefsNameUnits, false, info);
  if (n < 0 || !info.usable) return false;
  h.name[n] = 0;
  h.secondId = info.secondId;
  h.objectId = info.objectId != 0 ? info.objectId : q.parentId;
  h.isSubdirectory = info.isSubdirectory;
  h.usable = info.usable;
  h.isLink = info.isLink;
  FsStatus s = kFsOk;
  // Stays null for a subdirectory row, so at most one of the two walks below runs.
  if (!info.isSubdirectory) h.fileTable = RefsPageEmbeddedNode(directory, q.rowIndex, s);
  h.extentStatus = kFsOk;
  h.callerFlag = q.callerFlag;
  RefsContainerCtx temp;
  RefsContainerCtx* ctx = q.ctx;
  if (!ctx) {
    RefsContainerCtxInit(temp, &reader.tables(), reader.tables().containerRoot.get(), reader.source(),
                         reader.params());
    ctx = &temp;
  }
  FileWalk walk(h, reader, ctx);
  if (h.fileTable && h.fileTable->desc.rowCount > 0) {
    walk.wantName = q.wantName;
    walk.wantSize = true;
    walk.wantExtents = q.wantExtents;
    walk.fileSchema = h.fileTable->desc.schema;
    walk.Walk(*h.fileTable);
  }
  if (info.isSubdirectory) {
    // A name of a hard-linked file: its size is in the linked table too.
    walk.wantName = q.wantName;
    walk.wantSize = true;
    walk.wantExtents = q.wantExtents;
    WalkSubdirectory(walk, h, reader, ctx, q);
  }
  walk.LoadExtents();
  // Must follow LoadExtents, which still translates clusters through the context. A context passed
  // in by the caller is not closed here.
  RefsContainerCtxDone(temp);
  h.valid = true;
  return true;
}

void RefsFileHandleClear(RefsFileHandle& h) {
  BlockFree(h.extents);
  h.extentsLoaded = false;
  h.visited.clear();
  h.fileTable.reset();
  h.valid = false;
}

void RefsFileRefInit(FileRef& ref, DeviceObject* device, RefsReader& reader, RefsFileHandle* handle) {
  FileRefInitSectors(ref, device, &reader, 0);
  ref.handle = handle;
}

bool RefsFileRefFromHandle(RefsFileHandle& source, RefsReader& reader, FileRef& ref) {
  auto* h = new (std::nothrow) RefsFileHandle;
  if (!h) return false;
  RefsFileRefInit(ref, reader.device, reader, h);
  std::copy(std::begin(source.name), std::end(source.name), h->name);
  h->valid = source.valid;
  h->nameRecordId = source.nameRecordId;
  h->callerFlag = source.callerFlag;
  h->parentId = source.parentId;
  h->objectId = source.objectId;
  h->secondId = source.secondId;
  h->rowIndex = source.rowIndex;
  h->isSubdirectory = source.isSubdirectory;
  h->usable = source.usable;
  h->isLink = source.isLink;
  h->fileSize = source.fileSize;
  h->fileTable = std::move(source.fileTable);
  h->visited = std::move(source.visited);
  h->extentsLoaded = source.extentsLoaded;
  h->extentStatus = source.extentStatus;
  h->extents = std::move(source.extents);
  // The explicit empty list ensures that a later clear of the source cannot free extents the new
  // handle now owns.
  source.extents = ExtentList{};
  source.extentsLoaded = false;
  source.valid = false;
  return true;
}

bool RefsFileRefOpenRow(RefsReader& reader, const RefsPage& directory, int32_t rowIndex, FileRef& ref,
                        uint8_t callerFlag, uint64_t parentId) {
  auto* h = new (std::nothrow) RefsFileHandle;
  if (!h) return false;
  RefsFileRefInit(ref, reader.device, reader, h);
  RefsOpenRequest q;
  q.callerFlag = callerFlag;
  q.rowIndex = rowIndex;
  q.parentId = parentId;
  // On failure ref already points to the handle, so the pointer is cleared once the reader has
  // freed it. A failed allocation above returns before ref is touched.
  if (!RefsFileOpenFromRow(*h, reader, q, directory)) {
    reader.FreeHandle(h);
    ref.handle = nullptr;
    return false;
  }
  ref.viewMode = EditorDefaultViewMode();
  return true;
}

}  // namespace zova

/*
 * Opens a ReFS volume over a reader and supplies its directories and table pages. The constructor
 * hooks RefsLoadPage into the reader, so page requests made through that hook come back here,
 * where the device's scan results decide whether and from where a page is read. Table roots are
 * remembered by node number, and the pages rows came from by their code, an index into sources_.
 * Two container contexts, one for loading and one for listings, are opened on demand and closed by
 * VfsClearTree or the destructor.
 */
#include "fs/refs/refs_volume.h"

#include <algorithm>

#include "fs/common/folder_cursor.h"
#include "fs/common/volume_commands.h"
#include "fs/refs/refs_facts.h"
#include "volume/fixed_folders.h"
#include "volume/navigator.h"
#include "volume/scan_results.h"
#include "volume/vfs_insert.h"
#include "volume/vfs_link.h"
#include "volume/volume_description.h"

namespace zova {
namespace {

// The table-root array grows by this many nodes at a time.
constexpr size_t kTableRootStep = 1024;

}  // namespace

// Clears first, so pages of the previous directory can't be served under the new id.
void RefsPageCacheInit(RefsPageCache& cache, uint64_t objectId) {
  RefsPageCacheClear(cache);
  cache.objectId = objectId;
}

// objectId keeps its old value; the count of zero is what shows that no page is held.
void RefsPageCacheClear(RefsPageCache& cache) {
  cache.pages[0].reset();
  cache.pages[1].reset();
  cache.count = 0;
}

RefsVolume::RefsVolume(RefsReader& reader)
    : FsVolume(VfsTreeSource{&reader, reader.device, kFsRefs, reader.Navigator().editorFile},
               int32_t(sizeof(VfsEntryRecord))),
      reader_(reader) {
  optionByte1 = 1;
  removedInherits = 1;
  // An empty label falls back to the name of the file system.
  NameRecordSet(*this, reader.params().label[0] ? reader.params().label : u"ReFS", u"ReFS");
  VolumeEnsureExtraRoot(*this);
  // The hook captures this, so it is valid only while the volume lives at this address; the
  // destructor takes it out again.
  reader_.pageLoader = [this](const RefsPageRequest& q, FsStatus& status) { return RefsLoadPage(q, status); };
}

RefsVolume::~RefsVolume() {
  // The reader is only referenced and can live on after the volume, so it must not keep a hook
  // into a destroyed object.
  reader_.pageLoader = nullptr;
  if (loadContextOpen_) RefsContainerCtxDone(loadContext_);
  if (listContextOpen_) RefsContainerCtxDone(listContext_);
}

// Repeated calls with the same value leave the context as it is. VfsClearTree also closes it,
// after which the next call with on opens a new one.
void RefsVolume::VfsSetDeepRead(uint8_t on) {
  FsVolume::VfsSetDeepRead(on);
  if (on && !listContextOpen_) {
    const RefsTables& t = reader_.tables();
    RefsContainerCtxInit(listContext_, &t, t.containerRoot.get(), reader_.source(), t.params);
    listContextOpen_ = true;
  } else if (!on && listContextOpen_) {
    RefsContainerCtxDone(listContext_);
    listContextOpen_ = false;
  }
}

// Drops everything tied to the current tree. Node and entry codes are indexes into sources_, so
// the list and the base class's tree have to be emptied together; old codes would otherwise name
// the wrong pages.
void RefsVolume::VfsClearTree() {
  if (loadContextOpen_) RefsContainerCtxDone(loadContext_);
  loadContextOpen_ = false;
  // An assembly may rebuild the container map the contexts point into.
  if (listContextOpen_) RefsContainerCtxDone(listContext_);
  listContextOpen_ = false;
  tableRoots_.clear();
  tableRoots_.shrink_to_fit();
  sources_.clear();
  linkGroups_.clear();
  lastGroup_ = -1;
  RefsPageCacheClear(cache_);
  found_.Clear();
  FsVolume::VfsClearTree();
}

void RefsVolume::VolumeBuildVirtualFolders() {
  FsVolume::VolumeBuildVirtualFolders();
  // Attached only while it has no parent, so a second call doesn't link it twice.
  if (InRange(kVfsMetaDataNode) && Node(kVfsMetaDataNode).parent == -1)
    VfsAttachChild(*this, kVfsVolumeNode, kVfsMetaDataNode);
  // Node numbers are handed out in order: the root folder is added only if the next free number is
  // its own. With more nodes it exists already.
  if (NodeCount() != kVfsRootNode) return;
  VfsNodeRequest r;
  // The 64-bit id is split over two signed keys; VolumeLoadChildren joins them again.
  r.key1 = int32_t(kRefsTableRootDir >> 32);
  r.key2 = int32_t(uint32_t(kRefsTableRootDir));
  r.code = kVfsCodePlaceholder;
  r.flags = plainView_ ? kVfsNotLoaded : 0;
  r.options = kVfsInsertAlwaysNew;
  VfsAddNamedNode(*this, r);
}

bool RefsVolume::VfsDescribeVolume(VolumeDescription& out) {
  const RefsParams& p = reader_.params();
  out = VolumeDescriptionFrom(*this, p.primaryState, p.backupState, p.backupPosition);
  out.recordView = kRefsKindBootRecord;
  out.verifyVerdicts = {uint32_t(p.objectCopy0State), uint32_t(p.objectCopy1State)};
  // Only the address is stored, so the description depends on the reader's parameters staying in
  // place.
  out.params = &p;
  out.paramsSize = sizeof(RefsParams);
  return true;
}

void RefsVolume::VfsEnableCommands(Menu* menu) { VolumeEnableFoundCommands(*this, menu); }

// fragment is the number of a found page. For other page kinds, or when the scan results are gone,
// the requested view stays as the caller set it.
void RefsVolume::VolumeFoundEntryDetails(int32_t fragment, FileRef& file) {
  const RefsFoundPageTable* pages =
      device ? RefsFoundPagesOf(ScanResults().FindModule(device, kRefsScanKind)) : nullptr;
  if (!pages || fragment < 0 || fragment >= pages->FoundPageCount()) return;
  const RefsPageKind kind = pages->FoundPage(fragment).info.kind;
  if (kind == RefsPageKind::Superblock) file.requestedViewType = kRefsKindSuperblock;
  if (kind == RefsPageKind::Checkpoint) file.requestedViewType = kRefsKindCheckpoint;
}

bool RefsVolume::FsViewExpandNode(int32_t node, intptr_t argument, bool& aborted, bool keepOption, bool inlineCall) {
  return VolumeExpandPlainView(*this, plainView_, -1, node, argument, aborted, keepOption, inlineCall);
}

// 0 means that no root is known yet, also for nodes beyond the array's end, and makes
// VolumeLoadChildren look the object up.
uint64_t RefsVolume::RefsGetTableRoot(int32_t node) const {
  return node >= 0 && size_t(node) < tableRoots_.size() ? tableRoots_[size_t(node)] : 0;
}

void RefsVolume::RefsSetTableRoot(int32_t node, uint64_t root) {
  if (!InRange(node)) return;
  if (size_t(node) >= tableRoots_.size()) {
    // Rounds up to a full step but not beyond the node count: node 1500 asks for 2048 slots, or
    // 1600 if there are 1600 nodes. The max below keeps the node's own slot inside in any case.
    const size_t wanted = std::min(size_t(NodeCount()), (size_t(node) / kTableRootStep + 1) * kTableRootStep);
    tableRoots_.resize(std::max(wanted, size_t(node) + 1), 0);
  }
  tableRoots_[size_t(node)] = root;
}

// Returns null for codes that number no page in the list. The pointer goes into a vector, so it
// must not be kept across a call that adds a source page.
const RefsSourcePage* RefsVolume::SourcePage(uint32_t code) const {
  const uint32_t c = uint32_t(VfsCodeOf(int32_t(code)));
  return c < sources_.size() ? &sources_[c] : nullptr;
}

bool RefsVolume::RefsSourceForPage(const RefsPage& page, uint64_t tableId, uint32_t& code, int64_t position,
                                   int32_t foundPage) {
  // The rows of one page come one after the other: the last page is the
  // one asked for again.
  if (!sources_.empty()) {
    const RefsSourcePage& last = sources_.back();
    if (last.cluster == page.cluster && last.tableId == tableId && last.position == position &&
        last.foundPage == foundPage) {
      code = uint32_t(sources_.size() - 1);
      return true;
    }
  }
  // Codes from kVfsCodeNamedEntry upward are kept apart from page numbers, so the list must end
  // before that value.
  if (sources_.size() >= size_t(kVfsCodeNamedEntry)) return false;
  sources_.push_back(RefsSourcePage{page.cluster, position, tableId, foundPage});
  code = uint32_t(sources_.size() - 1);
  return true;
}

// The index holds page numbers of one particular scan table. A table that has grown still covers
// those numbers; another table or a shorter one does not.
bool RefsVolume::FoundIndexUsable() const {
  if (!found_.built() || !device) return false;
  const RefsFoundPageTable* pages = RefsFoundPagesOf(ScanResults().FindModule(device, kRefsScanKind));
  return pages == found_.table() && pages->FoundPageCount() >= found_.PageCount();
}

bool RefsVolume::FromFoundPage(uint32_t code) const {
  const RefsSourcePage* source = SourcePage(code);
  return source && source->foundPage >= 0;
}

// The context stays open between directory reads, so opening several folders in turn shares it.
void RefsVolume::OpenLoadContext() {
  if (loadContextOpen_) return;
  const RefsTables& t = reader_.tables();
  RefsContainerCtxInit(loadContext_, &t, t.containerRoot.get(), reader_.source(), t.params);
  loadContextOpen_ = true;
}

// Tries the scan's found pages first, then the cluster's own place on the device. With mark set a
// page is handed out once: found pages are ticked off in the index, others are remembered as
// private pages, and a repeat gets kRefsPageUsed.
RefsPagePtr RefsVolume::RefsLoadPage(const RefsPageRequest& q, FsStatus& status) {
  const RefsTables& t = reader_.tables();
  // The read gets no negative level, while the index is searched with the level as requested.
  const int32_t level = std::max(q.level, 0);
  size_t privateAt = 0;
  const bool indexed = FoundIndexUsable();
  if (indexed) {
    const int32_t n = found_.FindFoundPage(q.level, q.otherKinds, q.cluster, q.tableId);
    if (n >= 0) {
      if (q.mark && found_.Used(n)) {
        status = kRefsPageUsed;
        return nullptr;
      }
      // The scan supplies the device position, so the cluster needs no translation here and the
      // caller's context may be null.
      RefsPagePtr page = RefsReaderReadPage(t, q.ctx, level, status, found_.Page(n).position, q.cluster, q.tableId);
      // Marked even if the read failed, so a later marked request doesn't try the bad page again;
      // the marker entry needs a good page.
      if (q.mark) {
        found_.MarkUsed(n);
        ++found_.pagesRead;
        if (page) RefsAddPageMarker(q.owner, n, q.live, false);
      }
      return page;
    }
    // The search also sets privateAt, the place where AddPrivatePage inserts below. Both run under
    // the same conditions, mark and a usable index.
    if (q.mark && found_.FindPrivatePage(q.level, privateAt, q.cluster, q.tableId) >= 0) {
      status = kRefsPageUsed;
      return nullptr;
    }
  }
  // Stands in when the caller has no context. RefsContainerCtxDone runs on it in either case, so
  // it has to accept a context that was only default-constructed.
  RefsContainerCtx temp;
  RefsContainerCtx* ctx = q.ctx;
  if (!ctx) {
    RefsContainerCtxInit(temp, &t, t.containerRoot.get(), reader_.source(), t.params);
    ctx = &temp;
  }
  const int64_t position = RefsClusterToPosition(t.params, ctx, status, q.cluster);
  RefsPagePtr page;
  if (position < 0) {
    // The translation may have set a more exact status, which is kept.
    if (status == kFsOk) status = kRefsPageRefused;
  } else if (!q.live && device &&
             ScanResults().RangeCovered(device, 1u << uint32_t(kRefsScanKind), position,
                                        position + int64_t(t.params.pageSize))) {
    // A page the scan did not find in a range it covered is not taken.
    if (status == kFsOk) status = kRefsPageRefused;
  } else {
    page = RefsReaderReadPage(t, ctx, level, status, position, q.cluster, q.tableId);
  }
  RefsContainerCtxDone(temp);
  if (page && q.mark && indexed) {
    const uint8_t flags = t.params.pageSize > kRefsMinPageSize ? kRefsInfoWide : 0;
    const int32_t n = found_.AddPrivatePage(privateAt, RefsPrivatePage{position, q.tableId, q.cluster, q.level, flags});
    RefsAddPageMarker(q.owner, n, q.live, true);
  }
  return page;
}

void RefsVolume::RefsAddPageMarker(int32_t owner, int32_t page, bool live, bool privatePage) {
  if (owner < 0 || plainView_ || !(customFlags & kRefsCustomTechRecords) || !InRange(owner)) return;
  RefsSourcePage source;
  if (privatePage) {
    const RefsPrivatePage& p = found_.PrivatePage(page);
    source = RefsSourcePage{p.cluster, p.position, p.tableId, -1};
  } else {
    const RefsFoundPage f = found_.Page(page);
    source = RefsSourcePage{f.info.pageCluster, f.position, f.info.tableId, page};
  }
  // With the list full the marker is left out without an error, since it only informs.
  if (sources_.size() >= size_t(kVfsCodeNamedEntry)) return;
  sources_.push_back(source);
  uint32_t word = uint32_t(sources_.size() - 1) | kVfsEntryInvalid;
  // The found mark is for pages that only the scan supplied, and only if the volume has an object
  // table to tell live from found.
  if (!privatePage && !live && reader_.tables().objectRoot) word |= kVfsEntryFound;
  VfsEntryListAdd(*this, owner, word, 0, 0, VfsEntryCaption{}, nullptr);
}

// The root is read first and returned whatever the index says; the search after it only ticks off
// the matching found page, so that it isn't taken again as an old one.
RefsPagePtr RefsVolume::RefsLoadTableRoot(int32_t owner, RefsContainerCtx* ctx, FsStatus& status, uint64_t cluster,
                                          uint64_t tableId) {
  RefsPagePtr page = RefsReaderReadPage(reader_.tables(), ctx, -2, status, kRefsNoPosition, cluster, tableId);
  if (!page || !FoundIndexUsable()) return page;
  FsStatus s = kFsOk;
  const int64_t position = RefsClusterToPosition(reader_.params(), ctx, s, cluster);
  const uint64_t sequence = RefsPageSequence(*page);
  // The list is ordered by table id, then sequence, so the loop starts at the page's own sequence
  // and stops at the next table id. Cluster and position must both match, as several found roots
  // can share an id.
  for (int32_t at = found_.RootsLowerBound(kRefsRootsFit, tableId, sequence); at < found_.ListCount(kRefsRootsFit);
       ++at) {
    const int32_t n = found_.ListPage(kRefsRootsFit, at);
    const RefsFoundPage f = found_.Page(n);
    if (f.info.tableId != tableId) break;
    if (f.info.pageCluster != cluster || f.position != position) continue;
    if (found_.MarkUsed(n)) {
      ++found_.pagesRead;
      RefsAddPageMarker(owner, n, true, false);
    }
    return page;
  }
  ++found_.notInIndex;
  return page;
}

// False means only that the page was used before. Without an index, a position or a matching found
// page the answer is true, and the caller goes on.
bool RefsVolume::RefsMarkLivePageFound(const RefsPage& page, RefsContainerCtx* ctx) {
  if (!FoundIndexUsable()) return true;
  FsStatus s = kFsOk;
  const int64_t position = RefsClusterToPosition(reader_.params(), ctx, s, page.cluster);
  const int32_t n = position < 0 ? -1 : found_.table()->FoundPageAt(position);
  if (n < 0) return true;
  const RefsFoundPage f = found_.Page(n);
  const uint64_t tableId =
      RefsHeaderTableId(page.bytes.data(), uint32_t(page.bytes.size()), page.version3);
  // A found page at the same position with another cluster or table id is a different page and is
  // not marked.
  if (f.info.pageCluster != page.cluster || f.info.tableId != tableId) return true;
  return found_.MarkUsed(n);
}

void RefsVolume::VolumeLoadChildren(int32_t node, intptr_t, FsStatus& status) {
  status = kFsOk;
  if (!InRange(node) || node < kVfsRootNode || (Flags(node) & kVfsVirtual)) {
    status = kRefsBadStructure;
    return;
  }
  // The cast to uint32_t stops sign extension: a low half of 0x80000001 is negative in key2 and
  // would otherwise fill the upper 32 bits with ones.
  const uint64_t id = (uint64_t(uint32_t(Node(node).key1)) << 32) | uint32_t(Node(node).key2);
  uint64_t root = RefsGetTableRoot(node);
  FsStatus s = kFsOk;
  if (root == 0) {
    root = RefsReaderLookupObject(reader_.tables(), s, id);
    // An abort counts even if a root came back. A lookup that ends without a root or an error is
    // reported as bad structure.
    if (s == kFsAborted || root == 0) {
      status = s == kFsOk ? kRefsBadStructure : s;
      Attr(node).flags |= kVfsReadError;
      return;
    }
    // Kept so that reading this directory again skips the object table.
    RefsSetTableRoot(node, root);
  }
  OpenLoadContext();
  // Reset because the lookup can leave a status behind although it found the root.
  s = kFsOk;
  const bool read = RefsReadDirectoryTable(loadContext_, node, nullptr, s, root, id);
  // kFsAtEnd is the normal end of a table: it neither marks the folder as unreadable nor reaches
  // the caller.
  if (!read || (s != kFsOk && s != kFsAtEnd))
    Attr(node).flags |= kVfsReadError;
  if (s != kFsAtEnd) status = s;
}

std::unique_ptr<ListingCursor> RefsVolume::VolumeCursorCreate() { return std::make_unique<FolderCursor>(); }

bool RefsVolume::VolumeCursorSeek(ListingCursor& cursor, int32_t node, bool) {
  return FolderCursorSeek(*this, cursor, node);
}

void RefsVolume::VolumeCursorState(ListingCursor& cursor) { FolderCursorState(*this, cursor); }

// The volume keeps a reference to the reader and uses it even in its destructor, so the reader
// must outlive the returned volume.
std::unique_ptr<FsVolume> MakeRefsVolume(FsReader& reader) {
  auto* refs = dynamic_cast<RefsReader*>(&reader);
  if (!refs) return nullptr;
  return std::make_unique<RefsVolume>(*refs);
}

}  // namespace zova

/*
 * Moves a cursor through tree pages and builds the look-ups on it. The cursor's path has one entry
 * per level, the root at index 0 and the current page at depth_; entries below depth_ stay behind
 * as a cache for the next descent. An object look-up seeks an id and takes the root cluster from
 * its row, and translation seeks a container index in the container table. That inner cursor is
 * opened without a context, so translation does not lead back into itself. Errors collect in a
 * status while the walk goes on where it can, so a result and an error can come together.
 */
#include "fs/refs/refs_tree.h"

#include <bit>

#include "base/endian.h"
#include "fs/refs/refs_page_read.h"

namespace zova {
namespace {

// The minimum lengths cover the fields read after them: the version 3 descriptor ends at 0x48,
// within 80 bytes, and the version 1 descriptor at exactly 16.
constexpr uint32_t kObjectRowV3Min = 80;
constexpr uint32_t kObjectRowV3Descriptor = 0x40;
constexpr uint32_t kObjectRowV3Cluster = 0x20;
constexpr uint32_t kObjectRowV1Min = 16;
constexpr uint32_t kObjectRowV1Descriptor = 0x08;
constexpr uint32_t kLinkKeyMin = 24;
constexpr uint8_t kLinkKeyType = 0x40;
constexpr uint8_t kLinkKeyHigh = 0x80;
// Keeps the shift by containerShift + 1 in RefsTranslateCluster below 64, where it would be
// undefined.
constexpr uint32_t kLargestShift = 56;

// The first error stays, except that an abort replaces an earlier one; Keep makes no such
// exception.
void Merge(FsStatus& status, FsStatus s) {
  if (s == kFsOk) return;
  if (status == kFsOk || s == kFsAborted) status = s;
}

void Keep(FsStatus& status, FsStatus s) {
  if (status == kFsOk) status = s;
}

// The sign tells where the search must go: row 5 against key 9 gives 1, go on. A row value with
// the top bit set counts as above every key.
int CompareSigned(int64_t rowValue, uint64_t key) {
  if (rowValue < 0) return -1;
  const int64_t k = int64_t(key);
  return rowValue < k ? 1 : rowValue == k ? 0 : -1;
}

// A checksum descriptor of a reference: the 64-bit form or the CRC-32C one.
bool IsRefDescriptor(const uint8_t* p) {
  const uint32_t kind = LoadLe32(p);
  const uint32_t bytes = LoadLe32(p + 4);
  return (kind == kRefsRefCrc64 && bytes == kRefsRefCrc64Bytes) || (kind == kRefsRefCrc32 && bytes == kRefsRefCrc32Bytes);
}

bool UsableShift(const RefsParams& p) { return p.version3 && p.containerShift != 0 && p.containerShift < kLargestShift; }

}  // namespace

bool RefsCursor::Open(RefsByteSource& source, const RefsParams& params, FsStatus& status, RefsPagePtr page,
                      RefsContainerCtx* ctx) {
  // Taken before the move: inside one call, the order in which the arguments are set up is not
  // fixed.
  const RefsPage* raw = page.get();
  return OpenPage(source, params, status, raw, std::move(page), ctx);
}

bool RefsCursor::Open(RefsByteSource& source, const RefsParams& params, FsStatus& status, const RefsPage* page,
                      RefsContainerCtx* ctx) {
  return OpenPage(source, params, status, page, nullptr, ctx);
}

bool RefsCursor::OpenPage(RefsByteSource& source, const RefsParams& params, FsStatus& status, const RefsPage* page,
                          RefsPagePtr owned, RefsContainerCtx* ctx) {
  // Drops the old path and its hold on the pages there, so a page passed by raw pointer must not
  // be one this cursor owns.
  Close();
  status_ = kFsOk;
  if (!page || page->desc.rowCount <= 0) {
    status_ = kRefsBadStructure;
    status = status_;
    return false;
  }
  source_ = &source;
  params_ = &params;
  ctx_ = ctx;
  version3_ = page->version3;
  // Child reads pass this id on; a page without a header of its own takes it from parentRef.
  tableId_ = page->headerLength ? RefsHeaderTableId(page->bytes.data(), uint32_t(page->bytes.size()), version3_) : page->parentRef;
  const bool ok = EnterPage(page, std::move(owned));
  if (!ok) Keep(status_, kRefsBadStructure);
  status = status_;
  return ok;
}

void RefsCursor::Close() {
  path_.clear();
  depth_ = -1;
  row_ = nullptr;
  space_ = 0;
  child_ = 0;
  atStart_ = false;
}

void RefsCursor::SetRow(const RefsRowRef& r) {
  row_ = r.row;
  space_ = r.space;
  // page() goes by depth_, so depth_ must already point at the row's page.
  const RefsPage* p = page();
  child_ = p && p->desc.level != 0 ? RefsRowChildLcn(r.row) : 0;
}

// Looks for a valid row before it touches the path. On failure the cursor therefore still stands
// on the parent's row, from which Descend can move on to the next child. Bad rows before the first
// valid one are noted but do not make the call fail.
bool RefsCursor::EnterPage(const RefsPage* page, RefsPagePtr owned) {
  int32_t index = 0;
  RefsRowRef r;
  for (; index < page->desc.rowCount; ++index) {
    r = RefsPageRow(*page, index);
    if (r) break;
    Note(kRefsBadStructure);
  }
  if (!r) {
    Note(kRefsBadStructure);
    return false;
  }
  const size_t slot = size_t(depth_ + 1);
  if (slot >= path_.size()) path_.resize(slot + 1);
  RefsPathEntry& e = path_[slot];
  // Rewind and a cached descent enter a page already in this slot with a null owned; storing that
  // null would free the page in use.
  if (e.page != page) {
    e.owned = std::move(owned);
    e.page = page;
  } else if (owned) {
    e.owned = std::move(owned);
  }
  e.row = index;
  depth_ = int32_t(slot);
  SetRow(r);
  atStart_ = depth_ == 0;
  return true;
}

// Clears the collected status, so read status() before a new walk or a Seek from the root.
bool RefsCursor::Rewind() {
  status_ = kFsOk;
  if (depth_ < 0) {
    status_ = kFsAtEnd;
    return false;
  }
  if (atStart_) return true;
  depth_ = -1;
  return EnterPage(path_[0].page, nullptr);
}

// With popAtEnd the cursor may end up on an inner row of a page further up, which the caller still
// has to descend from. Running out of rows returns false and leaves status_ as it is.
bool RefsCursor::NextRow(bool popAtEnd) {
  atStart_ = false;
  if (depth_ < 0) {
    status_ = kFsAtEnd;
    return false;
  }
  for (;;) {
    RefsPathEntry& e = path_[size_t(depth_)];
    if (++e.row >= e.page->desc.rowCount) {
      if (popAtEnd && depth_ > 0) {
        --depth_;
        continue;
      }
      e.row = e.page->desc.rowCount;
      return false;
    }
    const RefsRowRef r = RefsPageRow(*e.page, e.row);
    if (!r) continue;
    if (e.page->desc.level == 0) {
      SetRow(r);
      return true;
    }
    const uint64_t c = RefsRowChildLcn(r.row);
    if (c == 0) continue;
    bool loop = false;
    // A child that is already on the path would lead the walk round in circles: with pages 100 and
    // 200 on the path, a row pointing to 100 is noted and skipped.
    for (int32_t d = 0; d <= depth_ && !loop; ++d) loop = path_[size_t(d)].page->cluster == c;
    if (loop) {
      Note(kRefsBadStructure);
      continue;
    }
    SetRow(r);
    return true;
  }
}

bool RefsCursor::Descend(bool skipBadChildren) {
  if (depth_ < 0) {
    status_ = kFsAtEnd;
    return false;
  }
  const RefsPage* here = page();
  if (here->desc.level == 0) return NextRow(true);
  if (child_ == 0) {
    Note(kRefsBadStructure);
    return false;
  }
  const size_t below = size_t(depth_ + 1);
  bool entered = false;
  // Repeated seeks that take the same branch find the page here and read nothing.
  if (below < path_.size() && path_[below].page && path_[below].page->cluster == child_ &&
      path_[below].page->headerLength != 0) {
    entered = EnterPage(path_[below].page, nullptr);
  } else {
    FsStatus s = kFsOk;
    const int32_t level = int32_t(here->desc.level) - 1;
    RefsPagePtr child = loader_ ? loader_(level, child_, tableId_, s)
                                : RefsReadPage(*source_, *params_, ctx_, s, level, child_, tableId_);
    Merge(status_, s);
    if (child) {
      const RefsPage* raw = child.get();
      entered = EnterPage(raw, std::move(child));
    }
  }
  if (entered) return true;
  Note(kRefsBadStructure);
  // The error stays in status_ even when the walk goes on with a sibling, so the caller can tell
  // that rows are missing.
  return skipBadChildren ? NextRow(true) : false;
}

bool RefsCursor::FirstLeaf(bool skipBadChildren) {
  if (!Rewind()) return false;
  // One Descend need not go down a level: after a bad child it may stand on a later inner row,
  // hence the loop.
  while (page()->desc.level != 0)
    if (!Descend(skipBadChildren)) return false;
  return true;
}

bool RefsCursor::NextLeaf() {
  if (depth_ < 0) {
    status_ = kFsAtEnd;
    return false;
  }
  // From a leaf the way leads up to the next inner row and down again; from an inner page it leads
  // straight down below the current row. A root that is itself a leaf has no next one.
  if (page()->desc.level == 0) {
    if (depth_ == 0) {
      status_ = kFsAtEnd;
      return false;
    }
    --depth_;
    if (!NextRow(true)) return false;
    if (page()->desc.level == 0) {
      status_ = kFsAtEnd;
      return false;
    }
  }
  while (page()->desc.level != 0)
    if (!Descend(true)) return false;
  return true;
}

// Goes down at the first inner row whose key is not below the search key. With inner keys 10, 20
// and 30, a search for 15 passes 10 and descends under 20. It never climbs, so without fromRoot it
// finds only keys from the current row on, in this page or below. False with a good status means
// the key is absent.
bool RefsCursor::Seek(const RefsSearchKey& key, bool fromRoot) {
  if (fromRoot) {
    if (!Rewind()) return false;
  } else if (depth_ < 0) {
    status_ = kFsAtEnd;
    return false;
  }
  for (;;) {
    const int c = RefsKeyCompare(row_, key);
    if (c == 1) {
      if (!NextRow(false)) return false;
    } else if (page()->desc.level == 0) {
      return c == 0;
    } else if (!Descend(false)) {
      return false;
    }
  }
}

const uint8_t* RefsCursor::RowValue(uint32_t& length) const {
  length = 0;
  if (!row_ || !RefsRowValid(row_, space_) || RefsRowValueLength(row_) < kRefsContainerRowMin) return nullptr;
  length = RefsRowValueLength(row_);
  return RefsRowValue(row_);
}

int RefsKeyCompare(const uint8_t* row, const RefsSearchKey& key) {
  const uint32_t n = RefsRowKeyLength(row);
  // An empty key counts as above every search key: an inner row with one is always descended into,
  // and a leaf row with one ends the search.
  if (n == 0) return -1;
  const uint8_t* k = RefsRowKey(row);
  switch (key.kind) {
    case RefsKeyKind::Value64:
      if (n < 8) return 1;
      return CompareSigned(int64_t(LoadLe64(k)), key.value);
    case RefsKeyKind::ObjectId: {
      // A short key or one with a nonzero first half compares as 0, so a search for a positive id
      // passes it by.
      const uint64_t v = n >= 16 && LoadLe64(k) == 0 ? LoadLe64(k + 8) : 0;
      return CompareSigned(int64_t(v), key.value);
    }
    case RefsKeyKind::Link:
      // The length checks come before the reads they cover: four bytes for the prefix, kLinkKeyMin
      // for the two fields after it.
      if (n < 4 || k[0] < kLinkKeyType) return 1;
      if (k[0] > kLinkKeyType || k[1] != 0 || k[2] != 0 || k[3] > kLinkKeyHigh) return -1;
      if (k[3] < kLinkKeyHigh || n < kLinkKeyMin) return 1;
      if (LoadLe32(k + 4) != 0) return -1;
      return CompareSigned(int64_t(LoadLe64(k + 8)), key.value);
  }
  return 1;
}

uint64_t RefsObjectRowRootLcn(const uint8_t* row) {
  const uint32_t n = RefsRowValueLength(row);
  const uint8_t* v = RefsRowValue(row);
  // The descriptor decides the layout, not the length alone: a long row without one at 0x40 is
  // still tried as version 1.
  if (n >= kObjectRowV3Min && IsRefDescriptor(v + kObjectRowV3Descriptor)) return LoadLe64(v + kObjectRowV3Cluster);
  if (n >= kObjectRowV1Min && IsRefDescriptor(v + kObjectRowV1Descriptor)) return LoadLe64(v);
  return 0;
}

uint64_t RefsTableLookupObject(RefsCursor& cursor, FsStatus& status, uint64_t id) {
  uint64_t cluster = 0;
  if (cursor.Seek({id, RefsKeyKind::ObjectId}, true)) cluster = RefsObjectRowRootLcn(cursor.row());
  status = cursor.status();
  // An absent id is thus an error as well, not a good status with cluster 0.
  if (status == kFsOk && cluster == 0) status = kRefsBadStructure;
  return cluster;
}

void RefsContainerCtxInit(RefsContainerCtx& ctx, const RefsTables* tables, const RefsPage* root,
                          RefsByteSource& source, const RefsParams& params) {
  RefsContainerCtxDone(ctx);
  ctx.tables = tables;
  ctx.root = root;
  ctx.ownedRoot.reset();
  ctx.source = &source;
  ctx.params = &params;
  ctx.loaded = false;
  ctx.failed = root == nullptr;
}

void RefsContainerCtxDone(RefsContainerCtx& ctx) {
  if (ctx.cursorOpen) ctx.cursor.Close();
  ctx.cursorOpen = false;
}

uint64_t RefsTranslateCluster(const RefsParams& p, RefsContainerCtx* ctx, FsStatus& status, uint64_t cluster) {
  status = kFsOk;
  // Without a known container size no number can be split; it is used as it is.
  if (!UsableShift(p)) return cluster;
  const uint32_t s = p.containerShift;
  // Bit s set marks a number that needs no translation. Otherwise the low s bits are the offset
  // and the bits above bit s the container index. With s = 4, cluster 101 has bit 4 clear, index
  // 101 >> 5 = 3 and offset 5; a map entry of 7 gives 7 * 16 + 5 = 117.
  if ((cluster >> s) & 1) return cluster;
  const uint64_t index = cluster >> (s + 1);
  if (index < 2 || !ctx) return cluster;
  const uint64_t offset = cluster & ((uint64_t(1) << s) - 1);
  // An installed map has the last word: an index it lacks is not looked up in the table.
  if (ctx->tables && !ctx->tables->containerMap.empty()) {
    const std::vector<uint32_t>& map = ctx->tables->containerMap;
    if (index >= map.size() || map[index] == kRefsUnknownContainer) {
      status = kRefsBadStructure;
      return kRefsNoCluster;
    }
    return (uint64_t(map[index]) << s) + offset;
  }
  // Opened at the first need and kept open, so later calls reuse its pages; failed stops a new
  // attempt on each call.
  if (!ctx->cursorOpen && !ctx->failed && ctx->root) {
    FsStatus s0 = kFsOk;
    ctx->cursorOpen = ctx->cursor.Open(*ctx->source, *ctx->params, s0, ctx->root, nullptr);
    if (!ctx->cursorOpen) ctx->failed = true;
  }
  if (ctx->failed || !ctx->root || !ctx->cursorOpen) {
    status = kRefsBadStructure;
    return cluster;
  }
  if (!ctx->cursor.Seek({index, RefsKeyKind::Value64}, true)) {
    // A read error or an abort from the cursor is passed on; only a plain miss becomes
    // kRefsBadStructure.
    Merge(status, ctx->cursor.status());
    Keep(status, kRefsBadStructure);
    return kRefsNoCluster;
  }
  uint32_t length = 0;
  const uint8_t* v = ctx->cursor.RowValue(length);
  if (!v) {
    status = kRefsBadStructure;
    return kRefsNoCluster;
  }
  const uint64_t size = uint64_t(1) << s;
  uint64_t base = LoadLe64(v + kRefsContainerStart1);
  uint64_t rangeLength = LoadLe64(v + kRefsContainerLength1);
  if (length >= kRefsContainerRowLong && LoadLe64(v + kRefsContainerLength2) == size) {
    base = LoadLe64(v + kRefsContainerStart2);
    rangeLength = size;
  }
  // An offset past the range the row maps would read another container's data.
  if (offset >= rangeLength) {
    status = kRefsBadStructure;
    return kRefsNoCluster;
  }
  return base + offset;
}

int64_t RefsClusterToPosition(const RefsParams& p, RefsContainerCtx* ctx, FsStatus& status, uint64_t cluster) {
  const uint64_t real = RefsTranslateCluster(p, ctx, status, cluster);
  if (real == kRefsNoCluster) return -1;
  // In 128 bits the product cannot wrap before the range check: cluster 2^62 at 4096 bytes would
  // be 2^74.
  const __int128 at = __int128(p.volumeStart) + __int128(real) * p.clusterSize;
  if (at < 0 || at > INT64_MAX) {
    Keep(status, kRefsBadStructure);
    return -1;
  }
  return int64_t(at);
}

int64_t RefsContainerRowStart(const uint8_t* value, uint32_t length, uint8_t& shift) {
  shift = 0;
  // A length must be a power of two below 2^32; 0x4000 gives shift 14, and zero is refused.
  const auto usable = [&](uint32_t lengthAt) {
    const uint64_t n = LoadLe64(value + lengthAt);
    return (n >> 32) == 0 && std::has_single_bit(uint32_t(n));
  };
  if (length >= kRefsContainerRowLong && usable(kRefsContainerLength2)) {
    shift = uint8_t(std::countr_zero(uint32_t(LoadLe64(value + kRefsContainerLength2))));
    return int64_t(LoadLe64(value + kRefsContainerStart2));
  }
  if (length >= kRefsContainerRowMin && usable(kRefsContainerLength1)) {
    shift = uint8_t(std::countr_zero(uint32_t(LoadLe64(value + kRefsContainerLength1))));
    return int64_t(LoadLe64(value + kRefsContainerStart1));
  }
  return -1;
}

bool RefsContainerRowInfo(const RefsPage& page, int32_t index, uint8_t& shift, int64_t& start,
                          uint64_t& containerIndex) {
  shift = 0;
  start = -1;
  containerIndex = 0;
  const RefsRowRef r = RefsPageRow(page, index);
  if (!r || RefsRowValueLength(r.row) < kRefsContainerRowMin) return false;
  const uint8_t* v = RefsRowValue(r.row);
  // Set before the range is judged, so the index is filled in even when an unusable range makes
  // the call return false.
  containerIndex = LoadLe64(v);
  start = RefsContainerRowStart(v, RefsRowValueLength(r.row), shift);
  return start != -1;
}

uint64_t RefsReaderLookupObject(const RefsTables& t, FsStatus& status, uint64_t id) {
  if (!t.objectRoot || !t.source) {
    status = kRefsBadStructure;
    return 0;
  }
  // Declared before the cursor, which keeps a pointer to it and so must be destroyed first.
  RefsContainerCtx ctx;
  RefsContainerCtxInit(ctx, &t, t.containerRoot.get(), *t.source, t.params);
  RefsCursor cursor;
  FsStatus s = kFsOk;
  uint64_t cluster = 0;
  if (cursor.Open(*t.source, t.params, s, t.objectRoot.get(), &ctx)) {
    cluster = RefsTableLookupObject(cursor, s, id);
  }
  status = kFsOk;
  Merge(status, s);
  if (cluster == 0) Keep(status, kRefsBadStructure);
  RefsContainerCtxDone(ctx);
  return cluster;
}

bool RefsReaderReadsReal(const RefsParams& p, uint64_t cluster, uint64_t id) {
  if (id == kRefsTableContainers || id == kRefsTableContainersCopy || id == kRefsTableSmallAllocator) return true;
  // Larger ids leave before the list is searched, so a virtual number that happens to equal a
  // listed cluster is not taken as real.
  if (id > kRefsTableSmallAllocator) return false;
  for (uint64_t c : p.containers.clusters)
    if (c != 0 && c == cluster) return true;
  return false;
}

uint64_t RefsReaderTranslateCluster(const RefsTables& t, uint64_t cluster, uint64_t id) {
  if (RefsReaderReadsReal(t.params, cluster, id) || !t.source) return cluster;
  RefsContainerCtx ctx;
  RefsContainerCtxInit(ctx, &t, t.containerRoot.get(), *t.source, t.params);
  FsStatus s = kFsOk;
  const uint64_t real = RefsTranslateCluster(t.params, &ctx, s, cluster);
  RefsContainerCtxDone(ctx);
  return real;
}

RefsPagePtr RefsReaderReadPage(const RefsTables& t, RefsContainerCtx* ctx, int32_t level, FsStatus& status,
                               int64_t position, uint64_t cluster, uint64_t id) {
  if (!t.source) {
    status = kRefsBadStructure;
    return nullptr;
  }
  RefsContainerCtx temp;
  // Without a caller's context one is made for this read alone, and only for pages with virtual
  // numbers; real ones go on with a null context. The caller's own context stays open for its next
  // read.
  if (!ctx && !RefsReaderReadsReal(t.params, cluster, id)) {
    RefsContainerCtxInit(temp, &t, t.containerRoot.get(), *t.source, t.params);
    ctx = &temp;
  }
  RefsPagePtr page = RefsReadPageAt(*t.source, t.params, ctx, status, level, position, cluster, id);
  RefsContainerCtxDone(temp);
  return page;
}

}  // namespace zova

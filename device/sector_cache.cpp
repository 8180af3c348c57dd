// The cache side of the overlay: entries and their index, cache blocks and
// their ring, lookups, copies, stores and splits.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/mem.h"
#include "device/change_overlay.h"
#include "device/page_buffer.h"
#include "host/block_move.h"

namespace zova {
namespace {

constexpr int32_t kEntryGrowth = 64;

}  // namespace

// ---- Life cycle ----

void ChangeOverlay::OverlayInit(uint32_t sectorSize, uint64_t cacheSectors, int32_t capacitySectors) {
  OverlayFree();
  sectorSize_ = sectorSize;
  // Both max calls guard this line: a sector size of 0 counts as 1, and sectors larger than a
  // block still get a block of one sector.
  sectorsPerBlock_ = std::max<uint32_t>(1, kCacheBlockBytes / std::max<uint32_t>(sectorSize, 1));
  maxRunsPerBlock_ = std::min(sectorsPerBlock_, kMaxRunsPerBlock);
  uint64_t blocks = std::min<uint64_t>(cacheSectors / sectorsPerBlock_, kMaxCacheRuns / maxRunsPerBlock_);
  // Any cache gets at least two blocks, because a piece moved out of one block needs a different
  // one to go to; see exclude in NewPlainRun.
  if (cacheSectors > 0) blocks = std::max<uint64_t>(blocks, 2);
  try {
    blocks_.assign(size_t(blocks), CacheBlock{});
  } catch (const std::bad_alloc&) {
    blocks_.clear();  // no cache: reads go to the device
  }
  for (CacheBlock& b : blocks_) b.capacity = int32_t(sectorsPerBlock_);
  counters_ = OverlayCounters{};
  counters_.capacity = std::max(capacitySectors, 0);
}

void ChangeOverlay::OverlayFree() {
  for (size_t x = 0; x < entries_.size(); ++x)
    if (entries_[x].count != 0 && entries_[x].IsChange()) FreeChangeData(entries_[x]);
  // Plain runs own no memory; their bytes go with the blocks. Changes own their buffers, which is
  // why those are freed entry by entry first, while the entries still exist.
  for (CacheBlock& b : blocks_) LineBlockFree(b.data);
  blocks_.clear();
  blocks_.shrink_to_fit();
  entries_.clear();
  free_.clear();
  free_.shrink_to_fit();
  index_ = OverlayIndex{};
  head_ = -1;
  blocksInRing_ = 0;
  counters_ = OverlayCounters{};
  ClearLevels();
  heldByUser_ = false;
  heldSetId_ = 0;
  nextSetId_ = kFirstNewSetId;
}

bool ChangeOverlay::OverlayClear() {
  ClearLevels();
  const bool held = index_.Size() > 0;
  for (size_t x = 0; x < entries_.size(); ++x)
    if (entries_[x].count != 0 && entries_[x].IsChange()) FreeChangeData(entries_[x]);
  entries_.clear();
  free_.clear();
  index_.Clear();
  // The buffers stay with the blocks, so TakeBlock can hand them out again without allocating;
  // just the ring is taken apart.
  for (CacheBlock& b : blocks_) {
    b.runCount = 0;
    b.older = b.newer = -1;
  }
  head_ = -1;
  blocksInRing_ = 0;
  const int32_t capacity = counters_.capacity;
  counters_ = OverlayCounters{};
  counters_.capacity = capacity;
  return held;
}

// ---- Entries and the index ----

bool ChangeOverlay::EnsureRoom(int32_t needed) {
  // NewEntry takes from the free list without checking, so callers ask for their largest need here
  // before they change anything. Growth reserves index and free list in steps of 64 but adds just
  // the missing entries: with 60 entries, none free and 10 needed, room is 128 and 70 entries
  // exist afterwards.
  const size_t missing = free_.size() >= size_t(needed) ? 0 : size_t(needed) - free_.size();
  if (missing == 0) return true;
  const size_t total = entries_.size() + missing;
  if (total > size_t(kMaxOverlayEntries)) return false;
  const size_t room = std::min((total + kEntryGrowth - 1) / kEntryGrowth * kEntryGrowth, size_t(kMaxOverlayEntries));
  if (!index_.Reserve(int32_t(room))) return false;
  try {
    free_.reserve(std::max(room, free_.capacity()));
    while (entries_.size() < total) {
      entries_.emplace_back();
      free_.push_back(int32_t(entries_.size() - 1));
    }
  } catch (const std::bad_alloc&) {
    return false;  // what was added is simply more free room
  }
  return true;
}

// Needs a free entry from EnsureRoom, and a range that overlaps no held run, since Containing
// relies on that.
int32_t ChangeOverlay::NewEntry(uint64_t start, uint32_t count) {
  const int32_t e = free_.back();
  free_.pop_back();
  OverlayEntry& entry = entries_[size_t(e)];
  entry = OverlayEntry{};
  entry.start = start;
  entry.count = count;
  index_.Insert(e, start);
  return e;
}

// Drops just the index key and the entry; change buffers and the place in a block must have been
// dealt with by the caller. The fresh entry's count of 0 marks it as free to the loops over
// entries_.
void ChangeOverlay::FreeEntry(int32_t e) {
  index_.Erase(e);
  entries_[size_t(e)] = OverlayEntry{};
  free_.push_back(e);  // capacity reserved with the entry
}

// Runs do not overlap, so the one with the highest start not above the sector is the only
// candidate. A run at 100 with 8 sectors holds 107 but not 108.
int32_t ChangeOverlay::Containing(uint64_t sector) const {
  const int32_t e = index_.Floor(sector);
  return e >= 0 && sector < entries_[size_t(e)].end() ? e : -1;
}

int32_t ChangeOverlay::EntryAt(uint64_t sector) const { return Containing(sector); }

// ---- Blocks and the ring ----

void ChangeOverlay::Unlink(int32_t b) {
  // The ring is closed: newer of the most recently used block, head_, leads to the least recently
  // used one. Unlinking leaves the block's own links as they were, so a relink must follow before
  // they are used.
  CacheBlock& block = blocks_[size_t(b)];
  blocks_[size_t(block.older)].newer = block.newer;
  blocks_[size_t(block.newer)].older = block.older;
}

void ChangeOverlay::LinkNewerThanHead(int32_t b) {
  CacheBlock& block = blocks_[size_t(b)];
  const int32_t lru = blocks_[size_t(head_)].newer;
  block.older = head_;
  block.newer = lru;
  blocks_[size_t(head_)].newer = b;
  blocks_[size_t(lru)].older = b;
}

void ChangeOverlay::Touch(int32_t b) {
  if (b == head_) return;
  // With A oldest, then B, and C as head, touching B takes it out and puts it between C and A.
  // Touching A moves nothing: A already follows C, and as the new head it makes B the oldest.
  if (b != Lru()) {
    Unlink(b);
    LinkNewerThanHead(b);
  }
  head_ = b;  // the least recently used block only needs the head to move
}

// A block without runs is the first to be taken again.
void ChangeOverlay::BlockEmptied(int32_t b) {
  // Stepping the head back leaves the block right behind the new head, which is the oldest place.
  // A lone block is its own neighbour and stays head.
  if (b == head_) {
    head_ = blocks_[size_t(b)].older;
    return;
  }
  Unlink(b);
  LinkNewerThanHead(b);
}

int32_t ChangeOverlay::TakeBlock(int32_t protect) {
  if (blocksInRing_ < int32_t(blocks_.size())) {
    // Blocks join the ring in index order, and a buffer is allocated when its block is first used.
    // If that fails, blocksInRing_ is unchanged and the next call tries the same block again.
    const int32_t b = blocksInRing_;
    CacheBlock& block = blocks_[size_t(b)];
    if (block.data == nullptr) block.data = static_cast<uint8_t*>(LineBlockAlloc(Bytes(sectorsPerBlock_)));
    if (block.data == nullptr) return -1;
    ++blocksInRing_;
    if (head_ < 0)
      block.older = block.newer = b;
    else
      LinkNewerThanHead(b);
    head_ = b;
    return b;
  }
  if (head_ < 0) return -1;
  // The ring is full, so the oldest block is emptied and becomes head. A protected block is passed
  // over for the next oldest; in a ring of one there is none and the call fails. Blocks hold plain
  // runs alone, so no change is lost.
  int32_t b = Lru();
  if (b == protect) b = blocks_[size_t(b)].newer;
  if (b == protect) return -1;
  CacheBlock& block = blocks_[size_t(b)];
  for (int32_t i = 0; i < block.runCount; ++i) FreeEntry(block.runs[i]);
  block.runCount = 0;
  Touch(b);
  return b;
}

uint32_t ChangeOverlay::BlockUsed(int32_t b) const {
  const CacheBlock& block = blocks_[size_t(b)];
  if (block.runCount == 0) return 0;
  // The runs are sorted by offset, so the last one gives the end of the used part. Space freed
  // before it is not reused: runs at 0 to 3 and 10 to 12 give 13.
  const OverlayEntry& last = entries_[size_t(block.runs[block.runCount - 1])];
  return last.blockOffset + last.count;
}

void ChangeOverlay::BlockAddRun(int32_t b, int32_t e) {
  CacheBlock& block = blocks_[size_t(b)];
  const uint32_t offset = entries_[size_t(e)].blockOffset;
  int32_t at = block.runCount;
  while (at > 0 && entries_[size_t(block.runs[at - 1])].blockOffset > offset) {
    block.runs[at] = block.runs[at - 1];
    --at;
  }
  block.runs[at] = e;
  ++block.runCount;
}

void ChangeOverlay::BlockRemoveRun(int32_t b, int32_t e) {
  CacheBlock& block = blocks_[size_t(b)];
  int32_t* end = block.runs + block.runCount;
  int32_t* at = std::find(block.runs, end, e);
  if (at == end) return;
  std::copy(at + 1, end, at);
  if (--block.runCount == 0) BlockEmptied(b);
}

// The new run must lie between the old one's neighbours in the block, because the list is not
// sorted again. ConvertToChange meets this by putting the tail of a run in place of the whole.
void ChangeOverlay::BlockReplaceRun(int32_t b, int32_t oldEntry, int32_t newEntry) {
  CacheBlock& block = blocks_[size_t(b)];
  std::replace(block.runs, block.runs + block.runCount, oldEntry, newEntry);
}

uint8_t* ChangeOverlay::RunData(const OverlayEntry& e) const {
  return blocks_[size_t(e.block)].data + Bytes(e.blockOffset);
}

// A new plain run behind the last run of the head block, or at the start of a
// block taken for it; exclude is a block that must not be used or evicted.
int32_t ChangeOverlay::NewPlainRun(uint64_t start, uint32_t count, const uint8_t* data, DevStatus status,
                                   uint16_t flags, int32_t exclude) {
  // The entry is secured before a block is taken, so a lack of entries evicts nothing. The data
  // may point into the exclude block, as when a split moves a piece; evicting that block would
  // open the source to being overwritten before the copy.
  if (blocks_.empty() || count == 0 || count > sectorsPerBlock_ || !EnsureRoom(1)) return -1;
  int32_t b = head_;
  uint32_t offset = 0;
  if (b >= 0 && b != exclude && BlockUsed(b) + count <= uint32_t(blocks_[size_t(b)].capacity) &&
      uint32_t(blocks_[size_t(b)].runCount) < maxRunsPerBlock_) {
    offset = BlockUsed(b);
  } else {
    b = TakeBlock(exclude);
    if (b < 0) return -1;
  }
  const int32_t e = NewEntry(start, count);
  OverlayEntry& run = entries_[size_t(e)];
  run.block = b;
  run.blockOffset = offset;
  run.status = status;
  run.statusFlags = flags;
  run.stamp = ++accessSeq_;
  std::memcpy(RunData(run), data, Bytes(count));
  BlockAddRun(b, e);
  Touch(b);
  return e;
}

// ---- Lookup and copy ----

bool ChangeOverlay::Usable(const OverlayEntry& e, uint64_t start, const OverlayLookupRequest& r,
                           uint64_t* usableEnd) const {
  *usableEnd = e.end();
  // Example: sectors 100 to 107 with an error for the last one. A start of 100 gives a usable end
  // of 107, so seven sectors; a start of 107 is refused, and so is any start when the status is
  // for the whole run.
  const bool refused = ((e.statusFlags & kRunFlagged) && !r.acceptFlagged) || (e.status != 0 && !r.acceptStatus);
  if (refused) {
    // A status of the last sector only leaves the sectors before it good.
    if ((e.statusFlags & kRunStatusAll) || start + 1 >= e.end()) return false;
    *usableEnd = e.end() - 1;
  }
  return r.acceptNoData || !e.IsChange() || VersionData(e, r.visible ? e.visible : e.current) != nullptr;
}

// A hit names an entry with offset and count; a miss gives in count how many sectors to read. With
// a set id the hit sectors may also be made a change of that set, cut out as an entry of their
// own.
OverlayHit ChangeOverlay::OverlayLookup(const OverlayLookupRequest& r) {
  OverlayHit hit;
  if (r.count == 0) return hit;
  const int32_t e = Containing(r.start);
  uint64_t usableEnd = 0;
  if (e >= 0 && Usable(entries_[size_t(e)], r.start, r, &usableEnd)) {
    const OverlayEntry& entry = entries_[size_t(e)];
    hit.entry = e;
    hit.offset = uint32_t(r.start - entry.start);
    hit.count = uint32_t(std::min<uint64_t>(usableEnd - r.start, r.count));
    if (r.setId == 0) {
      if (!entry.IsChange()) Touch(entry.block);
      return hit;
    }
    // A change that is already kept, or a lookup that does not ask to keep, needs no conversion;
    // the change stays with its present set.
    if (entry.IsChange() && (entry.keep || !r.keep)) return hit;
    const int32_t change = ConvertToChange(e, hit.offset, hit.count, r.setId, r.keep, nullptr, false);
    if (change < 0) {
      hit.createFailed = true;
      return hit;
    }
    hit.entry = change;
    hit.offset = 0;
    return hit;
  }
  // Not held: the caller reads up to the next run it may use.
  hit.count = r.count;
  const uint64_t end = r.start + r.count;
  // The index's own keys end the walk without touching the entries.
  for (int32_t x = e >= 0 ? NextEntry(e) : index_.LowerBound(r.start); x >= 0 && index_.Key(x) < end;
       x = NextEntry(x)) {
    const OverlayEntry& next = entries_[size_t(x)];
    // Runs that may not be used do not stop the walk, so the read covers them too. For 100 to 131
    // with a refused run at 104 and a usable one at 120, count is 20.
    if (Usable(next, next.start, r, &usableEnd)) {
      hit.count = uint32_t(next.start - r.start);
      break;
    }
  }
  return hit;
}

DevStatus ChangeOverlay::OverlayCopy(int32_t e, uint32_t byteOffset, void* buffer, bool visible, uint32_t byteCount) {
  if (e < 0 || size_t(e) >= entries_.size()) return kDevErrInternal;
  const OverlayEntry& entry = entries_[size_t(e)];
  if (entry.count == 0 || uint64_t(byteOffset) + byteCount > Bytes(entry.count)) return kDevErrInternal;
  if (!entry.IsChange()) {
    if (buffer != nullptr) BlockMove(buffer, RunData(entry) + byteOffset, byteCount);
    Touch(entry.block);
  } else if (buffer != nullptr) {
    const uint8_t* src = VersionData(entry, visible ? entry.visible : entry.current);
    if (src != nullptr)
      std::memcpy(buffer, src + byteOffset, byteCount);
    else
      std::memset(buffer, 0, byteCount);
  }
  // The user's version is what the reader asked for: no device error applies.
  if (entry.IsChange() && !visible && entry.Unconfirmed()) return kDevOk;
  // A last-sector status does not concern a copy that ends before that sector. With 8 sectors of
  // 512 bytes, a copy of the first 3584 bytes is good and one byte more returns the status.
  if (!(entry.statusFlags & kRunStatusAll) && uint64_t(byteOffset) + byteCount <= Bytes(entry.count - 1)) return kDevOk;
  return entry.status;
}

// ---- Storing ----

void ChangeOverlay::PieceStatus(const OverlayStore& s, uint64_t pieceEnd, DevStatus* status, uint16_t* flags) const {
  // A status belongs to the last sector of the whole store unless it is flagged for all sectors,
  // so a piece that ends earlier is good.
  const bool applies = (s.statusFlags & kRunStatusAll) || pieceEnd == s.start + s.count;
  *status = applies ? s.status : kDevOk;
  *flags = applies ? s.statusFlags : 0;
}

bool ChangeOverlay::OverlayStoreRead(uint64_t start, uint32_t count, int32_t setId, uint32_t storeFlags,
                                     DevStatus status, uint16_t statusFlags, const void* data) {
  OverlayStore s;
  s.start = start;
  s.count = count;
  s.setId = setId;
  s.flags = storeFlags;
  s.status = status;
  s.statusFlags = statusFlags;
  s.data = static_cast<const uint8_t*>(data);
  s.keep = setId != 0;
  int32_t first;
  return OverlayStoreRange(s, &first);
}

// Walks the range piece by piece, through held runs and the gaps between them. The end of a piece
// is fixed before StoreInto, which may split the entry. On failure the pieces already stored
// remain; on success firstEntry can still be -1, for instance when an update-only store met
// nothing but gaps.
bool ChangeOverlay::OverlayStoreRange(const OverlayStore& s, int32_t* firstEntry) {
  *firstEntry = -1;
  if (s.count == 0) return true;
  if (s.start + s.count < s.start) return false;
  const uint64_t end = s.start + s.count;
  bool touched = false;
  uint64_t firstSector = 0;
  for (uint64_t pos = s.start; pos < end;) {
    const int32_t e = Containing(pos);
    uint64_t to;
    if (e >= 0) {
      to = std::min(end, entries_[size_t(e)].end());
      if (!StoreInto(s, e, pos, to)) return false;
    } else {
      const int32_t next = index_.LowerBound(pos);
      to = next >= 0 ? std::min(end, entries_[size_t(next)].start) : end;
      if (s.flags & kStoreUpdateOnly) {
        pos = to;
        continue;
      }
      if (!FillGap(s, pos, to)) return false;
    }
    if (!touched) firstSector = pos;
    touched = true;
    if (s.flags & kStoreFirstOnly) break;
    pos = to;
  }
  // Found again: a small cache may have evicted runs of this very store.
  if (touched) *firstEntry = Containing(firstSector);
  return true;
}

bool ChangeOverlay::StorePlainRuns(uint64_t from, uint64_t to, const uint8_t* data, DevStatus status, uint16_t flags,
                                   uint64_t statusEnd) {
  for (uint64_t p = from; p < to;) {
    // At 128 sectors a block, 300 sectors become runs of 128, 128 and 44. Just the run that ends
    // at statusEnd, the end of the whole store, carries a last-sector status; a gap that ends
    // earlier gets none.
    const uint32_t n = uint32_t(std::min<uint64_t>(sectorsPerBlock_, to - p));
    const bool applies = (flags & kRunStatusAll) || p + n == statusEnd;
    if (NewPlainRun(p, n, data + Bytes(p - from), applies ? status : kDevOk, applies ? flags : 0, -1) < 0)
      return false;
    p += n;
  }
  return true;
}

bool ChangeOverlay::FillGap(const OverlayStore& s, uint64_t from, uint64_t to) {
  const uint8_t* data = s.data != nullptr ? s.data + Bytes(from - s.start) : nullptr;
  DevStatus status;
  uint16_t flags;
  PieceStatus(s, to, &status, &flags);
  if (s.setId == 0) {
    if (data == nullptr) return true;  // nothing to keep
    if (blocks_.empty()) return false;
    return StorePlainRuns(from, to, data, s.status, s.statusFlags, s.start + s.count);
  }
  const uint32_t count = uint32_t(to - from);
  if (!OverlayFits(count) || !EnsureRoom(1)) return false;
  uint8_t* base = nullptr;
  // The base is copied before the entry is made, so a failure leaves nothing behind. Without data
  // the change is still recorded, with a null base.
  if (data != nullptr && (base = static_cast<uint8_t*>(MemDup(data, Bytes(count)))) == nullptr) return false;
  const int32_t e = NewEntry(from, count);
  OverlayEntry& change = entries_[size_t(e)];
  change.setId = s.setId;
  change.keep = s.keep;
  change.base = base;
  change.status = status;
  change.statusFlags = flags;
  change.stamp = ++accessSeq_;
  CountChange(change, +1);
  return true;
}

bool ChangeOverlay::StoreInto(const OverlayStore& s, int32_t e, uint64_t from, uint64_t to) {
  DevStatus status;
  uint16_t flags;
  PieceStatus(s, to, &status, &flags);
  OverlayEntry* entry = &entries_[size_t(e)];
  const bool partial = from != entry->start || to != entry->end();
  const bool statusFits = status == entry->status || (status == kDevOk && to < entry->end());
  const bool consistent = flags == entry->statusFlags && statusFits && !(s.flags & kStoreConfirm);

  if (!entry->IsChange()) {
    if (s.setId != 0) {
      // The touched part becomes a change of the set. Device data read just
      // now is its base; without any, the cached bytes are, unless the store
      // overwrites them (they were never good data).
      const bool dropCached = s.data == nullptr && (s.flags & kStoreOverwrite);
      const uint8_t* base = s.data != nullptr ? s.data + Bytes(from - s.start) : nullptr;
      const int32_t c = ConvertToChange(e, uint32_t(from - entry->start), uint32_t(to - from), s.setId, s.keep, base,
                                        dropCached);
      if (c < 0) return false;
      if (s.data != nullptr || dropCached) {
        entries_[size_t(c)].status = status;
        entries_[size_t(c)].statusFlags = flags;
      }
      return true;
    }
    if (s.data == nullptr) return true;
    if (partial && !consistent) {
      e = Split(e, uint32_t(from - entry->start), uint32_t(to - from));
      if (e < 0) return false;
      entry = &entries_[size_t(e)];
    }
    uint8_t* dst = RunData(*entry) + Bytes(from - entry->start);
    const uint8_t* src = s.data + Bytes(from - s.start);
    if (std::memcmp(dst, src, Bytes(to - from)) != 0) {
      std::memcpy(dst, src, Bytes(to - from));
      entry->stamp = ++accessSeq_;
    }
    Touch(entry->block);
    if (to == entry->end()) {
      entry->status = status;
      entry->statusFlags = flags;
    }
    return true;
  }

  // A change is split only where the piece's data or status would not fit it.
  const bool hasData = VersionData(*entry, entry->visible) != nullptr;
  if (s.data != nullptr && partial && !(hasData && consistent)) {
    e = Split(e, uint32_t(from - entry->start), uint32_t(to - from));
    if (e < 0) return false;
    entry = &entries_[size_t(e)];
  }
  if (!StoreIntoChange(s, e, from, to)) return false;
  if (s.setId != 0 && s.keep && !entry->keep) {
    // The counts are undone with the old set and keep values and redone with the new ones, so the
    // fields may change only between the two calls.
    CountChange(*entry, -1);
    entry->setId = s.setId;
    entry->keep = 1;
    CountChange(*entry, +1);
  }
  return true;
}

bool ChangeOverlay::StoreIntoChange(const OverlayStore& s, int32_t e, uint64_t from, uint64_t to) {
  OverlayEntry& entry = entries_[size_t(e)];
  if (s.data == nullptr) return true;
  const bool reachesLast = to == entry.end();
  const bool flaggedStale =
      (entry.statusFlags & kRunFlagged) && ((entry.statusFlags & kRunStatusAll) || reachesLast);
  const bool allowed = (s.flags & (kStoreOverwrite | kStoreConfirm)) ||
                       VersionData(entry, entry.visible) == nullptr || flaggedStale;
  // Device data never replaces a user's change otherwise.
  if (!allowed) return true;
  const uint8_t* src = s.data + Bytes(from - s.start);
  const size_t bytes = Bytes(to - from);
  DevStatus status;
  uint16_t flags;
  PieceStatus(s, to, &status, &flags);

  if ((s.flags & kStoreConfirm) && entry.storedVersions > 0) {
    // The split made the piece the whole entry.
    const uint8_t* current = VersionData(entry, entry.current);
    if (current != nullptr && std::memcmp(current, src, bytes) == 0) {
      EntryConfirm(entry);
    } else {
      // The device holds something else: that is now the visible version,
      // kept beyond the chain; the user's version stays current.
      const bool hasExtra = entry.storedVersions > entry.chainLength;
      uint8_t* copy = hasExtra ? entry.versions[entry.chainLength].data
                               : static_cast<uint8_t*>(MemAlloc(Bytes(entry.count)));
      if (copy == nullptr || (!hasExtra && !ReserveVersions(entry, entry.chainLength + 1))) {
        if (!hasExtra) MemFree(copy);
        return false;
      }
      std::memcpy(copy, src, bytes);
      if (!hasExtra) {
        entry.versions[entry.chainLength] = EntryVersion{copy, 0, 0};
        ++entry.storedVersions;
      }
      SetVisible(entry, entry.chainLength + 1);
    }
  } else {
    uint8_t* dst = VersionData(entry, entry.visible);
    if (dst == nullptr) {
      // Only the base can lack data; a partial piece never gets here.
      if ((entry.base = static_cast<uint8_t*>(MemAlloc(Bytes(entry.count)))) == nullptr) return false;
      dst = entry.base;
    }
    std::memcpy(dst + Bytes(from - entry.start), src, bytes);
  }
  if (reachesLast) {
    entry.status = status;
    entry.statusFlags = flags;
  }
  entry.stamp = ++accessSeq_;
  return true;
}

// ---- Splitting, converting, removing ----

void ChangeOverlay::DistributeStatus(OverlayEntry& piece, const OverlayEntry& whole) const {
  // Cut 100 to 107 at 104 with an error on the last sector: 100 to 103 becomes good, 104 to 107
  // keeps the error.
  if (piece.end() == whole.end() || (whole.statusFlags & kRunStatusAll)) {
    piece.status = whole.status;
    piece.statusFlags = whole.statusFlags;
  } else {
    piece.status = kDevOk;
    piece.statusFlags = 0;
  }
}

// Returns the entry that covers exactly the given sectors, which is e itself when the range starts
// at its first sector and a new one otherwise. A failed change split leaves the entry whole; a
// failed plain split may have shortened it and dropped the rest from the cache.
int32_t ChangeOverlay::Split(int32_t e, uint32_t offset, uint32_t count) {
  const OverlayEntry& entry = entries_[size_t(e)];
  if (count == 0 || uint64_t(offset) + count > entry.count) return -1;
  if (offset == 0 && count == entry.count) return e;
  return entry.IsChange() ? SplitChange(e, offset, count) : SplitPlain(e, offset, count);
}

// Pieces stay in the block when it has room for more runs; otherwise a new
// piece moves its data to another block.
int32_t ChangeOverlay::SplitPlain(int32_t e, uint32_t offset, uint32_t count) {
  const OverlayEntry whole = entries_[size_t(e)];
  const int newPieces = (offset > 0) + (offset + count < whole.count);
  if (!EnsureRoom(newPieces)) return -1;
  const int32_t b = whole.block;
  // The pointer stays good through the loop because NewPlainRun is told not to evict block b. The
  // entry itself is cut in the first round, hence the copy in whole.
  const uint8_t* data = RunData(whole);

  struct PieceRange {
    uint32_t offset, count;
  } pieces[3];
  int n = 0;
  if (offset > 0) pieces[n++] = {0, offset};
  pieces[n++] = {offset, count};
  if (offset + count < whole.count) pieces[n++] = {offset + count, whole.count - offset - count};

  int32_t middle = -1;
  for (int i = 0; i < n; ++i) {
    int32_t id;
    if (i == 0) {
      id = e;
      entries_[size_t(e)].count = pieces[0].count;
    } else if (uint32_t(blocks_[size_t(b)].runCount) < maxRunsPerBlock_) {
      id = NewEntry(whole.start + pieces[i].offset, pieces[i].count);
      OverlayEntry& piece = entries_[size_t(id)];
      piece.block = b;
      piece.blockOffset = whole.blockOffset + pieces[i].offset;
      piece.stamp = whole.stamp;
      BlockAddRun(b, id);
    } else {
      id = NewPlainRun(whole.start + pieces[i].offset, pieces[i].count, data + Bytes(pieces[i].offset), 0, 0, b);
      if (id < 0) {
        // The cache just forgets these sectors; the piece asked for stays.
        if (pieces[i].offset == offset) return -1;
        continue;
      }
    }
    DistributeStatus(entries_[size_t(id)], whole);
    if (pieces[i].offset == offset) middle = id;
  }
  return middle;
}

int32_t ChangeOverlay::SplitChange(int32_t e, uint32_t offset, uint32_t count) {
  OverlayEntry& whole = entries_[size_t(e)];
  // For 10 sectors cut at offset 3 with count 4 the pieces are 0 to 3, 3 to 7 and 7 to 10, ends
  // excluded, and the entry keeps the first. At offset 0 the first piece is empty and the entry
  // keeps the second.
  const uint32_t cuts[3] = {0, offset, offset + count};
  const uint32_t ends[3] = {offset, offset + count, whole.count};
  // Every piece but the first gets buffers of its own; all are allocated
  // before anything changes.
  OverlayEntry made[2];
  int32_t madeFrom[2] = {};
  int m = 0;
  bool ok = true;
  const int kept = offset > 0 ? 0 : 1;  // the piece this entry keeps: its data sits at offset 0
  for (int i = kept + 1; i < 3 && ok; ++i) {
    if (cuts[i] == ends[i]) continue;
    OverlayEntry& piece = made[m];
    madeFrom[m++] = i;
    piece = whole;
    // The struct copy brought along the whole's pointers; they are cleared so that freeing a
    // half-made piece cannot free buffers the whole still owns.
    piece.versions = nullptr;
    piece.versionCapacity = 0;
    piece.storedVersions = 0;  // counts the copies made, so a failure frees just those
    piece.base = nullptr;
    const size_t at = Bytes(cuts[i]), bytes = Bytes(ends[i] - cuts[i]);
    if (whole.base != nullptr) ok = (piece.base = static_cast<uint8_t*>(MemDup(whole.base + at, bytes))) != nullptr;
    if (ok && whole.storedVersions > 0) ok = ReserveVersions(piece, whole.storedVersions);
    for (int32_t v = 0; ok && v < whole.storedVersions; ++v) {
      EntryVersion copy = whole.versions[v];
      ok = (copy.data = static_cast<uint8_t*>(MemDup(whole.versions[v].data + at, bytes))) != nullptr;
      if (ok) piece.versions[piece.storedVersions++] = copy;
    }
  }
  if (!ok || !EnsureRoom(m)) {
    for (int i = 0; i < m; ++i) FreeChangeData(made[i]);
    return -1;
  }
  const OverlayEntry before = whole;
  const bool unconfirmed = whole.Unconfirmed();
  int32_t middle = offset == 0 ? e : -1;
  whole.count = ends[kept] - cuts[kept];
  DistributeStatus(whole, before);
  for (int i = 0; i < m; ++i) {
    const int32_t id = NewEntry(before.start + cuts[madeFrom[i]], ends[madeFrom[i]] - cuts[madeFrom[i]]);
    OverlayEntry& piece = entries_[size_t(id)];
    // NewEntry has put the start in the index; the assignment then overwrites start and count with
    // those of the whole, so both are set again.
    const uint32_t pieceCount = piece.count;
    piece = made[i];
    piece.start = before.start + cuts[madeFrom[i]];
    piece.count = pieceCount;
    DistributeStatus(piece, before);
    if (cuts[madeFrom[i]] == offset) middle = id;
  }
  counters_.changedEntries += m;
  if (unconfirmed) counters_.unconfirmedEntries += m;
  return middle;
}

// The sectors [offset, offset + count) of the entry become (part of) a change
// of the set, with base (or the cached bytes, or nothing) as its base data.
int32_t ChangeOverlay::ConvertToChange(int32_t e, uint32_t offset, uint32_t count, int32_t setId, bool keep,
                                       const uint8_t* base, bool dropCached) {
  OverlayEntry& entry = entries_[size_t(e)];
  if (entry.IsChange()) {
    const int32_t piece = Split(e, offset, count);
    if (piece < 0) return -1;
    OverlayEntry& change = entries_[size_t(piece)];
    CountChange(change, -1);
    change.setId = setId;
    change.keep = keep;
    CountChange(change, +1);
    return piece;
  }
  // Two entries cover the worst case, a change in the middle and a rest behind it. The base is
  // copied before the run is cut up, so a failure up to there leaves the cached run as it was.
  if (!OverlayFits(count) || !EnsureRoom(2)) return -1;
  uint8_t* copy = nullptr;
  if (!dropCached) {
    copy = static_cast<uint8_t*>(MemDup(base != nullptr ? base : RunData(entry) + Bytes(offset), Bytes(count)));
    if (copy == nullptr) return -1;
  }
  const OverlayEntry whole = entry;
  const int32_t b = whole.block;
  int32_t change;
  if (offset == 0) {
    // This entry keeps the changed sectors; what follows stays cached.
    change = e;
    if (count < whole.count) {
      const int32_t rest = NewEntry(whole.start + count, whole.count - count);
      OverlayEntry& after = entries_[size_t(rest)];
      after.block = b;
      after.blockOffset = whole.blockOffset + count;
      after.stamp = whole.stamp;
      DistributeStatus(after, whole);
      // The rest takes the place of the whole in the block's list, so the run count stays the same
      // and its limit need not be checked.
      BlockReplaceRun(b, e, rest);
    } else {
      BlockRemoveRun(b, e);
    }
    entry.count = count;
  } else {
    // This entry keeps the sectors before; a piece behind stays cached too.
    entry.count = offset;
    DistributeStatus(entry, whole);
    change = NewEntry(whole.start + offset, count);
    const uint32_t restOffset = offset + count;
    // Example: a run of 100 to 109 with offset 3 and count 4 leaves 100 to 102 here, makes 103 to
    // 106 the change and keeps 107 to 109 at block offset + 7. The block's bytes for the middle go
    // unused.
    if (restOffset < whole.count) {
      const uint64_t restStart = whole.start + restOffset;
      const uint32_t restCount = whole.count - restOffset;
      if (uint32_t(blocks_[size_t(b)].runCount) < maxRunsPerBlock_) {
        const int32_t rest = NewEntry(restStart, restCount);
        OverlayEntry& after = entries_[size_t(rest)];
        after.block = b;
        after.blockOffset = whole.blockOffset + restOffset;
        after.stamp = whole.stamp;
        DistributeStatus(after, whole);
        BlockAddRun(b, rest);
      } else {
        // The block holds its most runs: the rest moves, or is just forgotten.
        const int32_t rest =
            NewPlainRun(restStart, restCount, blocks_[size_t(b)].data + Bytes(whole.blockOffset + restOffset), 0, 0, b);
        if (rest >= 0) DistributeStatus(entries_[size_t(rest)], whole);
      }
    }
  }
  OverlayEntry& changed = entries_[size_t(change)];
  const uint64_t start = changed.start;
  // Clears block and offset along with the rest, as a change has its own buffers; start is saved
  // because the index key must still match.
  changed = OverlayEntry{};
  changed.start = start;
  changed.count = count;
  DistributeStatus(changed, whole);
  changed.setId = setId;
  changed.keep = keep;
  changed.base = copy;
  changed.stamp = ++accessSeq_;
  CountChange(changed, +1);
  return change;
}

void ChangeOverlay::RemoveRun(int32_t e) {
  OverlayEntry& entry = entries_[size_t(e)];
  if (entry.IsChange()) {
    CountChange(entry, -1);
    SetVisible(entry, entry.current);  // drops it from the unconfirmed count
    FreeChangeData(entry);
  } else {
    BlockRemoveRun(entry.block, e);
  }
  FreeEntry(e);
}

bool ChangeOverlay::OverlayRemoveRange(uint64_t start, uint32_t count) {
  const uint64_t end = start + count;
  for (uint64_t pos = start; pos < end;) {
    int32_t e = Containing(pos);
    if (e < 0) {
      const int32_t next = index_.LowerBound(pos);
      if (next < 0 || entries_[size_t(next)].start >= end) return true;
      pos = entries_[size_t(next)].start;
      continue;
    }
    const OverlayEntry& entry = entries_[size_t(e)];
    const uint64_t to = std::min(end, entry.end());
    // Splitting first keeps what lies outside the range: removing 103 to 106 from 100 to 109
    // leaves 100 to 102 and 107 to 109. If a later split fails, the runs before it are already
    // gone.
    e = Split(e, uint32_t(pos - entry.start), uint32_t(to - pos));
    if (e < 0) return false;
    RemoveRun(e);
    pos = to;
  }
  return true;
}

}  // namespace zova

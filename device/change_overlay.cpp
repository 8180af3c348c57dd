// The change side of the overlay: versions of changed runs, edits, undo
// levels, held sets, confirming, reverting and the lists of changes.
#include <algorithm>
#include <cstring>

#include "base/mem.h"
#include "device/change_overlay.h"

namespace zova {
namespace {

constexpr int32_t kVersionGrowth = 16;

bool Inside(const ChangeLevel& l, const OverlayEntry& e) { return e.start >= l.start && e.end() <= l.start + l.count; }
bool Touches(const ChangeLevel& l, const OverlayEntry& e) { return e.start <= l.start + l.count && l.start <= e.end(); }

}  // namespace

// ---- Versions and counters ----

uint8_t* ChangeOverlay::VersionData(const OverlayEntry& e, int32_t v) const {
  return v == 0 ? e.base : e.versions[v - 1].data;
}

void ChangeOverlay::FreeChangeData(OverlayEntry& e) {
  MemFreeAndNil(e.base);
  for (int32_t v = 0; v < e.storedVersions; ++v) MemFreeAndNil(e.versions[v].data);
  MemFreeAndNil(e.versions);
  e.versionCapacity = e.storedVersions = e.chainLength = e.visible = e.current = 0;
}

bool ChangeOverlay::ReserveVersions(OverlayEntry& e, int32_t records) {
  if (records <= e.versionCapacity) return true;
  const int32_t capacity = (records + kVersionGrowth - 1) / kVersionGrowth * kVersionGrowth;
  void* p = e.versions;
  if (!MemRealloc(p, size_t(capacity) * sizeof(EntryVersion))) return false;
  e.versions = static_cast<EntryVersion*>(p);
  e.versionCapacity = capacity;
  return true;
}

void ChangeOverlay::CountChange(const OverlayEntry& e, int sign) {
  counters_.changedEntries += sign;
  counters_.changedSectors += uint32_t(sign) * e.count;
  if (sign > 0) {
    const uint32_t set = uint32_t(e.setId);
    counters_.minSet = counters_.minSet == 0 ? set : std::min(counters_.minSet, set);
    counters_.maxSet = std::max(counters_.maxSet, set);
  } else if (counters_.changedSectors == 0) {
    counters_.minSet = counters_.maxSet = 0;
  }
}

void ChangeOverlay::SetCurrent(OverlayEntry& e, int32_t v) {
  const bool was = e.Unconfirmed();
  e.current = v;
  counters_.unconfirmedEntries += int(e.Unconfirmed()) - int(was);
}

void ChangeOverlay::SetVisible(OverlayEntry& e, int32_t v) {
  const bool was = e.Unconfirmed();
  e.visible = v;
  counters_.unconfirmedEntries += int(e.Unconfirmed()) - int(was);
}

bool ChangeOverlay::OverlayFits(uint64_t sectors) const {
  return uint64_t(counters_.changedSectors) + sectors <= uint64_t(counters_.capacity);
}

// ---- Virtual writes and edits ----

bool ChangeOverlay::OverlayWriteBytes(const OverlayWrite& w, OverlayWriteResult* result) {
  *result = OverlayWriteResult{};
  if (w.data == nullptr || w.setId == 0 || sectorSize_ == 0) return false;
  uint64_t sector = w.start;
  const uint8_t* data = w.data;
  uint32_t left = w.byteCount;
  uint32_t byteOffset = w.byteOffset;
  while (left > 0 && result->sectorsDone < w.count) {
    OverlayLookupRequest r;
    r.start = sector;
    r.count = w.count - result->sectorsDone;
    r.setId = w.setId;
    r.acceptNoData = true;
    // A flagged run holds filler, not device data: it never becomes base data.
    const OverlayHit hit = OverlayLookup(r);
    if (hit.createFailed) {
      result->createFailed = true;
      return false;
    }
    int32_t e = hit.entry;
    uint32_t offset = hit.offset, usable = hit.count;
    if (e < 0) {
      OverlayStore s;
      s.start = sector;
      s.count = hit.count;
      s.setId = w.setId;
      s.flags = kStoreOverwrite | kStoreFirstOnly;
      s.status = kDevErrSkipped;
      s.statusFlags = kRunStatusAll;
      if (!OverlayStoreRange(s, &e) || e < 0) {
        result->createFailed = true;
        return false;
      }
      const OverlayEntry& made = entries_[size_t(e)];
      offset = uint32_t(sector - made.start);
      usable = uint32_t(std::min<uint64_t>(made.end() - sector, r.count));
    }
    const uint32_t bytes = uint32_t(std::min<uint64_t>(left, Bytes(usable) - byteOffset));
    if (!OverlayEditBytes(e, uint32_t(Bytes(offset)) + byteOffset, data, w.tag, w.setId, bytes)) return false;
    const uint32_t used = uint32_t((uint64_t(byteOffset) + bytes + sectorSize_ - 1) / sectorSize_);
    result->sectorsDone += used;
    sector += used;
    data += bytes;
    left -= bytes;
    byteOffset = 0;
  }
  return left == 0;
}

int32_t ChangeOverlay::EditChangeNumber(const OverlayEntry& e, int32_t setId, uint16_t tag) const {
  if (openLevel_) return openNumber_;
  if (current_ >= 0 && current_ == int32_t(levels_.size()) - 1 && counters_.unconfirmedEntries > 0) {
    const ChangeLevel& l = levels_[size_t(current_)];
    if (l.setId == setId && l.tag == tag && Inside(l, e)) return l.changeNumber;
  }
  return CurrentLevelNumber() + 1;
}

void ChangeOverlay::RecordLevel(int32_t changeNumber, const OverlayEntry& e, int32_t setId, uint16_t tag) {
  lastStepUndo_ = false;
  if (current_ >= 0) {
    const ChangeLevel& l = levels_[size_t(current_)];
    if (l.changeNumber == changeNumber && (openLevel_ || (l.setId == setId && l.tag == tag)) && Inside(l, e)) return;
  }
  OverlayDropRedo();
  if (openLevel_) {
    // One held set is one level: a run it already touched grows.
    for (int32_t i = current_; i >= 0 && levels_[size_t(i)].changeNumber == changeNumber; --i) {
      ChangeLevel& l = levels_[size_t(i)];
      if (!Touches(l, e)) continue;
      const uint64_t start = std::min(l.start, e.start);
      l.count = uint32_t(std::max(l.start + l.count, e.end()) - start);
      l.start = start;
      l.setId = setId;
      l.tag = tag;
      return;
    }
  }
  levels_.push_back(ChangeLevel{changeNumber, e.start, e.count, setId, tag});
  current_ = int32_t(levels_.size()) - 1;
}

// Cuts the redo versions; a visible version among them is kept beyond the chain.
void ChangeOverlay::CutRedoVersions(OverlayEntry& e) {
  if (e.current == e.chainLength) return;
  EntryVersion kept{};
  bool keep = false;
  for (int32_t v = e.current + 1; v <= e.storedVersions; ++v) {
    if (v == e.visible) {
      kept = e.versions[v - 1];
      keep = true;
    } else {
      MemFreeAndNil(e.versions[v - 1].data);
    }
  }
  e.chainLength = e.current;
  e.storedVersions = e.chainLength;
  if (keep) {
    e.versions[e.storedVersions++] = kept;
    e.visible = e.chainLength + 1;
  }
}

// A new version on top of the current one, with its contents.
bool ChangeOverlay::PushVersion(OverlayEntry& e, int32_t changeNumber, int32_t setId) {
  uint8_t* data = static_cast<uint8_t*>(MemAlloc(Bytes(e.count)));
  if (data == nullptr || !ReserveVersions(e, e.current + 2)) {
    MemFree(data);
    return false;
  }
  const uint8_t* from = VersionData(e, e.current);
  if (from != nullptr)
    std::memcpy(data, from, Bytes(e.count));
  else
    std::memset(data, 0, Bytes(e.count));
  CutRedoVersions(e);
  const EntryVersion added{data, changeNumber, setId};
  if (e.storedVersions > e.chainLength) {
    // The visible copy beyond the chain moves behind the new version.
    e.versions[e.chainLength + 1] = e.versions[e.chainLength];
    e.versions[e.chainLength] = added;
    ++e.visible;
  } else {
    e.versions[e.chainLength] = added;
  }
  ++e.chainLength;
  ++e.storedVersions;
  SetCurrent(e, e.chainLength);
  return true;
}

bool ChangeOverlay::OverlayEditBytes(int32_t e, uint32_t byteOffset, const uint8_t* data, uint16_t tag, int32_t setId,
                                     uint32_t length) {
  if (setId == 0 || e < 0 || size_t(e) >= entries_.size()) return false;
  const OverlayEntry* entry = &entries_[size_t(e)];
  if (!entry->IsChange() || entry->count == 0 || uint64_t(byteOffset) + length > Bytes(entry->count)) return false;
  if (length == 0) return true;

  // Only the bytes that differ from what reads show now are an edit.
  if (const uint8_t* now = VersionData(*entry, entry->current)) {
    uint32_t head = 0, tail = length;
    while (head < length && now[byteOffset + head] == data[head]) ++head;
    if (head == length) return true;
    while (now[byteOffset + tail - 1] == data[tail - 1]) --tail;
    byteOffset += head;
    data += head;
    length = tail - head;
  }
  const int32_t changeNumber = EditChangeNumber(*entry, setId, tag);

  // Versions hold whole entries: the entry shrinks to the sectors touched.
  const uint32_t first = byteOffset / sectorSize_;
  const uint32_t last = (byteOffset + length - 1) / sectorSize_;
  const bool currentCarries = entry->current >= 1 && entry->versions[entry->current - 1].changeNumber == changeNumber &&
                              entry->versions[entry->current - 1].setId == setId;
  if (!(first == 0 && last == entry->count - 1) && !currentCarries) {
    e = Split(e, first, last - first + 1);
    if (e < 0) return false;
    byteOffset -= uint32_t(Bytes(first));
    entry = &entries_[size_t(e)];
  }
  OverlayEntry& edited = entries_[size_t(e)];
  const bool inPlace = edited.current >= 1 && edited.current != edited.visible &&
                       edited.versions[edited.current - 1].changeNumber == changeNumber &&
                       edited.versions[edited.current - 1].setId == setId;
  if (!inPlace && !PushVersion(edited, changeNumber, setId)) return false;
  RecordLevel(changeNumber, edited, setId, tag);
  std::memcpy(VersionData(edited, edited.current) + byteOffset, data, length);
  edited.stamp = ++accessSeq_;
  heldByUser_ = false;
  return true;
}

// ---- Undo and redo ----

bool ChangeOverlay::StepLevel(const ChangeLevel& level, bool undo) {
  bool moved = false;
  const uint64_t end = level.start + level.count;
  for (int32_t x = index_.LowerBound(level.start); x >= 0 && entries_[size_t(x)].start < end; x = NextEntry(x)) {
    OverlayEntry& e = entries_[size_t(x)];
    if (!e.IsChange()) continue;
    int32_t v = e.current;
    if (undo)
      while (v >= 1 && e.versions[v - 1].changeNumber >= level.changeNumber) --v;
    else
      while (v < e.chainLength && e.versions[v].changeNumber <= level.changeNumber) ++v;
    if (v == e.current) continue;
    SetCurrent(e, v);
    e.stamp = ++accessSeq_;
    moved = true;
  }
  return moved;
}

bool ChangeOverlay::OverlayStepTo(int32_t target) {
  bool moved = false;
  if (current_ < 0 && target < 0) {
    openNumber_ = 0;
    openLevel_ = false;
  }
  while (current_ >= 0 && levels_[size_t(current_)].changeNumber > target) {
    const ChangeLevel level = levels_[size_t(current_)];
    openNumber_ = level.changeNumber;
    openLevel_ = false;
    moved |= StepLevel(level, true);
    lastStepUndo_ = true;
    --current_;
  }
  while (current_ + 1 < int32_t(levels_.size()) && levels_[size_t(current_ + 1)].changeNumber <= target) {
    const ChangeLevel level = levels_[size_t(current_ + 1)];
    openNumber_ = level.changeNumber;
    openLevel_ = false;
    moved |= StepLevel(level, false);
    lastStepUndo_ = false;
    ++current_;
  }
  if (moved) heldByUser_ = false;
  return moved;
}

int32_t ChangeOverlay::StepOneTarget(bool undo) const {
  const int32_t now = CurrentLevelNumber();
  if (undo) return now - 1;
  const bool hasNext = current_ + 1 < int32_t(levels_.size());
  const int32_t next = hasNext ? levels_[size_t(current_ + 1)].changeNumber : 0;
  return hasNext && next > now ? next : now + 1;
}

bool ChangeOverlay::OverlayStepOne(bool undo) { return OverlayStepTo(StepOneTarget(undo)); }

int64_t ChangeOverlay::OverlayStepPosition(int32_t target) const {
  const bool undo = target < CurrentLevelNumber();
  int32_t at = -1;
  if (undo) {
    for (int32_t i = current_; i >= 0 && levels_[size_t(i)].changeNumber > target; --i) at = i;
  } else {
    for (int32_t i = current_ + 1; i < int32_t(levels_.size()) && at < 0; ++i)
      if (levels_[size_t(i)].changeNumber >= target) at = i;
  }
  if (at < 0) return -1;
  const ChangeLevel& level = levels_[size_t(at)];
  const int32_t x = Containing(level.start);
  if (x < 0 || !entries_[size_t(x)].IsChange()) return -1;
  const OverlayEntry& e = entries_[size_t(x)];
  int32_t upper, lower;
  if (undo) {
    if (e.current < 1) return -1;
    upper = 1;
    while (upper <= e.chainLength && e.versions[upper - 1].changeNumber < level.changeNumber) ++upper;
    if (upper > e.chainLength) return -1;
    lower = upper - 1;
  } else {
    if (e.current >= e.chainLength) return -1;
    upper = e.current + 1;
    lower = e.current;
  }
  const uint8_t* a = VersionData(e, lower);
  const uint8_t* b = VersionData(e, upper);
  size_t offset = 0;
  if (a != nullptr) {
    const size_t bytes = Bytes(e.count);
    while (offset < bytes && a[offset] == b[offset]) ++offset;
    if (offset == bytes) offset = 0;
  }
  return int64_t(Bytes(e.start) + offset);
}

void ChangeOverlay::OverlayDropRedo() {
  for (int32_t i = int32_t(levels_.size()) - 1; i > current_; --i) {
    const ChangeLevel& level = levels_[size_t(i)];
    const uint64_t end = level.start + level.count;
    for (int32_t x = index_.LowerBound(level.start); x >= 0 && entries_[size_t(x)].start < end; x = NextEntry(x))
      if (entries_[size_t(x)].IsChange()) CutRedoVersions(entries_[size_t(x)]);
  }
  levels_.resize(size_t(current_ + 1));
}

void ChangeOverlay::OverlayOpenLevel(bool open) {
  openNumber_ = CurrentLevelNumber() + 1;
  openLevel_ = open;
}

bool ChangeOverlay::OverlayCancelOpenLevel() {
  if (!openLevel_) return false;
  if (CurrentLevelNumber() < openNumber_) {
    openLevel_ = false;  // the held set never edited anything
    return false;
  }
  const bool moved = OverlayStepTo(openNumber_ - 1);
  OverlayDropRedo();
  openLevel_ = false;
  return moved;
}

void ChangeOverlay::ClearLevels() {
  levels_.clear();
  current_ = -1;
  lastStepUndo_ = false;
  openLevel_ = false;
  openNumber_ = 0;
}

// ---- Queries ----

bool ChangeOverlay::OverlaySetsUnconfirmed(int32_t minSet, int32_t maxSet) const {
  for (int32_t x = index_.First(); x >= 0; x = NextEntry(x)) {
    const OverlayEntry& e = entries_[size_t(x)];
    if (e.IsChange() && e.Unconfirmed() && e.setId >= minSet && e.setId <= maxSet) return true;
  }
  return false;
}

bool ChangeOverlay::OverlayRangeUnconfirmed(uint64_t start, uint32_t count) const {
  const uint64_t end = start + count;
  int32_t x = Containing(start);
  if (x < 0) x = index_.LowerBound(start);
  for (; x >= 0 && entries_[size_t(x)].start < end; x = NextEntry(x))
    if (entries_[size_t(x)].IsChange() && entries_[size_t(x)].Unconfirmed()) return true;
  return false;
}

int32_t ChangeOverlay::OverlayLevelAt() const {
  if (counters_.unconfirmedEntries == 0) return 0;
  const int32_t at = lastStepUndo_ ? current_ + 1 : current_;
  return at >= 0 && at < int32_t(levels_.size()) ? levels_[size_t(at)].setId : 0;
}

std::vector<ChangeListItem> ChangeOverlay::OverlayListChanges(int32_t* unconfirmedCount, int32_t maxSet,
                                                              int32_t minSet, bool includeUnconfirmed) const {
  std::vector<ChangeListItem> items;
  *unconfirmedCount = 0;
  for (int32_t x = index_.First(); x >= 0; x = NextEntry(x)) {
    const OverlayEntry& e = entries_[size_t(x)];
    if (!e.IsChange() || e.count == 0) continue;
    const bool unconfirmed = e.Unconfirmed() && includeUnconfirmed;
    if (!unconfirmed && !(minSet != 0 && e.setId >= minSet && e.setId <= maxSet)) continue;
    if (unconfirmed) ++*unconfirmedCount;
    items.push_back(ChangeListItem{e.start, e.count, uint8_t(e.Unconfirmed()),
                                   uint8_t(VersionData(e, e.visible) == nullptr),
                                   uint8_t(VersionData(e, e.current) == nullptr)});
  }
  return items;
}

bool ChangeOverlay::IsCurrentLevel(int32_t setId) const {
  return setId != 0 && current_ >= 0 && levels_[size_t(current_)].setId == setId;
}

bool ChangeOverlay::IsNextLevel(int32_t setId) const {
  return setId != 0 && current_ + 1 < int32_t(levels_.size()) && levels_[size_t(current_ + 1)].setId == setId;
}

int32_t ChangeOverlay::LevelNeighbour(bool undo, int32_t* setId) const {
  *setId = 0;
  if (undo) {
    if (current_ < 0) return 0;
    const int32_t set = levels_[size_t(current_)].setId;
    int32_t i = current_;
    while (i > 0 && levels_[size_t(i - 1)].setId == set) --i;
    *setId = set;
    return std::max(levels_[size_t(i)].changeNumber - 1, 0);
  }
  int32_t j = current_ + 1;
  if (j >= int32_t(levels_.size())) return CurrentLevelNumber();
  const int32_t set = levels_[size_t(j)].setId;
  while (j + 1 < int32_t(levels_.size()) && levels_[size_t(j + 1)].setId == set) ++j;
  *setId = set;
  return levels_[size_t(j)].changeNumber;
}

// ---- Held sets ----

void ChangeOverlay::OverlayHoldStart(int32_t setId, bool open) {
  if (open) OverlayOpenLevel(true);
  heldSetId_ = setId;
}

void ChangeOverlay::OverlayHoldEnd(int32_t setId, bool close) {
  if (setId != heldSetId_) return;
  if (close) OverlayOpenLevel(false);
  heldSetId_ = 0;
}

bool ChangeOverlay::OverlayHoldCancel(int32_t setId) {
  if (setId != heldSetId_) return false;
  heldSetId_ = 0;
  return OverlayCancelOpenLevel();
}

// ---- Confirming, reverting, resetting ----

void ChangeOverlay::EntryConfirm(OverlayEntry& e) {
  SetVisible(e, e.current);
  if (e.storedVersions > e.chainLength) {
    MemFreeAndNil(e.versions[e.chainLength].data);
    e.storedVersions = e.chainLength;
  }
}

// The change leaves the overlay. What the device is known to hold (its
// visible version) may stay behind as cached runs: after an applied write
// that is the new contents, not the old base.
void ChangeOverlay::EntryRevert(int32_t x, bool keepInCache) {
  OverlayEntry& e = entries_[size_t(x)];
  OverlayEntry gone = e;
  CountChange(gone, -1);
  SetVisible(e, e.current);
  FreeEntry(x);  // the record is gone; its buffers are still held by `gone`
  const uint8_t* visible = VersionData(gone, gone.visible);
  if (keepInCache && visible != nullptr && !blocks_.empty())
    StorePlainRuns(gone.start, gone.end(), visible, gone.status, gone.statusFlags, gone.end());
  FreeChangeData(gone);
}

bool ChangeOverlay::MakeVisibleTheBase(OverlayEntry& e) {
  if (e.visible != 0) {
    uint8_t* visible = e.versions[e.visible - 1].data;
    e.versions[e.visible - 1].data = e.base;  // freed with the versions
    e.base = visible;
  }
  for (int32_t v = 0; v < e.storedVersions; ++v) MemFreeAndNil(e.versions[v].data);
  MemFreeAndNil(e.versions);
  SetVisible(e, 0);
  SetCurrent(e, 0);
  e.versionCapacity = e.storedVersions = e.chainLength = 0;
  return true;
}

bool ChangeOverlay::OverlayResetHistory() {
  bool any = false;
  const size_t slots = entries_.size();  // reverting only adds plain runs
  for (size_t x = 0; x < slots; ++x) {
    OverlayEntry& e = entries_[x];
    if (e.count == 0 || !e.IsChange() || e.storedVersions == 0) continue;
    any = true;
    if (e.keep && VersionData(e, e.visible) != nullptr)
      MakeVisibleTheBase(e);
    else
      EntryRevert(int32_t(x), true);
  }
  ClearLevels();
  return any;
}

void ChangeOverlay::OverlayDiscardSets(int32_t minSet, int32_t maxSet, bool keepBaseInCache) {
  minSet = std::max(minSet, 1);
  const size_t slots = entries_.size();
  for (size_t x = 0; x < slots; ++x) {
    OverlayEntry& e = entries_[x];
    if (e.count == 0 || !e.IsChange() || e.setId < minSet || e.setId > maxSet) continue;
    if (e.storedVersions == 0)
      EntryRevert(int32_t(x), keepBaseInCache);
    else
      e.keep = 0;  // goes at the next reset of the history
  }
}

// ---- Checks ----

bool ChangeOverlay::CheckInvariants() const {
  if (!index_.Valid()) return false;
  OverlayCounters seen;
  seen.capacity = counters_.capacity;
  uint64_t lastEnd = 0;
  bool firstEntry = true;
  int32_t used = 0;
  for (int32_t x = index_.First(); x >= 0; x = NextEntry(x)) {
    const OverlayEntry& e = entries_[size_t(x)];
    ++used;
    if (e.count == 0 || index_.Key(x) != e.start) return false;
    if (!firstEntry && e.start < lastEnd) return false;  // overlap
    firstEntry = false;
    lastEnd = e.end();
    if (e.IsChange()) {
      if (e.block != -1 || e.current > e.chainLength || e.visible > e.storedVersions) return false;
      if (e.storedVersions > e.chainLength + 1) return false;
      if (e.storedVersions == e.chainLength + 1 && e.visible != e.storedVersions) return false;
      for (int32_t v = 0; v < e.storedVersions; ++v)
        if (e.versions[v].data == nullptr) return false;
      ++seen.changedEntries;
      seen.changedSectors += e.count;
      seen.unconfirmedEntries += e.Unconfirmed();
    } else {
      if (e.block < 0 || e.block >= int32_t(blocks_.size())) return false;
      const CacheBlock& b = blocks_[size_t(e.block)];
      if (e.blockOffset + e.count > uint32_t(b.capacity)) return false;
      if (std::find(b.runs, b.runs + b.runCount, x) == b.runs + b.runCount) return false;
    }
  }
  if (used + int32_t(free_.size()) != int32_t(entries_.size())) return false;
  int32_t runs = 0;
  for (int32_t b = 0; b < int32_t(blocks_.size()); ++b) {
    const CacheBlock& block = blocks_[size_t(b)];
    if (uint32_t(block.runCount) > maxRunsPerBlock_) return false;
    for (int32_t i = 0; i < block.runCount; ++i) {
      const OverlayEntry& e = entries_[size_t(block.runs[i])];
      if (e.count == 0 || e.IsChange() || e.block != b) return false;
      if (i > 0 && entries_[size_t(block.runs[i - 1])].blockOffset + entries_[size_t(block.runs[i - 1])].count >
                       e.blockOffset)
        return false;
    }
    runs += block.runCount;
  }
  // The ring holds exactly the blocks in use, linked both ways.
  int32_t ringSize = 0;
  if (head_ >= 0) {
    int32_t b = head_;
    do {
      const CacheBlock& block = blocks_[size_t(b)];
      if (blocks_[size_t(block.older)].newer != b) return false;
      b = block.older;
      if (++ringSize > int32_t(blocks_.size())) return false;
    } while (b != head_);
  }
  if (ringSize != blocksInRing_) return false;
  if (current_ < -1 || current_ >= int32_t(levels_.size())) return false;
  return seen.changedEntries == counters_.changedEntries && seen.changedSectors == counters_.changedSectors &&
         seen.unconfirmedEntries == counters_.unconfirmedEntries && runs + counters_.changedEntries == used;
}

}  // namespace zova

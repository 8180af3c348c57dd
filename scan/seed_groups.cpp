/*
 * Sorts confirmed key records into chunked sets and merges them into the candidate keys and groups
 * of a ScanTable. A fragment alternative enters through FsCandidateKeyFor, which finds or makes
 * its key and passes the confirmed records one by one to ScanKeyBufferListAdd; that picks a chunk,
 * splits it when full and inserts. A seed enters through ScanGroupAddRecord, which copies its
 * totals, settles the group, merges the permitted key records and then empties part of the seed.
 * Both paths charge table.memoryCounter with the fixed sizes below, not with sizeof. Nothing here
 * locks, so only one thread at a time may change a table.
 */
#include "scan/seed_groups.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/mem.h"
#include "scan/scan_track.h"

namespace zova {
namespace {

// Memory accounting, in the record sizes of a log-compatible build.
constexpr int32_t kKeyStep = 4096;
constexpr int64_t kKeyStepBytes = 245760;  // 4,096 keys of 60 bytes
// Buffer lists are charged by chunks and records in use, not by array capacity. A record in a
// group's list is charged kKeyRecBytes instead.
constexpr int64_t kBufferChunkBytes = 24;
constexpr int64_t kBufferRecordBytes = 16;
constexpr int32_t kGroupRecordStep = 256;
constexpr int64_t kGroupRecordStepBytes = 1024;
constexpr int64_t kKeyRecBytes = 12;

// An equal record (KeyRecSame) in the run equal in order from index at.
bool SameInRun(const KeyRecChunk& chunk, int32_t at, const KeyRec& record) {
  // Equal in order does not mean equal: records may still differ in the no-length bit, so the
  // whole run is searched. A position at the chunk's end finds nothing.
  for (int32_t i = at; i < chunk.count && KeyRecCompare(chunk.records[i], record) == 0; ++i)
    if (KeyRecSame(chunk.records[i], record)) return true;
  return false;
}

// A new chunk behind chunk c, empty; false when memory ran out.
bool InsertChunkAfter(ScanKeyBufferList& list, int32_t c) {
  // The count goes up only after this succeeds, so a failure leaves the list as it was.
  if (!ScanResizeBlock(list.chunks, size_t(list.chunkCount) + 1)) return false;
  // Only the chunk headers move up, their record arrays stay in place. With c = 1 of 4 chunks, 4 -
  // 1 - 1 = 2 headers move; c = -1 puts the new chunk in front.
  std::memmove(list.chunks + c + 2, list.chunks + c + 1, size_t(list.chunkCount - c - 1) * sizeof(KeyRecChunk));
  list.chunks[c + 1] = KeyRecChunk{};
  ++list.chunkCount;
  return true;
}

// Splits full chunk c around insertion position p; c and p then name the
// chunk and position that take the record.
bool SplitChunk(ScanKeyBufferList& list, int32_t& c, int32_t& p) {
  const int32_t n = list.chunks[c].count;
  if (p >= n) {
    // At the very end: a chunk of its own.
    if (!InsertChunkAfter(list, c)) return false;
    // No record is copied here, so ascending inserts leave full chunks behind them.
    ++c;
    p = 0;
    return true;
  }
  // The side that takes the record starts out smaller. With n = 4096, p = 3001 moves 2049 records
  // and leaves 2047; p = 501 moves 2047 and leaves 2049.
  const int32_t moved = p > n / 2 ? n / 2 + 1 : n / 2 - 1;
  // The new chunk gets room for a full chunk when the record goes there, otherwise for half of
  // one.
  const int32_t room = p > n / 2 ? n : n / 2;
  KeyRec* array = static_cast<KeyRec*>(MemAlloc(size_t(std::max<int64_t>(room, KeyRecCapacityFor(moved))) *
                                                sizeof(KeyRec)));
  // The array is allocated before the list changes, so that either failure leaves chunk c whole.
  if (!array) return false;
  if (!InsertChunkAfter(list, c)) {
    MemFree(array);
    return false;
  }
  // Looked up only after InsertChunkAfter, which resizes the chunk array and may move it.
  KeyRecChunk& old = list.chunks[c];
  const int32_t stay = n - moved;
  std::memcpy(array, old.records + stay, size_t(moved) * sizeof(KeyRec));
  old.count = stay;
  list.chunks[c + 1] = KeyRecChunk{array, moved};
  // True just for positions behind the middle: p = 3001 becomes 3001 - 2047 = 954 in the new
  // chunk, while p = 2048 stays in the old one, which keeps 2049 records.
  if (p > stay) {
    ++c;
    p -= stay;
  }
  return true;
}

// The record count includes the first record; the further records hold the
// others, so the first is never stored twice.
bool AddGroupRecord(ScanTable& table, ScanGroup& group, int32_t r) {
  if (group.recordCount == 0) group.recordCount = 1;
  if (r == group.firstRecord) return true;
  const int32_t further = group.recordCount - 1;
  // The array grows whenever the further records fill a whole step: at 0 to 256 entries, at 256 to
  // 512.
  if (further % kGroupRecordStep == 0) {
    if (!ScanResizeBlock(group.furtherRecords, size_t(further) + kGroupRecordStep)) return false;
    table.memoryCounter += kGroupRecordStepBytes;
  }
  group.furtherRecords[further] = r;
  ++group.recordCount;
  return true;
}

// A group that r heads and whose totals are set: seeding it again would
// recount its totals from this seed alone.
bool HeadsSeededGroup(const ScanTable& table, int32_t g, int32_t r) {
  return g >= 0 && g < table.groupCount && table.groups[g].firstRecord == r && table.groups[g].totalsSet;
}

bool KeyRecAllowed(uint32_t optionWord, const KeyRec& r) {
  // A negative type index marks a file-system structure, any other a raw signature; each kind
  // needs its own option bit.
  return r.typeIndex < 0 ? (optionWord & kCalcOptFsStructures) != 0 : (optionWord & kCalcOptRawSignatures) != 0;
}

}  // namespace

// Copies plain numbers, so the totals stay valid after ScanGroupAddRecord has emptied the seed.
ScanSeedTotals FsFragmentSeedTotals(const FsFragmentSeed& seed) {
  ScanSeedTotals t;
  t.keyItems = seed.keyItemCount;
  t.pairs = seed.pairTotal;
  t.primaryKeyItems = seed.primaryKeyItems;
  t.primaryPairs = seed.primaryPairs;
  t.numberCount = seed.numberCount;
  t.firstNumber = seed.firstNumber;
  t.largestNumber = seed.largestNumber;
  t.largestCluster = seed.largestCluster;
  return t;
}

int32_t ScanKeyBufferListFind(const KeyRecChunk* chunks, int32_t chunkCount, const KeyRec& record) {
  int32_t lower = 0, upper = chunkCount;
  while (lower < upper) {
    const int32_t mid = lower + (upper - lower) / 2;
    // An empty chunk has no first record to read and counts as not below.
    if (chunks[mid].count > 0 && KeyRecCompare(chunks[mid].records[0], record) < 0)
      lower = mid + 1;
    else
      upper = mid;
  }
  return lower;
}

// The record belongs in the last chunk that starts below it, or at the front of the first chunk
// when none does.
BufferAdd ScanKeyBufferListAdd(ScanKeyBufferList& list, const KeyRec& record) {
  int32_t c = ScanKeyBufferListFind(list.chunks, list.chunkCount, record);
  // A run of records equal in order can cross a chunk border, so the start of this chunk is
  // searched as well as the run in the one before.
  if (c < list.chunkCount && SameInRun(list.chunks[c], 0, record)) return BufferAdd::kPresent;
  int32_t p = 0;
  if (list.chunkCount == 0) {
    if (!InsertChunkAfter(list, -1)) return BufferAdd::kNoMemory;
    c = 0;
  } else if (c > 0) {
    --c;
    const KeyRecChunk& chunk = list.chunks[c];
    p = KeyRecLowerBound(chunk.records, chunk.count, 0, record);
    if (SameInRun(chunk, p, record)) return BufferAdd::kPresent;
  }
  // The first chunk splits like any other, so that descending inserts do
  // not pile up in one ever-moving array.
  if (list.chunks[c].count >= kKeyBufferChunkRecords && !SplitChunk(list, c, p)) return BufferAdd::kNoMemory;
  // The split may have moved the chunk array and changed c and p, hence a fresh reference.
  KeyRecChunk& chunk = list.chunks[c];
  if (KeyRecInsertAt(chunk.records, chunk.count, p, record) < 0) return BufferAdd::kNoMemory;
  ++list.recordTotal;
  return BufferAdd::kAdded;
}

int32_t FsCandidateKeyFor(ScanTable& table, uint32_t clusterValue, uint32_t parameterValue, int64_t start,
                          int32_t fourthWord, const FsFragmentAlternative& alternative) {
  ScanCandidateKeys& keys = table.keys;
  // The index holds key numbers in sorted order, while the keys themselves stay in the order they
  // were made. A key number therefore remains valid when later keys sort in front of it.
  const int32_t at = ScanKeyLowerBound(keys, clusterValue, parameterValue, fourthWord, start);
  int32_t k = -1;
  if (at < keys.count) {
    const ScanCandidateKey& key = keys.keys[keys.index[at]];
    if (key.clusterValue == clusterValue && key.parameterValue == parameterValue && key.start == start &&
        key.fourthWord == fourthWord)
      k = keys.index[at];
  }
  if (k < 0) {
    if (keys.count == std::numeric_limits<int32_t>::max()) return -1;
    if (keys.count >= keys.capacity) {
      // Rounds up to the next whole step: 0 keys give 4096, 4096 keys give 8192.
      const int64_t capacity = (int64_t(keys.count) / kKeyStep + 1) * kKeyStep;
      if (capacity > std::numeric_limits<int32_t>::max()) return -1;
      if (!ScanResizeBlock(keys.keys, size_t(capacity)) || !ScanResizeBlock(keys.index, size_t(capacity))) return -1;
      // Raised only when both arrays have grown; after a failure the next call tries again.
      keys.capacity = int32_t(capacity);
      table.memoryCounter += kKeyStepBytes;
    }
    k = keys.count;
    std::memmove(keys.index + at + 1, keys.index + at, size_t(keys.count - at) * sizeof(int32_t));
    keys.index[at] = k;
    ScanCandidateKey& key = keys.keys[k];
    key = ScanCandidateKey{};
    key.clusterValue = clusterValue;
    key.parameterValue = parameterValue;
    key.start = start;
    key.fourthWord = fourthWord;
    ++keys.count;
  }
  ScanCandidateKey& key = keys.keys[k];
  key.resultByte = 1;
  ScanKeyBufferList& buffers = key.buffers;
  // Both counts are taken before the loop, so that the records added before memory ran out are
  // charged too.
  const int32_t chunksBefore = buffers.chunkCount, recordsBefore = buffers.recordTotal;
  bool complete = true;
  // An alternative without confirmed records still makes or marks its key.
  const int32_t records = alternative.confirmed ? alternative.checkCount : 0;
  for (int32_t i = 0; i < records && complete; ++i)
    complete = ScanKeyBufferListAdd(buffers, alternative.confirmed[i]) != BufferAdd::kNoMemory;
  table.memoryCounter += kBufferChunkBytes * (buffers.chunkCount - chunksBefore) +
                         kBufferRecordBytes * (buffers.recordTotal - recordsBefore);
  return complete ? k : -1;
}

// Refusals for a bad record, a bad group or a group already seeded come before any change to the
// seed, so the caller keeps its pairs.
int32_t ScanGroupAddRecord(ScanTable& table, int32_t group, FsFragmentSeed& seed) {
  const int32_t r = seed.recordIndex;
  if (r < 0 || r >= table.itemCount) return -1;
  // Copied first, because the primary counts are zeroed at the end.
  const ScanSeedTotals totals = FsFragmentSeedTotals(seed);
  int32_t g = group;
  if (g >= 0) {
    if (g >= table.groupCount || HeadsSeededGroup(table, g, r)) return -1;
    if (table.groups[g].firstRecord == r) ScanGroupSetTotals(table.groups[g], totals);
  } else {
    // The item word names the group the record is already in, if any, which reveals a second
    // seeding even when the caller names no group.
    const uint32_t own = table.itemWords[r] & kScanItemGroupMask;
    if (own != kScanNoGroup && HeadsSeededGroup(table, int32_t(own), r)) return -1;
    g = ScanGroupOfItem(table, r, &totals);
    if (g < 0) return -1;
  }
  // Taken only now, since ScanGroupOfItem may have added a group.
  ScanGroup& target = table.groups[g];
  if (target.firstRecord == r) {
    // Recounted below from this seed, which the totals already hold; the
    // number count too, so that the first seed counts once.
    target.itemTotal = 0;
    target.primaryTotal = 0;
    target.numberCount = 0;
  }
  uint32_t& word = table.itemWords[r];
  // A record that already belongs to a group keeps it, and the other bits of the word are
  // preserved.
  if ((word & kScanItemGroupMask) == kScanNoGroup) word = (word & ~kScanItemGroupMask) | uint32_t(g);
  target.largestNumber = std::max(target.largestNumber, seed.largestNumber);
  target.largestCluster = std::max(target.largestCluster, seed.largestCluster);
  target.numberCount += seed.numberCount;
  if (!AddGroupRecord(table, target, r)) return -1;
  const int32_t listBefore = target.keyRecCount;
  const int32_t keyItems = seed.keyItems ? seed.keyItemCount : 0;
  for (int32_t i = 0; i < keyItems; ++i) {
    const KeyRec& rec = seed.keyItems[i];
    if (!KeyRecAllowed(table.optionWord, rec)) continue;
    const int32_t before = target.keyRecCount;
    if (KeyRecListFindOrAdd(target.keyRecs, target.keyRecCount, 0, rec) < 0) break;
    // An unchanged count means the record was already in the list, so it does not count twice.
    if (target.keyRecCount == before) continue;
    ++target.itemTotal;
    // R-flagged records count as items but not as primary ones.
    if (!(rec.value & kKeyRecRFlag)) ++target.primaryTotal;
  }
  table.memoryCounter += kKeyRecBytes * (target.keyRecCount - listBefore);
  seed.primaryKeyItems = 0;
  seed.primaryPairs = 0;
  // Swift reuse of the seed cannot count its pairs again; shrink_to_fit asks for their memory
  // back.
  seed.pairs.clear();
  seed.pairs.shrink_to_fit();
  return g;
}

bool ScanGroupHasTotals(const ScanTable& table, int32_t group) {
  return group >= 0 && group < table.groupCount && table.groups[group].totalsSet;
}

}  // namespace zova

/*
 * Keeps the tables that a scan's calculation fills: item words that lead from an item to its
 * group, one record per item plus further ones, groups with sorted key records and alternatives,
 * and candidate keys searched through a sorted index. ScanTableGrow must make room for an item
 * before ScanGroupOfItem can give it a group. Several arrays store no capacity but derive it from
 * their count, so they may grow only through the functions here. Growing can move a block: keep
 * indexes over a call that adds, not pointers. Added bytes collect in memoryCounter, from which
 * ScanTableMemoryUse makes its total.
 */
#include "scan/scan_table.h"

#include <cstring>
#include <limits>

#include "base/mem.h"

namespace zova {

namespace {

// The byte counts the memory accounting charges; they are the sizes the
// records have in a log-compatible build, not sizeof here.
constexpr int64_t kItemWordBytes = 4;
constexpr int64_t kRecordBytes = 32;
constexpr int64_t kGroupBytes = 72;
constexpr int64_t kKeyBytes = 60;
constexpr int64_t kCandidateBytes = 232;
constexpr int64_t kCandidateSnapshotBytes = 72;
constexpr int64_t kGroupSnapshotBytes = 12;
constexpr int64_t kItemBytes = 36;  // item word and record together, in the recount
constexpr int64_t kKeyRecBytes = 12;
constexpr int64_t kFurtherRecordBytes = 4;
constexpr int64_t kAlternativeBytes = 40;
constexpr int64_t kBufferChunkBytes = 24;
constexpr int64_t kBufferRecordBytes = 16;
// Below this much growth since the last recount the quick sum is answered.
constexpr int64_t kRecountThreshold = 0x400000;

constexpr int32_t kKeyRecFirstCapacity = 16;
constexpr int32_t kKeyRecLinearStep = 16384;
constexpr int32_t kAlternativeFirstCapacity = 4;

// v & (v - 1) clears the lowest set bit: 32 & 31 = 0, but 48 & 47 = 32. The first test keeps out 0
// and negative values.
bool IsPowerOfTwo32(int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

// Before one more record goes in: 16 records at first, doubling up to
// 16,384, then 16,384 more at each multiple of it; the capacity is implied by
// the count, never stored.
bool KeyRecMakeRoom(KeyRec*& array, int32_t count) {
  // 64-bit, because the last step below the int32_t limit would pass it.
  int64_t target = 0;
  // Count 16 grows to 32 and 32 to 64, while 17 to 31 need nothing. The multiple of 16,384 is
  // tested before the power of two: 32,768 is both and must go to 49,152, not 65,536.
  if (count == 0)
    target = kKeyRecFirstCapacity;
  else if (count % kKeyRecLinearStep == 0)
    target = int64_t(count) + kKeyRecLinearStep;
  else if (count >= kKeyRecFirstCapacity && IsPowerOfTwo32(count))
    target = int64_t(count) * 2;
  else
    return array != nullptr;
  // Resizes only at these counts, so an array filled elsewhere must have been allocated with
  // KeyRecCapacityFor(count), or the next insert writes past its end.
  return ScanResizeBlock(array, size_t(target));
}

// The order is parameter, cluster, start, fourth word, which is not the order of the arguments.
// With the fourth word last, keys that differ only there are neighbours, and ScanTableFind relies
// on that.
int CompareKey(const ScanCandidateKey& k, uint32_t cluster, uint32_t parameter, int32_t fourth, int64_t start) {
  if (k.parameterValue != parameter) return k.parameterValue < parameter ? -1 : 1;
  if (k.clusterValue != cluster) return k.clusterValue < cluster ? -1 : 1;
  if (k.start != start) return k.start < start ? -1 : 1;
  if (k.fourthWord != fourth) return k.fourthWord < fourth ? -1 : 1;
  return 0;
}

// Index of an equal record (KeyRecSame) in the run of records equal in order
// that starts at from, or -1.
int32_t FindSameInRun(const KeyRec* array, int32_t count, int32_t from, const KeyRec& record) {
  // The order looks only at the flag and the masked part of value, while KeyRecSame compares value
  // whole, so the whole run has to be searched.
  for (int32_t i = from; i < count && KeyRecCompare(array[i], record) == 0; ++i)
    if (KeyRecSame(array[i], record)) return i;
  return -1;
}

// Frees what the group points to and leaves its record counts standing, so the group itself must
// be dropped or overwritten afterwards.
void FreeGroup(ScanGroup& g) {
  MemFreeAndNil(g.keyRecs);
  MemFreeAndNil(g.furtherRecords);
  ScanGroupAlternativesFree(g.alternatives);
}

void FreeCandidateBuffers(ScanCandidate& c) {
  MemFreeAndNil(c.memberGroups);
  MemFreeAndNil(c.memberWords);
  MemFreeAndNil(c.extraBuffer);
}

void FreeSnapshots(ScanTable& t) {
  MemFreeAndNil(t.groupSnapshots);
  t.groupSnapshotCount = 0;
  MemFreeAndNil(t.candidateSnapshots);
  t.candidateSnapshotCapacity = 0;
  t.candidateSnapshotCount = 0;
}

// Keys, candidates and alternatives are charged by capacity, key records, groups and items by
// count. The constants are 64-bit, which keeps the products from overflowing.
int64_t FullRecount(const ScanTable& t) {
  int64_t sum = kKeyBytes * t.keys.capacity + kCandidateBytes * t.candidateCapacity +
                kCandidateSnapshotBytes * t.candidateSnapshotCapacity + kGroupSnapshotBytes * t.groupSnapshotCount +
                kGroupBytes * t.groupCount + kItemBytes * t.itemCount;
  for (int32_t i = 0; i < t.groupCount; ++i) {
    const ScanGroup& g = t.groups[i];
    sum += kKeyRecBytes * g.keyRecCount + kFurtherRecordBytes * g.recordCount +
           kAlternativeBytes * g.alternatives.capacity;
  }
  for (int32_t i = 0; i < t.keys.count; ++i) {
    const ScanKeyBufferList& b = t.keys.keys[i].buffers;
    sum += kBufferChunkBytes * b.chunkCount + kBufferRecordBytes * b.recordTotal;
  }
  return sum;
}

}  // namespace

// Frees the keys as well; a table that is to be used again calls ScanTableFree with keepKeys
// instead.
ScanTable::~ScanTable() { ScanTableFree(*this, false); }

// ---- key records -------------------------------------------------------

int KeyRecCompare(const KeyRec& a, const KeyRec& b) {
  // The flag outranks the key: all records without it sort before all records with it, whatever
  // their keys.
  bool ra = (a.value & kKeyRecRFlag) != 0, rb = (b.value & kKeyRecRFlag) != 0;
  if (ra != rb) return ra ? 1 : -1;
  if (a.key != b.key) return a.key < b.key ? -1 : 1;
  if (a.typeIndex != b.typeIndex) return a.typeIndex < b.typeIndex ? -1 : 1;
  uint32_t va = a.value & kKeyRecValueMask, vb = b.value & kKeyRecValueMask;
  if (va != vb) return va < vb ? -1 : 1;
  return 0;
}

bool KeyRecSame(const KeyRec& a, const KeyRec& b) {
  return a.key == b.key && a.value == b.value && a.typeIndex == b.typeIndex;
}

// The capacity that KeyRecMakeRoom takes for granted at this count: 17 gives 32, 16,384 gives
// 16,384 and 16,385 gives 32,768.
int64_t KeyRecCapacityFor(int64_t count) {
  if (count <= 0) return 0;
  if (count <= kKeyRecLinearStep) {
    int64_t c = kKeyRecFirstCapacity;
    while (c < count) c *= 2;
    return c;
  }
  return (count + kKeyRecLinearStep - 1) / kKeyRecLinearStep * kKeyRecLinearStep;
}

// The upper bound comes before the lower one in the arguments. Returns the first index in [lower,
// upper) whose record is not below the given one, or upper if there is none; the range must be
// sorted.
int32_t KeyRecLowerBound(const KeyRec* array, int32_t upper, int32_t lower, const KeyRec& record) {
  while (lower < upper) {
    int32_t mid = lower + (upper - lower) / 2;
    if (KeyRecCompare(array[mid], record) < 0)
      lower = mid + 1;
    else
      upper = mid;
  }
  return lower;
}

// Does not check the order: index must come from KeyRecLowerBound. An index out of range gets the
// same answer as failed memory, and count then stays as it was.
int32_t KeyRecInsertAt(KeyRec*& array, int32_t& count, int32_t index, const KeyRec& record) {
  if (index < 0 || index > count || count == std::numeric_limits<int32_t>::max()) return kKeyRecNoMemory;
  if (!KeyRecMakeRoom(array, count)) return kKeyRecNoMemory;
  // The ranges overlap, hence memmove. The record passed in must not lie in this array, since the
  // resize or this shift would change it before it is copied.
  std::memmove(array + index + 1, array + index, size_t(count - index) * sizeof(KeyRec));
  array[index] = record;
  ++count;
  return index;
}

// Returns the index of the equal record or of the new one. Nothing before first is looked at, so
// the record must not sort below that point; otherwise the insert would break the order.
int32_t KeyRecListFindOrAdd(KeyRec*& array, int32_t& count, int32_t first, const KeyRec& record) {
  int32_t at = KeyRecLowerBound(array, count, first < 0 ? 0 : first, record);
  int32_t same = FindSameInRun(array, count, at, record);
  if (same >= 0) return same;
  return KeyRecInsertAt(array, count, at, record);
}

// Unlike KeyRecListFindOrAdd, tells a record that was already there by kKeyRecPresent instead of
// its index.
int32_t KeyRecListAddUnique(KeyRec*& array, int32_t& count, const KeyRec& record) {
  int32_t at = KeyRecLowerBound(array, count, 0, record);
  if (FindSameInRun(array, count, at, record) >= 0) return kKeyRecPresent;
  return KeyRecInsertAt(array, count, at, record);
}

// The two neighbours are enough, because sorting puts records of equal flag and key side by side.
// Type index and the rest of value may differ.
bool KeyRecHasTwin(const KeyRec* array, int32_t count, int32_t index) {
  if (index < 0 || index >= count) return false;
  auto twin = [&](int32_t j) {
    return j >= 0 && j < count && array[j].key == array[index].key &&
           ((array[j].value ^ array[index].value) & kKeyRecRFlag) == 0;
  };
  return twin(index - 1) || twin(index + 1);
}

// ---- table operations --------------------------------------------------

int32_t ScanKeyLowerBound(const ScanCandidateKeys& keys, uint32_t clusterValue, uint32_t parameterValue,
                          int32_t fourthWord, int64_t start) {
  // The result is a position in keys.index, not a key number. The keys themselves stay in place,
  // so key numbers held elsewhere, such as those of the candidates, remain valid.
  int32_t lower = 0, upper = keys.count;
  while (lower < upper) {
    int32_t mid = lower + (upper - lower) / 2;
    if (CompareKey(keys.keys[keys.index[mid]], clusterValue, parameterValue, fourthWord, start) < 0)
      lower = mid + 1;
    else
      upper = mid;
  }
  return lower;
}

int32_t ScanTableFind(const ScanCandidateKeys& keys, uint32_t clusterValue, uint32_t parameterValue, int64_t start) {
  // From the smallest fourth word, so that a key with a negative one is found.
  int32_t at =
      ScanKeyLowerBound(keys, clusterValue, parameterValue, std::numeric_limits<int32_t>::min(), start);
  // The lower bound can be past the end or on a different key, so the three values are compared
  // again. If several keys differ only in the fourth word, the one with the smallest is taken.
  if (at >= keys.count) return -1;
  int32_t k = keys.index[at];
  const ScanCandidateKey& key = keys.keys[k];
  if (key.clusterValue != clusterValue || key.parameterValue != parameterValue || key.start != start) return -1;
  return k;
}

bool ScanTableGrow(ScanTable& table, int32_t n, int32_t m) {
  table.defaultMark = 0;
  // Summed in 64 bits here, which is what makes the plain n + m further down fit.
  if (n < 0 || m < 0 || int64_t(n) + m > std::numeric_limits<int32_t>::max()) return false;
  if (table.itemCount < n) {
    if (!ScanResizeBlock(table.itemWords, size_t(n))) return false;
    // A new word must say "no group" outright, since 0 would be group 0.
    for (int32_t i = table.itemCount; i < n; ++i) table.itemWords[i] = kScanNoGroup;
    table.memoryCounter += kItemWordBytes * (n - table.itemCount);
    table.itemCount = n;
  }
  // Record i below n belongs to item i; the m further ones follow. Each count moves only after its
  // own block has grown, so a call that failed here can be repeated and goes on from where it
  // stopped.
  int32_t records = n + m;
  if (table.recordCount < records) {
    if (!ScanResizeBlock(table.records, size_t(records))) return false;
    std::memset(static_cast<void*>(table.records + table.recordCount), 0,
                size_t(records - table.recordCount) * sizeof(ScanRecord));
    table.memoryCounter += kRecordBytes * (records - table.recordCount);
    table.recordCount = records;
  }
  return true;
}

bool ScanTableHasItem(const ScanTable& table, int32_t item) {
  // Masked, because the word carries the mark as well as the group.
  return item >= 0 && item < table.itemCount && (table.itemWords[item] & kScanItemGroupMask) != kScanNoGroup;
}

bool ScanTableRecordMarked(const ScanTable& table, int32_t record) {
  if (record < 0 || record >= table.recordCount) return false;
  // An item has its own mark in its word; the records after the items share defaultMark.
  return record < table.itemCount ? (table.itemWords[record] & kScanItemMarked) != 0 : table.defaultMark != 0;
}

// Returns the item's group and makes one on first use. The seed is used only for a new group. -1
// means an item out of range, no group number left or no memory.
int32_t ScanGroupOfItem(ScanTable& table, int32_t item, const ScanSeedTotals* seed) {
  if (item < 0 || item >= table.itemCount) return -1;
  uint32_t word = table.itemWords[item] & kScanItemGroupMask;
  if (word != kScanNoGroup) return int32_t(word);
  // Group numbers share the word with kScanNoGroup and must stay below it.
  if (uint32_t(table.groupCount) >= kScanNoGroup) return -1;
  // Room for kScanGroupStep groups is added, and charged, whenever the count reaches a multiple of
  // it. Nothing has been changed up to here, so a failed resize leaves item and count alone.
  if (table.groupCount % kScanGroupStep == 0) {
    if (!ScanResizeBlock(table.groups, size_t(table.groupCount) + kScanGroupStep)) return -1;
    table.memoryCounter += kGroupBytes * kScanGroupStep;
  }
  int32_t g = table.groupCount;
  table.itemWords[item] = uint32_t(g);
  ScanGroup& group = table.groups[g];
  // The slot comes from a raw resized block, so it gets its defaults before anything is set in it.
  group = ScanGroup{};
  group.firstRecord = item;
  if (seed) ScanGroupSetTotals(group, *seed);
  ++table.groupCount;
  return g;
}

void ScanGroupSetTotals(ScanGroup& group, const ScanSeedTotals& seed) {
  group.itemTotal = seed.keyItems + seed.pairs;
  group.primaryTotal = seed.primaryKeyItems + seed.primaryPairs;
  group.numberCount = seed.numberCount;
  group.firstNumber = seed.firstNumber;
  group.largestNumber = seed.largestNumber;
  group.largestCluster = seed.largestCluster;
  // Tells a group whose totals are 0 from one that was never given any.
  group.totalsSet = true;
}

int32_t ScanAlternativeAppend(ScanAlternativeList& list, const FsFragmentAlternative& alternative) {
  if (list.count >= list.capacity) {
    // Above half the int32_t range the doubling below would overflow. Otherwise capacities run 4,
    // 8, 16 and so on.
    if (list.capacity > std::numeric_limits<int32_t>::max() / 2) return -1;
    int32_t capacity = list.capacity < kAlternativeFirstCapacity ? kAlternativeFirstCapacity : list.capacity * 2;
    if (!ScanResizeBlock(list.items, size_t(capacity))) return -1;
    list.capacity = capacity;
  }
  FsFragmentAlternative& a = list.items[list.count];
  a = alternative;
  a.flags = kAlternativeKept;
  // The list frees each item's confirmed block, so the copy must not share the one of the
  // alternative passed in.
  a.confirmed = nullptr;
  return list.count++;
}

int32_t ScanTableBlockCount(const ScanTable& table) {
  int64_t sum = 0;
  for (int32_t i = 0; i < table.groupCount; ++i) sum += table.groups[i].alternatives.count;
  // Summed in 64 bits and capped at the largest int32_t instead of wrapping.
  return sum > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(sum);
}

// Splits a 48-bit number: 0x123456789A becomes low 0x3456789A and high 0x12. A negative number or
// one of 2^48 and above sets both words to all ones.
void ScanTableEntrySetRef(ScanRecord& record, int64_t number) {
  constexpr int64_t kNumberLimit = int64_t(1) << 48;
  if (number < 0 || number >= kNumberLimit) {
    record.numberLow = 0xFFFFFFFFu;
    record.numberHigh = 0xFFFF;
    return;
  }
  record.numberLow = uint32_t(number);
  record.numberHigh = uint16_t(number >> 32);
}

int64_t ScanTableMemoryUse(ScanTable& table, bool growthOnly) {
  // Asks only for the growth since the last full report and changes nothing. Estimate 0, counter
  // 3,000,000 and last report 1,000,000 give 2,000,000; a shrunken table gives 0.
  if (growthOnly) {
    int64_t growth = table.memoryEstimate + table.memoryCounter - table.lastReportedMemory;
    return growth < 0 ? 0 : growth;
  }
  int64_t value;
  // The counter is not reset on this path, so it keeps adding up until it reaches 4,194,304 and
  // forces a recount. The recounted sum is then the new base.
  if (table.memoryCounter < kRecountThreshold) {
    value = table.memoryEstimate + table.memoryCounter;
  } else {
    value = FullRecount(table);
    table.memoryEstimate = value;
    table.memoryCounter = 0;
  }
  table.lastReportedMemory = value;
  return value;
}

int64_t ScanTableBufferSize(int32_t n) {
  constexpr int64_t kSmallListBytes = 384;
  constexpr int64_t kChunkBytes = 196608;
  if (n <= 0) return 0;
  // The steps meet without a gap: 31 and 32 both give 384, and 33 gives 17 * 24 = 408. From 16,384
  // on each started chunk counts in full, at 12 bytes a record, so 16,385 gives 393,216.
  if (n < 32) return kSmallListBytes;
  if (n < kKeyRecLinearStep) return (int64_t(n) + 1) / 2 * 24;
  return (int64_t(n) + kKeyRecLinearStep - 1) / kKeyRecLinearStep * kChunkBytes;
}

// Works from the inside out: the blocks that groups and candidates own go before the arrays that
// hold the pointers. With keepKeys the keys and the candidate array stay, emptied of results.
void ScanTableFree(ScanTable& table, bool keepKeys) {
  FreeSnapshots(table);
  for (int32_t i = 0; i < table.groupCount; ++i) FreeGroup(table.groups[i]);
  MemFreeAndNil(table.groups);
  table.groupCount = 0;
  MemFreeAndNil(table.itemWords);
  MemFreeAndNil(table.records);
  table.itemCount = 0;
  table.recordCount = 0;
  table.defaultMark = 0;
  table.marksInitialised = false;
  // Candidate i belongs to key i, and the two arrays can differ in length, so the smaller bound
  // counts. This needs keys.count, which is why the keys are freed after the candidates.
  int32_t candidates = table.keys.count < table.candidateCapacity ? table.keys.count : table.candidateCapacity;
  for (int32_t i = 0; i < candidates; ++i) FreeCandidateBuffers(table.candidates[i]);
  if (keepKeys && table.candidates) {
    std::memset(static_cast<void*>(table.candidates), 0, size_t(table.candidateCapacity) * sizeof(ScanCandidate));
  } else {
    MemFreeAndNil(table.candidates);
    table.candidateCapacity = 0;
  }
  ScanCandidateKeysFree(table.keys, keepKeys);
  table.candidatesChanged = false;
  table.reportDeferred = false;
  table.memoryEstimate = 0;
  table.memoryCounter = 0;
  table.lastReportedMemory = 0;
}

// Takes back the results of one candidate. Both kinds of snapshots go for the whole table, while
// the matching alternatives stay in their lists and lose only their confirmed block and votes.
void ScanTableClearCandidate(ScanTable& table, uint32_t clusterValue, int32_t candidate, int64_t start) {
  MemFreeAndNil(table.groupSnapshots);
  table.groupSnapshotCount = 0;
  for (int32_t g = 0; g < table.groupCount; ++g) {
    ScanAlternativeList& list = table.groups[g].alternatives;
    for (int32_t a = 0; a < list.count; ++a) {
      FsFragmentAlternative& alt = list.items[a];
      // The start must match in any case; a clusterValue of 0 stands for every cluster value.
      if (alt.start != start || (clusterValue != 0 && alt.clusterValue != clusterValue)) continue;
      MemFreeAndNil(alt.confirmed);
      alt.checkCount = 0;
      alt.totalVotes = 0;
      alt.primaryVotes = 0;
      alt.unrefutedPrimary = 0;
    }
  }
  MemFreeAndNil(table.candidateSnapshots);
  table.candidateSnapshotCapacity = 0;
  table.candidateSnapshotCount = 0;
  // A candidate out of range, such as -1, still had its alternatives cleared above.
  if (candidate < 0 || candidate >= table.keys.count) return;
  if (candidate < table.candidateCapacity) {
    FreeCandidateBuffers(table.candidates[candidate]);
    table.candidates[candidate] = ScanCandidate{};
  }
  ScanCandidateKey& key = table.keys.keys[candidate];
  ScanKeyBufferListFree(key.buffers);
  // The values the key is sorted by are untouched, so the index stays in order.
  for (int32_t& w : key.resultWords) w = 0;
}

// With keep, the keys, their index and the count survive, and only buffers and results are
// cleared, so that the same candidates can be worked out afresh.
void ScanCandidateKeysFree(ScanCandidateKeys& keys, bool keep) {
  for (int32_t i = 0; i < keys.count; ++i) {
    ScanCandidateKey& key = keys.keys[i];
    ScanKeyBufferListFree(key.buffers);
    if (keep) {
      for (int32_t& w : key.resultWords) w = 0;
      key.resultByte = 0;
    }
  }
  if (keep) return;
  MemFreeAndNil(keys.keys);
  MemFreeAndNil(keys.index);
  keys.count = 0;
  keys.capacity = 0;
}

void ScanKeyBufferListFree(ScanKeyBufferList& list) {
  for (int32_t i = 0; i < list.chunkCount; ++i) MemFreeAndNil(list.chunks[i].records);
  MemFreeAndNil(list.chunks);
  // Back to the empty list: with a chunk count of 0, a second free has nothing to walk through.
  list = ScanKeyBufferList{};
}

void ScanAlternativeListFree(ScanSortedAlternatives& list) {
  // Each alternative owns its confirmed block, which must go while items can still be read.
  for (int32_t i = 0; i < list.count; ++i) MemFreeAndNil(list.items[i].confirmed);
  MemFreeAndNil(list.items);
  MemFreeAndNil(list.index);
  list = ScanSortedAlternatives{};
}

void ScanGroupAlternativesFree(ScanAlternativeList& list) {
  for (int32_t i = 0; i < list.count; ++i) MemFreeAndNil(list.items[i].confirmed);
  MemFreeAndNil(list.items);
  list = ScanAlternativeList{};
}

// ---- other helpers -----------------------------------------------------

int64_t ScanRatio256(int64_t divisor, int64_t value) {
  // Returns value / divisor in 256ths, rounded down: 1 of 3 gives 85. A divisor of 0 or below
  // gives 0.
  if (divisor <= 0) return 0;
  // value * 256 would overflow int64_t from 2^55 on.
  __int128 scaled = __int128(value) * 256;
  __int128 q = scaled / divisor;
  // Division in C++ cuts toward zero. For -1 of 3 it gives -85 with a remainder, and this step
  // makes it -86, so that negative values round down too.
  if (scaled % divisor != 0 && scaled < 0) --q;
  return int64_t(q);
}

}  // namespace zova

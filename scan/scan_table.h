#pragma once
// The result table of a file-system scanner: one record per found structure,
// the records grouped, and the candidate volumes derived from the groups, each
// under a sorted candidate key. Also the sorted 12-byte key-record lists that
// the scanners keep for their own structures.
//
// Every array is one block from base/mem, owned by the table (or, for a
// key-record list, by whoever holds the array and its count). Counts and
// indices are signed 32-bit. A growth that runs out of memory answers false
// (or a negative index) and leaves the table as it was.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/mem.h"
#include "scan/fs_fragment_records.h"

namespace zova {

// ---- key records -------------------------------------------------------

constexpr uint32_t kKeyRecRFlag = 0x80000000u;       // value bit 31
constexpr uint32_t kKeyRecNoLength = 0x40000000u;    // value bit 30: takes no part in the order
constexpr uint32_t kKeyRecValueMask = 0x3FFFFFFFu;   // the value proper

// 12 bytes. Order: records without the R flag first, then key (unsigned),
// then type index (signed), then the value's low 30 bits (unsigned).
struct KeyRec {
  uint32_t key = 0;
  uint32_t value = 0;
  int16_t typeIndex = -1;  // an entry of the raw extension index; negative = none
};
static_assert(sizeof(KeyRec) == 12);

// -1: a below b; 0: equal in order; 1: a above b.
int KeyRecCompare(const KeyRec& a, const KeyRec& b);
// Equal in key, type index and the whole value word (both flag bits).
bool KeyRecSame(const KeyRec& a, const KeyRec& b);

// Answers of the list operations besides an index.
constexpr int32_t kKeyRecPresent = -1;   // KeyRecListAddUnique: an equal record is there
constexpr int32_t kKeyRecNoMemory = -2;  // the array could not grow; nothing changed

// The records a list of count records has room for under the growth rule
// of KeyRecInsertAt (0 for none).
int64_t KeyRecCapacityFor(int64_t count);
// The first index in [lower, upper) not below the record; upper when none.
int32_t KeyRecLowerBound(const KeyRec* array, int32_t upper, int32_t lower, const KeyRec& record);
// Stores the record at index (0..count), moving the tail up; the array grows
// to 16 records, then doubles up to 16,384, then by 16,384 at a time.
int32_t KeyRecInsertAt(KeyRec*& array, int32_t& count, int32_t index, const KeyRec& record);
// The index of an equal record (KeyRecSame) at or after first, else the index
// where the record was inserted.
int32_t KeyRecListFindOrAdd(KeyRec*& array, int32_t& count, int32_t first, const KeyRec& record);
// The new index, or kKeyRecPresent when an equal record is in the list.
int32_t KeyRecListAddUnique(KeyRec*& array, int32_t& count, const KeyRec& record);
// The record before (or else the one after) has the same key and R flag.
bool KeyRecHasTwin(const KeyRec* array, int32_t count, int32_t index);

// ---- table records -----------------------------------------------------

constexpr uint32_t kScanNoGroup = 0x3FFFFFFFu;      // item word: no group
constexpr uint32_t kScanItemGroupMask = 0x3FFFFFFFu;
constexpr uint32_t kScanItemMarked = 0x40000000u;   // item word bit 30
constexpr int32_t kScanGroupStep = 1024;            // groups are allocated in steps of this

struct ScanRecord {
  int64_t position = 0;         // byte position on the device
  uint32_t parameterValue = 0;  // bytes per unit of the structure's length field
  uint32_t clusterValue = 0;    // cluster size the structure implies
  uint32_t numberLow = 0;       // 48-bit file or node number; all ones = none
  int32_t length = 0;           // in the structure's own units
  uint16_t numberHigh = 0;
  uint16_t classWord = 0;       // fragment class bits of modules that keep their own
};

// A group's own list of alternatives.
struct ScanAlternativeList {
  FsFragmentAlternative* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

// What a seed tells its group (ScanGroupSetTotals).
struct ScanSeedTotals {
  int32_t keyItems = 0;
  int32_t pairs = 0;
  int32_t primaryKeyItems = 0;
  int32_t primaryPairs = 0;
  int32_t numberCount = 0;
  int32_t firstNumber = 0;
  int32_t largestNumber = 0;
  int64_t largestCluster = 0;
};

struct ScanGroup {
  int32_t firstRecord = 0;      // an item
  int32_t recordCount = 0;
  int32_t* furtherRecords = nullptr;  // the 2nd ... n-th records
  KeyRec* keyRecs = nullptr;    // the group's item list
  int32_t keyRecCount = 0;
  int32_t itemTotal = 0;
  int32_t primaryTotal = 0;
  int32_t numberCount = 0;
  int32_t firstNumber = 0;
  int32_t largestNumber = 0;    // "MaxFiles"
  int64_t largestCluster = 0;   // "MaxClust"
  ScanAlternativeList alternatives;
  int32_t largestTotalVotes = 0;
  int32_t largestPrimaryVotes = 0;
  bool totalsSet = false;
  bool alternativesLoaded = false;  // came from a scan log
};

// Three totals of a group copied at a calculation pass start.
struct ScanGroupSnapshot {
  int32_t itemTotal = 0;
  int32_t primaryTotal = 0;
  int32_t numberCount = 0;
};

// One per candidate existing at a calculation pass start: the summary that
// pass builds from scratch, which replaces the candidate's at the pass end.
struct ScanCandidateSnapshot {
  bool membersRemoved = false;
  FsCandidateSummary summary;
};

// A candidate key's sorted set of confirmed key records, in chunks.
struct KeyRecChunk {
  KeyRec* records = nullptr;
  int32_t count = 0;
};
struct ScanKeyBufferList {
  int32_t recordTotal = 0;
  int32_t chunkCount = 0;
  KeyRecChunk* chunks = nullptr;
};

constexpr int kScanKeyResultWords = 5;

struct ScanCandidateKey {
  uint32_t clusterValue = 0;
  uint32_t parameterValue = 0;
  int64_t start = 0;       // byte position of the candidate volume
  int32_t fourthWord = 0;
  ScanKeyBufferList buffers;
  int32_t resultWords[kScanKeyResultWords] = {};
  uint8_t resultByte = 0;
};

// One per key. The analysis owns the meaning of everything but the freeing.
struct ScanCandidate {
  int32_t* memberGroups = nullptr;
  uint32_t* memberWords = nullptr;  // bits 0-27 chosen alternative, 28 seen, 29 best, 30 in the volume
  int32_t memberCount = 0;
  int32_t memberCapacity = 0;       // room of both member arrays
  int32_t included = 0;             // 0: the members count as correct by default
  uint8_t* extraBuffer = nullptr;
  FsCandidateSummary summary;
  bool changed = false;             // to be reported to the scanner
};

// The candidate-key part of a table. index holds key numbers in key order:
// parameter value, cluster value (both unsigned), start, fourth word.
struct ScanCandidateKeys {
  ScanCandidateKey* keys = nullptr;
  int32_t* index = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

struct ScanTable {
  uint32_t optionWord = 0;  // calculation options in force (0x02 FS structures, 0x04 raw, 0x08 long)
  ScanCandidateKeys keys;
  ScanCandidate* candidates = nullptr;  // candidate i belongs to key i
  int32_t candidateCapacity = 0;
  ScanCandidateSnapshot* candidateSnapshots = nullptr;
  int32_t candidateSnapshotCapacity = 0;
  int32_t candidateSnapshotCount = 0;
  ScanGroupSnapshot* groupSnapshots = nullptr;
  int32_t groupSnapshotCount = 0;
  int32_t largestGroupVote = 0;
  bool candidatesChanged = false;  // a candidate's changed byte was set since the last report
  bool reportDeferred = false;     // a report passed over a candidate without numbers
  ScanGroup* groups = nullptr;
  int32_t groupCount = 0;
  uint32_t* itemWords = nullptr;  // one per item
  ScanRecord* records = nullptr;  // the first itemCount records are the items
  int32_t itemCount = 0;
  int32_t recordCount = 0;        // >= itemCount; the rest are small records
  int32_t smallCount = 0;
  uint8_t defaultMark = 0;
  int32_t markedCount = 0;
  bool marksInitialised = false;
  int64_t memoryEstimate = 0;     // bytes, from the last full recount
  int64_t memoryCounter = 0;      // bytes added since
  int64_t lastReportedMemory = 0;

  ScanTable() = default;
  ScanTable(const ScanTable&) = delete;
  ScanTable& operator=(const ScanTable&) = delete;
  ~ScanTable();
};

// ---- table operations --------------------------------------------------

// The first position in the key index not below the given key; count when none.
int32_t ScanKeyLowerBound(const ScanCandidateKeys& keys, uint32_t clusterValue, uint32_t parameterValue,
                          int32_t fourthWord, int64_t start);
// The key number with this cluster value, parameter value and start (any
// fourth word), or -1.
int32_t ScanTableFind(const ScanCandidateKeys& keys, uint32_t clusterValue, uint32_t parameterValue, int64_t start);

// Grows the items to n (new words: no group) and the records to n + m (new
// records zeroed); never shrinks; the default mark becomes 0. False when
// memory ran out or n + m overflows.
bool ScanTableGrow(ScanTable& table, int32_t n, int32_t m);
bool ScanTableHasItem(const ScanTable& table, int32_t item);
// The user's mark of a record (bit 30 of its item word; past the items the
// table's default mark); false for no record.
bool ScanTableRecordMarked(const ScanTable& table, int32_t record);
// The item's group, made (with the seed's totals, when given) when it has
// none; -1 when the group array could not grow.
int32_t ScanGroupOfItem(ScanTable& table, int32_t item, const ScanSeedTotals* seed);
void ScanGroupSetTotals(ScanGroup& group, const ScanSeedTotals& seed);
// Copies the alternative (flags := kept, no confirmed list) to the end; the
// list grows geometrically. Its index, or -1 when memory ran out.
int32_t ScanAlternativeAppend(ScanAlternativeList& list, const FsFragmentAlternative& alternative);
// The alternatives of all groups.
int32_t ScanTableBlockCount(const ScanTable& table);
// 0 .. 2^48-1 as low and high part; anything else as all ones (none).
void ScanTableEntrySetRef(ScanRecord& record, int64_t number);

// Bytes the table uses; with growthOnly the growth since the last full call.
int64_t ScanTableMemoryUse(ScanTable& table, bool growthOnly);
// Bytes a key-record list of n records is counted with.
int64_t ScanTableBufferSize(int32_t n);

// Frees everything derived; with keepKeys the candidate keys stay (their
// buffers and results cleared) and the candidate array is kept zeroed.
void ScanTableFree(ScanTable& table, bool keepKeys);
// Forgets what the analysis found for one volume start (cluster value 0 =
// any) and, for candidate >= 0, clears that candidate and its key's results.
void ScanTableClearCandidate(ScanTable& table, uint32_t clusterValue, int32_t candidate, int64_t start);

void ScanCandidateKeysFree(ScanCandidateKeys& keys, bool keep);
void ScanKeyBufferListFree(ScanKeyBufferList& list);
void ScanAlternativeListFree(ScanSortedAlternatives& list);
void ScanGroupAlternativesFree(ScanAlternativeList& list);

// ---- other helpers -----------------------------------------------------

// Resizes a base/mem block to n elements; false (block unchanged) when memory
// ran out or the byte size overflows.
template <class T>
bool ScanResizeBlock(T*& block, size_t n) {
  if (n > std::numeric_limits<size_t>::max() / sizeof(T)) return false;
  void* p = block;
  if (!MemRealloc(p, n * sizeof(T))) return false;
  block = static_cast<T*>(p);
  return true;
}

// The first index in [lower, upper) whose keyOf(item) is not below key.
template <class T, class KeyOf>
int32_t ScanLowerBound64(const T* items, int32_t lower, int32_t upper, int64_t key, KeyOf keyOf) {
  while (lower < upper) {
    int32_t mid = lower + (upper - lower) / 2;
    if (keyOf(items[mid]) < key)
      lower = mid + 1;
    else
      upper = mid;
  }
  return lower;
}

// floor(value * 256 / divisor), also for a negative value; 0 for divisor <= 0.
int64_t ScanRatio256(int64_t divisor, int64_t value);

}  // namespace zova

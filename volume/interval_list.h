#pragma once
// The container behind every cluster map: intervals on one axis of positions,
// each with an owner value, kept for appending and binary search. Intervals
// are never removed; the whole list is freed. An entry is packed into 18
// bytes (start, length, owner as 48-bit two's-complement values), so
// positions up to 2^47 - 1 are kept exactly and larger ones keep their low
// 48 bits. Entry numbers stay valid for the life of the list.
#include <cstdint>
#include <memory>
#include <vector>

namespace zova {

constexpr int32_t kIntervalListStep = 65536;  // growth in entries, not doubling
constexpr int32_t kIntervalEntryBytes = 18;
// Entry numbers are 32-bit: the list grows no further.
constexpr int32_t kIntervalListMaxEntries = INT32_MAX - kIntervalListStep + 1;

void IntervalEntrySet(uint8_t* entry, int64_t start, int64_t length, int64_t owner);
int64_t IntervalEntryGet(const uint8_t* entry, int64_t* length, int64_t* owner);

struct IntervalFind {
  int32_t position = -1;  // sorted position, -1 when no interval covers the place
  int32_t entry = -1;
  int64_t start = 0;
  int64_t length = 0;
  int64_t owner = 0;
  int64_t gapStart = 0;
  bool filled = false;  // the interval outputs were written
};

struct IntervalLookup {
  bool inside = false;  // the position lies inside the interval settled on
  int64_t start = -1;   // that interval, or the gap in front of it
  int64_t length = 0;
  int64_t owner = 0;
  int64_t nextStart = 0;
};

class IntervalList {
 public:
  // Null when the first arrays cannot be had.
  static std::unique_ptr<IntervalList> Create();
  virtual ~IntervalList() = default;  // IntervalListDone
  IntervalList(const IntervalList&) = delete;
  IntervalList& operator=(const IntervalList&) = delete;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }

  // The new entry number, or -1 when the list could not grow (unchanged).
  int32_t IntervalListInsert(int64_t start, int64_t length, int64_t owner);
  // The first sorted position whose start is greater (count when none).
  int32_t IntervalListInsertPos(int64_t start) const;
  // The entry number at a sorted position; 0 out of range.
  int32_t IntervalListAt(int32_t position) const;
  // The start of an entry (0 and nothing filled for a number out of range).
  int64_t IntervalListGet(int32_t entry, int64_t* length, int64_t* owner) const;
  // Selector 0 the start, 1 the length, else the owner.
  int64_t IntervalListEntryValue(int32_t entry, int32_t selector) const;
  // Overwrites entry k only when 0 <= k <= count and k < capacity.
  void IntervalListSetAt(int32_t entry, int64_t start, int64_t length, int64_t owner);
  // start + length - 1 of the last interval in start order; 0 when empty.
  int64_t IntervalListEnd() const;
  IntervalFind IntervalListFind(int64_t position) const;
  // x = -1 asks for the interval at the cursor; a negative cursor starts a
  // fresh look-up. The cursor is never advanced here.
  IntervalLookup IntervalListLookup(int32_t& cursor, int64_t x, bool wantNext) const;

  // The sorted index is a permutation ordered by start (for tests).
  bool Valid() const;

 protected:
  IntervalList() = default;

 private:
  bool Grow();
  int64_t StartAt(int32_t position) const;
  const uint8_t* Entry(int32_t entry) const { return entries_.data() + size_t(entry) * kIntervalEntryBytes; }

  int32_t count_ = 0;
  int32_t capacity_ = 0;
  std::vector<int32_t> sorted_;
  std::vector<uint8_t> entries_;
};

}  // namespace zova

#include "volume/interval_list.h"

#include <cstring>
#include <new>

#include "base/endian.h"

namespace zova {

namespace {

constexpr int kFieldBytes = 6;
constexpr int kValueBits = 48;

void Store48(uint8_t* p, int64_t v) {
  const uint64_t u = uint64_t(v);
  for (int i = 0; i < kFieldBytes; ++i) p[i] = uint8_t(u >> (8 * i));
}

int64_t Load48(const uint8_t* p) {
  // Sign-extends bit 47.
  return int64_t(LoadLe48(p) << (64 - kValueBits)) >> (64 - kValueBits);
}

}  // namespace

void IntervalEntrySet(uint8_t* entry, int64_t start, int64_t length, int64_t owner) {
  Store48(entry, start);
  Store48(entry + kFieldBytes, length);
  Store48(entry + 2 * kFieldBytes, owner);
}

int64_t IntervalEntryGet(const uint8_t* entry, int64_t* length, int64_t* owner) {
  if (length) *length = Load48(entry + kFieldBytes);
  if (owner) *owner = Load48(entry + 2 * kFieldBytes);
  return Load48(entry);
}

std::unique_ptr<IntervalList> IntervalList::Create() {
  std::unique_ptr<IntervalList> list(new (std::nothrow) IntervalList());
  if (!list || !list->Grow()) return nullptr;
  return list;
}

bool IntervalList::Grow() {
  if (capacity_ >= kIntervalListMaxEntries) return false;
  const size_t next = size_t(capacity_) + kIntervalListStep;
  try {
    sorted_.resize(next);
    entries_.resize(next * kIntervalEntryBytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  capacity_ = int32_t(next);
  return true;
}

int64_t IntervalList::StartAt(int32_t position) const {
  return IntervalEntryGet(Entry(sorted_[size_t(position)]), nullptr, nullptr);
}

int32_t IntervalList::IntervalListInsertPos(int64_t start) const {
  int32_t lo = 0;
  int32_t hi = count_;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (start >= StartAt(mid)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

int32_t IntervalList::IntervalListInsert(int64_t start, int64_t length, int64_t owner) {
  if (count_ >= capacity_ && !Grow()) return -1;
  const int32_t p = IntervalListInsertPos(start);
  std::memmove(sorted_.data() + p + 1, sorted_.data() + p, size_t(count_ - p) * sizeof(int32_t));
  sorted_[size_t(p)] = count_;
  IntervalEntrySet(entries_.data() + size_t(count_) * kIntervalEntryBytes, start, length, owner);
  return count_++;
}

int32_t IntervalList::IntervalListAt(int32_t position) const {
  return (position >= 0 && position < count_) ? sorted_[size_t(position)] : 0;
}

int64_t IntervalList::IntervalListGet(int32_t entry, int64_t* length, int64_t* owner) const {
  if (entry < 0 || entry >= count_) return 0;
  return IntervalEntryGet(Entry(entry), length, owner);
}

int64_t IntervalList::IntervalListEntryValue(int32_t entry, int32_t selector) const {
  int64_t length = 0;
  int64_t owner = 0;
  const int64_t start = IntervalListGet(entry, &length, &owner);
  if (selector == 0) return start;
  return selector == 1 ? length : owner;
}

void IntervalList::IntervalListSetAt(int32_t entry, int64_t start, int64_t length, int64_t owner) {
  if (entry < 0 || entry > count_ || entry >= capacity_) return;
  IntervalEntrySet(entries_.data() + size_t(entry) * kIntervalEntryBytes, start, length, owner);
}

int64_t IntervalList::IntervalListEnd() const {
  if (count_ == 0) return 0;
  int64_t length = 0;
  const int64_t start = IntervalEntryGet(Entry(sorted_[size_t(count_) - 1]), &length, nullptr);
  return start + length - 1;
}

IntervalFind IntervalList::IntervalListFind(int64_t x) const {
  IntervalFind f;
  if (count_ == 0) return f;
  int32_t lo = 0;
  int32_t hi = count_;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (x > StartAt(mid)) lo = mid + 1;
    else hi = mid;
  }
  auto fill = [&](int32_t position) {
    f.entry = sorted_[size_t(position)];
    f.start = IntervalEntryGet(Entry(f.entry), &f.length, &f.owner);
    f.filled = true;
  };
  if (lo < count_) {
    fill(lo);
    if (lo == 0 || f.start == x) {
      f.gapStart = f.start == x ? x : 0;
      f.position = lo;
      return f;
    }
  }
  // The group of intervals with the start just below x, last inserted first:
  // the first inserted one that covers x wins.
  const int64_t s = StartAt(lo - 1);
  for (int32_t j = lo - 1; j >= 0 && StartAt(j) == s; --j) {
    int64_t length = 0;
    IntervalEntryGet(Entry(sorted_[size_t(j)]), &length, nullptr);
    if (s + length > x) {
      fill(j);
      f.position = j;
    }
    f.gapStart = s + length;
  }
  return f;
}

IntervalLookup IntervalList::IntervalListLookup(int32_t& cursor, int64_t x, bool wantNext) const {
  IntervalLookup r;
  if (wantNext) r.nextStart = x;
  int64_t start = 0;
  int64_t length = 0;
  int64_t gapStart = 0;
  if (cursor < 0) {
    const IntervalFind f = IntervalListFind(x);
    if (f.filled) {
      r.start = f.start;
      r.length = f.length;
      r.owner = f.owner;
    }
    if (f.position < 0) return r;
    cursor = f.position;
    start = f.start;
    length = f.length;
    gapStart = f.gapStart;
  } else {
    if (cursor >= count_) {
      cursor = -1;
      return r;
    }
    start = IntervalEntryGet(Entry(sorted_[size_t(cursor)]), &length, &r.owner);
    gapStart = start;
    if (x == -1) x = start;
  }
  if (x < start || x >= start + length) {
    if (wantNext) r.nextStart = start;
    r.start = gapStart;
    r.length = start - gapStart;
    return r;
  }
  r.inside = true;
  r.start = start;
  r.length = length;
  if (wantNext) {
    r.nextStart = -1;
    for (int32_t p = cursor + 1; p < count_; ++p) {
      if (StartAt(p) > x) {
        r.nextStart = StartAt(p);
        break;
      }
    }
  }
  return r;
}

bool IntervalList::Valid() const {
  std::vector<bool> seen(size_t(count_), false);
  for (int32_t p = 0; p < count_; ++p) {
    const int32_t e = sorted_[size_t(p)];
    if (e < 0 || e >= count_ || seen[size_t(e)]) return false;
    seen[size_t(e)] = true;
    if (p > 0 && StartAt(p - 1) > StartAt(p)) return false;
  }
  return true;
}

}  // namespace zova

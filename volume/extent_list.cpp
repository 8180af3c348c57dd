#include "volume/extent_list.h"

#include <algorithm>
#include <new>

namespace zova {
namespace {

bool IsSentinel(int64_t devPos) { return devPos == kRunHole || devPos == kRunUnallocated; }

uint64_t FlagsOfStatus(FsStatus status) {
  if (status == kFsOk) return 0;
  return status == kFsIoError ? kExtentUnreadable : kExtentUnmapped;
}

FsStatus StatusOfFlags(uint64_t flags) {
  if (flags & kExtentUnreadable) return kFsIoError;
  if (flags & kExtentUnmapped) return kFsNotMapped;
  return kFsOk;
}

int64_t ReportedDevPos(const ExtentEntry& e, int64_t offset) {
  int64_t d = e.devPos;
  if (!IsSentinel(d)) d += offset;
  return (e.lengthFlags & kExtentNegated) ? -d : d;
}

// a - b for a >= 0, saturated for a b far below zero.
int64_t DistanceUp(int64_t a, int64_t b) { return b < 0 && a > INT64_MAX + b ? INT64_MAX : a - b; }

size_t RoundedRoom(size_t count) {
  return (count + kExtentListStep - 1) / kExtentListStep * kExtentListStep;
}

// The stored device positions continue each other.
bool Continues(const ExtentEntry& prev, int64_t stored) {
  if (IsSentinel(prev.devPos) || IsSentinel(stored)) return prev.devPos == stored;
  return stored - prev.devPos == prev.Length();
}

bool MergesInto(const ExtentEntry& prev, uint64_t flags, int64_t filePos, int64_t stored, int64_t length) {
  return prev.FileEnd() == filePos && prev.Flags() == flags && Continues(prev, stored) &&
         length <= kExtentMaxLength - prev.Length();
}

bool MakeRoom(std::vector<ExtentEntry>& items) {
  const size_t count = items.size();
  if (count % kExtentListStep != 0) return true;
  if (count >= size_t(kExtentListMaxEntries)) return false;
  try {
    items.reserve(count + kExtentListStep);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

void ExtentListInit(ExtentList& list) { list.items.clear(); }

void BlockFree(ExtentList& list) { std::vector<ExtentEntry>().swap(list.items); }

bool ExtentListCopy(ExtentList& dst, const ExtentList& src) {
  if (&dst == &src) return true;
  std::vector<ExtentEntry> copy;
  try {
    copy.reserve(RoundedRoom(src.items.size()));
  } catch (const std::bad_alloc&) {
    BlockFree(dst);
    return false;
  }
  copy.assign(src.items.begin(), src.items.end());
  dst.items.swap(copy);
  return true;
}

int32_t ExtentListCount(const ExtentList& list) { return int32_t(list.items.size()); }

int64_t ExtentListEnd(const ExtentList& list) { return list.items.empty() ? 0 : list.items.back().FileEnd(); }

bool ExtentListAddRun(ExtentList& list, int32_t index, FsStatus status, int64_t filePos, int64_t devPos,
                      int64_t length) {
  if (length <= 0 || length > kExtentMaxLength || filePos < 0 || filePos > INT64_MAX - length) return false;
  uint64_t flags = FlagsOfStatus(status);
  int64_t stored = devPos;
  if (devPos < 0 && !IsSentinel(devPos)) {
    if (devPos == INT64_MIN) return false;
    stored = -devPos;
    flags |= kExtentNegated;
  }
  if (!IsSentinel(stored) && stored > INT64_MAX - length) return false;
  std::vector<ExtentEntry>& items = list.items;
  const size_t at = index < 0 ? 0 : std::min(size_t(index), items.size());
  if (at > 0 && MergesInto(items[at - 1], flags, filePos, stored, length)) {
    items[at - 1].lengthFlags += uint64_t(length);
    return true;
  }
  if (!MakeRoom(items)) return false;
  items.insert(items.begin() + std::ptrdiff_t(at), ExtentEntry{filePos, stored, uint64_t(length) | flags});
  return true;
}

bool ExtentListAppendAt(ExtentList& list, FsStatus status, int64_t devPos, int64_t length) {
  return ExtentListAddRun(list, ExtentListCount(list), status, ExtentListEnd(list), devPos, length);
}

bool ExtentListAppend(ExtentList& list, bool appendOnly, FsStatus status, int64_t filePos, int64_t devPos,
                      int64_t length) {
  if (list.items.empty() || list.items.back().FileEnd() <= filePos)
    return ExtentListAddRun(list, ExtentListCount(list), status, filePos, devPos, length);
  if (appendOnly) return false;
  ExtentRun run;
  const int32_t index = ExtentListFind(list, filePos, run);
  if (index < 0 || length > run.gap) return false;
  return ExtentListAddRun(list, index, status, filePos, devPos, length);
}

bool ExtentListGetRun(const ExtentList& list, int32_t index, ExtentRun& run) {
  run = ExtentRun{};
  if (index < 0 || index >= ExtentListCount(list)) return false;
  const ExtentEntry& e = list.items[size_t(index)];
  run.devPos = ReportedDevPos(e, 0);
  run.length = e.Length();
  run.status = StatusOfFlags(e.Flags());
  run.gap = index == 0 ? e.filePos : std::max<int64_t>(0, e.filePos - list.items[size_t(index) - 1].FileEnd());
  return true;
}

int32_t ExtentListFind(const ExtentList& list, int64_t pos, ExtentRun& run) {
  run = ExtentRun{};
  const std::vector<ExtentEntry>& items = list.items;
  if (items.empty()) return -1;
  const auto after =
      std::upper_bound(items.begin(), items.end(), pos, [](int64_t p, const ExtentEntry& e) { return p < e.filePos; });
  const size_t k = size_t(after - items.begin());
  size_t entry = k;
  int64_t offset = 0;
  if (k > 0 && pos < items[k - 1].FileEnd()) {
    entry = k - 1;
    offset = pos - items[entry].filePos;
  } else if (k == items.size()) {
    return -1;
  } else {
    run.gap = DistanceUp(items[k].filePos, pos);
  }
  const ExtentEntry& e = items[entry];
  run.length = e.Length() - offset;
  run.devPos = ReportedDevPos(e, offset);
  run.status = StatusOfFlags(e.Flags());
  return int32_t(entry);
}

int64_t ExtentListDevicePosAt(const ExtentList& list, int64_t pos) {
  ExtentRun run;
  if (ExtentListFind(list, pos, run) < 0) return kRunHole;
  return run.gap > 0 ? kRunUnallocated : run.devPos;
}

ExtentLocation ExtentListLocate(const ExtentList& list, bool nearest, int64_t devPos) {
  ExtentLocation at;
  if (devPos < 0) return at;
  const ExtentEntry* candidate = nullptr;
  for (const ExtentEntry& e : list.items) {
    if (IsSentinel(e.devPos) || (e.lengthFlags & kExtentNegated)) continue;
    if (e.devPos + e.Length() <= devPos) continue;
    if (e.devPos <= devPos) {
      const int64_t into = devPos - e.devPos;
      at.runDevStart = e.devPos;
      at.remaining = e.Length() - into;
      at.filePos = e.filePos + into;
      return at;
    }
    if (nearest && (!candidate || e.devPos < candidate->devPos)) candidate = &e;
  }
  if (!candidate) return at;
  at.runDevStart = candidate->devPos;
  at.gap = candidate->devPos - devPos;
  at.remaining = candidate->Length();
  at.filePos = candidate->filePos;
  return at;
}

int64_t ExtentListFilePosOf(const ExtentList& list, int64_t devPos) {
  return ExtentListLocate(list, false, devPos).filePos;
}

}  // namespace zova

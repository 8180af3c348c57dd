#pragma once
// The run list every reader builds for a file: which device units hold which
// units of the file, sorted by file position, with flags for runs that cannot
// be read or are not mapped. The list keeps no unit of its own: readers count
// in blocks, other owners in clusters or bytes.
//
// Invariant: entries are sorted by file position, start at 0 or later and do
// not overlap; every run's file end and (for real device positions) device
// end fit in int64; the array has room for the count rounded up to a
// multiple of kExtentListStep entries.
#include <cstdint>
#include <vector>

#include "volume/fs_status.h"

namespace zova {

// Device positions that are no place on the device; stored as they are.
constexpr int64_t kRunHole = -1;         // no device data
constexpr int64_t kRunUnallocated = -2;  // reads as zeros where the source allows it
// Any other negative device position is data at its magnitude that is read
// only on request.

// The length word: the run's length in the low 60 bits, flags above.
constexpr uint64_t kExtentLengthMask = (uint64_t(1) << 60) - 1;
constexpr uint64_t kExtentNegated = uint64_t(0x10000000) << 32;     // devPos holds the magnitude
constexpr uint64_t kExtentUnreadable = uint64_t(0x20000000) << 32;  // reads give kFsIoError
constexpr uint64_t kExtentUnmapped = uint64_t(0x40000000) << 32;    // reads give kFsNotMapped
constexpr uint64_t kExtentFlagMask = kExtentNegated | kExtentUnreadable | kExtentUnmapped;
constexpr int64_t kExtentMaxLength = int64_t(kExtentLengthMask);

constexpr int32_t kExtentListStep = 64;
// The count is an int32; the last step that still fits.
constexpr int32_t kExtentListMaxEntries = INT32_MAX / kExtentListStep * kExtentListStep;

struct ExtentEntry {
  int64_t filePos = 0;
  int64_t devPos = 0;  // as stored
  uint64_t lengthFlags = 0;

  int64_t Length() const { return int64_t(lengthFlags & kExtentLengthMask); }
  uint64_t Flags() const { return lengthFlags & kExtentFlagMask; }
  int64_t FileEnd() const { return filePos + Length(); }
};

struct ExtentList {
  std::vector<ExtentEntry> items;
};

// One run as the look-ups report it.
struct ExtentRun {
  int64_t devPos = kRunHole;  // negated back when stored as a magnitude
  int64_t gap = 0;            // units before the run that no entry covers
  int64_t length = 0;         // ExtentListFind: the units left from the position
  FsStatus status = kFsNotMapped;
};

// The reverse look-up's answer: filePos -1 when no run holds the position
// (nor, when asked for, lies after it).
struct ExtentLocation {
  int64_t filePos = -1;
  int64_t gap = 0;          // from the position to the run that follows it
  int64_t runDevStart = 0;
  int64_t remaining = 0;    // units of the run from the position (or from its start)
};

void ExtentListInit(ExtentList& list);
// Frees the item array.
void BlockFree(ExtentList& list);
// dst gets its own array; false (dst empty) when memory ran out.
bool ExtentListCopy(ExtentList& dst, const ExtentList& src);
int32_t ExtentListCount(const ExtentList& list);
// File position after the last entry; 0 for an empty list.
int64_t ExtentListEnd(const ExtentList& list);

// Inserts a run before entry index (clamped to the count), or grows entry
// index - 1 when the run continues it with the same flags. A status of
// kFsIoError flags the run unreadable, any other nonzero status unmapped.
// The caller keeps the order; the list only refuses runs that break its
// invariant (length <= 0 or above kExtentMaxLength, a negative file
// position, ends past int64) and answers false when memory ran out.
bool ExtentListAddRun(ExtentList& list, int32_t index, FsStatus status, int64_t filePos, int64_t devPos,
                      int64_t length);
// At ExtentListEnd.
bool ExtentListAppendAt(ExtentList& list, FsStatus status, int64_t devPos, int64_t length);
// At the run's sorted place; false when it would overlap an entry, or with
// appendOnly when it does not start at or after the end.
bool ExtentListAppend(ExtentList& list, bool appendOnly, FsStatus status, int64_t filePos, int64_t devPos,
                      int64_t length);

// Entry by number; false (hole, length 0, kFsNotMapped) past the count.
bool ExtentListGetRun(const ExtentList& list, int32_t index, ExtentRun& run);
// The entry that holds pos, or the one after the gap that holds it: its
// index, or -1 (hole, kFsNotMapped) at or past the end and for an empty list.
int32_t ExtentListFind(const ExtentList& list, int64_t pos, ExtentRun& run);
// kRunUnallocated in a gap, kRunHole past the end, else what ExtentListFind
// reports.
int64_t ExtentListDevicePosAt(const ExtentList& list, int64_t pos);
// Device position to file position over the runs with real device positions;
// with nearest, the lowest run that starts after the position when none
// holds it. Walks the list.
ExtentLocation ExtentListLocate(const ExtentList& list, bool nearest, int64_t devPos);
int64_t ExtentListFilePosOf(const ExtentList& list, int64_t devPos);

}  // namespace zova

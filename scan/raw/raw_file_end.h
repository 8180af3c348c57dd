#pragma once
// Where a found file ends: from its own size code, the end markers of its
// end type, the starts of the other found files, the zero runs and the
// type's limits. Reads the state's raw type table and changes nothing.
#include <cstdint>
#include <vector>

#include "volume/scan_results.h"

namespace zova {

class DeviceScanState;

// Above 0: the end-marker (or end) type that ended the file; 0 the end came
// without a marker; -1 the type's marker was not found; -2 broken (another
// file starts inside its extent, or its declared size runs past the next).
constexpr int32_t kRawEndMissing = -1;
constexpr int32_t kRawEndBroken = -2;

struct RawEnd {
  int64_t size = 0;  // 0: no end could be settled
  int32_t status = 0;
};

// outerLimit: a position the file cannot pass (0 none); covered: the
// caller's covered end, carried from item to item (null none).
RawEnd RawFileEnd(const DeviceScanState& state, int32_t type, int32_t index, int64_t outerLimit,
                  int64_t* covered = nullptr);

// Whether the zip (index into type 65's list) is only a member of an
// earlier zip-family file. cursors: one index per type, cleared by the
// caller before its first call.
bool RawZipInsideContainer(const DeviceScanState& state, int32_t index, int32_t endStatus,
                           std::vector<int32_t>& cursors, int64_t outerLimit);

// The found files of a type as a listing shows them, in position order: an
// entry that starts inside the covered end of the one before is left out
// unless its own end marker ended it, and a zip that is only a member of an
// earlier zip-family file is left out.
struct RawListedFile {
  int32_t index = 0;
  int64_t start = 0;  // the file's first byte
  RawEnd end;
};
std::vector<RawListedFile> RawListFiles(const DeviceScanState& state, int32_t type, int64_t outerLimit = 0);
// The same with each found file first put to admit, in position order; a
// stop from admit ends the listing there.
struct RawListing {
  std::vector<RawListedFile> files;
  bool stopped = false;
};
RawListing RawListFilesAdmitted(const DeviceScanState& state, int32_t type, const RawFileAdmit& admit);

}  // namespace zova

#pragma once
// What a copy log says, written in other forms: a GNU ddrescue mapfile, a
// new copy log sorted by position, and the list of bad and never-copied
// ranges that the sector-range lists load. One walk over the sorted range
// list writes one line per group of touching ranges of one kind.
#include <cstdint>
#include <functional>
#include <string_view>

#include "copy/copy_log_read.h"
#include "copy/copy_range_list.h"

namespace zova {

class CopyProgress;

enum class CopyExportFormat : uint8_t { kMapfile, kSortedLog, kBadRanges };

struct CopyExportSource {
  int64_t srcofs = 0;   // positions are written absolute: srcofs plus the offset
  int64_t srcsize = 0;
  uint32_t sectorUnit = 0;  // the source device's sector size, 0 without one
  uint32_t logUnit = 0;     // the log's unit
};

// Takes each piece of text; false when it was not written whole.
using CopyExportSink = std::function<bool(std::string_view text)>;

// The mapfile's statuses.
enum class MapStatus : char { kNonTried = '?', kFinished = '+', kBadSector = '-' };

// The whole export; false at the first piece the sink did not take, or
// when the user stopped it through progress.
bool CopyLogExportWrite(CopyExportFormat format, const CopyExportSource& source, const CopyRangeList& list,
                        const CopyLogSummary& summary, const CopyExportSink& sink, CopyProgress* progress);

// The position ddrescue is to go on from, relative to the copied range.
int64_t CopyMapCurrentPosition(const CopyRangeList& list, const CopyLogSummary& summary, int64_t srcsize);

}  // namespace zova

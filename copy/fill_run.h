#pragma once
// The fill: a pattern repeated over the buffer, seamless across sectors or
// restarted in every sector, written straight to the disk block by block.
#include <cstdint>

#include "copy/fill_params.h"
#include "device/io_flags.h"

namespace zova {

constexpr DevIoFlags kFillWriteFlags = kIoBypassCache | kIoNoKeep | kIoPollAbort;
static_assert(kFillWriteFlags.Bits() == 0x106000);

// Repeats the first patternLength bytes of the buffer: within a sector,
// padded to whole sectors with align, then over the whole buffer. The unit
// length: whole pattern units at the front, at least half the buffer.
uint32_t FillBuildPattern(uint8_t* buffer, uint32_t bufferSize, uint32_t patternLength, uint32_t blockSize,
                          bool align);
// The fill loop; always 1, the outcome is in the context. The range is cut
// to the device.
int32_t FillSectorsRun(FillRunContext& context);

}  // namespace zova

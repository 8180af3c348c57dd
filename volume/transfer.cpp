#include "volume/transfer.h"

#include <cassert>
#include <cstring>

namespace zova {

ReadOptions ReadOptionsOfDevice(DevIoFlags d) {
  assert(!d.HasAny(kIoStopAfterErrorPiece | kIoStopAtFirstError | kIoCarriedNegativeRuns | kIoCarriedPastEndOk |
                   kIoSkippedOwnStatus));
  ReadOptions o;
  o.device = d;
  return o;
}

void TransferCursorZeroSkip(TransferCursor& cursor, int32_t n) {
  if (n <= 0) return;
  if (cursor.mode == TransferMode::Read) std::memset(cursor.buffer, 0, size_t(n));
  cursor.buffer += n;
}

}  // namespace zova

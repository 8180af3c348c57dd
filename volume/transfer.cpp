#include "volume/transfer.h"

#include <cstring>

namespace zova {

void TransferCursorZeroSkip(TransferCursor& cursor, int32_t n) {
  if (n <= 0) return;
  if (cursor.mode == TransferMode::Read) std::memset(cursor.buffer, 0, size_t(n));
  cursor.buffer += n;
}

}  // namespace zova

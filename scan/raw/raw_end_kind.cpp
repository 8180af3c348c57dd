/*
 * Picks the RawEndKind by testing the type's options and the size code in turn; the order of the
 * tests is the priority.
 */
#include "scan/raw/raw_end_kind.h"

#include "scan/raw/raw_types.h"

namespace zova {

RawEndKind RawEndKindOf(const RawFileType& type, uint32_t sizeCode) {
  if (type.endMarkerType) return RawEndKind::kOwnLength;
  if (type.chained) return RawEndKind::kChain;
  if (type.sizeIsMinimum) return RawEndKind::kMinimum;
  // A provisional flag without a size falls through to the tests below.
  if ((sizeCode & kRawSizeProvisional) && RawSizeDecode(sizeCode) != 0) return RawEndKind::kProvisional;
  if (type.exactSizeFlag || type.packetStream) return RawEndKind::kExact;
  if (sizeCode != 0) return RawEndKind::kDeclared;
  return RawEndKind::kUnsized;
}

}  // namespace zova

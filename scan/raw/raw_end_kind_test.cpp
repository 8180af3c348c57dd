// The choice of how a found file's end is looked for: the type's options and
// the size code, the first kind that applies winning.
#include <gtest/gtest.h>

#include "scan/raw/raw_end_kind.h"

namespace zova {
namespace {

enum Option : uint32_t {
  kMarker = 1,
  kChained = 2,
  kMinimum = 4,
  kExactFlag = 8,
  kPacket = 16,
};

RawFileType TypeWith(uint32_t options) {
  RawFileType t;
  t.endMarkerType = options & kMarker;
  t.chained = options & kChained;
  t.sizeIsMinimum = options & kMinimum;
  t.exactSizeFlag = options & kExactFlag;
  t.packetStream = options & kPacket;
  return t;
}

TEST(RawEndKind, FirstKindThatAppliesWins) {
  constexpr uint32_t kSize = 1000;
  const uint32_t provisional = kRawSizeProvisional | kSize;
  const uint32_t provisionalEmpty = kRawSizeProvisional;
  const uint32_t units = kRawSizeUnits | kSize;
  struct Case {
    uint32_t options;
    uint32_t code;
    RawEndKind kind;
  } cases[] = {
      {kMarker | kChained | kMinimum, provisional, RawEndKind::kOwnLength},
      {kChained | kMinimum | kExactFlag, kSize, RawEndKind::kChain},
      {kMinimum | kExactFlag, provisional, RawEndKind::kMinimum},
      {kExactFlag, provisional, RawEndKind::kProvisional},
      {kPacket, provisional, RawEndKind::kProvisional},
      {kExactFlag, units, RawEndKind::kExact},
      {kPacket, 0, RawEndKind::kExact},
      {kExactFlag, provisionalEmpty, RawEndKind::kExact},
      {0, kSize, RawEndKind::kDeclared},
      {0, units, RawEndKind::kDeclared},
      // A provisional code without a size is not a provisional end; it is
      // taken as it stands.
      {0, provisionalEmpty, RawEndKind::kDeclared},
      {0, 0, RawEndKind::kUnsized},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RawEndKindOf(TypeWith(c.options), c.code), c.kind) << "options " << c.options << " code " << c.code;
}

}  // namespace
}  // namespace zova

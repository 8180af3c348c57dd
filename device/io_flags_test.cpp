#include "device/io_flags.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace zova {
namespace {

// No number passes for flags, and flags pass for no number.
static_assert(!std::is_convertible_v<uint32_t, DevIoFlags>);
static_assert(!std::is_convertible_v<int, DevIoFlags>);
static_assert(!std::is_convertible_v<DevIoFlags, uint32_t>);
static_assert(!std::is_convertible_v<DevIoFlags, bool>);
static_assert(sizeof(DevIoFlags) == sizeof(uint32_t));

constexpr DevIoFlags kNamed[] = {
    kIoNeverAsk,     kIoNoAskIoErrors,     kIoNoRetry,   kIoDefer,      kIoQuiet,          kIoFast,
    kIoSkipRestOfPiece, kIoStopAfterErrorPiece, kIoStopAtFirstError, kIoGoodOnly, kIoCacheOnly, kIoBypassCache,
    kIoNoKeep,       kIoRefresh,           kIoVisible,   kIoNoStatusRuns, kIoPollAbort,    kIoCarriedNegativeRuns,
    kIoCarriedPastEndOk, kIoSkippedOwnStatus, kIoWritePending, kIoReportOverlayFull,
};

TEST(DevIoFlagsTest, NamedFlagsAreSingleDistinctBits) {
  uint32_t seen = 0;
  for (const DevIoFlags f : kNamed) {
    const uint32_t b = f.Bits();
    EXPECT_NE(b, 0u);
    EXPECT_EQ(b & (b - 1), 0u) << std::hex << b << " is more than one bit";
    EXPECT_EQ(seen & b, 0u) << std::hex << b << " is named twice";
    seen |= b;
  }
}

TEST(DevIoFlagsTest, Operators) {
  constexpr DevIoFlags ab = kIoQuiet | kIoFast;
  static_assert(ab.Bits() == 0x30);
  EXPECT_TRUE(ab.Has(kIoQuiet));
  EXPECT_TRUE(ab.Has(kIoFast));
  EXPECT_TRUE(ab.Has(kIoQuiet | kIoFast));
  EXPECT_FALSE(ab.Has(kIoQuiet | kIoNoRetry));  // Has: every bit
  EXPECT_TRUE(ab.HasAny(kIoQuiet | kIoNoRetry));
  EXPECT_FALSE(ab.HasAny(kIoNoRetry));
  EXPECT_FALSE(ab.Has(kIoNone));
  EXPECT_TRUE(ab.Any());
  EXPECT_FALSE(kIoNone.Any());
  EXPECT_FALSE(DevIoFlags().Any());
  EXPECT_EQ((ab & kIoFast), kIoFast);
  EXPECT_EQ((ab & ~kIoFast), kIoQuiet);
  EXPECT_EQ((~kIoNone).Bits(), 0xFFFFFFFFu);
  DevIoFlags f;
  f |= kIoNoKeep;
  f |= kIoRefresh;
  EXPECT_EQ(f, kIoNoKeep | kIoRefresh);
  f &= ~kIoNoKeep;
  EXPECT_EQ(f, kIoRefresh);
  EXPECT_FALSE(f == kIoNoKeep);
}

TEST(DevIoFlagsTest, BitsRoundTrip) {
  EXPECT_EQ(DevIoFlags::FromBits(0x20106188).Bits(), 0x20106188u);
  EXPECT_EQ(DevIoFlags::FromBits(0x100), kIoStopAtFirstError);
  EXPECT_EQ(DevIoFlags::FromBits(0), kIoNone);
}

}  // namespace
}  // namespace zova

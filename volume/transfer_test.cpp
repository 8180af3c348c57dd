#include "volume/transfer.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace zova {
namespace {

// Run-time numbers and run-time device flags are no read options.
static_assert(!std::is_convertible_v<uint32_t, ReadOptions>);
static_assert(!std::is_convertible_v<ReadOptions, DevIoFlags>);

TEST(ReadOptionsTest, TranslationToDeviceFlags) {
  struct Case {
    ReadOptions options;
    uint32_t want;
  } cases[] = {
      {ReadOptions{}, 0},
      {kIoQuiet, 0x10},
      {kTransferStopAtError, 0x80},
      {kTransferStopAfterPiece, 0x100},
      {kTransferNegativeRuns, 0x1000000},
      {kTransferPastEndOk, 0x2000000},
      {kTransferSkippedOwnStatus, 0x20000000},
      {kTransferStopAtError | kIoPollAbort, 0x100080},
      {kTransferStopAtError | kIoBypassCache | kIoNoKeep | kIoPollAbort, 0x106080},
      {kTransferStopAtError | kTransferStopAfterPiece | kTransferSkippedOwnStatus | kIoDefer | kIoBypassCache |
           kIoNoKeep | kIoPollAbort,
       0x20106188},
      {kTransferStopAtError | kTransferStopAfterPiece | kTransferSkippedOwnStatus | kTransferNegativeRuns |
           kIoDefer | kIoBypassCache | kIoNoKeep | kIoPollAbort,
       0x21106188},
      {kTransferNegativeRuns | kIoVisible, 0x1010000},
      {ReadOptionsOfDevice(kIoNoStatusRuns | kIoQuiet), 0x20010},
  };
  for (const Case& c : cases) EXPECT_EQ(TransferDeviceFlags(c.options).Bits(), c.want) << std::hex << c.want;
}

TEST(ReadOptionsTest, FieldsStaySeparateFromDeviceBits) {
  const ReadOptions o = kTransferStopAtError | kTransferNegativeRuns | kIoQuiet;
  EXPECT_TRUE(o.stopAtError);
  EXPECT_FALSE(o.stopAfterPiece);
  EXPECT_TRUE(o.negativeRuns);
  EXPECT_FALSE(o.pastEndOk);
  EXPECT_EQ(o.device, kIoQuiet);  // the fields are not in the device part
  const ReadOptions stripped = o.WithoutStops().Without(kIoQuiet);
  EXPECT_FALSE(stripped.stopAtError);
  EXPECT_TRUE(stripped.negativeRuns);
  EXPECT_FALSE(stripped.device.Any());
  EXPECT_EQ(TransferDeviceFlags(stripped).Bits(), 0x1000000u);
  ReadOptions grown;
  grown |= kTransferPastEndOk;
  EXPECT_EQ(grown, kTransferPastEndOk);
  const TransferCursor cursor{nullptr, 0, kTransferStopAfterPiece | kIoFast};
  EXPECT_EQ(cursor.DeviceFlags(), kIoStopAtFirstError | kIoFast);
}

}  // namespace
}  // namespace zova

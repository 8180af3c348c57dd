#include "volume/run_source.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/device.h"
#include "volume/test_device.h"

namespace zova {
namespace {

using test::PatternBytes;

constexpr int64_t kDiskBytes = 256 * 1024;
constexpr uint32_t kUnit = 512;

std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class RunSourceTest : public ::testing::Test {
 protected:
  RunSourceTest() {
    source.device = disk.device();
    source.unitSize = kUnit;
    RunSourceUseExtentLists(source);
  }

  // Reads count bytes of the list's file at pos into a buffer that starts
  // filled with 0xEE.
  FsStatus Read(int64_t pos, int32_t count, ReadOptions flags = {}, TransferMode mode = TransferMode::Read) {
    got.assign(size_t(count), 0xEE);
    cursor = TransferCursor{got.data(), count, flags, 0, mode};
    return ExtentRead(source, &list, cursor, pos);
  }
  void Append(int64_t filePos, int64_t devPos, int64_t length, FsStatus status = kFsOk) {
    ASSERT_TRUE(ExtentListAppend(list, false, status, filePos, devPos, length));
  }

  test::PatternDisk disk{kDiskBytes};
  RunSource source;
  ExtentList list;
  TransferCursor cursor;
  std::vector<uint8_t> got;
};

TEST_F(RunSourceTest, TheDefaultCallbacksAreOneHole) {
  RunSourceSetDefaults(source);
  EXPECT_EQ(Read(0, 100), kFsNotMapped);
  EXPECT_EQ(cursor.count, 100);
  EXPECT_EQ(got, Zeros(100));
  EXPECT_EQ(ExtentSourceByteSize(source, nullptr), kUnit);
}

TEST_F(RunSourceTest, RunsReadTheirDeviceBytesAndHolesReadZeros) {
  Append(0, 10, 2);                   // device bytes 5120..6143
  Append(2, kRunUnallocated, 1);      // silent zeros
  Append(3, 4, 1);                    // device bytes 2048..2559: back on the device
  Append(5, 100, 1);                  // after a gap of one unit
  EXPECT_EQ(Read(300, 5 * 512 + 100), kFsNotMapped);  // the gap
  EXPECT_EQ(cursor.count, 5 * 512 + 100);
  EXPECT_EQ(got, Concat({PatternBytes(5120 + 300, 1024 - 300), Zeros(512), PatternBytes(2048, 512), Zeros(512),
                         PatternBytes(100 * 512, 400)}));
  // A lenient source reads the gap as zeros without a word.
  source.lenient = true;
  EXPECT_EQ(Read(0, 6 * 512), kFsOk);
  // Without the gap the run of a hole still says so.
  list = ExtentList{};
  Append(0, 10, 1);
  Append(1, kRunHole, 1);
  Append(2, 11, 1);
  source.lenient = false;
  EXPECT_EQ(Read(256, 1024), kFsNotMapped);
  EXPECT_EQ(got, Concat({PatternBytes(5120 + 256, 256), Zeros(512), PatternBytes(5632, 256)}));
}

TEST_F(RunSourceTest, OverlappingDeviceRunsAndLongListsRead) {
  // Two parts of the file share device units; 200 one-unit runs placed in
  // reverse grow the list past several steps.
  Append(0, 20, 4);
  Append(4, 22, 4);
  for (int64_t i = 0; i < 200; ++i) Append(8 + 2 * i, 300 - i, 1);
  ASSERT_EQ(ExtentListCount(list), 202);
  EXPECT_EQ(Read(0, 8 * 512), kFsOk);
  EXPECT_EQ(got, Concat({PatternBytes(20 * 512, 4 * 512), PatternBytes(22 * 512, 4 * 512)}));
  std::vector<uint8_t> want;
  for (int64_t i = 0; i < 200; ++i) want = Concat({want, PatternBytes((300 - i) * 512, 512), Zeros(i < 199 ? 512 : 0)});
  EXPECT_EQ(Read(8 * 512, int32_t(want.size())), kFsNotMapped);
  EXPECT_EQ(got, want);
}

TEST_F(RunSourceTest, PositionsAtTheEndAndPastIt) {
  Append(0, 0, 4);
  // 100 bytes from 10 before the end: 10 read, 90 zeros, all counted.
  EXPECT_EQ(Read(4 * 512 - 10, 100), kFsNotMapped);
  EXPECT_EQ(cursor.count, 100);
  EXPECT_EQ(got, Concat({PatternBytes(4 * 512 - 10, 10), Zeros(90)}));
  EXPECT_EQ(Read(4 * 512 - 10, 100, kTransferPastEndOk), kFsOk);
  EXPECT_EQ(cursor.count, 100);
  // At or past the end: nothing served, zeros.
  EXPECT_EQ(Read(4 * 512, 100), kFsNotMapped);
  EXPECT_EQ(cursor.count, 0);
  EXPECT_EQ(got, Zeros(100));
  EXPECT_EQ(Read(INT64_MAX, 100, kTransferPastEndOk), kFsOk);
  EXPECT_EQ(cursor.count, 100);
  // Before the start: the bytes before 0 are a gap.
  EXPECT_EQ(Read(-10, 20), kFsNotMapped);
  EXPECT_EQ(got, Concat({Zeros(10), PatternBytes(0, 10)}));
  EXPECT_EQ(Read(INT64_MIN, 20), kFsNotMapped);
  EXPECT_EQ(got, Zeros(20));
}

TEST_F(RunSourceTest, AFileAt2Pow47) {
  const int64_t p47 = int64_t(1) << 47;
  Append(p47 / kUnit, 7, 2);
  EXPECT_EQ(Read(p47 + 500, 24), kFsOk);
  EXPECT_EQ(got, PatternBytes(7 * 512 + 500, 24));
  EXPECT_EQ(Read(p47 - 4, 8), kFsNotMapped);
  EXPECT_EQ(got, Concat({Zeros(4), PatternBytes(7 * 512, 4)}));
}

TEST_F(RunSourceTest, RunStatusesAndNegativePositions) {
  Append(0, 1, 1, kFsIoError);
  Append(1, 2, 1, kFsNotMapped);
  Append(2, -3, 1);
  EXPECT_EQ(Read(0, 512), kFsIoError);  // the device bytes come, the run's status with them
  EXPECT_EQ(got, PatternBytes(512, 512));
  EXPECT_EQ(Read(512, 512), kFsNotMapped);
  // A negative position is read at its magnitude only when asked and lenient.
  EXPECT_EQ(Read(1024, 512), kFsNotMapped);
  EXPECT_EQ(got, Zeros(512));
  EXPECT_EQ(Read(1024, 512, kTransferNegativeRuns), kFsNotMapped);
  source.lenient = true;
  EXPECT_EQ(Read(1024, 512), kFsOk);  // unallocated then: silent zeros
  EXPECT_EQ(got, Zeros(512));
  EXPECT_EQ(Read(1024, 512, kTransferNegativeRuns), kFsOk);
  EXPECT_EQ(got, PatternBytes(3 * 512, 512));
}

TEST_F(RunSourceTest, StopFlagsEndTheRequestEarly) {
  Append(0, 1, 1, kFsIoError);
  Append(1, 2, 1);
  EXPECT_EQ(Read(0, 1024, kTransferStopAtError), kFsIoError);
  EXPECT_EQ(cursor.count, 512);
  EXPECT_EQ(Read(256, 1024, kTransferStopAfterPiece), kFsIoError);
  EXPECT_EQ(cursor.count, 256);
  EXPECT_EQ(Read(0, 1024), kFsIoError);
  EXPECT_EQ(cursor.count, 1024);
}

TEST_F(RunSourceTest, BadRequestsAreRefusedOrBounded) {
  Append(0, 0, 4);
  got.assign(16, 0xEE);
  cursor = TransferCursor{got.data(), -5, ReadOptions{}, 0, TransferMode::Read};
  EXPECT_EQ(ExtentRead(source, &list, cursor, 0), kFsNotMapped);
  EXPECT_EQ(cursor.count, 0);
  cursor = TransferCursor{got.data(), -5, ReadOptions{}, 0, TransferMode::Read};
  EXPECT_EQ(ExtentReadRun(source, cursor, 0), kFsNotMapped);
  EXPECT_EQ(cursor.count, 0);
  // A huge count without a buffer only counts.
  cursor = TransferCursor{nullptr, INT32_MAX, ReadOptions{}, 0, TransferMode::Read};
  EXPECT_EQ(ExtentRead(source, &list, cursor, 0), kFsNotMapped);
  EXPECT_EQ(cursor.count, INT32_MAX);
  // No unit size, no run map: zeros and a status.
  source.unitSize = 0;
  EXPECT_EQ(Read(0, 16), kFsNotMapped);
  EXPECT_EQ(got, Zeros(16));
  source.unitSize = kUnit;
  got.assign(16, 0xEE);
  cursor = TransferCursor{got.data(), 16, ReadOptions{}, 0, TransferMode::Read};
  EXPECT_EQ(ExtentRead(source, nullptr, cursor, 0), kFsNotMapped);
  EXPECT_EQ(got, Zeros(16));
}

TEST_F(RunSourceTest, AFileLongerThanItsRunsNeverRereadsTheFirstOne) {
  Append(0, 10, 2);
  source.size = [](RunMapHandle) { return int64_t(8); };
  EXPECT_EQ(Read(5 * 512 + 7, 100), kFsNotMapped);
  EXPECT_EQ(cursor.count, 100);
  EXPECT_EQ(got, Zeros(100));
  EXPECT_EQ(Read(512, 1024), kFsNotMapped);
  EXPECT_EQ(got, Concat({PatternBytes(11 * 512, 512), Zeros(512)}));
}

TEST_F(RunSourceTest, DirectWritesNeedAWritableSource) {
  Append(0, 0, 2);
  std::vector<uint8_t> data(512, 0x55);
  cursor = TransferCursor{data.data(), 512, ReadOptions{}, 0, TransferMode::DirectWrite};
  EXPECT_EQ(ExtentRead(source, &list, cursor, 0), kFsNotSupported);
  EXPECT_EQ(cursor.count, 0);
  // A refused piece ends the request: later runs are not written from the
  // wrong place in the buffer.
  list = ExtentList{};
  Append(0, kRunHole, 1);
  Append(1, 0, 1);
  data.assign(1024, 0x55);
  cursor = TransferCursor{data.data(), 1024, ReadOptions{}, 0, TransferMode::DirectWrite};
  EXPECT_EQ(ExtentRead(source, &list, cursor, 0), kFsNotSupported);
  EXPECT_EQ(cursor.count, 512);
  EXPECT_EQ(Read(512, 512), kFsOk);
  EXPECT_EQ(got, PatternBytes(0, 512));
}

class RegionTest : public RunSourceTest {
 protected:
  FsStatus ReadRun(int64_t pos, int32_t count, ReadOptions flags = {}) {
    got.assign(size_t(count), 0xEE);
    cursor = TransferCursor{got.data(), count, flags, 0, TransferMode::Read};
    return ExtentReadRun(source, cursor, pos);
  }
};

TEST_F(RegionTest, TheRegionsEndIsReportedAndItsBytesStillCome) {
  source.regionStart = 4096;
  source.regionSize = 8192;
  EXPECT_EQ(ReadRun(100, 1000), kFsOk);
  EXPECT_EQ(got, PatternBytes(4196, 1000));
  EXPECT_EQ(ReadRun(8000, 1000), kFsPastRegion);
  EXPECT_EQ(cursor.count, 1000);
  EXPECT_EQ(got, PatternBytes(12096, 1000));
  EXPECT_EQ(ReadRun(9000, 1000), kFsPastRegion);
  EXPECT_EQ(got, PatternBytes(13096, 1000));
  // Stopping at errors cuts the read at the region's end instead.
  EXPECT_EQ(ReadRun(8000, 1000, kTransferStopAtError), kFsOk);
  EXPECT_EQ(cursor.count, 192);
  EXPECT_EQ(ReadRun(-1, 10), kFsNotMapped);
  EXPECT_EQ(got, Zeros(10));
}

TEST_F(RegionTest, ARegionBeforeTheDeviceAndPastItsEnd) {
  source.regionStart = -100;
  EXPECT_EQ(ReadRun(0, 300), kFsIoError);
  EXPECT_EQ(cursor.count, 300);
  EXPECT_EQ(got, Concat({Zeros(100), PatternBytes(0, 200)}));
  EXPECT_EQ(ReadRun(0, 300, kTransferStopAtError), kFsIoError);
  EXPECT_EQ(cursor.count, 100);
  source.regionStart = 0;
  EXPECT_EQ(ReadRun(kDiskBytes - 100, 200), kFsIoError);
  EXPECT_EQ(ReadRun(INT64_MAX, 10), kFsIoError);
  source.regionStart = INT64_MAX - 10;
  EXPECT_EQ(ReadRun(100, 10), kFsIoError);
  source.device = nullptr;
  EXPECT_EQ(ReadRun(0, 10), kFsNotMapped);
  EXPECT_EQ(got, Zeros(10));
}

TEST_F(RegionTest, ABusyDeviceIsReported) {
  disk.device()->inRequest = 1;
  EXPECT_EQ(ReadRun(0, 512), kFsBusy);
  disk.device()->inRequest = 0;
  EXPECT_EQ(ReadRun(0, 512), kFsOk);
  EXPECT_EQ(got, PatternBytes(0, 512));
}

}  // namespace
}  // namespace zova

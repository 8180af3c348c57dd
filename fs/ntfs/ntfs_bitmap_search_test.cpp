/*
 * Runs the free-run search against an in-memory bitmap whose window size, zone and read failure
 * each test can set. Tests begin with all clusters in use, free chosen ranges, and compare status,
 * start and count through one helper. Small windows force runs across window borders, and a read
 * counter shows which windows were skipped. The last test calls the buffer scanner directly.
 */
#include "fs/ntfs/ntfs_bitmap_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace zova {
namespace {

class TestBitmap : public NtfsBitmapSource {
 public:
  // Rounds up to whole bytes and sets every bit, so nothing is free until Free clears it.
  explicit TestBitmap(int64_t clusters) : bytes(size_t((clusters + 7) / 8), 0xFF) {}
  void Free(int64_t first, int64_t count) {
    for (int64_t b = first; b < first + count; ++b) bytes[size_t(b / 8)] &= uint8_t(~(1u << (b % 8)));
  }
  FsStatus ReadBitmap(int64_t pos, std::span<uint8_t> dst, size_t& done) override {
    ++reads;
    done = 0;
    // Fails a read whose requested range covers failAt; the default of -1 disables this.
    if (failAt >= 0 && pos <= failAt && failAt < pos + int64_t(dst.size())) return kFsIoError;
    // Success with done at 0 is how the search learns that the bitmap has ended.
    if (pos >= int64_t(bytes.size())) return kFsOk;
    done = std::min(dst.size(), bytes.size() - size_t(pos));
    std::copy_n(bytes.begin() + ptrdiff_t(pos), done, dst.begin());
    return kFsOk;
  }
  uint32_t TransferChunkBytes() const override { return window; }
  NtfsClusterRange MftZone() const override { return zone; }

  std::vector<uint8_t> bytes;
  uint32_t window = 65536;
  NtfsClusterRange zone;
  int64_t failAt = -1;
  int reads = 0;
};

struct Search {
  int64_t start;
  int64_t count;
  uint32_t flags;
  FsStatus status;
  int64_t foundStart;
  int64_t foundCount;
};

void Expect(TestBitmap& b, const Search& s, const char* what) {
  // Local copies, because the search overwrites both with its result.
  int64_t start = s.start, count = s.count;
  EXPECT_EQ(NtfsFindFreeClusterRun(b, start, count, s.flags), s.status) << what;
  EXPECT_EQ(start, s.foundStart) << what;
  EXPECT_EQ(count, s.foundCount) << what;
}

TEST(NtfsFreeClusterSearch, OneFreeRun) {
  TestBitmap b(2048);
  b.Free(100, 50);
  struct Case {
    const char* what;
    Search s;
  };
  const Case cases[] = {
      {"20 from 0", {0, 20, 0, kFsOk, 100, 20}},
      {"80 gives what there is", {0, 80, 0, kFsOk, 100, 50}},
      {"80 wholly", {0, 80, kNtfsFreeRunWhole, kFsNoFreeSpace, 100, 50}},
      {"at 101", {101, 10, kNtfsFreeRunAtStart, kFsOk, 101, 10}},
      {"at 99, in use", {99, 10, kNtfsFreeRunAtStart, kFsNoFreeSpace, -1, 0}},
      {"from 120", {120, 80, kNtfsFreeRunFromStart, kFsOk, 120, 30}},
      {"from 150", {150, 1, kNtfsFreeRunFromStart, kFsNoFreeSpace, -1, 0}},
      {"nothing asked", {0, 0, 0, kFsNoFreeSpace, -1, 0}},
  };
  for (const Case& c : cases) Expect(b, c.s, c.what);
}

TEST(NtfsFreeClusterSearch, LongestOrFirstLongEnough) {
  TestBitmap b(2048);
  b.Free(10, 30);
  b.Free(100, 50);
  b.Free(1000, 5);
  Expect(b, {0, 20, 0, kFsOk, 10, 20}, "the first that is long enough");
  Expect(b, {0, 45, 0, kFsOk, 100, 45}, "the later, longer one");
  Expect(b, {0, 80, 0, kFsOk, 100, 50}, "the longest");
}

TEST(NtfsFreeClusterSearch, RunsJoinAcrossWindows) {
  TestBitmap b(16384);
  b.window = 512;  // 4096 clusters a window
  // Clusters 4000..4199 put 96 in the first window and 104 in the second, so finding 200 requires
  // joining them.
  b.Free(4000, 200);
  Expect(b, {0, 200, 0, kFsOk, 4000, 200}, "across the first window's end");
  Expect(b, {4000, 200, kNtfsFreeRunAtStart, kFsOk, 4000, 200}, "from the start, across");
  Expect(b, {4050, 300, kNtfsFreeRunAtStart | kNtfsFreeRunWhole, kFsNoFreeSpace, 4050, 150}, "too short");
}

TEST(NtfsFreeClusterSearch, MftZoneCountsAsInUse) {
  TestBitmap b(65536);
  b.window = 512;
  b.Free(90, 60);
  b.Free(20000, 10);
  // The zone covers 80..119 and hides the front of the free run 90..149, leaving 120..149.
  b.zone = {80, 120};
  Expect(b, {0, 20, 0, kFsOk, 120, 20}, "after the zone");
  Expect(b, {0, 20, kNtfsFreeRunFromStart, kFsOk, 90, 20}, "the zone is free to a search from a start");

  // 16384 clusters are four windows of 4096. The single read then covers 16384..20479, which
  // includes 20000.
  b.zone = {0, 16384};
  b.reads = 0;
  Expect(b, {0, 10, 0, kFsOk, 20000, 10}, "windows inside the zone");
  EXPECT_EQ(b.reads, 1) << "the four windows inside the zone are not read";
}

TEST(NtfsFreeClusterSearch, ReadErrorsAreReturned) {
  TestBitmap b(2048);
  b.Free(100, 50);
  b.failAt = 0;
  Expect(b, {0, 20, 0, kFsIoError, -1, 0}, "read error");
  TestBitmap full(2048);
  Expect(full, {0, 1, 0, kFsNoFreeSpace, -1, 0}, "nothing free");
}

TEST(NtfsFreeClusterSearch, NextFreeRunInOneBuffer) {
  // Bits are numbered from each byte's lowest: 0x0F leaves 12..15 clear, 0x00 gives 16..23 and
  // 0xF0 gives 24..27, together 16 bits from 12.
  const std::vector<uint8_t> buffer = {0xFF, 0x0F, 0x00, 0xF0};
  int64_t bit = 0, length = 0;
  ASSERT_TRUE(NtfsBitmapNextFreeRun(buffer, bit, length, 100));
  EXPECT_EQ(bit, 12);
  EXPECT_EQ(length, 16);
  bit = 0;
  ASSERT_TRUE(NtfsBitmapNextFreeRun(buffer, bit, length, 5));
  EXPECT_EQ(length, 5);
  // Bits 28..31 are set, so nothing clear remains from here on.
  bit = 28;
  EXPECT_FALSE(NtfsBitmapNextFreeRun(buffer, bit, length, 100));
  bit = 30;
  // The clear bit 15 lies before the starting position of 30 and must not be found.
  const std::vector<uint8_t> tail = {0xFF, 0x7F, 0xFF, 0x3F};
  ASSERT_TRUE(NtfsBitmapNextFreeRun(tail, bit, length, 100));
  EXPECT_EQ(bit, 30);
  EXPECT_EQ(length, 2) << "a run that reaches the buffer's end";
}

}  // namespace
}  // namespace zova

// The read-ahead as sequential readers meet it: one physical read per chunk,
// large reads kept out of the cache to their end, whole windows of a long
// read straight into the caller's buffer, the short tail of a large read
// read alone, and the view that shows the read-ahead buffer without copying
// it out.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "device/dispatch.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/transfer.h"
#include "device/transfer_size.h"
#include "device/write_paths.h"

namespace zova {
namespace {

constexpr uint32_t kSs = 512;
constexpr uint32_t kMiB = 1048576;

class ReadAheadTest : public ::testing::Test {
 protected:
  // The fixture as disk 80h; every int 13h read is noted, sector by sector.
  void Start(const std::string& faults = "") {
    image = folder.Unpack("local/fat16.img.xz", "disk.img");
    bytes = test::ReadBytes(image);
    std::string disk = image.string();
    if (!faults.empty()) {
      folder.Write("faults.txt", faults);
      disk += ",faults=" + (folder / "faults.txt").string();
    }
    machine = std::make_unique<test::ImageMachine>(std::vector<std::string>{disk}, "");
    ASSERT_TRUE(machine->ok());
    readsOf.assign(bytes.size() / kSs, 0);
    Machine& m = machine->machine();
    machine->HookDisk([this, &m](RealModeRegs& r) {
      if (r.ah() != 0x42) return false;
      const uint32_t dap = LinearOf(r.ds, r.si());
      const uint32_t lba = m.memory().read32(dap + 8);
      for (uint32_t i = 0; i < m.memory().read16(dap + 2) && lba + i < readsOf.size(); ++i) ++readsOf[lba + i];
      requestStarts.push_back(lba);
      return false;
    });
    dev = test::OpenBiosDisk(0x80);
    ASSERT_TRUE(dev);
  }
  bool Same(const std::vector<uint8_t>& got, int64_t sector) const {
    return std::equal(got.begin(), got.end(), bytes.begin() + sector * kSs);
  }
  // Of the sectors in [first, end).
  int MostReadsOfASector(int64_t first, int64_t end) const {
    return *std::max_element(readsOf.begin() + first, readsOf.begin() + end);
  }

  test::TempFolder folder;
  std::filesystem::path image;
  std::vector<uint8_t> bytes;
  std::unique_ptr<test::ImageMachine> machine;
  std::vector<int> readsOf;  // int 13h reads of each sector
  std::vector<int64_t> requestStarts;  // the first sector of each int 13h read
  test::DevicePtr dev;
};

// Chunks as the transfer sizing hands them out (1 MiB) line up with the
// read-ahead's windows: one physical read each, no sector read twice.
TEST_F(ReadAheadTest, ChunksOfASequentialReaderTakeOnePhysicalReadEach) {
  Start();
  const uint32_t chunk = DevTransferChunkBytes(*dev, kSs);
  ASSERT_EQ(chunk, kMiB);
  const uint32_t chunks = uint32_t(bytes.size() / chunk);
  std::vector<uint8_t> buf(chunk);
  for (uint32_t i = 0; i < chunks; ++i) {
    ASSERT_EQ(DevReadWrite(*dev, buf.data(), chunk, int64_t(i) * chunk, nullptr, kIoNone, 0), kDevOk);
    EXPECT_TRUE(Same(buf, int64_t(i) * chunk / kSs)) << i;
  }
  EXPECT_EQ(dev->physicalReads, int32_t(chunks));
  EXPECT_EQ(MostReadsOfASector(0, int64_t(readsOf.size())), 1);
  // A chunk that starts inside a sector spans one sector more, and still
  // fits one window.
  const int32_t reads = dev->physicalReads;
  ASSERT_EQ(DevReadWrite(*dev, buf.data(), chunk, 3 * kMiB + 100, nullptr, kIoNone, 0), kDevOk);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), bytes.begin() + 3 * kMiB + 100));
  EXPECT_EQ(dev->physicalReads, reads + 1);
}

// A large read keeps none of its pieces in the cache, the last and shorter
// one included; a small one is kept.
TEST_F(ReadAheadTest, ALargeReadIsKeptOutOfTheCacheToItsEnd) {
  Start();
  std::vector<uint8_t> buf(2 * kMiB + 64 * kSs);
  ASSERT_EQ(DevReadWrite(*dev, buf.data(), uint32_t(buf.size()), 0, nullptr, kIoNone, 0), kDevOk);
  EXPECT_TRUE(Same(buf, 0));
  EXPECT_EQ(dev->overlay.OverlayLookup({4100, 1}).entry, -1);  // in the last piece
  EXPECT_EQ(dev->overlay.OverlayLookup({10, 1}).entry, -1);
  std::vector<uint8_t> small(8 * kSs);
  ASSERT_EQ(DevReadWrite(*dev, small.data(), uint32_t(small.size()), 5000 * kSs, nullptr, kIoNone, 0), kDevOk);
  EXPECT_GE(dev->overlay.OverlayLookup({5000, 1}).entry, 0);
}

// The whole windows of a long read go straight into the caller's buffer; a
// window that ends in an error lands in the read-ahead buffer as usual, and
// when the read stops there its good sectors are served from it again.
TEST_F(ReadAheadTest, WholeWindowsOfALongReadGoStraightToTheCaller) {
  Start("3000 1 unc\n");
  std::vector<uint8_t> buf(6 * kMiB);
  uint32_t done = 0;
  EXPECT_EQ(DevReadWrite(*dev, buf.data(), uint32_t(buf.size()), 0, &done, kIoStopAfterErrorPiece, 0), 0x10);
  EXPECT_EQ(done, 3001 * kSs);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 3000 * kSs, bytes.begin()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data() + 3000 * kSs), 8), "BAD BAD ");
  EXPECT_EQ(MostReadsOfASector(0, 2944), 1);
  const int before = readsOf[2999];
  std::vector<uint8_t> sector(kSs);
  ASSERT_EQ(DevReadWriteSectors(*dev, sector.data(), kSs, 2999, nullptr, nullptr, kIoNone, 0), kDevOk);
  EXPECT_TRUE(Same(sector, 2999));
  EXPECT_EQ(readsOf[2999], before);
  // Read on to its end, the whole read is what the disk holds.
  EXPECT_EQ(DevReadWrite(*dev, buf.data(), uint32_t(buf.size()), 0, nullptr, kIoNone, 0), 0x10);
  EXPECT_TRUE(std::equal(buf.begin() + 3001 * kSs, buf.end(), bytes.begin() + 3001 * kSs));
}

// A lone whole window of a read that keeps nothing goes straight into the
// caller's buffer too, and the sectors the read-ahead buffer held before are
// still served from it.
TEST_F(ReadAheadTest, ALoneWholeWindowGoesStraightAndLeavesTheHeldRun) {
  Start();
  const int64_t window = DevAlignedPieceSectors(*dev);
  const int64_t held = 2 * window;
  std::vector<uint8_t> sector(kSs);
  ASSERT_EQ(DevReadWriteSectors(*dev, sector.data(), kSs, held, nullptr, nullptr, kIoBypassCache, 0), kDevOk);
  std::vector<uint8_t> buf(size_t(window) * kSs);
  ASSERT_EQ(DevReadWriteSectors(*dev, buf.data(), uint32_t(buf.size()), 0, nullptr, nullptr, kIoNone, 0), kDevOk);
  EXPECT_TRUE(Same(buf, 0));
  EXPECT_EQ(MostReadsOfASector(0, window), 1);
  const int before = readsOf[held + 1];
  ASSERT_EQ(DevReadWriteSectors(*dev, sector.data(), kSs, held + 1, nullptr, nullptr, kIoBypassCache, 0), kDevOk);
  EXPECT_TRUE(Same(sector, held + 1));
  EXPECT_EQ(readsOf[held + 1], before);
}

// The short last piece of a large read reads only itself: a reader that
// jumps on after it would throw the rest of a window away. A small read
// right behind it still gets a whole window.
TEST_F(ReadAheadTest, TheTailOfALargeReadFetchesNoWholeWindow) {
  Start();
  const int64_t window = DevAlignedPieceSectors(*dev);
  const int64_t tail = 8;
  std::vector<uint8_t> buf(size_t(2 * window + tail) * kSs);
  ASSERT_EQ(DevReadWrite(*dev, buf.data(), uint32_t(buf.size()), 0, nullptr, kIoNone, 0), kDevOk);
  EXPECT_TRUE(Same(buf, 0));
  const int64_t end = 2 * window + tail;
  EXPECT_EQ(MostReadsOfASector(0, end), 1);
  EXPECT_EQ(MostReadsOfASector(end, end + window), 0);
  std::vector<uint8_t> sector(kSs);
  for (int64_t s = end; s < end + 3; ++s) {
    ASSERT_EQ(DevReadWriteSectors(*dev, sector.data(), kSs, s, nullptr, nullptr, kIoNone, 0), kDevOk);
    EXPECT_TRUE(Same(sector, s));
  }
  EXPECT_EQ(MostReadsOfASector(end, end + window), 1);
  EXPECT_EQ(MostReadsOfASector(end + window, end + 2 * window), 0);
}

// Reads of good bytes only, piece after piece as the full scan makes them,
// take their whole windows straight too, and the short tail reads only
// itself; where a window fails, the good bytes before the bad sector are the
// disk's and the count stops before it.
TEST_F(ReadAheadTest, GoodOnlyReadsGoStraightAndStopBeforeTheBadSector) {
  const int64_t window = 2048;  // the default read-ahead: 1 MiB
  const int64_t bad = 3 * window + 100;
  Start(std::to_string(bad) + " 1 unc\n");
  ASSERT_EQ(DevAlignedPieceSectors(*dev), window);
  const DevIoFlags flags = kIoNoRetry | kIoNoKeep | kIoBypassCache | kIoStopAtFirstError;
  // Fills buf from sector `from` on; the good bytes and the last status.
  const auto fill = [&](std::vector<uint8_t>& buf, int64_t from, DevStatus& status) {
    uint32_t filled = 0;
    status = kDevOk;
    while (filled < buf.size() && status == kDevOk) {
      uint32_t done = 0, good = 0;
      status = DevIo(*dev, buf.data() + filled, uint32_t(buf.size()) - filled, from * kSs + filled, &done, &good,
                     flags, 0);
      EXPECT_LE(good, done);
      filled += good;
      if (done == 0) break;
    }
    return filled;
  };
  const int64_t tail = 8;
  std::vector<uint8_t> buf(size_t(2 * window + tail) * kSs);
  DevStatus status = kDevOk;
  EXPECT_EQ(fill(buf, 0, status), buf.size());
  EXPECT_EQ(status, kDevOk);
  EXPECT_TRUE(Same(buf, 0));
  EXPECT_EQ(MostReadsOfASector(0, 2 * window + tail), 1);
  EXPECT_EQ(MostReadsOfASector(2 * window + tail, bad), 0);
  // From the start of the window that holds the bad sector.
  std::vector<uint8_t> more(size_t(window + tail) * kSs);
  const uint32_t good = fill(more, 3 * window, status);
  EXPECT_NE(status, kDevOk);
  EXPECT_GT(good, 0u);
  EXPECT_LE(good, 100 * kSs);
  EXPECT_TRUE(std::equal(more.begin(), more.begin() + good, bytes.begin() + 3 * window * kSs));
}

// A small read between the chunks of a large reader leaves a window that
// answers the next chunk in part; the rest of that chunk is read on its own,
// so the chunks after it are read on their own bounds again, straight into
// the reader's buffer, and not each in part from the read-ahead buffer.
TEST_F(ReadAheadTest, AChunkAnsweredInPartFromTheHeldRunLeavesTheNextOnItsBounds) {
  Start();
  const int64_t window = DevAlignedPieceSectors(*dev);
  const DevIoFlags flags = kIoNoRetry | kIoNoKeep | kIoBypassCache;
  std::vector<uint8_t> chunk(size_t(window) * kSs);
  // A chunk as the full scan reads it: good bytes only, on from where the
  // previous call stopped.
  const auto readChunk = [&](int64_t first) {
    uint32_t filled = 0;
    while (filled < chunk.size()) {
      uint32_t done = 0, good = 0;
      ASSERT_EQ(DevIo(*dev, chunk.data() + filled, uint32_t(chunk.size()) - filled, first * kSs + filled, &done,
                      &good, flags, 0),
                kDevOk);
      ASSERT_GT(good, 0u);
      filled += good;
    }
    EXPECT_TRUE(Same(chunk, first)) << first;
  };
  readChunk(0);
  const int64_t side = window / 2 + 8;  // a read of another kind, inside the chunk just read, off the int 13h bounds
  std::vector<uint8_t> sector(kSs);
  ASSERT_EQ(DevReadWriteSectors(*dev, sector.data(), kSs, side, nullptr, nullptr, kIoNone, 0), kDevOk);
  requestStarts.clear();
  for (int64_t c = 1; c < 5; ++c) readChunk(c * window);
  EXPECT_EQ(MostReadsOfASector(window, 5 * window), 1);
  // After the part from the held run, int 13h reads start on the chunks'
  // bounds, none on the held run's.
  for (int64_t c = 2; c < 5; ++c)
    EXPECT_NE(std::find(requestStarts.begin(), requestStarts.end(), c * window), requestStarts.end()) << c;
  EXPECT_EQ(std::find(requestStarts.begin(), requestStarts.end(), side + 2 * window), requestStarts.end());
}

// The view shows what the copying read would deliver: the device's bytes,
// the fillers of bad sectors and the overlay's changes, window by window.
TEST_F(ReadAheadTest, AViewShowsWhatTheCopyingReadWouldDeliver) {
  Start("7000 1 unc\n");
  const std::string change = "changed";
  ASSERT_EQ(DevWriteVirtual(*dev, reinterpret_cast<const uint8_t*>(change.data()), uint32_t(change.size()), 0, 0,
                            9000 * kSs + 3),
            kDevOk);
  std::vector<uint8_t> want = bytes;
  std::copy(change.begin(), change.end(), want.begin() + 9000 * kSs + 3);
  std::vector<uint8_t> seen;
  std::vector<DevStatus> statuses;
  const int64_t total = dev->geometry.totalSectors;
  for (int64_t s = 0; s < total;) {
    const DevSectorView v = DevViewSectors(*dev, s, uint32_t(total - s), kIoNone, 0);
    ASSERT_GT(v.sectors, 0u) << s;
    ASSERT_LE(v.good, v.sectors);
    seen.insert(seen.end(), v.data, v.data + size_t(v.sectors) * kSs);
    if (v.status != kDevOk) statuses.push_back(v.status);
    s += v.sectors;
  }
  ASSERT_EQ(seen.size(), want.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(seen.data() + 7000 * kSs), 8), "BAD BAD ");
  std::copy(seen.begin() + 7000 * kSs, seen.begin() + 7001 * kSs, want.begin() + 7000 * kSs);
  EXPECT_TRUE(seen == want);
  EXPECT_EQ(statuses, std::vector<DevStatus>{0x10});
  EXPECT_EQ(MostReadsOfASector(0, 6000), 1);
  EXPECT_EQ(dev->overlay.OverlayLookup({100, 1}).entry, -1);  // large: not kept
  // Outside the device there is nothing to see.
  EXPECT_EQ(DevViewSectors(*dev, total, 1, kIoNone, 0).status, kDevErrInvalidSector);
}

}  // namespace
}  // namespace zova

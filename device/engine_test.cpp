/*
 * Runs the device read path against an emulated machine and compares what it delivers with the
 * bytes of the image behind it. Start unpacks a FAT16 image, attaches it as BIOS disk 0x80,
 * optionally with a list of faults, and has to run before a test opens a device. Other tests write
 * further files into the same folder and open them through DOS as drive T:. Statuses, byte counts,
 * buffer contents and the number of requests reaching the disk are checked. The last two tests
 * need no machine: they cover DevRunGuarded and the conditions under which DevOpen refuses.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/dos_file.h"
#include "base/dos_open.h"
#include "device/bios_backend.h"
#include "device/device.h"
#include "device/device_settings.h"
#include "device/run_guarded.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/transfer.h"

namespace zova {
namespace {

using test::ImageMachine;
using test::TempFolder;
using test::DevicePtr;
using test::OpenBiosDisk;

constexpr uint32_t kSs = 512;
constexpr uint32_t kMiB = 1048576;

// The whole device through DevReadWrite in pieces of the given size.
std::vector<uint8_t> ReadAll(DeviceObject& device, uint32_t piece, std::vector<DevStatus>* statuses = nullptr) {
  const int64_t size = DevSizeBytes(device);
  // The fill makes bytes that no read wrote differ from the image, unless the image happens to
  // hold 0xEE there.
  std::vector<uint8_t> out(size_t(size), 0xEE);
  for (int64_t at = 0; at < size; at += piece) {
    // The last piece is cut to what remains: a device of 1536 bytes read in pieces of 777 gives
    // 777 and then 759.
    const uint32_t n = uint32_t(std::min<int64_t>(piece, size - at));
    uint32_t done = 0;
    const DevStatus s = DevReadWrite(device, out.data() + at, n, at, &done, kIoNone, 0);
    // A short count fails the test but does not end the loop, so later positions are still read
    // and reported.
    EXPECT_EQ(done, n) << at;
    if (statuses) statuses->push_back(s);
  }
  return out;
}

class EngineTest : public ::testing::Test {
 protected:
  // Each line of faults is one rule, and the rules reach the machine as a file named in the
  // image's spec. "300 1 unc" makes sector 300 fail while 299 and 301 stay readable. An empty
  // string attaches the image without faults.
  void Start(const std::string& faults = "") {
    image = folder.Unpack("local/fat16.img.xz", "disk.img");
    ASSERT_FALSE(image.empty());
    bytes = test::ReadBytes(image);
    std::string spec = image.string();
    if (!faults.empty()) {
      folder.Write("faults.txt", faults);
      spec += ",faults=" + (folder / "faults.txt").string();
    }
    machine = std::make_unique<ImageMachine>(std::vector<std::string>{spec}, folder.path().string());
    ASSERT_TRUE(machine->ok());
  }

  // Declared before machine and so destroyed after it: the machine is gone before the folder that
  // holds its disk files.
  TempFolder folder;
  std::filesystem::path image;
  std::vector<uint8_t> bytes;
  std::unique_ptr<ImageMachine> machine;
};

TEST_F(EngineTest, EmulatedDiskReadsEqualTheImage) {
  Start();
  IoParams params;
  DevicePtr dev = OpenBiosDisk(0x80, 0, params);
  ASSERT_TRUE(dev);
  EXPECT_EQ(DevSizeBytes(*dev), int64_t(bytes.size()));
  // Pieces that are not sector multiples cross sector and read-ahead bounds.
  for (uint32_t piece : {kMiB, 65536u + 300u, 777u}) {
    // Compared inside EXPECT_TRUE, so a mismatch prints the piece size and not the contents of two
    // large vectors.
    EXPECT_TRUE(ReadAll(*dev, piece) == bytes) << piece;
  }
  // A small read is kept in the cache: reading it again reads nothing.
  std::vector<uint8_t> sector(kSs);
  ASSERT_EQ(DevReadWriteSectors(*dev, sector.data(), kSs, 7, nullptr, nullptr, kIoNone, 0), kDevOk);
  const int32_t reads = dev->physicalReads;
  // Cleared so that the bytes of the first read cannot pass for those of the second.
  std::fill(sector.begin(), sector.end(), 0);
  ASSERT_EQ(DevReadWriteSectors(*dev, sector.data(), kSs, 7, nullptr, nullptr, kIoNone, 0), kDevOk);
  EXPECT_TRUE(std::equal(sector.begin(), sector.end(), bytes.begin() + 7 * kSs));
  EXPECT_EQ(dev->physicalReads, reads);
}

TEST_F(EngineTest, ImageFileThroughDosReadsEqualTheFile) {
  Start();
  DevicePtr dev = test::OpenImageFile("T:\\DISK.IMG", int64_t(bytes.size()));
  ASSERT_TRUE(dev);
  // Pieces of kMiB + kSs all start on a sector bound. With 4093 the start moves back three bytes
  // within the sector each time: offsets 0, 509, 506 and so on.
  EXPECT_TRUE(ReadAll(*dev, kMiB + kSs) == bytes);
  EXPECT_TRUE(ReadAll(*dev, 4093) == bytes);
}

TEST_F(EngineTest, PartialLastSectorOfAnImage) {
  Start();
  // 512100 bytes: sectors 0 to 999 are whole and sector 1000 holds only 100 bytes.
  const size_t size = 1000 * kSs + 100;
  folder.Write("odd.img", std::string(reinterpret_cast<const char*>(bytes.data()), size));
  DevicePtr dev = test::OpenImageFile("T:\\ODD.IMG", int64_t(size));
  ASSERT_TRUE(dev);
  EXPECT_EQ(DevSizeBytes(*dev), int64_t(size));
  std::vector<uint8_t> last(kSs, 0xEE);
  // A whole sector is asked for where the file has 100 bytes left. That is no error: the other 412
  // bytes have to come back as zeros in place of the 0xEE fill.
  ASSERT_EQ(DevReadWriteSectors(*dev, last.data(), kSs, 1000, nullptr, nullptr, kIoNone, 0), kDevOk);
  EXPECT_TRUE(std::equal(last.begin(), last.begin() + 100, bytes.begin() + 1000 * kSs));
  EXPECT_TRUE(std::all_of(last.begin() + 100, last.end(), [](uint8_t b) { return b == 0; }));
}

// An image file shorter than its device (it shrank after it was opened):
// what lies past its end reads as zeros, never as what the read-ahead
// buffer held from an earlier window, with and without zeros asked for.
TEST_F(EngineTest, SectorsPastTheEndOfAShortImageFileReadAsZeros) {
  Start();
  const int64_t sectors = 6000;
  const size_t size = size_t(sectors) * kSs;
  ASSERT_LE(size, bytes.size());
  folder.Write("short.img", std::string(reinterpret_cast<const char*>(bytes.data()), size));
  const auto zero = [](uint8_t b) { return b == 0; };
  // A window whose sectors 8 to 15 are not all zeros, ending before the tail.
  int64_t from = 0;
  // The second half of this window takes the same buffer positions as the eight missing sectors of
  // the tail read below, so data left over from it would show there as non-zero bytes. The search
  // gives up when from reaches 1904.
  while (std::all_of(bytes.begin() + (from + 8) * kSs, bytes.begin() + (from + 16) * kSs, zero))
    ASSERT_LT(++from, sectors - 4096);
  for (const DevIoFlags flags : {kIoBypassCache, kIoBypassCache | kIoNoRetry}) {
    // The device is opened with 6008 sectors over a file of 6000, so the tail read stays inside
    // the device and only the file runs out.
    DevicePtr dev = test::OpenImageFile("T:\\SHORT.IMG", int64_t(size + 8 * kSs));
    ASSERT_TRUE(dev);
    std::vector<uint8_t> tail(16 * kSs, 0xEE);
    ASSERT_EQ(DevReadWrite(*dev, tail.data(), uint32_t(tail.size()), from * kSs, nullptr, flags, 0), kDevOk);
    std::fill(tail.begin(), tail.end(), 0xEE);
    // Sectors 5992 to 6007, eight in the file and eight past its end. Only the bytes are checked
    // here, not the status.
    DevReadWrite(*dev, tail.data(), uint32_t(tail.size()), int64_t(size - 8 * kSs), nullptr, flags, 0);
    EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 8 * kSs, bytes.begin() + (size - 8 * kSs)));
    EXPECT_TRUE(std::all_of(tail.begin() + 8 * kSs, tail.end(), zero)) << flags.Has(kIoNoRetry);
  }
}

TEST_F(EngineTest, PositionsOutsideTheDevice) {
  Start();
  DevicePtr dev = OpenBiosDisk(0x80, 0, IoParams{});
  ASSERT_TRUE(dev);
  const int64_t total = dev->geometry.totalSectors;
  std::vector<uint8_t> buf(3 * kSs, 0xEE);
  // good starts at a value other than 0, so the check for 0 after the refused sector proves that
  // the call wrote it.
  uint32_t done = 0, good = 7;
  // Ten bytes across a sector boundary.
  ASSERT_EQ(DevReadWrite(*dev, buf.data(), 10, kSs - 4, &done, kIoNone, 0), kDevOk);
  EXPECT_EQ(done, 10u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 10, bytes.begin() + kSs - 4));
  // Sector -1 never reaches the hardware.
  const int32_t reads = dev->physicalReads;
  EXPECT_EQ(DevReadWriteSectors(*dev, buf.data(), kSs, -1, &done, &good, kIoNone, 0), kDevErrInvalidSector);
  // A refused sector still counts as done, but not as good.
  EXPECT_EQ(done, kSs);
  EXPECT_EQ(good, 0u);
  EXPECT_EQ(dev->physicalReads, reads);
  // A read running past the end gets the part inside and zeros.
  std::fill(buf.begin(), buf.end(), 0xEE);
  // Sector total - 1 is the last one, so one of the three sectors lies inside the device and two
  // lie past its end. The error is returned although the first sector carries real data, and done
  // covers all 1536 bytes.
  EXPECT_EQ(DevReadWriteSectors(*dev, buf.data(), 3 * kSs, total - 1, &done, nullptr, kIoNone, 0), kDevErrInvalidSector);
  EXPECT_EQ(done, 3 * kSs);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + kSs, bytes.end() - kSs));
  EXPECT_TRUE(std::all_of(buf.begin() + kSs, buf.end(), [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(dev->lastStatus, kDevErrInvalidSector);
  // Cache only: nothing read.
  EXPECT_EQ(DevReadWriteSectors(*dev, buf.data(), kSs, 9000, &done, nullptr, kIoCacheOnly, 0), kDevErrDoubleAccess);
  EXPECT_TRUE(std::all_of(buf.begin(), buf.begin() + kSs, [](uint8_t b) { return b == 0; }));
}

TEST_F(EngineTest, GoodBytesOutputStopsAtTheBadSectorWithoutFiller) {
  Start("300 1 unc\n");
  DevicePtr dev = OpenBiosDisk(0x80, 0, IoParams{});
  ASSERT_TRUE(dev);
  std::vector<uint8_t> buf(64 * kSs, 0xEE);
  uint32_t done = 0, good = 0;
  // The request covers sectors 290 to 353, with the bad one in eleventh place. Passing a pointer
  // for good is what makes the engine stop there.
  const DevStatus s = DevReadWriteSectors(*dev, buf.data(), 64 * kSs, 290, &done, &good, kIoNone, 0);
  EXPECT_EQ(s, 0x10);
  // Ten sectors, 290 to 299, precede the failure: 5120 bytes.
  EXPECT_EQ(good, 10 * kSs);
  EXPECT_GE(done, good);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + good, bytes.begin() + 290 * kSs));
  // done may be larger than good, but past done the buffer must be untouched.
  EXPECT_TRUE(std::all_of(buf.begin() + done, buf.end(), [](uint8_t b) { return b == 0xEE; }));
  // Without it the buffer is complete and the bad sector holds the filler.
  std::fill(buf.begin(), buf.end(), 0xEE);
  EXPECT_EQ(DevReadWriteSectors(*dev, buf.data(), 64 * kSs, 290, &done, nullptr, kIoNone, 0), 0x10);
  EXPECT_EQ(done, 64 * kSs);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 10 * kSs, bytes.begin() + 290 * kSs));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data() + 10 * kSs), 8), "BAD BAD ");
  // Reading goes on behind the bad sector, so 301 to 353 arrive with their own data.
  EXPECT_TRUE(std::equal(buf.begin() + 11 * kSs, buf.end(), bytes.begin() + 301 * kSs));
}

// The read-ahead of a read of good sectors meets a bad one further on: the
// good sectors read, with their own data and no error, and the bad one
// answers its error when it is asked for.
TEST_F(EngineTest, AnErrorTheReadAheadMetBelongsToTheSectorThatFailed) {
  Start("300 1 unc\n");
  int requests = 0;
  // The hook only counts extended reads (AH = 42h). It returns false, so the emulated disk still
  // carries them out.
  machine->HookDisk([&requests](RealModeRegs& r) {
    if (r.ah() == 0x42) ++requests;
    return false;
  });
  DevicePtr dev = OpenBiosDisk(0x80, 0, IoParams{});
  ASSERT_TRUE(dev);
  std::vector<uint8_t> buf(20 * kSs);
  const auto read = [&](int64_t sector, uint32_t count) {
    // Refilled before every read, so data from an earlier call cannot satisfy a later comparison.
    std::fill(buf.begin(), buf.end(), 0xEE);
    return DevReadWriteSectors(*dev, buf.data(), count * kSs, sector, nullptr, nullptr, kIoNone, 0);
  };
  EXPECT_EQ(read(250, 1), kDevOk);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + kSs, bytes.begin() + 250 * kSs));
  // The error met further on must not be recorded as the status of this read either.
  EXPECT_EQ(dev->lastStatus, kDevOk);
  // The last good sector before it is served from the read-ahead.
  const int before = requests;
  EXPECT_EQ(read(299, 1), kDevOk);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + kSs, bytes.begin() + 299 * kSs));
  EXPECT_EQ(requests, before);
  EXPECT_EQ(read(300, 1), 0x10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data()), 8), "BAD BAD ");
  // Sectors 290 to 309 have the bad one at index 10, and the data on both sides of it must still
  // be right.
  EXPECT_EQ(read(290, 20), 0x10);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 10 * kSs, bytes.begin() + 290 * kSs));
  EXPECT_TRUE(std::equal(buf.begin() + 11 * kSs, buf.end(), bytes.begin() + 301 * kSs));
}

// A retry of a request that met a bad sector reads that sector again: the
// error is not served a second time from the read-ahead.
TEST_F(EngineTest, ARepeatedRequestReadsTheFailedSectorAgain) {
  // Both sectors fail at first and read well later: the error stands for the first request below
  // and is gone by the second.
  Start("300 1 flaky=3\n400 1 flaky=3\n");
  DevicePtr dev = OpenBiosDisk(0x80, 0, IoParams{});
  ASSERT_TRUE(dev);
  const struct {
    int64_t first;
    DevIoFlags flags;
  } cases[] = {{296, kIoNone}, {396, kIoStopAfterErrorPiece | kIoBypassCache | kIoNoKeep}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    std::vector<uint8_t> buf(16 * kSs);
    uint32_t done = 0;
    EXPECT_EQ(DevReadWriteSectors(*dev, buf.data(), 16 * kSs, c.first, &done, nullptr, c.flags, 0), 0x10);
    // The identical request can only succeed if the failed sector is fetched from the disk once
    // more.
    EXPECT_EQ(DevReadWriteSectors(*dev, buf.data(), 16 * kSs, c.first, &done, nullptr, c.flags, 0), kDevOk);
    EXPECT_EQ(done, 16 * kSs);
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), bytes.begin() + c.first * kSs));
  }
}

TEST_F(EngineTest, ReadAheadKeepsTheHeldRunBehindAGap) {
  Start();
  struct Call {
    uint32_t lba, count;
  };
  std::vector<Call> calls;
  Machine& m = machine->machine();
  machine->HookDisk([&calls, &m](RealModeRegs& r) {
    if (r.ah() == 0x42) {
      // DS:SI points to the disk address packet of the extended read: the sector count is at
      // offset 2 and the start sector at offset 8. The low 32 bits of the start are enough for
      // this small disk.
      const uint32_t dap = LinearOf(r.ds, r.si());
      calls.push_back({m.memory().read32(dap + 8), m.memory().read16(dap + 2)});
    }
    return false;
  });
  DevicePtr dev = OpenBiosDisk(0x80, 0, IoParams{});
  ASSERT_TRUE(dev);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(dev->readAhead.buffer.data()) % 4096, 0u);
  std::vector<uint8_t> buf(kSs);
  ASSERT_EQ(DevReadWriteSectors(*dev, buf.data(), kSs, 100, nullptr, nullptr, kIoNone, 0), kDevOk);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front().lba, 100u);
  calls.clear();
  // Sector 99 lies directly before the run held since the read of 100. Only that one sector may be
  // requested, as anything longer would fetch held sectors again.
  ASSERT_EQ(DevReadWriteSectors(*dev, buf.data(), kSs, 99, nullptr, nullptr, kIoNone, 0), kDevOk);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].lba, 99u);
  EXPECT_EQ(calls[0].count, 1u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), bytes.begin() + 99 * kSs));
  calls.clear();
  // Sector 150 still comes from the run begun at 100, which shows that reading 99 did not throw it
  // away.
  ASSERT_EQ(DevReadWriteSectors(*dev, buf.data(), kSs, 150, nullptr, nullptr, kIoNone, 0), kDevOk);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), bytes.begin() + 150 * kSs));
}

TEST(DeviceGuardTest, OneOperationAtATimeAndReleasedOnException) {
  DeviceDescriptor d;
  d.geometry = {0, 0, 0, 512, 10, 0, 0};
  DevicePtr dev(DevOpen(d));
  ASSERT_TRUE(dev);
  // Static because the lambdas capture nothing and could not change an ordinary local.
  static int calls = 0;
  auto nested = [](DeviceObject& device, void*) -> int32_t {
    ++calls;
    // The refused inner call returns 0, so the result is 0 + 7. Had it run, calls would be 2 and
    // the result 9.
    return DevRunGuarded(device, [](DeviceObject&, void*) -> int32_t { return ++calls; }, nullptr) + 7;
  };
  EXPECT_EQ(DevRunGuarded(*dev, nested, nullptr), 7);  // the nested one did not run
  EXPECT_EQ(calls, 1);
  auto throwing = [](DeviceObject&, void*) -> int32_t { throw 1; };
  EXPECT_THROW(DevRunGuarded(*dev, throwing, nullptr), int);
  // Both counters must be back at 0 although the exception skipped the normal return.
  EXPECT_EQ(dev->busy, 0);
  EXPECT_EQ(dev->progress.ignoreDepth, 0);
}

TEST(DeviceOpenTest, RefusesDevicesWithoutSectorsAndSizesTheCache) {
  DeviceDescriptor d;
  d.geometry.bytesPerSector = 512;
  EXPECT_EQ(DevOpen(d), nullptr);
  // The first refusal had a sector size but no sector count, and the next has a count but no
  // sector size. Only with both set does DevOpen return a device.
  d.geometry.totalSectors = 100;
  d.geometry.bytesPerSector = 0;
  EXPECT_EQ(DevOpen(d), nullptr);
  d.geometry.bytesPerSector = 512;
  DevicePtr dev(DevOpen(d));
  ASSERT_TRUE(dev);
  EXPECT_FALSE(HasPendingChanges(*dev));
  EXPECT_EQ(DevSizeBytes(*dev), 100 * 512);
}

}  // namespace
}  // namespace zova

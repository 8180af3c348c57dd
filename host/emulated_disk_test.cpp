/*
 * Exercises the emulated disk against real files in a temporary folder, and its geometry by
 * arithmetic alone. Images mostly hold a pattern that differs between sectors, so data from the
 * wrong place fails the comparison. Faults are written as map text and pass through the parser on
 * their way to the disk. Tests that check what reached the file destroy the disk first and then
 * read the file back by its path.
 */
#include "host/emulated_disk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/emulated_disk_test_files.h"

namespace zova {
namespace {

// Matches the default sector size of OpenTestDisk, so a sector number times this is its byte
// offset in the image.
constexpr uint32_t kSector = 512;

TEST(EmulatedDiskTest, OpenRefusesWhatCannotBeADisk) {
  TempDiskFiles files;
  // Acceptable by itself, so the cases that use it fail for their sector size or fault map. At
  // 2048 bytes it is also smaller than one 8192-byte sector, but Open checks the sector size first
  // and reports that.
  const std::string image = files.write("ok.img", TempDiskFiles::Pattern(4 * kSector));
  struct Case {
    std::string path;
    uint32_t sectorSize;
    std::string faults;
    // A fragment the error message must contain, so that a case refused for some other reason
    // still fails.
    const char* says;
  } cases[] = {
      {files.dir() + "/missing.img", 512, "", "cannot open"},
      {files.dir(), 512, "", "neither an image file nor a block device"},
      {files.write("empty.img", {}), 512, "", "smaller than one 512-byte sector"},
      {files.write("small.img", std::vector<uint8_t>(4095)), 4096, "", "smaller than one 4096-byte sector"},
      {image, 768, "", "not a power of two"},
      {image, 8192, "", "not a power of two"},
      {image, 512, files.writeText("bad.map", "1 1 unc\n2 1 sometimes\n"), "line 2: unknown kind"},
      {image, 512, files.dir() + "/none.map", "cannot open fault map"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    DiskSpec spec;
    spec.path = c.path;
    spec.sectorSize = c.sectorSize;
    spec.faultFile = c.faults;
    std::string error;
    EXPECT_EQ(EmulatedDisk::Open(spec, error), nullptr);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(EmulatedDiskTest, ReadsWholeSectorsOnlyAndNothingPastTheEnd) {
  TempDiskFiles files;
  // Ten sectors and half of an eleventh, which does not exist for the disk.
  const std::vector<uint8_t> bytes = TempDiskFiles::Pattern(10 * kSector + 256);
  // 10 × 512 + 256 is 5376 bytes, and 5376 / 512 rounds down to 10 sectors.
  auto disk = OpenTestDisk(files.write("d.img", bytes));
  ASSERT_TRUE(disk);
  EXPECT_EQ(disk->totalSectors(), 10u);
  EXPECT_FALSE(disk->writable());

  std::vector<uint8_t> buf(12 * kSector, 0xEE);
  DiskTransfer t = disk->read(0, 10, buf.data());
  EXPECT_TRUE(t.ok());
  EXPECT_EQ(t.done, 10u);
  EXPECT_EQ(std::memcmp(buf.data(), bytes.data(), 10 * kSector), 0);

  // Wipes the data of the first read, so the comparison below can match only on what the second
  // one delivers.
  std::fill(buf.begin(), buf.end(), 0xEE);
  // Sectors 8 and 9 exist and 10 does not: the two good ones are delivered and counted, and the
  // error covers the rest.
  t = disk->read(8, 3, buf.data());
  EXPECT_EQ(t.error, DiskError::kNotFound);
  EXPECT_EQ(t.done, 2u);
  EXPECT_EQ(std::memcmp(buf.data(), bytes.data() + 8 * kSector, 2 * kSector), 0);

  t = disk->read(10, 1, buf.data());
  EXPECT_EQ(t.error, DiskError::kNotFound);
  EXPECT_EQ(t.done, 0u);
  // The largest sector number would wrap to 0 if the count were added to it; read compares it with
  // the total before doing any sums.
  t = disk->read(~uint64_t(0), 1, buf.data());
  EXPECT_EQ(t.error, DiskError::kNotFound);
}

TEST(EmulatedDiskTest, FlakySectorsRecoverAfterTheirFailuresEachOnItsOwn) {
  TempDiskFiles files;
  const std::vector<uint8_t> bytes = TempDiskFiles::Pattern(8 * kSector);
  // Sectors 2 and 3, each failing twice. Failures are counted per sector and the counts last
  // between reads, which is why the same read gets further with each pair of attempts.
  auto disk = OpenTestDisk(files.write("d.img", bytes), false, files.writeText("f.map", "2 2 flaky=2\n"));
  ASSERT_TRUE(disk);
  std::vector<uint8_t> buf(8 * kSector);

  // Each whole-disk read stops at the first sector still failing: sector 2
  // fails twice, then sector 3 (untouched so far) twice, then all is read.
  const uint32_t doneBefore[] = {2, 2, 3, 3};
  for (uint32_t expected : doneBefore) {
    DiskTransfer t = disk->read(0, 8, buf.data());
    EXPECT_EQ(t.error, DiskError::kUncorrectable);
    EXPECT_EQ(t.done, expected);
  }
  DiskTransfer t = disk->read(0, 8, buf.data());
  EXPECT_TRUE(t.ok());
  EXPECT_EQ(buf, bytes);
  EXPECT_TRUE(disk->read(2, 2, buf.data()).ok());  // stays recovered
}

TEST(EmulatedDiskTest, SlowSectorsWaitThroughTheSleepAndStillRead) {
  TempDiskFiles files;
  const std::vector<uint8_t> bytes = TempDiskFiles::Pattern(8 * kSector);
  auto disk = OpenTestDisk(files.write("d.img", bytes), false, files.writeText("f.map", "3 2 slow=250\n"));
  ASSERT_TRUE(disk);
  std::vector<uint32_t> waits;
  // Put in place before the first read, so the test records the waits and does not spend half a
  // second in them.
  disk->setSleep([&](uint32_t ms) { waits.push_back(ms); });
  std::vector<uint8_t> buf(8 * kSector);
  DiskTransfer t = disk->read(0, 8, buf.data());
  EXPECT_TRUE(t.ok());
  EXPECT_EQ(buf, bytes);
  // Two waits and not one for the range, because read takes faulty sectors one at a time.
  EXPECT_EQ(waits, (std::vector<uint32_t>{250, 250}));
}

TEST(EmulatedDiskTest, ReadOnlyDiskIsNeverWritten) {
  TempDiskFiles files;
  const std::vector<uint8_t> bytes = TempDiskFiles::Pattern(4 * kSector);
  const std::string path = files.write("d.img", bytes);
  // Taken before the disk is opened, so a change made by opening or closing it would show as well
  // as one made by the write.
  const timespec before = TempDiskFiles::ModifiedAt(path);
  auto disk = OpenTestDisk(path);
  ASSERT_TRUE(disk);
  const std::vector<uint8_t> junk(4 * kSector, 0x5A);
  DiskTransfer t = disk->write(0, 4, junk.data());
  EXPECT_EQ(t.error, DiskError::kWriteProtected);
  EXPECT_EQ(t.done, 0u);
  disk.reset();
  EXPECT_EQ(TempDiskFiles::ReadBack(path), bytes);
  // The time also catches a write that happened to leave the contents as they were.
  const timespec after = TempDiskFiles::ModifiedAt(path);
  EXPECT_EQ(after.tv_sec, before.tv_sec);
  EXPECT_EQ(after.tv_nsec, before.tv_nsec);
}

TEST(EmulatedDiskTest, WritesLandOnAWritableDiskUpToALostSector) {
  TempDiskFiles files;
  std::vector<uint8_t> bytes = TempDiskFiles::Pattern(8 * kSector);
  const std::string path = files.write("d.img", bytes);
  // Sector 1 has unreadable data and sector 6 has lost its address. The write of sectors 1 to 6
  // passes over the first and ends before the second, so 6 - 1 = 5 sectors are done.
  auto disk = OpenTestDisk(path, true, files.writeText("f.map", "1 1 unc\n6 1 idnf\n"));
  ASSERT_TRUE(disk);
  const std::vector<uint8_t> fresh(6 * kSector, 0x5A);

  // A data error is no reason to refuse a write; a missing sector is.
  DiskTransfer t = disk->write(1, 6, fresh.data());
  EXPECT_EQ(t.error, DiskError::kNotFound);
  EXPECT_EQ(t.done, 5u);
  t = disk->write(7, 2, fresh.data());  // runs past the end
  EXPECT_EQ(t.error, DiskError::kNotFound);
  EXPECT_EQ(t.done, 1u);
  disk.reset();

  // Sectors 0 and 6 must keep their pattern: the first was never addressed, the second was
  // refused.
  std::fill(bytes.begin() + 1 * kSector, bytes.begin() + 6 * kSector, 0x5A);
  std::fill(bytes.begin() + 7 * kSector, bytes.end(), 0x5A);
  EXPECT_EQ(TempDiskFiles::ReadBack(path), bytes);
}

// An image cut short by someone else while attached: reads past the new end
// find no sector, and writes there are refused the same way instead of
// growing the file again.
TEST(EmulatedDiskTest, AnImageThatShrankTakesNoWritesPastItsNewEnd) {
  TempDiskFiles files;
  const std::vector<uint8_t> bytes = TempDiskFiles::Pattern(100 * kSector);
  const std::string path = files.write("d.img", bytes);
  auto disk = OpenTestDisk(path, true);
  ASSERT_TRUE(disk);
  // The disk keeps its open descriptor and still reports 100 sectors. Sector 60 therefore passes
  // the range check in read, and the refusal has to come from the host's read; write measures the
  // file again.
  ASSERT_EQ(truncate(path.c_str(), 50 * kSector), 0);
  const std::vector<uint8_t> fresh(10 * kSector, 0x5A);
  std::vector<uint8_t> buf(10 * kSector);
  EXPECT_EQ(disk->read(60, 1, buf.data()).error, DiskError::kNotFound);
  DiskTransfer t = disk->write(60, 1, fresh.data());
  EXPECT_EQ(t.error, DiskError::kNotFound);
  EXPECT_EQ(t.done, 0u);
  t = disk->write(45, 10, fresh.data());  // the five sectors still there are written
  EXPECT_EQ(t.error, DiskError::kNotFound);
  EXPECT_EQ(t.done, 5u);
  disk.reset();
  std::vector<uint8_t> want(bytes.begin(), bytes.begin() + 50 * kSector);
  std::fill(want.begin() + 45 * kSector, want.end(), 0x5A);
  // Comparing the vectors compares their lengths too, so a file that had grown past 50 sectors
  // would fail here.
  EXPECT_EQ(TempDiskFiles::ReadBack(path), want);
}

// A block device that is mounted or held by another user is not attached
// for writing; for reading it still is. Needs root and a free loop device.
TEST(EmulatedDiskTest, ABlockDeviceInUseIsNotOpenedForWriting) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a loop device";
  TempDiskFiles files;
  const std::string image = files.write("d.img", TempDiskFiles::Pattern(64 * kSector));
  const std::string listed = files.dir() + "/loop.txt";
  if (std::system(("losetup -f --show '" + image + "' > '" + listed + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no loop device to be had";
  const std::vector<uint8_t> name = TempDiskFiles::ReadBack(listed);
  // The command prints the device name followed by a newline, which must not become part of the
  // path.
  const std::string device(name.begin(), std::find(name.begin(), name.end(), '\n'));
  // Detaches the loop device however the test body is left, a failed ASSERT included. Being
  // declared after files, it is destroyed first, while the image behind the device still exists.
  struct Detach {
    std::string device;
    ~Detach() {
      const int status = std::system(("losetup -d '" + device + "'").c_str());
      EXPECT_EQ(status, 0) << device;
    }
  } detach{device};
  const int holder = open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);  // as a mount holds it
  ASSERT_GE(holder, 0) << device;
  DiskSpec spec;
  spec.path = device;
  spec.writable = true;
  std::string error;
  EXPECT_EQ(EmulatedDisk::Open(spec, error), nullptr);
  EXPECT_NE(error.find("mounted or in use"), std::string::npos) << error;
  spec.writable = false;
  // The disk is a temporary that closes its descriptor at the end of the statement, so it does not
  // stand in the way of the opens that follow.
  EXPECT_NE(EmulatedDisk::Open(spec, error), nullptr) << error;
  // Gives up the exclusive hold. The same writable open now succeeds, which shows that the holder
  // was the cause of the refusal.
  close(holder);
  spec.writable = true;
  EXPECT_NE(EmulatedDisk::Open(spec, error), nullptr) << error;
}

TEST(EmulatedDiskTest, VerifyStopsAtTheFirstBadSectorOfALongRange) {
  TempDiskFiles files;
  files.sparse("d.img", 1000 * kSector);
  auto disk = OpenTestDisk(files.dir() + "/d.img", false, files.writeText("f.map", "700 1 unc\n"));
  ASSERT_TRUE(disk);
  // Verify works in chunks of 128 sectors: five pass, making 640, and the sixth stops after 60
  // more, so the count must add up across chunks to 700.
  DiskTransfer t = disk->verify(0, 1000);
  EXPECT_EQ(t.error, DiskError::kUncorrectable);
  EXPECT_EQ(t.done, 700u);
  EXPECT_TRUE(disk->verify(701, 299).ok());
}

// The table sits on the edges where the head count changes. Entries that leave out the last number
// expect 63 sectors per track.
TEST(EmulatedDiskTest, GeometryIsTheLbaAssistedTranslation) {
  struct Case {
    uint64_t sectors, cylinders;
    uint32_t heads, sectorsPerTrack = 63;
  } cases[] = {
      {1, 1, 1, 1},                     // one track of what there is
      {62, 1, 1, 62},
      {63, 1, 1},                       // one whole track
      {304, 1, 4},                      // hfsplus.img: four whole tracks, the rest past CHS
      {1007, 1, 15},
      {1008, 1, 16},                    // the first size with a whole cylinder
      {2048, 2, 16},                    // 1 MiB
      {1024 * 16 * 63, 1024, 16},       // the last size 16 heads can reach
      {1024 * 16 * 63 + 1, 512, 32},    // one sector more needs 32 heads
      {4 * 1024 * 1024, 520, 128},      // 2 GiB
      {1024 * 128 * 63 + 1, 514, 255},  // past 4 GiB: 255 heads
      {16450560, 1024, 255},            // 1024 full cylinders of 255 × 63
      {3907029168, 243201, 255},        // a 2 TB disk
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sectors);
    DiskGeometry g = LbaAssistGeometry(c.sectors);
    EXPECT_EQ(g.cylinders, c.cylinders);
    EXPECT_EQ(g.heads, c.heads);
    EXPECT_EQ(g.sectorsPerTrack, c.sectorsPerTrack);
    // Rounding must go down: 304 sectors become 1 × 4 × 63 = 252, never more than there are.
    EXPECT_LE(g.cylinders * g.heads * g.sectorsPerTrack, c.sectors) << "more than the disk holds";
  }
}

}  // namespace
}  // namespace zova

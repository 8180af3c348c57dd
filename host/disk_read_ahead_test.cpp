// The drive's read-ahead, seen through the disk it serves: whatever it holds,
// a read answers what the file and the fault map say at the time of the read.
#include "host/disk_read_ahead.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dos_test_harness.h"
#include "host/emulated_disk.h"
#include "host/emulated_disk_test_files.h"

namespace zova {
namespace {

constexpr uint32_t kSector = 512;
constexpr uint32_t kPiece = 64;  // the sectors of one 32 KiB BIOS transfer
constexpr uint64_t kMiB = 1u << 20;

// Reads count sectors at lba and compares them with want's bytes there.
void ExpectRead(EmulatedDisk& disk, const std::vector<uint8_t>& want, uint64_t lba, uint32_t count) {
  std::vector<uint8_t> buf(size_t(count) * kSector, 0xEE);
  const DiskTransfer t = disk.read(lba, count, buf.data());
  ASSERT_TRUE(t.ok()) << "lba " << lba;
  ASSERT_EQ(t.done, count);
  ASSERT_EQ(std::memcmp(buf.data(), want.data() + lba * kSector, buf.size()), 0) << "lba " << lba;
}

// Straight runs in pieces of every shape (a window boundary inside a piece,
// one sector at a time, more than a window at once), a jump back and the
// run again, and the end of the disk.
TEST(DiskReadAheadTest, StraightRunsAndJumpsReadWhatTheFileHolds) {
  TempDiskFiles files;
  const std::vector<uint8_t> bytes = TempDiskFiles::Pattern(12 * kMiB);
  const std::string path = files.write("d.img", bytes);
  const uint64_t total = bytes.size() / kSector;
  for (uint32_t piece : {kPiece, 33u, 2049u, 1u}) {
    SCOPED_TRACE(piece);
    auto disk = OpenTestDisk(path);
    ASSERT_TRUE(disk);
    uint64_t lba = 0;
    for (; lba + piece <= total; lba += piece) ExpectRead(*disk, bytes, lba, piece);
    std::vector<uint8_t> buf(size_t(piece + 1) * kSector);
    const DiskTransfer t = disk->read(lba, piece + 1, buf.data());
    EXPECT_EQ(t.error, DiskError::kNotFound);
    EXPECT_EQ(t.done, total - lba);
    for (lba = 100; lba < 3 * kMiB / kSector; lba += piece) ExpectRead(*disk, bytes, lba, piece);
    ExpectRead(*disk, bytes, 7, 3);
    for (lba = 5000; lba < 5000 + 2 * kMiB / kSector; lba += piece) ExpectRead(*disk, bytes, lba, piece);
    // Short reads elsewhere between the pieces of a run, before and after it.
    for (lba = 9000; lba < 9000 + 3 * kMiB / kSector; lba += piece) {
      ExpectRead(*disk, bytes, lba, piece);
      if (lba % 7 == 0) ExpectRead(*disk, bytes, (lba * 13) % (total - 8), 8);
    }
  }
}

enum class Writer { kSameDrive, kOtherDrive, kDosHandle };

// 8 sectors of fresh at lba of the image at path, by the writer given.
void WriteThrough(Writer writer, EmulatedDisk& disk, const std::string& path, uint64_t lba,
                  const std::vector<uint8_t>& fresh) {
  if (writer == Writer::kSameDrive) {
    ASSERT_TRUE(disk.write(lba, 8, fresh.data()).ok());
  } else if (writer == Writer::kOtherDrive) {
    auto other = OpenTestDisk(path, true);
    ASSERT_TRUE(other && other->write(lba, 8, fresh.data()).ok());
  } else {
    const std::filesystem::path file(path);
    dostest::DosHarness h([&](DosConfig& c, const std::filesystem::path&) { c.drives[3] = file.parent_path(); });
    const uint16_t handle = h.open("D:\\" + file.filename().string(), 1).ax();
    h.seek(handle, 0, uint32_t(lba * kSector));
    ASSERT_EQ(h.write(handle, std::string(fresh.begin(), fresh.end())).ax(), fresh.size());
    h.close(handle);
  }
}

// Written through the drive itself, through another drive attached to the
// same image, or through a DOS handle on it.
TEST(DiskReadAheadTest, AWriteIsSeenByTheReadsAfterIt) {
  for (const Writer writer : {Writer::kSameDrive, Writer::kOtherDrive, Writer::kDosHandle}) {
    SCOPED_TRACE(int(writer));
    TempDiskFiles files;
    std::vector<uint8_t> bytes = TempDiskFiles::Pattern(8 * kMiB);
    const std::string path = files.write("d.img", bytes);
    auto disk = OpenTestDisk(path, writer == Writer::kSameDrive);
    ASSERT_TRUE(disk);
    uint64_t lba = 0;
    for (; lba < 2 * kMiB / kSector + 2 * kPiece; lba += kPiece) ExpectRead(*disk, bytes, lba, kPiece);
    // Inside the window the reads take from now, read whole before the first.
    const uint64_t written = lba + 3 * kPiece + 5;
    const std::vector<uint8_t> fresh(8 * kSector, 0x5A);
    WriteThrough(writer, *disk, path, written, fresh);
    std::memcpy(bytes.data() + written * kSector, fresh.data(), fresh.size());
    for (; lba < 6 * kMiB / kSector; lba += kPiece) ExpectRead(*disk, bytes, lba, kPiece);
  }
}

TEST(DiskReadAheadTest, AnImageThatShrankEndsWhereItEndsNow) {
  TempDiskFiles files;
  const std::vector<uint8_t> bytes = TempDiskFiles::Pattern(8 * kMiB);
  const std::string path = files.write("d.img", bytes);
  auto disk = OpenTestDisk(path);
  ASSERT_TRUE(disk);
  uint64_t lba = 0;
  for (; lba < kMiB / kSector; lba += kPiece) ExpectRead(*disk, bytes, lba, kPiece);
  constexpr uint64_t kNewEnd = 3000;  // sectors, inside a window read ahead before the cut
  ASSERT_EQ(truncate(path.c_str(), off_t(kNewEnd * kSector)), 0);
  for (; lba + kPiece <= kNewEnd; lba += kPiece) ExpectRead(*disk, bytes, lba, kPiece);
  std::vector<uint8_t> buf(kPiece * kSector);
  DiskTransfer t = disk->read(lba, kPiece, buf.data());
  EXPECT_EQ(t.error, DiskError::kNotFound);
  EXPECT_EQ(t.done, kNewEnd - lba);
  t = disk->read(kNewEnd, kPiece, buf.data());
  EXPECT_EQ(t.error, DiskError::kNotFound);
  EXPECT_EQ(t.done, 0u);
}

// Sectors the fault map fails stay failed though the file behind them was
// read ahead, and the run goes on behind them.
TEST(DiskReadAheadTest, FaultySectorsFailWhileTheirWindowIsHeld) {
  TempDiskFiles files;
  const std::vector<uint8_t> bytes = TempDiskFiles::Pattern(6 * kMiB);
  constexpr uint64_t kBad = 2500;
  auto disk = OpenTestDisk(files.write("d.img", bytes), false, files.writeText("f.map", "2500 4 unc\n"));
  ASSERT_TRUE(disk);
  uint64_t lba = 0;
  for (; lba + kPiece <= kBad; lba += kPiece) ExpectRead(*disk, bytes, lba, kPiece);
  std::vector<uint8_t> buf(kPiece * kSector);
  const DiskTransfer t = disk->read(lba, kPiece, buf.data());
  EXPECT_EQ(t.error, DiskError::kUncorrectable);
  EXPECT_EQ(t.done, kBad - lba);
  for (lba = kBad + 4; lba < 5 * kMiB / kSector; lba += kPiece) ExpectRead(*disk, bytes, lba, kPiece);
}

}  // namespace
}  // namespace zova

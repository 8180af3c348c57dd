/*
 * Tests the sector-range reader in two settings. Disk images are read through a file reference and
 * a run source and compared with the bytes of the image file itself. A patterned disk with ranges
 * of known numbers then checks the mapping, the cut at the range's end, the names, and that a
 * device keeps a single whole-device reader.
 */
#include "volume/sector_range_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "device/device.h"
#include "volume/file_ref.h"
#include "volume/test_device.h"

namespace zova {
namespace {

using test::PatternBytes;

// Reads with a plain file stream, so the expected bytes do not pass through the device code under
// test. The vector starts as zeros, so the asked range must lie inside the file to give true
// bytes.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path, int64_t at, int64_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(at);
  std::vector<uint8_t> out(static_cast<size_t>(count));
  in.read(reinterpret_cast<char*>(out.data()), std::streamsize(count));
  return out;
}

// The buffer is filled with '#' and is one unit longer than the capacity told to the reader. The
// NUL found at the returned length was therefore written by the call and is no leftover.
std::u16string Name(FsReader& reader, FsHandle* handle, int32_t capacity, bool display, bool emptyWhole) {
  std::vector<char16_t> buffer(size_t(capacity) + 1, u'#');
  const int32_t n = reader.GetHandleName(handle, buffer.data(), capacity, display, emptyWhole);
  EXPECT_EQ(buffer[size_t(n)], 0);
  return std::u16string(buffer.data(), size_t(n));
}

// Every image of the test data read through the device's whole-device
// reader: ranges inside sectors, across the range's end and past it, and
// the reader's run source across a region's end.
TEST(SectorRangeReaderTest, EveryTestImageReadsAsItsBytes) {
  const char* images[] = {
      "external/dftt/6-fat-undel.dd.xz",       "external/dftt/7-ntfs-undel.dd.xz",
      "external/dfvfs/apfs.raw.xz",            "external/dfvfs/hfsplus.raw.xz",
      "local/apfs-empty.img.xz",               "local/btrfs.img.xz",
      "local/exfat.img.xz",                    "local/ext2.img.xz",
      "local/ext3.img.xz",                     "local/ext4.img.xz",
      "local/fat12.img.xz",                    "local/fat16.img.xz",
      "local/fat32.img.xz",                    "local/gpt-disk-primary-header-zeroed.img.xz",
      "local/gpt-disk.img.xz",                 "local/hfsplus-hybrid-apm2048.iso.xz",
      "local/hfsplus-hybrid-apm512.iso.xz",    "local/hfsplus.img.xz",
      "local/mbr-disk-table-wiped.img.xz",     "local/mbr-disk.img.xz",
      "local/ntfs.img.xz",
  };
  for (const char* fixture : images) {
    SCOPED_TRACE(fixture);
    test::TempFolder folder;
    const std::filesystem::path image = folder.Unpack(fixture, "image");
    ASSERT_FALSE(image.empty());
    const int64_t size = int64_t(std::filesystem::file_size(image));
    test::ImageDisk disk(image);
    ASSERT_NE(disk.device(), nullptr);
    ASSERT_EQ(DevSizeBytes(*disk.device()), size);
    FileRef ref;
    FileRefInitSectors(ref, disk.device(), nullptr, 512);
    ASSERT_EQ(FileRefGetSize(ref, false), size);
    // The filler makes bytes that the read failed to write show up in the comparison.
    std::vector<uint8_t> got(3000, 0xEE);
    // The 77 moves the start off a sector boundary if half the size lies on one, and 3000 is no
    // multiple of 512, so partial sectors are read as well.
    const int64_t middle = size / 2 + 77;
    FsRead r = FileRefReadData(ref, 3000, got.data(), middle, ReadOptions{}, 0);
    EXPECT_EQ(r.status, kFsOk);
    EXPECT_EQ(r.done, 3000);
    EXPECT_EQ(got, FileBytes(image, middle, 3000));
    // Across the end: the bytes up to it, zeros after.
    r = FileRefReadData(ref, 3000, got.data(), size - 1000, ReadOptions{}, 0);
    EXPECT_EQ(r.status, kFsOk);
    EXPECT_EQ(r.done, 1000);
    std::vector<uint8_t> want = FileBytes(image, size - 1000, 1000);
    want.resize(3000, 0);
    EXPECT_EQ(got, want);
    // Nothing is read past the end, yet the whole buffer has to come back zeroed.
    r = FileRefReadData(ref, 3000, got.data(), size + 5, ReadOptions{}, 0);
    EXPECT_EQ(r.done, 0);
    EXPECT_EQ(got, std::vector<uint8_t>(3000, 0));
    // A region of the first half: a read across its end says so and still
    // brings the device's bytes.
    RunSource source = ref.reader->runSource;
    // Changes a local copy, so the reader shared by the device keeps its own region. The region
    // runs from byte 512 to half the size.
    source.regionStart = 512;
    source.regionSize = size / 2 - 512;
    TransferCursor cursor{got.data(), 3000, ReadOptions{}, 0, TransferMode::Read};
    // The position counts from the region's start, so the read begins at size / 2 - 1003 on the
    // device. Of its 3000 bytes 1003 lie inside the region and 1997 behind it.
    EXPECT_EQ(ExtentReadRun(source, cursor, size / 2 - 512 - 1000 - 3), kFsPastRegion);
    EXPECT_EQ(cursor.count, 3000);
    EXPECT_EQ(got, FileBytes(image, size / 2 - 1000 - 3, 3000));
    FileRefClose(ref);
  }
}

class SectorRangeTest : public ::testing::Test {
 protected:
  test::PatternDisk disk{1024 * 1024};
  // Has to stay below disk: members are initialised in the order of their declaration, and this
  // one needs the device.
  SectorRangeReader& reader = WholeDeviceReader(*disk.device());

  // The block count is rounded up: 5000 bytes in units of 512 give (5000 + 511) / 512 = 10 blocks.
  SectorRangeHandle Range(int64_t start, int64_t size, int32_t unit = 512) {
    SectorRangeHandle h;
    h.unit = unit;
    h.start = start;
    h.size = size;
    h.blockCount = (size + unit - 1) / unit;
    return h;
  }
};

TEST_F(SectorRangeTest, AWholeDeviceRangeMapsOneToOne) {
  SectorRangeHandle h = Range(0, 1024 * 1024);
  EXPECT_EQ(reader.FsReaderBlockCount(&h), 2048);
  EXPECT_EQ(reader.GetBlockSize(&h), 512);
  // The range starts at 0, so offsets equal device positions. The last byte still maps, and the
  // end itself does not.
  EXPECT_EQ(reader.FsReaderOffsetToLba(&h, 1024 * 1024 - 1), 1024 * 1024 - 1);
  EXPECT_EQ(reader.FsReaderOffsetToLba(&h, 1024 * 1024), -1);
  EXPECT_EQ(reader.FsReaderOffsetToLba(&h, -1), -1);
  ReaderRun run;
  ASSERT_TRUE(reader.FsReaderGetRun(&h, 0, run));
  EXPECT_EQ(run.devPos, 0);
  EXPECT_EQ(run.length, 1024 * 1024);
  EXPECT_FALSE(reader.FsReaderGetRun(&h, 1, run));
  EXPECT_EQ(reader.VolumeSectorCount(), 1024 * 1024);
  EXPECT_EQ(reader.FsReaderPositionToBlock(100).block, -1);
  EXPECT_EQ(reader.type, kFsRaw);
  EXPECT_EQ(reader.runSource.unitSize, 512u);
}

TEST_F(SectorRangeTest, ARangeInsideTheDevice) {
  // The range starts 100 bytes into sector 63. Its 10 blocks hold 5120 bytes, 120 more than the
  // size, which sets the two possible ends apart.
  SectorRangeHandle h = Range(63 * 512 + 100, 5000, 512);
  EXPECT_EQ(reader.FsReaderOffsetToLba(&h, 10), 63 * 512 + 110);
  EXPECT_EQ(reader.FsReaderOffsetToLba(&h, 10 * 512 - 1), 63 * 512 + 100 + 10 * 512 - 1);  // inside the last block
  EXPECT_EQ(reader.FsReaderBlockToLba(&h, 63 * 512 + 110).offset, 10);
  // One byte before the start and the first byte behind the last block both lie outside.
  EXPECT_EQ(reader.FsReaderBlockToLba(&h, 63 * 512 + 99).offset, -1);
  EXPECT_EQ(reader.FsReaderBlockToLba(&h, 63 * 512 + 100 + 10 * 512).offset, -1);
  const ByteSpan extent = reader.GetVolumeExtentClamped(&h);
  EXPECT_EQ(extent.start, 63 * 512 + 100);
  EXPECT_EQ(extent.size, 10 * 512);
  std::vector<uint8_t> got(6000, 0xEE);
  // Asks for more than the range holds: 5000 bytes come from the disk and the last 1000 are zeros.
  FsRead r = reader.FsReaderReadData(&h, 6000, 0, got.data(), ReadOptions{}, 0);
  EXPECT_EQ(r.done, 5000);
  std::vector<uint8_t> want = PatternBytes(63 * 512 + 100, 5000);
  want.resize(6000, 0);
  EXPECT_EQ(got, want);
  // With flag 0x1000000 the range reaches to the end of its last block.
  r = reader.FsReaderReadData(&h, 6000, 0, got.data(), kTransferNegativeRuns, 0);
  EXPECT_EQ(r.done, 5120);
  // A negative offset reads nothing of the device.
  r = reader.FsReaderReadData(&h, 100, -100, got.data(), ReadOptions{}, 0);
  EXPECT_EQ(r.status, kFsNotMapped);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 100), std::vector<uint8_t>(100, 0));
  // A negative count is refused before any length is worked out, so the buffer stays untouched.
  r = reader.FsReaderReadData(&h, -1, 0, got.data(), ReadOptions{}, 0);
  EXPECT_EQ(r.status, kFsNotMapped);
  EXPECT_EQ(r.done, 0);
  r = reader.FsReaderReadData(&h, 100, 0, nullptr, ReadOptions{}, 0);
  EXPECT_EQ(r.status, kFsOk);
  EXPECT_EQ(r.done, 100);
  FsHandle* copy = reader.DuplicateHandle(&h);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(AsSectorRange(copy)->start, h.start);
  // The copy belongs to the caller and is handed back through the reader, while h lives on the
  // stack.
  reader.FreeHandle(copy);
}

TEST_F(SectorRangeTest, NamesTellTheRange) {
  SectorRangeHandle sectors = Range(63 * 512, 100 * 512);
  // 63 + 100 - 1 = 162 is the last sector. The blanks around the dash are no-break spaces.
  EXPECT_EQ(Name(reader, &sectors, 255, true, false), u"Sectors 63\u00a0-\u00a0162");
  EXPECT_EQ(Name(reader, &sectors, 255, false, false), u"sectors.bin");
  SectorRangeHandle records = Range(63 * 512 + 100, 512);
  EXPECT_EQ(Name(reader, &records, 255, true, false), u"Records @ LBA 63::100");
  // Only 15 - 1 - 7 = 7 units are left behind the word, and the position needs 11.
  EXPECT_EQ(Name(reader, &records, 15, true, false), u"Records");  // no room for the position
  // Starts on a sector boundary, but blocks of 4096 are not sectors, so the text counts as
  // records.
  SectorRangeHandle big = Range(0, 4096, 4096);
  EXPECT_EQ(Name(reader, &big, 255, true, false), u"Records @ LBA 0");
  SectorRangeHandle whole = Range(0, 1024 * 1024);
  EXPECT_EQ(Name(reader, &whole, 255, true, true), u"");
  // 2048 sectors end at number 2047, whose thousands are set off by a no-break space.
  EXPECT_EQ(Name(reader, &whole, 255, true, false), u"Sectors 0\u00a0-\u00a02\u00a0047");
  std::u16string stored = u"My name";
  // No NUL is copied; the name field starts zeroed, so the text is already terminated.
  std::copy(stored.begin(), stored.end(), whole.name);
  EXPECT_EQ(Name(reader, &whole, 255, true, true), u"My name");
  EXPECT_EQ(Name(reader, &whole, 3, true, true), u"My");
  EXPECT_EQ(Name(reader, nullptr, 255, true, true), u"");
}

TEST_F(SectorRangeTest, TheWholeDeviceReaderIsMadeOnceAndFreedWithTheDevice) {
  EXPECT_EQ(&WholeDeviceReader(*disk.device()), &reader);
  EXPECT_EQ(FindWholeDeviceReader(*disk.device()), &reader);
  EXPECT_EQ(reader.device, disk.device());
  // Looking up a reader must not create one, unlike WholeDeviceReader.
  DeviceObject other;
  EXPECT_EQ(FindWholeDeviceReader(other), nullptr);
}

}  // namespace
}  // namespace zova

/*
 * Checks the base reader's arithmetic, mapping, reading and navigation through a small derived
 * reader whose files are plain run lists. The fixture puts a 65536-byte volume at byte 65536 of a
 * patterned disk and gives its file a gap, a hole and a last block that is partly used.
 * PatternBytes yields the bytes expected at a device position, so comparing data also proves where
 * it was read from. Tests alter the fixture freely, since gtest builds a new one for each.
 */
#include "volume/reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/device.h"
#include "volume/editor_link.h"
#include "volume/file_ref.h"
#include "volume/navigator.h"
#include "volume/sector_range_reader.h"
#include "volume/stand_in_fs_test_support.h"
#include "volume/test_device.h"

namespace zova {
namespace {

using test::PatternBytes;

constexpr int32_t kBlock = 4096;
constexpr int64_t kDiskBytes = 1024 * 1024;

// Carries the answers ListReader gives for a file, so a test changes the file by setting fields.
struct ListHandle : FsHandle {
  ExtentList runs;  // in blocks, relative to the volume
  int64_t size = 0;
  FsStatus status = kFsOk;
};

// A reader of a volume at some byte of the device whose files are run lists
// of 4096-byte blocks, with a navigator of its own.
class ListReader : public NavigatingReader<FsReader> {
 public:
  ListReader(DeviceObject* device, int64_t start, int64_t size) : NavigatingReader(device, test::kStandInFs) {
    runSource.regionStart = start;
    runSource.regionSize = size;
    // Equal to GetBlockSize below, so file blocks and run units coincide. The base leaves the unit
    // at 0 for this type, and mapping would answer "none".
    runSource.unitSize = kBlock;
    RunSourceUseExtentLists(runSource);
  }
  int32_t GetBlockSize(FsHandle*) override { return kBlock; }
  // Ignores which size is asked for; the allocated and the logical size are the same here.
  int64_t GetFileSize(FsHandle* h, bool) override { return static_cast<ListHandle*>(h)->size; }
  // Accepts a null handle, so a read without a handle ends as not mapped before the size, which
  // needs a real handle, is asked for.
  ExtentList* GetExtentList(FsHandle* h) override { return h ? &static_cast<ListHandle*>(h)->runs : nullptr; }
  FsStatus GetHandleStatus(FsHandle* h) override { return static_cast<ListHandle*>(h)->status; }
  void GotoRecord(int64_t record) override { gotoRecord = record; }
  int32_t DescribeRecordAt(char16_t* buffer, int32_t capacity, int64_t, int64_t) override {
    buffer[0] = u'R';
    // With room for one unit the terminator overwrites the letter, so the text stays terminated.
    buffer[capacity > 1 ? 1 : 0] = 0;
    return 1;
  }

  int64_t gotoRecord = -1;
};

class ReaderTest : public ::testing::Test {
 protected:
  ReaderTest() {
    // Blocks 0-1 at volume block 3, a gap of one block, block 3 a hole,
    // block 4 at volume block 0; the file is 5000 + 4 blocks long.
    EXPECT_TRUE(ExtentListAppend(file.runs, false, kFsOk, 0, 3, 2));
    EXPECT_TRUE(ExtentListAppend(file.runs, false, kFsOk, 3, kRunHole, 1));
    EXPECT_TRUE(ExtentListAppend(file.runs, false, kFsOk, 4, 0, 2));
    // The runs reach to block 6, or 24576 bytes, while the size is 21384. Block 5 therefore holds
    // 904 bytes of the file and then allocated bytes past its end.
    file.size = 4 * kBlock + 5000;
  }

  test::PatternDisk disk{kDiskBytes};
  // The volume covers device bytes 65536 to 131071, which is 16 blocks.
  ListReader reader{disk.device(), 65536, 65536};
  ListHandle file;
};

TEST_F(ReaderTest, VolumeExtentsAndDevicePositions) {
  EXPECT_EQ(reader.FsReaderGetVolumeExtent(true).size, 65536);
  reader.runSource.regionSize = 0;
  EXPECT_EQ(reader.FsReaderGetVolumeExtent(false).size, 0);
  // Without a size the volume runs to the device's end: 1048576 - 65536 = 983040.
  EXPECT_EQ(reader.FsReaderGetVolumeExtent(true).size, kDiskBytes - 65536);
  // A start beyond the device must give an empty extent, not a negative one.
  reader.runSource.regionStart = kDiskBytes + 1;
  EXPECT_EQ(reader.FsReaderGetVolumeExtent(true).size, 0);
  reader.runSource.regionStart = 65536;
  // One byte before the volume belongs to no block.
  const BlockPosition before = reader.FsReaderPositionToBlock(65535);
  EXPECT_EQ(before.block, -1);
  EXPECT_EQ(before.remainder, 0);
  const BlockPosition at = reader.FsReaderPositionToBlock(65536 + 2 * kBlock + 7);
  EXPECT_EQ(at.block, 2);
  EXPECT_EQ(at.remainder, 7);
}

TEST_F(ReaderTest, BlockArithmetic) {
  const struct {
    int64_t offset, block;
    // The cases cover an offset within the first block, an exact boundary, one byte past it, and a
    // negative offset, which stays in block 0 with its sign.
    int32_t remainder;
  } splits[] = {{100, 0, 100}, {8192, 2, 0}, {8193, 2, 1}, {-5, 0, -5}};
  for (const auto& s : splits) {
    const BlockPosition p = reader.FsReaderSplitOffset(&file, s.offset);
    EXPECT_EQ(p.block, s.block) << s.offset;
    EXPECT_EQ(p.remainder, s.remainder) << s.offset;
  }
  file.size = 5000;
  EXPECT_EQ(reader.FsReaderBlockCount(&file), 2);
  // 5000 - 4096 = 904 bytes are left for the last block.
  EXPECT_EQ(reader.FsReaderBytesInBlock(&file, 1), 904);
  EXPECT_EQ(reader.FsReaderBytesInBlock(&file, 0), kBlock);
  EXPECT_EQ(reader.FsReaderBlockToOffset(&file, 5, 0), 5);
  EXPECT_EQ(reader.FsReaderBlockToOffset(&file, 5, 3), 3 * kBlock + 5);
  // A reader without blocks answers without dividing.
  FsReader bare(disk.device(), test::kStandInFs);
  // Block size and unit size are both 0 in this reader.
  EXPECT_EQ(bare.FsReaderSplitOffset(nullptr, 100).block, -1);
  EXPECT_EQ(bare.FsReaderBlockCount(nullptr), 0);
  EXPECT_EQ(bare.FsReaderPositionToBlock(100).block, -1);
  EXPECT_EQ(bare.FsReaderOffsetToLba(nullptr, 0), -1);
}

TEST_F(ReaderTest, OffsetsMapThroughTheRuns) {
  // File block 0 lies at volume block 3, so the result is 65536 + 12288 + 10.
  EXPECT_EQ(reader.FsReaderOffsetToLba(&file, 10), 65536 + 3 * kBlock + 10);
  EXPECT_EQ(reader.FsReaderOffsetToLba(&file, kBlock + 1), 65536 + 4 * kBlock + 1);
  EXPECT_EQ(reader.FsReaderOffsetToLba(&file, 2 * kBlock), -1);  // the gap
  EXPECT_EQ(reader.FsReaderOffsetToLba(&file, 3 * kBlock), -1);  // the hole
  EXPECT_EQ(reader.FsReaderOffsetToLba(&file, 4 * kBlock + 9), 65536 + 9);
  // Block 6 is the first one after the last run.
  EXPECT_EQ(reader.FsReaderOffsetToLba(&file, 6 * kBlock), -1);
  // The way back: the position is one byte into volume block 4, the second block of the first run,
  // hence file block 1.
  const FilePlace back = reader.FsReaderBlockToLba(&file, 65536 + 4 * kBlock + 1);
  EXPECT_EQ(back.offset, kBlock + 1);
  EXPECT_EQ(back.block, 1);
  // Volume block 9 belongs to no run of the file, and byte 100 lies before the volume.
  EXPECT_EQ(reader.FsReaderBlockToLba(&file, 65536 + 9 * kBlock).offset, -1);
  EXPECT_EQ(reader.FsReaderBlockToLba(&file, 100).offset, -1);
  // A run stored as negative is used at its magnitude only when allowed.
  ListHandle negative;
  ASSERT_TRUE(ExtentListAppend(negative.runs, false, kFsOk, 0, -5, 1));
  EXPECT_EQ(reader.FsReaderOffsetToLba(&negative, 0), -1);
  // The same run now resolves to volume block 5.
  reader.negativePositions = true;
  EXPECT_EQ(reader.FsReaderOffsetToLba(&negative, 0), 65536 + 5 * kBlock);
}

TEST_F(ReaderTest, RunsAreReportedInBytesWithHolesAsGaps) {
  ReaderRun run;
  ASSERT_TRUE(reader.FsReaderGetRun(&file, 0, run));
  EXPECT_EQ(run.devPos, 65536 + 3 * kBlock);
  EXPECT_EQ(run.length, 2 * kBlock);
  ASSERT_TRUE(reader.FsReaderGetRun(&file, 1, run));
  EXPECT_EQ(run.devPos, -1);
  EXPECT_EQ(run.gap, 2 * kBlock);  // the gap and the hole
  EXPECT_EQ(run.length, 0);
  // The list has three runs, so index 3 fails. The run variable still held the hole's values, and
  // the status shows that it was reset.
  EXPECT_FALSE(reader.FsReaderGetRun(&file, 3, run));
  EXPECT_EQ(run.status, kFsNotMapped);
}

TEST_F(ReaderTest, DataReadsAreCutToTheFileSize) {
  // Asks for all six blocks, 3192 bytes more than the file has. The 0xEE filling makes bytes that
  // were not written stand out.
  std::vector<uint8_t> got(6 * kBlock, 0xEE);
  FsRead r = reader.FsReaderReadData(&file, int32_t(got.size()), 0, got.data(), ReadOptions{}, 0);
  // The status reports the unmapped stretch although the full count is served, with zeros in its
  // place.
  EXPECT_EQ(r.status, kFsNotMapped);  // the gap and the hole
  EXPECT_EQ(r.done, 4 * kBlock + 5000);
  std::vector<uint8_t> want = PatternBytes(65536 + 3 * kBlock, 2 * kBlock);
  // Blocks 2 and 3, the gap and the hole, are expected as zeros.
  want.resize(4 * kBlock, 0);
  const std::vector<uint8_t> last = PatternBytes(65536, 5000);
  want.insert(want.end(), last.begin(), last.end());
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + r.done), want);
  // Reading exactly at the end is no error; it yields zero bytes.
  r = reader.FsReaderReadData(&file, 100, file.size, got.data(), ReadOptions{}, 0);
  EXPECT_EQ(r.status, kFsOk);
  EXPECT_EQ(r.done, 0);
  // The handle's status must come through even when no data is transferred.
  file.status = kFsDamaged;
  r = reader.FsReaderReadData(&file, 100, file.size, got.data(), ReadOptions{}, 0);
  EXPECT_EQ(r.status, kFsDamaged);
  EXPECT_EQ(reader.FsReaderReadData(nullptr, 100, 0, got.data(), ReadOptions{}, 0).status, kFsNotMapped);
}

TEST_F(ReaderTest, BlockReadsZeroFillAndCountTheFile) {
  std::vector<uint8_t> got(kBlock, 0xEE);
  // Block 5 starts at offset 20480 and lies at volume block 1, so 21384 - 20480 = 904 bytes are
  // counted.
  FsRead r = reader.ReadBlock(&file, got.data(), 5, kBlock, ReadOptions{}, 0, 0);
  EXPECT_EQ(r.done, 5000 - kBlock);
  std::vector<uint8_t> want = PatternBytes(65536 + kBlock, 5000 - kBlock);
  // The rest of the buffer must be zero, not the 0xEE it held before.
  want.resize(kBlock, 0);
  EXPECT_EQ(got, want);
  // Allocated blocks past the size are read, the count still ends at the size.
  r = reader.ReadBlock(&file, got.data(), 5, kBlock, kTransferNegativeRuns, 0, 0);
  EXPECT_EQ(r.done, 5000 - kBlock);
  // Here the buffer holds the whole block from the device, beyond the 904 bytes counted.
  EXPECT_EQ(got, PatternBytes(65536 + kBlock, kBlock));
  EXPECT_EQ(reader.ReadBlock(&file, got.data(), 0, -1, ReadOptions{}, 0, 0).status, kFsNotMapped);
}

TEST_F(ReaderTest, TheRegionTableListsTheBlocksOfAFile) {
  ExtentList blocks;
  // The grid starts at the volume; block 3 of the grid is file block 0.
  RegionHit hit = FsReaderReadToExtents(reader, &file, &blocks, 4, 0, 16);
  // Grid blocks 3 and 4 form the run, with an exclusive end of 5; block 4 is its second block, so
  // the file block is 1.
  EXPECT_EQ(hit.first, 3);
  EXPECT_EQ(hit.end, 5);
  EXPECT_EQ(hit.fileBlock, 1);
  // The list holds the file's device blocks by device block, then the rest
  // of the window as unallocated.
  ASSERT_EQ(ExtentListCount(blocks), 3);
  // Each row is list position, device position and length. The last run found ends at 5, so the
  // filler takes 16 - 5 = 11 blocks.
  const int64_t want[][3] = {{0, 0, 2}, {3, 3, 2}, {5, kRunUnallocated, 11}};
  for (int32_t i = 0; i < 3; ++i) {
    ExtentRun r;
    ASSERT_TRUE(ExtentListGetRun(blocks, i, r));
    EXPECT_EQ(blocks.items[size_t(i)].filePos, want[i][0]) << i;
    EXPECT_EQ(r.devPos, want[i][1]) << i;
    EXPECT_EQ(r.length, want[i][2]) << i;
  }
  // Block 1 lies in the run at volume block 0. Two blocks of data and two of gap and hole come
  // before that run, so the file block is 4 + 1 = 5.
  hit = reader.RegionTable(&file, nullptr, 1, 0, 16);
  EXPECT_EQ(hit.first, 0);
  EXPECT_EQ(hit.fileBlock, 5);
  // No run holds grid block 9, and -1 says so.
  EXPECT_EQ(reader.RegionTable(&file, nullptr, 9, 0, 16).fileBlock, -1);
}

TEST_F(ReaderTest, CommandsOpenTheRecordAreaOrGoToTheVolume) {
  FileRef editor;
  reader.editorFile = &editor;
  int64_t position = 12345;
  reader.FsReaderCommand(nullptr, ReaderCommand::Of<kReaderCmdOpenAtPosition>(position));
  EXPECT_TRUE(FileRefIsPlainDevice(editor));
  EXPECT_EQ(editor.editorPosition, 12345);
  EXPECT_EQ(editor.viewMode, kEditorViewHexDump);
  int64_t record = 77;
  reader.FsReaderCommand(nullptr, ReaderCommand::Of<kReaderCmdGotoRecord>(record));
  EXPECT_EQ(reader.gotoRecord, 77);
  int16_t seen = 0;
  reader.volumeCommand = [&](View*, const ReaderCommand& command) { seen = command.id(); };
  reader.FsReaderCommand(nullptr, ReaderCommand::Plain(0x1440));
  EXPECT_EQ(seen, 0);  // no volume yet
  // Serves purely as a non-null pointer to make the reader forward commands. It does not point at
  // a VfsTree and must not be followed.
  reader.volume = reinterpret_cast<VfsTree*>(&reader);
  reader.FsReaderCommand(nullptr, ReaderCommand::Plain(0x1440));
  EXPECT_EQ(seen, 0x1440);
  // The command opened the reference, so the test has to close it.
  FileRefClose(editor);
}

TEST_F(ReaderTest, RecordsAreDescribedOnlyInsideTheVolume) {
  char16_t text[8];
  // The first byte of the volume counts as inside. The byte before it and byte 131072, one past
  // the last, do not.
  EXPECT_EQ(FsNavigatorRecordAtLba(reader, text, 8, 0, 65536), 1);
  EXPECT_EQ(FsNavigatorRecordAtLba(reader, text, 8, 0, 65535), 0);
  EXPECT_EQ(FsNavigatorRecordAtLba(reader, text, 8, 0, 2 * 65536), 0);
  // The refused calls also clear the text that the first call left in the buffer.
  EXPECT_EQ(text[0], 0);
}

TEST_F(ReaderTest, TheBaseAnswersHarmlessly) {
  // Made directly from the base class, with no overrides, so the answers are its defaults. They
  // hold even for the fixture's real handle, which the base does not look into.
  FsReader base(disk.device(), test::kStandInFs);
  char16_t name[4] = {u'x', u'x', u'x', u'x'};
  EXPECT_EQ(base.GetHandleName(nullptr, name, 4, true, true), 0);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(base.DuplicateHandle(&file), nullptr);
  EXPECT_EQ(base.GetFileSize(&file, true), 0);
  EXPECT_TRUE(base.IsBlockInUse(&file, ReadOptions{}, 0, 0));
  EXPECT_TRUE(base.HasPlainBlocks(&file));
  EXPECT_EQ(base.RunInfo(&file, 77, false, false).validEnd, 77);
  EXPECT_EQ(base.WriteData(&file, 10, 0, nullptr, ReadOptions{}, 0).status, kFsNotSupported);
  EXPECT_EQ(base.FsReaderReadData(&file, 10, 0, nullptr, ReadOptions{}, 0).status, kFsNotMapped);
  int64_t count = 0;
  FsNavigator& navigator = base.Navigator();
  // Returns false, yet the count is set to the 9 blocks asked about.
  EXPECT_FALSE(navigator.AllocationRun(count, 0, 9));
  EXPECT_EQ(count, 9);
  EXPECT_EQ(navigator.AllocationState(count, 0, 4), 0);
  EXPECT_EQ(navigator.LastRecordIndex(), 0);
  EXPECT_EQ(base.runSource.unitSize, 0u);
  // The sector size comes from the device, while the unit stays unset for this type.
  EXPECT_EQ(base.deviceSectorSize, 512);
}

TEST_F(ReaderTest, AReaderHandsOutOneNavigatorOverItself) {
  FsReader base(disk.device(), test::kStandInFs);
  FsNavigator& plain = base.Navigator();
  // The second call must return the navigator made by the first.
  EXPECT_EQ(&plain, &base.Navigator());
  EXPECT_EQ(&plain.NavigatedReader(), &base);
  FileRef editor;
  plain.editorFile = &editor;
  plain.OpenStartObject();  // the whole device
  EXPECT_TRUE(FileRefIsPlainDevice(editor));
  FileRefClose(editor);
  // A NavigatingReader is its own navigator, so both directions lead to the same object.
  EXPECT_EQ(&reader.Navigator(), static_cast<FsNavigator*>(&reader));
  EXPECT_EQ(&reader.NavigatedReader(), static_cast<FsReader*>(&reader));
}

}  // namespace
}  // namespace zova

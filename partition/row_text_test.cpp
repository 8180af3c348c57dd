/*
 * Checks the cell texts, the fixed row, the indicator marks and states, the record lookup, the
 * used end and the text file of rows. The RowText tests work on a bare model with a root and
 * 512-byte sectors, to which each test adds its records. The lookup and used-end tests need a
 * device and use a memory disk, and the file test rebuilds the list from a disk image fixture.
 * Message texts come from a global callback, which has to be installed before any localized cell
 * is formatted and is cleared again afterwards.
 */
#include "partition/row_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/dos_test_machine.h"
#include "partition/display_rows.h"
#include "partition/insert.h"
#include "partition/part_types.h"
#include "partition/partitions_file.h"
#include "partition/rebuild.h"
#include "partition/test_disk.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

constexpr FsTypeCode kFat = test::kFatStandIn.type;
constexpr FsTypeCode kNtfs = test::kNtfsStandIn.type;
constexpr FsTypeCode kExt = test::kExtStandIn.type;

constexpr int64_t kGiB = int64_t(1) << 30;
constexpr char16_t kNbsp = 0x00A0;

class RowText : public ::testing::Test {
 protected:
  // The root must exist before a test inserts entries, because they name record 0 as their parent.
  void SetUp() override {
    test::InstallPartitionMessages();
    m.sectorSize = 512;
    m.deviceSize = 500 * kGiB;
    m.sectorCount = m.deviceSize / 512;
    m.style = kStyleMbr;
    PartCreateRoot(m, true);
  }
  void TearDown() override { SetMessageTextCallback(nullptr); }

  // Formats without a display row, so the line is a main line. The buffer holds 256 units
  // including the NUL, so max may be at most 255.
  std::u16string Cell(int32_t index, int column, bool narrow = false, int max = 63) {
    char16_t out[256];
    const int n = PartRowCellText(m, nullptr, index, narrow, max, out, column);
    EXPECT_LE(n, max);
    return std::u16string(out, size_t(n));
  }

  PartitionModel m;
  const test::ScopedStandInFacts facts;  // the names of the file systems
};

TEST_F(RowText, PrimaryNtfsPartition) {
  // 100 GiB are 209715200 sectors of 512 bytes, which fits the 32-bit count of an MBR entry.
  const int32_t p = PartInsertTableEntry(m, 0, 0, 0, 0x07, kFsRaw, 2048, uint32_t(100 * kGiB / 512));
  m.records[p].volume.match.fsType = kNtfs;
  EXPECT_EQ(Cell(p, 1), u"Primary");
  EXPECT_EQ(Cell(p, 1, true), u"Pri.");
  EXPECT_EQ(Cell(p, 2), u"NTFS (07)");
  // Sizes are decimal: 100 GiB are 107374182400 bytes, shown as 107 GB.
  EXPECT_EQ(Cell(p, 3), std::u16string(u"107") + kNbsp + u"GB");
  EXPECT_EQ(Cell(p, 5), std::u16string(u"2") + kNbsp + u"048");
  // The last sector that belongs to it: start + count - 1 = 209717247.
  EXPECT_EQ(Cell(p, 6), std::u16string(u"209") + kNbsp + u"717" + kNbsp + u"247");
  EXPECT_EQ(Cell(p, 6, true), u"209717247");
  // Neither boot sector copy has a state yet, so only the E of the table entry appears.
  EXPECT_EQ(Cell(p, 4), u"E    ");
}

TEST_F(RowText, UnalignedStartsShowTheRemainder) {
  VolumeMatch v;
  v.fsType = kFat;
  // 100 bytes past the start of sector 1000, so the division leaves a remainder.
  v.start = 1000 * 512 + 100;
  v.size = 512 * 10;
  const int32_t f = PartAddFound(m, kKindOther, v, -1, false);
  EXPECT_EQ(Cell(f, 5), u"1" + std::u16string(1, kNbsp) + u"000::100");
  EXPECT_EQ(Cell(f, 5, true), u"1000:100");
  EXPECT_EQ(Cell(f, 1), u"found");
  m.records[f].volume.creationKind = kKindPrimary;  // once a partition of an older table
  EXPECT_EQ(Cell(f, 1), u"Deleted");
}

TEST_F(RowText, SectorSizeTags) {
  // A model of its own, since the fixture's is set to 512-byte sectors, which get no tag on the
  // root.
  PartitionModel big;
  big.sectorSize = 4096;
  big.deviceSize = 100 * kGiB;
  big.style = kStyleMbr;
  PartCreateRoot(big, true);
  char16_t out[64];
  int n = PartRowCellText(big, nullptr, 0, false, 63, out, 2);
  EXPECT_EQ(std::u16string(out, size_t(n)), u"MBR [4K]");
  const int32_t p = PartInsertTableEntry(big, 0, 0, 0, 0x07, kFsRaw, 256, 1000);
  big.records[p].volume.match.fsType = kNtfs;
  // Differs from the disk's 4096, which is what brings out the second tag.
  big.records[p].volume.match.sectorSize = 512;
  n = PartRowCellText(big, nullptr, p, false, 63, out, 2);
  EXPECT_EQ(std::u16string(out, size_t(n)), u"NTFS (07) [512]");
}

TEST_F(RowText, ActiveExtendedPartition) {
  const int32_t e = PartInsertTableEntry(m, 0, 1, 0x80, 0x05, kFsRaw, 4096, 100000);
  // Kind and active flag are set by hand, so the test does not depend on how the insertion derives
  // them.
  m.records[e].kind = kKindMainExtended;
  m.records[e].entry.active = 1;
  EXPECT_EQ(Cell(e, 1), u"Extended (A)");
  // Narrow with ten units: the text is cut to fit ".(A)"; with room it follows.
  EXPECT_EQ(Cell(e, 1, true, 10), u"Extend.(A)");
  EXPECT_EQ(Cell(e, 1, true, 20), u"Extended(A) ");
  EXPECT_EQ(Cell(e, 2), u"(05)");
}

TEST_F(RowText, FixedRowLayout) {
  const int32_t p = PartInsertTableEntry(m, 0, 0, 0, 0x07, kFsRaw, 2048, 4096);
  m.records[p].entry.startError = 1;
  char16_t out[512];
  const int n = PartFormatRow(m, nullptr, p, true, 511, out);
  // The columns with their separators add up: 33 + 15 + 15 + 10 + 17 + 19 + 17 = 126.
  ASSERT_EQ(n, 126);
  const std::u16string row(out, size_t(n));
  EXPECT_EQ(row.substr(33, 7), u"Primary");
  EXPECT_EQ(row.substr(71, 2), u" [");
  // The marks start at 33 + 15 + 15 + 10 = 73. Each takes a prefix and a letter, so the E without
  // an error is " E" and the four blank marks fill eight units.
  EXPECT_EQ(row.substr(73, 10), u" E        ");
  EXPECT_EQ(row.substr(83, 7), u"] LBA: ");
  EXPECT_EQ(row[90], u'!');  // the start error
  EXPECT_EQ(row.substr(106, 3), u" - ");
  // A row never runs past its maximum.
  for (int max : {20, 40, 80}) EXPECT_LE(PartFormatRow(m, nullptr, p, false, max, out), max);
  // One unit below the reserve of 32, so not even the first column is started.
  EXPECT_EQ(PartFormatRow(m, nullptr, p, true, 31, out), 0);
}

TEST_F(RowText, MarksAndStatesOfTables) {
  const int32_t gpt = PartInsertEntry(m, 0, -1, false, 0, kTypeGptHeaderRow, kFsRaw, 512, 0);
  PartitionRecord& g = m.records[gpt];
  // An invalid header with a valid copy: the x replaces the T, while the copy keeps its C and its
  // good state.
  g.table.tableState = kCopyInvalid;
  g.table.copyState = kCopyValid;
  char16_t marks[6];
  PartIndicatorMarks(m, nullptr, g, marks);
  EXPECT_EQ(std::u16string(marks), u"ExC  ");
  uint8_t states[6];
  PartIndicatorStates(m, nullptr, gpt, g, states);
  EXPECT_EQ(states[1], kIndicatorError);
  EXPECT_EQ(states[2], kIndicatorGood);
}

TEST(RecordAt, ListedPartitionWinsOverAFoundVolume) {
  test::MemoryDisk disk(std::vector<uint8_t>(512 * 100000));
  PartitionList* list = PartListCreate(disk);
  PartitionModel& m = list->model;
  PartCreateRoot(m, true);
  const int32_t p = PartInsertTableEntry(m, 0, 0, 0, 0x07, kFsRaw, 2048, 4096);
  VolumeMatch v;
  v.fsType = kExt;  // does not fit the NTFS partition: a record of its own
  v.start = 2048 * 512;
  v.size = 1000 * 512;
  ASSERT_EQ(PartAddFound(m, kKindOther, v, -1, false), p + 1);
  // Both records start here and any size will do, so the listed one is returned as soon as it is
  // reached.
  EXPECT_EQ(PartRecordAt(disk, 2048 * 512, -1), p);
  // The exact size rules out the partition with its 4096 sectors and leaves the found volume.
  EXPECT_EQ(PartRecordAt(disk, 2048 * 512, 1000 * 512), p + 1);
  EXPECT_EQ(PartRecordAt(disk, 77, -1), -1);
}

TEST(UsedEnd, NotWhilePendingChanges) {
  test::MemoryDisk disk(std::vector<uint8_t>(512 * 100000));
  disk.Descriptor().isPhysicalDevice = 1;  // images keep 0
  PartitionList* list = PartListCreate(disk);
  PartitionModel& m = list->model;
  PartCreateRoot(m, true);
  PartInsertTableEntry(m, 0, 0, 0, 0x07, kFsRaw, 2048, 4096);
  disk.pending = true;
  PartComputeUsedEnd(*list);
  // The early return leaves the flag unset, so the next call can still compute the end.
  EXPECT_FALSE(m.usedEndKnown);
  disk.pending = false;
  PartComputeUsedEnd(*list);
  EXPECT_TRUE(m.usedEndKnown);
  // No smaller volume is known inside the partition, so its whole size counts: 6144 sectors, or
  // 3145728 bytes.
  EXPECT_EQ(m.usedEnd, (2048 + 4096) * 512);
}

TEST(PartitionsFile, Utf16RowsWithoutByteOrderMark) {
  test::InstallPartitionMessages();
  DosTestMachine dos;
  test::MemoryDisk disk(test::LoadXzFixture("local/mbr-disk.img.xz"));
  PartitionList* list = DevEnsurePartList(disk);
  uint8_t abort = 0;
  PartListRebuild(*list, false, abort);
  PartitionModel& m = list->model;

  // Without rows the file is still created, but stays empty.
  m.rows.clear();
  ASSERT_EQ(PartWriteRowsText(m, u"T:\\empty.txt"), RowsFileResult::kWritten);
  EXPECT_EQ(std::filesystem::file_size(dos.folder() / "empty.txt"), 0u);

  PartBuildDisplayRows(m);
  ASSERT_EQ(PartWriteRowsText(m, u"T:\\partitions.txt"), RowsFileResult::kWritten);
  std::ifstream in(dos.folder() / "partitions.txt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each row is 126 units plus CR and LF, so 128 units of two bytes.
  ASSERT_EQ(bytes.size(), m.rows.size() * 128 * 2);
  EXPECT_NE(uint8_t(bytes[0]), 0xFF);  // no byte-order mark
  EXPECT_EQ(bytes.substr(126 * 2, 4), std::string("\r\0\n\0", 4));
  std::u16string second;
  // Puts the little-endian units of the second row together; the first row, taking bytes 0 to 255,
  // is skipped.
  for (size_t i = 128 * 2; i < 128 * 4; i += 2) second += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
  EXPECT_EQ(second.substr(33, 7), u"Primary");
  EXPECT_EQ(PartWriteRowsText(m, u"Q:\\nowhere\\partitions.txt"), RowsFileResult::kCreateFailed);
  SetMessageTextCallback(nullptr);
}

}  // namespace
}  // namespace zova

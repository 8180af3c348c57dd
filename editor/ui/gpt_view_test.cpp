/*
 * Opens the partition view on three disk images and compares the drawn rows, their colours and the
 * requests it sends with known values. A test calls ShowDevice for a mode and a sector, reads the
 * screen through Rows and looks values up by label with ValueOf and Find. Colours are compared by
 * foreground alone, against the view's own colour table. Tests that change bytes or follow links
 * press keys, then check the shown sector or the captured request.
 */
#include "editor/ui/gpt_view.h"

#include <gtest/gtest.h>

#include "base/crc.h"
#include "base/endian.h"
#include "device/write_paths.h"
#include "editor/editor_state.h"
#include "editor/ui/structure_view_test_support.h"

namespace zova {
namespace {

// Labels fill the cells before this column; a row that ValueOf matches must reach at least this
// far, as substr throws past the end.
constexpr int kValueColumn = 18;
constexpr int64_t kGptDiskSectors = 65536;

class PartitionViewTest : public test::StructureViewTest {
 protected:
  using StructureViewTest::StructureViewTest;
  // The label must begin the row: rfind with position 0 tests the prefix only. The search starts
  // at row from, which lets a caller skip an earlier block with the same label. Trailing blanks
  // are cut, and an all-blank value gives an empty string because npos + 1 wraps to 0. A missing
  // label returns a text naming it, so the failed comparison shows which one.
  std::string ValueOf(const std::vector<std::string>& rows, const std::string& label, int from = 0) {
    for (size_t y = size_t(from); y < rows.size(); ++y) {
      if (rows[y].rfind(label, 0) != 0) continue;
      std::string v = rows[y].substr(kValueColumn);
      return v.substr(0, v.find_last_not_of(' ') + 1);
    }
    return "(no " + label + ")";
  }
  uint8_t ForegroundAt(int x, int y) { return Attr(x, y) & 0x0F; }
  uint8_t Colour(int index) { return EditorColors()[index] & 0x0F; }
  GptView* view = nullptr;
};

class GptDiskTest : public PartitionViewTest {
 protected:
  GptDiskTest() : PartitionViewTest("local/gpt-disk.img.xz") {}
};
class ZeroedHeaderTest : public PartitionViewTest {
 protected:
  ZeroedHeaderTest() : PartitionViewTest("local/gpt-disk-primary-header-zeroed.img.xz") {}
};
class MbrDiskTest : public PartitionViewTest {
 protected:
  MbrDiskTest() : PartitionViewTest("local/mbr-disk.img.xz") {}
};

// The values sgdisk lists for the image.
TEST_F(GptDiskTest, TheHeaderAndItsEntriesShowWhatSgdiskLists) {
  view = static_cast<GptView*>(ShowDevice(kGptModeDisk, 1));
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(ValueOf(rows, "GPT Signature"), "EFI PART\" (\"EFI PART\")");
  EXPECT_EQ(ValueOf(rows, "Backup LBA"), "65535");
  // The entry array takes 128 x 128 / 512 = 32 sectors: LBA 2 to 33 at the front, so usable space
  // starts at 34, and 65503 to 65534 at the back, so it ends at 65502.
  EXPECT_EQ(ValueOf(rows, "First Use LBA"), "34");
  EXPECT_EQ(ValueOf(rows, "Last Use LBA"), "65502");
  EXPECT_EQ(ValueOf(rows, "Disk GUID"), "6A5E0000-0000-4000-8000-000000000000");
  EXPECT_EQ(ValueOf(rows, "Start Entry LBA"), "2");
  EXPECT_EQ(ValueOf(rows, "Entries Number"), "128");
  const int crcRow = Find(rows, "Header CRC32");
  const int entriesCrcRow = Find(rows, "Entries CRC32");
  ASSERT_GT(crcRow, 0);
  ASSERT_GT(entriesCrcRow, 0);
  // The row holds the stored CRC at column 18 and the computed one at column 38; on the entries
  // row the second starts at 37.
  EXPECT_EQ(rows[size_t(crcRow)].substr(18, 8), rows[size_t(crcRow)].substr(38, 8)) << "stored and computed agree";
  EXPECT_EQ(rows[size_t(entriesCrcRow)].substr(18, 8), rows[size_t(entriesCrcRow)].substr(37, 8));
  EXPECT_NE(view->entriesCrc, 0u);
  EXPECT_NE(ForegroundAt(kValueColumn, crcRow), Colour(8));
  EXPECT_NE(ForegroundAt(kValueColumn, entriesCrcRow), Colour(8));

  const int entries = Find(rows, " LBA:2 ");
  ASSERT_GT(entries, 0);
  EXPECT_EQ(ValueOf(rows, "Type GUID", entries), "C12A7328-F81F-11D2-BA4B-00A0C93EC93B");
  EXPECT_EQ(ValueOf(rows, "Uniq. GUID", entries), "6A5E0000-0000-4000-8000-000000000001");
  EXPECT_EQ(ValueOf(rows, "First LBA", entries), "2048");
  EXPECT_EQ(ValueOf(rows, "Last LBA", entries), "18431");
  EXPECT_EQ(ValueOf(rows, "Label", entries).substr(0, 20), "EFI system partition");

  view = static_cast<GptView*>(ShowDevice(kGptModeDisk, 2));
  rows = Rows();
  EXPECT_EQ(ValueOf(rows, "Label", Find(rows, "EBD0A0A2")), "Basic data......................");
  const int unused = Find(rows, "00000000-0000-0000-0000-000000000000");
  ASSERT_GT(unused, 0);
  EXPECT_EQ(ForegroundAt(kValueColumn, unused), Colour(10)) << "an unused entry is dimmed";
  // Four 128-byte entries fit a 512-byte sector and take seven rows each, 4 x 7 = 28, so rows 0
  // and 7 are the captions of the first two.
  EXPECT_EQ(view->RowCount(view->currentBlock), 28);
  EXPECT_FALSE(view->IsRowSelectable(7)) << "the caption of an entry";
}

TEST_F(GptDiskTest, TheGreyPlusKeyStoresTheComputedCrcs) {
  const uint8_t bad[4] = {1, 2, 3, 4};
  // Offset 16 of the header sector holds its own CRC and offset 88 that of the entry array; read
  // as little-endian, the four bytes show as 04030201h.
  ASSERT_EQ(DevWriteDirect(device(), bad, 4, kIoNone, 512 + 16), kDevOk);
  ASSERT_EQ(DevWriteDirect(device(), bad, 4, kIoNone, 512 + 88), kDevOk);
  view = static_cast<GptView*>(ShowDevice(kGptModeDisk, 1));
  std::vector<std::string> rows = Rows();
  const int crcRow = Find(rows, "Header CRC32");
  const int entriesCrcRow = Find(rows, "Entries CRC32");
  EXPECT_EQ(ValueOf(rows, "Header CRC32"), "04030201h           " + rows[size_t(crcRow)].substr(38, 8));
  EXPECT_EQ(ForegroundAt(kValueColumn, crcRow), Colour(8));
  EXPECT_EQ(ForegroundAt(kValueColumn, entriesCrcRow), Colour(8));

  // The entries CRC first: it is part of what the header CRC covers.
  for (int i = 0; i < 13; ++i) screen.Key(kKeyDown);
  ASSERT_EQ(view->cursorRow, 13);
  // The '=' key stores one field and the grey plus the other, so both keys are covered.
  screen.Key(0x0D00, '=');
  for (int i = 0; i < 10; ++i) screen.Key(kKeyUp);
  ASSERT_EQ(view->cursorRow, 3);
  screen.Key(0x4E00);
  const std::vector<uint8_t> header = Shown(512, 512);
  // The header CRC is computed with its own field set to zero, so the copy is cleared at offset 16
  // before the comparison.
  std::vector<uint8_t> zeroed = header;
  StoreLe32(zeroed.data() + 16, 0);
  EXPECT_EQ(LoadLe32(header.data() + 16), Crc32(zeroed.data(), 92)) << "a pending change, over 92 bytes";
  EXPECT_EQ(LoadLe32(header.data() + 88), view->entriesCrc);
  EXPECT_NE(LoadLe32(header.data() + 88), 0x04030201u);
}

TEST_F(GptDiskTest, EnterFollowsTheHeadersAndTheEntriesLinks) {
  view = static_cast<GptView*>(ShowDevice(kGptModeDisk, 1));
  test::SentRequests sent(&app);
  for (int i = 0; i < 6; ++i) screen.Key(kKeyDown);  // Backup LBA
  EXPECT_EQ(view->StatusHint(), 1860u | 0x100000u);
  screen.Key(kKeyEnter);
  ASSERT_EQ(sent.commands.size(), 1u);
  EXPECT_EQ(sent.sectors.cursorLba, kGptDiskSectors - 1);
  EXPECT_EQ(sent.sectors.displacement, 32);
  EXPECT_EQ(sent.sectors.viewMode, kGptModeDisk);
  EXPECT_EQ(sent.sectors.device, &device());

  screen.Key(kKeyDown);  // First Use LBA: no link
  EXPECT_EQ(view->StatusHint(), 0u);
  screen.Key(kKeyEnter);
  // Still one: Enter on a field without a link sends nothing. The list keeps growing through the
  // test, so the next request makes it two.
  EXPECT_EQ(sent.commands.size(), 1u);

  view = static_cast<GptView*>(ShowDevice(kGptModeDisk, 2));
  for (int i = 0; i < 2; ++i) screen.Key(kKeyDown);  // from Type GUID to the first entry's First LBA
  ASSERT_EQ(view->cursorRow, 3);
  screen.Key(kKeyEnter);
  ASSERT_EQ(sent.commands.size(), 2u);
  EXPECT_EQ(sent.sectors.cursorLba, 2048);
  EXPECT_NE(sent.sectors.viewMode, 0) << "the boot record's view, or the raw view";
}

TEST_F(ZeroedHeaderTest, TheZeroedPrimaryIsMarkedAndTheBackupAtTheLastLbaIsValid) {
  view = static_cast<GptView*>(ShowDevice(kGptModeDisk, 1));
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(view->LayoutOf(view->currentBlock), GptLayoutKind::kHeader) << "LBA 1 is the header's place";
  int crcRow = Find(rows, "Header CRC32");
  ASSERT_GT(crcRow, 0);
  EXPECT_EQ(ValueOf(rows, "Header CRC32").substr(0, 9), "00000000h");
  EXPECT_EQ(ForegroundAt(kValueColumn, crcRow), Colour(8));

  view = static_cast<GptView*>(ShowDevice(kGptModeCopy, kGptDiskSectors - 1));
  rows = Rows();
  const int header = Find(rows, " LBA:65535 ");
  ASSERT_GE(header, 0);
  ASSERT_EQ(view->LayoutOf(view->currentBlock), GptLayoutKind::kHeader);
  EXPECT_EQ(ValueOf(rows, "GPT Signature", header), "EFI PART\" (\"EFI PART\")");
  EXPECT_EQ(ValueOf(rows, "Current LBA", header), "65535");
  EXPECT_EQ(ValueOf(rows, "Start Entry LBA", header), "65503");
  crcRow = Find(rows, "Header CRC32");
  EXPECT_NE(ForegroundAt(kValueColumn, crcRow), Colour(8));
  const int entriesCrcRow = Find(rows, "Entries CRC32");
  EXPECT_NE(view->entriesCrc, 0u);
  EXPECT_NE(ForegroundAt(kValueColumn, entriesCrcRow), Colour(8)) << "the backup array read from the device";
}

TEST_F(MbrDiskTest, ThePrimaryTableShowsWhatMmlsLists) {
  view = static_cast<GptView*>(ShowDevice(kGptModeMbr, 0));
  const std::vector<std::string> rows = Rows();
  // 16384 sectors of 512 bytes are 8388608 bytes, shown as 8.39 MB in decimal units. The CHS
  // values agree with the LBAs at 255 heads and 63 sectors: 0/32/33 is 32 x 63 + 32 = 2048, and
  // 1/37/36 is 18431, the partition's last sector.
  EXPECT_EQ(rows[4].substr(0, 79), "80h :   0  32 33 :06h:   1  37 36 : FAT16    :      2048:     16384:  8.39 MB  ");
  EXPECT_EQ(rows[5].substr(35, 32), " ExtFS    :     18432:     16384");
  EXPECT_EQ(rows[6].substr(35, 32), " DOSEXT   :     34816:     63488");
  EXPECT_EQ(rows[8].substr(0, 28), "MBR signature (0xAA55):AA55h");
  for (int y = 4; y <= 6; ++y) {
    EXPECT_NE(ForegroundAt(50, y), Colour(8)) << y;
    EXPECT_NE(ForegroundAt(1, y), Colour(8)) << y;
  }
  EXPECT_EQ(ForegroundAt(50, 7), Colour(10)) << "the unused slot is dimmed";
}

TEST_F(MbrDiskTest, EnterWalksTheExtendedChain) {
  test::SentRequests sent(&app);
  view = static_cast<GptView*>(ShowDevice(kGptModeMbr, 0));
  // View row 5 is the line read as rows[6] in the test above, as its start 34816 shows: the screen
  // has one more line on top.
  EditorViewSetPosition(view, nullptr, 5, 0, 0, MoveMode::kNoScroll);  // the extended entry
  screen.Key(kKeyEnter);
  ASSERT_EQ(sent.commands.size(), 1u);
  EXPECT_EQ(sent.sectors.cursorLba, 34816);
  EXPECT_EQ(sent.sectors.viewMode, kGptModeMbr);

  view = static_cast<GptView*>(ShowDevice(kGptModeMbr, 34816));
  const std::vector<std::string> rows = Rows();
  // The longest type name takes the blank before it and keeps the separator.
  EXPECT_EQ(rows[4].substr(34, 33), ":NTFS/exFAT:      2048:     16384") << rows[4];
  EditorViewSetPosition(view, nullptr, 4, 34816, 0, MoveMode::kNoScroll);  // the next EBR
  screen.Key(kKeyEnter);
  ASSERT_EQ(sent.commands.size(), 2u);
  // The next EBR lies 18432 sectors on, right behind the 2048 + 16384 sectors of the first logical
  // partition: 34816 + 18432 = 53248.
  EXPECT_EQ(sent.sectors.cursorLba, 53248) << "relative to the primary extended entry";
  EXPECT_EQ(sent.sectors.viewMode, kGptModeMbr);
}

}  // namespace
}  // namespace zova

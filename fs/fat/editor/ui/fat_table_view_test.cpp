/*
 * Checks the FAT table view on FAT16 and FAT12 images, and the marks and the layout with plain
 * numbers. The image tests compare what the view decodes, draws or writes with the bytes of the
 * table itself. The key presses in the FAT16 test build on one another, since a written entry
 * moves the cursor to the next one.
 */
#include "fs/fat/editor/ui/fat_table_view.h"

#include <gtest/gtest.h>

#include <string>

#include "base/endian.h"
#include "editor/ui/structure_view_test_support.h"
#include "fs/fat/editor/ui/fat_editor_ui.h"

namespace zova {
namespace {

class FatTableViewTest : public test::StructureViewTest {
 protected:
  explicit FatTableViewTest(const std::string& fixture) : StructureViewTest(fixture) { InstallFatEditorUi(); }
  // The value cells of a row, split at blanks.
  static std::vector<std::string> Cells(const std::string& row) {
    // Blanks are dropped, so an index into the result is a field number only while the cells
    // before it all show something.
    std::vector<std::string> out;
    std::string cell;
    for (char c : row) {
      if (c == ' ') {
        if (!cell.empty()) out.push_back(cell);
        cell.clear();
      } else {
        cell += c;
      }
    }
    // The last cell may have no blank behind it and is added here.
    if (!cell.empty()) out.push_back(cell);
    return out;
  }
  FatTableView* view = nullptr;
};

class Fat16TableTest : public FatTableViewTest {
 protected:
  Fat16TableTest() : FatTableViewTest("local/fat16.img.xz") {}
};
class Fat12TableTest : public FatTableViewTest {
 protected:
  Fat12TableTest() : FatTableViewTest("local/fat12.img.xz") {}
};

// fsstat: FAT 0 at sectors 2 - 33.
TEST_F(Fat16TableTest, ChainsShowAsMarksAndTheKeysWriteValues) {
  // Mode 15 is the FAT16 table, mode 14 in the next test the FAT12 one. The cast relies on these
  // numbers.
  view = static_cast<FatTableView*>(ShowRange(15, 2, 32, 0));
  std::vector<std::string> rows = Rows();
  const std::vector<std::string> first = Cells(rows[1]);
  ASSERT_GE(first.size(), 4u);
  // 65528 is FFF8h.
  EXPECT_EQ(first[0], "65528") << "the cursor's entry is a plain number";
  EXPECT_EQ(first[1], "[E]");
  EXPECT_EQ(first[2], "[=]") << "entry 2 links to 3";
  const std::vector<uint8_t> fat = Shown(2 * 512, 8);
  EXPECT_EQ(LoadLe16(fat.data() + 4), 3) << "what the image holds";
  EXPECT_EQ(view->currentCluster, 0);
  EXPECT_EQ(view->UnitsInBlock(view->currentBlock), 256);

  EditorViewSetEditMode(view, nullptr, true);
  EditorViewSetPosition(view, nullptr, 0, 0, 2, MoveMode::kNoScroll);
  EXPECT_EQ(view->currentCluster, 2);
  screen.Key(0x1200, 'e');  // E: end of chain
  EXPECT_EQ(LoadLe16(Shown(2 * 512 + 4, 2).data()), 0xFFFF);
  EXPECT_EQ(view->cursorField, 3) << "on to the next entry";
  // No cursor move is needed in between: E left the cursor on entry 3, so "=" writes 3 + 1 = 4 and
  // B then goes to entry 4, at byte 8 of the table.
  screen.Key(0x0D00, '=');  // entry 3 links to 4
  EXPECT_EQ(LoadLe16(Shown(2 * 512 + 6, 2).data()), 4);
  screen.Key(0x3000, 'b');
  EXPECT_EQ(LoadLe16(Shown(2 * 512 + 8, 2).data()), 0xFFF7);
  // The cursor now stands on entry 5, so the three entries written show as marks again and not as
  // numbers.
  rows = Rows();
  EXPECT_EQ(Cells(rows[1])[2], "[E]");
  EXPECT_EQ(Cells(rows[1])[3], "[=]");
  EXPECT_EQ(Cells(rows[1])[4], "[B]");
}

// fsstat: FAT 0 at sectors 1 - 9; 12-bit entries cross the sector ends.
TEST_F(Fat12TableTest, TwelveBitEntriesAcrossSectorEndsFollowThePhase) {
  view = static_cast<FatTableView*>(ShowRange(14, 1, 9, 0));
  const std::vector<uint8_t> fat = Shown(512, 9 * 512);
  auto entry = [&](int64_t n) {
    // A second decoder that reads the table as one run and knows nothing of blocks. Entry 341
    // starts at byte 341 * 3 / 2 = 511, so its word takes the first byte of the next sector; being
    // odd, it uses the upper 12 bits.
    const uint16_t word = LoadLe16(fat.data() + n * 3 / 2);
    return (n & 1) ? word >> 4 : word & 0xFFF;
  };
  uint32_t v = 0;
  const int64_t s = 512;
  // Three blocks cover each way a sector can start within an entry pair, as 3 * 512 bytes hold
  // exactly 1024 entries.
  for (int64_t block = 0; block < 3; ++block) {
    EditorBlock b;
    b.number = block;
    b.length = uint32_t(view->BlockLength(ReadOptions{}, block));
    std::vector<uint8_t> data(b.length);
    // Copies the extra byte of a straddling entry too, but no more than the table still has.
    std::memcpy(data.data(), fat.data() + block * s, std::min<size_t>(b.length, fat.size() - size_t(block * s)));
    const int64_t firstCluster = FatFirstEntryOfBlock(FatWidth::k12, block, s);
    const int64_t n = FatEntriesInBlock(FatWidth::k12, b.length, block);
    for (int64_t i = 0; i < n; ++i) {
      ASSERT_TRUE(FatEntryRead(FatWidth::k12, data.data(), b.length, i, block, s, v)) << block << ":" << i;
      ASSERT_EQ(v, entry(firstCluster + i)) << "block " << block << " entry " << i;
    }
    // No entry may be lost or counted twice where two blocks meet.
    EXPECT_EQ(firstCluster + n, FatFirstEntryOfBlock(FatWidth::k12, block + 1, s)) << "blocks follow each other";
  }
  EXPECT_EQ(view->BlockLength(ReadOptions{}, 0), 513) << "the straddling entry's byte";
  EXPECT_EQ(view->BlockLength(ReadOptions{}, 2), 512);

  view->HandleCommand(kCmdFatWidth, 0);
  EXPECT_EQ(view->viewMode, 15);
  EXPECT_EQ(view->currentBlock.length, 512u) << "read again without the straddling byte";
  EXPECT_EQ(view->UnitsInBlock(view->currentBlock), 256);
  EXPECT_EQ(view->positionRef->viewMode, 15);
  // The widths go round in a circle, so two more commands lead from FAT16 through FAT32 back to
  // FAT12.
  view->HandleCommand(kCmdFatWidth, 0);
  view->HandleCommand(kCmdFatWidth, 0);
  EXPECT_EQ(view->viewMode, 14);
  EXPECT_EQ(view->cellsPerRow % 2, 0) << "FAT12 rows hold whole entry pairs";
}

TEST(FatValueMarkTest, MarksOfSpecialValuesLinksAndTopNibbles) {
  struct Case {
    FatWidth w;
    uint32_t v;
    int64_t cluster;
    bool exfat;
    std::u16string shown;
  };
  // A value one above its own cluster is a link to the next, so 6 at cluster 5 has a mark and 7
  // has none. In FAT32 the top four bits are split off first: F0000003h at cluster 2 gives F and a
  // link to 3. With exFAT, 0FFFFFF8h is an ordinary number.
  const Case cases[] = {
      {FatWidth::k16, 0xFFFF, 5, false, u"[E]"},
      {FatWidth::k16, 6, 5, false, u"[=]"},
      {FatWidth::k16, 7, 5, false, u""},
      {FatWidth::k12, 0xFF7, 5, false, u"[B]"},
      {FatWidth::k12, 0xFF0, 5, false, u"[R]"},
      {FatWidth::k32, 0xF0000003, 2, false, u"F:[=]"},
      {FatWidth::k32, 0x10000005, 9, false, u"1:5"},
      {FatWidth::k32, 0x0FFFFFF8, 9, false, u"[E]"},
      {FatWidth::k32, 0x0FFFFFF8, 9, true, u""},
      {FatWidth::k32, 0xFFFFFFFF, 9, true, u"[E]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FatValueMark(c.w, c.v, c.cluster, c.exfat), c.shown) << std::hex << c.v;
}

TEST(FatTableLayoutTest, RowsAreFilledEvenly) {
  const FatRowLayout wide = FatTableLayout(FatWidth::k16, 79, 256);
  EXPECT_EQ(wide.perRow, 11);
  EXPECT_EQ(FatTableLayout(FatWidth::k12, 79, 342).perRow % 2, 0);
  // Even a window hardly wider than one 10-digit value must get one cell per row.
  EXPECT_EQ(FatTableLayout(FatWidth::k32, 12, 128).perRow, 1);
  // A 512-byte block holds 256 FAT16 entries, so block 200 starts at cluster 51200. Block 256
  // would start at 65536, which 16 bits cannot number.
  EXPECT_EQ(FatTableCurrentCluster(FatWidth::k16, 200, 0, 512), 200 * 256);
  EXPECT_EQ(FatTableCurrentCluster(FatWidth::k16, 256, 0, 512), -1) << "past cluster 0xFFFF";
}

}  // namespace
}  // namespace zova

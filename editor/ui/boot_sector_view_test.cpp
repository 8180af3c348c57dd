/*
 * Draws the boot-sector view over FAT16, FAT32 and NTFS images and compares the text and colour of
 * its screen rows with expected values. A test opens a sector in one mode through ShowDevice,
 * takes the rows as strings and finds a value by the label in its row. The strings are a snapshot,
 * so they are taken again after scrolling, changing the layout or writing to the device. Writes go
 * to the device and not through the view, which has to reload its block before the rows can
 * change.
 */
#include "editor/ui/boot_sector_view.h"

#include <gtest/gtest.h>

#include "device/write_paths.h"
#include "editor/boot_fields.h"
#include "editor/editor_state.h"
#include "editor/ui/structure_view_test_support.h"

namespace zova {
namespace {

// Used both as an index into a row's string and as the screen column whose colour is tested, so
// the row strings must start at screen column 0.
constexpr int kValueColumn = 18;

class BootViewTest : public test::StructureViewTest {
 protected:
  using StructureViewTest::StructureViewTest;
  // The value text of the row labelled label, up to the end of the row.
  std::string ValueOf(const std::vector<std::string>& rows, const std::string& label) {
    const int y = Find(rows, label);
    if (y < 0) return "(no " + label + ")";
    std::string v = rows[size_t(y)].substr(kValueColumn);
    // For a row with no value the search gives npos, npos + 1 wraps to 0, and the result is an
    // empty string.
    return v.substr(0, v.find_last_not_of(' ') + 1);
  }
  // The row is found in the snapshot but its colour is read from the live screen, so rows must
  // come from the current screen. A label that is absent gives false, like an unmarked value.
  bool Marked(const std::vector<std::string>& rows, const std::string& label) {
    const int y = Find(rows, label);
    return y >= 0 && Attr(kValueColumn, y) == EditorForegroundOf(view, Attr(kValueColumn, y), 8);
  }
  std::u16string Title() {
    char16_t t[64] = {};
    view->TitleText(t, 64);
    return t;
  }
  EditorView* view = nullptr;
};

class Fat16BootTest : public BootViewTest {
 protected:
  Fat16BootTest() : BootViewTest("local/fat16.img.xz") {}
};
class Fat32BootTest : public BootViewTest {
 protected:
  Fat32BootTest() : BootViewTest("local/fat32.img.xz") {}
};
class NtfsBootTest : public BootViewTest {
 protected:
  NtfsBootTest() : BootViewTest("local/ntfs.img.xz") {}
};

// The values fsstat lists for the image, none of them marked.
TEST_F(Fat16BootTest, TheFatLayoutShowsTheParameterBlock) {
  view = ShowDevice(kBootModeFat, 0);
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(Title(), u"FAT Boot");
  EXPECT_EQ(ValueOf(rows, "OEM identifier"), "mkfs.fat\"");
  EXPECT_EQ(ValueOf(rows, "Reserved Sectors"), "2") << "Reserved: 0 - 1";
  EXPECT_EQ(ValueOf(rows, "Sectors per FAT"), "32") << "FAT 0: 2 - 33";
  EXPECT_EQ(ValueOf(rows, "Root Dir Entries"), "512") << "Root Directory: 66 - 97";
  EXPECT_EQ(ValueOf(rows, "Serial Number"), "16ABCDEFh");
  EXPECT_EQ(ValueOf(rows, "Volume Name"), "FAT16VOL   \"");
  EXPECT_EQ(ValueOf(rows, "File System Type"), "FAT16   \"");
  EXPECT_EQ(ValueOf(rows, "Boot Sign (0xAA55)"), "AA55h");
  for (const char* label : {"Bytes per Sector", "Number of FATs", "Ext. Sign.", "Boot Sign"})
    EXPECT_FALSE(Marked(rows, label)) << label;
  EXPECT_EQ(view->StatusHint(), 1847u | 0x4000000u);
}

TEST_F(Fat16BootTest, ABrokenRuleIsMarkedAndTheValueStillShown) {
  view = ShowDevice(kBootModeFat, 0);
  const uint8_t zero[2] = {};
  // 0x1FE is the signature in the last two bytes of the 512-byte sector, 0x10 the FAT count. The
  // sectors-per-FAT field stays untouched, which shows that marks are set row by row.
  ASSERT_EQ(DevWriteDirect(device(), zero, 2, kIoNone, 0x1FE), kDevOk);
  ASSERT_EQ(DevWriteDirect(device(), zero, 1, kIoNone, 0x10), kDevOk);
  ASSERT_TRUE(EditorViewReloadBlock(view, kReadReread));
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(ValueOf(rows, "Boot Sign (0xAA55)"), "0000h");
  EXPECT_TRUE(Marked(rows, "Boot Sign (0xAA55)"));
  EXPECT_TRUE(Marked(rows, "Number of FATs"));
  EXPECT_FALSE(Marked(rows, "Sectors per FAT"));
}

TEST_F(Fat32BootTest, TheFat32LayoutAndTheCycleThroughTheLayouts) {
  view = ShowDevice(kBootModeFat32, 0);
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(Title(), u"FAT32 Boot");
  EXPECT_EQ(ValueOf(rows, "Big Sects per FAT"), "567") << "FAT 0: 32 - 598";
  EXPECT_EQ(ValueOf(rows, "Root Cluster"), "2");
  EXPECT_EQ(ValueOf(rows, "Total Sectors"), "0") << "the 16-bit count";
  for (const char* label : {"Root Dir Entries", "Sectors per FAT", "Root Cluster"})
    EXPECT_FALSE(Marked(rows, label)) << label;
  for (int i = 0; i < 28; ++i) screen.Key(kKeyDown);  // the rows below the screen
  rows = Rows();
  EXPECT_EQ(ValueOf(rows, "FS Info Sector"), "1");
  EXPECT_EQ(ValueOf(rows, "Backup Boot Sect"), "6");
  EXPECT_EQ(ValueOf(rows, "Serial Number"), "32ABCDEFh");
  EXPECT_EQ(ValueOf(rows, "Volume Name"), "FAT32VOL   \"");
  EXPECT_EQ(ValueOf(rows, "Boot Sign (0xAA55)"), "AA55h");
  EXPECT_FALSE(Marked(rows, "Ext. Sign."));

  view->HandleCommand(kCmdBootLayout, 0);
  EXPECT_EQ(Title(), u"FAT32 Boot (Copy)");
  EXPECT_EQ(view->positionRef->viewMode, kBootModeFat32Copy) << "the mode is saved with the position";
  // The array is in cycle order: after the FAT32 copy come the two NTFS layouts, then the cycle
  // wraps to FAT.
  for (int32_t mode : {kBootModeNtfs, kBootModeNtfsCopy, kBootModeFat}) {
    view->HandleCommand(kCmdBootLayout, 0);
    EXPECT_EQ(view->viewMode, mode);
  }
  // The FAT12/16 rows over a FAT32 sector: 0x26 is inside the FAT size.
  rows = Rows();
  // 567 is 0x237, stored as 37 02 00 00 from offset 0x24, so byte 0x26 reads 00 where the FAT12/16
  // layout expects 0x29.
  EXPECT_EQ(ValueOf(rows, "Ext. Sign. (0x29)"), "00h");
  EXPECT_TRUE(Marked(rows, "Ext. Sign. (0x29)"));
}

TEST_F(Fat32BootTest, TheBackupCopyAtSectorSixShowsTheSameParameters) {
  view = ShowDevice(kBootModeFat32Copy, 6);
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(ValueOf(rows, "Big Sects per FAT"), "567");
  EXPECT_EQ(ValueOf(rows, "Root Cluster"), "2");
}

TEST_F(NtfsBootTest, TheNtfsLayoutShowsRecordSizesAndTheSerialNumber) {
  view = ShowDevice(kBootModeNtfs, 0);
  const std::vector<std::string> rows = Rows();
  EXPECT_EQ(Title(), u"NTFS Boot");
  EXPECT_EQ(ValueOf(rows, "OEM identifier"), "NTFS    \"");
  EXPECT_EQ(ValueOf(rows, "Sectors per Clust"), "8") << "Cluster Size: 4096";
  EXPECT_EQ(ValueOf(rows, "MFT Cluster"), "4");
  EXPECT_EQ(ValueOf(rows, "MFT Mirr Cluster"), "1023");
  // 246 is 0xF6, which as a signed byte is -10 and means 2^10 = 1024 bytes; a positive value
  // counts clusters, so 1 gives 4096.
  EXPECT_EQ(ValueOf(rows, "Clusters per FILE"), "246                 (1024 bytes)");
  EXPECT_EQ(ValueOf(rows, "Clusters per INDX"), "1                   (4096 bytes)");
  EXPECT_EQ(ValueOf(rows, "Serial Num (hex)"), "69ABC639-30F19B53h") << "30F19B5369ABC639";
  EXPECT_EQ(ValueOf(rows, "Tot. NTFS Sectors"), "16383") << "Total Sector Range: 0 - 16382";
  for (const char* label : {"Reserved Sectors", "Number of FATs", "(0x00800080)", "Clusters per FILE", "Boot Sign"})
    EXPECT_FALSE(Marked(rows, label)) << label;

  // Little-endian F6 01 is 0x01F6 = 502. The low byte alone would still mean 1024 bytes, so this
  // checks that the byte above it counts too.
  const uint8_t tooBig[2] = {0xF6, 0x01};
  ASSERT_EQ(DevWriteDirect(device(), tooBig, 2, kIoNone, 0x40), kDevOk);
  ASSERT_TRUE(EditorViewReloadBlock(view, kReadReread));
  const std::vector<std::string> changed = Rows();
  EXPECT_EQ(ValueOf(changed, "Clusters per FILE"), "502                 (0 bytes)");
  EXPECT_TRUE(Marked(changed, "Clusters per FILE"));
}

}  // namespace
}  // namespace zova

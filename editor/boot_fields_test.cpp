/*
 * Checks the boot-sector view with tables of cases: record sizes worked out from raw NTFS values,
 * the validity rules of single items, and the mapping of screen rows to rows and items of the
 * built-in table. Rows and items are given as bare indexes, so a row inserted into a layout shifts
 * the expected values in both the rule test and the layout test. The tests keep no state between
 * them.
 */
#include "editor/boot_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace zova {
namespace {

TEST(BootFieldsTest, RecordBytesFollowTheSignedLowByteOrTheClusterCount) {
  // The low byte is taken as signed: 0xF6 is -10 and gives 2^10 bytes. A plain count is multiplied
  // out, so 1 gives 1 * 8 * 512 = 4096. An expected 0 stands for a raw value that yields no size.
  struct Case {
    uint32_t raw;
    uint32_t bytes;
  };
  const Case cases[] = {
      {0xF6, 1024},        // 2^10
      {0xE8, 16777216},    // 2^24, the largest taken
      {0xE7, 0},           // 2^25: too large
      {0x80, 0},           // 2^128
      {0x1F6, 0},          // bits above the low byte
      {1, 4096},           // one cluster of 8 sectors of 512
      {0x7F, 0x7F * 4096}, // the largest count
  };
  for (const Case& c : cases) EXPECT_EQ(BootRecordBytes(c.raw, 512, 8), c.bytes) << std::hex << c.raw;
}

TEST(BootFieldsTest, RulesDependOnTheLayout) {
  // The value is the number after a little-endian load, so the signature bytes 55 AA on disk
  // arrive here as 0xAA55.
  struct Case {
    const char* what;
    int32_t mode;
    int32_t row;
    uint64_t value;
    bool valid;
  };
  const Case cases[] = {
      {"bytes per sector is the device's", kBootModeFat, 1, 512, true},
      {"bytes per sector other than the device's", kBootModeFat, 1, 4096, false},
      {"sectors per cluster 0x81 in NTFS", kBootModeNtfs, 2, 0x81, true},
      {"sectors per cluster 0x81 in FAT", kBootModeFat32, 2, 0x81, false},
      {"sectors per cluster 0", kBootModeNtfs, 2, 0, false},
      {"two FATs", kBootModeFat, 4, 2, true},
      {"no FAT in FAT", kBootModeFat, 4, 0, false},
      {"no FAT in NTFS", kBootModeNtfsCopy, 4, 0, true},
      {"root entries in FAT16", kBootModeFat, 5, 512, true},
      {"root entries in FAT32", kBootModeFat32Copy, 5, 512, false},
      {"FAT32 root cluster 1", kBootModeFat32, 16, 1, false},
      {"FAT32 root cluster 2", kBootModeFat32, 16, 2, true},
      {"FAT32 backup boot sector 6", kBootModeFat32, 18, 6, true},
      {"FAT32 backup boot sector 0", kBootModeFat32, 18, 0, false},
      {"FAT16 extended signature", kBootModeFat, 15, 0x29, true},
      {"FAT16 extended signature read off a FAT32 sector", kBootModeFat, 15, 0, false},
      {"NTFS clusters per FILE 0xF6", kBootModeNtfs, 17, 0xF6, true},
      {"NTFS clusters per FILE 0x1F6", kBootModeNtfs, 17, 0x1F6, false},
      {"NTFS clusters per FILE 3", kBootModeNtfs, 17, 3, false},
      {"NTFS clusters per INDX 1", kBootModeNtfs, 18, 1, true},
      {"NTFS 0x80 marker", kBootModeNtfs, 13, 0x800080, true},
      {"NTFS MFT cluster 0", kBootModeNtfs, 15, 0, false},
      {"NTFS boot signature", kBootModeNtfs, 21, 0xAA55, true},
      {"NTFS boot signature torn", kBootModeNtfs, 21, 0x55AA, false},
  };
  // Item 0 is the value item of each listed row. The device sector size stays at 512, which is why
  // 4096 bytes per sector has to fail.
  for (const Case& c : cases) EXPECT_EQ(BootValueValid(c.mode, c.row, 0, c.value, 512), c.valid) << c.what;
  EXPECT_TRUE(BootValueValid(kBootModeNtfs, 17, 2, 0, 512)) << "the computed byte count is never marked";
}

TEST(BootFieldsTest, LayoutsMapScreenRowsOntoTheTable) {
  EXPECT_EQ(BootRowCount(kBootModeFat), 20);
  EXPECT_EQ(BootRowCount(kBootModeFat32Copy), 29);
  EXPECT_EQ(BootRowCount(kBootModeNtfs), 22);
  EXPECT_EQ(BootRowCount(7), 1);
  EXPECT_EQ(BootFieldCount(7, 0), 0) << "no layout, no items";
  // Rows count from 0, so row 20 is the first one past the 20 rows of the FAT layout, while 28 and
  // 21 below are the last rows of their layouts.
  EXPECT_EQ(BootSectorViewTableRow(kBootModeFat, 20, 0), -1);
  EXPECT_EQ(BootSectorViewTableRow(kBootModeFat32, 28, 0), 35);
  EXPECT_EQ(BootSectorViewTableRow(kBootModeNtfs, 21, 0), 45);

  // The NTFS serial number: two dwords, the label, "-" and "h".
  ASSERT_EQ(BootFieldCount(kBootModeNtfs, 19), 5);
  struct Item {
    int32_t offset;
    int32_t column;
    std::string text;
  };
  // Each dword takes eight hex digits: columns 18 to 25, then "-" at 26, columns 27 to 34, then
  // "h" at 35. The text items carry offset 0.
  const Item items[] = {{0x48, 18, "%08X"}, {0x4C, 27, "%08X"}, {0, 0, "Serial Num (hex)"}, {0, 26, "-"}, {0, 35, "h"}};
  for (int32_t i = 0; i < 5; ++i) {
    EditorField f;
    ASSERT_TRUE(BootSectorViewGetField(kBootModeNtfs, 19, i, f)) << i;
    EXPECT_EQ(f.offset, items[i].offset) << i;
    EXPECT_EQ(f.column, items[i].column) << i;
    EXPECT_EQ(f.typeText, items[i].text) << i;
  }
  EditorField f;
  EXPECT_FALSE(BootSectorViewGetField(kBootModeNtfs, 19, 5, f));
  EXPECT_FALSE(BootSectorViewGetField(kBootModeNtfs, 18, 3, f)) << "only the serial row continues";

  ASSERT_TRUE(BootSectorViewGetField(kBootModeNtfs, 17, 2, f));
  EXPECT_TRUE(f.flags & kFieldReadOnly) << "the byte count is not edited";
  ASSERT_TRUE(BootSectorViewGetField(kBootModeFat, 0, 1, f));
  EXPECT_TRUE(EditorFieldIsText(f));
  EXPECT_EQ(f.textWidth, 18) << "a label is as wide as its text";
}

}  // namespace
}  // namespace zova

/*
 * Runs the SMART view against an emulated machine with one ATA disk and one CD drive, whose
 * attributes come from a text file written by the fixture. Rows are compared as whole strings with
 * a bar after each cell, so an empty cell shows up as two adjacent bars.
 */
#include "device/smart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format_settings.h"
#include "device/enumerate.h"
#include "device/hardware_test_machine.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

// Joins all cells of a row; the no-break space that separates digit groups becomes an underscore
// to keep the expected strings readable.
std::string Row(const SmartView& view, int row) {
  std::string t;
  for (int c = 0; c < kSmartColumns; ++c) {
    char cell[80];
    SmartCellText(view, row, SmartColumn(c), cell, sizeof cell);
    for (char* p = cell; *p; ++p)
      if (uint8_t(*p) == NbspByte()) *p = '_';
    t += std::string(cell) + "|";
  }
  return t;
}

class Smart : public ::testing::Test {
 protected:
  // Writes the backing files and returns the options that attach them: the disk is described as
  // ATA unit 0, the CD drive as unit 1.
  std::vector<std::string> Machine() {
    folder.Write("disk.img", std::string(64 * 512, '\0'));
    // Reallocated sectors have fallen below their threshold; the others pass.
    folder.Write("smart.txt",
                 "# id current worst threshold raw\n"
                 "1 100 100 6 0\n"
                 "5 10 10 36 0xA5\n"
                 "194 35 50 0 0x0001000000A5\n"
                 "9 99 99 0 4660\n"
                 "14 100 100 0 0x12345\n");
    folder.Write("cd.iso", std::string(20 * 2048, '\0'));
    return {"--disk", (folder / "disk.img").string() + ",smart=" + (folder / "smart.txt").string(), "--cdrom",
            (folder / "cd.iso").string()};
  }
  test::TempFolder folder;
};

TEST_F(Smart, AttributeRowsAndThresholds) {
  test::HardwareMachine m(Machine());
  ASSERT_TRUE(m.ok());
  DeviceDescriptor d;
  ASSERT_TRUE(DevDescribeUnit(d, DevInterface::Ata, kAccessChoiceAuto, 0, kDevFlagDefaults));
  uint32_t flags = 0;
  ASSERT_TRUE(SmartCapability(d, flags));
  EXPECT_EQ(flags, kSmartSupported | kSmartEnabled);

  SmartView view;
  ASSERT_TRUE(SmartViewLoad(view, d));
  ASSERT_EQ(view.shown, 5);
  EXPECT_EQ(Row(view, 0), "01|Raw Read Error Rate|100|100||0|");
  EXPECT_EQ(Row(view, 1), "05|Reallocated Sectors Count|10|10||00A5|");
  // Identifier 194 is C2h, and its raw value exceeds 32 bits, hence three groups of four digits.
  EXPECT_EQ(Row(view, 2), "C2|Temperature|35|50||0001_0000_00A5|");
  // The file gives 4660 in decimal, which is 0x1234.
  EXPECT_EQ(Row(view, 3), "09|Power-On Hours|99|99||1234|");
  // Identifier 14 (0Eh) has no name in the table.
  EXPECT_EQ(Row(view, 4), "0E||100|100||0001_2345|");
  // One past the last row: each cell is empty.
  EXPECT_EQ(Row(view, 5), "||||||");

  ASSERT_TRUE(SmartViewLoadThresholds(view));
  EXPECT_EQ(Row(view, 1), "05|Reallocated Sectors Count|10|10|36|00A5|");
  EXPECT_EQ(Row(view, 2), "C2|Temperature|35|50|0|0001_0000_00A5|");
  DescRefRelease(d);
}

TEST_F(Smart, ADriveThatRefusesShowsNoThresholds) {
  test::HardwareMachine m(Machine());
  ASSERT_TRUE(m.ok());
  DeviceDescriptor cd;
  ASSERT_TRUE(DevDescribeUnit(cd, DevInterface::Ata, kAccessChoiceAuto, 1, kDevFlagDefaults));
  ASSERT_EQ(cd.identification.packetDevice, 1);
  SmartView view;
  // The failed load still leaves the descriptor in the view, so the threshold load below really
  // asks the drive.
  EXPECT_FALSE(SmartViewLoad(view, cd));
  uint8_t data[kSmartSectorBytes] = {};
  data[kSmartFirstEntry + 11 * kSmartEntryBytes] = 0xC2;  // the 12th entry, none before it
  SmartViewSetData(view, data);
  EXPECT_EQ(view.shown, 12);
  // Unused entries before the last used one remain visible rows.
  EXPECT_EQ(Row(view, 0), "00||0|0||0|");
  EXPECT_FALSE(SmartViewLoadThresholds(view));
  EXPECT_FALSE(view.thresholdsLoaded);
  EXPECT_EQ(Row(view, 11), "C2|Temperature|0|0||0|");
  DescRefRelease(cd);

  DeviceDescriptor none;
  // Starts nonzero to prove that the call clears it.
  uint32_t flags = 7;
  EXPECT_FALSE(SmartCapability(none, flags));
  EXPECT_EQ(flags, 0u);
  EXPECT_FALSE(SmartQueryCapability(none));
}

}  // namespace
}  // namespace zova

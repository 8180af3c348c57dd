// The partitions window on a scratch copy of the MBR disk: an edit held
// until Apply and written after Yes once the device's parameters allow
// writing, the table left as sfdisk reads it; and a row's image taken with
// Copy Sectors.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

constexpr size_t kSector = 512;

std::vector<size_t> ChangedSectors(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<size_t> out;
  for (size_t s = 0; (s + 1) * kSector <= a.size() && (s + 1) * kSector <= b.size(); ++s)
    if (std::memcmp(a.data() + s * kSector, b.data() + s * kSector, kSector) != 0) out.push_back(s);
  return out;
}

TEST(PartitionEdit, TheActiveFlagMovesOnlyAfterApplyAndYes) {
  test::TempFolder folder("zova-e2e");
  const std::filesystem::path disk = folder.Unpack("local/mbr-disk.img.xz", "copy.img");
  ASSERT_FALSE(disk.empty());
  const std::vector<uint8_t> original = test::ReadBytes(disk);
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + ",rw'"));
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Enter"});
  ASSERT_TRUE(s.waitFor("MBR-EXT4"));
  s.sendKeys({"M-v"});  // Advanced: the editing mode
  ASSERT_TRUE(s.waitFor("[x] Advanced"));

  // The Linux partition, then Tools and its third item.
  s.sendKeys({"Down", "Down"});
  ASSERT_TRUE(s.waitFor("Remove"));
  s.sendKeys({"M-l"});
  ASSERT_TRUE(s.waitFor("Toggle Bootable (Active) Partition Status..."));
  s.sendKeys({"Down", "Down", "Enter"});
  ASSERT_TRUE(s.waitFor("Set bootable (active) partitition status?"));
  s.sendKeys({"Enter"});  // Yes
  ASSERT_TRUE(s.waitFor("Pri(A)ExtFS"));
  EXPECT_TRUE(s.waitFor("Apply"));
  EXPECT_TRUE(test::ReadBytes(disk) == original) << "written before Apply";

  // Apply: writing must first be allowed in the device's parameters.
  s.sendKeys({"M-a"});
  ASSERT_TRUE(s.waitFor("Write must be allowed in device Parameters (Interface)"));
  s.sendKeys({"Enter"});  // Parameters
  ASSERT_TRUE(s.waitFor("Device I/O parameters"));
  ASSERT_TRUE(ClickOn(s, U"Interface"));
  ASSERT_TRUE(s.waitFor("[ ] Allow Write"));
  ASSERT_TRUE(ClickOn(s, U"[ ] Allow Write"));
  ASSERT_TRUE(s.waitFor("[ ] I understand the risks"));
  ASSERT_TRUE(ClickOn(s, U"[ ] I understand the risks"));
  ASSERT_TRUE(s.waitFor("[x] I understand the risks"));
  s.sendKeys({"Enter"});  // Yes
  ASSERT_TRUE(s.waitFor("[x] Allow Write"));
  ASSERT_TRUE(ClickOn(s, U"OK"));
  ASSERT_TRUE(s.waitFor("Do you wish to write changes to the disk?"));
  EXPECT_TRUE(test::ReadBytes(disk) == original) << "written before Yes";
  if (Shows(s, "[x] Save rollback data")) {
    ASSERT_TRUE(ClickOn(s, U"[x] Save rollback data"));
  }
  ASSERT_TRUE(s.waitFor("[ ] Save rollback data"));
  s.sendKeys({"Enter"});  // Yes
  ASSERT_TRUE(s.waitFor("[x] Advanced"));
  EXPECT_TRUE(Shows(s, "Pri(A)ExtFS"));
  s.sendKeys({"Escape"});
  s.sendKeys({"C-q"});

  // Only the MBR changed, and the tools see the flag on the second entry.
  const std::vector<uint8_t> now = test::ReadBytes(disk);
  EXPECT_EQ(ChangedSectors(original, now), std::vector<size_t>{0});
  const std::string dump = test::RunTool("sfdisk -d '" + disk.string() + "'");
  EXPECT_NE(dump.find("start=       18432, size=       16384, type=83, bootable"), std::string::npos) << dump;
  EXPECT_NE(dump.find("start=        2048, size=       16384, type=6\n"), std::string::npos) << dump;
  EXPECT_NE(test::RunTool("sfdisk --verify '" + disk.string() + "'").find("No errors detected"), std::string::npos);
  EXPECT_NE(test::RunTool("mmls '" + disk.string() + "'").find("0000018432   0000034815   0000016384   Linux (0x83)"),
            std::string::npos);
}

// "Create Image/Clone..." of a row's menu: Copy Sectors with that
// partition as the source, a range of its own, copied whole.
TEST(PartitionEdit, ARowsImageStartsCopySectorsOnThatPartition) {
  test::TempFolder folder("zova-e2e");
  const std::filesystem::path disk = folder.Unpack("local/mbr-disk.img.xz", "disk.img");
  ASSERT_FALSE(disk.empty());
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + "'"));
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Enter"});
  ASSERT_TRUE(s.waitFor("MBR-FAT16"));
  size_t column = 0, row = 0;
  ASSERT_TRUE(FindCell(s, U"MBR-FAT16", column, row));
  s.sendKeys({"\x1b[<2;" + std::to_string(column + 2) + ";" + std::to_string(row + 1) + "M\x1b[<2;" +
                  std::to_string(column + 2) + ";" + std::to_string(row + 1) + "m"},
             true);
  ASSERT_TRUE(s.waitFor("Open Volume Parameters..."));
  ASSERT_TRUE(ClickOn(s, U"Create Image/Clone..."));
  ASSERT_TRUE(s.waitFor("Copy Sectors"));
  size_t c = 0, r = 0;
  ASSERT_TRUE(FindCell(s, U"Start Sector:", c, r));
  EXPECT_TRUE(Shows(s, "Sectors 2 048 - 18 431 on disk Drive 0x80"));
  EXPECT_NE(Row(s, r).find(U"Start Sector:       0"), std::u32string::npos);
  EXPECT_NE(Row(s, r + 1).find(U"16384"), std::u32string::npos);
  EXPECT_NE(Row(s, r + 2).find(U"16383"), std::u32string::npos);
  s.sendKeys({"Escape"});
  EXPECT_TRUE(s.waitFor("Open Volume")) << "the partitions panel stays";
  EXPECT_TRUE(Shows(s, "MBR-FAT16"));
}

}  // namespace
}  // namespace zova::e2e

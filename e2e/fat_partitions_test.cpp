#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"

namespace zova::e2e {
namespace {

// The partitions window of the MBR disk names its FAT16 and exFAT volumes
// by their file system and label.
TEST(FatPartitions, ShowTheirFileSystemAndLabel) {
  test::TempFolder folder("zova-e2e");
  const std::filesystem::path disk = folder.Unpack("local/mbr-disk.img.xz", "mbr-disk.img");
  std::ofstream(folder.path() / "zova.ini");
  TmuxSession session(ZovaCommand(folder.path().string(), "--disk '" + disk.string() + "'"),
                      100, 30);
  ASSERT_TRUE(OpenBiosDisks(session));
  session.sendKeys({"Tab", "Down", "Enter"});
  ASSERT_TRUE(session.waitFor("Open Volume"));
  // The rows as mmls lists the partitions: FAT16 at 2048, exFAT at 55296.
  ASSERT_TRUE(session.waitFor("MBR-FAT16"));
  ASSERT_TRUE(session.waitFor("MBR-EXFAT"));
  size_t column = 0, row = 0;
  ASSERT_TRUE(FindCell(session, U"MBR-FAT16", column, row));
  const std::u32string fat = Row(session, row);
  EXPECT_NE(fat.find(U"FAT   (06)"), std::u32string::npos);
  EXPECT_NE(fat.find(U"18431"), std::u32string::npos);
  ASSERT_TRUE(FindCell(session, U"MBR-EXFAT", column, row));
  const std::u32string exfat = Row(session, row);
  EXPECT_NE(exfat.find(U"ExFAT (07)"), std::u32string::npos);
  EXPECT_NE(exfat.find(U"55296"), std::u32string::npos);
  session.sendKeys({"C-q"});
}

}  // namespace
}  // namespace zova::e2e

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

namespace fs = std::filesystem;

constexpr int kPartitionStart = 2048;
constexpr const char* kApfsPartitionType = "7C3457EF-0000-11AA-AA11-00306543ECAC";

// The image of an APFS container alone (a dd copy of the partition), or the
// same bytes in the APFS partition of a GPT disk sgdisk made: the
// partitions window lists the volume under the container, the volume
// opens, and "[All Found / Virtual FS]" assembles its virtual file system,
// whose tree and file list show the volume's files again.
class ApfsContainerSession : public ::testing::TestWithParam<bool> {
 protected:
  // The disk to open; empty when sgdisk is missing.
  fs::path Disk() {
    const fs::path container = folder_.Unpack("external/dfvfs/apfs.raw.xz", "apfs.raw");
    if (!GetParam()) return container;
    if (test::RunTool("command -v sgdisk").empty()) return {};
    const fs::path disk = folder_ / "disk.img";
    const std::string d = "'" + disk.string() + "'";
    const uintmax_t sectors = fs::file_size(container) / 512;
    test::RunTool("truncate -s " + std::to_string((sectors + 2 * kPartitionStart) * 512) + " " + d);
    test::RunTool("sgdisk -a 1 -n 1:" + std::to_string(kPartitionStart) + ":+" + std::to_string(sectors) + " -t 1:" +
                  kApfsPartitionType + " " + d);
    test::RunTool("dd if='" + container.string() + "' of=" + d + " bs=512 seek=" + std::to_string(kPartitionStart) +
                  " conv=notrunc status=none");
    return disk;
  }

  test::TempFolder folder_{"zova-e2e-apfs"};
};

TEST_P(ApfsContainerSession, TheVolumeOpensAndAllFoundListsItsFiles) {
  const fs::path disk = Disk();
  if (disk.empty()) GTEST_SKIP() << "sgdisk not installed";
  std::ofstream(folder_.path() / "zova.ini");
  TmuxSession s(ZovaCommand(folder_.path().string(), "--disk '" + disk.string() + "'"), 100, 32);
  ASSERT_TRUE(s.started());
  ASSERT_TRUE(OpenBiosDisks(s));
  s.sendKeys({"Tab", "Enter"});
  ASSERT_TRUE(s.waitFor("Open Volume"));
  if (!GetParam()) {
    ASSERT_TRUE(s.waitFor("APFS_NX")) << ScreenText(s);
  }
  ASSERT_TRUE(s.waitFor("apfs_test"));
  ASSERT_TRUE(OpenVolumeOnRow(s, U"apfs_test", "a_directory")) << ScreenText(s);
  ASSERT_TRUE(Shows(s, "passwords.txt"));
  ASSERT_TRUE(AssembleAllFound(s)) << ScreenText(s);
  // The root folder's listing in the file list, the root in the tree.
  EXPECT_TRUE(s.waitFor("passwords.txt")) << ScreenText(s);
  EXPECT_TRUE(Shows(s, "a_directory")) << ScreenText(s);
  EXPECT_TRUE(Shows(s, "a_link")) << ScreenText(s);
  EXPECT_TRUE(Shows(s, "$Root")) << ScreenText(s);
  s.sendKeys({"C-q"});
}

INSTANTIATE_TEST_SUITE_P(Disks, ApfsContainerSession, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "InAGptPartition" : "Bare");
                         });

}  // namespace
}  // namespace zova::e2e

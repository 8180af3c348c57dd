// A disk that holds nothing but an ext2/3/4 or Btrfs volume made smaller
// than the disk (an image of a larger device, an array whose volume was not
// grown): the partitions window shows the volume by its own size, and it
// opens with its files.
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

#include "e2e/tmux_session.h"
#include "host/test_temp_folder.h"
#include "host/test_tools.h"

namespace zova::e2e {
namespace {

struct SmallerVolume {
  const char* name;
  const char* make;  // from the folder "files"; IMG is the image at the volume's size
  const char* fileSystem;
  int64_t lastLba;  // of the volume
  int64_t slackMiB;
};

constexpr char kExt2[] = "mkfs.ext2 -q -F -d files IMG 16M";
constexpr char kExt3[] = "mkfs.ext3 -q -F -d files IMG 16M";
constexpr char kExt4[] = "mkfs.ext4 -q -F -d files IMG 16M";
constexpr char kBtrfs[] = "truncate -s 120M IMG && mkfs.btrfs -q -f -r files IMG";
constexpr int64_t kExtLast = 32767, kBtrfsLast = 245759;

const SmallerVolume kVolumes[] = {
    {"ext2_1MiB", kExt2, "ExtFS", kExtLast, 1},     {"ext2_10MiB", kExt2, "ExtFS", kExtLast, 10},
    {"ext2_100MiB", kExt2, "ExtFS", kExtLast, 100}, {"ext3_1MiB", kExt3, "ExtFS", kExtLast, 1},
    {"ext3_10MiB", kExt3, "ExtFS", kExtLast, 10},   {"ext3_100MiB", kExt3, "ExtFS", kExtLast, 100},
    {"ext4_1MiB", kExt4, "ExtFS", kExtLast, 1},     {"ext4_10MiB", kExt4, "ExtFS", kExtLast, 10},
    {"ext4_100MiB", kExt4, "ExtFS", kExtLast, 100}, {"btrfs_1MiB", kBtrfs, "Btrfs", kBtrfsLast, 1},
    {"btrfs_10MiB", kBtrfs, "Btrfs", kBtrfsLast, 10}, {"btrfs_100MiB", kBtrfs, "Btrfs", kBtrfsLast, 100},
};

void PrintTo(const SmallerVolume& v, std::ostream* os) { *os << v.name; }

constexpr char kFileName[] = "slack-note.txt";

class SmallerVolumeDisk : public ::testing::TestWithParam<SmallerVolume> {
 protected:
  // The image, made in the folder and grown past the volume; empty when a
  // tool failed.
  std::string Made() {
    const SmallerVolume& v = GetParam();
    std::filesystem::create_directory(folder_ / "files");
    std::ofstream(folder_ / "files" / kFileName) << "past the volume lies free space\n";
    std::ofstream(folder_.path() / "zova.ini");
    std::string make = v.make;
    for (size_t at; (at = make.find("IMG")) != std::string::npos;) make.replace(at, 3, "disk.img");
    const std::string script = "cd '" + folder_.path().string() + "' && PATH=$PATH:/usr/sbin:/sbin && " + make +
                               " && truncate -s +" + std::to_string(v.slackMiB) + "M disk.img && echo made";
    const std::string out = test::RunTool(script);
    return out.find("made") != std::string::npos ? (folder_ / "disk.img").string() : std::string();
  }

  test::TempFolder folder_{"zova-e2e-slack"};
};

TEST_P(SmallerVolumeDisk, TheVolumeIsShownAndOpens) {
  const SmallerVolume& v = GetParam();
  const std::string image = Made();
  ASSERT_FALSE(image.empty()) << "the image could not be made with: " << v.make;
  TmuxSession session(ZovaCommand(folder_.path().string(), "--disk '" + image + "'"), 80, 25);
  ASSERT_TRUE(OpenBiosDisks(session));
  session.sendKeys({"Tab", "Enter"});
  ASSERT_TRUE(session.waitFor("Start LBA")) << ScreenText(session);
  // The volume's row ends where the volume does, not at the device's end.
  const std::string end = " " + std::to_string(v.lastLba) + " ";
  ASSERT_TRUE(session.waitFor(v.fileSystem)) << ScreenText(session);
  EXPECT_TRUE(session.waitFor(end)) << ScreenText(session);
  EXPECT_FALSE(Shows(session, "unallocated")) << ScreenText(session);
  std::u32string row;
  for (const char c : std::string(v.fileSystem)) row += char32_t(c);
  EXPECT_TRUE(OpenVolumeOnRow(session, row, kFileName)) << ScreenText(session);
  session.sendKeys({"C-q"});
}

INSTANTIATE_TEST_SUITE_P(Made, SmallerVolumeDisk, ::testing::ValuesIn(kVolumes),
                         [](const ::testing::TestParamInfo<SmallerVolume>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace zova::e2e

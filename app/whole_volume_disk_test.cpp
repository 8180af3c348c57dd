// Images of one volume with its boot sector at LBA 0 and no partition table
// (a dd of one partition, a superfloppy), through the modules the program
// registers: the disk is that one volume, whatever the boot code in the
// table's place looks like; a real MBR disk keeps its partitions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/file_systems.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/ext/ext_facts.h"
#include "fs/fat/fat_facts.h"
#include "fs/ntfs/ntfs_facts.h"
#include "host/test_temp_folder.h"
#include "partition/edit_ask.h"
#include "partition/edit_boot.h"
#include "partition/memory_disk.h"
#include "partition/part_types.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "volume/fs_descriptor.h"

namespace zova {
namespace {

using test::MemoryDisk;

struct WholeVolumeCase {
  const char* name;
  const char* fixture;  // or null for a made image
  const char* tool;     // the maker, which must be installed
  const char* make;     // the shell command; PATH is the image
  FsTypeCode fs;
};

const WholeVolumeCase kCases[] = {
    {"DFTT NTFS (boot text in the table)", "external/dftt/7-ntfs-undel.dd.xz", nullptr, nullptr, kFsNtfs},
    {"DFTT FAT", "external/dftt/6-fat-undel.dd.xz", nullptr, nullptr, kFsFat},
    {"mkfs.fat FAT16", nullptr, "mkfs.fat", "mkfs.fat -C PATH 16384", kFsFat},
    {"mkfs.fat FAT32", nullptr, "mkfs.fat", "mkfs.fat -F 32 -C PATH 40960", kFsFat},
    {"mkntfs", nullptr, "mkntfs", "truncate -s 16M PATH && mkntfs -F -Q PATH", kFsNtfs},
    // A dd of a partition without its last sector, as the DFTT image is.
    {"mkntfs, a sector short", nullptr, "mkntfs", "truncate -s 16M PATH && mkntfs -F -Q PATH && truncate -s -512 PATH",
     kFsNtfs},
};

class WholeVolumeDisk : public testing::Test {
 protected:
  static void SetUpTestSuite() { InstallFileSystems(); }

  // deviceBytes, when larger than the image, reads as zeros past it.
  const PartitionModel& Read(std::vector<uint8_t> bytes, int64_t deviceBytes = 0) {
    const size_t imageBytes = bytes.size();
    disk_ = std::make_unique<MemoryDisk>(std::move(bytes));
    if (deviceBytes > int64_t(imageBytes)) {
      disk_->zerosToEnd = true;
      disk_->Geometry().totalSectors = deviceBytes / 512;
      disk_->Descriptor().geometry = disk_->Geometry();
    }
    list_ = DevEnsurePartList(*disk_);
    uint8_t abort = 0;
    PartListRebuild(*list_, false, abort);
    EXPECT_FALSE(abort);
    return list_->model;
  }
  // Empty when the maker is not installed.
  std::vector<uint8_t> Image(const WholeVolumeCase& c) {
    if (c.fixture) return test::ReadBytes(folder_.Unpack(c.fixture, "disk.img"));
    if (std::system((std::string("command -v ") + c.tool + " >/dev/null 2>&1").c_str()) != 0) return {};
    const std::string path = "'" + (folder_.path() / "made.img").string() + "'";
    std::string script = c.make;
    for (size_t at; (at = script.find("PATH")) != std::string::npos;) script.replace(at, 4, path);
    script = "(rm -f " + path + " && " + script + ") >/dev/null 2>&1";
    EXPECT_EQ(std::system(script.c_str()), 0) << script;
    return test::ReadBytes(folder_.path() / "made.img");
  }

  test::TempFolder folder_;
  std::unique_ptr<MemoryDisk> disk_;
  PartitionList* list_ = nullptr;
};

TEST_F(WholeVolumeDisk, TheDiskIsTheVolumeAtLbaZero) {
  for (const WholeVolumeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = Image(c);
    if (bytes.empty()) {
      ADD_FAILURE() << c.tool << " is not installed";
      continue;
    }
    const PartitionModel& m = Read(std::move(bytes));
    EXPECT_EQ(m.style, kStyleNone);
    EXPECT_EQ(m.wholeDeviceFs, c.fs);
    for (const PartitionRecord& r : m.records)
      EXPECT_FALSE(PartIsListed(r) && r.kind == kKindPrimary) << "a partition at byte " << r.start;
  }
}

TEST_F(WholeVolumeDisk, ARealMbrDiskKeepsItsPartitions) {
  const PartitionModel& m = Read(test::ReadBytes(folder_.Unpack("local/mbr-disk.img.xz", "disk.img")));
  EXPECT_EQ(m.style, kStyleMbr);
  std::vector<int64_t> primaries;
  for (const PartitionRecord& r : m.records)
    if (PartIsListed(r) && r.kind == kKindPrimary) primaries.push_back(r.start / 512);
  EXPECT_EQ(primaries, (std::vector<int64_t>{2048, 18432}));
}

// A volume whose superblock lies past sector 0, made smaller than its
// device: the disk is that volume by the volume's own size, and the rest of
// the device is free space behind it.
struct SmallerVolumeCase {
  const char* tool;
  const char* make;  // PATH is the image, made at the volume's size
  FsTypeCode fs;
};

const SmallerVolumeCase kSmallerVolumes[] = {
    {"mkfs.ext2", "mkfs.ext2 -q -F PATH 16M", kFsExt},
    {"mkfs.ext3", "mkfs.ext3 -q -F PATH 16M", kFsExt},
    {"mkfs.ext4", "mkfs.ext4 -q -F PATH 16M", kFsExt},
    {"mkfs.btrfs", "truncate -s 120M PATH && mkfs.btrfs -q -f PATH", kFsBtrfs},
};

TEST_F(WholeVolumeDisk, AVolumeSmallerThanItsDeviceIsTheDisk) {
  constexpr int64_t kMiB = 1 << 20;
  for (const SmallerVolumeCase& c : kSmallerVolumes) {
    const WholeVolumeCase made{c.tool, nullptr, c.tool, c.make, c.fs};
    std::vector<uint8_t> image = Image(made);
    if (image.empty()) {
      ADD_FAILURE() << c.tool << " is not installed";
      continue;
    }
    const int64_t volumeBytes = int64_t(image.size());
    for (const int64_t slackMiB : {0, 1, 10, 100}) {
      SCOPED_TRACE(std::string(c.tool) + ", device larger by " + std::to_string(slackMiB) + " MiB");
      const PartitionModel& m = Read(image, volumeBytes + slackMiB * kMiB);
      EXPECT_EQ(m.style, kStyleNone);
      EXPECT_EQ(m.wholeDeviceFs, c.fs);
      // The partitions window's search: the volume's row, by its own size,
      // with the parameters Open Volume takes.
      uint8_t abort = 0;
      PartListSearch(*list_, kSearchBasic, false, abort);
      int shown = 0;
      for (const PartitionRecord& r : m.records) {
        if (!PartIsListed(r) || !PartHasVolume(r)) continue;
        EXPECT_LE(r.start + r.size, volumeBytes) << "a volume over the free space at byte " << r.start;
        const int32_t v = r.volume.volumeIndex;
        if (r.start != 0 || r.volume.match.fsType != c.fs || v < 0) continue;
        ++shown;
        EXPECT_EQ(r.size, volumeBytes);
        EXPECT_GT(m.volumes[size_t(v)].paramsSize, 0u);
      }
      EXPECT_EQ(shown, 1);
    }
  }
}

// "MBR On/Off" on sector 0: the question, declined.
PartMessage AskedToToggleTheSignature(PartitionList& list) {
  PartMessage asked;
  PartEditHooks hooks;
  hooks.ask = [&](const PartMessage& m) {
    asked = m;
    return kPartAnswerNo;
  };
  SetPartEditHooks(&hooks);
  EXPECT_FALSE(PartToggleBootSignature(list, 0));
  SetPartEditHooks(nullptr);
  return asked;
}

TEST_F(WholeVolumeDisk, ResettingTheVolumesBootSignatureDefaultsToNo) {
  Read(test::ReadBytes(folder_.Unpack("external/dftt/7-ntfs-undel.dd.xz", "disk.img")));
  const PartMessage volume = AskedToToggleTheSignature(*list_);
  EXPECT_EQ(volume.flags, kPartQuestion) << "No is the default";
  EXPECT_NE(std::string(volume.text).find("boot sector of the volume"), std::string::npos) << volume.text;
  Read(test::ReadBytes(folder_.Unpack("local/mbr-disk.img.xz", "disk.img")));
  const PartMessage mbr = AskedToToggleTheSignature(*list_);
  EXPECT_EQ(mbr.flags, kPartConfirm);
  EXPECT_STREQ(mbr.text, "Reset boot signature (MBR/VBR/EBR Off)?");
}

}  // namespace
}  // namespace zova

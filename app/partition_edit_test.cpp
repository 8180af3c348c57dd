// Partition edits that need the program's file-system modules: putting back
// the volumes that the search finds behind a wiped MBR.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/file_systems.h"
#include "base/endian.h"
#include "device/change_questions.h"
#include "partition/edit_place.h"
#include "partition/edit_rules.h"
#include "partition/edit_sequence.h"
#include "partition/edit_test_support.h"
#include "volume/fs_descriptor.h"

namespace zova {
namespace {

using test::EditAnswers;
using test::EditDisk;

// A volume the search is expected to find, with the way to put it back and the table entry that
// must result.
struct Lost {
  int64_t sector;
  int32_t choice;  // the kind picked: 0 primary, 1 logical
  const char* line;  // in sfdisk -d afterwards
};

TEST(PartitionEditInsert, EveryVolumeFoundBehindAWipedMbrGoesBack) {
  InstallFileSystems();
  EditDisk d("local/mbr-disk-table-wiped.img.xz");
  ASSERT_TRUE(d.ok());
  d.model().requestedMode = kSearchExtended;
  uint8_t abort = 0;
  PartListSearch(*d.list, kSearchExtended, false, abort);
  const Lost lost[] = {
      {2048, 0, "start=        2048, size=       16380, type=1"},
      {18432, 0, "start=       18432, size=       16384, type=83"},
      {36864, 1, "start=       36864, size=       16384, type=7"},
      {55296, 1, "start=       55296, size=       16384, type=7"},
  };
  for (const Lost& v : lost) {
    SCOPED_TRACE(v.sector);
    // Looked up afresh in each pass, so the test does not rely on record indexes staying put while
    // earlier volumes are inserted.
    const int32_t found = d.RecordAt(kKindOther, v.sector);
    ASSERT_GE(found, 0);
    EXPECT_EQ(PartEditAction(*d.list, found, kActionNone), kActionInsert);
    // Answers and choice are set again for each insert, so nothing left over from the previous
    // volume can steer this one.
    EditAnswers::answers = {kPartAnswerYes, kPartAnswerYes, kPartAnswerYes};
    EditAnswers::choices = {v.choice};
    ASSERT_TRUE(PartEditRun(*d.list, kActionInsert, found));
  }
  // The inserts so far are only pending: the image must equal its first state until
  // PartApplyChanges writes them.
  EXPECT_EQ(d.Bytes(), d.before);
  ASSERT_TRUE(PartApplyChanges(*d.list, false));
  d.Close();
  const std::string dump = d.Tool("sfdisk -d");
  for (const Lost& v : lost) EXPECT_NE(dump.find(v.line), std::string::npos) << v.line << "\n" << dump;
  EXPECT_NE(d.Tool("sfdisk --verify").find("No errors detected"), std::string::npos) << d.Tool("sfdisk --verify");
  const std::string mmls = d.Tool("mmls");
  // mmls prints first and last sector: 55296 + 16384 - 1 = 71679.
  EXPECT_NE(mmls.find("0000055296   0000071679   0000016384   NTFS / exFAT (0x07)"), std::string::npos) << mmls;
  // The extended partition starts 128 sectors before the first logical disk, 36864 - 128 = 36736,
  // and ends with the second one: 36736 + 34944 = 71680 = 55296 + 16384.
  EXPECT_NE(dump.find("start=       36736, size=       34944, type=f"), std::string::npos) << dump;
  // Only table sectors were written: the MBR and an EBR one alignment unit
  // before each logical disk.
  EXPECT_EQ(d.ChangedSectors(), (std::vector<int64_t>{0, 36736, 55168}));
}

// An ext4 partition made here, with backup superblocks in its groups, whose
// primary superblock is wiped: the restore writes the first backup back with
// its group number and checksum made those of the primary.
TEST(PartitionEditRestore, AnExt4SuperblockComesBackFromItsBackup) {
  InstallFileSystems();
  // The partition fills the image: 2048 + 522240 = 524288 sectors of 512 bytes, which is 256 MiB.
  // The 261120k given to mkfs.ext4 is the same size in KiB.
  constexpr int64_t kStart = 2048, kSectors = 522240;
  EditDisk d([](const std::filesystem::path& image) {
    const std::string p = "'" + image.string() + "'";
    test::RunTool("truncate -s 256M " + p);
    test::RunTool("printf 'label: dos\\nstart=2048, size=522240, type=83\\n' | sfdisk -q " + p);
    test::RunTool("mkfs.ext4 -q -F -E offset=" + std::to_string(kStart * 512) + " -b 4096 " + p + " 261120k");
    // Block 2048 / 2 + 1 = 1025 of 1024 bytes is sector 2050, so the zeros cover the primary
    // superblock, 1024 bytes into the volume. The partition table and the backups stay intact.
    test::RunTool("dd if=/dev/zero of=" + p + " bs=1024 seek=" + std::to_string(kStart / 2 + 1) +
                  " count=1 conv=notrunc status=none");
  });
  ASSERT_TRUE(d.ok());
  d.model().requestedMode = kSearchExtended;
  uint8_t abort = 0;
  PartListSearch(*d.list, kSearchExtended, false, abort);
  const int32_t partition = d.RecordAt(kKindPrimary, kStart);
  ASSERT_GE(partition, 0);
  // With kActionNone the call reports the action it proposes itself; for the wiped superblock that
  // must be the restore.
  ASSERT_EQ(PartEditAction(*d.list, partition, kActionNone), kActionRestoreBoot);
  EditAnswers::answers = {kPartAnswerYes};
  ASSERT_TRUE(PartEditRun(*d.list, kActionRestoreBoot, partition));
  ASSERT_TRUE(PartApplyChanges(*d.list, false));
  d.Close();
  // The superblock's two sectors, nothing else.
  EXPECT_EQ(d.ChangedSectors(), (std::vector<int64_t>{kStart + 2, kStart + 3}));
  // The partition is cut out into its own file, because e2fsck expects the file system at offset
  // 0.
  const std::string part = (std::filesystem::path(d.ImagePath()).parent_path() / "part.img").string();
  test::RunTool("dd if='" + d.ImagePath() + "' of='" + part + "' bs=512 skip=" + std::to_string(kStart) +
                " count=" + std::to_string(kSectors) + " conv=sparse status=none");
  // The shell appends the exit code to the output. With -n e2fsck changes nothing, and code 0
  // means that it found no errors.
  const std::string check = test::RunTool("e2fsck -fn '" + part + "' 2>&1; echo rc=$?");
  EXPECT_NE(check.find("rc=0"), std::string::npos) << check;
}

// 2048 + 129024 = 131072 sectors, exactly the 64 MiB of the image, so the partition's last sector
// is also the disk's last.
constexpr int64_t kNtfsStart = 2048, kNtfsSectors = 129024;

// A 64 MiB disk with one NTFS partition made by mkntfs; its primary boot
// sector zeroed when asked.
void MakeNtfsDisk(const std::filesystem::path& image, bool wipeBoot) {
  const std::string p = "'" + image.string() + "'";
  const std::string part = "'" + image.string() + ".part'";
  // mkntfs formats a separate file of the partition's size, which is then copied into the disk
  // image at the partition's start.
  test::RunTool("truncate -s 64M " + p + " && truncate -s " + std::to_string(kNtfsSectors * 512) + " " + part);
  test::RunTool("printf 'label: dos\\nstart=2048, size=129024, type=7\\n' | sfdisk -q " + p);
  test::RunTool("mkntfs -q -F -Q -p " + std::to_string(kNtfsStart) + " -H 255 -S 63 " + part);
  // notrunc keeps the table and the image's length. sparse skips blocks of zeros, which is
  // harmless because the target area is still all zeros.
  test::RunTool("dd if=" + part + " of=" + p + " bs=512 seek=" + std::to_string(kNtfsStart) +
                " conv=notrunc,sparse status=none && rm " + part);
  // Only the first sector of the partition is cleared; the copy in its last sector remains as the
  // source for the restore.
  if (wipeBoot)
    test::RunTool("dd if=/dev/zero of=" + p + " bs=512 seek=" + std::to_string(kNtfsStart) +
                  " count=1 conv=notrunc status=none");
}

// Searches the disk and returns the index of the NTFS partition's record; the tests require it to
// be at least 0 before they use it.
int32_t SearchedNtfsPartition(EditDisk& d) {
  d.model().requestedMode = kSearchExtended;
  uint8_t abort = 0;
  PartListSearch(*d.list, kSearchExtended, false, abort);
  return d.RecordAt(kKindPrimary, kNtfsStart);
}

// The primary boot sector is wiped: the restore asks to restore it, not
// whether to overwrite a valid one, and writes the copy back alone.
TEST(PartitionEditRestore, AWipedNtfsBootSectorComesBackFromItsCopy) {
  InstallFileSystems();
  EditDisk d([](const std::filesystem::path& image) { MakeNtfsDisk(image, true); });
  ASSERT_TRUE(d.ok());
  const int32_t partition = SearchedNtfsPartition(d);
  ASSERT_GE(partition, 0);
  ASSERT_EQ(PartEditAction(*d.list, partition, kActionNone), kActionRestoreBoot);
  EditAnswers::answers = {kPartAnswerYes};
  ASSERT_TRUE(PartEditRun(*d.list, kActionRestoreBoot, partition));
  EXPECT_TRUE(EditAnswers::Asked("Restore boot sector from the copy?"));
  EXPECT_FALSE(EditAnswers::Asked("A valid boot sector already exists.\nDo you wish to continue anyway?"));
  ASSERT_TRUE(PartApplyChanges(*d.list, false));
  d.Close();
  EXPECT_EQ(d.ChangedSectors(), std::vector<int64_t>{kNtfsStart});
  // Sector 2048 must now equal the copy in sector 2048 + 129024 - 1 = 131071, byte for byte.
  const std::vector<uint8_t> now = d.Bytes();
  EXPECT_TRUE(std::equal(now.begin() + kNtfsStart * 512, now.begin() + (kNtfsStart + 1) * 512,
                         now.begin() + (kNtfsStart + kNtfsSectors - 1) * 512));
  const std::string part = (std::filesystem::path(d.ImagePath()).parent_path() / "part.img").string();
  test::RunTool("dd if='" + d.ImagePath() + "' of='" + part + "' bs=512 skip=" + std::to_string(kNtfsStart) +
                " count=" + std::to_string(kNtfsSectors) + " conv=sparse status=none");
  const std::string probe = test::RunTool("ntfs-3g.probe --readonly '" + part + "' 2>&1; echo rc=$?");
  EXPECT_NE(probe.find("rc=0"), std::string::npos) << probe;
}

// An intact boot sector: the restore warns first, and No changes nothing.
TEST(PartitionEditRestore, AnIntactNtfsBootSectorIsOverwrittenOnlyAfterTheWarning) {
  InstallFileSystems();
  EditDisk d([](const std::filesystem::path& image) { MakeNtfsDisk(image, false); });
  ASSERT_TRUE(d.ok());
  const int32_t partition = SearchedNtfsPartition(d);
  ASSERT_GE(partition, 0);
  // The restore is passed in explicitly here, unlike in the wiped cases, where kActionNone leads
  // to it.
  ASSERT_EQ(PartEditAction(*d.list, partition, kActionRestoreBoot), kActionRestoreBoot);
  EditAnswers::answers = {kPartAnswerNo};
  // A refused question makes the run return false, and without pending changes there is nothing to
  // apply.
  EXPECT_FALSE(PartEditRun(*d.list, kActionRestoreBoot, partition));
  EXPECT_TRUE(EditAnswers::Asked("A valid boot sector already exists.\nDo you wish to continue anyway?"));
  EXPECT_FALSE(HasPendingChanges(d.device()));
}

// Boot code for the FAT16 partition of the MBR disk from files the user
// gives: the image takes the volume's BPB, the MBR the code of MBR.BIN.
TEST(PartitionEditBootCode, AFat16PartitionTakesItsImageAndTheMbrCode) {
  InstallFileSystems();
  test::TempFolder files("zova-boot");
  // The fill values differ, so the checks below can tell bytes of the volume image (0xCC) from
  // bytes of the MBR code (0x11) and from those already on the disk.
  std::vector<uint8_t> image(512, 0xCC), code(300, 0x11);
  image[510] = 0x55;
  image[511] = 0xAA;
  files.WriteBytes("FAT16BS.BIN", image);
  files.WriteBytes("MBR.BIN", code);
  // One byte short of a sector, for the pass in which reading the image must fail.
  files.WriteBytes("SHORT.BIN", std::vector<uint8_t>(511, 0xCC));
  for (const char* name : {"SHORT.BIN", "FAT16BS.BIN"}) {
    SCOPED_TRACE(name);
    const bool good = std::string(name) == "FAT16BS.BIN";
    // Each pass opens its own disk. The folder with the boot files is passed along, and the files
    // are then named under T:\.
    EditDisk d("local/mbr-disk.img.xz", ",rw", true, files.path().string());
    ASSERT_TRUE(d.ok());
    const int32_t fat = d.RecordAt(kKindPrimary, 2048);
    ASSERT_GE(fat, 0);
    ASSERT_EQ(PartEditAction(*d.list, fat, kActionBootCode), kActionBootCode);
    // The partition at sector 18432 is offered no boot code, even when the action is asked for.
    EXPECT_EQ(PartEditAction(*d.list, d.RecordAt(kKindPrimary, 18432), kActionBootCode), kActionNone);
    EditAnswers::file = std::string("T:\\") + name;
    EditAnswers::answers = {kPartAnswerYes};
    EXPECT_EQ(PartEditRun(*d.list, kActionBootCode, fat), good);
    if (!good) {
      EXPECT_TRUE(EditAnswers::Asked("Error reading file"));
      EXPECT_FALSE(HasPendingChanges(d.device()));
      continue;
    }
    ASSERT_TRUE(PartApplyChanges(*d.list, false));
    d.Close();
    EXPECT_EQ(d.ChangedSectors(), (std::vector<int64_t>{0, 2048}));
    const std::vector<uint8_t> now = d.Bytes();
    // The code of 300 bytes is padded with zeros up to byte 440. From there on, the disk
    // signature, the partition table and the end mark keep their old bytes.
    EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.begin() + 300), code);
    EXPECT_EQ(std::vector<uint8_t>(now.begin() + 300, now.begin() + 440), std::vector<uint8_t>(140, 0));
    EXPECT_TRUE(std::equal(now.begin() + 440, now.begin() + 512, d.before.begin() + 440));
    const uint8_t* boot = now.data() + 2048 * 512;
    const uint8_t* old = d.before.data() + 2048 * 512;
    EXPECT_EQ(boot[0], 0xCC);
    // Bytes 11 to 27 of the BPB come from the old boot sector. The hidden sectors at 28 must equal
    // the partition's start and the drive number at 36 must be 0x80, while the serial number,
    // label and type name at 39 to 61 are again the old ones. Bytes 0 and 62 come from the image.
    EXPECT_TRUE(std::equal(boot + 11, boot + 28, old + 11));
    EXPECT_EQ(LoadLe32(boot + 28), 2048u);
    EXPECT_EQ(boot[36], 0x80);
    EXPECT_TRUE(std::equal(boot + 39, boot + 62, old + 39));
    EXPECT_EQ(boot[62], 0xCC);
    EXPECT_NE(d.Tool("sfdisk --verify").find("No errors detected"), std::string::npos);
  }
}

}  // namespace
}  // namespace zova

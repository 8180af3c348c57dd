// Partition edits on real images through the device layer: held until
// Apply, written only after Yes, and the tables left as sfdisk, sgdisk and
// mmls accept them, with no other sector touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/endian.h"
#include "device/device_settings.h"
#include "partition/edit_place.h"
#include "partition/edit_rules.h"
#include "partition/edit_sequence.h"
#include "partition/edit_test_support.h"
#include "partition/gpt_write.h"
#include "partition/mbr.h"
#include "partition/search.h"
#include "partition/table_write.h"
#include "partition/test_probes.h"

namespace zova {
namespace {

constexpr FsTypeCode kFat = test::kFatStandIn.type;

using test::EditAndApply;
using test::EditAnswers;
using test::EditDisk;
using test::WriteAnswer;

constexpr const char* kMbrDisk = "local/mbr-disk.img.xz";
constexpr const char* kGptDisk = "local/gpt-disk.img.xz";

TEST(PartitionEditApply, RemovingALogicalDiskMovesTheNextOneUp) {
  EditDisk d(kMbrDisk);
  ASSERT_TRUE(d.ok());
  // This disk is described by the EBR at 34816, the first sector of the extended partition. That
  // sector is the head of the chain and has to stay, so the removal rewrites it instead of
  // dropping it.
  const int32_t logical = d.RecordAt(kKindLogical, 36864);
  ASSERT_GE(logical, 0);
  EditAndApply(d, kActionRemove, logical);
  // Only the first EBR changed: the second disk's data and its EBR stay.
  EXPECT_EQ(d.ChangedSectors(), std::vector<int64_t>{34816});
  const std::string dump = d.Tool("sfdisk -d");
  // The tools pad their columns, so the expected text includes the exact spaces.
  EXPECT_NE(dump.find("start=       55296, size=       16384, type=7"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("36864"), std::string::npos) << dump;
  EXPECT_NE(dump.find("start=        2048, size=       16384, type=6, bootable"), std::string::npos) << dump;
  EXPECT_NE(d.Tool("sfdisk --verify").find("No errors detected"), std::string::npos);
  const std::string mmls = d.Tool("mmls");
  // The end is inclusive: 55296 + 16384 - 1 = 71679.
  EXPECT_NE(mmls.find("0000055296   0000071679   0000016384   NTFS / exFAT (0x07)"), std::string::npos) << mmls;
}

TEST(PartitionEditApply, RemovingAGptEntryKeepsTheOthersNumbers) {
  EditDisk d(kGptDisk);
  ASSERT_TRUE(d.ok());
  const int32_t second = d.RecordAt(kKindGptEntry, 18432);
  ASSERT_GE(second, 0);
  EditAndApply(d, kActionRemove, second);
  // The two headers and the sector of the entry in both arrays.
  EXPECT_EQ(d.ChangedSectors(), (std::vector<int64_t>{1, 2, 65503, 65535}));
  EXPECT_NE(d.Tool("sgdisk -v").find("No problems found"), std::string::npos) << d.Tool("sgdisk -v");
  // The third partition must still answer to number 3: GPT entries are not moved up to fill the
  // hole.
  const std::string third = d.Tool("sgdisk -i 3");
  EXPECT_NE(third.find("6A5E0000-0000-4000-8000-000000000003"), std::string::npos) << third;
  EXPECT_NE(third.find("First sector: 34816"), std::string::npos) << third;
  EXPECT_NE(d.Tool("sgdisk -i 2").find("does not exist"), std::string::npos);
  const std::vector<uint8_t> now = d.Bytes();
  // The primary array takes sectors 2 to 33, the backup array 65503 to 65534.
  EXPECT_EQ(std::vector<uint8_t>(now.begin() + 2 * 512, now.begin() + 34 * 512),
            std::vector<uint8_t>(now.begin() + 65503 * 512, now.begin() + 65535 * 512))
      << "primary and backup arrays differ";
}

// A removed entry is cleared whole: a start and length left behind are
// still listed by fdisk and mmls and keep sfdisk from using the space.
TEST(PartitionEditApply, RemovingAnEntryClearsAllItsBytes) {
  struct Case {
    int32_t kind;
    int64_t start;
    int64_t table;  // the sector holding the entry that goes
    int slot;
    const char* gone;
  };
  // One case for each place an entry can sit: a primary and the extended partition in the MBR, and
  // a logical disk reached through a link in the EBR before it.
  const Case cases[] = {
      {kKindPrimary, 18432, 0, 1, "start=       18432"},
      {kKindMainExtended, 34816, 0, 2, "type=5"},
      {kKindLogical, 55296, 34816, 1, "start=       55296"},  // the first EBR's link to it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EditDisk d(kMbrDisk);
    ASSERT_TRUE(d.ok());
    const int32_t record = d.RecordAt(c.kind, c.start);
    ASSERT_GE(record, 0);
    EditAndApply(d, kActionRemove, record);
    EXPECT_EQ(d.ChangedSectors(), std::vector<int64_t>{c.table});
    std::vector<uint8_t> expected = d.before;
    // For slot 1 of sector 0 this is 446 + 16 = 462; for the logical disk the same offset counts
    // from the start of sector 34816.
    const size_t entry = size_t(c.table) * 512 + kMbrTableOffset + kMbrEntryBytes * size_t(c.slot);
    std::fill_n(expected.begin() + ptrdiff_t(entry), kMbrEntryBytes, 0);
    // Compares the whole image, which also proves that no byte outside the entry has changed.
    EXPECT_EQ(d.Bytes(), expected);
    EXPECT_EQ(d.Tool("sfdisk -d").find(c.gone), std::string::npos) << d.Tool("sfdisk -d");
    EXPECT_EQ(d.Tool("fdisk -l").find("Empty"), std::string::npos) << d.Tool("fdisk -l");
    EXPECT_NE(d.Tool("sfdisk --verify").find("No errors detected"), std::string::npos) << d.Tool("sfdisk --verify");
  }
}

// Removing the GPT clears the protective entry and both headers'
// signatures; the rest of the headers and the arrays stay for a later search.
TEST(PartitionEditApply, RemovingTheGptLeavesNoTableButKeepsItsBytes) {
  EditDisk d(kGptDisk);
  ASSERT_TRUE(d.ok());
  const int32_t gpt = d.RecordAt(kKindGpt, 1);
  ASSERT_GE(gpt, 0);
  EditAndApply(d, kActionRemove, gpt);
  EXPECT_TRUE(EditAnswers::Asked("Remove GPTable with all partitions?"));
  EXPECT_EQ(d.ChangedSectors(), (std::vector<int64_t>{0, 1, 65535}));
  std::vector<uint8_t> expected = d.before;
  // Only the protective entry in slot 0 is cleared; the disk signature and the boot signature of
  // sector 0 are expected to stay.
  std::fill_n(expected.begin() + kMbrTableOffset, kMbrEntryBytes, 0);
  // The signature is the first 8 bytes of a header.
  for (const int64_t header : {int64_t(1), int64_t(65535)}) std::fill_n(expected.begin() + header * 512, 8, 0);
  EXPECT_EQ(d.Bytes(), expected);
  const std::string print = d.Tool("sgdisk -p");
  // With nothing allocated, all of the usable area is free: sectors 34 to 65502 are 65469.
  EXPECT_NE(print.find("Total free space is 65469 sectors"), std::string::npos) << print;
  EXPECT_NE(d.Tool("sgdisk -v").find("No problems found"), std::string::npos) << d.Tool("sgdisk -v");
  // Empty output means that the tool lists no partition at all.
  EXPECT_EQ(d.Tool("partx -g -s"), "");
  EXPECT_EQ(d.Tool("mmls"), "");
}

// The edits the device row offers, by table style.
TEST(PartitionEditApply, TheDeviceRowsEditsFollowTheTables) {
  struct Case {
    const char* fixture;
    int32_t asked, result;
  };
  // kActionNone asks which edit the row offers by itself, any other value whether that edit is
  // possible; a refusal comes back as kActionNone. The FAT12 image is a volume without a partition
  // table, which is why it alone accepts kActionCreate.
  const Case cases[] = {
      {kGptDisk, kActionNone, kActionGptOff},          {kGptDisk, kActionGptOff, kActionGptOff},
      {kGptDisk, kActionGptOn, kActionNone},           {kGptDisk, kActionCreate, kActionNone},
      {kMbrDisk, kActionNone, kActionBootSignature},   {kMbrDisk, kActionGptOn, kActionNone},
      {"local/fat12.img.xz", kActionNone, kActionBootSignature},
      {"local/fat12.img.xz", kActionCreate, kActionCreate},
      {"local/fat12.img.xz", kActionGptOff, kActionNone},
  };
  test::FatProbe fat;
  // Registered before the disks are opened, so that the FAT volume is recognised when the list is
  // built.
  const test::ScopedFsModule module(kFat, &fat);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " asked " + std::to_string(c.asked));
    EditDisk d(c.fixture, "");
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(PartEditAction(*d.list, 0, c.asked), c.result);
  }
}

TEST(PartitionEditApply, TogglingTheActiveFlagMovesIt) {
  EditDisk d(kMbrDisk);
  ASSERT_TRUE(d.ok());
  const int32_t linux = d.RecordAt(kKindPrimary, 18432);
  ASSERT_GE(linux, 0);
  EXPECT_EQ(PartEditAction(*d.list, linux, kActionBootable), kActionBootable);
  EditAndApply(d, kActionBootable, linux);
  // Clearing the old flag and setting the new one both happen in the MBR, so one sector changes.
  EXPECT_EQ(d.ChangedSectors(), std::vector<int64_t>{0});
  const std::string dump = d.Tool("sfdisk -d");
  EXPECT_NE(dump.find("start=       18432, size=       16384, type=83, bootable"), std::string::npos) << dump;
  // The newline right after the type shows that the first partition has lost its bootable mark.
  EXPECT_NE(dump.find("start=        2048, size=       16384, type=6\n"), std::string::npos) << dump;
}

TEST(PartitionEditApply, GptOffThenOnGivesBackTheOriginalSectors) {
  EditDisk d(kGptDisk);
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(PartEditAction(*d.list, 0, kActionNone), kActionGptOff);
  // The answers are filled in again before each run, since every edit asks its own question.
  EditAnswers::answers = {kPartAnswerYes};
  ASSERT_TRUE(PartEditRun(*d.list, kActionGptOff, 0));
  // The state names the edit that is possible next: once the GPT is off, it can be turned on.
  EXPECT_EQ(PartGptState(*d.list), kActionGptOn);
  EXPECT_EQ(PartEditAction(*d.list, 0, kActionGptOn), kActionGptOn);
  EditAnswers::answers = {kPartAnswerYes};
  ASSERT_TRUE(PartEditRun(*d.list, kActionGptOn, 0));
  // Both edits are still pending at this point, so a single Apply covers them. The result has to
  // equal the original image byte for byte, header checksums included.
  ASSERT_TRUE(PartApplyChanges(*d.list, false));
  d.Close();
  EXPECT_EQ(d.Bytes(), d.before);
}

TEST(PartitionEditApply, GptOffLeavesNoSignatureForTheTools) {
  EditDisk d(kGptDisk);
  ASSERT_TRUE(d.ok());
  EditAndApply(d, kActionGptOff, 0);
  // The same three sectors as when the GPT is removed: the MBR and the two headers, with the
  // arrays left alone.
  EXPECT_EQ(d.ChangedSectors(), (std::vector<int64_t>{0, 1, 65535}));
  EXPECT_EQ(d.Tool("mmls").find("GUID Partition Table"), std::string::npos);
}

// The primary header cannot be read: going on still switches the backup off;
// No leaves nothing pending.
TEST(PartitionEditApply, GptOffAsksToGoOnPastAnUnreadableHeader) {
  for (const int32_t answer : {kPartAnswerYes, kPartAnswerNo}) {
    SCOPED_TRACE(answer);
    test::TempFolder faults("zova-faults");
    // Each line gives the first sector, the number of sectors and the kind of error; here it is
    // sector 1, the primary header.
    faults.Write("faults.txt", "1 1 unc\n");
    EditDisk d(kGptDisk, ",rw,faults=" + (faults / "faults.txt").string());
    ASSERT_TRUE(d.ok());
    // The first answer confirms the edit, the second one replies to the read error.
    EditAnswers::answers = {kPartAnswerYes, answer};
    EXPECT_EQ(PartEditRun(*d.list, kActionGptOff, 0), answer == kPartAnswerYes);
    EXPECT_TRUE(EditAnswers::Asked("Error reading sector %~I.\nDo you wish to continue anyway?"));
    if (answer == kPartAnswerNo) {
      // Nothing is pending after No, so there is nothing to apply or compare.
      EXPECT_FALSE(HasPendingChanges(d.device()));
      continue;
    }
    ASSERT_TRUE(PartApplyChanges(*d.list, false));
    d.Close();
    // Sector 1 is missing from the list because it could not be read; the backup header loses its
    // signature all the same.
    EXPECT_EQ(d.ChangedSectors(), (std::vector<int64_t>{0, 65535}));
    const std::vector<uint8_t> now = d.Bytes();
    EXPECT_EQ(std::count(now.begin() + 65535 * 512, now.begin() + 65535 * 512 + 8, 0), 8);
  }
}

TEST(PartitionEditApply, ALogicalDiskCreatedInTheExtendedPartitionsFreeSpace) {
  EditDisk d(kMbrDisk);
  ASSERT_TRUE(d.ok());
  const int32_t gap = d.RecordAt(kKindGap, 71680);
  ASSERT_GE(gap, 0);
  EXPECT_EQ(PartEditAction(*d.list, gap, kActionNone), kActionCreate);
  EditAnswers::choices = {kPlaceLogical};
  // With -1 for both values the new disk takes all the gap offers. It starts at 71680 + 128 =
  // 71808, and 71808 + 26496 = 98304 is the end of the extended partition.
  EditAnswers::ranges = {{-1, -1}};
  EditAnswers::answers = {kPartAnswerYes};
  ASSERT_TRUE(PartEditRun(*d.list, kActionCreate, gap));
  ASSERT_TRUE(PartApplyChanges(*d.list, false));
  d.Close();
  // A new EBR linked behind the second one, one alignment unit before the
  // disk; the tables of the other disks stay as they were.
  EXPECT_EQ(d.ChangedSectors(), (std::vector<int64_t>{53248, 71680}));
  const std::string dump = d.Tool("sfdisk -d");
  // The existing logical disks keep numbers 5 and 6, so the new one has to come last in the chain.
  EXPECT_NE(dump.find("7 : start=       71808, size=       26496, type=6"), std::string::npos) << dump;
  EXPECT_NE(dump.find("5 : start=       36864, size=       16384, type=7"), std::string::npos) << dump;
  EXPECT_NE(dump.find("6 : start=       55296, size=       16384, type=7"), std::string::npos) << dump;
  EXPECT_NE(d.Tool("sfdisk --verify").find("No errors detected"), std::string::npos) << d.Tool("sfdisk --verify");
  EXPECT_NE(d.Tool("mmls").find("0000071808   0000098303   0000026496   DOS FAT16 (0x06)"), std::string::npos);
}

TEST(PartitionEditApply, AGptEntryCreatedInFreeSpace) {
  EditDisk d(kGptDisk);
  ASSERT_TRUE(d.ok());
  const int32_t gap = d.RecordAt(kKindGap, 51200);
  ASSERT_GE(gap, 0);
  EditAnswers::choices = {kPlaceGpt};
  EditAnswers::ranges = {{-1, -1}};
  // The gap already starts on an aligned sector, so the partition begins at 51200 itself, with no
  // room left in front.
  ASSERT_TRUE(PartEditRun(*d.list, kActionCreate, gap));
  ASSERT_TRUE(PartApplyChanges(*d.list, false));
  d.Close();
  const std::string verify = d.Tool("sgdisk -v");
  EXPECT_NE(verify.find("No problems found"), std::string::npos) << verify;
  // The fourth entry still fits in the first sector of each array, so one array sector and one
  // header change per copy.
  EXPECT_EQ(d.ChangedSectors(), (std::vector<int64_t>{1, 2, 65503, 65535}));
  const std::string fourth = d.Tool("sgdisk -i 4");
  EXPECT_NE(fourth.find("First sector: 51200"), std::string::npos) << fourth;
  EXPECT_NE(fourth.find("Partition name: 'Basic data partition'"), std::string::npos) << fourth;
  // The well-known type GUID for basic data partitions.
  EXPECT_NE(fourth.find("EBD0A0A2-B9E5-4433-87C0-68B6B72699C7"), std::string::npos) << fourth;
  EXPECT_NE(d.Tool("sgdisk -i 3").find("6A5E0000-0000-4000-8000-000000000003"), std::string::npos);
  EXPECT_NE(d.Tool("mmls").find("003       0000051200"), std::string::npos);
}

// The first free-space record of the list, or -1.
int32_t FirstGap(const EditDisk& d) {
  for (int32_t i = 0; i < d.list->model.RecordCount(); ++i)
    if (d.list->model.records[i].kind == kKindGap) return i;
  return -1;
}

// A GPT partition at the start of the usable area leaves the reserved gap
// before it: 32 MiB on a disk below 16 GiB.
TEST(PartitionEditApply, AGptEntryAtTheUsableStartFollowsTheReservedGap) {
  EditDisk d([](const std::filesystem::path& image) {
    // An image of 64 MiB has 131072 sectors; sgdisk gives it an empty GPT.
    test::RunTool("truncate -s 64M '" + image.string() + "' && sgdisk -o '" + image.string() + "'");
  });
  ASSERT_TRUE(d.ok());
  const int32_t gap = FirstGap(d);
  ASSERT_GE(gap, 0);
  EditAnswers::choices = {kPlaceGpt};
  EditAnswers::ranges = {{-1, -1}};
  ASSERT_TRUE(PartEditRun(*d.list, kActionCreate, gap));
  ASSERT_TRUE(PartApplyChanges(*d.list, false));
  d.Close();
  const std::string first = d.Tool("sgdisk -i 1");
  // 65536 sectors of 512 bytes are 32 MiB. The space at the end keeps a longer number that begins
  // with the same digits from matching.
  EXPECT_NE(first.find("First sector: 65536 "), std::string::npos) << first;
  EXPECT_NE(d.Tool("sgdisk -v").find("No problems found"), std::string::npos) << d.Tool("sgdisk -v");
}

// An empty MBR that carries a disk identifier keeps it for its first
// partition: Linux names the partitions by it.
TEST(PartitionEditApply, TheFirstPartitionOfAnEmptyMbrKeepsTheDiskIdentifier) {
  EditDisk d([](const std::filesystem::path& image) {
    std::vector<uint8_t> sector(512, 0);
    // The disk identifier is at offset 440 and the signature at 510; the partition entries between
    // them stay zero.
    StoreLe32(sector.data() + 440, 0x11223344);
    StoreLe16(sector.data() + 510, 0xAA55);
    std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(sector.data()), 512);
    // Growing the file fills it with zeros, so nothing behind the MBR can be mistaken for a
    // volume.
    std::filesystem::resize_file(image, 64 << 20);
  });
  ASSERT_TRUE(d.ok());
  int32_t gap = FirstGap(d);
  // If the list has no gap record, the partition is created from the device row instead.
  if (gap < 0) gap = 0;
  EditAnswers::choices = {kPlacePrimary};
  EditAnswers::ranges = {{-1, -1}};
  ASSERT_TRUE(PartEditRun(*d.list, kActionCreate, gap));
  ASSERT_TRUE(PartApplyChanges(*d.list, false));
  d.Close();
  EXPECT_EQ(d.ChangedSectors(), std::vector<int64_t>{0});
  const std::string dump = d.Tool("sfdisk -d");
  EXPECT_NE(dump.find("label-id: 0x11223344"), std::string::npos) << dump;
  // The partition starts one unit of 128 sectors into the disk and reaches its end: 128 + 130944 =
  // 131072.
  EXPECT_NE(dump.find("start=         128, size=      130944, type=6"), std::string::npos) << dump;
}

TEST(PartitionEditApply, NoAtTheWriteQuestionWritesNothingAndKeepsTheEdit) {
  EditDisk d(kMbrDisk);
  ASSERT_TRUE(d.ok());
  EditAnswers::answers = {kPartAnswerYes};
  ASSERT_TRUE(PartEditRun(*d.list, kActionBootable, d.RecordAt(kKindPrimary, 18432)));
  // The edit's own question has been answered with Yes by now; this reply is for the separate
  // question that Apply asks before it writes.
  WriteAnswer::answer = kAnswerNo;
  EXPECT_FALSE(PartApplyChanges(*d.list, false));
  // The edit is still held, so the user can apply it later.
  EXPECT_TRUE(PartHasPartitioningChanges(*d.list->device));
  d.Close();
  EXPECT_EQ(d.Bytes(), d.before);
}

TEST(PartitionEditApply, CancellingTheQuestionLeavesNothingPending) {
  EditDisk d(kMbrDisk);
  ASSERT_TRUE(d.ok());
  // Both edits ask first, and Cancel has to leave each of them without effect. With nothing held,
  // Apply then reports false.
  for (int32_t action : {kActionRemove, kActionBootable}) {
    EditAnswers::answers = {kPartAnswerCancel};
    EXPECT_FALSE(PartEditRun(*d.list, action, d.RecordAt(kKindPrimary, 18432)));
  }
  EXPECT_FALSE(HasPendingChanges(d.device()));
  EXPECT_FALSE(PartApplyChanges(*d.list, false));
  d.Close();
  EXPECT_EQ(d.Bytes(), d.before);
}

TEST(PartitionEditApply, AReadOnlyDiskIsNeverWritten) {
  EditDisk d(kMbrDisk, "", false);
  ASSERT_TRUE(d.ok());
  EditAnswers::answers = {kPartAnswerYes};
  // The result is not checked: whatever the edit answers on a read-only disk, Apply must fail and
  // the bytes must stay.
  PartEditRun(*d.list, kActionBootable, d.RecordAt(kKindPrimary, 18432));
  EXPECT_FALSE(PartApplyChanges(*d.list, false));
  d.Close();
  EXPECT_EQ(d.Bytes(), d.before);
}

// The next EBR cannot be read: the removal stops before anything is stored,
// and nothing of it stays pending.
TEST(PartitionEditApply, AnUnreadableTableStopsTheEditWithNothingPending) {
  for (const char* kind : {"unc", "idnf"}) {
    SCOPED_TRACE(kind);
    test::TempFolder faults("zova-faults");
    // Sector 53248 is the EBR of the second logical disk. Removing the first disk needs it, as the
    // chain has to be joined again around the gap.
    faults.Write("faults.txt", std::string("53248 1 ") + kind + "\n");
    EditDisk d(kMbrDisk, ",rw,faults=" + (faults / "faults.txt").string());
    ASSERT_TRUE(d.ok());
    const int32_t logical = d.RecordAt(kKindLogical, 36864);
    ASSERT_GE(logical, 0);
    EditAnswers::answers = {kPartAnswerYes};
    EXPECT_FALSE(PartEditRun(*d.list, kActionRemove, logical));
    EXPECT_TRUE(EditAnswers::Asked("Error reading sector %~I."));
    EXPECT_FALSE(HasPendingChanges(d.device()));
    d.Close();
    EXPECT_EQ(d.Bytes(), d.before);
  }
}

TEST(PartitionEditApply, AFullOverlayFailsTheGptWriteWithNothingPending) {
  // Eight sectors are too few for a GPT with its arrays. The limit is a global setting, needed
  // only while the disk is opened, and it is put back before the first assertion so that a failure
  // cannot carry it into other tests.
  DevSettings().maxModBytes = 8 * 512;
  EditDisk d(kGptDisk);
  DevSettings() = DeviceSettings{};
  ASSERT_TRUE(d.ok());
  EditAnswers::answers = {kPartAnswerYes};
  EXPECT_FALSE(PartEditRun(*d.list, kActionRemove, d.RecordAt(kKindGptEntry, 18432)));
  EXPECT_TRUE(EditAnswers::Asked("Buffer is full."));
  // Changes stored before the buffer ran full must be taken back too; half a GPT may not stay
  // pending.
  EXPECT_FALSE(HasPendingChanges(d.device()));
}

// The backup header's sector cannot be written: Apply reports the failure.
TEST(PartitionEditApply, AWriteFaultFailsTheApply) {
  test::TempFolder faults("zova-faults");
  faults.Write("faults.txt", "65535 1 idnf\n");
  EditDisk d(kGptDisk, ",rw,faults=" + (faults / "faults.txt").string());
  ASSERT_TRUE(d.ok());
  EditAnswers::answers = {kPartAnswerYes};
  // The edit itself succeeds, because it only holds the changes; the error appears when Apply
  // writes them.
  ASSERT_TRUE(PartEditRun(*d.list, kActionRemove, d.RecordAt(kKindGptEntry, 18432)));
  EXPECT_FALSE(PartApplyChanges(*d.list, false));
  d.Close();
  const std::vector<int64_t> changed = d.ChangedSectors();
  // Other sectors may have been written before the error, so only the failing one is checked.
  EXPECT_EQ(std::count(changed.begin(), changed.end(), 65535), 0);
}

TEST(PartitionEditApply, AnEditOfADamagedGptRebuildsThePrimaryHeader) {
  EditDisk d("local/gpt-disk-primary-header-zeroed.img.xz");
  ASSERT_TRUE(d.ok());
  // The primary header is zeroed, so finding this entry shows that the GPT was read by way of the
  // backup.
  const int32_t third = d.RecordAt(kKindGptEntry, 34816);
  ASSERT_GE(third, 0);
  EditAndApply(d, kActionBootable, third);
  // Headers and arrays of both copies are written, although the flag alone is a change to one
  // entry.
  EXPECT_EQ(d.ChangedSectors(), (std::vector<int64_t>{1, 2, 65503, 65535}));
  const std::string verify = d.Tool("sgdisk -v");
  EXPECT_NE(verify.find("No problems found"), std::string::npos) << verify;
  // On GPT the flag is attribute bit 2, legacy BIOS bootable, so the value is 4.
  EXPECT_NE(d.Tool("sgdisk -i 3").find("Attribute flags: 0000000000000004"), std::string::npos);
  const std::vector<uint8_t> now = d.Bytes();
  EXPECT_EQ(std::string(now.begin() + 512, now.begin() + 520), "EFI PART");
}

// A table block is 512 bytes whatever the sector size: the rest of the
// sector keeps what it held.
TEST(PartitionEditApply, ATableBlockOnA4096ByteSectorKeepsTheRestOfTheSector) {
  EditDisk d(
      [](const std::filesystem::path& image) {
        // A fill byte other than zero shows whether the rest of the sector was kept or merely
        // cleared.
        std::ofstream(image, std::ios::binary) << std::string(size_t(4) << 20, '\x5A');
      },
      ",rw,sector=4096");
  ASSERT_TRUE(d.ok());
  ASSERT_EQ(d.model().sectorSize, 4096u);
  const std::vector<uint8_t> block(512, 0xAB);
  // Sector 1 starts at byte 4096. The block covers 4096 to 4607, and the 3584 bytes after it must
  // still hold the fill.
  ASSERT_TRUE(PartWriteSector(*d.list, block.data(), part_tag::kBootSignature, 1));
  ASSERT_TRUE(PartApplyChanges(*d.list, false));
  d.Close();
  const std::vector<uint8_t> now = d.Bytes();
  EXPECT_EQ(std::count(now.begin() + 4096, now.begin() + 4608, 0xAB), 512);
  EXPECT_EQ(std::count(now.begin() + 4608, now.begin() + 8192, 0x5A), 8192 - 4608);
  EXPECT_EQ(d.ChangedSectors(4096), std::vector<int64_t>{1});
}

// Boot-code files in a folder that the machine sees as drive T:.
// The FAT probe stays registered while they live, so that the volumes are known.
class BootCodeFiles {
 public:
  BootCodeFiles(const char* image, size_t imageBytes, size_t mbrBytes) {
    // The two files use different fill bytes, so a test can tell which of them a byte on the disk
    // came from.
    std::string code(imageBytes, '\xC3');
    folder_.Write(image, code);
    // A size of 0 writes no MBR.BIN at all, which stands for a missing file.
    if (mbrBytes) folder_.Write("MBR.BIN", std::string(mbrBytes, '\xB8'));
  }
  std::string Folder() const { return folder_.path().string(); }

 private:
  test::TempFolder folder_{"zova-bootcode"};
  test::FatProbe fat_;
  // Declared after the probe it points to, so it is destroyed first and never refers to a dead
  // probe.
  test::ScopedFsModule module_{kFat, &fat_};
};

// Reads a 32-bit little-endian value; the caller makes sure that four bytes are there.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

TEST(PartitionEditApply, BootCodeForAFat16PartitionMakesItTheActiveOne) {
  const BootCodeFiles files("FAT16BS.BIN", 512, 300);
  EditDisk d(kMbrDisk, ",rw", true, files.Folder());
  ASSERT_TRUE(d.ok());
  const int32_t fat = d.RecordAt(kKindPrimary, 2048);
  ASSERT_GE(fat, 0);
  EXPECT_EQ(PartEditAction(*d.list, fat, kActionBootCode), kActionBootCode);
  // The Linux partition is refused: this edit needs a volume that it has a boot image for.
  EXPECT_EQ(PartEditAction(*d.list, d.RecordAt(kKindPrimary, 18432), kActionBootCode), kActionNone);
  EditAnswers::file = "T:\\FAT16BS.BIN";
  EditAndApply(d, kActionBootCode, fat);
  // Two sectors change: the MBR gets its code and the active flag, the partition's first sector
  // the boot image.
  EXPECT_EQ(d.ChangedSectors(), (std::vector<int64_t>{0, 2048}));
  const std::vector<uint8_t> now = d.Bytes();
  EXPECT_EQ(std::count(now.begin(), now.begin() + 300, 0xB8), 300);
  // The MBR code may be shorter than its area: 300 bytes come from the file, and 140 zeros fill it
  // up to the disk signature at 440.
  EXPECT_EQ(std::count(now.begin() + 300, now.begin() + 440, 0), 140);
  EXPECT_TRUE(std::equal(now.begin() + 440, now.begin() + 446, d.before.begin() + 440)) << "disk signature";
  const std::string dump = d.Tool("sfdisk -d");
  EXPECT_NE(dump.find("start=        2048, size=       16384, type=6, bootable"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("type=83, bootable"), std::string::npos) << dump;
  const size_t boot = 2048 * 512;
  // The volume's BPB and label fields are its own; the code is the file's.
  EXPECT_TRUE(std::equal(now.begin() + boot + 11, now.begin() + boot + 28, d.before.begin() + boot + 11));
  EXPECT_TRUE(std::equal(now.begin() + boot + 39, now.begin() + boot + 62, d.before.begin() + boot + 39));
  // The hidden sectors field must hold the partition's start, since boot code adds it to find the
  // volume on the disk.
  EXPECT_EQ(Le32(now, boot + 28), 2048u);
  // 0x80 is the BIOS number of the first hard disk.
  EXPECT_EQ(now[boot + 36], 0x80);
  EXPECT_EQ(now[boot + 62], 0xC3);
  // The file's last two bytes are stored as they are, so the image has to bring its own signature.
  EXPECT_EQ(now[boot + 510], 0xC3);
}

TEST(PartitionEditApply, BootCodeForAFloppyTakesTheFat12ImageAndDriveZero) {
  // No MBR.BIN is written: a floppy has no partition table, and the edit has to work without that
  // file.
  const BootCodeFiles files("FAT12BS.BIN", 512, 0);
  EditDisk d("local/fat12.img.xz", ",rw", true, files.Folder());
  ASSERT_TRUE(d.ok());
  EditAnswers::file = "T:\\FAT12BS.BIN";
  EditAndApply(d, kActionBootCode, 0);
  EXPECT_EQ(d.ChangedSectors(), std::vector<int64_t>{0});
  const std::vector<uint8_t> now = d.Bytes();
  EXPECT_TRUE(std::equal(now.begin() + 11, now.begin() + 28, d.before.begin() + 11));
  // The volume starts at sector 0 of the disk, so there are no hidden sectors, and the drive
  // number is 0 for the first floppy.
  EXPECT_EQ(Le32(now, 28), 0u);
  EXPECT_EQ(now[36], 0x00);
  EXPECT_EQ(now[100], 0xC3);
}

// Nothing is stored unless the image file holds exactly 512 bytes and
// MBR.BIN at least 256.
TEST(PartitionEditApply, BootCodeFilesOfTheWrongSizeStoreNothing) {
  struct Case {
    size_t image, mbr;
  };
  // One byte either side of 512 for the image, one byte below the minimum for MBR.BIN, and no
  // MBR.BIN at all.
  for (const Case c : {Case{511, 300}, Case{513, 300}, Case{512, 255}, Case{512, 0}}) {
    SCOPED_TRACE(std::to_string(c.image) + "/" + std::to_string(c.mbr));
    const BootCodeFiles files("FAT16BS.BIN", c.image, c.mbr);
    EditDisk d(kMbrDisk, ",rw", true, files.Folder());
    ASSERT_TRUE(d.ok());
    EditAnswers::file = "T:\\FAT16BS.BIN";
    EditAnswers::answers = {kPartAnswerYes};
    EXPECT_FALSE(PartEditRun(*d.list, kActionBootCode, d.RecordAt(kKindPrimary, 2048)));
    EXPECT_TRUE(EditAnswers::Asked("Error reading file"));
    // MBR and boot sector belong together: if one file is refused, the other one's code may not
    // stay pending either.
    EXPECT_FALSE(HasPendingChanges(d.device()));
  }
}

}  // namespace
}  // namespace zova

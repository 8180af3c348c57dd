// The MBR type a partition made for a FAT volume gets: by the boot sector's
// variant and the partition's size, and end to end through the insert
// command of the partition editor with the FAT module registered.
#include "fs/fat/fat_partition_type.h"

#include <gtest/gtest.h>

#include <vector>

#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_module.h"
#include "fs/fat/fat_test_support.h"
#include "partition/edit_rules.h"
#include "partition/edit_test_support.h"
#include "partition/test_facts.h"

namespace zova {
namespace {

using test::EditAnswers;
using test::EditDisk;

// FAT32 (LBA) for a FAT32 boot sector, an unreadable one or one whose BPB
// does not hold; else by the partition's size.
TEST(FatPartitionType, ByVariantAndSize) {
  constexpr int64_t kMiB = int64_t(1) << 20;
  struct Case {
    const char* image;  // null: the boot sector cannot be read
    int64_t bytes;
    int32_t type;
  } const cases[] = {
      {"local/fat12.img.xz", 8 * kMiB, kMbrTypeFat12},       {"local/fat16.img.xz", 16 * kMiB, kMbrTypeFat12},
      {"local/fat16.img.xz", 20 * kMiB, kMbrTypeFat16Small}, {"local/fat16.img.xz", 32 * kMiB, kMbrTypeFat16Lba},
      {"local/fat32.img.xz", 8 * kMiB, kMbrTypeFat32Lba},    {nullptr, 8 * kMiB, kMbrTypeFat32Lba},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image ? c.image : "unread");
    const std::vector<uint8_t> image = c.image ? test::LoadImage(c.image) : std::vector<uint8_t>();
    ASSERT_TRUE(!c.image || image.size() >= 512);
    EXPECT_EQ(FatCreatedPartitionType(c.image ? image.data() : nullptr, c.bytes), c.type);
  }
  const std::vector<uint8_t> zeroed(512, 0);
  EXPECT_EQ(FatCreatedPartitionType(zeroed.data(), 8 * kMiB), kMbrTypeFat32Lba) << "a BPB that does not hold";
}

// The MBR's entries were wiped: the FAT volume the search finds goes back
// as a primary partition of its own length, typed by its size.
TEST(FatPartitionType, InsertingAFoundVolumePutsItBackIntoTheMbr) {
  FatModule fat;
  const test::ScopedFsModule module(kFsFat, &fat);
  EditDisk d("local/mbr-disk-table-wiped.img.xz");
  ASSERT_TRUE(d.ok());
  uint8_t abort = 0;
  d.model().requestedMode = kSearchExtended;
  PartListSearch(*d.list, kSearchExtended, true, abort);
  const int32_t found = d.RecordAt(kKindOther, 2048);
  ASSERT_GE(found, 0);
  EXPECT_EQ(PartEditAction(*d.list, found, kActionNone), kActionInsert);
  EditAnswers::choices = {0};
  test::EditAndApply(d, kActionInsert, found);
  EXPECT_TRUE(EditAnswers::Asked("Select partition type"));
  EXPECT_EQ(d.ChangedSectors(), std::vector<int64_t>{0});
  const std::string dump = d.Tool("sfdisk -d");
  EXPECT_NE(dump.find("start=        2048, size=       16380, type=1\n"), std::string::npos) << dump;
}

}  // namespace
}  // namespace zova

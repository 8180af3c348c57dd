// The kinds Create Raw Partition offers for a gap: only what the placement
// can then do, with a default among them, or the reason when nothing can be
// done; disks past 2^32 sectors read as zeros behind their tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "partition/edit_place.h"
#include "partition/edit_test_support.h"
#include "partition/memory_disk.h"
#include "partition/rebuild.h"
#include "partition/test_disk.h"

namespace zova {
namespace {

using test::EditAnswers;

constexpr int64_t k2To32 = int64_t(1) << 32;
constexpr uint32_t kPrimary = KindBit(kPlacePrimary), kLogical = KindBit(kPlaceLogical);
constexpr uint32_t kExtended = KindBit(kPlaceExtended), kGpt = KindBit(kPlaceGpt);

struct Entry {
  int64_t lba;  // of the table sector
  int slot;
  uint8_t type;
  uint32_t start, count;  // relative, as stored
};

struct Case {
  const char* what;
  int64_t sectors;
  std::vector<Entry> entries;
  int64_t gapFrom;         // the first gap starting at or after this sector
  uint32_t enabled;        // of the kind box; 0: no box
  int32_t preset;
  const char* refusal;     // the message instead of the box
};

TEST(PartitionCreateKinds, OnlyWhatCanBeDoneIsOffered) {
  const Case cases[] = {
      {"a disk past 2^32 sectors with an MBR entry: no GPT, primary preselected",
       2 * k2To32, {{0, 0, 0x07, 2048, 2048}}, 4096, kPrimary | kLogical | kExtended, kPlacePrimary, nullptr},
      {"a gap that starts past 2^32 on an MBR disk: nothing an MBR can hold",
       2 * k2To32, {{0, 0, 0x07, 2048, 0xFFFFFFFF}}, k2To32, 0, 0, "MBR supports up to 2TiB only."},
      {"four primary partitions around a gap: no slot for a primary or an extended partition",
       1 << 17,
       {{0, 0, 0x07, 2048, 2048}, {0, 1, 0x07, 4096, 2048}, {0, 2, 0x07, 65536, 2048}, {0, 3, 0x07, 67584, 2048}},
       6144, 0, 0, "No free entries in the partition table."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::MemoryDisk disk(std::vector<uint8_t>(size_t(16) << 20, 0));
    disk.Geometry().totalSectors = c.sectors;
    disk.zerosToEnd = true;
    for (const Entry& e : c.entries) {
      test::PutMbrEntry(disk.sector(e.lba), e.slot, 0, e.type, e.start, e.count);
      test::PutSignature(disk.sector(e.lba));
    }
    PartitionList* list = PartListCreate(disk);
    ASSERT_TRUE(list);
    uint8_t abort = 0;
    PartListRebuild(*list, false, abort);
    int32_t gap = -1;
    for (int32_t i = 0; i < list->model.RecordCount() && gap < 0; ++i)
      if (list->model.records[i].kind == kKindGap && list->model.records[i].start >= c.gapFrom * 512) gap = i;
    ASSERT_GE(gap, 0);
    PartEditHooks hooks;
    hooks.ask = EditAnswers::Ask;
    hooks.choose = EditAnswers::Choose;
    SetPartEditHooks(&hooks);
    EditAnswers::Reset();
    EXPECT_FALSE(PartCreateCommand(*list, gap));  // the box is cancelled
    SetPartEditHooks(nullptr);
    if (c.enabled) {
      ASSERT_EQ(EditAnswers::offered.size(), 1u);
      EXPECT_EQ(EditAnswers::offered[0].enabled, c.enabled);
      EXPECT_EQ(EditAnswers::offered[0].preset, c.preset);
      EXPECT_NE(EditAnswers::offered[0].enabled & KindBit(EditAnswers::offered[0].preset), 0u);
    } else {
      EXPECT_TRUE(EditAnswers::offered.empty());
      EXPECT_TRUE(EditAnswers::Asked(c.refusal));
    }
  }
}

}  // namespace
}  // namespace zova

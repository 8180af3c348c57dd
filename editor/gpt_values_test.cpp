#include "editor/gpt_values.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/endian.h"

namespace zova {
namespace {

struct Slot {
  uint8_t flag;
  uint8_t type;
  uint32_t start;
  uint32_t count;
};

std::vector<uint8_t> Mbr(std::initializer_list<Slot> slots, uint16_t signature = 0xAA55) {
  std::vector<uint8_t> s(512);
  int i = 0;
  for (const Slot& slot : slots) {
    uint8_t* e = s.data() + 446 + 16 * i++;
    e[0] = slot.flag;
    e[4] = slot.type;
    StoreLe32(e + 8, slot.start);
    StoreLe32(e + 12, slot.count);
  }
  StoreLe16(s.data() + 510, signature);
  return s;
}

// The mark of one item of a slot, by its kind, in the wide layout.
int32_t Mark(const std::vector<uint8_t>& sector, int32_t slot, uint8_t kind,
             GptLayoutKind layout = GptLayoutKind::kMbrWide) {
  const int32_t row = layout == GptLayoutKind::kMbrWide ? 3 + slot : 4 + 3 * slot + (kind >= kMbrRelative ? 1 : 0);
  for (int32_t f = 0; f < GptFieldCount(layout, row, sector.data(), 512); ++f) {
    EditorField field;
    if (GptViewGetField(layout, row, f, field) && GptItemKindOf(field) == kind && !EditorFieldIsText(field))
      return GptValueMark(GptBlockFacts{layout, 0, 512}, sector.data(), 512, row, field);
  }
  return -1;
}

TEST(GptValuesTest, MbrEntriesAreJudgedAgainstEachOther) {
  struct Case {
    const char* what;
    std::vector<uint8_t> sector;
    int32_t slot;
    uint8_t kind;
    int32_t mark;
  };
  const Case cases[] = {
      {"a sound entry", Mbr({{0x80, 0x07, 2048, 4096}}), 0, kMbrRelative, 0},
      {"overlapping: the later start", Mbr({{0, 7, 2048, 4096}, {0, 7, 4096, 4096}}), 1, kMbrRelative, 8},
      {"overlapping: the later entry's count", Mbr({{0, 7, 2048, 4096}, {0, 7, 4096, 4096}}), 1, kMbrCount, 0},
      {"overlapping: the earlier count", Mbr({{0, 7, 2048, 4096}, {0, 7, 4096, 4096}}), 0, kMbrCount, 8},
      {"overlapping: the earlier start", Mbr({{0, 7, 2048, 4096}, {0, 7, 4096, 4096}}), 0, kMbrRelative, 0},
      {"contained: its start", Mbr({{0, 7, 2048, 4096}, {0, 7, 4096, 1000}}), 1, kMbrRelative, 8},
      {"contained: its count", Mbr({{0, 7, 2048, 4096}, {0, 7, 4096, 1000}}), 1, kMbrCount, 8},
      {"containing: its count", Mbr({{0, 7, 2048, 4096}, {0, 7, 4096, 1000}}), 0, kMbrCount, 0},
      {"two active flags: the first", Mbr({{0x80, 7, 2048, 10}, {0x80, 7, 4096, 10}}), 0, kMbrFlag, 8},
      {"two active flags: the second", Mbr({{0x80, 7, 2048, 10}, {0x80, 7, 4096, 10}}), 1, kMbrFlag, 8},
      {"flag 01h", Mbr({{0x01, 7, 2048, 10}}), 0, kMbrFlag, 8},
      {"two extended entries", Mbr({{0, 0x05, 2048, 10}, {0, 0x0F, 4096, 10}}), 1, kMbrType, 8},
      {"relative sector 0", Mbr({{0, 7, 0, 10}}), 0, kMbrRelative, 8},
      {"sector count 0", Mbr({{0, 7, 2048, 0}}), 0, kMbrCount, 8},
      {"an unused slot is dimmed", Mbr({{0, 7, 2048, 10}}), 1, kMbrRelative, 10},
      {"an unused slot's flag", Mbr({{0, 7, 2048, 10}, {0x80, 0, 0, 0}}), 1, kMbrFlag, 8},
      {"no signature dims the entries", Mbr({{0x80, 7, 2048, 10}}, 0), 0, kMbrRelative, 10},
      {"no signature marks it", Mbr({{0x80, 7, 2048, 10}}, 0), 0, kMbrSignature, 8},
      {"the size is never marked", Mbr({{0, 7, 2048, 0}}), 0, kMbrSize, 0},
  };
  for (const Case& c : cases) {
    const int32_t row = c.kind == kMbrSignature ? 7 : 3 + c.slot;
    if (c.kind == kMbrSignature) {
      EditorField f;
      ASSERT_TRUE(GptViewGetField(GptLayoutKind::kMbrWide, row, 1, f));
      EXPECT_EQ(GptValueMark(GptBlockFacts{GptLayoutKind::kMbrWide, 0, 512}, c.sector.data(), 512, row, f), c.mark)
          << c.what;
      continue;
    }
    EXPECT_EQ(Mark(c.sector, c.slot, c.kind), c.mark) << c.what;
  }
  const std::vector<uint8_t> used = Mbr({{0, 7, 2048, 10}});
  EXPECT_EQ(Mark(used, 0, kMbrStartCylinder, GptLayoutKind::kMbrNarrow), 10) << "a narrow view dims CHS values";
  EXPECT_EQ(Mark(used, 0, kMbrStartCylinder), 0);
}

TEST(GptValuesTest, TheProtectiveEntryShowsNoSizeAndTheNarrowLayoutTakesThreeRowsASlot) {
  const std::vector<uint8_t> protective = Mbr({{0, 0xEE, 1, 0xFFFFFFFF}});
  EXPECT_EQ(GptFieldCount(GptLayoutKind::kMbrWide, 3, protective.data(), 512), 19);
  EXPECT_EQ(GptFieldCount(GptLayoutKind::kMbrWide, 4, protective.data(), 512), 20);
  EXPECT_EQ(GptFieldCount(GptLayoutKind::kMbrNarrow, 5, protective.data(), 512), 5);
  EXPECT_EQ(GptRowCount(GptLayoutKind::kMbrWide, 512), 8);
  EXPECT_EQ(GptRowCount(GptLayoutKind::kMbrNarrow, 512), 17);
  EXPECT_EQ(GptRowCount(GptLayoutKind::kEntries, 512), 28);
  bool second = false;
  EXPECT_EQ(GptMbrSlot(GptLayoutKind::kMbrNarrow, 8, &second), 1);
  EXPECT_TRUE(second);
  EXPECT_EQ(GptMbrSlot(GptLayoutKind::kMbrNarrow, 16, &second), -1) << "the signature row";

  EditorField f;
  ASSERT_TRUE(GptViewGetField(GptLayoutKind::kMbrWide, 5, 14, f));  // slot 2's relative sector
  EXPECT_EQ(f.offset, 454 + 32);
  EXPECT_EQ(f.column, 13 + 33) << "the LBA part stands right of the CHS part";
  ASSERT_TRUE(GptViewGetField(GptLayoutKind::kMbrNarrow, 11, 0, f));  // slot 2's relative sector
  EXPECT_EQ(f.offset, 454 + 32);
  EXPECT_EQ(f.column, 13);
  ASSERT_TRUE(GptViewGetField(GptLayoutKind::kEntries, 7 * 3 + 3, 0, f));  // entry 3's first LBA
  EXPECT_EQ(f.offset, 3 * 128 + 32);
}

TEST(GptValuesTest, ChsPartsArePackedAndOutOfRangeValuesRefused) {
  std::vector<uint8_t> s = Mbr({{0, 7, 2048, 10}});
  EditorField cylinder;
  ASSERT_TRUE(GptViewGetField(GptLayoutKind::kMbrWide, 3, 1, cylinder));
  ASSERT_EQ(GptItemKindOf(cylinder), kMbrStartCylinder);
  bool handled = false;
  EXPECT_TRUE(GptChsStore(s.data(), 512, cylinder, 1023, &handled));
  EXPECT_TRUE(handled);
  EXPECT_EQ(s[446 + 2], 0xC0) << "cylinder bits 8-9 in bits 6-7";
  EXPECT_EQ(s[446 + 3], 0xFF);
  uint8_t value[kEditorValueMax] = {};
  ASSERT_TRUE(GptComputedValue(GptBlockFacts{GptLayoutKind::kMbrWide, 0, 512}, s.data(), 512, 3, cylinder, value));
  EXPECT_EQ(LoadLe16(value), 1023);
  EXPECT_FALSE(GptChsStore(s.data(), 512, cylinder, 1024, &handled));

  EditorField sector;
  ASSERT_TRUE(GptViewGetField(GptLayoutKind::kMbrWide, 3, 3, sector));
  ASSERT_EQ(GptItemKindOf(sector), kMbrStartSector);
  EXPECT_TRUE(GptChsStore(s.data(), 512, sector, 63, &handled));
  EXPECT_EQ(s[446 + 2], 0xFF) << "the cylinder bits kept";
  EXPECT_FALSE(GptChsStore(s.data(), 512, sector, 64, &handled));

  EditorField head;
  ASSERT_TRUE(GptViewGetField(GptLayoutKind::kMbrWide, 3, 2, head));
  EXPECT_FALSE(GptChsStore(s.data(), 512, head, 256, &handled));
  EditorField type;
  ASSERT_TRUE(GptViewGetField(GptLayoutKind::kMbrWide, 3, 4, type));
  GptChsStore(s.data(), 512, type, 7, &handled);
  EXPECT_FALSE(handled) << "the type byte is the base's";
}

TEST(GptValuesTest, TheHeaderCrcCoversNinetyTwoBytesWithItsFieldAsZero) {
  std::vector<uint8_t> h(512);
  std::memcpy(h.data(), "EFI PART", 8);
  StoreLe32(h.data() + 12, 96);
  const uint32_t crc92 = GptHeaderCrc(h.data(), 512, 92);
  StoreLe32(h.data() + 16, crc92);
  EXPECT_EQ(GptHeaderCrc(h.data(), 512, 92), crc92) << "the stored CRC is not part of it";
  EXPECT_NE(GptHeaderCrc(h.data(), 512, 96), crc92);
  EXPECT_EQ(GptHeaderCrc(h.data(), 60, 92), 0u) << "a block shorter than the header";
  EditorField stored;
  ASSERT_TRUE(GptViewGetField(GptLayoutKind::kHeader, 3, 0, stored));
  EXPECT_EQ(GptValueMark(GptBlockFacts{GptLayoutKind::kHeader, 0, 512}, h.data(), 512, 3, stored), 0);
  h[91] = 1;
  EXPECT_EQ(GptValueMark(GptBlockFacts{GptLayoutKind::kHeader, 0, 512}, h.data(), 512, 3, stored), 8);
}

}  // namespace
}  // namespace zova

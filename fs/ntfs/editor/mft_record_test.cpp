#include "fs/ntfs/editor/mft_record.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fs/ntfs/editor/mft_record_lines.h"
#include "fs/ntfs/ntfs_test_image.h"

namespace zova {
namespace {

std::vector<uint8_t> Record(int64_t n) {
  const test::NtfsTestVolume* v = test::NtfsTestVolumeOf(test::kNtfsImage);
  if (!v) return {};
  std::optional<std::vector<uint8_t>> r = v->Record(n);
  return r ? *r : std::vector<uint8_t>{};
}

std::u16string AttrLine(const std::vector<uint8_t>& r, const MftSlot& slot) {
  TextLine line;
  MftAttrLine(line, r, slot);
  return line.Text();
}

std::u16string Detail(const std::vector<uint8_t>& r, const MftSlot& slot, int32_t i) {
  TextLine line;
  const std::span<const uint8_t> attr = MftSlotAttr(r, slot);
  MftAttrDetailLine(line, r, slot.offset, attr, MftAttrKind(attr), i, MftTextForm{});
  return line.Text();
}

int32_t Lines(const std::vector<uint8_t>& r, const MftSlot& slot) {
  const std::span<const uint8_t> attr = MftSlotAttr(r, slot);
  return MftDetailLineCount(r, slot.offset, attr, MftAttrKind(attr));
}

// README.TXT: two names, a security descriptor and 68 bytes of resident data.
TEST(MftRecord, AResidentFileShowsItsAttributesAndValues) {
  std::vector<uint8_t> r = Record(71);
  ASSERT_FALSE(r.empty());
  const std::vector<MftSlot> slots = MftRecordSlots(r);
  ASSERT_EQ(slots.size(), 6u);
  EXPECT_EQ(slots.back().kind, MftSlotKind::kEnd);
  const MftKind kinds[] = {MftKind::kStdInfo, MftKind::kFileName, MftKind::kFileName, MftKind::kDump, MftKind::kDump};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(MftAttrKind(MftSlotAttr(r, slots[i])), kinds[i]) << i;

  TextLine header;
  MftHeaderLine(header, r);
  EXPECT_EQ(header.Text(), u" /   2 sectors/ MFT No: 71 (1)");
  EXPECT_EQ(MftHeaderLineCount(r), 15);
  EXPECT_EQ(AttrLine(r, slots[4]), u"[    2] 0x80                   $DATA: size:68");
  EXPECT_NE(AttrLine(r, slots[1]).find(u"$FILE_NAME: "), std::u16string::npos);
  EXPECT_EQ(AttrLine(r, slots[5]), u"    [End of attributes mark]");

  EXPECT_EQ(Lines(r, slots[0]), 8) << "a 48-byte $STANDARD_INFORMATION";
  EXPECT_EQ(Lines(r, slots[1]), 11);
  EXPECT_EQ(Detail(r, slots[1], 1).substr(0, 40), std::u16string(27, u' ') + u"Directory: 5 ");
  EXPECT_EQ(Lines(r, slots[4]), 5) << "68 bytes from offset 504 span five lines of 16";
  const std::u16string first = Detail(r, slots[4], 0);
  EXPECT_EQ(first.substr(4, 5), u"01F0:");
  EXPECT_EQ(first.substr(13, 24), std::u16string(24, u' ')) << "the value starts in the line's ninth byte";
  EXPECT_EQ(Detail(r, slots[4], 5), u"") << "past the value";
}

// fragmented.bin: a non-resident $DATA in two runs.
TEST(MftRecord, ANonResidentAttributeShowsItsHeaderAndRuns) {
  std::vector<uint8_t> r = Record(76);
  ASSERT_FALSE(r.empty());
  const std::vector<MftSlot> slots = MftRecordSlots(r);
  ASSERT_EQ(slots.size(), 5u);
  const MftSlot& data = slots[3];
  EXPECT_EQ(MftAttrKind(MftSlotAttr(r, data)), MftKind::kNonResident);
  EXPECT_EQ(AttrLine(r, data), u"[    2] 0x80                   $DATA: Size:32868 Alloc:36864");
  ASSERT_EQ(Lines(r, data), 10) << "seven header lines, two runs and the end";
  EXPECT_EQ(Detail(r, data, 5), std::u16string(27, u' ') + u"data size: 32868");
  EXPECT_EQ(Detail(r, data, 7), u"         +0:          4 cluster(s) @        444");
  EXPECT_EQ(Detail(r, data, 8), u"         +4:          5 cluster(s) @        450");
  EXPECT_EQ(Detail(r, data, 9), u"         [end of list]");

  std::vector<uint8_t> sparse = Record(87);  // sparse.bin
  const std::vector<MftSlot> s = MftRecordSlots(sparse);
  ASSERT_GE(s.size(), 2u);
  const MftSlot& holes = s[s.size() - 2];
  ASSERT_EQ(MftAttrKind(MftSlotAttr(sparse, holes)), MftKind::kNonResident);
  bool sparseRun = false;
  for (int32_t i = 7; i < Lines(sparse, holes) - 1; ++i) sparseRun |= Detail(sparse, holes, i).ends_with(u"@         -1");
  EXPECT_TRUE(sparseRun) << "a sparse run has no cluster";
}

TEST(MftRecord, ADirectoryRootExpandsIntoItsEntries) {
  std::vector<uint8_t> r = Record(5);
  ASSERT_FALSE(r.empty());
  const std::vector<MftSlot> slots = MftRecordSlots(r);
  ASSERT_GE(slots.size(), 4u);
  ASSERT_EQ(MftAttrKind(MftSlotAttr(r, slots[3])), MftKind::kIndexRoot);
  ASSERT_EQ(Lines(r, slots[3]), 1) << "the root of a large directory holds only its end mark";
  EXPECT_EQ(Detail(r, slots[3], 0), u"        [End of entries mark]");
}

TEST(MftRecord, ShortHeadersAndDamagedAttributes) {
  std::vector<uint8_t> r = Record(71);
  ASSERT_FALSE(r.empty());
  StoreLe16(r.data() + 4, 42);
  EXPECT_EQ(MftHeaderLineCount(r), 13);
  TextLine header;
  MftHeaderLine(header, r);
  EXPECT_EQ(header.Text(), u" /   2 sectors/ MFT No: -1 (1)") << "the short header has no number of its own";
  const MftHeaderField usn = MftHeaderFields(r, 12);
  EXPECT_STREQ(usn.label, "0x2A uint16");
  EXPECT_EQ(usn.offset, 42);
  EXPECT_EQ(MftHeaderFields(r, 13).size, 0);

  std::vector<uint8_t> bad = Record(71);
  StoreLe16(bad.data() + 128 + 20, 200);  // the first $FILE_NAME's value past its length
  std::vector<MftSlot> slots = MftRecordSlots(bad);
  ASSERT_EQ(slots.size(), 6u) << "a plausible length: the walk goes on past it";
  EXPECT_EQ(AttrLine(bad, slots[1]), u"    [Invalid/Unsupported attribute]");
  StoreLe32(bad.data() + 264 + 4, 3);  // the second one's length cannot be walked
  slots = MftRecordSlots(bad);
  ASSERT_EQ(slots.size(), 3u);
  EXPECT_EQ(slots[2].kind, MftSlotKind::kInvalid);
  EXPECT_TRUE(MftRecordSlots(std::span<uint8_t>(bad).first(20)).back().kind == MftSlotKind::kInvalid);
}

TEST(MftRecord, AnExpansionTakesRowsBelowItsElement) {
  const MftExpansion e{7, 2, MftKind::kFileName, 11, 128};
  struct Case {
    int64_t block;
    int32_t row;
    int32_t element;
    int32_t detail;
  } cases[] = {{7, 0, 0, -1}, {7, 2, 2, -1}, {7, 3, 2, 0}, {7, 13, 2, 10}, {7, 14, 3, -1}, {8, 3, 3, -1}};
  for (const Case& c : cases) {
    const MftRowPlace p = MftRowElement(e, c.block, c.row);
    EXPECT_EQ(p.element, c.element) << c.block << ":" << c.row;
    EXPECT_EQ(p.detail, c.detail) << c.block << ":" << c.row;
  }
  EXPECT_EQ(MftRowCount(6, e, 7), 18);
  EXPECT_EQ(MftRowCount(6, e, 8), 7) << "the expansion belongs to its own record";
}

}  // namespace
}  // namespace zova

/*
 * Checks the text helpers against fixed strings: the fitting of attribute letters at several
 * widths, the label column, the lookup of type names and a load from an empty span.
 */
#include "fs/ntfs/editor/ntfs_text.h"

#include <gtest/gtest.h>

namespace zova {
namespace {

TEST(NtfsText, AttributeLettersFitTheirWidth) {
  // In 0x30000806 the bits 1, 2, 11, 28 and 29 are set, which gives H, S, C, D and I, read from
  // the right.
  struct Case {
    uint32_t word;
    int32_t width;
    const char16_t* shown;
  } cases[] = {
      {0x00000000, 32, u"--------------------------------"},
      {0x00000021, 32, u"--------------------------A----R"},  // archive, read-only
      {0x30000806, 32, u"--ID----------------C--------SH-"},
      {0x00010000, 32, u"---------------1----------------"},  // a set bit without a letter
      {0x10000020, 22, u"---D- ----------A-----"},            // head of 5, a blank, the last 16
      {0x10000020, 20, u"---D ---------A-----"},              // 20 and less: a head of 4
      {0x10000020, 3, u"---"},                                 // below 4: the first cells
      {0x10000020, 40, u"---D----------------------A-----"},  // 32 cells at most
  };
  for (const Case& c : cases) EXPECT_EQ(NtfsAttrLetters(c.word, c.width), c.shown) << std::hex << c.word << " " << c.width;
}

TEST(NtfsText, LabelsEndBeforeTheValueColumnAndTypesHaveNames) {
  TextLine line;
  EXPECT_EQ(NtfsFieldLabel(line, "flags"), kNtfsValueColumn);
  // 31 blanks and the 5 letters of the label fill the 36 label cells.
  EXPECT_EQ(line.Text(), std::u16string(31, u' ') + u"flags: ");
  EXPECT_STREQ(NtfsAttrTypeName(0x10), "$STANDARD_INFORMATION");
  EXPECT_STREQ(NtfsAttrTypeName(0x80), "$DATA");
  EXPECT_STREQ(NtfsAttrTypeName(0x100), "$LOGGED_UTILITY_STREAM");
  // Zero lies below the first type, 0x18 and 0xFFFFFFFF are no multiples of 0x10, and 0x110 gives
  // index 16, one past the table.
  for (uint32_t none : {0x0u, 0x18u, 0x110u, 0xFFFFFFFFu}) EXPECT_EQ(NtfsAttrTypeName(none), nullptr) << std::hex << none;
  EXPECT_EQ(NtfsLe32(std::span<const uint8_t>(), 0), 0u) << "fields outside the bytes read as 0";
}

}  // namespace
}  // namespace zova

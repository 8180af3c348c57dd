#include "volume/file_categories.h"

#include <gtest/gtest.h>

#include "volume/display_flags.h"

namespace zova {
namespace {

std::u16string Cell(int32_t cell) {
  return cell < 0 ? u" - " : std::u16string(RowGlyph(cell), kGlyphChars);
}

TEST(FileCategoriesTest, RowsAndGlyphs) {
  struct Case {
    const char* what;
    uint32_t states;
    uint32_t mask;
    int32_t row;
    int32_t rowState;
    const char16_t* first;
    const char16_t* second;
  };
  const Case cases[] = {
      {"normal and found", 0x5, 0xF, 0, kRowChecked, u" . ", u" f "},
      {"normal only", 0x1, 0xF, 0, kRowPartly, u" . ", u" - "},
      {"one signature kind", 0x101, 0xF8F, 2, kRowPartly, u"+.?", u" - "},
      {"confirmed normal only", 0x1000001 | 0x10000, 0xF, 0, kRowPartly, u"+. ", u" - "},
      {"removed rows", 0xA, 0xF, 1, kRowChecked, u" x ", u" xf"},
      {"nothing", 0, 0xF, 1, kRowUnchecked, u" - ", u" - "},
      {"removed, found removed not offered", 0x3, 0x3, 1, kRowChecked, u" x ", u" - "},
      {"found, normal not offered", 0x4, 0xC, 0, kRowChecked, u" - ", u" f "},
  };
  for (const Case& c : cases) {
    const uint32_t* bits = kFilterRowBits[c.row];
    EXPECT_EQ(RowState(bits[0], bits[1], c.states, c.mask), c.rowState) << c.what;
    EXPECT_EQ(Cell(StateGlyph(bits[0], c.states).cell), c.first) << c.what;
    if (bits[1]) {
      EXPECT_EQ(Cell(StateGlyph(bits[1], c.states).cell), c.second) << c.what;
    }
  }
}

TEST(FileCategoriesTest, TogglingRespectsTheMask) {
  FileStateModel m;
  m.SetMask(0x5);
  EXPECT_FALSE(m.Toggle(1, 0)) << "removed is outside the mask";
  EXPECT_EQ(m.states, 0u);
  EXPECT_TRUE(m.Toggle(0, -1));
  EXPECT_EQ(m.states, 0x5u) << "the whole row";
  EXPECT_TRUE(m.Toggle(0, 1));
  EXPECT_EQ(m.states, 0x1u) << "one column";
  m.SetMask(0x3);
  m.states = 0x3;
  EXPECT_TRUE(m.Toggle(1, -1));
  EXPECT_EQ(m.states, 0x1u) << "a row whose offered column is chosen goes off as a whole";
  m.states = kCategoryVerification | 0x1;
  m.SetMask(0xF | kCategoryVerification);
  m.Toggle(0, 1);
  EXPECT_EQ(m.states, kCategoryVerification | 0x444005u) << "the found state with its verification bits, no more";
  EXPECT_TRUE(FileStateModel().SetMask(0xF)) << "a first mask applies the states again";
}

TEST(FileCategoriesTest, DetailedListRoundTrip) {
  uint32_t selection = 0;
  const uint32_t states = kCategoryVerification | 0x1 | (0x1 << 16);  // normal, only "also found by signatures"
  ASSERT_TRUE(CategoriesDetailed(states));
  const std::vector<CategoryRow> rows = CategoryRows(states, 0xF | kCategoryVerification, true, selection);
  ASSERT_EQ(rows.size(), 16u) << "four groups of a heading and three rows";
  EXPECT_EQ(rows[2].glyph, kGlyphFileNormal + kGlyphConfirmedOffset);
  EXPECT_EQ(selection, 1u << 2);
  EXPECT_EQ(CategoryStates(rows, selection, 0xF | kCategoryVerification), states);
  EXPECT_EQ(CategoryGroupState(rows, selection, 0), kRowPartly);
  EXPECT_EQ(CategoryToggle(rows, selection, 0), 0u) << "a partly checked group is cleared";
  EXPECT_EQ(CategoryToggle(rows, 0, 0), 0xEu) << "an empty group is set";
  uint32_t simple = 0;
  const std::vector<CategoryRow> plain = CategoryRows(0x5, 0xF8F, false, simple);
  EXPECT_EQ(CategoryStates(plain, simple, 0xF8F), 0x5u);
  const std::vector<CategoryRow> verified = CategoryRows(0x1, 0xF | kCategoryVerification, false, simple);
  EXPECT_EQ(CategoryStates(verified, simple, 0xF | kCategoryVerification), 0x111001u) << "a state and its sub-states";
  EXPECT_FALSE(CategoriesDetailed(0x5));
}

}  // namespace
}  // namespace zova

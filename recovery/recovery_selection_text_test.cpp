#include "recovery/recovery_selection_text.h"

#include <gtest/gtest.h>

#include "volume/recovery_options.h"
#include "volume/synthetic_volume_test_support.h"

namespace zova {
namespace {

TEST(RecoverySelectionTextTest, CategoryGlyphs) {
  const struct {
    uint32_t mask;
    size_t room;
    const char16_t* text;
  } cases[] = {
      {0x01 | 0x04, kGlyphTextUnits, u" . , f "},
      {0x0F, kGlyphTextUnits, u" . , x , f , xf"},
      {0x80 | 0x200, kGlyphTextUnits, u";+. ,+.-"},
      {0x02 | 0x800, kGlyphTextUnits, u" x ; .+"},
      // Extended views: one glyph per view the category is chosen in.
      {kRecoveryPresentExtendedViews | 0x01 | 0x1000 | 0x100000, kGlyphTextUnits, u" . ,-. "},
      {kRecoveryPresentExtendedViews | 0x04 | 0x40000, kGlyphTextUnits, u"+f "},
      {kRecoveryPresentExtendedViews | 0x02, kGlyphTextUnits, u"!"},
      // The room ends the text with "!".
      {0x0F, 8, u" . , x !"},
  };
  for (const auto& c : cases) EXPECT_EQ(RecoveryCategoryGlyphs(c.mask, c.room), c.text) << std::hex << c.mask;
}

TEST(RecoverySelectionTextTest, ExcludedCategoriesAreThePresentOnesNotChosen) {
  EXPECT_EQ(RecoveryExcludedCategories(0x01, 0x0F | 0x80), u" x , f , xf;+. ");
  EXPECT_EQ(RecoveryExcludedCategories(0x0F, 0x03), u"");
  // With views: the normal files of the second view are left out.
  EXPECT_EQ(RecoveryExcludedCategories(kRecoveryPresentExtendedViews | 0x01 | 0x1000 | 0x100000, 0x01), u"+. ");
}

TEST(RecoverySelectionTextTest, OptionsAndDates) {
  RecoveryOptions o;
  o.directoryWalk = 1;
  EXPECT_EQ(RecoveryOptionsText(o), u"+Subdirs(files)");
  o.dirsWithoutFiles = 1;
  o.selection = kRecoveryAlternateStreams;
  EXPECT_EQ(RecoveryOptionsText(o), u"+Subdirs(all) +AltStreams");
  o.directoryWalk = 0;
  EXPECT_EQ(RecoveryOptionsText(o), u"+AltStreams");
  EXPECT_EQ(RecoveryDateRangeText(0, test::FileTimeOf(2024, 3, 15, 23, 59)), u"0000-00-00 - 2024-03-15");
}

}  // namespace
}  // namespace zova

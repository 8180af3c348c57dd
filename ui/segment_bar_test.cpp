#include "ui/segment_bar.h"

#include <gtest/gtest.h>

#include "ui/glyphs.h"
#include "ui/progress_bar.h"
#include "ui/status_bar.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

class BarsTest : public UiTest {};

TEST_F(BarsTest, SegmentsEndAtTheirPercentageAndNeverShowASingleColumn) {
  auto* bar = new SegmentBar(MakeRect(0, 2, 80, 3));
  GroupAdd(ScreenRoot(), bar);
  const Segment segments[] = {{1, 30}, {2, 30}, {3, 32}, {4, 90}};
  std::copy(std::begin(segments), std::end(segments), bar->segments);
  bar->count = 4;
  ViewRedraw(bar);
  Pump();
  // On 80 columns: 0-23, the second skipped, 24-25 (not one column), 26-71, then grey.
  struct Span {
    int from, to;
    uint8_t attr;
  };
  for (const Span& s : {Span{0, 24, 0x10}, Span{24, 26, 0x30}, Span{26, 72, 0x40}, Span{72, 80, 0x70}})
    for (int x = s.from; x < s.to; ++x) EXPECT_EQ(Attr(x, 2) & 0xF0, s.attr) << x;
}

TEST_F(BarsTest, AnEndOneColumnShortOfTheWidthLeavesTwoColumnsForTheRest) {
  auto* bar = new SegmentBar(MakeRect(0, 2, 50, 3));
  GroupAdd(ScreenRoot(), bar);
  bar->segments[0] = {1, 98};  // column 49 of 50
  bar->count = 1;
  ViewRedraw(bar);
  Pump();
  EXPECT_EQ(Attr(47, 2) & 0xF0, 0x10);
  EXPECT_EQ(Attr(48, 2) & 0xF0, 0x70);
}

TEST_F(BarsTest, AProgressBarWithoutMaximumIsFull) {
  auto* bar = new ProgressBar(MakeRect(0, 4, 10, 5));
  GroupAdd(ScreenRoot(), bar);
  bar->indeterminate = false;
  bar->maximum = 0;
  ViewRedraw(bar);
  Pump();
  EXPECT_EQ(Row(4, 0, 10), std::string(10, char(UiGlyph(kGlyphProgress, 0))));
}

TEST_F(BarsTest, TheStatusBarDocksAtTheBottomWithItsRightTextRightAligned) {
  auto* status = new StatusBar(MakeRect(0, 24, 80, 25), TextPtr(u"Ready"));
  status->rightText = "F1 Help";
  GroupAdd(ScreenRoot(), status);
  Point min, max;
  status->GetSizeLimits(min, max);
  EXPECT_EQ(min.y, 1);
  EXPECT_EQ(max.y, 1);
  EXPECT_EQ(status->anchor, kAnchorBottom);
  Pump();
  EXPECT_EQ(Row(24, 0, 6), "Ready ");
  EXPECT_EQ(Row(24, 73, 7), "F1 Help");
}

}  // namespace
}  // namespace zova

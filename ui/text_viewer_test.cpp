#include "ui/text_viewer.h"

#include "ui/ui_test_support.h"

namespace zova {
namespace {

class TextViewerTest : public UiTest {};

TEST_F(TextViewerTest, ALongTextIsWrappedMeasuredAndScrolled) {
  auto* viewer = new TextViewer(MakeRect(0, 0, 11, 3), kScrollerVBar);
  GroupAdd(ScreenRoot(), viewer);
  static const char kText[] = "one two three four five six seven";
  const char* record = kText;
  viewer->SetData(&record);
  // Ten columns beside the bar: "one two", "three four", "five six", "seven".
  EXPECT_EQ(viewer->limit.y, 4);
  EXPECT_EQ(viewer->limit.x, 10);
  EXPECT_EQ(viewer->pageStep.y, 2);
  EXPECT_TRUE(viewer->vBar->state & kStateVisible);
  Pump();
  EXPECT_EQ(Row(0, 0, 10), "one two   ");
  EXPECT_EQ(Row(2, 0, 10), "five six  ");
  viewer->ScrollVertical(kBarToEnd, 0);
  EXPECT_EQ(viewer->delta.y, 1);
  Pump();
  EXPECT_EQ(Row(0, 0, 10), "three four");
  EXPECT_EQ(Row(2, 0, 10), "seven     ");
  char unchanged[] = "x";
  void* out = unchanged;
  viewer->GetData(&out);
  EXPECT_EQ(out, unchanged);
  ViewDestroy(viewer);
}

}  // namespace
}  // namespace zova

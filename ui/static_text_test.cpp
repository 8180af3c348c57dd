#include "ui/static_text.h"

#include <gtest/gtest.h>

#include "ui/ui_test_support.h"

namespace zova {
namespace {

class StaticTextTest : public UiTest {};

TEST_F(StaticTextTest, TheTopLineMovesTheTextToTheSecondRowAndSetTextRedraws) {
  auto* label = new StaticText(MakeRect(2, 2, 12, 4), TextPtr("Hello"), false, kBoxTopLine);
  GroupAdd(ScreenRoot(), label);
  Pump();
  EXPECT_EQ(Row(3, 2, 5), "Hello");
  EXPECT_NE(Row(2, 2, 5), "Hello");
  label->SetText(TextPtr("Bye"), false);
  Pump();
  EXPECT_EQ(Row(3, 2, 5), "Bye  ");
  ViewDestroy(label);
}

}  // namespace
}  // namespace zova

#include "ui/link_label.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/command_ids.h"
#include "base/console_events.h"
#include "ui/button.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

class LinkLabelTest : public UiTest {
 protected:
  LinkLabelTest() {
    owner = new Probe("owner", MakeRect(0, 0, 60, 10), &log, ' ', kEventCommand);
    GroupAdd(ScreenRoot(), owner);
    ok = new Button(MakeRect(1, 5, 11, 7), TextPtr("OK"), 1, kButtonDefaultStyle);
    GroupAdd(owner, ok);
    label = new LinkLabel(MakeRect(1, 1, 21, 2), TextPtr("&Details"), false, kCmdLink, 0);
    GroupAdd(owner, label);
  }
  int Activations() {
    int n = 0;
    for (const Seen& s : log) n += s.kind == kEventCommand && s.code == kCmdLink;
    return n;
  }
  bool Key(uint16_t key, uint16_t ch = 0) {
    UiEvent e = KeyEvent(key, ch);
    label->OnEvent(e);
    return e.kind == kEventNone;
  }
  std::vector<Seen> log;
  Probe* owner;
  Button* ok;
  LinkLabel* label;
};

TEST_F(LinkLabelTest, TheFocusedLabelTakesTheDefaultAndEnterActivatesIt) {
  ViewFocus(label);
  EXPECT_TRUE(label->isDefault);
  EXPECT_FALSE(ok->isDefault);
  UiMessage(owner, kEventBroadcast, kBcPressDefault, uintptr_t(owner));
  EXPECT_EQ(Activations(), 1);
  ViewFocus(ok);
  EXPECT_FALSE(label->isDefault);
  EXPECT_TRUE(ok->isDefault);
  UiMessage(owner, kEventBroadcast, kBcPressDefault, uintptr_t(owner));
  EXPECT_EQ(Activations(), 1);
}

TEST_F(LinkLabelTest, SpaceActivatesUnlessAnotherControlIsPressed) {
  EXPECT_TRUE(Key(0x3900, ' '));
  EXPECT_EQ(Activations(), 1);
  UiMessage(owner, kEventBroadcast, kBcPressed, uintptr_t(ok));
  EXPECT_TRUE(label->blocked);
  EXPECT_FALSE(Key(0x3900, ' '));
  UiMessage(owner, kEventBroadcast, kBcReleased, uintptr_t(ok));
  EXPECT_TRUE(Key(0x3900, ' '));
  EXPECT_EQ(Activations(), 2);
}

TEST_F(LinkLabelTest, AClickActivatesAndLeavingWhileHeldCancelsIt) {
  EventPost(MouseEvent(kEventMouseUp, 5, 1, 0));
  UiEvent click = MouseEvent(kEventMouseDown, 4, 1);
  label->OnEvent(click);
  EXPECT_EQ(Activations(), 1);
  EXPECT_FALSE(label->pressed);
  EXPECT_FALSE(ok->blocked);  // the press has ended

  EventPost(MouseEvent(kEventMouseMove, 4, 3));
  EventPost(MouseEvent(kEventMouseUp, 4, 1, 0));
  UiEvent held = MouseEvent(kEventMouseDown, 4, 1);
  label->OnEvent(held);
  EXPECT_EQ(Activations(), 1);
  EXPECT_FALSE(label->pressed);
}

TEST_F(LinkLabelTest, HoveringHighlightsAndBlocksTheOthersUntilTheMouseLeaves) {
  UiEvent over = MouseEvent(kEventMouseMove, 3, 1, 0);
  label->OnEvent(over);
  EXPECT_TRUE(label->Highlighted());
  EXPECT_TRUE(ok->blocked);
  EXPECT_EQ(UiMouseCapture(), label);
  UiEvent away = MouseEvent(kEventMouseMove, 3, 4, 0);
  label->OnEvent(away);
  EXPECT_FALSE(label->Highlighted());
  EXPECT_FALSE(ok->blocked);
  EXPECT_EQ(UiMouseCapture(), nullptr);
}

}  // namespace
}  // namespace zova

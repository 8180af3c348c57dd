/*
 * Checks event routing by sending events through a small view tree and comparing what the probes
 * logged with the expected order. The fixture builds the tree, focuses one probe and empties the
 * log; each test then sets event masks, and in places a kind to consume, before it sends anything.
 * All probes share one log, so its order is the order of delivery across views.
 */
#include "ui/events.h"

#include <gtest/gtest.h>

#include "ui/ui_test_support.h"

namespace zova {
namespace {

// A group of three probes on the root: a (front), b, c (back), all
// selectable, a current.
class RoutingTest : public UiTest {
 protected:
  RoutingTest() {
    group = new Probe("g", MakeRect(0, 0, 40, 10), &log, ' ', 0);
    group->options2 = kOpt2Selectable;
    GroupAdd(ScreenRoot(), group);
    // Added from back to front: a later view lands in front of the earlier ones, so c ends up at
    // the rear and a at the front.
    c = Add("c", MakeRect(20, 0, 30, 5));
    b = Add("b", MakeRect(10, 0, 20, 5));
    a = Add("a", MakeRect(0, 0, 10, 5));
    ViewFocus(a);
    // Queued events left by the setup are run here and their entries dropped, so a test sees only
    // what it causes itself.
    Pump();
    log.clear();
  }
  Probe* Add(const char* name, const Rect& r) {
    auto* p = new Probe(name, r, &log);
    p->options2 = kOpt2Selectable;
    GroupAdd(group, p);
    return p;
  }
  std::vector<Seen> log;
  Probe* group;
  Probe *a, *b, *c;
};

// No probe consumes the key, so it runs through all passes. The masks decide who logs: g asks for
// two kinds and appears twice, b asks only for the post-key pass.
TEST_F(RoutingTest, KeysRunThePreKeyPassTheFocusedChainAndThePostKeyPass) {
  a->eventMask = kEventKeyDown;
  b->eventMask = kEventPostKey;
  c->eventMask = kEventPreKey;
  group->eventMask = kEventKeyDown | kEventPostKey;
  UiEvent key = KeyEvent(0x1E00, 'a');
  UiRouteEvent(key);
  const std::vector<Seen> expected = {
      {"c", kEventPreKey, 0x1E00},   // every key-down before the focused view
      {"a", kEventKeyDown, 0x1E00},  // the focused chain
      {"g", kEventKeyDown, 0x1E00},  // the group's own handling
      {"b", kEventPostKey, 0x1E00},  // what nobody took, to the views that ask
      {"g", kEventPostKey, 0x1E00},
  };
  EXPECT_EQ(log, expected);
}

TEST_F(RoutingTest, ConsumingInThePreKeyPassStopsTheKey) {
  a->eventMask = kEventKeyDown;
  c->eventMask = kEventPreKey;
  c->consume = kEventPreKey;
  UiEvent key = KeyEvent(0x3B00);
  UiRouteEvent(key);
  EXPECT_EQ(log, (std::vector<Seen>{{"c", kEventPreKey, 0x3B00}}));
  EXPECT_EQ(key.kind, kEventNone);
  // Clearing leaves the handling view in target, which tells the sender who took the key.
  EXPECT_EQ(key.target(), c);
}

TEST_F(RoutingTest, AHiddenLeafWithAMaskStillSeesThePasses) {
  c->eventMask = kEventPreKey;
  ViewHide(c);
  UiEvent key = KeyEvent(0x1E00);
  UiRouteEvent(key);
  EXPECT_EQ(log, (std::vector<Seen>{{"c", kEventPreKey, 0x1E00}}));
}

TEST_F(RoutingTest, MouseGoesByPositionAndSkipsDisabledViews) {
  b->eventMask = kEventMouseDown;
  group->eventMask = kEventMouseDown;
  // Column 12 lies in b, which spans 10 to 20, so the click first moves the selection from a to b
  // and then arrives as a mouse event.
  UiEvent down = MouseEvent(kEventMouseDown, 12, 2);
  UiRouteEvent(down);
  const std::vector<Seen> expected = {{"a", kEventMessage, kViewMsgUnselected},
                                      {"b", kEventMessage, kViewMsgSelectedByMouse},
                                      {"b", kEventMouseDown, 0},
                                      {"g", kEventMouseDown, 0}};  // b left it uncleared
  EXPECT_EQ(log, expected);
  EXPECT_EQ(group->current, b);  // a click selects
  // Cleared before b is disabled, so the last comparison also shows that disabling adds no entry.
  log.clear();
  b->SetEnabled(false);
  EXPECT_EQ(group->current, nullptr);  // disabling the current view detaches it
  UiEvent again = MouseEvent(kEventMouseDown, 12, 2);
  UiRouteEvent(again);
  EXPECT_EQ(log, (std::vector<Seen>{{"g", kEventMouseDown, 0}}));
}

TEST_F(RoutingTest, CaptureTakesEveryMouseEventAndTellsTheViewItReplaces) {
  c->eventMask = kEventMouseDown | kEventMouseMove;
  a->eventMask = kEventMouseMove;
  UiSetMouseCapture(c, true);
  UiEvent down = MouseEvent(kEventMouseDown, 1, 1);  // over a
  UiRouteEvent(down);
  // Only the last entry is compared; what the click logs before it is left open.
  EXPECT_EQ(log.back(), (Seen{"c", kEventMouseDown, 0}));
  UiSetMouseCapture(b, false);  // not the holder: nothing changes
  EXPECT_EQ(UiMouseCapture(), c);
  log.clear();
  UiSetMouseCapture(a, true);
  EXPECT_EQ(log, (std::vector<Seen>{{"c", kEventMouseMove, 0}}));
  ViewHide(a);  // no longer exposed: the capture goes
  // UiMouseCapture returns the stored pointer without a tree test, so null here means that hiding
  // released the capture, not a later mouse event.
  EXPECT_EQ(UiMouseCapture(), nullptr);
}

TEST_F(RoutingTest, SelectionSendsFocusMessagesOnlyWhenTheCurrentViewChanges) {
  ViewSetCurrent(group, a, false);
  EXPECT_TRUE(log.empty());
  ViewSetCurrent(group, b, true);
  const std::vector<Seen> expected = {{"a", kEventMessage, kViewMsgUnselected},
                                      {"b", kEventMessage, kViewMsgSelectedByMouse}};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(b->state & (kStateSelected | kStateFocused), kStateSelected | kStateFocused);
  EXPECT_EQ(a->state & (kStateSelected | kStateFocused), 0);
  ViewHide(b);
  EXPECT_EQ(group->current, nullptr);  // nothing else is focused by itself
  EXPECT_EQ(UiFocusedView(), group);
}

TEST_F(RoutingTest, FindNextWrapsAndFollowsArrows) {
  // Tab runs from the rear to the front, c, b, a, which is the order of adding. From a it
  // therefore needs the wrap to reach c, while Shift+Tab steps back to b.
  EXPECT_EQ(GroupFindNext(group, a, kKeyTab, true), c);  // from the front to the rear
  EXPECT_EQ(GroupFindNext(group, a, kKeyTab, false), nullptr);
  EXPECT_EQ(GroupFindNext(group, a, kKeyShiftTab, false), b);
  // Arrows search in index order too and take the first view in their direction.
  EXPECT_EQ(GroupFindNext(group, b, kKeyRight, true), c);
  EXPECT_EQ(GroupFindNext(group, b, kKeyLeft, true), a);
  // Wrapping does not help an arrow: nothing lies left of a, so the search does not jump to the
  // right end.
  EXPECT_EQ(GroupFindNext(group, a, kKeyLeft, true), nullptr);
  EXPECT_EQ(GroupFindNext(group, a, kKeyDown, true), nullptr);  // nothing below: no candidate
  EXPECT_EQ(GroupFindNext(group, nullptr, kKeyTab, true), c);
  GroupSelectNext(group, false);
  EXPECT_EQ(group->current, c);
}

TEST_F(RoutingTest, MessagesGoToOneViewAndCommandsNeedATarget) {
  b->eventMask = kEventCommand;
  UiEvent none = MessageEvent(kEventCommand, nullptr, 100, 0);
  UiRouteEvent(none);
  EXPECT_TRUE(log.empty());
  // b logs the command but does not clear it, so the answer is 0 and not the 7 that was sent.
  EXPECT_EQ(ViewSendCommand(b, 100, 7), 0u);
  EXPECT_EQ(log, (std::vector<Seen>{{"b", kEventCommand, 100}}));
  b->consume = kEventCommand;
  log.clear();
  UiMessage(b, kEventMessage, kViewMsgTimer, 3);  // a message never reaches OnEvent
  EXPECT_TRUE(log.empty());
}

TEST_F(RoutingTest, BroadcastStopsAtTheFirstViewThatTakesIt) {
  for (Probe* p : {a, b, c}) p->eventMask = kEventBroadcast;
  b->consume = kEventBroadcast;
  UiMessage(group, kEventBroadcast, 77, 0);
  EXPECT_EQ(log, (std::vector<Seen>{{"a", kEventBroadcast, 77}, {"b", kEventBroadcast, 77}}));
}

TEST_F(RoutingTest, RemovedViewsLoseTheirQueuedEvents) {
  ViewPostCommand(b, 100, 0);
  ViewPostCommand(c, 101, 0);
  ViewDestroy(b);
  std::vector<uint16_t> commands;
  // The queue is scanned without running it, and other kinds are skipped, so only the two posted
  // commands matter.
  for (int i = 0; i < EventQueueCount(); ++i)
    if (EventQueueSlot(i)->kind == kEventCommand) commands.push_back(EventQueueSlot(i)->code());
  EXPECT_EQ(commands, std::vector<uint16_t>{101});
}

}  // namespace
}  // namespace zova

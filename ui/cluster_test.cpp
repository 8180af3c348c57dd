/*
 * Checks clusters on a real view tree: a probe view owns them and logs the commands they send,
 * while keys and mouse events are handed straight to OnEvent. The tests read the value, focus and
 * enabled mask directly, and use Pump before comparing screen cells. Events that a cluster waits
 * for or posts pass through the shared event queue.
 */
#include "ui/cluster.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/console_events.h"
#include "ui/glyphs.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

constexpr char kTexts[] = "&Alpha\0&Beta\0&Gamma\0";

class ClusterTest : public UiTest {
 protected:
  // The probe listens for commands, which is how ValueChanges later finds the notices in the log.
  ClusterTest() {
    owner = new Probe("owner", MakeRect(0, 0, 40, 10), &log, ' ', kEventCommand);
    GroupAdd(ScreenRoot(), owner);
  }
  Cluster* Add(uint32_t flags, int32_t rows = 3, TextArg texts = TextPtr(kTexts)) {
    // The count argument is 0, so the list supplies it. The cluster starts at column 2, row 1 of
    // the screen, which the mouse and screen coordinates below build on.
    auto* c = new Cluster(MakeRect(2, 1, 22, 1 + rows), flags, texts, 0);
    GroupAdd(owner, c);
    ViewFocus(c);
    return c;
  }
  // The key's answer: true when the cluster took it.
  static bool Key(Cluster* c, uint16_t key, uint16_t ch = 0, uint32_t kind = kEventKeyDown) {
    UiEvent e = KeyEvent(key, ch, kind);
    // A handled event is cleared by the cluster, so its kind tells whether the key was taken.
    c->OnEvent(e);
    return e.kind == kEventNone;
  }
  int ValueChanges() {
    int n = 0;
    for (const Seen& s : log) n += s.kind == kEventCommand && s.code == kCmdValueChanged;
    return n;
  }
  std::vector<Seen> log;
  Probe* owner;
};

TEST_F(ClusterTest, ChoosingSetsTheValueOfEachKindAndTellsTheOwner) {
  Cluster* radio = Add(0);
  radio->ChooseItem(2);
  EXPECT_EQ(ClusterGetValue(radio), 2u);
  EXPECT_EQ(radio->focusedItem, 2);

  Cluster* checks = Add(kClusterCheckBoxes);
  checks->ChooseItem(0);
  checks->ChooseItem(2);
  // Item 0 is toggled twice and ends clear, leaving only bit 2.
  checks->ChooseItem(0);
  EXPECT_EQ(ClusterGetValue(checks), 0b100u);

  Cluster* three = Add(kClusterThreeState);
  std::vector<int> states;
  for (int i = 0; i < 3; ++i) {
    three->ChooseItem(1);
    states.push_back(three->ItemState(1));
  }
  // Three choices take the item through the full cycle and back to 0.
  EXPECT_EQ(states, (std::vector<int>{1, 2, 0}));
  three->ChooseItem(0);
  three->ChooseItem(1);
  three->ChooseItem(1);
  // Item 1 is in its second state and so has a bit in both halves; item 0 is merely checked.
  EXPECT_EQ(ClusterGetValue(three), (0b10u << 16) | 0b11u);
  ClusterSetValue(three, (0b01u << 16) | 0b100u);
  EXPECT_EQ(three->ItemState(0), 2);
  EXPECT_EQ(three->ItemState(2), 1);
  // One radio choice, three check box choices, and three plus three in the three-state cluster.
  // ClusterSetValue adds none.
  EXPECT_EQ(ValueChanges(), 1 + 3 + 6);
}

TEST_F(ClusterTest, AReleaseOnAnotherItemChoosesNothing) {
  Cluster* checks = Add(kClusterCheckBoxes);
  // The release is queued first because OnEvent does not return from a press until it has fetched
  // the release. Screen row 3 is item 2, while the press at row 1 is item 0.
  EventPost(MouseEvent(kEventMouseUp, 3, 3, 0));
  UiEvent down = MouseEvent(kEventMouseDown, 3, 1);
  checks->OnEvent(down);
  EXPECT_EQ(checks->value, 0u);
  EXPECT_EQ(checks->focusedItem, 0);  // the press focuses

  // A different column on the same row still counts as the same item.
  EventPost(MouseEvent(kEventMouseUp, 4, 2, 0));
  UiEvent again = MouseEvent(kEventMouseDown, 3, 2);
  checks->OnEvent(again);
  EXPECT_EQ(checks->value, 0b010u);
}

TEST_F(ClusterTest, DisablingEveryItemDisablesTheClusterAndEnablingOneFocusesIt) {
  Cluster* radio = Add(0);
  ClusterSetEnabledItems(radio, 0);
  EXPECT_TRUE(radio->state & kStateDisabled);
  EXPECT_EQ(radio->focusedItem, -1);
  // The search starts from -1, passes the disabled items 0 and 1 and settles on 2.
  ClusterSetEnabledItems(radio, 0b100);
  EXPECT_FALSE(radio->state & kStateDisabled);
  EXPECT_EQ(radio->focusedItem, 2);
  radio->ChooseItem(0);  // disabled: nothing
  EXPECT_EQ(radio->value, 0u);
  EXPECT_EQ(ValueChanges(), 0);
  ClusterSetEnabledItems(radio, 0xFFFF);
  EXPECT_EQ(radio->enabledMask, 0b111u);  // one bit per row
}

TEST_F(ClusterTest, ArrowsStopAtTheEndsSoTheDialogGetsTheKey) {
  Cluster* radio = Add(0);
  EXPECT_TRUE(Key(radio, kKeyDown));
  EXPECT_EQ(radio->value, 1u);  // a radio cluster chooses as it moves
  // Item 1 is focused and still enabled, so the focus stays; only the way down to item 2 is
  // closed.
  ClusterSetEnabledItems(radio, 0b011);
  EXPECT_FALSE(Key(radio, kKeyDown));  // the last enabled item
  EXPECT_FALSE(Key(radio, kKeyTab));   // Tab is the dialog's in a radio cluster

  Cluster* checks = Add(kClusterCheckBoxes);
  EXPECT_TRUE(Key(checks, kKeyTab));
  EXPECT_TRUE(Key(checks, kKeyTab));
  EXPECT_EQ(checks->focusedItem, 2);
  EXPECT_EQ(checks->value, 0u);  // check boxes only move
  EXPECT_FALSE(Key(checks, kKeyTab));
  // Back from item 2 to item 1, the item the next three keys act on.
  EXPECT_TRUE(Key(checks, kKeyShiftTab));
  EXPECT_TRUE(Key(checks, 0x2D00, 'x'));
  EXPECT_TRUE(Key(checks, 0x3900, ' '));
  EXPECT_TRUE(Key(checks, 0x0C00, '-'));
  // Three toggles, by x, space and minus, leave item 1 set.
  EXPECT_EQ(checks->value, 0b010u);
  EXPECT_FALSE(Key(checks, 0x3904, ' '));  // not with Ctrl
}

TEST_F(ClusterTest, HotKeysNeedAltBeforeTheFocusAndNumbersChooseInANumberedCluster) {
  Cluster* checks = Add(kClusterCheckBoxes);
  // The same letter is refused without the Alt bit and accepted with it: 0x2200 against 0x2208.
  EXPECT_FALSE(Key(checks, 0x2200, 'g', kEventPreKey));
  EXPECT_TRUE(Key(checks, 0x2208, 'g', kEventPreKey));
  EXPECT_EQ(checks->value, 0b100u);
  EXPECT_TRUE(Key(checks, 0x3000, 'b', kEventPostKey));
  EXPECT_EQ(checks->value, 0b110u);

  ClusterSetNumbering(checks, 1);
  // Numbering replaces the letters as hot keys, so 'g' no longer matches.
  EXPECT_FALSE(Key(checks, 0x2200, 'g', kEventPostKey));
  EXPECT_TRUE(Key(checks, 0x0200, '1', kEventPostKey));
  EXPECT_EQ(checks->value, 0b111u);
  Pump();
  EXPECT_NE(Row(1, 0, 40).find("Alpha 1"), std::string::npos);
}

// A language gives its texts by message id, in UTF-16: the number column
// lies past the widest of them.
const void* WideTexts(uint32_t id, uint16_t*) {
  static const char16_t* const kTexts[] = {u"Retry", u"Skip", u"Skip all"};
  return id >= 700 && id < 703 ? kTexts[id - 700] : nullptr;
}

TEST_F(ClusterTest, TheNumbersOfWideTextsByMessageIdFollowTheWholeTexts) {
  // The callback is shared state: it must be in place while Pump draws, and is removed before the
  // checks so that it does not reach into another test.
  SetMessageTextCallback(WideTexts);
  // The list is marked UTF-8 while the callback answers in UTF-16, so a text's form is known only
  // once it has been fetched.
  static const TextArg kIds[] = {kTextListMarkUtf8, 700, 701, 702, 0};
  Cluster* radios = Add(0, 3, TextPtr(kIds));
  ClusterSetNumbering(radios, 0);
  Pump();
  SetMessageTextCallback(nullptr);
  // "Skip all" takes 8 cells, which puts the numbers 4 + 8 + 1 = 13 cells into the cluster, at
  // screen column 15.
  EXPECT_EQ(Row(1, 6, 10), "Retry    0");
  EXPECT_EQ(Row(2, 6, 10), "Skip     1");
  EXPECT_EQ(Row(3, 6, 10), "Skip all 2");
}

TEST_F(ClusterTest, MarksShowTheStateAndACommandClusterBindsNoData) {
  Cluster* three = Add(kClusterThreeState);
  // Item 1 has only its second bit set and still shows the second state.
  ClusterSetValue(three, (0b010u << 16) | 0b001u);
  Pump();
  EXPECT_EQ(Row(1, 2, 9), "[" + std::string(1, char(UiGlyph(kGlyphMarks, 2))) + "] Alpha");
  EXPECT_EQ(Char(3, 2), UiGlyph(kGlyphMarks, 3));
  EXPECT_EQ(Char(3, 3), ' ');
  EXPECT_EQ(three->DataSize(), 4u);

  static const ClusterCommand kCommands[] = {{kClusterCommandItem, 300, nullptr}, {kClusterCommandItem, 301, nullptr}};
  Cluster* commands = Add(0, 2);
  commands->commandTable = kCommands;
  EXPECT_EQ(commands->DataSize(), 0u);
  commands->ChooseItem(1);
  UiEvent e;
  // The choice posts its command to the queue; other messages may come before it and are skipped.
  ASSERT_TRUE(UiGetEvent(e, false));
  while (e.kind == kEventMessage && UiGetEvent(e, false)) {
  }
  EXPECT_EQ(e.kind, kEventCommand);
  EXPECT_EQ(e.code(), 301);
}

}  // namespace
}  // namespace zova

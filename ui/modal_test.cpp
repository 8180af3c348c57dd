#include "ui/modal.h"

#include <gtest/gtest.h>

#include "ui/key_names.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

TEST(KeyNameParse, NamesTable) {
  struct Case {
    const char* name;
    uint16_t key;
  } cases[] = {
      {"Ctrl+Q", 0x1004},      {"Alt+F3", 0x3D08},     {"Ctrl+Alt+Del", 0x530C}, {"Shift+F12", 0x5803},
      {"F1", 0x3B00},          {"F10", 0x4400},        {"F11", 0x5700},          {"F13", 0},
      {"F0", 0},               {"f5", 0},              {"Escape", 0x0100},       {"Esc", 0x0100},
      {"Es", 0},               {"Ctrl+", 0},           {"+", 0x4E00},            {"\"+\"", 0x4E00},
      {"-", 0x4A00},           {"=", 0x0D00},          {"Plus", 0x0D00},         {"Minus", 0x0C00},
      {"Ctrl++", 0x4E04},      {"Shift+Shift+Tab", 0x0F03}, {"Alt+Ctrl+Enter", 0x1C0C}, {"Insert", 0x5200},
      {"Delete", 0x5300},      {"PgDn", 0x5100},       {"PgUp", 0x4900},         {"Home", 0x4700},
      {"End", 0x4F00},         {"Up", 0x4800},         {"Down", 0x5000},         {"Left", 0x4B00},
      {"Right", 0x4D00},       {"Enterprise", 0},      {"ctrl+Q", 0},            {"Alt+x", 0x2D08},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyNameParse(c.name), c.key) << c.name;
  EXPECT_EQ(KeyNameParse(nullptr), 0);
}

class ModalTest : public UiTest {};

TEST_F(ModalTest, EscAndMouseDownEndAModalReadAndAreConsumed) {
  PostKey(kKeyEsc, 0x1B);
  UiEvent e;
  EXPECT_FALSE(UiModalGetEvent(nullptr, e, kEventCommand, false));
  EventPost(MouseEvent(kEventMouseDown, 3, 3));
  EXPECT_FALSE(UiModalGetEvent(nullptr, e, kEventKeyDown, false));
  EXPECT_EQ(EventQueueCount(), 0);
}

TEST_F(ModalTest, AQueuedCommandEndsTheReadAndStaysQueued) {
  auto* v = new Probe("v", MakeRect(0, 0, 5, 5), nullptr);
  GroupInsert(ScreenRoot(), v);
  ViewPostCommand(v, 100, 0);
  UiEvent e;
  EXPECT_FALSE(UiModalGetEvent(v, e, kEventKeyDown, false));
  ASSERT_EQ(EventQueueCount(), 1);
  EXPECT_EQ(EventQueueSlot(0)->code(), 100);
  EXPECT_TRUE(v->state & kStateModalWait);  // left for the caller to clear
  EXPECT_TRUE(UiModalGetEvent(v, e, kEventCommand, false));
  EXPECT_EQ(e.code(), 100);
}

TEST_F(ModalTest, ClearingTheWaitBitEndsTheRead) {
  auto* v = new Probe("v", MakeRect(0, 0, 5, 5), nullptr);
  GroupInsert(ScreenRoot(), v);
  // A timer message whose handler clears the bit, as an Abort button does.
  class Stopper : public View {
   public:
    explicit Stopper(View* waiting) : View(MakeRect(0, 0, 1, 1)), waiting_(waiting) {}
    void OnTimer(uint32_t) override { waiting_->state &= ~kStateModalWait; }
    View* waiting_;
  };
  auto* stopper = new Stopper(v);
  GroupInsert(ScreenRoot(), stopper);
  UiPostEvent(stopper, kEventMessage, kViewMsgTimer, 1);
  UiEvent e;
  EXPECT_FALSE(UiModalGetEvent(v, e, kEventKeyDown, true));  // returns although it waits
}

TEST_F(ModalTest, DispatchingRoutesTheMessagesAndStopsAtOtherEvents) {
  std::vector<Seen> log;
  auto* v = new Probe("v", MakeRect(0, 0, 5, 5), &log);
  GroupAdd(ScreenRoot(), v);
  Pump();
  UiPostEvent(v, kEventMessage, kViewMsgSelected, 0);
  UiPostEvent(v, kEventMessage, kViewMsgUnselected, 0);
  PostKey(0x1E00, 'a');
  EXPECT_TRUE(UiDispatchMessages());
  EXPECT_EQ(log, (std::vector<Seen>{{"v", kEventMessage, kViewMsgSelected}, {"v", kEventMessage, kViewMsgUnselected}}));
  ASSERT_EQ(EventQueueCount(), 1);
  EXPECT_EQ(EventQueueSlot(0)->kind, kEventKeyDown);
  UiEvent e;
  EXPECT_TRUE(UiGetEvent(e, false));
  EXPECT_FALSE(UiDispatchMessages());
}

}  // namespace
}  // namespace zova

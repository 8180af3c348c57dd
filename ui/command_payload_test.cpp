/*
 * Checks that a command and the type of its payload stay bound together, partly while compiling
 * and partly by sending events. The static assertions cover which commands carry a payload and
 * which of them share a type. The tests post to a Receiver on the screen root, Deliver routes the
 * queue until it is empty, and the Receiver's fields then show what arrived.
 */
#include "base/command_payload.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "ui/menu.h"
#include "ui/scroll_bar.h"
#include "ui/ui_test_support.h"

namespace zova {
namespace {

// A command with a binding carries its type; one without is refused by the
// typed calls, not silently given a pointer.
template <uint16_t Command>
concept PostableWithPayload = requires(View* view, PayloadType<Command>* payload) {
  // A call that does not compile makes the concept false instead of stopping the build, so a
  // refusal can be asserted too.
  ViewPostCommand<Command>(view, payload);
};
static_assert(CarriesPayload<kCmdValueChanged> && CarriesPayload<kCmdMenuOpenItem>);
static_assert(!CarriesPayload<kCmdOk> && !CarriesPayload<kCmdCancel>);
static_assert(PostableWithPayload<kCmdVScrollChanged> && !PostableWithPayload<kCmdOk>);
static_assert(std::is_same_v<PayloadType<kCmdVScrollChanged>, const ScrollBarNote>);
static_assert(SamePayload<kCmdValueChanged, kCmdTextChanged, kCmdListFocusChanged, kCmdBoundsChanged>);
static_assert(!SamePayload<kCmdValueChanged, kCmdMenuOpenItem>);

// Keeps what the posted commands pointed to, read through their bindings.
class Receiver : public View {
 public:
  // Without kEventCommand in the mask the posted commands would not reach OnEvent.
  Receiver() : View(MakeRect(0, 0, 10, 5)) { eventMask = kEventCommand; }
  void OnEvent(UiEvent& e) override {
    // The note is copied, while for a menu item the pointer itself is kept, so that the test can
    // compare addresses.
    if (e.code() == kCmdVScrollChanged) note = *EventPayload<kCmdVScrollChanged>(e);
    if (e.code() == kCmdMenuOpenItem) item = EventPayload<kCmdMenuOpenItem>(e);
    notifier = NoticeSender(e);
    UiEventClear(e, this);
  }
  ScrollBarNote note{0, 0};
  MenuItem* item = nullptr;
  const View* notifier = nullptr;
};

class CommandPayloadTest : public UiTest {
 protected:
  CommandPayloadTest() { GroupAdd(ScreenRoot(), &receiver); }
  // The receiver is a member of the fixture, so it must leave the screen root before it is
  // destroyed.
  ~CommandPayloadTest() override { ViewRemoveFromOwner(&receiver); }
  void Deliver() {
    UiEvent e;
    while (UiGetEvent(e, false)) UiRouteEvent(e);
  }
  Receiver receiver;
};

TEST_F(CommandPayloadTest, APostedPayloadArrivesAsTheBoundType) {
  const ScrollBarNote note{kBarThumbDragged, 1234};
  MenuItem item;
  ASSERT_TRUE(ViewPostCommand<kCmdVScrollChanged>(&receiver, &note));
  Deliver();
  EXPECT_EQ(receiver.note.code, kBarThumbDragged);
  EXPECT_EQ(receiver.note.value, 1234);
  ASSERT_TRUE(UiPostEvent<kCmdMenuOpenItem>(&receiver, kEventCommand, &item));
  Deliver();
  EXPECT_EQ(receiver.item, &item);
}

// Only the notices carry their control; any other command's info is not
// taken for one.
TEST_F(CommandPayloadTest, NoticesNameTheirControlAndOtherCommandsNone) {
  View control(MakeRect(0, 0, 1, 1));
  struct Case {
    uint16_t command;
    const View* expected;
  };
  const Case cases[] = {
      {kCmdValueChanged, &control}, {kCmdTextChanged, &control}, {kCmdListFocusChanged, &control},
      {kCmdBoundsChanged, &control}, {kCmdOk, nullptr},          {kCmdMenuOpenItem, nullptr},
  };
  for (const Case& c : cases) {
    // Preset to a view that no case expects, so a nullptr afterwards proves that OnEvent ran and
    // set it.
    receiver.notifier = &receiver;
    // Each case sends the same control pointer through the untyped call, so the command code alone
    // decides whether NoticeSender returns it.
    ASSERT_TRUE(UiPostEvent(&receiver, kEventCommand, c.command, PayloadInfo<kCmdValueChanged>(&control)));
    Deliver();
    EXPECT_EQ(receiver.notifier, c.expected) << c.command;
  }
}

}  // namespace
}  // namespace zova

// zova_ui_demo: the text UI framework on a real terminal, for the end-to-end
// tests. A full-screen window with a menu bar; choosing an item shows what
// was chosen, the window's row below the menu tells which bar item is
// highlighted, and File/Exit ends the program. The Dialogs menu asks through
// a message box and an item dialog and shows the answer.
#include <cstdio>
#include <string>

#include "base/format.h"

#include "base/command_ids.h"
#include "e2e/demo_main.h"
#include "e2e/demo_screen.h"
#include "ui/app_commands.h"
#include "ui/canvas.h"
#include "ui/dialog.h"
#include "ui/events.h"
#include "ui/item_dialog.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"
#include "ui/window.h"

namespace zova {
namespace {

constexpr uint8_t kTextAttr = 0x1F;
// Rows 12 and 14 lie below the longest drop-down, File's, whose four entries and frame start at
// row 2, so an open menu leaves both lines readable.
constexpr int32_t kHighlightRow = 12;
constexpr int32_t kResultRow = 14;

// What the window shows lives in highlight_ and result_. Handlers change one of them and ask for
// its row to be redrawn; Draw paints both from the strings, so a redraw for another reason shows
// the same text.
class DemoApp : public Application {
 public:
  DemoApp() : Application(TextPtr("ZOVA UI demo")) {}

  // Returns null when the builder cannot start. Help stands directly right of File, which the menu
  // test relies on when it compares the bar's row and presses Right.
  Menu* CreateMenuBar() override {
    MenuBuilder b;
    if (!MenuBuilderBegin(b)) return nullptr;
    MenuBuilderBeginSubmenu(b, TextPtr("&File"));
    MenuBuilderAddItem(b, TextPtr("&Open"), false, kCmdOpen, "F3");
    MenuBuilderAddItem(b, TextPtr("&Save"), false, kCmdSave, "F2");
    // Text 0 with command 0 is a separator: it takes a row of its own, so Save is on screen row 4
    // and Exit on row 6.
    MenuBuilderAddItem(b, 0, false, 0, nullptr);
    MenuBuilderAddItem(b, TextPtr("E&xit"), false, kCmdQuit, "Alt+X");
    MenuBuilderEndSubmenu(b);
    MenuBuilderBeginSubmenu(b, TextPtr("&Help"));
    MenuBuilderAddItem(b, TextPtr("&About"), false, kCmdAbout, nullptr);
    MenuBuilderEndSubmenu(b);
    MenuBuilderBeginSubmenu(b, TextPtr("&Dialogs"));
    MenuBuilderAddItem(b, TextPtr("&Message box"), false, kCmdAskMessage, "F5");
    MenuBuilderAddItem(b, TextPtr("&Item dialog"), false, kCmdAskItems, "F6");
    MenuBuilderEndSubmenu(b);
    return b.root;
  }

  // Menu choices and their keys arrive here as the same command numbers. Handled commands return
  // Show's 1, an unknown one returns 0.
  intptr_t HandleCommand(uint16_t command, uintptr_t) override {
    switch (command) {
      case kCmdOpen: return Show("Chosen: Open");
      case kCmdSave: return Show("Chosen: Save");
      case kCmdAbout: return Show("Chosen: About");
      case kCmdAskMessage: return AskMessage();
      case kCmdAskItems: return AskItems();
      case kCmdQuit: return UiPostQuit(0);
      default: return 0;
    }
  }

  void HandleEvent(UiEvent& event) override {
    // Decided before the base class runs, because Window::HandleEvent gets the event by non-const
    // reference and may change it.
    const bool itemRedraw = event.kind == kEventMessage && event.target() == this && event.code() == kViewMsgMenuItemRedraw;
    Window::HandleEvent(event);
    if (!itemRedraw) return;
    const MenuItem* current = MenuCurrentItem(menuBar);
    bool wide = false;
    // Without a current item, or with wide text, the name stays "none"; the cast to char below is
    // valid for narrow text only.
    const void* text = current ? TextResolve(current->text, &wide) : nullptr;
    std::string name = text && !wide ? static_cast<const char*>(text) : "none";
    // Drops the hot key marks, so "&File" reads "File".
    std::erase(name, '&');
    highlight_ = "Highlighted: " + name;
    ViewRedrawRect(this, MakeRect(2, kHighlightRow, size.x - 2, kHighlightRow + 1));
  }

  // The base paints first; the two lines would otherwise be drawn over by the window.
  void Draw(Canvas& canvas) override {
    Window::Draw(canvas);
    canvas.attribute = kTextAttr;
    CanvasDrawText(canvas, MakeRect(2, kHighlightRow, size.x - 2, kHighlightRow + 1), highlight_.c_str(), false,
                   false, -1);
    CanvasDrawText(canvas, MakeRect(2, kResultRow, size.x - 2, kResultRow + 1), result_.c_str(), false, false, -1);
  }

 private:
  // result_ takes a copy, so the caller's text need not outlive the call.
  intptr_t Show(const char* text) {
    result_ = text;
    ViewRedrawRect(this, MakeRect(2, kResultRow, size.x - 2, kResultRow + 1));
    return 1;
  }

  // Escape comes back as kCmdCancel, the same as the Cancel button; an answer outside the three
  // buttons reads "none".
  intptr_t AskMessage() {
    const int32_t answer = MsgBoxId(nullptr, TextPtr("Save the changes?"), kDlgYes | kDlgNo | kDlgCancel);
    const char* name = answer == kCmdYes ? "Yes" : answer == kCmdNo ? "No" : answer == kCmdCancel ? "Cancel" : "none";
    answer_ = std::string("Answer: ") + name;
    return Show(answer_.c_str());
  }

  // The dialog fills Values as raw bytes, so its members must keep the order and sizes of the
  // items' dataSize. Flags is a bit set and mode an index: Verbose alone gives flags=1, Quick
  // alone flags=2, Write mode=1.
  intptr_t AskItems() {
    struct Values {
      int32_t count;
      uint32_t flags;
      int32_t mode;
    } values{0, 0, 0};
    ItemRecord items[4];
    items[0].type = kItemHeader;
    items[0].text = TextPtr("Options");
    items[1].text = TextPtr("&Count:");
    items[1].type = kItemNumber;
    items[1].dataSize = sizeof values.count;
    items[2].text = TextPtr("&Flags:");
    items[2].type = kItemCluster;
    items[2].flags = kItemFlagCheckBoxes;
    // Each label ends with a NUL, and the literal's own terminator adds the empty string that
    // closes the list.
    items[2].texts = TextPtr("&Verbose\0&Quick\0");
    items[2].dataSize = sizeof values.flags;
    items[3].text = TextPtr("&Mode:");
    items[3].type = kItemCluster;
    items[3].texts = TextPtr("&Read\0&Write\0");
    items[3].dataSize = sizeof values.mode;
    // Any other ending leaves the values unread.
    if (ItemDialogRun(nullptr, items, 4, &values, sizeof values) != kCmdOk) return Show("Values: cancelled");
    ArgRecord args;
    args.i32(values.count).u32(values.flags).i32(values.mode);
    char text[80];
    FormatNarrow(text, "Values: count=%l flags=%l mode=%l", args, sizeof text - 1);
    answer_ = text;
    return Show(answer_.c_str());
  }

  std::string answer_;
  std::string highlight_ = "Highlighted: none";
  std::string result_ = "Chosen: nothing yet";
};

// The window is created, added and focused inside the callback, while the screen is up, and
// deleted there before RunOnScreen regains control.
int Run() {
  return e2e::RunOnScreen([] {
    DemoApp* app = WindowNew<DemoApp>();
    GroupAdd(ScreenRoot(), app);
    ViewFocus(app);
    const int code = AppRunMainLoop();
    delete app;
    return code;
  });
}

}  // namespace
}  // namespace zova

int main(int argc, char** argv) {
  return zova::e2e::RunDemoMain(argc, argv, "zova_ui_demo", "ui demo", zova::Run);
}

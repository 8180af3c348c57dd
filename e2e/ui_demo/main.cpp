// zova_ui_demo: the text UI framework on a real terminal, for the end-to-end
// tests. A full-screen window with a menu bar; choosing an item shows what
// was chosen, the window's row below the menu tells which bar item is
// highlighted, and File/Exit ends the program.
#include <cstdio>
#include <string>

#include "base/console.h"
#include "base/screen.h"
#include "base/video.h"
#include "e2e/demo_main.h"
#include "ui/app_commands.h"
#include "ui/canvas.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/screen_view.h"
#include "ui/view_draw.h"
#include "ui/view_state.h"
#include "ui/window.h"

namespace zova {
namespace {

constexpr int16_t kCmdOpen = 101;
constexpr int16_t kCmdSave = 102;
constexpr int16_t kCmdExit = 103;
constexpr int16_t kCmdAbout = 201;
constexpr uint8_t kTextAttr = 0x1F;
constexpr int32_t kHighlightRow = 12;
constexpr int32_t kResultRow = 14;

class DemoApp : public Application {
 public:
  DemoApp() : Application(TextPtr("ZOVA UI demo")) {}

  Menu* CreateMenuBar() override {
    MenuBuilder b;
    if (!MenuBuilderBegin(b)) return nullptr;
    MenuBuilderBeginSubmenu(b, TextPtr("&File"));
    MenuBuilderAddItem(b, TextPtr("&Open"), false, kCmdOpen, "F3");
    MenuBuilderAddItem(b, TextPtr("&Save"), false, kCmdSave, "F2");
    MenuBuilderAddItem(b, 0, false, 0, nullptr);
    MenuBuilderAddItem(b, TextPtr("E&xit"), false, kCmdExit, "Alt+X");
    MenuBuilderEndSubmenu(b);
    MenuBuilderBeginSubmenu(b, TextPtr("&Help"));
    MenuBuilderAddItem(b, TextPtr("&About"), false, kCmdAbout, nullptr);
    MenuBuilderEndSubmenu(b);
    return b.root;
  }

  intptr_t HandleCommand(uint16_t command, uintptr_t) override {
    switch (command) {
      case kCmdOpen: return Show("Chosen: Open");
      case kCmdSave: return Show("Chosen: Save");
      case kCmdAbout: return Show("Chosen: About");
      case kCmdExit: return UiPostQuit(0);
      default: return 0;
    }
  }

  void HandleEvent(UiEvent& event) override {
    const bool itemRedraw = event.kind == kEventMessage && event.target() == this && event.code() == kMsgMenuItemRedraw;
    Window::HandleEvent(event);
    if (!itemRedraw) return;
    const MenuItem* current = MenuCurrentItem(menuBar);
    bool wide = false;
    const void* text = current ? TextResolve(current->text, &wide) : nullptr;
    std::string name = text && !wide ? static_cast<const char*>(text) : "none";
    std::erase(name, '&');
    highlight_ = "Highlighted: " + name;
    ViewRedrawRect(this, MakeRect(2, kHighlightRow, size.x - 2, kHighlightRow + 1));
  }

  void Draw(Canvas& canvas) override {
    Window::Draw(canvas);
    canvas.attribute = kTextAttr;
    CanvasDrawText(canvas, MakeRect(2, kHighlightRow, size.x - 2, kHighlightRow + 1), highlight_.c_str(), false,
                   false, -1);
    CanvasDrawText(canvas, MakeRect(2, kResultRow, size.x - 2, kResultRow + 1), result_.c_str(), false, false, -1);
  }

 private:
  intptr_t Show(const char* text) {
    result_ = text;
    ViewRedrawRect(this, MakeRect(2, kResultRow, size.x - 2, kResultRow + 1));
    return 1;
  }

  std::string highlight_ = "Highlighted: none";
  std::string result_ = "Chosen: nothing yet";
};

int Run() {
  ConsoleUnitInit();
  VideoModeSetup();
  ScreenViewInit();
  DemoApp* app = WindowNew<DemoApp>();
  GroupAdd(ScreenRoot(), app);
  ViewFocus(app);
  const int code = AppRunMainLoop();
  delete app;
  ScreenViewDone();
  ScreenDone();
  ConsoleShutdown();
  return code;
}

}  // namespace
}  // namespace zova

int main(int argc, char** argv) {
  return zova::e2e::RunDemoMain(argc, argv, "zova_ui_demo", "ui demo", zova::Run);
}

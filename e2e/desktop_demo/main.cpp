// zova_desktop_demo: the desktop with three tab windows of panels in
// different layouts, on a real terminal, for the end-to-end tests. Each
// panel shows which window and slot it is; F6 goes to the next tab, a click
// on a tab switches to its window, F2 ends the program.
#include <string>

#include "base/command_ids.h"
#include "e2e/demo_main.h"
#include "e2e/demo_screen.h"
#include "ui/app_commands.h"
#include "ui/canvas.h"
#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/panel_layout.h"
#include "ui/panel_window.h"
#include "ui/screen_view.h"

namespace zova {
namespace {

constexpr uint16_t kKeyF2 = 0x3C00;
constexpr uint16_t kKeyF6 = 0x4000;
constexpr uint8_t kLabelAttr = 0x1F;
constexpr int kWindows = 3;

// A panel content that names its window and slot.
class Label : public View {
 public:
  explicit Label(std::string text) : View(MakeRect(0, 0, 30, 1)), text_(std::move(text)) {
    anchor = kAnchorFill;
    options2 |= kOpt2Selectable;
  }
  void Draw(Canvas& canvas) override {
    CanvasFillRect(canvas, canvas.LocalClip(), ' ', kLabelAttr);
    canvas.attribute = kLabelAttr;
    CanvasDrawText(canvas, ViewExtent(this), text_.c_str(), false, false, -1);
  }

 private:
  std::string text_;
};

class DemoDesktop : public Desktop {
 public:
  DemoDesktop() : Desktop(TextPtr("ZOVA desktop demo")) {}
  int HotkeyProvider(HotkeyEntry* out, int max) override {
    const HotkeyEntry keys[] = {{kKeyF6, kCmdNextTab}, {kKeyF2, kCmdQuit}};
    int n = 0;
    for (const HotkeyEntry& k : keys)
      if (n < max) out[n++] = k;
    return n;
  }
  intptr_t HandleAppCommand(uint16_t command, uintptr_t) override {
    return command == kCmdQuit ? UiPostQuit(0) : 0;
  }
};

void AddPanel(MultiPanelWindow* window, int slot, const std::string& text) {
  auto* panel = new ViewPanelWindow(window, kPanelKindFiles, nullptr, nullptr);
  ViewPanelSetContentEx(panel, new Label(text));
  PanelWindowShow(panel);
  MultiPanelAttach(window, panel, slot, true);
}

void OpenWindows(PanelLayoutRecord (&records)[kWindows]) {
  const char16_t* titles[kWindows] = {u"Disk 1", u"Disk 2", u"Disk 3"};
  const char* names[] = {"tree", "files", "editor"};
  for (int i = 0; i < kWindows; ++i) {
    records[i] = kMainLayoutDefaults;
    records[i].preset = i + 1;
    MultiPanelWindow* window = MultiPanelWindowNew(nullptr, titles[i], -1);
    MultiPanelSetLayout(window, &records[i]);
    for (int slot = 0; slot <= i + 1 && slot < 3; ++slot)
      AddPanel(window, slot, std::string(names[slot]) + " of disk " + std::to_string(i + 1));
  }
}

int Run() {
  return e2e::RunOnScreen([] {
    auto* desktop = WindowNew<DemoDesktop>();
    DesktopStartApp(desktop);
    PanelLayoutRecord records[kWindows];
    OpenWindows(records);
    DesktopSelectTab(desktop, 0);
    const int code = AppRunMainLoop();
    ViewDestroy(desktop);
    return code;
  });
}

}  // namespace
}  // namespace zova

int main(int argc, char** argv) {
  return zova::e2e::RunDemoMain(argc, argv, "zova_desktop_demo", "desktop demo", zova::Run);
}

#pragma once
// Test support for the desktop: a desktop started as the application, and
// view panels with a focusable content that record the commands they get
// and can report themselves busy.
#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "ui/button_bar.h"
#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/panel_layout.h"
#include "ui/panel_window.h"
#include "ui/ui_test_support.h"

namespace zova {

// Where a split of record value v >= 0 falls in size cells: the ceiling of
// v / 1024 of it.
inline int32_t SplitCell(int32_t v, int32_t size) { return (v * size + 1023) / 1024; }

// A distinct stand-in for the device or volume a window is bound to: ui/
// only compares these pointers and never follows them.
template <typename T>
class BindingStandIn {
 public:
  T* get() { return reinterpret_cast<T*>(&slot_); }

 private:
  std::max_align_t slot_{};
};
using StandInDevice = BindingStandIn<DeviceObject>;
using StandInVolume = BindingStandIn<VfsTree>;

class TestPanel : public ViewPanelWindow {
 public:
  TestPanel(MultiPanelWindow* host, uint32_t kind) : ViewPanelWindow(host, kind, nullptr, nullptr) {
    auto* view = new View(MakeRect(0, 0, 4, 2));
    view->options2 |= kOpt2Selectable;
    view->anchor = kAnchorFill;
    ViewPanelSetContentEx(this, view);
  }
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override {
    commands.push_back(command);
    if (command == kCmdBusyQuery && busy) {
      // A busy panel asked whether it may be interrupted holds the desktop.
      if ((info & 2) && CurrentDesktop()) CurrentDesktop()->SetEnabled(false);
      return 1;
    }
    return ViewPanelWindow::HandleCommand(command, info);
  }
  int Count(uint16_t command) const { return int(std::count(commands.begin(), commands.end(), command)); }

  bool busy = false;
  std::vector<uint16_t> commands;
};

class DesktopTest : public UiTest {
 protected:
  DesktopTest() {
    MainLayoutRecord() = kMainLayoutDefaults;
    desktop = new Desktop(TextPtr("ZOVA test"));
    DesktopStartApp(desktop);
  }
  ~DesktopTest() override {
    ViewDestroy(desktop);
    MainLayoutRecord() = kMainLayoutDefaults;
  }

  // A window with a test panel in each slot and, with a button, a button row.
  MultiPanelWindow* OpenWindow(PanelLayoutRecord* layout, std::initializer_list<int> slots, bool buttonRow,
                               DeviceObject* device = nullptr, const char16_t* title = nullptr) {
    MultiPanelWindow* w = MultiPanelWindowNew(device, title, -1);
    MultiPanelSetLayout(w, layout);
    for (int slot : slots) {
      auto* panel = new TestPanel(w, kPanelKindFiles);
      PanelWindowShow(panel);
      MultiPanelAttach(w, panel, slot, true);
    }
    if (buttonRow) {
      MultiPanelEnsureButtonBar(w);
      WindowButtonBarAdd(w->buttonBar, 900, TextPtr("Back"), 0);
      WindowButtonBarCommit(w->buttonBar, false);
      WindowButtonBarApply(w->buttonBar);
    }
    return w;
  }
  TestPanel* Panel(MultiPanelWindow* w, int slot) { return static_cast<TestPanel*>(w->slots[slot]); }

  Desktop* desktop;
};

}  // namespace zova

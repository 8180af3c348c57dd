#pragma once
// Test support: an object in an object editor window, in the editor slot
// of a window of its own on the device, as the shell shows it.
#include "editor/nav_history.h"
#include "editor/ui/editor_window.h"
#include "ui/multi_panel.h"

namespace zova::test {

struct DeviceEditorWindow {
  MultiPanelWindow* host = nullptr;
  NavigationHistory* history = nullptr;  // the window's
  ObjectEditorWindow* window = nullptr;
};

inline DeviceEditorWindow OpenDeviceEditorWindow(DeviceObject& device, const FileRef& object) {
  DeviceEditorWindow w;
  w.host = MultiPanelWindowNew(&device, nullptr, -1);
  w.host->ShowWindow();
  w.history = new NavigationHistory;
  NavHistoryPush(*w.history, object, true, {}, 0, 0);
  w.window = OpenObjectEditorWindow(w.host, w.history, nullptr);
  PanelWindowShow(w.window);
  MultiPanelAttach(w.host, w.window, kSlotEditor, true);
  return w;
}

}  // namespace zova::test

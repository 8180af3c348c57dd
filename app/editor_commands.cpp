#include "app/editor_commands.h"

#include "app/device_release.h"
#include "app/main_window.h"
#include "editor/editor_state.h"
#include "editor/file_ref_editor.h"
#include "editor/nav_history.h"
#include "editor/ui/editor_window.h"
#include "ui/events.h"
#include "ui/multi_panel.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

constexpr uint16_t kCmdPlaceCursor = 5757;

ObjectEditorWindow* ActiveEditor(MainWindow* app) {
  return dynamic_cast<ObjectEditorWindow*>(DesktopActivePanelEx(app, false));
}

MultiPanelWindow* WindowFor(MainWindow* app, DeviceObject* device) {
  MultiPanelWindow* active = DesktopActiveWindowEx(app, false);
  if (active && active->device == device) return active;
  MultiPanelWindow** windows = nullptr;
  MultiPanelWindow* found = DesktopWindowsBoundTo(app, device, nullptr, &windows) > 0 ? windows[0] : nullptr;
  delete[] windows;
  return found ? found : MultiPanelWindowNew(device, nullptr, -1);
}

// The file-system reader names the object's records; the raw sectors of
// a device have none.
FsReader* NavigationReaderOf(const FileRef& ref) { return FileRefIsWholeDevice(ref) ? nullptr : ref.reader; }

// A window on the history's current place takes the editor slot of host.
bool ShowHistory(MultiPanelWindow* host, NavigationHistory* history) {
  const FileRef* place = NavHistoryCurrent(*history);
  if (!place) return false;
  PanelWindow* old = MultiPanelFindPanelByKind(host, kPanelKindEditor);
  ObjectEditorWindow* window = OpenObjectEditorWindow(host, history, NavigationReaderOf(*place));
  if (!window) return false;
  PanelWindowShow(window);
  MultiPanelAttach(host, window, kSlotEditor, true);
  if (old) ViewDestroy(old);
  UiPostEvent(window, kEventCommand, kCmdPlaceCursor, 1);
  return true;
}

}  // namespace

bool OpenEditorObject(MainWindow* app, const FileRef& object, bool followed) {
  if (!object.device) return false;
  ObjectEditorWindow* active = ActiveEditor(app);
  if (followed && active && active->history && active->device == object.device) {
    EditorWindowSaveCurrent(active);
    NavigationHistory* history = active->history;
    active->history = nullptr;
    NavHistoryPush(*history, object, true, {}, 0, 0);
    return ShowHistory(active->host, history);
  }
  auto* history = new NavigationHistory;
  NavHistoryPush(*history, object, true, {}, 0, 0);
  if (ShowHistory(WindowFor(app, object.device), history)) return true;
  delete history;
  return false;
}

void PhysicalSectorsCommand(MainWindow* app, void* device) {
  ShellDevice* shell = ShellDeviceFind(device);
  if (!shell) return;
  DeviceObject& dev = *shell->device;
  FileRef ref;
  FileRefClearInitDevice(ref, dev);
  if (!ref.handle) return;
  ref.viewMode = EditorDefaultRawMode();
  const int64_t position = CurrentEditorPosition(app, device);
  const BlockPosition at = FileRefSplitOffset(ref, position < 0 ? 0 : position);
  ref.editorPosition = at.block < 0 ? 0 : at.block;
  ref.editorField = at.block < 0 ? 0 : at.remainder;
  if (!OpenEditorObject(app, ref, false)) FileRefClose(ref);
}

int64_t CurrentEditorPosition(MainWindow* app, void* device) {
  ObjectEditorWindow* editor = ActiveEditor(app);
  return editor && editor->device == device ? editor->cursorDevicePosition : -1;
}

void EditorStepCommand(MainWindow* app, bool byLastMove, bool forward) {
  ObjectEditorWindow* window = ActiveEditor(app);
  if (!window || !window->history) return;
  NavigationHistory* history = window->history;
  if (byLastMove) forward = history->movedBack;
  if (!history->NavHistoryCanStep(false, forward)) return;
  EditorWindowSaveCurrent(window);
  window->history = nullptr;
  NavHistoryStep(*history, forward);
  if (!ShowHistory(window->host, history)) {
    NavHistoryStep(*history, !forward);
    window->history = history;
  }
}

void CloseEditorPanels(MultiPanelWindow* window) {
  while (PanelWindow* panel = MultiPanelFindPanelByKind(window, kPanelKindEditor)) {
    MultiPanelRemovePanel(window, panel, false, false);
    ViewDestroy(panel);
  }
}

}  // namespace zova

#include "app/editor_commands.h"

#include <cstring>

#include "app/device_release.h"
#include "app/main_window.h"
#include "editor/editor_state.h"
#include "editor/file_ref_editor.h"
#include "editor/nav_history.h"
#include "editor/sector_open_request.h"
#include "editor/ui/boot_sector_view.h"
#include "editor/ui/cluster_map_window.h"
#include "editor/ui/editor_window.h"
#include "editor/view_modes.h"
#include "ui/events.h"
#include "ui/multi_panel.h"
#include "app/volume_open.h"
#include "volume/fs_module.h"
#include "volume/fs_volume.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

constexpr uint16_t kCmdPlaceCursor = 5757;
constexpr uint16_t kCmdMayReplacePanel = 0x100C;

// The active panel when it is an editor window: an object editor or a
// cluster map, both on a history.
EditorWindow* ActiveEditor(MainWindow* app) { return dynamic_cast<EditorWindow*>(DesktopActivePanelEx(app, false)); }

DeviceObject* DeviceOf(const EditorWindow* window) { return window->view ? window->view->dataRef->device : nullptr; }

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

// A cluster map entry is answered by the current volume of its device.
FsReader* ClusterMapReaderOf(const FileRef& ref) {
  FsReader* reader = TheCurrentVolume().reader.get();
  return reader && reader->device == ref.device ? reader : nullptr;
}

bool IsEditorPanel(const PanelWindow* panel) {
  return panel->windowKind == kPanelKindEditor || panel->windowKind == kPanelKindClusterMap;
}

// A window on the history's current place takes the editor slot of host
// (a cluster map entry opens a cluster map window); the window that held the
// history goes, or else what holds the slot — another kind of panel there
// (the partitions) must agree first — or the old window of that kind.
bool ShowHistory(MultiPanelWindow* host, NavigationHistory* history, EditorWindow* from) {
  const FileRef* place = NavHistoryCurrent(*history);
  if (!place) return false;
  const bool map = place->viewMode == kViewModeClusterMap;
  PanelWindow* old = from;
  if (!old) {
    old = host->slots[kSlotEditor];
    if (old && !IsEditorPanel(old) && !PanelSendCommand(old, kCmdMayReplacePanel, 0)) return false;
    if (!old) old = MultiPanelFindPanelByKind(host, map ? kPanelKindClusterMap : kPanelKindEditor);
  }
  EditorWindow* window = nullptr;
  if (map)
    window = OpenClusterMap(host, history, ClusterMapReaderOf(*place));
  else
    window = OpenObjectEditorWindow(host, history, NavigationReaderOf(*place));
  if (!window) return false;
  PanelWindowShow(window);
  MultiPanelAttach(host, window, kSlotEditor, true);
  if (old) {
    MultiPanelRemovePanel(host, old, true, false);
    ViewDestroy(old);
  }
  UiPostEvent(window, kEventCommand, kCmdPlaceCursor, 1);
  return true;
}

}  // namespace

bool OpenEditorObject(MainWindow* app, const FileRef& object, bool followed) {
  if (!object.device) return false;
  EditorWindow* active = ActiveEditor(app);
  if (followed && active && active->history && DeviceOf(active) == object.device) {
    EditorWindowSaveCurrent(active);
    NavigationHistory* history = active->history;
    active->history = nullptr;
    NavHistoryPush(*history, object, true, {}, 0, 0);
    return ShowHistory(active->host, history, active);
  }
  auto* history = new NavigationHistory;
  NavHistoryPush(*history, object, true, {}, 0, 0);
  if (ShowHistory(WindowFor(app, object.device), history, nullptr)) return true;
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

bool OpenSectorRequest(MainWindow* app, const SectorOpenRequest& r) {
  if (r.viewMode == 0 || !r.device || !ShellDeviceFind(r.device)) return false;
  FileRef ref;
  FileRefInitSectorRange(ref, *r.device, r.firstLba, r.sectorCount);
  if (!ref.handle) return false;
  ref.viewMode = r.viewMode;
  static_assert(sizeof ref.editorViewState >= sizeof r.viewArea);
  std::memcpy(ref.editorViewState, r.viewArea, sizeof r.viewArea);
  const int64_t sectorBytes = r.device->blockSize;
  int64_t position = 0;
  const int64_t lba = r.cursorLba - r.firstLba;
  if (lba < 0 || __builtin_mul_overflow(lba, sectorBytes, &position) ||
      __builtin_add_overflow(position, int64_t(r.offsetInSector) + r.displacement, &position) || position < 0)
    position = 0;
  const BlockPosition at = FileRefSplitOffset(ref, position);
  ref.editorPosition = at.block < 0 ? 0 : at.block;
  ref.editorField = at.block < 0 ? 0 : at.remainder;
  if (OpenEditorObject(app, ref, false)) return true;
  FileRefClose(ref);
  return false;
}

bool OpenVolumeAtBootRecord(MainWindow* app, const BootOpenRequest& r) {
  constexpr uint32_t kBootRecordBytes = 512;
  if (!r.ref || !r.ref->device || !r.block || !r.block->data || r.block->length < kBootRecordBytes) return false;
  DeviceObject& device = *r.ref->device;
  const EditorBlock& b = *r.block;
  for (FsTypeCode type = kFsFat; type <= kFsLastModule; ++type) {
    FsModule* module = FsModuleOf(type);
    if (!module || !module->params) continue;
    const auto fill = [&](void* record) {
      return module->ParamsFromSector(device, r.ref->viewMode, r.devicePosition, r.ref->editorViewState, b.data.get(),
                                      int32_t(b.length), FsStatus(b.status), record);
    };
    if (!fill(nullptr)) continue;
    return fill(module->params) &&
           OpenVolumeFromModule(app, app, device, type, kVolumeOpenOrdinary, -1, false, false, false, false);
  }
  return false;
}

int64_t CurrentEditorPosition(MainWindow* app, void* device) {
  auto* editor = dynamic_cast<ObjectEditorWindow*>(ActiveEditor(app));
  return editor && editor->device == device ? editor->cursorDevicePosition : -1;
}

void EditorStepCommand(MainWindow* app, bool byLastMove, bool forward) {
  EditorWindow* window = ActiveEditor(app);
  if (!window || !window->history) return;
  NavigationHistory* history = window->history;
  if (byLastMove) forward = history->movedBack;
  if (!history->NavHistoryCanStep(false, forward)) return;
  EditorWindowSaveCurrent(window);
  window->history = nullptr;
  NavHistoryStep(*history, forward);
  if (!ShowHistory(window->host, history, window)) {
    NavHistoryStep(*history, !forward);
    window->history = history;
  }
}

void ClusterMapCommand(MainWindow* app, bool update) {
  FsVolume* volume = CurrentVolumeObject();
  FsReader* reader = TheCurrentVolume().reader.get();
  if (!volume || !reader || !reader->device) return;
  if (update || !volume->FsViewHasClusterMap()) {
    volume->VolumeBuildClusterMap(app, kCmdClusterMapWindow);
    return;
  }
  MultiPanelWindow* host = WindowFor(app, reader->device);
  if (PanelWindow* open = MultiPanelFindPanelByKind(host, kPanelKindClusterMap)) {
    PanelWindowActivate(open);
    return;
  }
  FileRef ref;
  FileRefClearInitDevice(ref, *reader->device);
  ref.viewMode = kViewModeClusterMap;
  if (!OpenEditorObject(app, ref, false)) FileRefClose(ref);
}

void CloseEditorPanels(MultiPanelWindow* window) {
  for (const uint32_t kind : {kPanelKindEditor, kPanelKindClusterMap}) {
    while (PanelWindow* panel = MultiPanelFindPanelByKind(window, kind)) {
      MultiPanelRemovePanel(window, panel, false, false);
      ViewDestroy(panel);
    }
  }
}

}  // namespace zova

#include "app/editor_commands.h"

#include <algorithm>
#include <cstring>

#include "app/device_release.h"
#include "app/file_systems.h"
#include "app/main_window.h"
#include "app/volume_open.h"
#include "base/command_ids.h"
#include "base/message_ids.h"
#include "device/sector_open_request.h"
#include "editor/editor_state.h"
#include "editor/file_ref_editor.h"
#include "editor/nav_history.h"
#include "editor/ui/boot_sector_view.h"
#include "editor/ui/cluster_map_window.h"
#include "editor/ui/editor_window.h"
#include "editor/view_modes.h"
#include "partition/rebuild.h"
#include "ui/events.h"
#include "ui/input_box.h"
#include "ui/multi_panel.h"
#include "volume/fs_module.h"
#include "volume/fs_volume.h"
#include "volume/navigator.h"
#include "volume/sector_range_reader.h"

namespace zova {
namespace {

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
bool ShowHistory(MultiPanelWindow* host, NavigationHistory* history, EditorWindow* from, int slot = kSlotEditor,
                 bool activate = true) {
  const FileRef* place = NavHistoryCurrent(*history);
  if (!place) return false;
  const bool map = place->viewMode == kViewModeClusterMap;
  PanelWindow* old = from;
  if (!old) {
    old = host->slots[slot];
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
  MultiPanelAttach(host, window, slot, activate);
  if (old) {
    MultiPanelRemovePanel(host, old, true, false);
    ViewDestroy(old);
  }
  UiPostEvent(window, kEventCommand, kCmdPlaceCursor, 1);
  return true;
}

// The object editor window of the device: the active panel, else the one
// in a window of the device.
ObjectEditorWindow* DeviceEditor(MainWindow* app, DeviceObject* device) {
  if (ObjectEditorWindow* active = CurrentEditorWindow(app, device)) return active;
  MultiPanelWindow** windows = nullptr;
  const int32_t n = DesktopWindowsBoundTo(app, device, nullptr, &windows);
  ObjectEditorWindow* found = nullptr;
  for (int32_t i = 0; i < n && !found; ++i)
    found = dynamic_cast<ObjectEditorWindow*>(MultiPanelFindPanelByKind(windows[i], kPanelKindEditor));
  delete[] windows;
  return found;
}

// The current volume's reader with a device, or null.
FsReader* VolumeReader() {
  FsReader* reader = TheCurrentVolume().reader.get();
  return CurrentVolumeObject() && reader && reader->device ? reader : nullptr;
}

// The reader of the volume open on the device, which names the owners of
// its sectors.
FsReader* SectorOwnerReader(const DeviceObject& device) {
  FsReader* reader = VolumeReader();
  return reader && reader->device == &device && VolumeOpenOnDevice(&device) ? reader : nullptr;
}

}  // namespace

void InstallEditorSectorOwners() { SetEditorSectorOwnerLookup(SectorOwnerReader); }

bool OpenEditorObject(MainWindow* app, const FileRef& object, bool followed) {
  if (!object.device) {
    FileRef dropped = object;
    FileRefClose(dropped);
    return false;
  }
  EditorWindow* active = ActiveEditor(app);
  if (followed && active && active->history && DeviceOf(active) == object.device) {
    EditorWindowSaveCurrent(active);
    NavigationHistory* history = active->history;
    active->history = nullptr;
    NavHistoryPush(*history, object, true, {}, 0, 0);
    if (ShowHistory(active->host, history, active)) return true;
    // The window keeps its history, without the place it could not show.
    NavHistoryTruncate(*history, history->current, history->count);
    history->current = history->count - 1;
    active->history = history;
    return false;
  }
  auto* history = new NavigationHistory;
  NavHistoryPush(*history, object, true, {}, 0, 0);
  if (ShowHistory(WindowFor(app, object.device), history, nullptr)) return true;
  delete history;
  return false;
}

bool OpenEditorRequest(MainWindow* app, FileRef& request, bool followed) {
  if (!request.handle) return false;
  FileRef object = request;
  FileRefClear(request);
  // A reader may name the view it asks for by its requested type alone.
  if (object.viewMode == 0)
    object.viewMode = object.requestedViewType ? object.requestedViewType : EditorDefaultRawMode();
  return OpenEditorObject(app, object, followed);
}

void BootSectorCommand(MainWindow* app, DeviceObject* device) {
  FsReader* reader = VolumeReader();
  if (!reader || reader->device != device) {
    PhysicalSectorsCommand(app, device);
    return;
  }
  FileRef& request = TheCurrentVolume().editorRequest;
  reader->Navigator().editorFile = &request;
  reader->Navigator().OpenRecordArea();
  OpenEditorRequest(app, request, false);
}

void SearchCommand(MainWindow* app, uint16_t command, DeviceObject* device) {
  ObjectEditorWindow* editor = dynamic_cast<ObjectEditorWindow*>(ActiveEditor(app));
  if (!editor) {
    if (command == kCmdSearchSpecialAgain || !device) return;
    PhysicalSectorsCommand(app, device);
    editor = DeviceEditor(app, device);
    if (!editor) return;
  }
  // After the new window has placed its cursor.
  UiPostEvent(editor, kEventCommand, command, 0);
}

void GotoSectorCommand(MainWindow* app) {
  FsReader* reader = VolumeReader();
  if (!reader) return;
  DeviceObject& device = *reader->device;
  const int64_t sectorBytes = reader->deviceSectorSize > 0 ? reader->deviceSectorSize : device.blockSize;
  const ByteSpan volume = reader->FsReaderGetVolumeExtent(true);
  if (sectorBytes <= 0 || volume.size < sectorBytes) return;
  const uint64_t last = uint64_t(volume.size / sectorBytes - 1);
  const int64_t at = CurrentEditorPosition(app, &device);
  const bool inside = at >= volume.start && at - volume.start < volume.size;
  uint64_t sector = inside ? uint64_t((at - volume.start) / sectorBytes) : 0;
  ArgRecord range;
  range.u64(last);
  if (!InputNumberDialog(app, TextArg(kMsgSectorTitle), TextArg(kMsgSectorPrompt), &sector, range)) return;
  FileRef ref;
  FileRefInitSectors(ref, &device, reader, int32_t(sectorBytes));
  if (!ref.handle) return;
  ref.viewMode = EditorDefaultRawMode();
  ref.editorPosition = int64_t(std::min(sector, last));
  ref.editorField = 0;
  OpenEditorObject(app, ref, false);
}

void GotoClusterCommand(MainWindow* app) {
  FsReader* reader = VolumeReader();
  if (!reader) return;
  auto* map = dynamic_cast<ClusterMapWindow*>(ActiveEditor(app));
  int64_t cluster = -1;
  if (map)
    ViewHandleCommand<kCmdClusterMapCursor>(map, &cluster);
  else
    cluster = reader->FsReaderPositionToBlock(CurrentEditorPosition(app, reader->device)).block;
  const uint64_t last = uint64_t(std::max<int64_t>(reader->Navigator().LastRecordIndex(), 0));
  uint64_t value = cluster >= 0 ? uint64_t(cluster) : 0;
  for (;;) {
    ArgRecord range;
    range.u64(last);
    if (!InputNumberDialog(app, TextArg(kMsgClusterTitle), TextArg(kMsgClusterPrompt), &value, range)) return;
    if (value <= last) break;
  }
  if (map) {
    int64_t chosen = int64_t(value);
    ViewHandleCommand<kCmdClusterMapGoto>(map, &chosen);
    return;
  }
  FileRef& request = TheCurrentVolume().editorRequest;
  reader->Navigator().editorFile = &request;
  reader->Navigator().GotoRecord(int64_t(value));
  OpenEditorRequest(app, request, false);
}

void PhysicalSectorsCommand(MainWindow* app, DeviceObject* device) {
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
  OpenEditorObject(app, ref, false);
}

PanelWindow* OpenDeviceInEditorSlot(DeviceObject& device, MultiPanelWindow* host, bool activate) {
  if (!host) return nullptr;
  FileRef ref;
  FileRefClearInitDevice(ref, device);
  if (!ref.handle) return nullptr;
  ref.viewMode = EditorDefaultRawMode();
  ref.editorPosition = 0;
  ref.editorField = 0;
  auto* history = new NavigationHistory;
  NavHistoryPush(*history, ref, true, {}, 0, 0);
  if (!ShowHistory(host, history, nullptr, kSlotEditor, activate)) {
    delete history;
    return nullptr;
  }
  return host->slots[kSlotEditor];
}

void PartitionsTableCommand(MainWindow* app, DeviceObject* device) {
  constexpr int64_t kGptFromSectors = int64_t(1) << 32;
  ShellDevice* shell = ShellDeviceFind(device);
  if (!shell) return;
  DeviceObject& dev = *shell->device;
  FileRef ref;
  FileRefClearInitDevice(ref, dev);
  if (!ref.handle) return;
  int32_t type = 0;
  if (const PartitionList* list = shell->part.partitionList)
    type = PartListObjectType(*list);
  else
    type = dev.geometry.totalSectors >= kGptFromSectors ? kViewModeGpt : kViewModeMbr;
  // A disk whose list names no table view (a volume over the whole disk)
  // opens in the raw view.
  ref.viewMode = type ? type : EditorDefaultRawMode();
  ref.editorPosition = 0;
  ref.editorField = 0;
  OpenEditorObject(app, ref, false);
}

namespace {

// The request's sectors in its view, the cursor placed; false without a
// handle.
bool SectorRequestRef(const SectorOpenRequest& r, FileRef& ref) {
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
  return true;
}

// The slot beside the partitions panel for its editor: the window's editor
// panel when it has one, else a free slot; -1 when every slot is taken.
int SlotBesidePartitions(const MultiPanelWindow* host, EditorWindow*& editor) {
  editor = dynamic_cast<EditorWindow*>(MultiPanelFindPanelByKind(host, kPanelKindEditor));
  if (editor) return MultiPanelSlotOf(host, editor);
  for (const int slot : {kSlotEditor, kSlotFiles, kSlotTree})
    if (!host->slots[slot]) return slot;
  return -1;
}

// The partitions panel keeps the focus while the editor beside it follows
// its selection.
bool OpenBesidePartitions(const SectorOpenRequest& r) {
  PanelWindow* partitions = DesktopFindPanel(r.device, nullptr, kPanelKindPartitions);
  if (!partitions || !partitions->host) return false;
  MultiPanelWindow* host = partitions->host;
  EditorWindow* editor = nullptr;
  const int slot = SlotBesidePartitions(host, editor);
  if (slot < 0) return false;
  FileRef ref;
  if (!SectorRequestRef(r, ref)) return false;
  auto* history = new NavigationHistory;
  NavHistoryPush(*history, ref, true, {}, 0, 0);
  if (!ShowHistory(host, history, editor, slot, false)) {
    delete history;
    return false;
  }
  return true;
}

}  // namespace

bool OpenSectorRequest(MainWindow* app, const SectorOpenRequest& r) {
  if (r.viewMode == 0 || !r.device || !ShellDeviceFind(r.device)) return false;
  if (r.embedded) return OpenBesidePartitions(r);
  FileRef ref;
  if (!SectorRequestRef(r, ref)) return false;
  return OpenEditorObject(app, ref, false);
}

bool OpenVolumeAtBootRecord(MainWindow* app, const BootOpenRequest& r) {
  constexpr uint32_t kBootRecordBytes = 512;
  if (!r.ref || !r.ref->device || !r.block || !r.block->data || r.block->length < kBootRecordBytes) return false;
  DeviceObject& device = *r.ref->device;
  const EditorBlock& b = *r.block;
  for (const FsDescriptor* d : FileSystems()) {
    const FsTypeCode type = d->facts->type;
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

ObjectEditorWindow* CurrentEditorWindow(MainWindow* app, DeviceObject* device) {
  auto* editor = dynamic_cast<ObjectEditorWindow*>(ActiveEditor(app));
  return editor && editor->device == device ? editor : nullptr;
}

int64_t CurrentEditorPosition(MainWindow* app, DeviceObject* device) {
  const ObjectEditorWindow* editor = CurrentEditorWindow(app, device);
  return editor ? editor->cursorDevicePosition : -1;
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
    volume->VolumeBuildClusterMap(app, kCmdClusterMap);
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
  OpenEditorObject(app, ref, false);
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

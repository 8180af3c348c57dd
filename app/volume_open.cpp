#include "app/volume_open.h"

#include "app/close_devices.h"
#include "app/device_release.h"
#include "app/editor_commands.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/menu_state.h"
#include "base/command_ids.h"
#include "partition/volume_merge.h"
#include "scan/scan_entry.h"
#include "scan/scan_log.h"
#include "scan/scan_state.h"
#include "ui/app_commands.h"
#include "ui/desktop.h"
#include "ui/dialog.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "ui/multi_panel.h"
#include "ui/op_stack.h"
#include "ui/panel_window.h"
#include "volume/fixed_folders.h"
#include "volume/fs_descriptor.h"
#include "volume/fs_view.h"
#include "volume/fs_volume.h"
#include "volume/item_entries.h"
#include "volume/navigator.h"
#include "volume/panel_commands.h"
#include "volume/reader.h"
#include "volume/sector_range_reader.h"
#include "volume/ui/file_panel_window.h"
#include "volume/ui/volume_views_ui.h"
#include "volume/vfs_content.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_description.h"
#include "volume/volume_views.h"

namespace zova {

namespace {

constexpr char kCloseVolumeText[] = "Opened volume will be closed.\nContinue?";
constexpr uint32_t kTraceEditParams = 0x140;
constexpr uint32_t kTraceCreateReader = 0x150;
constexpr uint32_t kTraceCreateView = 0x120;
constexpr uint32_t kTraceAttach = 0x100;
constexpr uint32_t kTraceShowPanels = 0x110;
constexpr int32_t kTabTitleUnits = 79;

// Pops the trace entry on every way out.
class Trace {
 public:
  Trace(uint32_t id, uint64_t value) : id_(id) { OpStackPush(id, true, value); }
  ~Trace() { OpStackPush(id_, false, 0); }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

 private:
  uint32_t id_;
};

// Whether a window of the device may take the volume's panels (mode 0) or
// the editor (modes 1 and 2). A partitions panel keeps its window to
// itself, except that the editor may join it in the active window.
bool Reusable(MultiPanelWindow* w, const VfsTree* volume, int32_t mode, bool active) {
  // A scan of the whole device keeps its window; a volume's own scan shows
  // in the volume's.
  if (mode != kPanelWindowAny && MultiPanelFindPanelByKind(w, kPanelKindFullScan) && !ScanOfCurrentVolume(w->device))
    return false;
  // A RAID calculation keeps its window: what opens from it is another device.
  if (mode != kPanelWindowAny && MultiPanelFindPanelByKind(w, kPanelKindRaidCalculation)) return false;
  if (mode != kPanelWindowAny && !(active && !volume) && MultiPanelFindPanelByKind(w, kPanelKindPartitions))
    return false;
  if (!volume && mode == kPanelWindowVolume && w->volume) return false;
  if (volume && w->volume && w->volume != volume) return false;
  // The volume's own window keeps taking its panels.
  return mode != kPanelWindowVolume || w->volume == volume || (!w->slots[kSlotTree] && !w->slots[kSlotFiles]);
}

// The panels that the new ones may replace agree to go: every panel of the
// window for the volume's panels, the editor's for an editor.
bool SlotPanelAgrees(MultiPanelWindow* w, View* owner, int32_t mode) {
  if (mode == kPanelWindowVolume)
    return MultiPanelBroadcastCommand(w, kCmdMayReplacePanel, PayloadInfo<kCmdMayReplacePanel>(owner));
  if (mode != kPanelWindowEditor && !(mode == kPanelWindowClusterMap && w->slots[kSlotTree])) return true;
  PanelWindow* panel = w->slots[kSlotEditor];
  return !panel || PanelSendCommand(panel, kCmdMayReplacePanel, PayloadInfo<kCmdMayReplacePanel>(owner));
}

MultiPanelWindow* ReusableWindow(MainWindow* app, DeviceObject* device, const VfsTree* volume, int32_t mode) {
  MultiPanelWindow* active = DesktopActiveWindowEx(app, false);
  if (active && active->device == device && Reusable(active, volume, mode, true)) return active;
  for (int32_t i = 0; i < app->windowCount; ++i) {
    MultiPanelWindow* w = app->windows[i];
    if (w->device == device && Reusable(w, volume, mode, false)) return w;
  }
  return nullptr;
}

FilePanelWindow* PanelIn(MultiPanelWindow* window, int32_t kind) {
  return window ? AsFilePanel(MultiPanelFindPanelByKind(window, uint32_t(kind))) : nullptr;
}

void FreeCurrent(CurrentVolume& c) {
  FileRefClose(c.editorRequest);
  c.volume.reset();
  c.reader.reset();
  c.params = SavedParams();
  c.openMode = kVolumeOpenOrdinary;
}

DeviceScanState* ScanOfVolume(const FsVolume& v) {
  DeviceScanState* s = v.device ? DeviceScanStateOf(*v.device) : nullptr;
  return s && s->currentVolumeList == &v ? s : nullptr;
}

// The window that shows the volume's panels: its tree's, else any bound
// to it.
MultiPanelWindow* VolumeWindow(MainWindow* app, FsVolume& v) {
  if (PanelWindow* tree = DesktopFindPanel(v.device, &v, uint32_t(kPanelKindDirTree)); tree && tree->host)
    return tree->host;
  MultiPanelWindow** windows = nullptr;
  MultiPanelWindow* found = DesktopWindowsBoundTo(app, v.device, &v, &windows) > 0 ? windows[0] : nullptr;
  delete[] windows;
  return found;
}

// A device whose only windows are the volume's keeps one when the volume
// closes: the volume's window turns into the device's editor (the focus
// stays where it is unless the volume was in front), or a tab of its own.
// The editor panel, which the closing keeps; null when none opened.
PanelWindow* KeepDeviceShown(MainWindow* app, FsVolume& v) {
  DeviceObject* device = v.device;
  if (!ShellDeviceFind(device) || DesktopWindowsBoundTo(app, device, VolumeBinding::Unbound(), nullptr) > 0)
    return nullptr;
  MultiPanelWindow* active = DesktopActiveWindowEx(app, false);
  const bool shown = active && active->volume == &v && active->device == CurrentDevice(app);
  PanelWindow* editor = OpenDeviceInEditorSlot(*device, VolumeWindow(app, v), shown);
  if (device == CurrentDevice(app)) {
    if (editor)
      editor->Activate();
    else
      GetPanelWindowFor(app, app, device, nullptr, kPanelWindowAny, true);
  }
  return editor;
}

}  // namespace

bool OpenedFromScanResult(int32_t openMode) {
  return openMode == kVolumeOpenFromScanResult || openMode == kVolumeOpenFromScanResult + 1;
}

void VolumeReleaseForScan(FsVolume& volume) { VolumeFullScanReset(volume); }

bool VolumeReleasedForScan(const FsVolume& volume) { return volume.entriesUnavailable; }

bool VolumeOpenOnDevice(const DeviceObject* device) {
  const FsVolume* v = CurrentVolumeObject();
  return v && device && v->device == device && !VolumeReleasedForScan(*v);
}

bool ScanOfCurrentVolume(const DeviceObject* device) {
  return VolumeOpenOnDevice(device) && ScanOfVolume(*CurrentVolumeObject());
}

MultiPanelWindow* GetPanelWindowFor(MainWindow* app, View* owner, DeviceObject* device, FsVolume* volume, int32_t mode,
                                    bool force) {
  MultiPanelWindow* window = ReusableWindow(app, device, volume, mode);
  if (window) {
    if (window != DesktopActiveWindowEx(app, false)) DesktopSwitchToWindow(app, window);
    if (!SlotPanelAgrees(window, owner, mode)) {
      if (!force) return nullptr;
      window = nullptr;
    }
  }
  if (!window) {
    char16_t title[kTabTitleUnits + 1] = {};
    if (volume && volume->NodeCount() > 0) VfsNodeCaption(*volume, kVfsVolumeNode, title, nullptr, kTabTitleUnits);
    window = MultiPanelWindowNew(device, title, -1);
  }
  if (volume && window->volume != volume) window->volume = volume;
  return window;
}

CurrentVolume& TheCurrentVolume() {
  static CurrentVolume current;
  return current;
}

FsVolume* CurrentVolumeObject() { return TheCurrentVolume().volume.get(); }

bool OpenVolumeFromModule(MainWindow* app, View* owner, DeviceObject& device, FsTypeCode type, int32_t mode,
                          int32_t resultIndex, bool scanAsked, bool editParams, bool reuse, bool assemble) {
  FsModule* module = FsModuleOf(type);
  if (!module || !module->params || module->paramsSize == 0) return false;
  if (!FsVolumeMakerOf(type)) {
    ReportNotBuilt(kCmdOpenVolume);
    return false;
  }
  ParamsEdit edit;
  bool accepted = true;
  if (editParams) {
    Trace trace(kTraceEditParams, type);
    accepted = FsModuleEditParams(*module, true, device, module->params, edit);
    if (edit.search) scanAsked = true;
  }
  if (!accepted) return false;
  if (scanAsked && (mode == 2 || mode == 4)) ++mode;
  CurrentVolume& current = TheCurrentVolume();
  if (reuse && current.volume && current.volume->device == &device && current.params.type == type &&
      module->MergeParams(current.params.data.data(), module->params, 1)) {
    if (FilePanel* tree = Views().DesktopFindPanel(*current.volume, kPanelKindDirTree)) tree->Raise();
    return false;
  }
  // A result of the scan opens from the scan: the volume it belonged to
  // gives it back rather than freeing it.
  if (!CloseVolume(app, true, false, !OpenedFromScanResult(mode))) return false;
  std::unique_ptr<FsReader> reader;
  {
    Trace trace(kTraceCreateReader, type);
    reader = FsModuleCreateReader(*module, device, module->params);
  }
  if (!reader) return false;
  return CreateVolumeView(app, owner, std::move(reader), mode, resultIndex, assemble);
}

bool CreateVolumeView(MainWindow* app, View* owner, std::unique_ptr<FsReader> reader, int32_t mode,
                      int32_t resultIndex, bool assemble) {
  Trace trace(kTraceCreateView, reader ? reader->type : 0);
  CloseVolume(app, false, false, true);
  if (!reader) return false;
  CurrentVolume& current = TheCurrentVolume();
  reader->Navigator().editorFile = &current.editorRequest;
  const FsTypeCode type = reader->type;
  const VolumeMaker make = FsVolumeMakerOf(type);
  std::unique_ptr<FsVolume> volume = make ? make(*reader) : nullptr;
  if (!volume) return false;
  volume->scanResultIndex = resultIndex;
  FsReaderAttachVolume(*reader, *volume);
  // A volume that assembles a virtual file system shows it from the start.
  const bool virtualFs = volume->virtualFsSupported;
  AttachVolume(app, owner, std::move(reader), std::move(volume), mode, assemble || virtualFs);
  return CurrentVolumeObject() != nullptr;
}

bool OpenRawSignaturesVolume(MainWindow* app, View* owner, DeviceObject& device) {
  if (!CloseVolume(app, true, false, false)) return false;
  // The volume owns its reader; the device keeps its own whole-device one.
  CreateVolumeView(app, owner, std::make_unique<SectorRangeReader>(&device), kVolumeOpenFromScanResult, -1, true);
  return true;
}

void AttachVolume(MainWindow* app, View* owner, std::unique_ptr<FsReader> reader, std::unique_ptr<FsVolume> volume,
                  int32_t mode, bool assemble) {
  Trace trace(kTraceAttach, uint64_t(reinterpret_cast<uintptr_t>(volume.get())));
  CloseVolume(app, false, false, true);
  CurrentVolume& current = TheCurrentVolume();
  current.reader = std::move(reader);
  current.volume = std::move(volume);
  current.openMode = mode;
  FsVolume& v = *current.volume;
  v.editorFile = &current.editorRequest;  // where Enter on a panel item puts its data for the editor
  // The parameters the volume reads by; one that does not describe itself
  // was opened with its module's current ones.
  VolumeDescription described;
  if (FsModule* module = FsModuleOf(v.fsType); module && module->params) {
    const bool told = v.VfsDescribeVolume(described) && described.params && described.paramsSize == module->paramsSize;
    module->FsModuleSaveParams(v.fsType, told ? described.params : module->params, current.params);
  }
  GetPanelWindowFor(app, owner, v.device, &v, kPanelWindowVolume, true);
  if (assemble) {
    VolumeEnsureExtraRoot(v);
    AppPostCommand(kCmdUpdateResultsNeeded);
    return;
  }
  ShowVolumePanels(app, owner, true);
}

void ShowVolumePanels(MainWindow* app, View*, bool keepLayout) {
  Trace trace(kTraceShowPanels, 0);
  FsVolume* v = CurrentVolumeObject();
  if (!v) return;
  if (v->NodeCount() == 0) VolumeEnsureExtraRoot(*v);
  MultiPanelWindow* window = nullptr;
  if (!keepLayout)
    if (PanelWindow* tree = DesktopFindPanel(v->device, v, uint32_t(kPanelKindDirTree))) {
      tree->Activate();
      window = tree->host;
    }
  if (!window) window = GetPanelWindowFor(app, app, v->device, v, kPanelWindowVolume, true);
  MultiPanelSetSlotsShown(window, false);
  if (v->NodeCount() > kVfsRootNode && !VfsNodeHasContent(*v, kVfsRootNode)) {
    DesktopBusyEnter(app, true);
    VolumeOpenNode(*v, kVfsRootNode, 0);
    DesktopBusyEnter(app, false);
    if (VfsNodeState(*v, kVfsRootNode) > 0) v->Attr(kVfsRootNode).flags |= kVfsExpanded;
  }
  FilePanelWindow* tree = PanelIn(window, kPanelKindDirTree);
  if (!tree) tree = VolumeCreateFilePanel(*v, window, kPanelKindDirTree);
  FilePanelWindow* list = PanelIn(window, kPanelKindFileList);
  if (!list) list = AsFilePanel(DesktopFindPanel(v->device, v, uint32_t(kPanelKindFileList)));
  if (!list) list = VolumeCreateFilePanel(*v, window, kPanelKindFileList);
  VolumeApplyButtonRow(*v, window, true);
  MultiPanelSetSlotsShown(window, true);
  if (list) list->PanelNavigateToItem({0, -1});
  if (tree) {
    tree->PanelNavigateToItem({0, -1});
    tree->Raise();
  } else if (list) {
    list->Raise();
  }
  UpdateMenuState(app);
  DesktopSetRequest(app, true);
}

namespace {

// deviceStays: the device keeps a window of its own when the volume's were
// its only ones; not when the device itself closes.
bool CloseVolumeOf(MainWindow* app, bool ask, bool keepWindows, bool releaseScan, bool deviceStays) {
  CurrentVolume& current = TheCurrentVolume();
  if (!current.volume) return true;
  FsVolume& v = *current.volume;
  DeviceObject* device = v.device;
  DeviceScanState* scan = ScanOfVolume(v);
  if (ask) {
    if (MsgBoxId(app, TextPtr(kCloseVolumeText), kDlgYes | kDlgNo) != kCmdYes) return false;
    if (scan && !AskSaveScanLog(app, *scan, true, true)) return false;
  }
  if (ShellDevice* shell = ShellDeviceFind(device)) PartResetSelection(shell->part);
  if (app) DesktopBusyEnter(app, true);
  PanelWindow* editor = keepWindows || !app || !deviceStays ? nullptr : KeepDeviceShown(app, v);
  VolumeStopSearchIfRunning(v);
  if (!keepWindows && app) {
    MultiPanelWindow** windows = nullptr;
    const int32_t count = DesktopWindowsBoundTo(app, v.device, &v, &windows);
    if (count > 0) DesktopCloseWindows(app, windows, count, nullptr, editor, nullptr, true);
    delete[] windows;
  }
  // The editor takes the room the volume's panels kept.
  if (editor && editor->host) {
    MultiPanelSetSlotsShown(editor->host, false);
    MultiPanelRelayout(editor->host, false);
  }
  // The editor's window, and any other that showed the volume, is the
  // device's now.
  if (app)
    for (int32_t i = 0; i < app->windowCount; ++i)
      if (app->windows[i]->volume == &v) app->windows[i]->volume = nullptr;
  FreeCurrent(current);
  // The volume is gone: its scan goes too, or becomes the device's.
  if (scan && releaseScan)
    DevScanReleaseResults(*device);
  else if (scan)
    scan->currentVolumeList = nullptr;
  if (app) {
    DesktopBusyEnter(app, false);
    UpdateMenuState(app);
    DesktopSetRequest(app, false);
  }
  return true;
}

}  // namespace

bool CloseVolume(MainWindow* app, bool ask, bool keepWindows, bool releaseScan) {
  return CloseVolumeOf(app, ask, keepWindows, releaseScan, true);
}

bool CloseCurrentVolume(MainWindow* app, bool ask, bool keepWindows) {
  return CloseVolume(app, ask, keepWindows, true);
}

void ClosePanel(MainWindow* app, PanelWindow* panel) {
  // The panel may have gone since it asked: it is looked for, not read.
  MultiPanelWindow* window = DesktopActiveWindowEx(app, false);
  if (!window || MultiPanelSlotOf(window, panel) < 0) return;
  if (panel->windowKind == kPanelKindTree && CurrentVolumeObject()) {
    CloseCurrentVolume(app, true, false);
    return;
  }
  CloseWindowsOrDevice(app, app, nullptr, 0, panel, nullptr, true, true, true);
}

void ReopenVolumeParams(MainWindow* app, View* owner) {
  CurrentVolume& current = TheCurrentVolume();
  if (!current.volume || !current.volume->device || current.params.data.empty()) return;
  FsModule* module = FsModuleOf(current.params.type);
  if (!module || !module->FsModuleLoadParams(current.params)) return;
  OpenVolumeFromModule(app, owner, *current.volume->device, current.params.type, current.openMode,
                       current.volume->scanResultIndex, false, true, false, false);
}

void CloseVolumeOfDevice(const DeviceObject* device) {
  FsVolume* v = CurrentVolumeObject();
  if (v && v->device == device) CloseVolumeOf(TheMainWindow(), false, false, true, false);
}

FsVolume* OpenVolumeRecord(MainWindow* app, DeviceObject& device, const SavedParams& record) {
  FsModule* module = FsModuleOf(record.type);
  if (!module || !module->FsModuleLoadParams(record)) return nullptr;
  OpenVolumeFromModule(app, app, device, record.type, kVolumeOpenOrdinary, -1, false, false, false, false);
  return CurrentVolumeObject();
}

}  // namespace zova

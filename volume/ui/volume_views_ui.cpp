#include "volume/ui/volume_views_ui.h"

#include <memory>

#include "base/command_ids.h"
#include "device/ui/run_guarded_window.h"
#include "ui/app_commands.h"
#include "ui/desktop.h"
#include "ui/menu.h"
#include "ui/message_box.h"
#include "ui/modal.h"
#include "ui/multi_panel.h"
#include "ui/progress.h"
#include "ui/status_line.h"
#include "volume/item_entries.h"
#include "volume/vfs_node_text.h"
#include "volume/volume_views.h"
#include "volume/ui/file_panel_window.h"
#include "volume/ui/open_mode_dialog.h"
#include "volume/ui/raw_filter_dialog.h"
#include "volume/ui/search_options_hook.h"

namespace zova {

namespace {

constexpr int32_t kWindowTitleUnits = 127;

MultiPanelWindow* ActiveWindow() { return DesktopCurrentActiveWindow(); }

bool ShowsVolume(const MultiPanelWindow* window, const VolumePanel& volume) {
  return window && window->volume == &volume && window->device == volume.device;
}

FilePanelWindow* PanelOfKind(MultiPanelWindow* window, int32_t kind) {
  return window ? AsFilePanel(MultiPanelFindPanelByKind(window, uint32_t(kind))) : nullptr;
}

int32_t GuardedWork(DeviceObject&, void* context) {
  return (*static_cast<const std::function<int32_t()>*>(context))();
}

class VolumeViewsUi : public VolumeViews {
 public:
  void PostCommand(uint16_t command, uintptr_t info) override { AppPostCommandArg(command, info); }
  uintptr_t SendCommand(uint16_t command, uintptr_t info) override { return AppSendCommand(command, info); }
  void RequestMenuRefresh() override { AppSendCommand(kCmdMenuRefresh, 0); }
  void Broadcast(VolumePanel& volume, int32_t code) override {
    DesktopBroadcast(volume.device, &volume, kCmdVolumeNotice, uintptr_t(code));
  }
  void StatusText(TextArg format, const ArgRecord& args) override { StatusSetFmt(format, args); }
  bool DispatchMessages() override { return UiDispatchMessages(); }
  bool IdleAllowed() override { return DesktopCurrentIdleCheck(); }
  bool PanelsIdle() override { return DesktopPanelsIdleCurrent(); }
  void EnableCommands(Menu* menu, uint16_t first, uint16_t last, bool on) override {
    if (menu) MenuEnableRange(menu, int16_t(first), int16_t(last), on);
  }
  int32_t Ask(void* owner, TextArg text, uint32_t buttons) override {
    return MsgBoxId(static_cast<View*>(owner), text, buttons);
  }
  int32_t RunGuarded(DeviceObject& device, const std::function<int32_t()>& work, Progress** progress) override {
    return DevRunGuarded(device, GuardedWork, const_cast<std::function<int32_t()>*>(&work), progress, 0);
  }
  bool ProgressAbort(Progress* progress, bool consume) override {
    if (!progress) return false;
    return consume ? ProgressQueryAbort(progress) : ProgressPeekAbort(progress);
  }
  void ProgressAllowAbort(Progress* progress) override {
    if (!progress) return;
    ProgressEnableAbort(progress);
    ProgressSetAbortQuestion(progress, 0);
  }
  void ProgressText(Progress* progress, TextArg text, const ArgRecord* args, int32_t percent) override {
    if (progress) ProgressSetTextValue(progress, text, args, percent);
  }

  FilePanel* FindPanel(VolumePanel& volume, FilePanel* panel, int32_t kind, bool preferLastSearch,
                       bool allowTree) override;
  FilePanel* FindFilePanel(VolumePanel& volume, bool tree) override;
  FilePanel* CreateFilePanel(VolumePanel& volume, void* window, int32_t kind) override {
    return VolumeCreateFilePanel(volume, static_cast<MultiPanelWindow*>(window), kind);
  }
  FilePanel* DesktopFindPanel(VolumePanel& volume, int32_t kind) override {
    return AsFilePanel(::zova::DesktopFindPanel(volume.device, &volume, uint32_t(kind)));
  }
  bool InActiveWindow(const FilePanel& panel) override {
    return panel.HostWindow() && panel.HostWindow() == ActiveWindow();
  }
  bool TabBarRoom() override {
    Desktop* desktop = CurrentDesktop();
    return desktop && DesktopTabBarRoom(desktop);
  }
  FilePanel* WindowTreePanel(void* window) override {
    FilePanelWindow* tree = PanelOfKind(static_cast<MultiPanelWindow*>(window), kPanelKindDirTree);
    return tree && tree->volume->NodeCount() > 0 ? tree : nullptr;
  }
  bool WindowShowsVolume(VolumePanel& volume, void* window) override {
    auto* w = static_cast<MultiPanelWindow*>(window);
    return ShowsVolume(w, volume) && (PanelOfKind(w, kPanelKindDirTree) || PanelOfKind(w, kPanelKindFileList));
  }
  bool ShowIn(VolumePanel& volume, FilePanel* panel, int32_t kind) override;
  void CloseViews(VolumePanel& volume, bool closing, bool silent) override;
  int32_t WindowsBoundTo(VolumePanel& volume) override {
    return DesktopCurrentWindowsBoundTo(volume.device, &volume, nullptr);
  }
  bool SearchPanelShows(VolumePanel& volume) override {
    FilePanel* search = DesktopFindPanel(volume, kPanelKindSearchResults);
    return search && search->searchMode;
  }
  bool SearchOptionsDialog(FilePanel* panel, TextArg title, RecoveryOptions& options) override {
    return RunSearchOptionsDialog(panel, title, options);
  }
  bool OpenVolumeModeDialog(void* owner, VfsAssemblyOptions& options, uint32_t flags) override {
    return RunOpenVolumeModeDialog(static_cast<View*>(owner), options, flags);
  }
  bool RawFilterDialog(void* owner, RawFilterRecord& record, const RawFilterRecord& defaults) override {
    return RunRawFilterDialog(static_cast<View*>(owner), record, defaults);
  }
};

FilePanel* VolumeViewsUi::FindPanel(VolumePanel& volume, FilePanel* panel, int32_t kind, bool preferLastSearch,
                                    bool allowTree) {
  MultiPanelWindow* window = ActiveWindow();
  if (panel) {
    if (kind ? panel->kind == kind : (allowTree || !panel->isTree)) return panel;
    window = static_cast<MultiPanelWindow*>(panel->HostWindow());
  }
  if (!ShowsVolume(window, volume)) return nullptr;
  if (kind) return PanelOfKind(window, kind);
  if (preferLastSearch && volume.lastSearchPanel && volume.lastSearchPanel->HostWindow() == window &&
      (allowTree || !volume.lastSearchPanel->isTree))
    return volume.lastSearchPanel;
  if (FilePanelWindow* active = AsFilePanel(MultiPanelActivePanelEx(window, false)))
    if (active->volume == &volume && (allowTree || !active->isTree)) return active;
  if (allowTree)
    if (FilePanel* tree = PanelOfKind(window, kPanelKindDirTree)) return tree;
  if (FilePanel* list = PanelOfKind(window, kPanelKindFileList)) return list;
  return PanelOfKind(window, kPanelKindSearchResults);
}

FilePanel* VolumeViewsUi::FindFilePanel(VolumePanel& volume, bool tree) {
  if (tree) {
    if (FilePanel* found = DesktopFindPanel(volume, kPanelKindDirTree)) return found;
    return VolumeCreateFilePanel(volume, nullptr, kPanelKindDirTree);
  }
  MultiPanelWindow* active = ActiveWindow();
  if (!ShowsVolume(active, volume)) {
    if (FilePanel* found = DesktopFindPanel(volume, kPanelKindDirTree)) found->Raise();
    active = ActiveWindow();
  }
  if (ShowsVolume(active, volume)) {
    if (FilePanel* list = PanelOfKind(active, kPanelKindFileList)) return list;
    if (FilePanel* search = PanelOfKind(active, kPanelKindSearchResults))
      return search->PanelCloseSearch(true) ? search : nullptr;
  }
  if (!TabBarRoom())
    if (FilePanel* list = DesktopFindPanel(volume, kPanelKindFileList)) return list;
  return VolumeCreateFilePanel(volume, nullptr, kPanelKindFileList);
}

bool VolumeViewsUi::ShowIn(VolumePanel& volume, FilePanel* panel, int32_t kind) {
  if (!DesktopPanelsIdleCurrent()) return false;
  VfsItemId item{kVfsVolumeNode, kNodeItself};
  if (panel && panel->currentState == kPanelItemCurrent && panel->currentItem != VfsItemId{0, -1})
    item = panel->currentItem;
  const intptr_t argument = panel && !panel->isTree ? reinterpret_cast<intptr_t>(panel->listingCursor.get()) : 0;
  if (!VolumeOpenNode(volume, item.node, argument)) return false;
  FilePanel* target = FindFilePanel(volume, kind == kPanelKindDirTree);
  if (!target) return false;
  if (kind == kPanelKindDirTree) {
    target->PanelGotoItem(item);
    target->Raise();
    return true;
  }
  if (!target->PanelItemRef(false, item)) {
    if (FilePanel* tree = DesktopFindPanel(volume, kPanelKindDirTree)) tree->PanelGotoItem(item);
    return false;
  }
  if (!InActiveWindow(*target)) target->Raise();
  return true;
}

void VolumeViewsUi::CloseViews(VolumePanel& volume, bool closing, bool silent) {
  Desktop* desktop = CurrentDesktop();
  if (!desktop) return;
  auto* keep = silent ? nullptr : static_cast<FilePanelWindow*>(FindFilePanel(volume, true));
  if (keep && ShowsVolume(ActiveWindow(), volume)) keep->Raise();
  MultiPanelWindow** windows = nullptr;
  const int32_t count = DesktopWindowsBoundTo(desktop, volume.device, &volume, &windows);
  if (count == 0) {
    volume.panelOption = 0;
    return;
  }
  DesktopCloseWindows(desktop, windows, count, nullptr, keep, nullptr, true);
  delete[] windows;
  if (FilePanelWindow* search = AsFilePanel(::zova::DesktopFindPanel(volume.device, &volume,
                                                                     uint32_t(kPanelKindSearchResults)))) {
    search->PanelCloseSearch(false);
    if (search->kind != kPanelKindFileList) DesktopCloseWindows(desktop, nullptr, 0, search, nullptr, nullptr, true);
  }
  if (!silent) Broadcast(volume, closing ? kNoticeViewsClosed : kNoticeViewsReset);
  if (closing) volume.panelOption = 0;
}

std::unique_ptr<VolumeViewsUi> g_views;

}  // namespace

MultiPanelWindow* VolumePanelHostWindow(VolumePanel& volume, MultiPanelWindow* window, int32_t kind, int32_t& slot) {
  if (!window) window = ActiveWindow();
  slot = -1;
  if (ShowsVolume(window, volume) &&
      !(kind == kPanelKindSearchResults && PanelOfKind(window, kPanelKindSearchResults))) {
    if (kind == kPanelKindDirTree)
      slot = kSlotTree;
    else if (kind == kPanelKindFileList)
      slot = kSlotFiles;
    else
      slot = window->slots[kSlotTree] ? kSlotFiles : kSlotTree;
    if (!window->slots[slot]) return window;
  }
  char16_t title[kWindowTitleUnits + 1] = {};
  if (volume.NodeCount() > 0) VfsNodeCaption(volume, kVfsVolumeNode, title, nullptr, kWindowTitleUnits);
  MultiPanelWindow* made = MultiPanelWindowNew(volume.device, title, -1);
  made->volume = &volume;
  slot = kind == kPanelKindDirTree ? kSlotTree : kSlotFiles;
  return made;
}

FilePanelWindow* VolumeCreateFilePanel(VolumePanel& volume, MultiPanelWindow* window, int32_t kind) {
  int32_t slot = 0;
  MultiPanelWindow* host = VolumePanelHostWindow(volume, window, kind, slot);
  auto* panel = new FilePanelWindow(volume, host, kind);
  panel->hostSlot = slot;
  PanelWindowShow(panel);
  MultiPanelAttach(host, panel, slot, slot == kSlotFiles);
  volume.panelOption = 1;
  return panel;
}

void InstallVolumeUi() {
  g_views = std::make_unique<VolumeViewsUi>();
  SetVolumeViews(g_views.get());
}

void RemoveVolumeUi() {
  SetVolumeViews(nullptr);
  g_views.reset();
}

}  // namespace zova

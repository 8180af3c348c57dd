#include "app/close_devices.h"

#include <memory>

#include "app/device_release.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/menu_state.h"
#include "base/command_ids.h"
#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"

namespace zova {
namespace {

struct WindowList {
  int32_t count = 0;
  std::unique_ptr<MultiPanelWindow*[]> windows;
};

WindowList WindowsOf(MainWindow* app, DeviceObject* device) {
  MultiPanelWindow** array = nullptr;
  WindowList list;
  list.count = DesktopWindowsBoundTo(app, device, nullptr, &array);
  list.windows.reset(array);
  return list;
}

// Whether closing these windows (or the panel) leaves nothing showing the device.
bool LastViewOfDevice(MainWindow* app, DeviceObject* device, int32_t count, const PanelWindow* panel) {
  const WindowList shown = WindowsOf(app, device);
  if (!panel) return shown.count <= count;
  return shown.count <= 1 && !MultiPanelHasPanels(panel->host, 2);
}

bool PanelsAgree(MultiPanelWindow* const* windows, int32_t count, PanelWindow* panel, View* owner) {
  for (int32_t i = 0; i < count; ++i)
    if (!MultiPanelBroadcastCommand(windows[i], kCmdMayReplacePanel, PayloadInfo<kCmdMayReplacePanel>(owner)))
      return false;
  return !panel || PanelSendCommand(panel, kCmdMayReplacePanel, PayloadInfo<kCmdMayReplacePanel>(owner));
}

}  // namespace

bool CloseDevices(MainWindow* app, DeviceObject* device, bool ask, DeviceObject*& watched) {
  if (ask) {
    if (!CurrentDevice(app) || !watched) return true;
    if (!QueryQuit(app, app, device, kCmdCloseDevice)) return false;
  }
  std::vector<DeviceObject*> devices = CollectDevices(app, device);
  const WindowList windows = WindowsOf(app, device);
  if (windows.count > 0 &&
      !DesktopCloseWindows(app, windows.windows.get(), windows.count, nullptr, nullptr, nullptr, true))
    return false;
  for (DeviceObject*& released : devices) {
    if (app->commandDevice == released) app->commandDevice = nullptr;
    if (watched == released) watched = nullptr;
    DevReleaseAll(released);
  }
  UpdateMenuState(app);
  DesktopSetRequest(app, false);
  return true;
}

bool CloseWindowsOrDevice(MainWindow* app, View* owner, MultiPanelWindow* const* windows, int32_t count,
                          PanelWindow* panel, PanelWindow* keep, bool all, bool closeDevice, bool ask) {
  if (closeDevice && all) {
    MultiPanelWindow* host = panel ? panel->host : count > 0 ? windows[0] : nullptr;
    if (!host) return false;
    if (DeviceObject* device = host->device; device && LastViewOfDevice(app, device, count, panel)) {
      CloseDevices(app, device, ask, device);
      return false;
    }
  }
  if (ask && !PanelsAgree(windows, count, panel, owner)) return false;
  const bool closed = DesktopCloseWindows(app, windows, count, panel, keep, nullptr, all);
  app->deferredWork |= kDeferMenu;
  return closed;
}

void CloseWindowCommand(MainWindow* app, MultiPanelWindow* window) {
  CloseWindowsOrDevice(app, app, &window, 1, nullptr, nullptr, true, true, true);
}

}  // namespace zova

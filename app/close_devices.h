#pragma once
// Closing devices with their windows, and closing windows so that a device
// no window shows any more is released with them.
#include <cstdint>

namespace zova {

class MainWindow;
class MultiPanelWindow;
class PanelWindow;
class View;
struct DeviceObject;

// Closes the device (null: every one) with all its windows. With ask, the
// user may refuse (false); nothing is asked without a current device or
// without watched. watched becomes null when its device was released.
bool CloseDevices(MainWindow* app, DeviceObject* device, bool ask, DeviceObject*& watched);
// The tab window's close: its device goes with it when no other window
// shows it.
void CloseWindowCommand(MainWindow* app, MultiPanelWindow* window);
// Closes count windows, or with count 0 the panel; keep survives. With
// closeDevice and all, a device nothing else would show is closed instead
// (CloseDevices) and the result is false.
bool CloseWindowsOrDevice(MainWindow* app, View* owner, MultiPanelWindow* const* windows, int32_t count,
                          PanelWindow* panel, PanelWindow* keep, bool all, bool closeDevice, bool ask);

}  // namespace zova

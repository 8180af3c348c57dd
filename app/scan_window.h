#pragma once
// A panel over a scan's object, or over the embedded partitions dialog, in
// a tab window of the device.
#include <cstdint>

namespace zova {

class Dialog;
class MainWindow;
class PanelWindow;
class View;
struct DeviceObject;

// Shows the dialog in a new panel of the kind in a slot of the active
// window, which the caller chose for the device (a dialog shown already only
// has its panel activated). The window's button bar is reset. In the
// editor's slot the panel there must agree to be replaced. The panel owns
// the dialog; null when there is no window or the old panel refused.
PanelWindow* OpenScanWindow(MainWindow* app, View* owner, Dialog* content, uint32_t kind, DeviceObject* device,
                            int slot);
// Whether the dialog is shown in a panel now.
bool ScanWindowShown(Dialog* content);

}  // namespace zova

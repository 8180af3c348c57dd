#pragma once
// A panel over a scan's object, or over the embedded partitions dialog, in
// a tab window of the device.
#include <cstdint>

namespace zova {

class Dialog;
class MainWindow;
class MultiPanelWindow;
class PanelWindow;
class View;
struct DeviceObject;

// Where a scan's panel goes: a tab window of the device in the scan
// windows' layout, or a slot of the active window (the editor's, or the
// one-row strip under a volume's panels).
constexpr int32_t kScanWindowTab = -1;
constexpr int32_t kScanWindowEditorSlot = 2;
constexpr int32_t kScanWindowStrip = 4;

// A scan's tab takes the layout record of the scan and partition windows;
// on a screen of at least 108 columns the record's preset becomes the tree
// in full height, unless the user chose one.
void ScanWindowTakeLayout(MultiPanelWindow* window, int screenColumns);

// Shows the dialog in a new panel of the kind, placed by mode (a dialog
// shown already only has its panel activated). The window's button bar is
// reset. In the editor's slot the panel there must agree to be replaced.
// The panel owns the dialog; null when there is no window or the old panel
// refused.
PanelWindow* OpenScanWindow(MainWindow* app, View* owner, Dialog* content, uint32_t kind, DeviceObject* device,
                            int32_t mode);

}  // namespace zova

#pragma once
// Small routines of the shell's command table: the switch of the
// undocumented features, the saved window layout, the debugging aid that
// names the code at an address, the Copy Sectors front end, the refresh of
// a partitions panel and the active window's buttons.
#include <cstdint>

namespace zova {

class MainWindow;
class MultiPanelWindow;
struct DeviceObject;
struct FillProduct;

void ToggleExpertMode(MainWindow* app);
void SaveWindowLayout(MainWindow* app);
void FindFunctionCommand(MainWindow* app);
// Copy Sectors of a byte range of the device once its pending changes are
// settled; true when the dialog ran. Start -1: from the active editor's
// object, selection and cursor when it shows the device, else the whole
// device. preset: the start-up task text, or null.
bool CopySectorsFrontEnd(MainWindow* app, DeviceObject* device, int64_t start, int64_t length,
                         const char* preset = nullptr);
// Fill Sectors on the device once its pending changes are settled, from
// the sector of the active editor's cursor when it shows the device.
void FillSectorsFrontEnd(MainWindow* app, DeviceObject* device, const FillProduct& product);
// After the device's changes were written, loaded or dropped: the window's
// partitions panel reads the tables again when the window shows the device.
void RefreshPartitionsPanel(DeviceObject* device, MultiPanelWindow* window);
// Idle work: the active window's button bar for what it shows — none under
// a partitions or scan panel, "Select Disk / Task..." without a device, and
// the current volume's buttons in a window of its device.
void UpdateWindowButtons(MainWindow* app);

}  // namespace zova

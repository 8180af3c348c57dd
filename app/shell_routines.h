#pragma once
// Small routines of the shell's command table: the switch of the
// undocumented features, the saved window layout, the debugging aid that
// names the code at an address, the Copy Sectors front end, and the
// refresh of a partitions panel.
#include <cstdint>

namespace zova {

class MainWindow;
class MultiPanelWindow;

void ToggleExpertMode(MainWindow* app);
void SaveWindowLayout(MainWindow* app);
void FindFunctionCommand(MainWindow* app);
// Copy Sectors of a byte range of the device (start -1: the whole device)
// once its pending changes are settled; true when the dialog ran.
bool CopySectorsFrontEnd(MainWindow* app, void* device, int64_t start, int64_t length);
// After the device's changes were written, loaded or dropped: the window's
// partitions panel reads the tables again when the window shows the device.
void RefreshPartitionsPanel(void* device, MultiPanelWindow* window);

}  // namespace zova

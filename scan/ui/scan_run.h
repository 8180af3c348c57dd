#pragma once
// The door between the shell and the device scan: a Full Scan, a RAID
// calculation, the scan of one volume or the loading of a scan log is
// prepared, shown in its window and handed back so that the shell can open
// the result the user chose.
#include <cstdint>

#include "scan/scan_state.h"

namespace zova {

class FullScanWindow;
class View;

// The state when the run ended with a chosen result or a handed-over
// command (the caller reads windowCommand, the focus and openParamsOnly),
// else null. first and last -1, kinds 0 and flags: as DevScanPrepare.
// embedded: the device's panel window, returned at once.
DeviceScanState* DevScanRun(View* owner, DeviceObject& device, const VfsTree* volume, int64_t firstSector,
                            int64_t lastSector, uint32_t kinds, uint32_t flags, const char16_t* logName,
                            bool embedded);
// The shared top-level windows; null until first used.
FullScanWindow* FullScanModalWindow();
FullScanWindow* RaidCalcModalWindow();
// Destroys the shared windows and the Scan Parameters dialog's.
void DevScanDone();

}  // namespace zova

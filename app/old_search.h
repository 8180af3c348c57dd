#pragma once
// The debug menu's older searches ("fsscan2_10="): a file system's own
// search of an earlier version, in its own window over the current device,
// and the volume picked there opened.
#include <cstdint>

namespace zova {

class MainWindow;
struct DeviceObject;

// The older search whose command it is (kCmdOldNtfsSearch,
// kCmdOldFatSearch); start and end are byte positions, -1 for the whole
// device.
void OldSearch(MainWindow* app, uint16_t command, DeviceObject* device, int64_t start, int64_t end);
// Their windows destroyed (all devices closed, the program ends).
void OldSearchWindowsDone();

}  // namespace zova

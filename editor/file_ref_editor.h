#pragma once
// What the editor and the shell ask of an open-file record beyond the
// volume core's own operations: whether it has data, the reader's second
// view of the object, and records over a whole device.
#include "device/device.h"
#include "volume/file_ref.h"

namespace zova {

bool FileRefHasData(const FileRef& ref);
// The reader's alternate view: whether it is on, whether the reader offers
// one, and switching it (the new state). Without a reader: on, none, on.
bool FileRefViewToggleState(const FileRef& ref);
bool FileRefHasViewToggle(const FileRef& ref);
bool FileRefToggleView(const FileRef& ref);

// The whole device from LBA 0 in its own sectors.
void FileRefInitDevice(FileRef& ref, DeviceObject& device);
void FileRefClearInitDevice(FileRef& ref, DeviceObject& device);
// The device's sectors from firstLba on, count of them (0: to the device's
// end), clipped to the device; no handle when nothing of it lies on it.
void FileRefInitSectorRange(FileRef& ref, DeviceObject& device, int64_t firstLba, int64_t count);
// Drops the device's cached whole-device reader.
void DeviceFreeWholeReader(DeviceObject& device);

}  // namespace zova

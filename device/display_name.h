#pragma once
// The name of a device or descriptor as the user sees it in titles, lists
// and reports: short or detailed, with or without the size, the path whole
// or only its file name. Writers take the buffer length in characters (the
// terminator included) and return the characters written.
#include "device/descriptor.h"
#include "device/device.h"

namespace zova {

// The device's descriptor is used when a device is given, else descriptor.
int DevFormatName(const DeviceObject* device, const DeviceDescriptor* descriptor, char16_t* out, int size,
                  bool detailed, bool withSize, bool fileNameOnly);
// DevFormatName with the size.
int DevDisplayName(const DeviceObject* device, const DeviceDescriptor* descriptor, char16_t* out, int size,
                   bool detailed, bool fileNameOnly);

// A composite device's short stripe text ("~b/64K"); empty for others or a
// buffer under 8 characters.
int DevRaidSizeText(const DeviceObject& device, bool showCalculationHint, char16_t* out, int size);

}  // namespace zova

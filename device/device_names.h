#pragma once
// Texts for the user about devices: unit names, media profiles, the details
// of a descriptor and the rows of device lists; and the GUID texts the
// partition and fill code share. Every writer takes the buffer length in
// characters (the terminator included) and returns the characters written.
#include <cstdint>

#include "device/descriptor.h"

namespace zova {

// The direct ATA back end names its units ("ata0-master" and the like); it
// installs the namer. Without one, ATA units have no name.
using AtaUnitNamer = int (*)(int32_t unit, char16_t* out, int size, bool longForm);
void SetAtaUnitNamer(AtaUnitNamer namer);

int DevUnitName(int32_t interface, int32_t unit, char16_t* out, int size, bool longForm);
// The MMC current-profile name; "Unknown Media" for codes without one.
const char* MediaProfileName(uint16_t code);
int DevDetailsText(const DeviceDescriptor& d, char16_t* out, int size);
// Empty without a descriptor.
int DevDetailsTextOpt(int32_t interface, int32_t unit, const DeviceDescriptor* d, char16_t* out, int size);
// A row of a device list: the long unit name and, with a descriptor, its details.
int DevDescribeLine(int32_t interface, int32_t unit, const DeviceDescriptor* d, char16_t* out, int size);

constexpr int kGuidTextChars = 36;
// "%08X-%04hX-%04hX-%.2cX-%.6cX": the first three fields little-endian, the
// last two in storage order; out holds 37 characters.
int FormatGuid(const uint8_t guid[16], char* out);
// A random version-4 GUID.
void NewRandomGuid(uint8_t guid[16]);

}  // namespace zova

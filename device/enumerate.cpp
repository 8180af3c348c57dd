/*
 * Lists the unit numbers an interface offers and holds the sets of units to be left out.
 * DevEnumUnits first sets defaultUnit to -1, then hands over to the lister of the interface, which
 * fills units from the front, returns the count and may pick a default. The exclusion sets are
 * shared by the whole program; the BIOS and DOS listers consult them on each call, so a change
 * takes effect with the next listing.
 */
#include "device/enumerate.h"

#include "base/dos_system.h"
#include "device/aspi_backend.h"
#include "device/ata_units.h"
#include "device/bios_backend.h"
#include "device/conv_buffers.h"
#include "device/image_list.h"

namespace zova {
namespace {

constexpr int kBiosDriveCount = 256;
constexpr int kDosDriveCount = 26;
constexpr int32_t kDriveB = 1;

int ListImages(int32_t* units, int32_t* defaultUnit) {
  int count = 0;
  // The entry for another file comes first, so list index i lands in units[i + 1] and at most
  // kDevMaxUnits - 1 images fit.
  units[count++] = -1;
  for (int i = 0; i < ImageListCount() && count < kDevMaxUnits; ++i) units[count++] = i;
  *defaultUnit = 0;
  return count;
}

bool BiosDrivePresent(uint8_t drive) {
  BiosDriveParams params;
  if (BiosGetDriveParams(drive, params)) return true;
  DeviceIdentity ext;
  // A hard disk that fails the plain query still counts if the extended one answers; lower drive
  // numbers get no second chance.
  return drive >= kFirstHardDiskDrive && BiosGetExtParams(drive, ext);
}

int ListBiosDrives(int32_t* units, int32_t* defaultUnit) {
  if (ConvBuffers().primary.size == 0) ConvBuffersCreate();
  int count = 0;
  for (int drive = 0; drive < kBiosDriveCount; ++drive) {
    if (DevExcludedBiosDrives().test(size_t(drive)) || !BiosDrivePresent(uint8_t(drive))) continue;
    units[count++] = drive;
    // The first hard disk listed becomes the default. Lower drives are listed but leave it at -1.
    if (*defaultUnit == -1 && drive >= kFirstHardDiskDrive) *defaultUnit = drive;
  }
  return count;
}

int ListAtaUnits(int32_t* units, int32_t* defaultUnit) {
  const int total = AtaChannelCount();
  int count = 0;
  for (int i = 0; i < total && count < kDevMaxUnits; ++i)
    if (AtaUnitPresent(i)) units[count++] = i;
  if (count > 0) *defaultUnit = 0;
  return count;
}

int ListAspiDevices(int32_t* units, int32_t* defaultUnit) {
  if (ConvBuffers().primary.size == 0) ConvBuffersCreate();
  const int total = AspiDeviceCount();
  int count = 0;
  for (; count < total && count < kDevMaxUnits; ++count) units[count] = count;
  if (count > 0) *defaultUnit = 0;
  return count;
}

int ListDosDrives(int32_t* units, int32_t* defaultUnit) {
  const uint32_t present = DosDrivesPresentMask();
  int count = 0;
  for (int drive = 0; drive < kDosDriveCount; ++drive) {
    // Bit 0 of the mask is drive A, bit 2 is drive C.
    if ((present & (1u << drive)) == 0 || DevExcludedDosDrives().test(size_t(drive))) continue;
    units[count++] = drive;
    if (*defaultUnit == -1 && drive > kDriveB) *defaultUnit = drive;
  }
  return count;
}

}  // namespace

DevUnitSet& DevExcludedAtaDevices() {
  static DevUnitSet set;
  return set;
}

DevUnitSet& DevExcludedBiosDrives() {
  static DevUnitSet set;
  return set;
}

DevUnitSet& DevExcludedDosDrives() {
  static DevUnitSet set;
  return set;
}

int DevEnumUnits(DevInterface interface, int32_t* units, int32_t* defaultUnit) {
  *defaultUnit = -1;
  switch (interface) {
    case DevInterface::Image:
      return ListImages(units, defaultUnit);
    case DevInterface::Bios:
      return ListBiosDrives(units, defaultUnit);
    case DevInterface::Dos:
      return ListDosDrives(units, defaultUnit);
    case DevInterface::Ata:
      return ListAtaUnits(units, defaultUnit);
    case DevInterface::Aspi:
      return ListAspiDevices(units, defaultUnit);
  }
  // Reached only for a value outside the enumeration: no units, and the default stays -1.
  return 0;
}

}  // namespace zova

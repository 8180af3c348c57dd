#include "device/aspi_backend.h"
#include "device/ata_backend.h"
#include "device/ata_units.h"
#include "device/bios_backend.h"
#include "device/conv_buffers.h"
#include "device/device_settings.h"
#include "device/dos_backend.h"
#include "device/enumerate.h"
#include "device/geometry.h"
#include "device/image_list.h"
#include "device/mscdex_backend.h"
#include "device/probe_flags.h"

namespace zova {
namespace {

constexpr int kLastDosDrive = 25;

bool ChoiceAllows(int32_t choice, int32_t method) { return choice == kAccessChoiceAuto || choice == method; }

void ResetDescriptor(DeviceDescriptor& d) {
  d.identification = DeviceIdentity{};
  d.isNullMember = 0;
  d.narrowPath[0] = 0;
  d.widePath[0] = 0;
  DefaultIoParams(d.ioParams);
}

void EnsureConvBuffers() {
  if (ConvBuffers().primary.size == 0) ConvBuffersCreate();
}

// The geometry part of what function 48h reported; false when it cannot be read.
bool ReadExtendedGeometry(uint8_t drive, DeviceIdentity& id) {
  if (drive < kFirstHardDiskDrive) return false;
  DeviceIdentity ext;
  if (!BiosGetExtParams(drive, ext)) return false;
  id.cylinders = ext.cylinders;
  id.heads = ext.heads;
  id.sectorsPerTrack = ext.sectorsPerTrack;
  id.totalSectors = ext.totalSectors;
  id.bytesPerSector = ext.bytesPerSector;
  return true;
}

void ClearExtendedGeometry(DeviceIdentity& id) {
  id.cylinders = 0;
  id.heads = 0;
  id.sectorsPerTrack = 0;
  id.totalSectors = 0;
  id.bytesPerSector = 0;
}

bool DescribeBiosDrive(DeviceDescriptor& d, int32_t choice, uint8_t drive) {
  EnsureConvBuffers();
  DeviceIdentity& id = d.identification;
  bool extended = false;
  if (ChoiceAllows(choice, 0) && BiosGetDriveParams(drive, id.biosParams)) {
    d.accessMethod = DevAccessMethod::BiosChs;
    extended = ReadExtendedGeometry(drive, id);
    if (extended && choice == kAccessChoiceAuto) d.accessMethod = DevAccessMethod::BiosExtended;
    if (!extended) ClearExtendedGeometry(id);
  } else if (ChoiceAllows(choice, 1) && ReadExtendedGeometry(drive, id)) {
    extended = true;
    d.accessMethod = DevAccessMethod::BiosExtended;
  } else {
    return false;
  }
  DeviceCapacity& c = d.capacity;
  if (d.accessMethod == DevAccessMethod::BiosExtended) {
    c = DeviceCapacity{0, id.cylinders, id.heads, id.sectorsPerTrack, id.totalSectors, id.bytesPerSector};
  } else {
    c = DeviceCapacity{0, id.biosParams.cylinders, id.biosParams.heads, id.biosParams.sectorsPerTrack, 0, 0};
  }
  const int64_t chsSectors = SaturatingProduct(SaturatingProduct(c.cylinders, c.heads), c.sectorsPerTrack);
  if (chsSectors > c.totalSectors) c.totalSectors = chsSectors;
  const bool hardDisk = drive >= kFirstHardDiskDrive;
  d.backendUnit = drive;
  d.fixedMedia = hardDisk ? 1 : 0;
  d.isPhysicalDevice = 1;
  d.accessChoices = extended ? uint16_t(2 | (hardDisk ? 1 : 0)) : uint16_t(1);
  return true;
}

// Step shared by every successful unit probe: size, geometry, write rights
// and a fresh counter. Only the ATA probe offers options.
bool FinishUnit(DeviceDescriptor& d, uint32_t flags, uint16_t available = 0, uint16_t chosen = 0) {
  DeviceCapacity& c = d.capacity;
  const uint32_t sectorBytes = SectorSizeValid(c.bytesPerSector) ? c.bytesPerSector : kDefaultSectorBytes;
  c.sizeBytes = SaturatingProduct(sectorBytes, c.totalSectors);
  GeometryFromSizeSameUnit(uint16_t(c.heads), uint16_t(c.sectorsPerTrack), c.bytesPerSector, true, d.geometry,
                           c.cylinders, c.totalSectors, c.sizeBytes);
  d.optionsAvailable = available;
  d.options = uint16_t(chosen | (WriteAllowedByFlags(flags) ? kDevOptionWriteAllowed : 0));
  return DescRefCounterNew(d);
}

DeviceCapacity CapacityOf(const DeviceIdentity& id) {
  return DeviceCapacity{0, id.cylinders, id.heads, id.sectorsPerTrack, id.totalSectors, id.bytesPerSector};
}

bool DescribeDosDrive(DeviceDescriptor& d, int32_t choice, int drive) {
  EnsureConvBuffers();
  d.isLogicalVolume = 1;
  d.driveLetter = uint8_t('A' + drive);
  DeviceIdentity fat32;
  DosDriveGeometryRecord absolute;
  bool hasAbsolute = false;
  if (ChoiceAllows(choice, 1) && DosFat32Describe(drive, fat32)) {
    d.accessMethod = DevAccessMethod::DosFat32;
    d.identification.cylinders = fat32.cylinders;
    d.identification.heads = fat32.heads;
    d.identification.sectorsPerTrack = fat32.sectorsPerTrack;
    d.identification.totalSectors = fat32.totalSectors;
    d.identification.bytesPerSector = fat32.bytesPerSector;
    d.identification.lba48 = fat32.lba48;
    d.capacity = CapacityOf(fat32);
    if (choice == kAccessChoiceAuto) hasAbsolute = DosDriveGeometry(drive, absolute);
  } else if (ChoiceAllows(choice, 0) && DosDriveGeometry(drive, absolute)) {
    hasAbsolute = true;
    d.accessMethod = DevAccessMethod::DosAbsolute;
    d.capacity = DeviceCapacity{0, 0, absolute.heads, absolute.sectorsPerTrack, absolute.totalSectors,
                                absolute.bytesPerSector};
  } else if (ChoiceAllows(choice, 2) && MscdexDescribe(drive, d.identification)) {
    d.accessMethod = DevAccessMethod::Mscdex;
    d.capacity = CapacityOf(d.identification);
  } else {
    return false;
  }
  d.backendUnit = uint8_t(drive);
  d.fixedMedia = 0;
  if (choice == kAccessChoiceAuto) {
    if (d.accessMethod == DevAccessMethod::Mscdex) {
      d.accessChoices = 1u << 2;
    } else {
      DeviceIdentity cd;
      d.accessChoices = uint16_t((hasAbsolute && absolute.totalSectors != 0 ? 1 : 0) |
                                 (d.accessMethod == DevAccessMethod::DosFat32 && fat32.totalSectors != 0 ? 2 : 0) |
                                 (MscdexDescribe(drive, cd) ? 4 : 0));
    }
  }
  return true;
}

bool DescribeAspiDevice(DeviceDescriptor& d, int32_t unit) {
  EnsureConvBuffers();
  d.isPhysicalDevice = 1;
  if (!AspiDescribe(unit, d.identification)) return false;
  d.accessMethod = DevAccessMethod::Aspi;
  d.capacity = CapacityOf(d.identification);
  d.backendUnit = uint8_t(unit);
  d.fixedMedia = -1;
  return true;
}

bool DescribeImageEntry(DeviceDescriptor& d, int32_t choice, int32_t unit, uint32_t flags) {
  if (unit < 0 || unit >= ImageListCount()) return false;
  char16_t path[kDevPathUnits];
  ImageListName(unit, path, kDevPathUnits);
  if (!DevOpenImageFile(DevInterface::Image, choice, flags, d, path)) return false;
  ImageListSetStateFile(unit, d.stateFileMarks[0] != 0);
  d.unit = unit;
  return true;
}

}  // namespace

bool WriteAllowedByFlags(uint32_t flags) {
  if (flags & kDevOptionWriteAllowed) return true;
  const DeviceSettings& settings = DevSettings();
  return (flags & kDevFlagDefaults) != 0 && settings.devopenEditMode && !settings.readOnly;
}

bool DevDescribeUnit(DeviceDescriptor& d, DevInterface interface, int32_t accessChoice, int32_t unit,
                     uint32_t flags) {
  flags = ProbeFlagsResolved(flags);
  if (flags & kDevFlagDefaults) ResetDescriptor(d);
  d.interface = interface;
  d.unit = unit;
  d.isLogicalVolume = 0;
  d.isPhysicalDevice = 0;
  d.driveLetter = 0;
  d.stateFileMarks[0] = d.stateFileMarks[1] = 0;
  switch (interface) {
    case DevInterface::Image:
      return DescribeImageEntry(d, accessChoice, unit, flags);
    case DevInterface::Bios:
      if (unit < 0 || unit > 0xFF || !DescribeBiosDrive(d, accessChoice, uint8_t(unit))) return false;
      return FinishUnit(d, flags);
    case DevInterface::Ata:
      if (unit < 0 || unit >= kAtaMaxUnits || !DescribeAtaUnit(d, accessChoice, unit, flags)) return false;
      return FinishUnit(d, flags, d.optionsAvailable, d.options);
    case DevInterface::Dos:
      if (unit < 0 || unit > kLastDosDrive || !DescribeDosDrive(d, accessChoice, unit)) return false;
      return FinishUnit(d, flags);
    case DevInterface::Aspi:
      if (unit < 0 || unit >= kAspiMaxDevices || !DescribeAspiDevice(d, unit)) return false;
      return FinishUnit(d, flags);
  }
  return false;
}

bool DeviceProber::DevDescribeUnit(DeviceDescriptor& d, DevInterface interface, int32_t choice, int32_t unit,
                                   uint32_t flags) {
  return zova::DevDescribeUnit(d, interface, choice, unit, flags);
}

bool DeviceProber::DevOpenImageFile(DeviceDescriptor& d, int32_t choice, uint32_t flags, const char16_t* path) {
  return zova::DevOpenImageFile(DevInterface::Image, choice, flags, d, path);
}

}  // namespace zova

#include "base/codepage_convert.h"
#include "base/dos_file.h"
#include "base/dos_open.h"
#include "base/dos_wide.h"
#include "base/strings.h"
#include "device/device_settings.h"
#include "device/enumerate.h"
#include "device/geometry.h"
#include "device/probe_flags.h"

namespace zova {
namespace {

constexpr int64_t kImageSizeLimit = int64_t(1) << 32;
constexpr uint16_t kImageHeads = 16;
constexpr uint16_t kImageSectorsPerTrack = 63;
constexpr uint32_t kIsoSectorBytes = 2048;
constexpr uint32_t kImageSectorBytes = 512;
constexpr uint16_t kImageOpenMode = kDosModeExtendedSize | kDosModeNoCriticalError;

int64_t SectorsRoundedUp(int64_t bytes, uint32_t sectorBytes) { return (bytes + sectorBytes - 1) / sectorBytes; }

void ResetForImage(DeviceDescriptor& d, DevInterface interface, const char16_t* path) {
  d.identification = DeviceIdentity{};
  DefaultIoParams(d.ioParams);
  d.isNullMember = 0;
  d.isLogicalVolume = 0;
  d.isPhysicalDevice = 0;
  d.interface = interface;
  d.unit = -1;
  d.driveLetter = 0;
  d.stateFileMarks[0] = d.stateFileMarks[1] = 0;
  d.imageWord = 0;
  d.options = 0;
  d.fixedMedia = -1;
  WStrLCopy(d.widePath, path, kDevPathUnits - 1);
  if (WideToOem(d.widePath, d.narrowPath, kDevPathUnits - 1) < 0) d.narrowPath[0] = 0;
}

// The handle, read-write when wanted and possible; readWrite tells which.
int OpenImage(const char16_t* path, bool& readWrite) {
  if (readWrite) {
    const int handle = DosOpenWide(path, kImageOpenMode | kDosModeReadWrite);
    if (handle != kDosNoHandle) return handle;
    readWrite = false;
  }
  return DosOpenWide(path, kImageOpenMode | kDosModeRead);
}

void SetImageCapacity(DeviceDescriptor& d, int64_t realSize) {
  const int64_t size = realSize >= kImageSizeLimit ? kImageSizeLimit : realSize;
  const uint32_t sectorBytes = DescHasExtension(d, "iso") ? kIsoSectorBytes : kImageSectorBytes;
  d.capacity = DeviceCapacity{size, 0, kImageHeads, kImageSectorsPerTrack, SectorsRoundedUp(size, sectorBytes),
                              sectorBytes};
  if (realSize > kImageSizeLimit) {
    d.identification.heads = kImageHeads;
    d.identification.sectorsPerTrack = kImageSectorsPerTrack;
    d.identification.bytesPerSector = sectorBytes;
    d.identification.totalSectors = SectorsRoundedUp(realSize, sectorBytes);
  }
  // The whole sectors; the size adds a partial last one.
  GeometryFromSizeSameUnit(kImageHeads, kImageSectorsPerTrack, sectorBytes, false, d.geometry, 0,
                           size / sectorBytes, size);
}

}  // namespace

bool DevOpenImageFile(DevInterface interface, int32_t accessChoice, uint32_t flags, DeviceDescriptor& d,
                      const char16_t* path) {
  flags = ProbeFlagsResolved(flags);
  bool readWrite = (flags & (kDevOptionDma | kDevOptionWriteAllowed)) != 0 ||
                   ((flags & kDevFlagDefaults) != 0 && interface != DevInterface::Image);
  ResetForImage(d, interface, path);
  const int handle = OpenImage(d.widePath, readWrite);
  if (handle == kDosNoHandle) return false;
  const int64_t realSize = DosFileSizeHandle(uint16_t(handle));
  if (realSize < 0) {
    DosCloseHandle(uint16_t(handle));
    return false;
  }
  d.backendUnit = 0;
  d.accessMethod = DevAccessMethod::ImageFile;
  d.imageHandle = uint16_t(handle);
  SetImageCapacity(d, realSize);
  d.accessChoices = 0;
  d.optionsAvailable = kDevOptionDma;
  if (readWrite) {
    d.options = kDevOptionDma;
    if (WriteAllowedByFlags(flags)) d.options |= kDevOptionWriteAllowed;
  }
  if (interface == DevInterface::Image && accessChoice == kAccessChoiceAuto &&
      (DescHasExtension(d, "ini") || DescHasExtension(d, "log"))) {
    d.stateFileMarks[0] = d.stateFileMarks[1] = 1;
  }
  if (!DescRefCounterNew(d)) {
    DosCloseHandle(uint16_t(handle));
    d.imageHandle = kNoDosHandle;
    return false;
  }
  return true;
}

}  // namespace zova

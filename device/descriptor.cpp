#include "device/descriptor.h"

#include <cstring>
#include <string_view>

#include "base/mem.h"
#include "base/paths.h"

namespace zova {
namespace {

constexpr uint8_t kDriveIndexC = 2;
// The geometry a missing disk is given.
constexpr uint32_t kNullMemberHeads = 255;
constexpr uint32_t kNullMemberSectorsPerTrack = 63;

bool MethodIs(const DeviceDescriptor& d, DevAccessMethod a, DevAccessMethod b) {
  return d.accessMethod == a || d.accessMethod == b;
}

}  // namespace

bool DescIsImageFile(const DeviceDescriptor& d) {
  return !d.isNullMember && !d.isLogicalVolume && !d.isPhysicalDevice;
}

bool DescIsOpenImage(const DeviceDescriptor& d) { return DescIsImageFile(d) && !d.isNullMember; }

bool DescIsDirectAtaOrCd(const DeviceDescriptor& d) {
  return !DescIsImageFile(d) && MethodIs(d, DevAccessMethod::AtapiDirect, DevAccessMethod::Mscdex);
}

void DescMakeNullMember(DeviceDescriptor& d, uint32_t bytesPerSector, int64_t totalSectors) {
  d = DeviceDescriptor{};
  d.isNullMember = 1;
  d.fixedMedia = -1;
  d.geometry.cylinders = 1;
  d.geometry.heads = kNullMemberHeads;
  d.geometry.sectorsPerTrack = kNullMemberSectorsPerTrack;
  d.geometry.bytesPerSector = bytesPerSector;
  d.geometry.totalSectors = totalSectors;
}

bool DescIsHardDisk(const DeviceDescriptor& d) {
  if (DescIsImageFile(d)) return false;
  if (d.accessMethod == DevAccessMethod::AtaDirect) return true;
  if (MethodIs(d, DevAccessMethod::BiosChs, DevAccessMethod::BiosExtended)) return d.backendUnit >= kFirstHardDiskDrive;
  if (MethodIs(d, DevAccessMethod::DosAbsolute, DevAccessMethod::DosFat32)) return d.backendUnit >= kDriveIndexC;
  return false;
}

bool DescHasExtension(const DeviceDescriptor& d, const char* text) {
  const char* name = PathFileName(d.narrowPath);
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr && std::strcmp(dot + 1, text) == 0;
}

// Images opened by path have no unit (-1): the unit cannot tell two of them
// apart, their paths do.
bool DevSameDescriptor(const DeviceDescriptor& a, const DeviceDescriptor& b) {
  if (a.isNullMember || b.isNullMember) return false;
  if (a.refCounter != nullptr && a.refCounter == b.refCounter) return true;
  if (a.interface != b.interface || a.unit != b.unit) return false;
  if (a.unit >= 0) return true;
  return std::u16string_view(a.widePath) == std::u16string_view(b.widePath);
}

bool DescRefCounterNew(DeviceDescriptor& d) {
  d.refCounter = static_cast<int32_t*>(MemAlloc(sizeof(int32_t)));
  if (d.refCounter == nullptr) return false;
  *d.refCounter = 1;
  return true;
}

void DescAddRef(const DeviceDescriptor& d) {
  if (d.refCounter != nullptr) ++*d.refCounter;
}

bool DescRefRelease(DeviceDescriptor& d) {
  if (d.refCounter == nullptr) return false;
  if (*d.refCounter > 0) --*d.refCounter;
  if (*d.refCounter > 0) return false;
  MemFreeAndNil(d.refCounter);
  return true;
}

}  // namespace zova

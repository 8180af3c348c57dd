#include "device/device.h"

#include <algorithm>

#include "base/dos_file.h"
#include "base/realmode_buffer.h"
#include "device/bios_backend.h"
#include "device/conv_buffers.h"
#include "device/desc_release.h"
#include "device/device_settings.h"
#include "device/dispatch.h"
#include "device/dos_backend.h"
#include "device/io_hooks.h"
#include "device/io_log.h"

namespace zova {
namespace {

constexpr uint32_t kMinConvTransfer = 512;

// BIOS, DOS and MSCDEX move data through conventional memory.
bool NeedsConventionalMemory(const DeviceDescriptor& d) {
  if (d.isNullMember) return false;
  switch (d.accessMethod) {
    case DevAccessMethod::BiosChs:
    case DevAccessMethod::BiosExtended:
    case DevAccessMethod::DosAbsolute:
    case DevAccessMethod::DosFat32:
    case DevAccessMethod::Mscdex:
      return true;
    default:
      return false;
  }
}

bool ConventionalMemoryFits(const DeviceDescriptor& d) {
  if (!NeedsConventionalMemory(d)) return true;
  if (ConvBuffers().primary.size == 0) ConvBuffersCreate();
  const uint32_t needed = std::max(d.geometry.bytesPerSector, kMinConvTransfer);
  return TransferBuffer().size >= needed && ConvBuffers().primary.size >= needed;
}

}  // namespace

DeviceObject* DevOpen(const DeviceDescriptor& descriptor) {
  const DeviceGeometry& g = descriptor.geometry;
  if (g.totalSectors <= 0 || g.bytesPerSector == 0) return nullptr;
  if (!ConventionalMemoryFits(descriptor)) return nullptr;
  auto* device = new DeviceObject;
  device->descriptor = descriptor;
  device->descriptor.ioParams.errorZone = {};
  device->geometry = g;
  device->blockSize = g.bytesPerSector;
  if (DescIsDosDrive(device->descriptor) && DosVolumeLock(device->descriptor.backendUnit))
    device->descriptor.volumeLocked = 1;
  const DeviceSettings& settings = DevSettings();
  const uint64_t cacheSectors =
      std::min<uint64_t>(settings.diskCacheBytes / device->blockSize, uint64_t(g.totalSectors));
  device->overlay.OverlayInit(device->blockSize, cacheSectors, int32_t(settings.maxModBytes / device->blockSize));
  device->forceCache = settings.diskCacheForce;
  DevReadAheadInit(*device);
  return device;
}

void DevClose(DeviceObject* device) {
  if (!device) return;
  if (device->ioLog.active) DevIoLogFinish(*device);
  device->wholeDeviceReader.reset();
  device->overlay.OverlayDiscardSets(1, 0x10000000, false);
  device->overlay.OverlayFree();
  DevFreeErrorDialog(*device);
  DescRelease(device->descriptor);
  delete device;
}

int64_t DevSizeBytes(const DeviceObject& device) {
  const DeviceGeometry& g = device.geometry;
  if (g.lastSectorBytes != 0 && !IsCompositeDevice(device))
    return (g.totalSectors - 1) * g.bytesPerSector + g.lastSectorBytes;
  return g.totalSectors * g.bytesPerSector;
}

void DevSetTotalSectors(DeviceObject& device, int64_t totalSectors) { device.geometry.totalSectors = totalSectors; }

// Applied changes stay in the overlay for undo; only unconfirmed ones are
// pending.
bool DevChangeLevelQuery(const DeviceObject& device, int32_t level) {
  if (!device.overlay.OverlayHasUnconfirmed()) return false;
  return level == 0 || device.overlay.OverlayLevelAt() == level;
}

bool HasPendingChanges(const DeviceObject& device) { return DevChangeLevelQuery(device, 0); }

bool IsCompositeDevice(const DeviceObject& device) { return device.memberCount > 0; }

void DevLbaToChs(const DeviceObject& device, int64_t& cylinder, uint32_t& head, uint16_t& sectorNumber,
                 int64_t sector) {
  GeometryLbaToChs(device.geometry, cylinder, head, sectorNumber, sector);
}

}  // namespace zova

/*
 * Opens a single drive, an image or a composite set as a device object and closes it again. Both
 * ways of opening run all checks that can fail before they allocate anything, then lock DOS
 * drives, settle geometry and block size, and finally size the cache and read-ahead from these. A
 * composite also gets a descriptor of its own, built from its members. Closing works in the
 * opposite direction: whatever may still use the device goes first, then the descriptors, then the
 * object.
 */
#include "device/device.h"

#include <algorithm>

#include "base/dos_file.h"
#include "base/realmode_buffer.h"
#include "device/bios_backend.h"
#include "device/composite_hooks.h"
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
constexpr uint16_t kSetHeads = 255;
constexpr uint16_t kSetSectorsPerTrack = 63;

// BIOS, DOS and MSCDEX move data through conventional memory.
bool NeedsConventionalMemory(const DeviceDescriptor& d) {
  // Tested before the method, because a NULL member is not accessed through any back end whatever
  // its accessMethod says.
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

// The largest sector the transfer buffer must hold; 0 when none passes it.
uint32_t ConventionalBytes(const DeviceDescriptor& d) {
  // Small sectors are rounded up to the minimum: 128 bytes ask for 512, while a 2048-byte CD
  // sector asks for 2048.
  return NeedsConventionalMemory(d) ? std::max(d.geometry.bytesPerSector, kMinConvTransfer) : 0;
}

bool ConventionalMemoryFits(uint32_t needed) {
  if (needed == 0) return true;
  // The buffers are made when the first device needs them. If that fails, the size stays too small
  // and the next line refuses the device.
  if (ConvBuffers().primary.size == 0) ConvBuffersCreate();
  return TransferBuffer().size >= needed && ConvBuffers().primary.size >= needed;
}

void LockIfDosDrive(DeviceDescriptor& d) {
  // A lock that fails does not stop the opening; the flag just stays unset.
  if (DescIsDosDrive(d) && DosVolumeLock(d.backendUnit)) d.volumeLocked = 1;
}

void Finish(DeviceObject& device) {
  const DeviceGeometry& g = device.geometry;
  const DeviceSettings& settings = DevSettings();
  // The cache never exceeds the device: with 512-byte sectors, 1 MiB gives 2048 sectors, but a
  // device of 1000 sectors gets 1000. The block size must be set and not 0 before this division.
  const uint64_t cacheSectors =
      std::min<uint64_t>(settings.diskCacheBytes / device.blockSize, uint64_t(g.totalSectors));
  device.overlay.OverlayInit(device.blockSize, cacheSectors, int32_t(settings.maxModBytes / device.blockSize));
  device.forceCache = settings.diskCacheForce;
  DevReadAheadInit(device);
}

// The composite's own descriptor: the first real member's (or member 0's)
// with the set's geometry; the first handler script of a member moves to it.
void DescribeSet(DeviceObject& device) {
  RaidSet& set = device.raidSet;
  DeviceDescriptor& d = device.descriptor;
  // Stays in force only if all members are NULL members. The set must have at least one member.
  d = set.members[0].descriptor;
  for (const DeviceListEntry& e : set.members)
    if (!e.descriptor.isNullMember) {
      d = e.descriptor;
      break;
    }
  // The copied pointer is dropped, and the loop below moves a script instead of sharing it, so
  // that no script has two owners when the device closes.
  d.ioParams.script = nullptr;
  for (DeviceListEntry& e : set.members)
    if (e.descriptor.ioParams.script) {
      d.ioParams.script = e.descriptor.ioParams.script;
      e.descriptor.ioParams.script = nullptr;
      break;
    }
  d.fixedMedia = -1;
  // Cleared first so that values of the single member, such as a short last sector, do not pass to
  // the set.
  d.geometry = DeviceGeometry{};
  d.geometry.totalSectors = set.totalSectors;
  d.geometry.bytesPerSector = set.bytesPerSector;
  d.geometry.heads = kSetHeads;
  d.geometry.sectorsPerTrack = kSetSectorsPerTrack;
  // Rounds down: 40000 sectors divided by 16065 give 2 cylinders.
  d.geometry.cylinders = set.totalSectors / (kSetHeads * kSetSectorsPerTrack);
  d.geometry.displayChs = set.members[0].descriptor.geometry.displayChs;
}

}  // namespace

DeviceObject* DevOpen(const DeviceDescriptor& descriptor) {
  const DeviceGeometry& g = descriptor.geometry;
  // A zero sector size must be stopped here, since the cache setup divides by it.
  if (g.totalSectors <= 0 || g.bytesPerSector == 0) return nullptr;
  if (!ConventionalMemoryFits(ConventionalBytes(descriptor))) return nullptr;
  auto* device = new DeviceObject;
  device->descriptor = descriptor;
  device->descriptor.ioParams.errorZone = {};
  device->geometry = g;
  device->blockSize = g.bytesPerSector;
  LockIfDosDrive(device->descriptor);
  Finish(*device);
  return device;
}

DeviceObject* DevOpen(RaidSet& set) {
  const CompositeHooks* hooks = GetCompositeHooks();
  // The layout check comes last, so it sees only a set that has members and a size.
  if (!hooks || set.totalSectors <= 0 || set.bytesPerSector == 0 || set.members.empty() || !hooks->usable(set))
    return nullptr;
  uint32_t needed = 0;
  // The largest need of any member decides, not the sum.
  for (const DeviceListEntry& e : set.members) needed = std::max(needed, ConventionalBytes(e.descriptor));
  if (!ConventionalMemoryFits(needed)) return nullptr;
  auto* device = new DeviceObject;
  device->raidSet = std::move(set);
  // A moved-from set has no guaranteed content, so it is emptied explicitly. Every failure returns
  // earlier and leaves the caller's set untouched.
  set = RaidSet{};
  // Runs before the set is described, so the copied descriptor already has the lock flag and the
  // cleared error zone.
  for (DeviceListEntry& e : device->raidSet.members) {
    e.descriptor.ioParams.errorZone = {};
    LockIfDosDrive(e.descriptor);
  }
  DescribeSet(*device);
  device->geometry = device->descriptor.geometry;
  device->blockSize = device->geometry.bytesPerSector;
  // One cache for each member, in member order.
  device->memberCaches.resize(device->raidSet.members.size());
  Finish(*device);
  return device;
}

void DevClose(DeviceObject* device) {
  if (!device) return;
  if (device->ioLog.active) DevIoLogFinish(*device);
  device->wholeDeviceReader.reset();
  device->overlay.OverlayDiscardSets(1, 0x10000000, false);
  device->overlay.OverlayFree();
  DevFreeErrorDialog(*device);
  // Handles go only after the log, the reader and the overlay are finished.
  DevReleaseDescriptors(*device);
  delete device;
}

void DevReleaseDescriptors(DeviceObject& device) {
  if (!IsCompositeDevice(device)) {
    // Without a shared counter the object's copy is the only holder of its
    // script.
    if (!device.descriptor.refCounter) IoParamsFreeScript(device.descriptor.ioParams);
    DescRelease(device.descriptor);
    return;
  }
  // The own descriptor is a copy of a member's: only its script is its own.
  IoParamsFreeScript(device.descriptor.ioParams);
  DevListRelease(device.raidSet);
}

int64_t DevSizeBytes(const DeviceObject& device) {
  const DeviceGeometry& g = device.geometry;
  // With 10 sectors of 512 bytes and 100 bytes in the last one, the size is 9 * 512 + 100 = 4708.
  if (g.lastSectorBytes != 0 && !IsCompositeDevice(device))
    return (g.totalSectors - 1) * g.bytesPerSector + g.lastSectorBytes;
  return g.totalSectors * g.bytesPerSector;
}

// Changes the object's geometry only; the descriptor's total and the cache size stay as they were
// at opening.
void DevSetTotalSectors(DeviceObject& device, int64_t totalSectors) { device.geometry.totalSectors = totalSectors; }

// Applied changes stay in the overlay for undo; only unconfirmed ones are
// pending.
bool DevChangeLevelQuery(const DeviceObject& device, int32_t level) {
  if (!device.overlay.OverlayHasUnconfirmed()) return false;
  // Level 0 stands for any level, which is how HasPendingChanges asks.
  return level == 0 || device.overlay.OverlayLevelAt() == level;
}

bool HasPendingChanges(const DeviceObject& device) { return DevChangeLevelQuery(device, 0); }

bool IsCompositeDevice(const DeviceObject& device) { return device.raidSet.MemberCount() > 0; }

void DevLbaToChs(const DeviceObject& device, int64_t& cylinder, uint32_t& head, uint16_t& sectorNumber,
                 int64_t sector) {
  GeometryLbaToChs(device.geometry, cylinder, head, sectorNumber, sector);
}

}  // namespace zova

/*
 * Maps a device descriptor to the host storage behind it, by access method, and builds the
 * read-only questions on that mapping. A device is asked through its own descriptor, a composite
 * through those of its members.
 */
#include "device/storage_source.h"

#include <algorithm>

#include "device/aspi_backend.h"
#include "device/ata_units.h"

namespace zova {

std::optional<StorageSource> DescStorageSource(const DeviceDescriptor& d) {
  StorageSource source;
  switch (d.accessMethod) {
    case DevAccessMethod::BiosChs:
    case DevAccessMethod::BiosExtended:
      source.kind = StorageSourceKind::kBiosDisk;
      source.biosDrive = d.backendUnit;
      return source;
    case DevAccessMethod::AtaDirect: {
      const AtaUnitEntry* unit = AtaUnitAt(d.backendUnit);
      // A unit number without an ATA entry has no source.
      if (!unit) return std::nullopt;
      source.kind = StorageSourceKind::kAtaUnit;
      source.ataCommandBase = unit->channel.commandBase;
      source.ataDevice = uint8_t(unit->channel.device);
      return source;
    }
    case DevAccessMethod::Aspi:
      source.kind = StorageSourceKind::kScsiUnit;
      // The address goes straight into the source, which is discarded if the lookup fails.
      if (!AspiDeviceAddress(d.backendUnit, source.scsiAdapter, source.scsiTarget, source.scsiLun)) return std::nullopt;
      return source;
    case DevAccessMethod::ImageFile:
      source.kind = StorageSourceKind::kDosPath;
      source.dosPath = d.narrowPath;
      return source;
    default:
      return std::nullopt;
  }
}

bool DescAttachedReadOnly(const DeviceDescriptor& d) {
  // A null member has no storage of its own to look up.
  if (d.isNullMember) return false;
  const std::optional<StorageSource> source = DescStorageSource(d);
  // An unknown source counts as not read-only, so false does not prove that writing will work.
  return source && DosSourceReadOnly(*source);
}

bool DevAttachedReadOnly(const DeviceObject& device) {
  if (!IsCompositeDevice(device)) return DescAttachedReadOnly(device.descriptor);
  const std::vector<DeviceListEntry>& members = device.raidSet.members;
  // One read-only member is enough; an empty set gives false.
  return std::any_of(members.begin(), members.end(),
                     [](const DeviceListEntry& e) { return DescAttachedReadOnly(e.descriptor); });
}

}  // namespace zova

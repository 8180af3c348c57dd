#include "recovery/recovery_same_disk.h"

#include <optional>

#include "base/dos_storage.h"
#include "device/ata_units.h"
#include "device/device.h"

namespace zova {
namespace {

// The source as the machine knows it; none for the kinds whose host
// storage cannot be told (DOS drives, CD drives, ASPI).
std::optional<StorageSource> SourceOf(const DeviceDescriptor& d) {
  StorageSource source;
  switch (d.accessMethod) {
    case DevAccessMethod::BiosChs:
    case DevAccessMethod::BiosExtended:
      source.kind = StorageSourceKind::kBiosDisk;
      source.biosDrive = d.backendUnit;
      return source;
    case DevAccessMethod::AtaDirect: {
      const AtaUnitEntry* unit = AtaUnitAt(d.backendUnit);
      if (!unit) return std::nullopt;
      source.kind = StorageSourceKind::kAtaUnit;
      source.ataCommandBase = unit->channel.commandBase;
      source.ataDevice = uint8_t(unit->channel.device);
      return source;
    }
    case DevAccessMethod::ImageFile:
      source.kind = StorageSourceKind::kDosPath;
      source.dosPath = d.narrowPath;
      return source;
    default:
      return std::nullopt;
  }
}

}  // namespace

bool RecoverDestinationOnSource(const DeviceObject* device, const std::string& dosPath) {
  if (!device) return false;
  const std::optional<StorageSource> source = SourceOf(device->descriptor);
  return source && DosFolderOnSource(dosPath.c_str(), *source);
}

}  // namespace zova

/*
 * A null device, or a descriptor that yields no storage source, answers false: the folder is
 * compared only with a known source.
 */
#include "recovery/recovery_same_disk.h"

#include <optional>

#include "device/storage_source.h"

namespace zova {

bool RecoverDestinationOnSource(const DeviceObject* device, const std::string& dosPath) {
  if (!device) return false;
  const std::optional<StorageSource> source = DescStorageSource(device->descriptor);
  return source && DosFolderOnSource(dosPath.c_str(), *source);
}

}  // namespace zova

#include "host/host_storage.h"

#include <optional>

#include "host/emulated_disk.h"
#include "host/machine.h"
#include "host/storage_hardware.h"
#include "host/storage_overlap.h"

namespace zova {
namespace {

std::optional<std::string> SourcePath(Machine& machine, const StorageSource& source) {
  DiskSet& disks = machine.disks();
  int index = -1;
  switch (source.kind) {
    case StorageSourceKind::kBiosDisk: index = source.biosDrive - 0x80; break;
    case StorageSourceKind::kAtaUnit: index = AtaDiskIndexAt(source.ataCommandBase, source.ataDevice); break;
    case StorageSourceKind::kDosPath: return machine.dos().hostPathOf(source.dosPath);
  }
  if (index < 0 || size_t(index) >= disks.size()) return std::nullopt;
  return disks[size_t(index)].path();
}

}  // namespace

bool HostFolderOnSource(const std::string& dosFolder, const StorageSource& source) {
  Machine* machine = Machine::Current();
  if (!machine) return false;
  const std::optional<uint64_t> folderDev = machine->dos().folderDevice(dosFolder);
  const std::optional<std::string> sourcePath = SourcePath(*machine, source);
  return folderDev && sourcePath && FolderOnSource(*folderDev, *sourcePath, StorageFacts{});
}

}  // namespace zova

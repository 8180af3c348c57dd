/*
 * Answers where a disk's data lies by turning a StorageSource into an attached disk or a host
 * path. SourceDisk resolves BIOS, ATA and SCSI sources, SourcePath adds DOS paths, and the two
 * public calls set the result against a folder's host device or the files attached read-only.
 */
#include "host/host_storage.h"

#include <optional>

#include "host/emulated_disk.h"
#include "host/machine.h"
#include "host/storage_hardware.h"
#include "host/storage_overlap.h"

namespace zova {
namespace {

// The disk a BIOS drive, ATA unit or SCSI unit stands for; null for a DOS
// path.
EmulatedDisk* SourceDisk(Machine& machine, const StorageSource& source) {
  DiskSet& disks = machine.disks();
  int index = -1;
  switch (source.kind) {
    // Drive 80h is index 0 and 81h index 1; a number below 80h turns negative and fails the range
    // check after the switch, as does the -1 of an ATA position without a disk.
    case StorageSourceKind::kBiosDisk: index = source.biosDrive - 0x80; break;
    case StorageSourceKind::kAtaUnit: index = AtaDiskIndexAt(source.ataCommandBase, source.ataDevice); break;
    case StorageSourceKind::kScsiUnit: return machine.scsiUnitMedium(source.scsiAdapter, source.scsiTarget, source.scsiLun);
    case StorageSourceKind::kDosPath: break;
  }
  if (index < 0 || size_t(index) >= disks.size()) return nullptr;
  return &disks[size_t(index)];
}

std::optional<std::string> SourcePath(Machine& machine, const StorageSource& source) {
  if (source.kind == StorageSourceKind::kDosPath) return machine.dos().hostPathOf(source.dosPath);
  const EmulatedDisk* disk = SourceDisk(machine, source);
  if (!disk) return std::nullopt;
  return disk->path();
}

}  // namespace

bool HostFolderOnSource(const std::string& dosFolder, const StorageSource& source) {
  Machine* machine = Machine::Current();
  if (!machine) return false;
  const std::optional<uint64_t> folderDev = machine->dos().folderDevice(dosFolder);
  const std::optional<std::string> sourcePath = SourcePath(*machine, source);
  // False also covers a folder or source that could not be resolved, not only one that lies
  // elsewhere.
  return folderDev && sourcePath && FolderOnSource(*folderDev, *sourcePath, StorageFacts{});
}

bool HostSourceReadOnly(const StorageSource& source) {
  Machine* machine = Machine::Current();
  if (!machine) return false;
  if (source.kind != StorageSourceKind::kDosPath) {
    const EmulatedDisk* disk = SourceDisk(*machine, source);
    return disk && !disk->writable();
  }
  const std::optional<std::string> path = machine->dos().hostPathOf(source.dosPath);
  FileIdentity file;
  // The order matters: the path is dereferenced only once it exists, and file is looked up only
  // once IdentityOfPath succeeded.
  return path && IdentityOfPath(*path, file) && machine->readOnlyFiles().contains(file);
}

}  // namespace zova

#include "app/file_systems.h"

#include "fs/apfs/ui/apfs_descriptor.h"
#include "fs/btrfs/ui/btrfs_descriptor.h"
#include "fs/ext/ui/ext_descriptor.h"
#include "fs/fat/ui/fat_descriptor.h"
#include "fs/hfs/ui/hfs_descriptor.h"
#include "fs/ntfs/ui/ntfs_descriptor.h"
#include "fs/refs/ui/refs_descriptor.h"
#include "scan/raid_scan_module.h"
#include "scan/raw/raw_scan_module.h"

namespace zova {
namespace {

// In type order: the modules are built in it.
constexpr const FsDescriptor* kFileSystems[] = {
    &kFatDescriptor,
    &kNtfsDescriptor,
    &kExfatDescriptor,
    &kExtDescriptor,
    &kHfsDescriptor,
    &kRefsDescriptor,
    &kApfsContainerDescriptor,
    &kApfsVolumeDescriptor,
    &kBtrfsDescriptor,
};

}  // namespace

std::span<const FsDescriptor* const> FileSystems() { return kFileSystems; }

void InstallFileSystems() {
  FsDescriptorsInstall(FileSystems());
  for (const FsDescriptor* d : FileSystems())
    if (d->installUi) d->installUi();
}

void RegisterFileSystemSettings() {
  for (const FsDescriptor* d : FileSystems())
    if (d->registerSettings) d->registerSettings();
}

bool InitFileSystemUnits() {
  for (const FsDescriptor* d : FileSystems())
    if (d->unitInit && !d->unitInit()) return false;
  return true;
}

const ScanModuleMakers& ScanModuleMakerTable() {
  static const ScanModuleMakers makers = [] {
    ScanModuleMakers m{};
    m[kScanKindRaw] = {MakeRawScanModule, IsRawScanSection};
    m[kScanKindRaid] = {MakeRaidScanModule, IsRaidScanSection};
    for (const FsDescriptor* d : FileSystems())
      if (d->makeScanner && d->facts->scanKind > 0 && d->facts->scanKind < kScanKindCount)
        m[size_t(d->facts->scanKind)] = {d->makeScanner, d->isScanSection};
    return m;
  }();
  return makers;
}

bool OpensOwnSearchLog(const char* line) {
  for (const FsDescriptor* d : FileSystems())
    if (d->facts->ownSearchLog && d->isScanSection && d->isScanSection(line)) return true;
  return false;
}

}  // namespace zova

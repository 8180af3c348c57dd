/*
 * Fills the constant table through which the shell reaches Btrfs: the address of its facts, and
 * the functions that make its module, volume and scanner or recognise its scan section.
 */
#include "fs/btrfs/ui/btrfs_descriptor.h"

#include "fs/btrfs/btrfs_facts.h"
#include "fs/btrfs/btrfs_volume.h"
#include "fs/btrfs/scan/btrfs_scan_module.h"
#include "fs/btrfs/ui/btrfs_module_ui.h"
#include "volume/fs_volume.h"

namespace zova {

const FsDescriptor kBtrfsDescriptor = {.facts = &kBtrfsFacts,
                                       .makeModule = MakeBtrfsModuleUi,
                                       .makeVolume = MakeBtrfsVolume,
                                       .makeScanner = MakeBtrfsScanModule,
                                       .isScanSection = IsBtrfsScanSection};

}  // namespace zova

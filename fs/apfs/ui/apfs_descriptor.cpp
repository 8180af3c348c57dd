/*
 * Ties the APFS facts to the functions that make modules, volumes and scanners, as two constant
 * tables. The container's entry names just its facts and its module maker; the fields it leaves
 * out take their defaults.
 */
#include "fs/apfs/ui/apfs_descriptor.h"

#include "fs/apfs/apfs_facts.h"
#include "fs/apfs/apfs_volume.h"
#include "fs/apfs/scan/apfs_scan_module.h"
#include "fs/apfs/ui/apfs_module_ui.h"
#include "volume/fs_volume.h"

namespace zova {

const FsDescriptor kApfsContainerDescriptor = {.facts = &kApfsContainerFacts, .makeModule = MakeApfsContainerModule};
const FsDescriptor kApfsVolumeDescriptor = {.facts = &kApfsVolumeFacts,
                                            .makeModule = MakeApfsVolumeModuleUi,
                                            .makeVolume = MakeApfsVolume,
                                            .makeScanner = MakeApfsScanModule,
                                            .isScanSection = IsApfsScanSection};

}  // namespace zova

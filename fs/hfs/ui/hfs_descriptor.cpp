#include "fs/hfs/ui/hfs_descriptor.h"

#include "fs/hfs/hfs_facts.h"
#include "fs/hfs/hfs_volume.h"
#include "fs/hfs/scan/hfs_scan_module.h"
#include "fs/hfs/ui/hfs_module_ui.h"
#include "volume/fs_volume.h"

namespace zova {

const FsDescriptor kHfsDescriptor = {.facts = &kHfsFacts,
                                     .makeModule = MakeHfsModuleUi,
                                     .makeVolume = MakeHfsVolume,
                                     .makeScanner = MakeHfsScanModule,
                                     .isScanSection = IsHfsScanSection};

}  // namespace zova

/*
 * Fills the table through which the shell reaches the ext code: a pointer to the constant facts,
 * and the functions that make or register the rest.
 */
#include "fs/ext/ui/ext_descriptor.h"

#include "fs/ext/editor/ext_special_sectors.h"
#include "fs/ext/ext_facts.h"
#include "fs/ext/ext_settings.h"
#include "fs/ext/ext_volume.h"
#include "fs/ext/scan/ext_scan_module.h"
#include "fs/ext/ui/ext_module_ui.h"
#include "volume/fs_volume.h"

namespace zova {

// Designated initializers must keep the order in which FsDescriptor declares its members.
const FsDescriptor kExtDescriptor = {.facts = &kExtFacts,
                                     .makeModule = MakeExtModuleUi,
                                     .makeVolume = MakeExtVolume,
                                     .makeScanner = MakeExtScanModule,
                                     .isScanSection = IsExtScanSection,
                                     .registerSettings = RegisterExtSettings,
                                     .installUi = RegisterExtSpecialSectors};

}  // namespace zova

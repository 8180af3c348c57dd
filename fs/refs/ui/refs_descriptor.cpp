/*
 * Binds the ReFS facts, the makers of its module, volume and scanner, and its scan-section test
 * into one constant FsDescriptor; the module maker used also installs the parameter dialog.
 */
#include "fs/refs/ui/refs_descriptor.h"

#include "fs/refs/refs_facts.h"
#include "fs/refs/refs_volume.h"
#include "fs/refs/scan/refs_scan_module.h"
#include "fs/refs/ui/refs_module_ui.h"
#include "volume/fs_volume.h"

namespace zova {

const FsDescriptor kRefsDescriptor = {.facts = &kRefsFacts,
                                      .makeModule = MakeRefsModuleUi,
                                      .makeVolume = MakeRefsVolume,
                                      .makeScanner = MakeRefsScanModule,
                                      .isScanSection = IsRefsScanSection};

}  // namespace zova

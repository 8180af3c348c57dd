#include "fs/apfs/apfs_facts.h"

namespace zova {

const FsFacts kApfsContainerFacts = {.type = kFsApfsContainer, .name = "APFS_NX", .scanKind = 0, .paramsSize = 896};
const FsFacts kApfsVolumeFacts = {.type = kFsApfsVolume, .name = "APFS", .scanKind = kApfsScanKind, .paramsSize = 616};

}  // namespace zova

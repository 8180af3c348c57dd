#include "fs/hfs/hfs_facts.h"

namespace zova {

const FsFacts kHfsFacts = {.type = kFsHfs, .name = "HFS", .scanKind = kHfsScanKind, .paramsSize = 968};

}  // namespace zova

#include "fs/btrfs/btrfs_facts.h"

namespace zova {

const FsFacts kBtrfsFacts = {.type = kFsBtrfs, .name = "Btrfs", .scanKind = kBtrfsScanKind, .paramsSize = 2744};

}  // namespace zova

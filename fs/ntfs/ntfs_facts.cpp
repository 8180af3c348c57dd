#include "fs/ntfs/ntfs_facts.h"

namespace zova {

const FsFacts kNtfsFacts = {
    .type = kFsNtfs, .name = "NTFS", .scanKind = kNtfsScanKind, .paramsSize = 624, .ownSearchLog = true};

}  // namespace zova

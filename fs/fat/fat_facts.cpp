#include "fs/fat/fat_facts.h"

namespace zova {

const FsFacts kFatFacts = {
    .type = kFsFat, .name = "FAT", .scanKind = kFatScanKind, .paramsSize = 160, .ownSearchLog = true};
const FsFacts kExfatFacts = {.type = kFsExfat, .name = "ExFAT", .scanKind = kExfatScanKind, .paramsSize = 160};

}  // namespace zova

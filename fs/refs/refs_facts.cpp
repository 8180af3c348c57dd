#include "fs/refs/refs_facts.h"

namespace zova {

const FsFacts kRefsFacts = {.type = kFsRefs, .name = "ReFS", .scanKind = kRefsScanKind, .paramsSize = 648};

}  // namespace zova

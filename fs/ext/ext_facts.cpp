#include "fs/ext/ext_facts.h"

namespace zova {

const FsFacts kExtFacts = {.type = kFsExt, .name = "ExtFS", .scanKind = kExtScanKind, .paramsSize = 184};

}  // namespace zova

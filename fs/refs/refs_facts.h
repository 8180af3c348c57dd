#pragma once
// What the layers below the file system know of ReFS.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

constexpr int32_t kRefsScanKind = 7;

extern const FsFacts kRefsFacts;

}  // namespace zova

#pragma once
// What the layers below the file system know of HFS+ and HFSX.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

constexpr int32_t kHfsScanKind = 5;

extern const FsFacts kHfsFacts;

}  // namespace zova

#pragma once
// What the layers below the file system know of Btrfs.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

constexpr int32_t kBtrfsScanKind = 9;

extern const FsFacts kBtrfsFacts;

}  // namespace zova

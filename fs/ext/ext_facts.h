#pragma once
// What the layers below the file system know of ext2, ext3 and ext4.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

constexpr int32_t kExtScanKind = 4;

extern const FsFacts kExtFacts;

}  // namespace zova

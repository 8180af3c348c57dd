#pragma once
// What the layers below the file system know of NTFS.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

constexpr int32_t kNtfsScanKind = 1;

extern const FsFacts kNtfsFacts;

}  // namespace zova

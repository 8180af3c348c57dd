#pragma once
// What the layers below the file system know of an APFS container and of an
// APFS volume.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

constexpr int32_t kApfsScanKind = 8;

extern const FsFacts kApfsContainerFacts;
extern const FsFacts kApfsVolumeFacts;

}  // namespace zova

#pragma once
// What the layers below the file system know of FAT12, FAT16 and FAT32, and of
// exFAT.
#include <cstdint>

#include "partition/fs_facts.h"

namespace zova {

constexpr int32_t kFatScanKind = 2;
constexpr int32_t kExfatScanKind = 3;

extern const FsFacts kFatFacts;
extern const FsFacts kExfatFacts;

}  // namespace zova

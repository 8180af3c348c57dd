#pragma once
// FAT12, FAT16 and FAT32, and exFAT as the shell plugs them in.
#include "volume/fs_descriptor.h"

namespace zova {

extern const FsDescriptor kFatDescriptor;
extern const FsDescriptor kExfatDescriptor;

}  // namespace zova

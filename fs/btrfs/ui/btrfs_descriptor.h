#pragma once
// Btrfs as the shell plugs it in.
#include "volume/fs_descriptor.h"

namespace zova {

extern const FsDescriptor kBtrfsDescriptor;

}  // namespace zova

#pragma once
// Ext2, ext3 and ext4 as the shell plugs them in.
#include "volume/fs_descriptor.h"

namespace zova {

extern const FsDescriptor kExtDescriptor;

}  // namespace zova

#pragma once
// APFS containers and their volumes as the shell plugs them in.
#include "volume/fs_descriptor.h"

namespace zova {

extern const FsDescriptor kApfsContainerDescriptor;
extern const FsDescriptor kApfsVolumeDescriptor;

}  // namespace zova

#pragma once
// HFS+ and HFSX as the shell plugs them in.
#include "volume/fs_descriptor.h"

namespace zova {

extern const FsDescriptor kHfsDescriptor;

}  // namespace zova

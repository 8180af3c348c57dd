#include "tools/fsdump/fsdump.h"

namespace zova {

// The volume tree is not part of this build yet: nothing can be listed.
bool WalkVolumeTree(DumpVolume&, bool, const std::function<void(DumpItem&&)>&) { return false; }

}  // namespace zova

#pragma once
// The fixed nodes every volume tree begins with (the volume, other results,
// the virtual file system, found fragments, metadata, nameless files and raw
// results), hung into the tree by the volume's state and assembly options,
// and the folder of file-system fragments that the scan found for the
// volume.
#include <cstdint>

#include "volume/volume_panel.h"

namespace zova {

// Node 8 under the root, after the fixed folders were rebuilt.
void VolumeEnsureExtraRoot(VolumePanel& volume);
void VolumeBuildFragmentFolder(VolumePanel& volume);
// Reloads a found-fragment folder under the device guard.
void VolumeRebuildFragmentFolder(VolumePanel& volume, int32_t node);

}  // namespace zova

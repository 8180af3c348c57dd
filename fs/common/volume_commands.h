#pragma once
// What the volumes of several file systems do alike in their slots: the menu
// commands an opened volume enables besides those of every file view (All
// Found / Virtual FS and the disk editor's go-to commands from the directory
// entry to the file data), and the node filter of a volume whose plain view
// reads folders on demand while its assembled view already holds all it found.
#include <cstdint>

#include "volume/fs_volume.h"

namespace zova {

struct Menu;

void VolumeEnableFoundCommands(FsView& view, Menu* menu);

// The node filter of such a volume: nothing is read in the assembled view;
// "$MetaData" is the volume's own and counts as read, unless metaDataAs
// names the node that loads in its place (-1 none).
bool VolumeExpandPlainView(FsVolume& volume, bool plainView, int32_t metaDataAs, int32_t node, intptr_t argument,
                           bool& aborted, bool keepOption, bool inlineCall);

}  // namespace zova

/*
 * Shared bodies for volume overrides. The base class versions are called by qualified name, which
 * bypasses virtual dispatch, so an override can delegate here without being entered again.
 */
#include "fs/common/volume_commands.h"

#include "volume/item_entries.h"
#include "volume/volume_views.h"

namespace zova {

void VolumeEnableFoundCommands(FsView& view, Menu* menu) {
  view.FsView::VfsEnableCommands(menu);
  Views().EnableCommands(menu, kCmdAllFound, kCmdAllFound, true);
  Views().EnableCommands(menu, kCmdGotoDirEntry, kCmdGotoFileData, true);
}

bool VolumeExpandPlainView(FsVolume& volume, bool plainView, int32_t metaDataAs, int32_t node, intptr_t argument,
                           bool& aborted, bool keepOption, bool inlineCall) {
  aborted = false;
  if (!plainView) return false;
  if (node == kVfsMetaDataNode) {
    // Without a usable substitute the node is reported through VolumeExpandFilled; otherwise the
    // substitute's number replaces it and is expanded like a requested folder.
    if (metaDataAs < 0 || !volume.InRange(metaDataAs)) return VolumeExpandFilled(volume, node, aborted);
    node = metaDataAs;
  }
  return volume.FsVolume::FsViewExpandNode(node, argument, aborted, keepOption, inlineCall);
}

}  // namespace zova

#include "fs/common/volume_commands.h"

#include "volume/item_entries.h"
#include "volume/volume_views.h"

namespace zova {

void ExtBtrfsEnableCommands(FsView& view, Menu* menu) {
  view.FsView::VfsEnableCommands(menu);
  Views().EnableCommands(menu, kCmdAllFound, kCmdAllFound, true);
  Views().EnableCommands(menu, kCmdGotoDirEntry, kCmdGotoFileData, true);
}

}  // namespace zova

#pragma once
// The menu commands an opened ext or Btrfs volume enables besides those of
// every file view: All Found / Virtual FS and the disk editor's go-to
// commands from the directory entry to the file data.
#include "volume/fs_view.h"

namespace zova {

struct Menu;

void ExtBtrfsEnableCommands(FsView& view, Menu* menu);

}  // namespace zova

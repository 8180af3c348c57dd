#include "app/partitions_command.h"

#include "app/device_release.h"
#include "app/main_window.h"
#include "partition/ui/partitions_dialog.h"

namespace zova {

// What the dialog ends with (open a volume, scan, copy) needs panels that
// are not built, so only the look at the partitions remains.
void PartitionsCommand(MainWindow* app, void* device) {
  ShellDevice* shell = ShellDeviceFind(device);
  if (!shell) return;
  PartDialogRequest shown;
  shown.device = &shell->part;
  PartDialogRun(app, true, shown);
}

}  // namespace zova

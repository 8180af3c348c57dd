/*
 * Sets up the volume layer's user interface at start and takes it down at exit, undoing the three
 * installs in reverse order.
 */
#include "app/volume_services.h"

#include "app/cluster_map_services.h"
#include "app/shell_settings.h"
#include "app/volume_open.h"
#include "recovery/ui/search_options_dialog.h"
#include "volume/ui/file_list_view.h"
#include "volume/ui/search_options_hook.h"
#include "volume/ui/volume_views_ui.h"

namespace zova {

void StartVolumeServices() {
  InstallVolumeUi();
  StartClusterMapServices();
  SetSearchOptionsDialog(RecoverOptionsDialogRun);
  SetMaxTreeChildItems(Shell().maxTreeChildItems);
}

// After the main window and its panels are gone.
void StopVolumeServices() {
  // Closed first, while the cluster map services and volume UI are still installed.
  CloseCurrentVolume(nullptr, false, true);
  SetSearchOptionsDialog(nullptr);
  StopClusterMapServices();
  RemoveVolumeUi();
}

}  // namespace zova

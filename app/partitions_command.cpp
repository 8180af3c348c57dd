#include "app/partitions_command.h"

#include <algorithm>
#include <cstring>

#include "app/device_release.h"
#include "app/main_window.h"
#include "app/volume_open.h"
#include "partition/model.h"
#include "partition/ui/partitions_dialog.h"
#include "volume/fs_module.h"

namespace zova {

namespace {

// The module of the volume's type takes the parameters the partition
// search found for it.
bool TakeVolumeParams(ShellDevice& shell, const PartDialogRequest& request) {
  const PartitionList* list = shell.part.partitionList;
  FsModule* module = FsModuleOf(FsTypeCode(request.fsType));
  if (!list || !module || !module->params || request.volume < 0 ||
      request.volume >= int32_t(list->model.volumes.size()))
    return false;
  const VolumeEntry& entry = list->model.volumes[size_t(request.volume)];
  if (!entry.params || entry.paramsSize == 0) return false;
  std::memcpy(module->params, entry.params, std::min(entry.paramsSize, module->paramsSize));
  return true;
}

}  // namespace

// The dialog's volume ending opens the volume; its other endings (scans,
// copies) need windows that are not built, so they end here.
void PartitionsCommand(MainWindow* app, void* device) {
  ShellDevice* shell = ShellDeviceFind(device);
  if (!shell) return;
  PartDialogRequest shown;
  shown.device = &shell->part;
  if (PartDialogRun(app, true, shown) != kEndOpenVolume || !TakeVolumeParams(*shell, shown)) return;
  OpenVolumeFromModule(app, app, *shell->device, FsTypeCode(shown.fsType), shown.openMode, -1, false, false, true,
                       false);
}

}  // namespace zova

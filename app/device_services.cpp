#include "app/device_services.h"

#include "app/copy_commands.h"

#include "device/ata_units.h"
#include "device/device_names.h"
#include "device/dma_prd.h"
#include "device/ui/device_ui.h"
#include "partition/ui/partition_ui.h"

namespace zova {

void StartDeviceServices() {
  InstallDeviceUi();
  InstallPartitionUi();
  SetAtaUnitNamer(AtaUnitNameWide);
  StartCopyServices();
}

void StopDeviceServices() {
  StopCopyServices();
  DmaPrdFree();
  SetAtaUnitNamer(nullptr);
  RemovePartitionUi();
  RemoveDeviceUi();
}

}  // namespace zova

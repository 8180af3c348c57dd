#include "app/device_selection.h"

#include "app/device_choice.h"
#include "app/select_disk.h"
#include "device/desc_release.h"
#include "device/device.h"
#include "partition/device_part.h"
#include "partition/partitions_dialog.h"
#include "ui/message_box.h"

namespace zova {
namespace {

constexpr uint32_t kFlagsError = 0x2;

}  // namespace

bool SelectAndShowDevice(View* owner) {
  DeviceChoice choice;
  uint16_t request = 0;
  if (!RunSelectDeviceDialog(owner, choice, &request)) return false;
  if (request & (kSelectOfferRaid | kSelectOfferCopy)) {
    MsgBoxId(owner, TextPtr("Copy Sectors is not available in this version."), kFlagsError);
    return false;
  }
  DeviceObject* device = DevOpen(choice.descriptor);
  if (!device) {
    DescRelease(choice.descriptor);
    MsgBoxId(owner, TextPtr("The device could not be opened."), kFlagsError);
    return false;
  }
  {
    DeviceObjectPart part(*device);
    PartDialogRequest shown;
    shown.device = &part;
    PartDialogRun(owner, true, shown);
    PartDialogsFree();  // the cached dialog speaks of this device
  }
  DevClose(device);  // releases the descriptor the choice handed over
  return true;
}

}  // namespace zova

#include "app/partitions_command.h"

#include "app/close_devices.h"
#include "app/device_release.h"
#include "app/device_selection.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "partition/ui/partitions_dialog.h"
#include "ui/app_commands.h"
#include "ui/op_stack.h"

namespace zova {
namespace {

constexpr uint32_t kTracePartitions = 0x300;
constexpr uint32_t kTraceAction = 0x310;

// The secondary command is marked only when none is, and cleared only by
// the one that marked it.
class SecondaryMark {
 public:
  SecondaryMark(MainWindow* app, uint16_t command) : app_(app), marked_(!app->secondaryCommand) {
    if (marked_) app_->secondaryCommand = command;
  }
  ~SecondaryMark() {
    if (marked_) app_->secondaryCommand = 0;
  }
  SecondaryMark(const SecondaryMark&) = delete;
  SecondaryMark& operator=(const SecondaryMark&) = delete;

 private:
  MainWindow* app_;
  bool marked_;
};

}  // namespace

uint16_t PartitionActionCommand(MainWindow* app, void* device, uint16_t action) {
  OpStackPush(kTraceAction, true, action);
  uint16_t result = action;
  switch (action) {
    case kCmdCancel:
      result = 0;
      break;
    case kEndRebuild:
      PartDialogsFree();
      break;
    case kEndCloseDevice: {
      void* watched = device;
      if (CloseDevices(app, device, true, watched)) {
        AppPostCommand(kCmdSelectDisk);
        result = 0;
      }
      break;
    }
    case kEndFullScan:
    case kEndCopySectors:
    case kEndRaidConstruction:
    case kEndLoadScan:
    case kEndOpenVolume:
      // Their owners (scans, copying, volumes, RAID) are not in this build.
      ReportNotBuilt(action);
      break;
    default:
      break;
  }
  OpStackPush(kTraceAction, false, 0);
  return result;
}

void PartitionsCommand(MainWindow* app, void* device) {
  ShellDevice* shell = ShellDeviceFind(device);
  if (!shell) return;
  OpStackPush(kTracePartitions, true, 0);
  PartDialogRequest request;
  request.device = &shell->part;
  request.length = -1;  // no preset row
  {
    const SecondaryMark mark(app, kCmdPartitions);
    for (uint16_t action = PartDialogRun(app, true, request); action != 0;
         action = PartDialogRun(app, true, request))
      if (PartitionActionCommand(app, device, action) == 0) break;
  }
  OpStackPush(kTracePartitions, false, 0);
}

}  // namespace zova

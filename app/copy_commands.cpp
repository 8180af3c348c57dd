/*
 * Runs the Copy Sectors and Fill Sectors commands and lends the copy dialog a way to choose, open
 * and close a device. The callbacks are set at start and cleared before the copy interface is
 * removed. Both commands report that they ran even when the user cancels.
 */
#include "app/copy_commands.h"

#include <string>

#include "app/main_state.h"
#include "app/main_window.h"
#include "app/program_info.h"
#include "app/select_disk.h"
#include "app/shell_routines.h"
#include "base/command_ids.h"
#include "base/utf.h"
#include "copy/fill_params.h"
#include "copy/ui/copy_ui.h"
#include "device/desc_release.h"
#include "ui/app_commands.h"

namespace zova {
namespace {

constexpr uint16_t kSelectForCopy = 0x400;

// A device described for copying (for writing when asked), opened apart
// from the shell's windows.
DeviceObject* ChooseForCopy(View* owner, bool forWriting) {
  uint16_t request = kSelectForCopy | (forWriting ? kSelectForWriting | kSelectWriteGiven : 0);
  DeviceDescriptor d;
  if (!SelectDiskDialog(owner, &request, &d)) return nullptr;
  DeviceObject* device = DevOpen(d);
  // After a failed open no device exists to hand back, so the descriptor is released here.
  if (!device) DescRelease(d);
  return device;
}

void CloseForCopy(DeviceObject* device) { DevClose(device); }

}  // namespace

bool RunCopySectors(MainWindow* app, uint16_t command, uintptr_t, DeviceObject* device) {
  const char* preset = command == kCmdCopyPreset && Main() ? Main()->startupTaskText : nullptr;
  const bool accepted = CopySectorsFrontEnd(app, device, -1, 0, preset);
  // A cancelled copy that began in Select Disk leads back there; the command is posted, not run
  // inside this one.
  if (command == kCmdCopyFromSelectDisk && !accepted) AppPostCommand(kCmdSelectDisk);
  return true;
}

bool RunFillSectors(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  // Built once and kept for the run, because the product record only borrows their character
  // pointers.
  static const std::string title = std::string(kProgramName) + " " + kProgramVersion;
  static const std::string titleEx = title + " " + kProgramTitle;
  const FillProduct product{title.c_str(), titleEx.c_str(), kProgramVersion};
  FillSectorsFrontEnd(app, device, product);
  return true;
}

void StartCopyServices() {
  InstallCopyUi();
  SetCopyDeviceChooser(ChooseForCopy);
  SetCopyDeviceCloser(CloseForCopy);
}

void StopCopyServices() {
  SetCopyDeviceChooser(nullptr);
  SetCopyDeviceCloser(nullptr);
  RemoveCopyUi();
}

}  // namespace zova

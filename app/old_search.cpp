/*
 * Runs a file system's older search over a device and opens the volume picked there. The command
 * selects the file system's descriptor; after the user's consent the current volume is closed, the
 * byte range becomes sectors, and the pick goes on to the volume opening. A step that fails or is
 * refused ends the run.
 */
#include "app/old_search.h"

#include "app/file_systems.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/volume_open.h"
#include "base/command_ids.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "volume/fs_module.h"

namespace zova {
namespace {

constexpr uint32_t kYesNoBox = 0x300;

// The bounds as sectors: the first truncated to a whole sector, the last
// sector inclusive; -1 stays unset.
void ToSectors(const DeviceObject& device, int64_t start, int64_t end, int64_t& first, int64_t& last) {
  // The end byte is exclusive. With 512-byte sectors, start 1000 and end 2048 give first 1 and
  // last (2048 + 511) / 512 - 1 = 3.
  const int64_t unit = device.geometry.bytesPerSector ? device.geometry.bytesPerSector : 512;
  first = start < 0 ? -1 : start / unit;
  last = start < 0 || end < 0 ? -1 : (end + unit - 1) / unit - 1;
}

// The file system whose older search the command runs, else null.
const FsDescriptor* OldSearchOf(uint16_t command) {
  for (const FsDescriptor* d : FileSystems())
    if (d->runOldSearch && d->oldSearchCommand == command) return d;
  return nullptr;
}

}  // namespace

void OldSearch(MainWindow* app, uint16_t command, DeviceObject* device, int64_t start, int64_t end) {
  if (!device) device = CurrentDevice(app);
  const FsDescriptor* fs = OldSearchOf(command);
  if (!fs) return;
  const FsTypeCode type = fs->facts->type;
  FsModule* module = FsModuleOf(type);
  if (!device || !module || !module->params) return;
  if (MsgBoxId(app, kMsgFunctionOutdated, kYesNoBox) != kCmdYes) return;
  if (!QueryQuit(app, app, device, kCmdCloseAll) || !CloseCurrentVolume(app, true, false)) return;
  int64_t first = -1, last = -1;
  ToSectors(*device, start, end, first, last);
  OldSearchPick pick;
  {
    // The block ends the mark before the volume is opened, so dialogs raised by the opening are
    // not seen as part of the search.
    const SecondaryCommandMark mark(app, command);
    pick = fs->runOldSearch(app, *device, first, last);
  }
  if (!pick.found) return;
  OpenVolumeFromModule(app, app, *device, type, kVolumeOpenOrdinary, -1, false, pick.showParams, false, pick.assemble);
}

void OldSearchWindowsDone() {
  for (const FsDescriptor* d : FileSystems())
    if (d->oldSearchDone) d->oldSearchDone();
}

}  // namespace zova

#include "app/old_search.h"

#include <cstring>

#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/volume_open.h"
#include "base/command_ids.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "fs/fat/fat_params.h"
#include "fs/fat/scan/ui/fat_search_window.h"
#include "fs/ntfs/ntfs_params.h"
#include "fs/ntfs/scan/ui/ntfs_search_window.h"
#include "partition/fs_type.h"
#include "ui/item_dialog.h"
#include "ui/message_box.h"
#include "volume/fs_module.h"

namespace zova {
namespace {

constexpr uint32_t kYesNoBox = 0x300;

// The bounds as sectors: the first truncated to a whole sector, the last
// sector inclusive; -1 stays unset.
void ToSectors(const DeviceObject& device, int64_t start, int64_t end, int64_t& first, int64_t& last) {
  const int64_t unit = device.geometry.bytesPerSector ? device.geometry.bytesPerSector : 512;
  first = start < 0 ? -1 : start / unit;
  last = start < 0 || end < 0 ? -1 : (end + unit - 1) / unit - 1;
}

// The record into the module that opens it; false when the module has
// none of that size.
template <class Params>
bool GiveModule(FsTypeCode type, const Params& params) {
  FsModule* module = FsModuleOf(type);
  if (!module || !module->params || module->paramsSize != sizeof(Params)) return false;
  std::memcpy(module->params, &params, sizeof(Params));
  return true;
}

// The search runs marked as the secondary command.
template <class Search>
bool RunMarked(MainWindow* app, uint16_t command, Search search) {
  const SecondaryCommandMark mark(app, command);
  return search();
}

}  // namespace

void OldSearch(MainWindow* app, uint16_t command, DeviceObject* device, int64_t start, int64_t end) {
  if (!device) device = CurrentDevice(app);
  const bool ntfs = command == kCmdOldNtfsSearch;
  const FsTypeCode type = ntfs ? kFsNtfs : kFsFat;
  FsModule* module = FsModuleOf(type);
  if (!device || !module || !module->params) return;
  if (MsgBoxId(app, kMsgFunctionOutdated, kYesNoBox) != kCmdYes) return;
  if (!QueryQuit(app, app, device, kCmdCloseAll) || !CloseCurrentVolume(app, true, false)) return;
  int64_t first = -1, last = -1;
  ToSectors(*device, start, end, first, last);
  bool showParams = false;
  if (ntfs) {
    NtfsParams params{};
    const bool found =
        RunMarked(app, command, [&] { return NtfsSearchAndOpen(app, *device, showParams, params, first, last); });
    if (!found || !GiveModule(type, params)) return;
    // A volume rebuilt from found records, not from a boot sector, is
    // assembled from what the search found.
    const bool assemble = params.bootSource == kNtfsVerdictNone && params.copySource == kNtfsVerdictNone;
    OpenVolumeFromModule(app, app, *device, type, kVolumeOpenOrdinary, -1, false, showParams, false, assemble);
    return;
  }
  // The FAT Search shows the parameters itself when asked.
  FatParams params{};
  const bool found =
      RunMarked(app, command, [&] { return FatSearchAndOpen(app, *device, showParams, params, first, last); });
  if (!found || !GiveModule(type, params)) return;
  OpenVolumeFromModule(app, app, *device, type, kVolumeOpenOrdinary, -1, false, false, false, false);
}

void OldSearchWindowsDone() {
  NtfsScanDone();
  FatScanDone();
}

}  // namespace zova

#include "app/dump_commands.h"

#include "app/device_release.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/menu_state.h"
#include "app/shell_routines.h"
#include "base/command_ids.h"
#include "device/dump_load.h"
#include "device/dump_write.h"
#include "device/io_log.h"
#include "device/ui/run_guarded_window.h"
#include "raid/change_dump.h"
#include "ui/app_commands.h"
#include "ui/desktop.h"
#include "ui/progress.h"

namespace zova {
namespace {

constexpr int32_t kLoadedDumpSet = 0x400;
constexpr int32_t kFirstSet = 1;
constexpr int32_t kLastSet = 0x10000000;
constexpr char kLoadTitle[] = "Open saved disk partitioning";
constexpr char kDumpTitle[] = "Dump Changes to File";
constexpr char kRaidTitle[] = "Dump to Virtual RAID";

// The device's windows hear first that its changes are about to change.
DeviceObject* Announced(MainWindow* app, DeviceObject* device) {
  const ShellDevice* shell = ShellDeviceFind(device);
  DeviceObject* d = shell ? shell->device : nullptr;
  if (d) DesktopBroadcastCommand(app, device, nullptr, kCmdChangesFinishing, PayloadInfo<kCmdChangesFinishing>(app));
  return d;
}

// The progress of the attached window; false once its Abort is confirmed.
bool ShowProgress(DeviceObject& device, int32_t percent) {
  Progress* progress = DevAttachedProgress(device);
  if (!progress) return true;
  ProgressSetPercent(progress, percent);
  return !ProgressQueryAbort(progress);
}

struct LoadTask {
  const char16_t* path = nullptr;
  bool loaded = false;
};

int32_t LoadTaskRun(DeviceObject& device, void* data) {
  LoadTask& t = *static_cast<LoadTask*>(data);
  t.loaded = LoadSavedDump(device, t.path, kLoadedDumpSet,
                           [&device](int32_t percent) { return ShowProgress(device, percent); });
  return 1;
}

struct RaidTask {
  bool modification = false;
};

int32_t RaidTaskRun(DeviceObject& device, void* data) {
  const RaidTask& t = *static_cast<RaidTask*>(data);
  ChangeDumpRequest r;
  r.title = TextPtr(kRaidTitle);
  r.minSet = kFirstSet;
  r.maxSet = kLastSet;
  r.includeUnconfirmed = t.modification;
  r.progress = [&device](int32_t percent) { return ShowProgress(device, percent); };
  DumpToVirtualRaid(device, r);
  return 1;
}

uint16_t IoLogCommandOf(bool log, bool raw) {
  return raw ? kCmdIoLogVariant2 : log ? kCmdIoLogVariant1 : kCmdIoLog;
}

}  // namespace

void IoLogCommand(MainWindow* app, DeviceObject* device, uint16_t command) {
  const ShellDevice* shell = ShellDeviceFind(device);
  DeviceObject* d = shell ? shell->device : nullptr;
  if (d && d->ioLog.active)
    DevIoLogFinish(*d);
  else if (!DevIoLogPendingClose())
    DevIoLogDialog(d, command == kCmdIoLogVariant1, command == kCmdIoLogVariant2);
  UpdateMenuState(app);
}

uint16_t IoLogTickedCommand(const DeviceObject* device) {
  if (device) {
    if (!device->ioLog.active) return 0;
    return IoLogCommandOf(device->ioLog.mode == DevIoLogMode::kRequests, device->ioLog.mode == DevIoLogMode::kRaw);
  }
  bool log = false, raw = false;
  return DevIoLogPending(&log, &raw) ? IoLogCommandOf(log, raw) : 0;
}

void LoadDumpCommand(MainWindow* app, DeviceObject* device) {
  DeviceObject* d = Announced(app, device);
  if (!d) return;
  DumpPathRequest request;
  request.title = kLoadTitle;
  request.save = false;
  char16_t path[kDumpPathUnits] = {};
  if (!DumpAskPath(request, path)) return;
  LoadTask task;
  task.path = path;
  Progress* progress = nullptr;
  DevRunGuarded(*d, LoadTaskRun, &task, &progress, kGuardAttachProgress);
  // Windows showing the device (its partitions) read it again.
  if (task.loaded) AppSendMessage<kCmdDeviceContentChanged>(d);
  RefreshPartitionsPanel(device, DesktopActiveWindowEx(app, false));
}

void DumpChangesCommand(MainWindow* app, DeviceObject* device) {
  DeviceObject* d = Announced(app, device);
  if (!d) return;
  DumpPathRequest request;
  request.title = kDumpTitle;
  request.defaultName = DumpDefaultName(false, true, kLastSet, kFirstSet);
  char16_t path[kDumpPathUnits] = {};
  if (DumpAskPath(request, path)) DumpChangesToFile(*d, path, kLastSet, kFirstSet, true, false, nullptr);
}

void DumpToVirtualRaidCommand(MainWindow* app, DeviceObject* device, bool modification) {
  DeviceObject* d = Announced(app, device);
  if (!d) return;
  RaidTask task;
  task.modification = modification;
  Progress* progress = nullptr;
  DevRunGuarded(*d, RaidTaskRun, &task, &progress, kGuardAttachProgress);
}

}  // namespace zova

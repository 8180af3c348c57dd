/*
 * Turns the task number in the main state into an open device shown in a tab. SelectDiskTask
 * drives it: ChooseAndOpenDevice picks a path by task, has QueryQuit asked once a choice is made,
 * and opens the device; then the device is bound to a window and the editor, the partitions or a
 * RAID calculation is started. The choice is kept in app->deviceSelection, which SelectDiskTask
 * creates before ChooseAndOpenDevice reads it. A configuration from the RAID calculation travels
 * through the static ConstructionSet, since a task number alone cannot carry it.
 */
#include "app/device_selection.h"

#include <memory>

#include "app/device_choice.h"
#include "app/device_release.h"
#include "app/editor_commands.h"
#include "app/full_scan_command.h"
#include "app/main_commands.h"
#include "app/main_state.h"
#include "app/main_window.h"
#include "app/menu_state.h"
#include "app/select_disk.h"
#include "app/shell_settings.h"
#include "base/command_ids.h"
#include "base/utf.h"
#include "device/desc_release.h"
#include "device/device_settings.h"
#include "device/display_name.h"
#include "device/enumerate.h"
#include "partition/model.h"
#include "raid/definition.h"
#include "raid/set.h"
#include "raid/ui/construct_dialog.h"
#include "raid/ui/raid_files.h"
#include "scan/scan_state.h"
#include "ui/app_commands.h"
#include "ui/desktop.h"
#include "ui/message_box.h"
#include "ui/multi_panel.h"
#include "ui/op_stack.h"

namespace zova {
namespace {

constexpr int32_t kViewModeShort = 1;
constexpr int32_t kViewModeFull = 2;
constexpr uint32_t kFlagsError = 0x2;
constexpr char kRetryText[] = "Could not open the selected device.\nYou can open the device manually";

bool DescribeStartupDevice(DeviceChoice& selection) {
  const MainState& state = *Main();
  if (!state.startupTaskText[0]) return false;
  DeviceProber prober;
  if (DevDescriptorFromTextEx(&prober, selection.descriptor, nullptr, state.startupTaskText,
                              DevSettings().devopenEditMode))
    return true;
  selection.descriptor = DeviceDescriptor{};
  return false;
}

// Images named by the settings open read-only.
bool DescribeStartupImage(DeviceChoice& selection) {
  const SelectDiskState* state = SelectDiskStatePtr();
  if (!state || !state->imagePath[0]) return false;
  if (DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, kDevFlagDefaults, selection.descriptor,
                       state->imagePath))
    return true;
  selection.descriptor = DeviceDescriptor{};
  return false;
}

const RaidSet* CurrentSet(MainWindow* app);

// The shell's Select Disk opens what is chosen: its OK reads "Open", and
// Construct RAID there offers the RAID calculation.
bool RunDialog(MainWindow* app, DeviceChoice& selection) {
  // Goes in as offers and comes back as the answer, so it is tested again after the dialog.
  uint16_t request = kSelectOfferRaid | kSelectOpenCaption;
  bool chosen = false;
  {
    const SecondaryCommandMark mark(app, kCmdSelectDisk);
    chosen = RunSelectDeviceDialog(app, selection, &request, CurrentSet(app));
  }
  if (!chosen) return false;
  if (request & kSelectOfferCopy) {
    // The answer was a task and not a device: the reference is dropped, the copy command is
    // queued, and false keeps the caller from opening anything.
    DescRelease(selection.descriptor);
    selection.descriptor = DeviceDescriptor{};
    AppPostCommand(kCmdCopyFromSelectDisk);
    return false;
  }
  return true;
}

// The definition a RAID calculation result was built into, for the tasks
// that edit or open it.
RaidSet& ConstructionSet() {
  static RaidSet set;
  return set;
}

// The definition of the current device when it is a composite one.
const RaidSet* CurrentSet(MainWindow* app) {
  const DeviceObject* device = CurrentDevice(app);
  return device && IsCompositeDevice(*device) ? &device->raidSet : nullptr;
}

// Construct RAID: the dialog on a copy of the current composite device's
// definition or on a new set (where the RAID calculation is offered), or,
// to edit a calculated configuration, on the construction set.
DeviceObject* ConstructAndOpen(MainWindow* app, bool fromResult) {
  RaidSet set;
  bool showPartitions = Shell().showPartitions != 0;
  bool chosen = false;
  {
    const SecondaryCommandMark mark(app, kCmdConstructRaid);
    const RaidSet* initial = fromResult ? &ConstructionSet() : CurrentSet(app);
    chosen = RaidDialogRun(app, set, initial, false, !fromResult, &showPartitions);
  }
  // Released only after the dialog, which was started from this very set.
  if (fromResult) DevListRelease(ConstructionSet());
  if (!chosen) return nullptr;
  // The setting has three values and the box two, so only a cleared box is written back; a stored
  // 2 stays 2 and still selects the short view.
  if (!showPartitions) Shell().showPartitions = 0;
  if (!QueryQuit(app, app, nullptr, kCmdSelectDiskTask)) {
    DevListRelease(set);
    return nullptr;
  }
  // Fewer than two members make no composite device. ChooseAndOpenDevice sees the changed task and
  // goes on with the Select Disk dialog.
  if (set.MemberCount() <= 1) {
    DevListRelease(set);
    Main()->taskMode = kTaskSelectDisk;
    return nullptr;
  }
  return ShellDeviceOpenSet(set);
}

// A calculated configuration opened as it is: the device takes its own
// references to the members.
DeviceObject* OpenConstructionSet(MainWindow* app, bool& openPartitions) {
  if (!QueryQuit(app, app, nullptr, kCmdSelectDiskTask)) {
    DevListRelease(ConstructionSet());
    return nullptr;
  }
  RaidSet copy;
  // Copied before the release below, so the members' references do not reach zero in between.
  if (!RaidSetCopy(ConstructionSet(), copy)) return nullptr;
  DevListRelease(ConstructionSet());
  openPartitions = Shell().showPartitions != 0;
  return ShellDeviceOpenSet(copy);
}

// The RAID definition file the start-up text names.
DeviceObject* OpenRaidFile(MainWindow* app) {
  const MainState& state = *Main();
  if (!state.startupTaskText[0]) return nullptr;
  char16_t path[kDevPathUnits] = {};
  // The limit is one unit below the array's size and the array starts zeroed, which leaves a
  // terminator even for a text that is too long.
  Utf8ToWideN(state.startupTaskText, path, -1, kDevPathUnits - 1);
  RaidSet set;
  if (!LoadRaidFromFile(app, path, kRaidSection, DevSettings().devloadEditMode, set)) return nullptr;
  if (!QueryQuit(app, app, nullptr, kCmdSelectDiskTask)) {
    DevListRelease(set);
    return nullptr;
  }
  return ShellDeviceOpenSet(set);
}

// OK: the plain Select Disk dialog offers another device.
bool RetryWithAnotherDevice(MainWindow* app, DeviceChoice& selection) {
  if (MsgBoxId(app, TextPtr(kRetryText), kDlgOk | kDlgCancel | kFlagsError) != kCmdOk) return false;
  uint16_t request = 0;
  // A request other than 0 means a task was picked; only a plain device can be retried here.
  return SelectDiskDialog(app, &request, &selection.descriptor) && request == 0;
}

void TitleFor(const DeviceObject& device, char16_t (&title)[kTabTitleMax + 1]) {
  DevFormatName(&device, nullptr, title, kTabTitleMax + 1, true, false, true);
}

// The active window takes the device when it shows none, else a new tab does.
void BindDevice(MainWindow* app, DeviceObject* device) {
  char16_t title[kTabTitleMax + 1] = {};
  TitleFor(*device, title);
  MultiPanelWindow* active = DesktopActiveWindowEx(app, false);
  if (active && !active->device) {
    active->device = device;
    MultiPanelSetTitle(active, title);
    return;
  }
  MultiPanelWindowNew(device, title, -1);
}

void ShowEditor(MainWindow* app, ShellDevice& shell) {
  OpStackPush(kTraceShowEditor, true, 0);
  PhysicalSectorsCommand(app, shell.device);
  OpStackPush(kTraceShowEditor, false, 0);
}

void ShowFirst(MainWindow* app, ShellDevice& shell, bool openPartitions) {
  if (!openPartitions) {
    ShowEditor(app, shell);
    return;
  }
  if (!shell.part.partitionList) PartListCreate(shell.part);
  // The numbers cross over: setting 2 gives view mode 1 (short), setting 1 gives view mode 2
  // (full).
  shell.partitionViewMode = Shell().showPartitions == 2 ? kViewModeShort : kViewModeFull;
  if (Shell().volumePopupDialogs) ShowEditor(app, shell);
}

// A calculation view opens on its RAID calculation, continued from the
// calculation's log when it was read from one; false for other devices.
bool PostRaidCalculation(DeviceObject& device) {
  if (!IsRaidCalculationView(device)) return false;
  RaidSet& set = device.raidSet;
  // Worked out before the flag is cleared in the next step; clearing it makes the log count for
  // one start only.
  const bool fromLog = (set.flags & kRaidCalcLog) && set.path[0];
  set.flags &= ~kRaidCalcLog;
  // The range runs from byte 0 over the whole view: 2048 sectors of 512 bytes give a length of
  // 1048576.
  const int64_t bytes = int64_t(device.geometry.bytesPerSector) * device.geometry.totalSectors;
  PostOpenObjectCommand(&device, nullptr, kScanSelectRaidCalc, 0, bytes, 0, fromLog ? set.path : nullptr, 0);
  return true;
}

}  // namespace

bool OpenSelectedDevice(MainWindow* app, DeviceChoice& selection, bool& openPartitions) {
  MainState& state = *Main();
  openPartitions = Shell().showPartitions != 0;
  bool described = false;
  switch (state.taskMode) {
    case kTaskStartupDevice: described = DescribeStartupDevice(selection); break;
    case kTaskStartupImage: described = DescribeStartupImage(selection); break;
    // The path must be known and accepted by PreselectImage first; then the task becomes an
    // ordinary Select Disk run whose dialog starts on that image.
    case kTaskOpenImageOrLog:
      if (const SelectDiskState* disk = SelectDiskStatePtr(); !disk || !disk->imagePath[0]) return false;
      if (!PreselectImage(SelectDiskStatePtr()->imagePath)) return false;
      state.taskMode = kTaskSelectDisk;
      described = RunDialog(app, selection);
      break;
    case kTaskSelectDisk: described = RunDialog(app, selection); break;
    default: break;
  }
  if (!described) return false;
  // Asked last, so a cancelled dialog brings no question. On a refusal both parts of the selection
  // are released, because it stays in the app for the next run.
  if (!QueryQuit(app, app, nullptr, kCmdSelectDiskTask)) {
    DescRelease(selection.descriptor);
    DevListRelease(selection.raidSet);
    selection.descriptor = DeviceDescriptor{};
    return false;
  }
  openPartitions = Shell().showPartitions != 0;
  return true;
}

DeviceObject* ChooseAndOpenDevice(MainWindow* app, bool interactive, bool& openPartitions) {
  // A copy, because ConstructAndOpen may change the task in the main state; the check after that
  // call looks at the changed value.
  const int32_t task = Main()->taskMode;
  if (task == kTaskNoneSet) return nullptr;
  if (task == kTaskOpenRaidResult) return OpenConstructionSet(app, openPartitions);
  if (task == kTaskConstructRaid || task == kTaskEditRaidResult) {
    openPartitions = Shell().showPartitions != 0;
    if (DeviceObject* device = ConstructAndOpen(app, task == kTaskEditRaidResult)) {
      openPartitions = Shell().showPartitions != 0;
      return device;
    }
    if (Main()->taskMode != kTaskSelectDisk) return nullptr;
  }
  if (task == kTaskRaidFile) {
    openPartitions = false;
    return OpenRaidFile(app);
  }
  DeviceChoice& selection = *app->deviceSelection;
  if (!OpenSelectedDevice(app, selection, openPartitions)) return nullptr;
  if (selection.raidSet.MemberCount() > 0) return ShellDeviceOpenSet(selection.raidSet);
  // ShellDeviceOpen clears the descriptor on failure, so a further round needs the new one the
  // retry dialog fills in. The loop ends with a device, on Cancel, or after one attempt when not
  // interactive.
  for (;;) {
    if (DeviceObject* device = ShellDeviceOpen(selection.descriptor)) return device;
    if (!interactive || !RetryWithAnotherDevice(app, selection)) return nullptr;
  }
}

bool OpenRaidConfiguration(MainWindow* app, RaidSet& set, bool edit) {
  DevListRelease(ConstructionSet());
  ConstructionSet() = std::move(set);
  // The caller's set is left empty so that the members have one owner.
  set = RaidSet{};
  Main()->taskMode = edit ? kTaskEditRaidResult : kTaskOpenRaidResult;
  const bool opened = SelectDiskTask(app, true);
  // Covers the ways out that do not reach the construction set, such as a full tab bar.
  DevListRelease(ConstructionSet());
  return opened;
}

bool SelectDiskTask(MainWindow* app, bool interactive) {
  MainState* state = Main();
  if (!state) return false;
  if (app->runningCommand) app->commandDevice = nullptr;
  // Checked before any dialog: BindDevice may need a new tab, and a device opened without one
  // would have no window.
  if (!DesktopTabBarRoom(app)) return false;
  if (!app->deviceSelection) app->deviceSelection = std::make_unique<DeviceChoice>();
  // The two trace calls must pair, so no return may stand between them.
  OpStackPush(kTraceSelectTask, true, uint64_t(int64_t(state->taskMode)));
  bool openPartitions = false;
  DeviceObject* device = ChooseAndOpenDevice(app, interactive, openPartitions);
  OpStackPush(kTraceSelectTask, false, 0);
  // Reset on failure too, so the next run does not repeat this task.
  state->taskMode = kTaskNoneSet;
  // A null device finds no entry, so cancel and failure end here.
  ShellDevice* shell = ShellDeviceFind(device);
  if (!shell) return false;
  shell->seenChangeSeq = 0;
  BindDevice(app, device);
  if (PostRaidCalculation(*device)) {
    // The calculation takes the place of the partitions, which would otherwise be posted below.
    openPartitions = false;
    if (Shell().volumePopupDialogs) ShowEditor(app, *shell);
  } else {
    ShowFirst(app, *shell, openPartitions);
  }
  UpdateMenuState(app);
  DesktopSetRequest(app, true);
  if (openPartitions) AppPostCommand(kCmdPartitions);
  return true;
}

}  // namespace zova

#include "app/main_commands.h"

#include "app/full_scan_command.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "app/about_box.h"
#include "app/change_commands.h"
#include "app/change_items.h"
#include "app/close_devices.h"
#include "app/copy_commands.h"
#include "app/device_selection.h"
#include "app/dump_commands.h"
#include "app/editor_commands.h"
#include "app/full_scan_command.h"
#include "app/help.h"
#include "app/language_change.h"
#include "app/main_state.h"
#include "app/main_window.h"
#include "app/menu_state.h"
#include "app/old_search.h"
#include "app/partitions_command.h"
#include "app/select_disk.h"
#include "app/settings_file.h"
#include "app/shell_routines.h"
#include "app/volume_open.h"
#include "base/command_ids.h"
#include "device/change_questions.h"
#include "device/sector_open_request.h"
#include "editor/ui/boot_sector_view.h"
#include "recovery/recovery_front.h"
#include "scan/scan_controller.h"
#include "scan/scan_log.h"
#include "scan/scan_state.h"
#include "ui/app_commands.h"
#include "ui/events.h"
#include "ui/message_box.h"
#include "ui/multi_panel.h"
#include "ui/op_stack.h"
#include "ui/panel_window.h"
#include "ui/view_state.h"
#include "volume/cluster_map_report.h"
#include "volume/file_ref.h"
#include "volume/fs_volume.h"
#include "volume/navigator.h"
#include "volume/panel_commands.h"
#include "volume/recovery_options.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

constexpr uint32_t kTraceCommand = 0x200;
constexpr char kNotBuiltText[] = "This command is not available in this version.";
constexpr char kEditorNotBuiltText[] = "The disk editor is not available in this version.";
constexpr uint32_t kNotBuiltFlags = kDlgOk;

enum class Needs : uint8_t { kNothing, kDevice, kVolume };

using CommandFn = bool (*)(MainWindow* app, uint16_t command, uintptr_t info, DeviceObject* device);

struct CommandRow {
  uint16_t first;
  uint16_t last;
  Needs needs;
  CommandFn run;  // null: the owner is not in this build
};

void ShowNotBuilt(uint16_t command) {
  MsgBoxId(nullptr, TextPtr(command == kCmdEditor ? kEditorNotBuiltText : kNotBuiltText), kNotBuiltFlags);
}
NotBuiltFn g_notBuilt = ShowNotBuilt;

PanelWindow* ActivePanelOf(MainWindow* app) { return DesktopActivePanelEx(app, false); }

bool InActiveWindow(MainWindow* app, uintptr_t info) {
  static_assert(SamePayload<kCmdMovePanelNew, kCmdMovePanelStay>);
  PanelWindow* panel = PayloadOf<kCmdMovePanelNew>(info);
  MultiPanelWindow* window = DesktopActiveWindowEx(app, false);
  return panel && window && panel->host == window;
}

bool RunExit(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  if (device && !QueryQuit(app, app, nullptr, kCmdExit)) return true;
  if (device && !CloseDevices(app, nullptr, false, device)) return true;
  UiPostQuit(0);
  return true;
}

bool RunSelectDisk(MainWindow* app, uint16_t command, uintptr_t, DeviceObject*) {
  if (command == kCmdSelectDisk && Main()) Main()->taskMode = kTaskSelectDisk;
  SelectDiskTask(app, true);
  return true;
}

bool RunConstructRaid(MainWindow* app, uint16_t, uintptr_t, DeviceObject*) {
  if (Main()) Main()->taskMode = kTaskConstructRaid;
  SelectDiskTask(app, true);
  return true;
}

bool RunOpenImage(MainWindow* app, uint16_t, uintptr_t, DeviceObject*) {
  if (!Main() || !ChooseImageFile(app)) return true;
  Main()->taskMode = kTaskOpenImageOrLog;
  SelectDiskTask(app, true);
  return true;
}

bool RunFullScan(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  FullScanCommand(app, app, device, nullptr, -1, 0, 0, 0, nullptr);
  return true;
}

bool RunOldSearch(MainWindow* app, uint16_t command, uintptr_t, DeviceObject* device) {
  OldSearch(app, command, device, -1, -1);
  return true;
}

bool RunPrepareScanDevice(MainWindow* app, uint16_t, uintptr_t info, DeviceObject*) {
  PrepareDeviceForScan(app, app, reinterpret_cast<DeviceObject*>(info));
  return true;
}

// The embedded Full Scan window ended with a chosen result.
bool RunScanOpenResult(MainWindow* app, uint16_t command, uintptr_t info, DeviceObject*) {
  auto* device = reinterpret_cast<DeviceObject*>(info);
  if (DeviceScanState* state = device ? DeviceScanStateOf(*device) : nullptr)
    OpenScanResult(app, app, *device, *state, command == kCmdScanReopenResult);
  return true;
}

// The Full Scan window's notice that a scan of the command device finished.
bool RunScanFinished(MainWindow* app, uint16_t, uintptr_t info, DeviceObject* device) {
  if (device && reinterpret_cast<DeviceObject*>(info) == device) OfferVirtualFs(app, *device);
  return true;
}

// A volume panel's scan buttons. "Full Scan (Continue)" from other results
// goes on with the device's scan once the volume is released for it;
// "Continue" goes on with the volume's own scan; "Back (Other Results)"
// shows the device's scan again.
bool RunFullScanContinue(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  constexpr uint32_t kGoOn = kPrepareStart | kPrepareContinue;
  if (ConfirmCloseVolumeForScan(app, app, *device, CurrentVolumeObject()))
    FullScanCommand(app, app, device, nullptr, -1, 0, 0, kGoOn, nullptr);
  return true;
}

bool RunScanContinue(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  constexpr uint32_t kGoOnHere = kPrepareStart | kPrepareContinue | kPrepareNoDialog;
  FullScanCommand(app, app, device, CurrentVolumeObject(), -1, 0, 0, kGoOnHere, nullptr);
  return true;
}

bool RunOtherResults(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  FullScanCommand(app, app, device, nullptr, -1, 0, 0, kPrepareContinue, nullptr);
  return true;
}

// Pause and Save Scan: the volume's own scan saves from the panel; else
// the command goes to the Full Scan panels of the device's active window.
bool RunScanPanelCommand(MainWindow* app, uint16_t command, uintptr_t, DeviceObject* device) {
  const FsVolume* volume = CurrentVolumeObject();
  DeviceScanState* state = DeviceScanStateOf(*device);
  if (command == kCmdSaveScan && volume && volume->device == device && state && state->currentVolumeList == volume) {
    SaveScanLogDialog(app, *state, false, true);
    return true;
  }
  MultiPanelWindow* window = DesktopActiveWindowEx(app, false);
  if (window && window->device == device) MultiPanelCommandKind(window, device, kPanelKindFullScan, command, 0);
  return true;
}

bool RunOpenScanObject(MainWindow* app, uint16_t, uintptr_t, DeviceObject*) {
  OpenObjectCommandRun([app](const OpenObjectRequest& r) {
    // A scan for a volume that closed meanwhile has no one to show it.
    if (r.volume && r.volume != CurrentVolumeObject()) return false;
    return FullScanCommand(app, app, r.device, r.volume, r.start, r.start + r.length, r.moduleMask,
                           uint32_t(r.value), r.hasName ? r.name.c_str() : nullptr);
  });
  return true;
}

bool RunPartitions(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  PartitionsCommand(app, device);
  return true;
}

bool RunPartitionAction(MainWindow* app, uint16_t, uintptr_t info, DeviceObject*) {
  PartitionActionPosted(app, PayloadOf<kCmdPartitionAction>(info));
  return true;
}

bool RunUndoRedo(MainWindow* app, uint16_t command, uintptr_t, DeviceObject* device) {
  UndoRedoCommand(app, device, command == kCmdRedoChanges);
  return true;
}

bool RunFindFunction(MainWindow* app, uint16_t, uintptr_t, DeviceObject*) {
  FindFunctionCommand(app);
  return true;
}

bool RunSaveWindowLayout(MainWindow* app, uint16_t, uintptr_t, DeviceObject*) {
  SaveWindowLayout(app);
  return true;
}

bool RunToggleExpertMode(MainWindow* app, uint16_t, uintptr_t, DeviceObject*) {
  ToggleExpertMode(app);
  return true;
}

// "Editor" and "&Physical Sectors...": the device's sectors at the current
// editor position.
bool RunPhysicalSectors(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  PhysicalSectorsCommand(app, device);
  return true;
}

bool RunPartitionsTable(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  PartitionsTableCommand(app, device);
  return true;
}

bool RunBootSector(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  BootSectorCommand(app, device);
  return true;
}

bool RunSearch(MainWindow* app, uint16_t command, uintptr_t, DeviceObject* device) {
  SearchCommand(app, command, device);
  return true;
}

bool RunGotoVolumePlace(MainWindow* app, uint16_t command, uintptr_t, DeviceObject*) {
  if (command == kCmdVolumeCluster)
    GotoClusterCommand(app);
  else
    GotoSectorCommand(app);
  return true;
}

bool RunShowClusterMap(MainWindow* app, uint16_t command, uintptr_t, DeviceObject*) {
  if (Views().IdleAllowed()) ClusterMapCommand(app, command == kCmdUpdateClusterMap);
  return true;
}

bool RunEditorStep(MainWindow* app, uint16_t command, uintptr_t, DeviceObject*) {
  EditorStepCommand(app, command == kCmdStepByLastMove, command == kCmdNextObject);
  return true;
}

bool RunOpenVolumeAtBoot(MainWindow* app, uint16_t, uintptr_t info, DeviceObject*) {
  if (const BootOpenRequest* request = PayloadOf<kCmdOpenVolumeAtBoot>(info)) OpenVolumeAtBootRecord(app, *request);
  return true;
}

bool RunOpenSectors(MainWindow* app, uint16_t, uintptr_t info, DeviceObject*) {
  if (const SectorOpenRequest* request = PayloadOf<kCmdOpenSectors>(info)) OpenSectorRequest(app, *request);
  return true;
}

// A view's followed link or opened object, the record the view's window filled.
bool RunOpenEditorObject(MainWindow* app, uint16_t command, uintptr_t info, DeviceObject*) {
  static_assert(SamePayload<kCmdOpenObject, kCmdOpenLinkedObject, kCmdOpenPanelObject>);
  if (FileRef* target = PayloadOf<kCmdOpenObject>(info)) OpenEditorRequest(app, *target, command == kCmdOpenLinkedObject);
  return true;
}

// The volume's navigation (Boot Sector Copy to File Record): its reader opens the object into
// the editor request, which the editor then shows.
bool RunReaderNavigation(MainWindow* app, uint16_t command, uintptr_t, DeviceObject*) {
  CurrentVolume& current = TheCurrentVolume();
  if (!current.reader) return true;
  FsNavigator& navigator = current.reader->Navigator();
  navigator.editorFile = &current.editorRequest;
  navigator.FsReaderCommand(app, ReaderCommand::Plain(command));
  return RunOpenEditorObject(app, kCmdOpenObject, PayloadInfo<kCmdOpenObject>(&current.editorRequest), nullptr);
}

bool RunPartitionsWindow(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  PartitionsWindowCommand(app, device);
  return true;
}

// Enter on a field without a link starts the RAID calculation of a
// composite device; RAID sets are not built, so nothing happens.
bool RunRaidCalculationCheck(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  RaidCalculationCheck(app, device);
  return true;
}

bool RunLanguage(MainWindow* app, uint16_t, uintptr_t, DeviceObject*) {
  ChangeLanguage(app, true);
  return true;
}

// The menu's About and the help window's About button: one box.
bool RunAbout(MainWindow* app, uint16_t command, uintptr_t, DeviceObject*) {
  ShowAboutBox(command == kCmdAboutZova ? static_cast<View*>(app) : nullptr);
  return true;
}

bool RunHelp(MainWindow* app, uint16_t command, uintptr_t info, DeviceObject*) {
  ShowHelp(command == kCmdHelpKey && info ? uint16_t(info) : app->runningCommand);
  return true;
}

bool RunMoveToNewTab(MainWindow* app, uint16_t, uintptr_t, DeviceObject*) {
  if (PanelWindow* panel = ActivePanelOf(app)) DesktopMovePanelToNewTab(app, panel, true);
  return true;
}

bool RunLayoutPreset(MainWindow* app, uint16_t command, uintptr_t, DeviceObject*) {
  MultiPanelWindow* window = DesktopActiveWindowEx(app, false);
  LayoutSetPreset(window && window->layout ? window->layout : &MainLayoutRecord(), command - kCmdMoveToNewTab);
  app->deferredWork |= kDeferMenu;
  return true;
}

bool RunCloseWindow(MainWindow* app, uint16_t, uintptr_t info, DeviceObject*) {
  MultiPanelWindow* window = DesktopActiveWindowEx(app, false);
  if (!window || (info && PayloadOf<kCmdRequestClose>(info) != window)) return true;
  CloseWindowCommand(app, window);
  return true;
}

bool RunMovePanel(MainWindow* app, uint16_t command, uintptr_t info, DeviceObject*) {
  if (InActiveWindow(app, info))
    DesktopMovePanelToNewTab(app, PayloadOf<kCmdMovePanelNew>(info), command == kCmdMovePanelNew);
  return true;
}

bool RunDeviceParams(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  DeviceParamsCommand(app, device);
  return true;
}

bool RunApplyChanges(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  ApplyChangesCommand(app, device);
  return true;
}

bool RunLoadDump(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  LoadDumpCommand(app, device);
  return true;
}

// Dump Changes to File, then the two dumps to a virtual RAID: the fixed
// cache, and the modification with the unconfirmed edits.
bool RunDumpChanges(MainWindow* app, uint16_t command, uintptr_t, DeviceObject* device) {
  if (command == kCmdDumpChanges)
    DumpChangesCommand(app, device);
  else
    DumpToVirtualRaidCommand(app, device, command == kCmdDumpModification);
  return true;
}

bool RunResetChanges(MainWindow* app, uint16_t, uintptr_t, DeviceObject* device) {
  ResetChangesCommand(app, device);
  return true;
}

bool RunIoLog(MainWindow* app, uint16_t command, uintptr_t, DeviceObject* device) {
  IoLogCommand(app, device, command);
  return true;
}

bool RunReopenVolumeParams(MainWindow* app, uint16_t, uintptr_t, DeviceObject*) {
  ReopenVolumeParams(app, app);
  return true;
}

bool RunReadOnly(MainWindow* app, uint16_t, uintptr_t, DeviceObject*) {
  if (ToggleGlobalReadOnly()) {
    SaveSettings(app);
    UpdateMenuState(app);
  }
  return true;
}

// The current volume's commands; one it does not take is not in this build.
// One it takes but that came to nothing (cancelled, aborted, refused) has
// said so itself. An assembly that ran shows the volume in its panels.
bool RunVolumeCommand(MainWindow* app, uint16_t command, uintptr_t, DeviceObject*) {
  constexpr uint16_t kFirstAssembly = kCmdUpdateResultsNeeded, kLastAssembly = kCmdScanSettings;
  FsVolume* volume = CurrentVolumeObject();
  if (!volume) return true;
  if (VolumeRunCommand(*volume, app, command)) {
    // An assembly closed the volume's views before it rebuilt the tree.
    const bool assembly = command == kCmdAllFound || (command >= kFirstAssembly && command <= kLastAssembly);
    if (assembly) ShowVolumePanels(app, app, true);
  } else if (!volume->VolumePanelCommand(app, false, command, nullptr, nullptr)) {
    g_notBuilt(command);
  }
  return true;
}

// Directory Tree, File Panel and Search Panel close the active panel of
// their kind; otherwise the volume shows it.
bool RunVolumePanelCommand(MainWindow* app, uint16_t command, uintptr_t info, DeviceObject* device) {
  if (PanelWindow* panel = ActivePanelOf(app); panel && panel->windowKind == command) {
    ClosePanel(app, panel);
    return true;
  }
  return RunVolumeCommand(app, command, info, device);
}

// A panel's request to close, posted with the panel.
bool RunClosePanel(MainWindow* app, uint16_t, uintptr_t info, DeviceObject*) {
  ClosePanel(app, PayloadOf<kCmdClosePanel>(info));
  return true;
}

// Build Cluster Map (its argument: the command to run on the new map) and
// the Cluster Map Report of the current volume.
bool RunClusterMapCommand(MainWindow* app, uint16_t command, uintptr_t info, DeviceObject*) {
  FsVolume* volume = CurrentVolumeObject();
  if (!volume || !Views().IdleAllowed()) return true;
  if (command == kCmdClusterMapReport)
    FsViewClusterListReport(*volume, app);
  else
    volume->VolumeBuildClusterMap(app, uint16_t(info));
  return true;
}

// The Recover command on the request the volume posted; the command owns
// the request.
bool RunRecoverFiles(MainWindow*, uint16_t, uintptr_t info, DeviceObject*) {
  std::unique_ptr<RecoveryOptions> request(PayloadOf<kCmdRecoverFiles>(info));
  if (request) RecoverFilesCommand(*request);
  return true;
}

bool RunReturnToPrevious(MainWindow* app, uint16_t, uintptr_t, DeviceObject*) {
  if (app->Desktop::ReturnToPreviousWindow()) return true;
  if (PanelWindow* panel = ActivePanelOf(app); panel && panel->GoBack()) return true;
  DesktopReturnToPrevious(app);
  return true;
}

// Every command of the main window, sorted by id.
constexpr CommandRow kCommandTable[] = {
    {kCmdExit, kCmdExit, Needs::kNothing, RunExit},
    {kCmdHelpKey, kCmdHelpContents, Needs::kNothing, RunHelp},
    {kCmdMoveToNewTab, kCmdMoveToNewTab, Needs::kNothing, RunMoveToNewTab},
    {kCmdLayoutFirst, kCmdLayoutLast, Needs::kNothing, RunLayoutPreset},
    {kCmdRequestClose, kCmdRequestClose, Needs::kNothing, RunCloseWindow},
    {kCmdClosePanel, kCmdClosePanel, Needs::kNothing, RunClosePanel},
    {kCmdMovePanelNew, kCmdMovePanelStay, Needs::kNothing, RunMovePanel},
    {kCmdSelectDisk, kCmdSelectDisk, Needs::kNothing, RunSelectDisk},
    {kCmdOpenImage, kCmdOpenImage, Needs::kNothing, RunOpenImage},
    {kCmdSelectDiskTask, kCmdSelectDiskTask, Needs::kNothing, RunSelectDisk},
    {kCmdConstructRaid, kCmdConstructRaid, Needs::kNothing, RunConstructRaid},
    {kCmdPartitions, kCmdPartitions, Needs::kDevice, RunPartitions},
    {kCmdPartitionAction, kCmdPartitionAction, Needs::kNothing, RunPartitionAction},
    {kCmdDeviceParams, kCmdDeviceParams, Needs::kDevice, RunDeviceParams},
    {kCmdGlobalReadOnly, kCmdGlobalReadOnly, Needs::kNothing, RunReadOnly},
    {kCmdApplyChanges, kCmdApplyChanges, Needs::kDevice, RunApplyChanges},
    {kCmdLoadDump, kCmdLoadDump, Needs::kDevice, RunLoadDump},
    {kCmdUndoChanges, kCmdRedoChanges, Needs::kDevice, RunUndoRedo},
    {kCmdResetChanges, kCmdResetChanges, Needs::kDevice, RunResetChanges},
    {kCmdDumpChanges, kCmdDumpModification, Needs::kDevice, RunDumpChanges},
    {kCmdIoLog, kCmdIoLogVariant2, Needs::kNothing, RunIoLog},
    {kCmdFindFunction, kCmdFindFunction, Needs::kNothing, RunFindFunction},
    {kCmdOldNtfsSearch, kCmdOldFatSearch, Needs::kNothing, RunOldSearch},
    {kCmdFullScanDevice, kCmdFullScanDevice, Needs::kDevice, RunFullScan},
    {kCmdRecover, kCmdRecover, Needs::kVolume, RunVolumeCommand},
    {kCmdBuildClusterMap, kCmdBuildClusterMap, Needs::kVolume, RunClusterMapCommand},
    {kCmdUpdateClusterMap, kCmdUpdateClusterMap, Needs::kVolume, RunShowClusterMap},
    {kCmdClusterMapReport, kCmdClusterMapReport, Needs::kVolume, RunClusterMapCommand},
    {kCmdAssembleVfs, kCmdAssembleVfs, Needs::kVolume, nullptr},
    {kCmdAllFound, kCmdAllFound, Needs::kVolume, RunVolumeCommand},
    {kCmdFilterRawResults, kCmdFilterRawResults, Needs::kVolume, RunVolumeCommand},
    {kCmdReopenVolumeParams, kCmdReopenVolumeParams, Needs::kVolume, RunReopenVolumeParams},
    {kCmdSearchString, kCmdSearchSpecialAgain, Needs::kNothing, RunSearch},
    {kCmdCopySectors, kCmdCopySectors, Needs::kNothing, RunCopySectors},
    {kCmdFillSectors, kCmdFillSectors, Needs::kDevice, RunFillSectors},
    {kCmdCopyPreset, kCmdCopyFromSelectDisk, Needs::kNothing, RunCopySectors},
    {kCmdNtfsCopyFileIn, kCmdNtfsRemove, Needs::kVolume, RunVolumeCommand},
    {kCmdDirectoryTree, kCmdFilePanel, Needs::kVolume, RunVolumePanelCommand},
    {kCmdEditor, kCmdEditor, Needs::kDevice, RunPhysicalSectors},
    {kCmdSaveWindowLayout, kCmdSaveWindowLayout, Needs::kNothing, RunSaveWindowLayout},
    {kCmdPhysicalSectors, kCmdPhysicalSectors, Needs::kDevice, RunPhysicalSectors},
    {kCmdPartitionsTable, kCmdPartitionsTable, Needs::kDevice, RunPartitionsTable},
    {kCmdBootSector, kCmdBootSector, Needs::kDevice, RunBootSector},
    {kCmdBootCopy, kCmdSecondTable, Needs::kVolume, RunReaderNavigation},
    {kCmdFileRecord, kCmdFileRecord, Needs::kVolume, RunReaderNavigation},
    {kCmdVolumeCluster, kCmdVolumeSector, Needs::kVolume, RunGotoVolumePlace},
    {kCmdClusterMap, kCmdClusterMap, Needs::kVolume, RunShowClusterMap},
    {kCmdPreviousObject, kCmdNextObject, Needs::kNothing, RunEditorStep},
    {kCmdAboutZova, kCmdAboutZova, Needs::kNothing, RunAbout},
    {kCmdAboutBox, kCmdAboutBox, Needs::kNothing, RunAbout},
    {kCmdLanguage, kCmdLanguage, Needs::kNothing, RunLanguage},
    {kCmdDebugFeatures, kCmdDebugFeatures, Needs::kNothing, RunToggleExpertMode},
    {kCmdOpenPanelObject, kCmdOpenPanelObject, Needs::kNothing, RunOpenEditorObject},
    {kCmdOpenObject, kCmdOpenLinkedObject, Needs::kNothing, RunOpenEditorObject},
    {kCmdStepByLastMove, kCmdStepByLastMove, Needs::kNothing, RunEditorStep},
    {kCmdBackToSelectDisk, kCmdBackToSelectDisk, Needs::kNothing, nullptr},
    {kCmdBackToRaidConstruction, kCmdBackToRaidConstruction, Needs::kDevice, RunPartitionsWindow},
    {kCmdPrepareScanDevice, kCmdPrepareScanDevice, Needs::kNothing, RunPrepareScanDevice},
    {kCmdScanReopenResult, kCmdScanOpenResult, Needs::kNothing, RunScanOpenResult},
    {kCmdFullScanContinue, kCmdFullScanContinue, Needs::kDevice, RunFullScanContinue},
    {kCmdOpenScanObject, kCmdOpenScanObject, Needs::kNothing, RunOpenScanObject},
    {kCmdFullScan, kCmdFullScan, Needs::kVolume, RunVolumeCommand},
    {kCmdScanPause, kCmdScanPause, Needs::kDevice, RunScanPanelCommand},
    {kCmdScanContinue, kCmdScanContinue, Needs::kDevice, RunScanContinue},
    {kCmdSaveScan, kCmdSaveScan, Needs::kDevice, RunScanPanelCommand},
    {kCmdScanFinished, kCmdScanFinished, Needs::kNothing, RunScanFinished},
    {kCmdFullScanResults, kCmdFullScanResults, Needs::kDevice, RunOtherResults},
    {kCmdRaidCalculation, kCmdRaidCalculation, Needs::kNothing, RunRaidCalculationCheck},
    {kCmdUpdateResultsNeeded, kCmdScanSettings, Needs::kVolume, RunVolumeCommand},
    {kCmdOpenVolumeOfType, kCmdOpenVolumeOfType, Needs::kNothing, nullptr},
    {kCmdEnterOnField, kCmdEnterOnField, Needs::kNothing, RunRaidCalculationCheck},
    {kCmdOpenVolumeAtBoot, kCmdOpenVolumeAtBoot, Needs::kDevice, RunOpenVolumeAtBoot},
    {kCmdOpenVolumeAtTemplate, kCmdOpenVolumeAtTemplate, Needs::kDevice, nullptr},
    {kCmdOpenSectors, kCmdOpenSectors, Needs::kNothing, RunOpenSectors},
    {kCmdRecoverFiles, kCmdRecoverFiles, Needs::kNothing, RunRecoverFiles},
    {kCmdSearchInFolders, kCmdSearchInFolders, Needs::kVolume, RunVolumePanelCommand},
    {kCmdReturnToPrevious, kCmdReturnToPrevious, Needs::kNothing, RunReturnToPrevious},
};

const CommandRow* FindRow(uint16_t command) {
  const auto* row = std::lower_bound(std::begin(kCommandTable), std::end(kCommandTable), command,
                                     [](const CommandRow& r, uint16_t id) { return r.last < id; });
  return row != std::end(kCommandTable) && row->first <= command ? row : nullptr;
}

bool IsOneOf(uint16_t command, std::initializer_list<uint16_t> ids) {
  return std::find(ids.begin(), ids.end(), command) != ids.end();
}

bool OfferedToPanelFirst(uint16_t command) {
  return !IsDeviceSelectionCommand(command) &&
         !IsOneOf(command, {kCmdExit, kCmdRequestClose, kCmdClosePanel, kCmdBackToSelectDisk, kCmdOpenPanelObject,
                            kCmdOpenObject, kCmdOpenLinkedObject, kCmdOpenVolumeAtBoot, kCmdOpenSectors,
                            kCmdReturnToPrevious});
}

bool NeedsMet(Needs needs, DeviceObject* device) {
  switch (needs) {
    case Needs::kDevice: return device != nullptr;
    case Needs::kVolume: return CurrentVolumeObject() != nullptr;
    default: return true;
  }
}

// False when the table declines the command.
bool Dispatch(MainWindow* app, uint16_t command, uintptr_t info, DeviceObject* device) {
  const CommandRow* row = FindRow(command);
  if (!row || !NeedsMet(row->needs, device)) return false;
  if (!row->run) {
    g_notBuilt(command);
    return true;
  }
  return row->run(app, command, info, device);
}

void RunImmediate(MainWindow* app, uint16_t command, uintptr_t info) {
  DeviceObject* device = nullptr;
  const bool topLevel = !app->runningCommand && ViewIsEnabledChain(app) &&
                        CommandBeginEnd(app, command, 0, true, &device);
  if (!topLevel) OpStackPush(kTraceCommand, true, command);
  Dispatch(app, command, info, device);
  if (topLevel)
    CommandBeginEnd(app, command, 0, false, &device);
  else
    OpStackPush(kTraceCommand, false, 0);
}

bool BoundElsewhere(MainWindow* app, DeviceObject* device) {
  PanelWindow* panel = ActivePanelOf(app);
  return panel && panel->host && panel->host->device != device;
}

bool Begin(MainWindow* app, uint16_t command, uintptr_t info, DeviceObject** device) {
  if (app->runningCommand) return false;
  DeviceObject* commandDevice = IsDeviceSelectionCommand(command) ? nullptr : CurrentDevice(app);
  if (!IsDeviceSelectionCommand(command) && BoundElsewhere(app, commandDevice)) return false;
  if (!ViewIsEnabledChain(app)) return false;
  if (IsDeferrableCommand(command) && !DesktopIdleOrDefer(app, app, command, info)) return false;
  if (!DesktopCanSwitch(app, nullptr)) return false;
  if ((app->busyFlags & kBusyMainWindow) && !(IsDeferrableCommand(command) && app->runningDeferred)) return false;
  if (PanelWindow* panel = ActivePanelOf(app)) ViewSendCommand(panel, kCmdCommandBegins, 0);
  app->runningCommand = command;
  app->commandDevice = commandDevice;
  *device = commandDevice;
  return true;
}

bool End(MainWindow* app, uint16_t command) {
  if (app->runningCommand != command) return false;
  app->runningCommand = 0;
  if (PanelWindow* panel = ActivePanelOf(app); panel && ViewIsEnabledChain(app))
    ViewSendCommand(panel, kCmdCommandEnded, 1);
  DesktopSetRequest(app, false);
  return true;
}

}  // namespace

void SetNotBuiltHandler(NotBuiltFn handler) { g_notBuilt = handler ? handler : ShowNotBuilt; }

bool IsImmediateCommand(uint16_t command) {
  return IsOneOf(command, {kCmdHelpKey, kCmdAboutBox, kCmdPrepareScanDevice});
}

bool IsDeviceSelectionCommand(uint16_t command) { return command >= kCmdSelectDisk && command <= kCmdConstructRaid; }

bool IsDeferrableCommand(uint16_t command) {
  return IsOneOf(command, {kCmdPartitions, kCmdRecover, kCmdFullScanContinue, kCmdFullScan, kCmdScanPause,
                           kCmdScanContinue, kCmdSaveScan, kCmdFullScanResults, kCmdUpdateResultsNeeded,
                           kCmdUpdateResults, kCmdQuickVolumeScan, kCmdScanSettings, kCmdSearchInFolders});
}

bool CommandHasRow(uint16_t command) { return FindRow(command) != nullptr; }

DeviceObject* CurrentDevice(MainWindow* app) {
  if (app->runningCommand && app->commandDevice) return app->commandDevice;
  MultiPanelWindow* window = DesktopActiveWindowEx(app, false);
  return window ? window->device : nullptr;
}

bool CommandBeginEnd(MainWindow* app, uint16_t command, uint16_t secondary, bool begin, DeviceObject** device,
                     uintptr_t info) {
  *device = nullptr;
  if (IsAppMessageCode(command)) return false;
  if (begin ? !Begin(app, command, info, device) : !End(app, command)) return false;
  if (secondary) {
    if (begin && !app->secondaryCommand) app->secondaryCommand = secondary;
    if (!begin && app->secondaryCommand == secondary) app->secondaryCommand = 0;
  }
  OpStackPush(kTraceCommand, begin, command);
  return true;
}

void ReportNotBuilt(uint16_t command) { g_notBuilt(command); }

intptr_t MainCommandHandler(MainWindow* app, uint16_t command, uintptr_t info) {
  intptr_t result = 0;
  if (command && IsAppMessageCode(command)) {
    result = AppMessageHandler(app, command, info);
    command = 0;
  }
  if (command) ++app->commandCounter;
  if (command && IsImmediateCommand(command)) {
    RunImmediate(app, command, info);
    return 1;
  }
  if (command && !ViewIsEnabledChain(app)) command = 0;
  DeviceObject* device = nullptr;
  uint16_t begun = 0;
  if (command) {
    if (CommandBeginEnd(app, command, 0, true, &device, info))
      begun = command;
    else
      command = 0;
  }
  PanelWindow* panel = command ? ActivePanelOf(app) : nullptr;
  if (panel && OfferedToPanelFirst(command)) {
    const uintptr_t answer = WindowSendCommandSelf(panel, &command, info);
    if (!command) result = answer ? intptr_t(answer) : 1;
  }
  if (command && !Dispatch(app, command, info, device)) command = 0;
  if (command) result = 1;
  if (begun) CommandBeginEnd(app, begun, 0, false, &device);
  return result;
}

}  // namespace zova

/*
 * Drives a run of the program from the first allocation to the exit code. MainProgram loads the
 * settings, brings up the device layer and the screen, and calls StartApplication, which installs
 * the services, settles the language through StartupSelection and creates the main window. The
 * main loop runs only when that window exists; Shutdown then follows, also after a failed start.
 * Problems found before the window is up are kept and shown afterwards. Progress marks on the
 * operation stack record how far each part came.
 */
#include "app/startup.h"

#include <exception>

#include "app/app_paths.h"
#include "app/crash_report.h"
#include "app/device_choice.h"
#include "app/device_services.h"
#include "app/editor_commands.h"
#include "app/file_systems.h"
#include "app/full_scan_command.h"
#include "app/language.h"
#include "app/language_dialog.h"
#include "app/language_select.h"
#include "app/main_menu.h"
#include "app/main_state.h"
#include "app/main_window.h"
#include "app/old_search.h"
#include "app/raid_ranges.h"
#include "app/recovery_hooks.h"
#include "app/settings_file.h"
#include "app/settings_load.h"
#include "app/volume_services.h"
#include "base/codepage.h"
#include "base/codepage_tables.h"
#include "base/console.h"
#include "base/default_dir.h"
#include "base/msgtext.h"
#include "base/video.h"
#include "device/layer.h"
#include "editor/template_files.h"
#include "editor/ui/editor_ui.h"
#include "partition/fs_module.h"
#include "partition/saved_partitioning.h"
#include "raid/change_dump.h"
#include "raid/layer.h"
#include "raid/ui/construct_dialog.h"
#include "raid/ui/raid_ui.h"
#include "recovery/ui/recovery_ui.h"
#include "scan/raw/ui/file_types_dialog.h"
#include "scan/scan_results_bridge.h"
#include "scan/ui/fs_fragments_dialog.h"
#include "scan/ui/raid_calc_dialog.h"
#include "scan/ui/scan_ui.h"
#include "ui/app_commands.h"
#include "ui/message_box.h"
#include "ui/op_stack.h"
#include "ui/screen_view.h"
#include "volume/fs_descriptor.h"
#include "volume/ui/open_mode_dialog.h"

namespace zova {
namespace {

// Progress marks of StartupSelection. They rise in the order the function can reach them, so a new
// step needs a value between its neighbours.
constexpr uint32_t kSelectionSettings = 0x20;
constexpr uint32_t kSelectionBuiltin = 0x28;
constexpr uint32_t kSelectionSave = 0x98;
constexpr uint32_t kSelectionScan = 0x100;
constexpr uint32_t kSelectionPreselect = 0x200;
constexpr uint32_t kSelectionDialog = 0x220;
constexpr uint32_t kSelectionDialogRun = 0x230;
constexpr uint32_t kSelectionCancelled = 0x240;
constexpr uint32_t kSelectionAccepted = 0x400;
constexpr uint32_t kSelectionWrite = 0x480;
constexpr uint32_t kSelectionDone = 0x500;
constexpr char kFsFailureText[] = "FS Support Failure %h";
constexpr uint32_t kDlgKindError = 0x2;
constexpr uint32_t kNoticeFlags = kDlgOk | kDlgKindError;

// Null whenever there is no usable main window; each place that destroys it also clears it, so
// Shutdown cannot destroy it a second time.
MainWindow* g_mainWindow = nullptr;

void SetStage(uint32_t stage) { OpStackSetProgress(stage, 0); }

// An empty setting or a path that does not expand leaves the index as it was. A negative index
// counts as no configured language further on.
void LoadConfiguredLanguage(MainState& state) {
  if (!state.languageFile[0]) return;
  char16_t path[kAppPathUnits + 1];
  if (ExpandAppPath(TextPtr(state.languageFile), path, kAppPathUnits) <= 0) return;
  state.configuredLanguageIndex = LoadLanguageFile(path, true);
}

void ScanConfiguredLanguageFiles(const MainState& state) {
  if (!state.languageFolderPattern[0]) return;
  char16_t pattern[kAppPathUnits + 1];
  if (ExpandAppPath(TextPtr(state.languageFolderPattern), pattern, kAppPathUnits) > 0) ScanLanguageFiles(pattern);
}

// The start-up's problems wait until the main window is up.
void ShowStartupNotices(FsTypeCode failure) {
  if (failure) {
    ArgRecord args;
    args.u32(uint32_t(failure));
    MsgBoxIdFmt(g_mainWindow, TextPtr(kFsFailureText), args, kNoticeFlags);
  }
  if (const char16_t* notice = SettingsNotice(); notice && notice[0])
    MsgBoxId(g_mainWindow, TextPtr(notice), kNoticeFlags | kDlgMessageWide);
}

Menu* EditorMenuTree() { return GetMenuTree(kMenuKindEditor); }

bool CreateTheMainWindow() {
  g_mainWindow = CreateMainWindow(0);
  if (g_mainWindow) DesktopStartApp(g_mainWindow);
  // The window counts as created only if the desktop accepted it as the application object;
  // otherwise it is destroyed and the start fails.
  if (g_mainWindow && AppObject() != g_mainWindow) {
    ViewDestroy(g_mainWindow);
    g_mainWindow = nullptr;
  }
  return g_mainWindow != nullptr;
}

// At start: the configured language when it applies, else the built-in one
// with the configured screen font back. True when the configured one applied.
bool ApplyConfiguredLanguage(MainState& state) {
  SetStage(kSelectionSettings);
  const int configured = state.configuredLanguageIndex;
  // Set before the language is applied and taken back below if applying fails.
  state.languageChosen = configured >= 0;
  if (configured >= 0 && ApplyLanguage(configured, false)) return true;
  SetStage(kSelectionBuiltin);
  ApplyLanguage(0, false);
  if (configured >= 0) {
    state.languageChosen = 0;
    // The failed language may have brought its own screen font, so the configured one is put back
    // and the screen redrawn; otherwise the font was never changed.
    if (state.screenFontFromLanguage) {
      ApplyScreenFont(false);
      ScreenRefreshAll();
    }
  }
  return false;
}

// Only a first start with several languages and none configured suggests one.
int32_t PreselectedLanguage(const MainState& state, bool atStart) {
  // -1 means no suggestion. The dialog opened later than the start, a single language or a
  // configured one all give it.
  if (!atStart || LanguageCount() <= 1 || state.configuredLanguageIndex >= 0) return -1;
  return LanguageForSystemCodePage(OemCodepage);
}

// The partitions dialog's change sets dumped to a virtual RAID.
bool DumpPartitioningToRaid(DeviceObject& device, TextArg title, int32_t maxSet, int32_t minSet, bool unconfirmed) {
  ChangeDumpRequest request;
  request.title = title;
  request.maxSet = maxSet;
  request.minSet = minSet;
  request.includeUnconfirmed = unconfirmed;
  return DumpToVirtualRaid(device, request);
}

}  // namespace

// Compares the parameter size each file system states with that of the module registered for its
// type. Types without a module are skipped, 0 means that all sizes agree, and with several
// mismatches the last one is returned.
FsTypeCode FsModuleSizeFailure() {
  FsTypeCode failure = 0;
  for (const FsDescriptor* d : FileSystems())
    if (const PartFsModule* module = FsModuleByType(d->facts->type);
        module && module->paramsSize != d->facts->paramsSize)
      failure = d->facts->type;
  return failure;
}

bool StartupSelection(View* owner, bool atStart) {
  MainState* state = Main();
  if (!state) return false;
  // The push with true is matched by one with false before every return below; a new way out needs
  // its own.
  OpStackPush(kTraceSelection, true, 0);
  // A configured language that applies ends the selection here without a dialog. A call that is
  // not at start skips this and goes on to the dialog.
  if (atStart && ApplyConfiguredLanguage(*state)) {
    SetStage(kSelectionSave);
    SaveSettings(owner);
    OpStackPush(kTraceSelection, false, 0);
    return true;
  }
  SetStage(kSelectionScan);
  ScanConfiguredLanguageFiles(*state);
  ResolveCodePages();
  // Needs the scan above, since the number of languages decides whether one is suggested, and the
  // code pages, since the suggestion goes by the OEM one.
  const int32_t preselected = PreselectedLanguage(*state, atStart);
  SetStage(kSelectionPreselect);
  SetStage(kSelectionDialog);
  SetStage(kSelectionDialogRun);
  // Declining saves nothing, and at start the false result ends the program before a main window
  // exists.
  if (!FirstStartDialog(owner, atStart, preselected, nullptr)) {
    SetStage(kSelectionCancelled);
    OpStackPush(kTraceSelection, false, 0);
    return false;
  }
  // Both flags are set before the settings are saved, so the save already sees the choice.
  state->languageChosen = 1;
  state->languageSettingsChanged = 1;
  SetStage(kSelectionAccepted);
  SetStage(kSelectionWrite);
  SaveSettings(owner);
  SetStage(kSelectionDone);
  OpStackPush(kTraceSelection, false, 0);
  return true;
}

// Order matters: the built-in language is loaded before the configured one, because the fallback
// applies index 0, and the selection comes after both since it reads the configured index. False
// means a missing main state, a declined selection or no main window.
bool StartApplication() {
  MainState* state = Main();
  if (!state) return false;
  CodepageTablesRebuild();
  LoadBuiltinLanguage();
  SetMessageTextCallback(LookupMsgText);
  SetLanguageMessageHook(LanguageMessageBox);
  SetDefaultDirHooks({DefaultDirPath, SetDefaultDir});
  StartDeviceServices();
  InstallEditorUi(EditorMenuTree);
  InstallEditorSectorOwners();
  SetTemplatePathExpander(
      [](const char* path, char16_t* out, int maximum) { return ExpandAppPath(TextPtr(path), out, maximum); });
  StartVolumeServices();
  InstallRecoveryUi();
  InstallRecoveryAppHooks();
  InstallScanUi();
  SetFsFragmentsDialogRunner(ShowVolumeFragmentsDialog);
  InstallShellScanUi();
  InstallRawSignatureUi();
  InstallDeviceScanResults();
  LoadConfiguredLanguage(*state);
  InstallFileSystems();
  ScanModuleMakersInstall(ScanModuleMakerTable());
  // Only kept here; a mismatch does not stop the start and is reported once there is a window to
  // own the message.
  const FsTypeCode failure = FsModuleSizeFailure();
  if (!StartupSelection(nullptr, true)) return false;
  if (!CreateTheMainWindow()) return false;
  ShowStartupNotices(failure);
  return true;
}

// Does nothing without a main state. The settings are saved first, while the window and the state
// still exist.
void Shutdown() {
  if (!Main()) return;
  SaveSettingsOnExit();
  if (g_mainWindow) {
    ViewDestroy(g_mainWindow);
    g_mainWindow = nullptr;
  }
  OldSearchWindowsDone();
  // Main state fields are gone from here on, so a teardown step that reads them belongs above this
  // line.
  FreeMainState();
  RemoveEditorUi();
  StopVolumeServices();
  StopDeviceServices();
  RemoveRecoveryUi();
  RemoveRecoveryAppHooks();
  SetDefaultDirHooks({});
  AppSetCrashHook(nullptr);
  ScreenViewDone();
  ConsoleShutdown();
  ScreenDone();
  // Comes last, after the device and volume services that were started on top of the layer.
  DevLayerDone();
}

int MainProgram(const std::function<void()>& afterStart) {
  if (!AllocMainState()) return 0;
  // The keys have to be registered before the file is loaded, as their callbacks take in the
  // entries.
  RegisterAllSettings();
  LoadSettings();
  CodepageDefaultsInit();
  DevLayerInit();
  RaidLayerInit();
  SetRaidAddDiskHook(AddRaidDisk);
  SetRaidCalcDialogHook(RaidCalcDialog);
  InstallRaidRangeHooks();
  InstallRaidUi();
  SetPartRaidDumpHook(DumpPartitioningToRaid);
  // Full shutdown would be too much here: the console, the screen view and the application have
  // not been started, so only the state and the device layer are undone, and no settings are
  // saved.
  if (!VideoModeSetup()) {
    FreeMainState();
    DevLayerDone();
    return kScreenSetupExitCode;
  }
  ConsoleUnitInit();
  ScreenViewInit();
  AppSetCrashHook(CrashHandler);
  g_mainWindow = nullptr;
  OpStackPush(kTraceMainBody, true, kStageStarting);
  try {
    SetStage(kStageStarting);
    // An empty afterStart is allowed, and it is called only after a complete start.
    if (StartApplication() && afterStart) afterStart();
  } catch (...) {
    // Handles exceptions from the start and from afterStart. Clearing the window below makes the
    // main loop be skipped, so the program goes on to Shutdown and returns 0.
    CrashHandler(std::current_exception());
    if (g_mainWindow) ViewDestroy(g_mainWindow);
    g_mainWindow = nullptr;
  }
  SetStage(kStageRunning);
  const int exitCode = g_mainWindow ? AppRunMainLoop() : 0;
  SetStage(kStageShutdown);
  Shutdown();
  OpStackPush(kTraceMainBody, false, 0);
  return exitCode;
}

}  // namespace zova

#include "app/startup.h"

#include <exception>
#include <iterator>

#include "app/app_paths.h"
#include "app/crash_report.h"
#include "app/language.h"
#include "app/language_select.h"
#include "app/main_state.h"
#include "app/main_window.h"
#include "app/settings_file.h"
#include "app/settings_load.h"
#include "base/codepage.h"
#include "base/console.h"
#include "base/msgtext.h"
#include "base/video.h"
#include "device/layer.h"
#include "partition/fs_module.h"
#include "ui/app_commands.h"
#include "ui/message_box.h"
#include "ui/op_stack.h"
#include "ui/screen_view.h"

namespace zova {
namespace {

constexpr uint32_t kSelectionSettings = 0x20;
constexpr uint32_t kSelectionBuiltin = 0x28;
constexpr uint32_t kSelectionSave = 0x98;
constexpr uint32_t kSelectionScan = 0x100;
constexpr char kFsFailureText[] = "FS Support Failure %h";
constexpr uint32_t kDlgKindError = 0x2;
constexpr uint32_t kNoticeFlags = kDlgOk | kDlgKindError;

// The parameter-record size each file-system module must report, by FsTypeCode.
constexpr uint32_t kFsParamsSizes[] = {0, 160, 624, 160, 184, 968, 648, 896, 616, 2744};
static_assert(std::size(kFsParamsSizes) == kFsLastModule + 1);

MainWindow* g_mainWindow = nullptr;

void SetStage(uint32_t stage) { OpStackSetProgress(stage, 0); }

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

bool CreateTheMainWindow() {
  g_mainWindow = CreateMainWindow(0);
  if (g_mainWindow) DesktopStartApp(g_mainWindow);
  if (g_mainWindow && AppObject() != g_mainWindow) {
    ViewDestroy(g_mainWindow);
    g_mainWindow = nullptr;
  }
  return g_mainWindow != nullptr;
}

}  // namespace

FsTypeCode FsModuleSizeFailure() {
  FsTypeCode failure = 0;
  for (FsTypeCode type = 1; type <= kFsLastModule; ++type)
    if (const PartFsModule* module = FsModuleByType(type); module && module->paramsSize != kFsParamsSizes[type])
      failure = type;
  return failure;
}

bool StartupSelection(View* owner, bool atStart) {
  MainState* state = Main();
  if (!state) return false;
  OpStackPush(kTraceSelection, true, 0);
  bool accepted = false;
  if (atStart) {
    SetStage(kSelectionSettings);
    const int configured = state->configuredLanguageIndex;
    if (configured >= 0 && ApplyLanguage(configured, false)) {
      SetStage(kSelectionSave);
      SaveSettings(owner);
      accepted = true;
    } else {
      SetStage(kSelectionBuiltin);
      ApplyLanguage(0, false);
    }
  }
  if (!accepted) {
    SetStage(kSelectionScan);
    ScanConfiguredLanguageFiles(*state);
    // The language chooser is not in this build: the language in force stays.
    accepted = true;
  }
  OpStackPush(kTraceSelection, false, 0);
  return accepted;
}

bool StartApplication() {
  MainState* state = Main();
  if (!state) return false;
  LoadBuiltinLanguage();
  SetMessageTextCallback(LookupMsgText);
  SetLanguageMessageHook(LanguageMessageBox);
  LoadConfiguredLanguage(*state);
  const FsTypeCode failure = FsModuleSizeFailure();
  if (!StartupSelection(nullptr, true)) return false;
  if (!CreateTheMainWindow()) return false;
  ShowStartupNotices(failure);
  return true;
}

void Shutdown() {
  if (!Main()) return;
  SaveSettingsOnExit();
  if (g_mainWindow) {
    ViewDestroy(g_mainWindow);
    g_mainWindow = nullptr;
  }
  FreeMainState();
  AppSetCrashHook(nullptr);
  ScreenViewDone();
  ConsoleShutdown();
  ScreenDone();
  DevLayerDone();
}

void MainProgram() {
  if (!AllocMainState()) return;
  LoadSettings();
  CodepageDefaultsInit();
  DevLayerInit();
  VideoModeSetup();
  ConsoleUnitInit();
  ScreenViewInit();
  AppSetCrashHook(CrashHandler);
  g_mainWindow = nullptr;
  OpStackPush(kTraceMainBody, true, kStageStarting);
  try {
    SetStage(kStageStarting);
    StartApplication();
  } catch (...) {
    CrashHandler(std::current_exception());
    if (g_mainWindow) ViewDestroy(g_mainWindow);
    g_mainWindow = nullptr;
  }
  SetStage(kStageRunning);
  if (g_mainWindow) AppRunMainLoop();
  SetStage(kStageShutdown);
  Shutdown();
  OpStackPush(kTraceMainBody, false, 0);
}

}  // namespace zova

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/crash_report.h"
#include "app/device_selection.h"
#include "app/help.h"
#include "app/language.h"
#include "app/main_commands.h"
#include "app/main_menu.h"
#include "app/main_state.h"
#include "app/main_window.h"
#include "app/menu_state.h"
#include "app/settings_test_support.h"
#include "app/startup.h"
#include "base/codepage.h"
#include "base/codepage_tables.h"
#include "base/command_ids.h"
#include "base/strings.h"
#include "base/video.h"
#include "device/device.h"
#include "device/device_settings.h"
#include "device/layer.h"
#include "fs/btrfs/btrfs_facts.h"
#include "fs/fat/fat_facts.h"
#include "host/terminal_keys.h"
#include "partition/fs_module.h"
#include "ui/app_commands.h"
#include "ui/desktop_test_support.h"
#include "ui/events.h"
#include "ui/menu.h"
#include "ui/op_stack.h"
#include "ui/status_line.h"

namespace zova {
namespace {

std::vector<uint16_t> g_notBuilt;
int g_helpAsked = 0;

void RecordNotBuilt(uint16_t command) { g_notBuilt.push_back(command); }
int32_t CountHelp() {
  ++g_helpAsked;
  return kCmdCancel;
}

std::u16string StatusLine(const MainWindow* app) { return app->statusText; }

class MainWindowTest : public UiTest {
 protected:
  MainWindowTest() {
    test::ResetSettingsState();
    Main()->settingsUnusable = 1;  // no zova.ini is read or written
    DevLayerInit();
    OpStackReset();
    ResetCrashReports();
    MainLayoutRecord() = kMainLayoutDefaults;
    g_notBuilt.clear();
    g_helpAsked = 0;
    SetNotBuiltHandler(RecordNotBuilt);
    SetHelpAsk(CountHelp);
  }
  ~MainWindowTest() override {
    if (MainWindow* app = TheMainWindow()) ViewDestroy(app);
    FreeMainState();
    DevLayerDone();
    SetNotBuiltHandler(nullptr);
    SetHelpAsk(nullptr);
    for (FsTypeCode type = 1; type <= kFsLastModule; ++type) FsModuleRegister(type, nullptr);
    MainLayoutRecord() = kMainLayoutDefaults;
  }

  MainWindow* Start() {
    PostKey(kKeyEnter);  // accepts the language dialog
    EXPECT_TRUE(StartApplication());
    return TheMainWindow();
  }
  // A window of one panel bound to the device, made the active one.
  void OpenDeviceWindow(MainWindow* app, DeviceObject* device) {
    MultiPanelWindow* window = MultiPanelWindowNew(device, u"Disk", -1);
    auto* panel = new TestPanel(window, kPanelKindFiles);
    PanelWindowShow(panel);
    MultiPanelAttach(window, panel, 0, true);
    DesktopSelectTab(app, 0);
  }
  bool QuitPosted() {
    UiEvent e;
    int32_t none = 0;
    while (EventWait(&e, 0xFFFF, false, &none))
      if (e.kind == kEventEndRun) return true;
    return false;
  }
};

TEST_F(MainWindowTest, StartingShowsTheMainWindowWithItsMenuAndHints) {
  MainWindow* app = Start();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(AppObject(), app);
  EXPECT_EQ(CurrentDesktop(), app);
  // The built-in language is in force before the window is made.
  EXPECT_EQ(std::u16string(MsgTextWide(1116)), u"E&xit");
  EXPECT_EQ(std::u16string(app->title), u"ZOVA 1.0");
  ASSERT_NE(app->menuBar, nullptr);
  EXPECT_EQ(app->menuBar, GetMenuTree(kMenuKindMain));
  EXPECT_TRUE(app->startupPending);
  EXPECT_NE(StatusLine(app).find(u"Select Disk"), std::u16string::npos);
  // The accelerators reach the window's hot keys: Ctrl+Q is Exit.
  EXPECT_EQ(WindowHotkeyCommand(app, KeyNameParse("Ctrl+Q")), kCmdExit);
}

TEST_F(MainWindowTest, AStatusMessageShowsAndExpiresBackToTheHints) {
  MainWindow* app = Start();
  app->startupPending = false;
  StatusSetText(u"Sector copied");
  bool nothingDone = false;
  AppIdle(app, true, app, &nothingDone);
  EXPECT_EQ(StatusLine(app), u"Sector copied");
  EXPECT_NE(app->statusTimer, 0);
  m.advanceMs(kStatusExpireMs + 1);
  app->OnTimer(1);
  EXPECT_NE(StatusLine(app).find(u"Select Disk"), std::u16string::npos);
  AppIdle(app, true, app, &nothingDone);
  EXPECT_EQ(app->statusTimer, 0);
}

// A modal dialog disables the main window, so there are no hints to show;
// the idle step must not redraw the empty line again on every pass (a
// repaint message each time kept the dialog's loop from ever waiting).
TEST_F(MainWindowTest, AnEmptyHintLineIsDrawnOnceWhileTheWindowIsDisabled) {
  MainWindow* app = Start();
  app->startupPending = false;
  app->SetEnabled(false);
  auto paintsAfterIdle = [&] {
    bool nothingDone = false;
    AppIdle(app, false, nullptr, &nothingDone);
    int paints = 0;
    UiEvent e;
    int32_t none = 0;
    while (EventWait(&e, 0xFFFF, false, &none)) {
      paints += e.kind == kEventMessage && e.target() == app->statusBar;
      UiRouteEvent(e);
    }
    return paints;
  };
  paintsAfterIdle();
  EXPECT_TRUE(StatusLine(app).empty());
  EXPECT_EQ(paintsAfterIdle(), 0);
  app->SetEnabled(true);
  EXPECT_EQ(paintsAfterIdle(), 1);
  EXPECT_NE(StatusLine(app).find(u"Select Disk"), std::u16string::npos);
}

TEST_F(MainWindowTest, ReadOnlyModeShowsInTheTitle) {
  DevSettings().readOnly = true;
  MainWindow* app = Start();
  EXPECT_EQ(std::u16string(app->title), u"ZOVA 1.0 [R/O]");
}

TEST_F(MainWindowTest, WithoutAConfiguredLanguageTheLanguageDialogDecidesTheStart) {
  // Cancelled: no main window, and the selection's trace entry is gone.
  PostKey(kKeyEsc);
  EXPECT_FALSE(StartApplication());
  EXPECT_EQ(TheMainWindow(), nullptr);
  EXPECT_EQ(AppObject(), nullptr);
  EXPECT_EQ(OpStackDepth(), 0);
  EXPECT_FALSE(Main()->languageChosen);

  // Accepted: the choice is marked for the settings file.
  EXPECT_NE(Start(), nullptr);
  EXPECT_TRUE(Main()->languageChosen);
  EXPECT_TRUE(Main()->languageSettingsChanged) << "kept for a settings file that can be written";
}

TEST_F(MainWindowTest, AConfiguredLanguageThatAppliesSkipsTheDialog) {
  Main()->configuredLanguageIndex = 0;
  PostKey(kKeyEsc);  // a dialog would take it as Cancel
  EXPECT_TRUE(StartApplication());
  EXPECT_NE(TheMainWindow(), nullptr);
  EXPECT_TRUE(Main()->languageChosen);
}

// The tables of the current code page are built before the configured
// language file is read: its open finds them built for the current row.
TEST_F(MainWindowTest, TheCodePageTablesAreBuiltBeforeTheLanguageFileIsRead) {
  StrLCopyCount(Main()->languageFile, "late.lng", sizeof Main()->languageFile - 1);
  const int previous = CurrentCodepage;
  CurrentCodepage = OemCodepage == previous ? CodepageIndexOf(1252) : OemCodepage;  // tables left behind
  int opens = 0;
  bool builtAtOpen = false;
  Machine& machine = m.machine();
  machine.setInterruptService(0x21, [&](RealModeRegs& r) {
    if (r.ah() == 0x3D || r.ax() == 0x716C) {
      ++opens;
      builtAtOpen = CodepageByteToWideTable() != nullptr;
    }
    machine.dos().int21(r);
  });
  Start();
  CurrentCodepage = previous;
  CodepageTablesRebuild();
  EXPECT_GT(opens, 0);
  EXPECT_TRUE(builtAtOpen);
}

TEST_F(MainWindowTest, ShutdownTakesEverythingDownOnce) {
  Start();
  Shutdown();
  EXPECT_EQ(Main(), nullptr);
  EXPECT_EQ(TheMainWindow(), nullptr);
  EXPECT_EQ(AppObject(), nullptr);
  EXPECT_FALSE(UiInitialised());
  Shutdown();  // without the main state it does nothing
  EXPECT_EQ(Main(), nullptr);
}

// A module that reports the size of its parameter record.
class SizedModule : public PartFsModule {
 public:
  explicit SizedModule(uint32_t size) { paramsSize = size; }
};

TEST_F(MainWindowTest, TheHighestModuleOfAWrongSizeIsReported) {
  SizedModule fat(160), ntfsWrong(600), hfsWrong(900), btrfs(2744);
  FsModuleRegister(kFsFat, &fat);
  FsModuleRegister(kFsBtrfs, &btrfs);
  EXPECT_EQ(FsModuleSizeFailure(), 0);
  FsModuleRegister(2, &ntfsWrong);
  FsModuleRegister(5, &hfsWrong);
  EXPECT_EQ(FsModuleSizeFailure(), 5);
  // The start goes on and names it once the window is up.
  PostKey(kKeyEnter);
  EXPECT_NE(Start(), nullptr);
}

TEST_F(MainWindowTest, EveryCommandHasARowAndUnbuiltOwnersSaySo) {
  const uint16_t commands[] = {
      kCmdExit, kCmdHelpKey, kCmdHelp, kCmdMoveToNewTab, kCmdLayoutFirst, kCmdLayoutLast, kCmdRequestClose,
      kCmdClosePanel, kCmdMovePanelNew, kCmdMovePanelStay, kCmdSelectDisk, kCmdOpenImage, kCmdSelectDiskTask,
      kCmdConstructRaid, kCmdPartitions, kCmdPartitionAction, kCmdDeviceParams, kCmdGlobalReadOnly, kCmdApplyChanges,
      kCmdLoadDump, kCmdUndoChanges, kCmdRedoChanges, kCmdResetChanges, kCmdDumpChanges, kCmdDumpFixedCache,
      kCmdDumpModification, kCmdIoLog, kCmdIoLogVariant1, kCmdIoLogVariant2, kCmdFindFunction, kCmdOldNtfsSearch,
      kCmdOldFatSearch, kCmdFullScanDevice, kCmdRecover, kCmdBuildClusterMap, kCmdUpdateClusterMap,
      kCmdClusterMapReport, kCmdAssembleVfs, kCmdAllFound, kCmdFilterRawResults, kCmdReopenVolumeParams,
      kCmdSearchString, kCmdSearchSpecialAgain, kCmdCopySectors, kCmdFillSectors, kCmdCopyPreset,
      kCmdCopyFromSelectDisk, kCmdNtfsCopyFileIn, kCmdNtfsRemove, kCmdDirectoryTree, kCmdFilePanel, kCmdEditor,
      kCmdSaveWindowLayout, kCmdPhysicalSectors, kCmdPartitionsTable, kCmdBootSector, kCmdBootCopy, kCmdSecondTable,
      kCmdFileRecord, kCmdVolumeCluster, kCmdVolumeSector, kCmdClusterMap, kCmdPreviousObject, kCmdNextObject,
      kCmdAboutZova, kCmdAboutBox, kCmdLanguage, kCmdDebugFeatures, kCmdOpenPanelObject, kCmdStepByLastMove,
      kCmdBackToSelectDisk, kCmdBackToRaidConstruction, kCmdPrepareScanDevice, kCmdScanReopenResult, kCmdScanOpenResult,
      kCmdFullScanContinue, kCmdOpenScanObject, kCmdFullScan, kCmdScanPause, kCmdScanContinue, kCmdSaveScan,
      kCmdScanFinished, kCmdFullScanResults, kCmdRaidCalculation,
      kCmdUpdateResultsNeeded, kCmdScanSettings, kCmdOpenVolumeOfType, kCmdEnterOnField, kCmdOpenVolumeAtBoot,
      kCmdOpenVolumeAtTemplate, kCmdOpenSectors, kCmdRecoverFiles, kCmdSearchInFolders, kCmdReturnToPrevious};
  for (uint16_t id : commands) EXPECT_TRUE(CommandHasRow(id)) << std::hex << id;
  for (uint16_t id : {0x0001, 0x1066, 0x1417, 0x4400}) EXPECT_FALSE(CommandHasRow(id)) << std::hex << id;

  MainWindow* app = Start();
  // Owners outside this build: the handler says so and the command counts as handled.
  for (uint16_t id : {kCmdOpenVolumeOfType}) {
    g_notBuilt.clear();
    EXPECT_EQ(MainCommandHandler(app, id, 0), 1) << std::hex << id;
    EXPECT_EQ(g_notBuilt, std::vector<uint16_t>{id}) << std::hex << id;
  }
  // The older searches are built; without a device they ask nothing.
  for (uint16_t id : {kCmdOldNtfsSearch, kCmdOldFatSearch}) {
    g_notBuilt.clear();
    EXPECT_EQ(MainCommandHandler(app, id, 0), 1) << std::hex << id;
    EXPECT_TRUE(g_notBuilt.empty()) << std::hex << id;
  }
  // Rows that need a device or a volume decline without one.
  g_notBuilt.clear();
  for (uint16_t id :
       {kCmdDeviceParams, kCmdPartitionsTable, kCmdOpenVolumeAtBoot, kCmdRecover, kCmdDirectoryTree, kCmdFullScanDevice})
    EXPECT_EQ(MainCommandHandler(app, id, 0), 0) << std::hex << id;
  EXPECT_TRUE(g_notBuilt.empty());
  // Unknown ids are not handled.
  EXPECT_EQ(MainCommandHandler(app, 0x1066, 0), 0);
}

TEST_F(MainWindowTest, ExitWithoutDeviceEndsTheRunWithoutAQuestion) {
  MainWindow* app = Start();
  EXPECT_EQ(MainCommandHandler(app, kCmdExit, 0), 1);
  EXPECT_TRUE(QuitPosted());
  EXPECT_EQ(app->runningCommand, 0);
}

TEST_F(MainWindowTest, ExitWithADeviceAsksOnlyWhenTheSettingSaysSo) {
  MainWindow* app = Start();
  DeviceObject device;
  OpenDeviceWindow(app, &device);
  PostKey(kKeyEsc);
  EXPECT_EQ(MainCommandHandler(app, kCmdExit, 0), 1);
  EXPECT_FALSE(QuitPosted());
  PostKey(kKeyEnter);  // Yes is the default answer
  MainCommandHandler(app, kCmdExit, 0);
  EXPECT_TRUE(QuitPosted());
  Main()->askBeforeClosingDevices = 0;
  MainCommandHandler(app, kCmdExit, 0);
  EXPECT_TRUE(QuitPosted());
}

TEST_F(MainWindowTest, TheGuardLetsOneCommandRunAndImmediateOnesThrough) {
  MainWindow* app = Start();
  app->runningCommand = kCmdSelectDisk;  // as while its dialog is open
  EXPECT_EQ(MainCommandHandler(app, kCmdSelectDisk, 0), 0);
  EXPECT_TRUE(g_notBuilt.empty());
  EXPECT_EQ(MainCommandHandler(app, kCmdHelpKey, 0), 1);
  EXPECT_EQ(g_helpAsked, 1);
  EXPECT_EQ(app->runningCommand, kCmdSelectDisk);
  EXPECT_EQ(OpStackDepth(), 0);  // the nested command's trace entry is gone again
  // The next pass of the main loop clears a guard left behind.
  AppResetPass(app);
  EXPECT_EQ(app->runningCommand, 0);
  EXPECT_EQ(MainCommandHandler(app, kCmdHelpContents, 0), 1);
  EXPECT_EQ(g_helpAsked, 2);
  EXPECT_EQ(app->commandCounter, 3u);
}

// A deferrable command that meets a busy panel is kept with its info for
// the desktop to run when the panel is done.
TEST_F(MainWindowTest, ADeferredCommandKeepsItsInfo) {
  MainWindow* app = Start();
  DeviceObject device;
  OpenDeviceWindow(app, &device);
  static_cast<TestPanel*>(DesktopActivePanelEx(app, false))->busy = true;
  EXPECT_EQ(MainCommandHandler(app, kCmdPartitions, 0x77), 0);
  EXPECT_EQ(app->deferredCommand, kCmdPartitions);
  EXPECT_EQ(app->deferredInfo, 0x77u);
}

TEST_F(MainWindowTest, MessagesAnswerAtOnceAndMenuWorkWaitsForIdle) {
  MainWindow* app = Start();
  EXPECT_EQ(MainCommandHandler(app, kCmdVolumeOnDevice, 0), 2);  // no volume lies on any device
  EXPECT_EQ(app->commandCounter, 0u);
  app->runningCommand = kCmdFullScanDevice;
  UpdateMenuState(app);
  EXPECT_TRUE(app->deferredWork & kDeferMenu);
  AppResetPass(app);
  app->startupPending = false;
  bool nothingDone = false;
  AppIdle(app, true, app, &nothingDone);
  EXPECT_FALSE(app->deferredWork & kDeferMenu);
}

bool ItemEnabled(Menu* menu, int16_t command) {
  const MenuItem* item = MenuFindItemByCommand(menu, command, true);
  EXPECT_NE(item, nullptr) << std::hex << command;
  return item && item->Enabled();
}

TEST_F(MainWindowTest, DeviceItemsFollowTheActiveWindowsDevice) {
  MainWindow* app = Start();
  Menu* menu = app->menuBar;
  ASSERT_NE(menu, nullptr);
  for (int16_t id : {kCmdFullScanDevice, kCmdPartitions, kCmdEditor, kCmdPhysicalSectors, kCmdPartitionsTable,
                      kCmdBootSector, kCmdDeviceParams, kCmdApplyChanges})
    EXPECT_FALSE(ItemEnabled(menu, id)) << std::hex << id;
  EXPECT_TRUE(ItemEnabled(menu, kCmdSelectDisk));
  EXPECT_TRUE(ItemEnabled(menu, kCmdExit));

  DeviceObject device;
  OpenDeviceWindow(app, &device);
  MenuRebuild(app);
  for (int16_t id : {kCmdFullScanDevice, kCmdPartitions, kCmdEditor, kCmdPhysicalSectors, kCmdPartitionsTable,
                      kCmdBootSector, kCmdDeviceParams})
    EXPECT_TRUE(ItemEnabled(menu, id)) << std::hex << id;
  EXPECT_FALSE(ItemEnabled(menu, kCmdRecover));  // no volume
  EXPECT_EQ(CurrentDevice(app), &device);
}

// A device opened while a command runs: the rebuild of the menu waits for
// the main loop's idle step, which enables the items of the device.
TEST_F(MainWindowTest, TheMainLoopsIdleStepEnablesTheDeviceItems) {
  MainWindow* app = Start();
  app->startupPending = false;
  DeviceObject device;
  app->runningCommand = kCmdSelectDisk;
  OpenDeviceWindow(app, &device);
  UpdateMenuState(app);
  app->runningCommand = 0;
  EXPECT_FALSE(ItemEnabled(app->menuBar, kCmdPartitions));
  bool done = false;
  AppIdleWork(&done);
  for (int16_t id : {kCmdPartitions, kCmdDeviceParams, kCmdFullScanDevice, kCmdClose, kCmdEditor})
    EXPECT_TRUE(ItemEnabled(app->menuBar, id)) << id;
}

TEST_F(MainWindowTest, LayoutPresetIsStoredAndChecked) {
  MainWindow* app = Start();
  EXPECT_EQ(MainCommandHandler(app, kCmdLayoutTreeFullHeight, 0), 1);
  EXPECT_EQ(MainLayoutRecord().preset, 3);
  bool nothingDone = false;
  app->startupPending = false;
  AppIdle(app, true, app, &nothingDone);
  const MenuItem* item = MenuFindItemByCommand(app->menuBar, kCmdLayoutTreeFullHeight, true);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->flags & kMenuChecked);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// Types each key of a script when the program waits for input (its idle
// call) with the step's text on the screen. A step whose text never shows
// fails the test and ends every run left instead of leaving it waiting.
class IdleKeyScript {
 public:
  struct Step {
    const char* screenText;
    KeyStroke key;
  };
  static constexpr int kIdlesPerStep = 500;

  IdleKeyScript(ConsoleTestMachine& m, std::vector<Step> steps) : m_(m), steps_(std::move(steps)) {
    m_.machine().setInterruptService(kIdleVector, [this](RealModeRegs&) { OnIdle(); });
  }
  bool Finished() const { return next_ == steps_.size(); }
  const char* Stuck() const { return stuck_; }

 private:
  static constexpr uint8_t kIdleVector = 0x28;
  bool OnScreen(const char* text) {
    for (int y = 0; y < 25; ++y)
      if (m_.screenText(0, y, 80).find(text) != std::string::npos) return true;
    return false;
  }
  void OnIdle() {
    if (stuck_ || (Finished() && ++idles_ > kIdlesPerStep)) {
      if (!stuck_) stuck_ = "the end of the run";
      UiPostQuit(0);
      return;
    }
    if (Finished()) return;
    const Step& step = steps_[next_];
    if (OnScreen(step.screenText)) {
      m_.hw().pushKey(step.key);
      ++next_;
      idles_ = 0;
    } else if (++idles_ > kIdlesPerStep) {
      stuck_ = step.screenText;
    }
  }

  ConsoleTestMachine& m_;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int idles_ = 0;
  const char* stuck_ = nullptr;
};

// A command this build does not have ends the run there.
void QuitOnNotBuilt(uint16_t command) {
  g_notBuilt.push_back(command);
  UiPostQuit(0);
}

TEST_F(MainWindowTest, TheProgramRunsItsStartupTaskUntilTheEndAndShutsDownInOrder) {
  Main()->startupTaskKind = kStartupTaskCopy;
  SetNotBuiltHandler(QuitOnNotBuilt);
  ScreenDone();  // the program sets the screen up itself
  m.hw().pushKey({0x1C0D, 0, 0x1C, false});  // Enter typed for the language dialog
  // The task opens the Copy Sectors dialog; Esc ends it, Ctrl+Q the program.
  IdleKeyScript script(m, {{"Copy Sectors", {0x011B, 0, 0x01, false}},
                           {"Select Disk", {0x1011, 0x04, 0x10, false}}});
  MainProgram();
  EXPECT_EQ(script.Stuck(), nullptr) << "waited for: " << script.Stuck();
  EXPECT_TRUE(script.Finished());
  EXPECT_TRUE(g_notBuilt.empty());
  EXPECT_EQ(Main(), nullptr);
  EXPECT_EQ(TheMainWindow(), nullptr);
  EXPECT_EQ(AppObject(), nullptr);
  EXPECT_FALSE(UiInitialised());
  EXPECT_EQ(OpStackDepth(), 0);
}

}  // namespace
}  // namespace zova

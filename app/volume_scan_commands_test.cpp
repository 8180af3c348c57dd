// The scan commands of a volume's panels on a real FAT volume: the Full
// Vol. Scan that makes the scan the volume's own and shows it in the
// volume's window, Continue and Save Scan reaching that scan, the question
// before the volume closes, and which windows the editor and the volume's
// panels may take.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/file_systems.h"
#include "app/full_scan_command.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/shell_test_support.h"
#include "app/shell_volume_test_support.h"
#include "app/volume_open.h"
#include "base/command_ids.h"
#include "base/message_ids.h"
#include "device/device.h"
#include "device/device_layer_test_support.h"
#include "device/test_open_device.h"
#include "fs/fat/fat_facts.h"
#include "host/test_temp_folder.h"
#include "scan/scan_entry.h"
#include "scan/scan_hooks.h"
#include "scan/scan_module.h"
#include "scan/scan_module_makers.h"
#include "scan/scan_results_bridge.h"
#include "scan/scan_state.h"
#include "scan/ui/full_scan_window.h"
#include "scan/ui/scan_controller_ui.h"
#include "scan/ui/scan_window_record.h"
#include "ui/dialog_test_support.h"
#include "ui/events.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "volume/fs_descriptor.h"
#include "volume/fs_volume.h"
#include "volume/panel_commands.h"
#include "volume/volume_views.h"

namespace zova {
namespace {

// The controller's questions answered without a box; whether a volume is
// open on the device it asks the shell (message 12546) as the program does.
struct QuietController : UiScanController {
  bool RawSearchQuestion(View*, DeviceScanState&, FullScanRequest&) override {
    ++rawQuestions;
    return true;
  }
  bool ParamsDialog(View*, DeviceScanState&, View*, FullScanRequest&) override { return true; }
  int rawQuestions = 0;
};

// The scan's own questions: a save dialog that is cancelled and records its
// title, and the save question answered as scripted; commands go to the
// application.
struct RecordingAsker : ScanAsker {
  bool StartNewScan(View*, bool&) override { return true; }
  bool CalcOptions(View*, uint32_t, uint32_t&) override { return false; }
  void PostCommand(uint16_t command) override { AppPostCommand(command); }
  void ShowCompleting(Progress*) override {}
  bool SavePath(View*, char16_t*, uint16_t title) override {
    saveTitles.push_back(title);
    return false;
  }
  SaveAnswer SaveLog(View*, bool) override {
    ++saveQuestions;
    return saveAnswer;
  }
  std::vector<uint16_t> saveTitles;
  int saveQuestions = 0;
  SaveAnswer saveAnswer = SaveAnswer::kNo;
};

// A panel that refuses to be replaced, as an editor with unsaved changes.
class StubbornPanel : public PanelWindow {
 public:
  using PanelWindow::PanelWindow;
  intptr_t HandleCommand(uint16_t command, uintptr_t info) override {
    if (command == kCmdMayReplacePanel) return 1;
    return PanelWindow::HandleCommand(command, info);
  }
};

using test::UnpackedImage;

class VolumeScanCommandsTest : public UnpackedImage, public DialogRunTest {
 protected:
  VolumeScanCommandsTest() : UnpackedImage("local/fat12.img.xz"), DialogRunTest({"--disk", path_}) {
    main = static_cast<MainWindow*>(test::StartTestShell<MainWindow>(TextArg(0)));
    makers = ScanModuleMakersInstalled();
    ScanModuleMakersInstall(ScanModuleMakerTable());
    shellUi = &ScanControllerUiInstalled();
    InstallScanControllerUi(&controller);
    shellAsker = ScanAskerInstalled();
    SetScanAsker(&asker);
    InstallDeviceScanResults();
    device = test::OpenBiosDisk(0x80);
  }
  ~VolumeScanCommandsTest() override {
    Drain();
    CloseVolume(main, false, false, false);
    if (device) DevScanReleaseResults(*device);
    RemoveDeviceScanResults();
    SetScanAsker(shellAsker);
    SetScanControllerUi(shellUi);
    ScanModuleMakersInstall(makers);
    device.reset();
    test::StopTestShell(main);
  }

  // The floppy's FAT12 volume opened as the partitions dialog opens it.
  FsVolume* OpenVolume() {
    if (!device || !test::OpenFatVolumeAtStart(main, *device)) return nullptr;
    Drain();
    return CurrentVolumeObject();
  }

  MultiPanelWindow* WindowOf(const VfsTree* volume) {
    for (int32_t i = 0; i < main->windowCount; ++i)
      if (main->windows[i]->volume == volume) return main->windows[i];
    return nullptr;
  }

  // The volume's "Full Vol. Scan" button, the close-all question answered;
  // the scan stopped.
  DeviceScanState* ScanTheVolume(FsVolume& volume) {
    MultiPanelWindow* window = WindowOf(&volume);
    if (!window) return nullptr;
    DesktopSwitchToWindow(main, window);
    PostKey(kKeyEnter);  // "All volume panels and objects will be closed." OK
    MainCommandHandler(main, kCmdFullScan, 0);
    RunPosted(kCmdOpenScanObject);
    DeviceScanState* state = DeviceScanStateOf(*device);
    // The released volume leaves the device to the scan: its parameters
    // apply at once, and the scan waits for its window's first run.
    auto* scanWindow = state ? dynamic_cast<FullScanWindow*>(ScanWindowView(*state)) : nullptr;
    if (!scanWindow || state->storedParamsValid) return nullptr;
    FullScanStopped(*scanWindow);
    return DeviceScanStateOf(*device);
  }

  static bool Posted(uint16_t command) {
    for (int i = 0; i < EventQueueCount(); ++i) {
      const UiEvent* e = EventQueueSlot(i);
      if (e->kind == kEventCommand && e->code() == command) return true;
    }
    return false;
  }

  // The tests run no event loop: a command the shell posted to itself is
  // taken from the queue and handled.
  bool RunPosted(uint16_t command) {
    if (!Posted(command)) return false;
    EventQueueRemoveRange(nullptr, kEventCommand, command, command);
    MainCommandHandler(main, command, 0);
    Drain();
    return true;
  }

  std::vector<uint16_t> Buttons(FsVolume& volume) {
    const PanelButtonRow row = VolumePanelMenu(volume, WindowOf(&volume), false, false);
    std::vector<uint16_t> ids;
    for (int32_t i = 0; i < row.count; ++i) ids.push_back(uint16_t(row.buttons[i].command));
    return ids;
  }

  static bool Has(const std::vector<uint16_t>& ids, uint16_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }

  int32_t FullScanPanels() const {
    int32_t n = 0;
    for (int32_t i = 0; i < main->windowCount; ++i)
      for (PanelWindow* p : main->windows[i]->slots) n += p && p->windowKind == kPanelKindFullScan;
    return n;
  }

  test::DeviceLayerUp layer{m.machine()};
  MainWindow* main = nullptr;
  test::DevicePtr device;
  ScanModuleMakers makers;
  ScanControllerUi* shellUi = nullptr;
  ScanAsker* shellAsker = nullptr;
  QuietController controller;
  RecordingAsker asker;
};

// "Full Vol. Scan" keeps the volume open, released for the scan, which is
// the volume's own and shows under its panels; Continue goes on with that
// scan in the same panel, and Save Scan saves it.
TEST_F(VolumeScanCommandsTest, AVolumeScanIsTheVolumesOwnAndShowsInItsWindow) {
  ASSERT_TRUE(device);
  FsVolume* volume = OpenVolume();
  ASSERT_NE(volume, nullptr);
  MultiPanelWindow* window = WindowOf(volume);
  ASSERT_NE(window, nullptr);
  const int32_t windows = main->windowCount;

  DeviceScanState* state = ScanTheVolume(*volume);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(CurrentVolumeObject(), volume) << "released for the scan, not closed";
  EXPECT_TRUE(VolumeReleasedForScan(*volume));
  EXPECT_EQ(state->currentVolumeList, volume);
  EXPECT_EQ(controller.rawQuestions, 1) << "a volume scan asks about the raw search, not for parameters";
  EXPECT_EQ(state->modules.selectedModules & (1u << kFatScanKind), 1u << kFatScanKind);
  PanelWindow* panel = DesktopFindPanel(device.get(), nullptr, kPanelKindFullScan);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->host, window) << "the scan shows in the volume's window";
  EXPECT_EQ(window->slots[kSlotStrip], panel);
  // The strip's one row shows the compact window's bar and status, not a
  // frame.
  EXPECT_TRUE(panel->noFocus);
  EXPECT_EQ(panel->options, 0);
  Point at;
  ViewMakeGlobal(panel, Point{0, 0}, at);
  const std::vector<std::string> rows = Screen();
  ASSERT_LT(size_t(at.y), rows.size());
  EXPECT_NE(rows[size_t(at.y)].find("Volume Scan ("), std::string::npos) << rows[size_t(at.y)];
  EXPECT_EQ(main->windowCount, windows);
  EXPECT_EQ(ScanResults().Summary(device.get()).ownVolume, volume);

  // The volume's buttons are those of its own scan.
  state->run.runState = ScanRunState::kIdle;
  state->save.changedSinceSave = true;
  const std::vector<uint16_t> own = Buttons(*volume);
  EXPECT_TRUE(Has(own, kCmdScanContinue));
  EXPECT_FALSE(Has(own, kCmdFullScan));
  EXPECT_TRUE(Has(own, kCmdSaveScan));

  // Continue: the same state, the same panel, nothing asked.
  DesktopSwitchToWindow(main, window);
  MainCommandHandler(main, kCmdScanContinue, 0);
  Drain();
  EXPECT_EQ(DeviceScanStateOf(*device), state);
  EXPECT_EQ(DesktopFindPanel(device.get(), nullptr, kPanelKindFullScan), panel);
  EXPECT_EQ(FullScanPanels(), 1);
  EXPECT_EQ(main->windowCount, windows);
  EXPECT_EQ(CurrentVolumeObject(), volume);

  // The scan's end offers the volume's assembly from its results.
  EventQueueRemoveRange(nullptr, kEventCommand, kCmdUpdateResultsNeeded, kCmdUpdateResultsNeeded);
  MainCommandHandler(main, kCmdScanFinished, uintptr_t(device.get()));
  EXPECT_TRUE(Posted(kCmdUpdateResultsNeeded));
  EventQueueRemoveRange(nullptr, kEventCommand, kCmdUpdateResultsNeeded, kCmdUpdateResultsNeeded);

  // Save Scan from a volume panel reaches the volume's scan.
  FilePanel* tree = Views().DesktopFindPanel(*volume, kPanelKindDirTree);
  ASSERT_NE(tree, nullptr);
  tree->Raise();
  ASSERT_NE(DesktopActivePanelEx(main, false), panel);
  MainCommandHandler(main, kCmdSaveScan, 0);
  EXPECT_EQ(asker.saveTitles, (std::vector<uint16_t>{kMsgSaveScanLog}));
}

// "Update Results" after the scan assembles the volume again, in its own
// window, which then takes its panels again.
TEST_F(VolumeScanCommandsTest, UpdateResultsShowsTheVolumeAgainInItsWindow) {
  ASSERT_TRUE(device);
  FsVolume* volume = OpenVolume();
  ASSERT_NE(volume, nullptr);
  MultiPanelWindow* window = WindowOf(volume);
  ASSERT_NE(ScanTheVolume(*volume), nullptr);
  const int32_t windows = main->windowCount;
  DesktopSwitchToWindow(main, window);
  MainCommandHandler(main, kCmdUpdateResultsNeeded, 0);
  Drain();
  EXPECT_FALSE(VolumeReleasedForScan(*volume));
  EXPECT_EQ(main->windowCount, windows) << "no second tab for the volume";
  EXPECT_EQ(WindowOf(volume), window);
  EXPECT_NE(MultiPanelFindPanelByKind(window, uint32_t(kPanelKindFileList)), nullptr);
  EXPECT_GE(FindRow(Screen(), "README.TXT"), 0);
}

// Pause from a volume panel reaches the scan's panel in that window.
TEST_F(VolumeScanCommandsTest, PauseFromTheVolumesPanelStopsItsScan) {
  ASSERT_TRUE(device);
  FsVolume* volume = OpenVolume();
  ASSERT_NE(volume, nullptr);
  DeviceScanState* state = ScanTheVolume(*volume);
  ASSERT_NE(state, nullptr);
  state->run.runState = ScanRunState::kStartRequested;  // Continue pressed
  FilePanel* tree = Views().DesktopFindPanel(*volume, kPanelKindDirTree);
  ASSERT_NE(tree, nullptr);
  tree->Raise();
  MainCommandHandler(main, kCmdScanPause, 0);
  EXPECT_EQ(state->run.runState, ScanRunState::kIdle);
  EXPECT_EQ(DeviceScanStateOf(*device), state);
}

// "Full Scan (Continue)" in a volume opened from a scan of the whole device
// releases the volume and goes on with the device's scan in its own tab;
// "Back (Other Results)" shows that tab again.
TEST_F(VolumeScanCommandsTest, FullScanContinueGoesOnWithTheDevicesScan) {
  ASSERT_TRUE(device);
  FsVolume* volume = OpenVolume();
  ASSERT_NE(volume, nullptr);
  MultiPanelWindow* window = WindowOf(volume);
  ASSERT_NE(window, nullptr);
  DeviceScanState* state = DeviceScanStateCreate(device.get());
  ASSERT_NE(state, nullptr);
  state->run.rangeFirstSector = 0;
  state->run.rangeEndSector = 2880;
  state->modules.selectedModules = 1u << kFatScanKind;
  ASSERT_NE(ScanModuleCreate(*state, kFatScanKind), nullptr);

  // Cancel keeps the volume as it is and starts nothing.
  DesktopSwitchToWindow(main, window);
  PostKey(kKeyEsc);
  MainCommandHandler(main, kCmdFullScanContinue, 0);
  EXPECT_FALSE(VolumeReleasedForScan(*volume));
  EXPECT_EQ(DesktopFindPanel(device.get(), nullptr, kPanelKindFullScan), nullptr);

  DesktopSwitchToWindow(main, window);
  PostKey(kKeyEnter);  // "All volume panels and objects will be closed." OK
  MainCommandHandler(main, kCmdFullScanContinue, 0);
  Drain();
  EXPECT_EQ(CurrentVolumeObject(), volume);
  EXPECT_TRUE(VolumeReleasedForScan(*volume));
  EXPECT_EQ(DeviceScanStateOf(*device), state);
  EXPECT_EQ(state->currentVolumeList, nullptr) << "still the device's scan";
  PanelWindow* panel = DesktopFindPanel(device.get(), nullptr, kPanelKindFullScan);
  ASSERT_NE(panel, nullptr);
  EXPECT_NE(panel->host, window) << "a scan of the device has a tab of its own";
  if (auto* w = dynamic_cast<FullScanWindow*>(ScanWindowView(*state))) FullScanStopped(*w);
  MainCommandHandler(main, kCmdScanFinished, uintptr_t(device.get()));
  EXPECT_FALSE(Posted(kCmdUpdateResultsNeeded)) << "the device's scan offers no volume its results";

  DesktopSwitchToWindow(main, window);
  MainCommandHandler(main, kCmdFullScanResults, 0);
  EXPECT_EQ(DesktopFindPanel(device.get(), nullptr, kPanelKindFullScan), panel);
  EXPECT_EQ(DesktopActiveWindowEx(main, false), panel->host);
  EXPECT_EQ(FullScanPanels(), 1);
}

// Closing a volume whose scan holds unsaved results offers the log first;
// Cancel keeps both. Closed, the volume takes its scan with it.
TEST_F(VolumeScanCommandsTest, ClosingTheScansVolumeOffersTheLogAndReleasesTheScan) {
  ASSERT_TRUE(device);
  FsVolume* volume = OpenVolume();
  ASSERT_NE(volume, nullptr);
  DeviceScanState* state = ScanTheVolume(*volume);
  ASSERT_NE(state, nullptr);
  state->run.runState = ScanRunState::kIdle;
  state->save.changedSinceSave = true;

  asker.saveAnswer = ScanAsker::SaveAnswer::kCancel;
  PostKey(kKeyEnter);  // "Opened volume will be closed." Yes
  EXPECT_FALSE(CloseCurrentVolume(main, true, false));
  EXPECT_EQ(asker.saveQuestions, 1);
  EXPECT_EQ(CurrentVolumeObject(), volume);
  EXPECT_EQ(DeviceScanStateOf(*device), state);

  asker.saveAnswer = ScanAsker::SaveAnswer::kNo;
  PostKey(kKeyEnter);
  EXPECT_TRUE(CloseCurrentVolume(main, true, false));
  EXPECT_EQ(asker.saveQuestions, 2);
  EXPECT_EQ(CurrentVolumeObject(), nullptr);
  EXPECT_EQ(DeviceScanStateOf(*device), nullptr) << "the volume's scan goes with it";
}

// Closed without releasing its results, the scan stays as the device's.
TEST_F(VolumeScanCommandsTest, AVolumeClosedKeepingTheScanLeavesItToTheDevice) {
  ASSERT_TRUE(device);
  FsVolume* volume = OpenVolume();
  ASSERT_NE(volume, nullptr);
  DeviceScanState* state = ScanTheVolume(*volume);
  ASSERT_NE(state, nullptr);
  state->run.runState = ScanRunState::kIdle;
  EXPECT_TRUE(CloseVolume(main, false, false, false));
  EXPECT_EQ(DeviceScanStateOf(*device), state);
  EXPECT_EQ(state->currentVolumeList, nullptr);
  EXPECT_EQ(ScanResults().Summary(device.get()).ownVolume, nullptr);
}

// A volume's scan request that waits while the volume closes starts
// nothing.
TEST_F(VolumeScanCommandsTest, ARequestForAVolumeThatClosedStartsNoScan) {
  ASSERT_TRUE(device);
  FsVolume* volume = OpenVolume();
  ASSERT_NE(volume, nullptr);
  DesktopSwitchToWindow(main, WindowOf(volume));
  MainCommandHandler(main, kCmdFullScan, 0);
  ASSERT_TRUE(Posted(kCmdOpenScanObject));
  ASSERT_TRUE(CloseVolume(main, false, false, true));
  EXPECT_TRUE(RunPosted(kCmdOpenScanObject));
  EXPECT_EQ(DeviceScanStateOf(*device), nullptr);
  EXPECT_EQ(controller.rawQuestions, 0);
}

// The editor may join the volume's window while the scan there is the
// volume's own, but not a tab that shows a scan of the whole device.
TEST_F(VolumeScanCommandsTest, TheEditorJoinsAVolumesScanButNotTheDevicesScan) {
  ASSERT_TRUE(device);
  FsVolume* volume = OpenVolume();
  ASSERT_NE(volume, nullptr);
  MultiPanelWindow* window = WindowOf(volume);
  DeviceScanState* state = ScanTheVolume(*volume);
  ASSERT_NE(state, nullptr);
  state->run.runState = ScanRunState::kIdle;
  // Released, the volume shares nothing yet.
  DesktopSwitchToWindow(main, window);
  EXPECT_NE(GetPanelWindowFor(main, main, device.get(), nullptr, kPanelWindowEditor, false), window);
  volume->entriesUnavailable = 0;  // reassembled after the scan
  DesktopSwitchToWindow(main, window);
  EXPECT_EQ(GetPanelWindowFor(main, main, device.get(), nullptr, kPanelWindowEditor, false), window);

  // The same scan as the whole device's keeps its window to itself.
  state->currentVolumeList = nullptr;
  DesktopSwitchToWindow(main, window);
  EXPECT_NE(GetPanelWindowFor(main, main, device.get(), nullptr, kPanelWindowEditor, false), window);
  DesktopSwitchToWindow(main, window);
  EXPECT_EQ(GetPanelWindowFor(main, main, device.get(), nullptr, kPanelWindowAny, false), window)
      << "a window for anything is not asked about its panels";
}

// A window taken for a volume's panels asks every panel of it first; one
// that refuses keeps its window, and with force a new tab is made.
TEST_F(VolumeScanCommandsTest, AWindowForTheVolumesPanelsAsksAllItsPanels) {
  ASSERT_TRUE(device);
  MultiPanelWindow* window = MultiPanelWindowNew(device.get(), u"editor", -1);
  ASSERT_NE(window, nullptr);
  auto* stubborn = new StubbornPanel(window, kPanelKindEditor, device.get(), nullptr);
  MultiPanelAttach(window, stubborn, kSlotEditor, true);
  DesktopSwitchToWindow(main, window);
  EXPECT_EQ(GetPanelWindowFor(main, main, device.get(), nullptr, kPanelWindowVolume, false), nullptr);
  const int32_t windows = main->windowCount;
  MultiPanelWindow* made = GetPanelWindowFor(main, main, device.get(), nullptr, kPanelWindowVolume, true);
  EXPECT_NE(made, nullptr);
  EXPECT_NE(made, window);
  EXPECT_EQ(main->windowCount, windows + 1);
  EXPECT_EQ(window->slots[kSlotEditor], stubborn) << "the refusing panel stays";
}

}  // namespace
}  // namespace zova

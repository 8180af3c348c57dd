#include "app/full_scan_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/device_dialog_test_support.h"
#include "app/device_release.h"
#include "app/device_selection.h"
#include "app/editor_commands.h"
#include "app/file_systems.h"
#include "app/language.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/partitions_command.h"
#include "partition/model.h"
#include "app/settings_test_support.h"
#include "app/shell_settings.h"
#include "app/startup.h"
#include "app/volume_open.h"
#include "base/console_events.h"
#include "base/text_reader.h"
#include "device/device_settings.h"
#include "device/test_open_device.h"
#include "fs/fat/fat_facts.h"
#include "partition/ui/partitions_dialog.h"
#include "raid/definition.h"
#include "raid/layer.h"
#include "raid/set.h"
#include "raid/test_images.h"
#include "scan/merged_results.h"
#include "scan/raid_calc_test_support.h"
#include "scan/raid_scan_module.h"
#include "scan/scan_controller.h"
#include "scan/scan_disk_test_support.h"
#include "scan/scan_entry.h"
#include "scan/scan_module_makers.h"
#include "scan/scan_state.h"
#include "scan/ui/scan_controller_ui.h"
#include "ui/desktop.h"
#include "ui/multi_panel.h"
#include "ui/op_stack.h"
#include "ui/panel_window.h"
#include "volume/fs_volume.h"
#include "volume/raw_signatures_volume.h"
#include "volume/vfs_node_text.h"

namespace zova {
namespace {

// The parameters dialog as the controller asks for it, cancelled unless
// accepted; the windows are bound and unbound as the program does it.
struct AskedParams : UiScanController {
  bool ParamsDialog(View*, DeviceScanState& state, View*, FullScanRequest& request) override {
    if (accept) return true;
    kinds.push_back(request.selectedModules);
    devices.push_back(state.scanDevice);
    return false;
  }
  bool accept = false;
  std::vector<uint32_t> kinds;
  std::vector<DeviceObject*> devices;
};

class FullScanCommandTest : public DeviceDialogTest {
 protected:
  FullScanCommandTest() : DeviceDialogTest({{"local/fat12.img.xz", "a.img"}}) {
    test::ResetSettingsState();
    Main()->settingsUnusable = 1;  // no zova.ini is read or written
    OpStackReset();
    LoadBuiltinLanguage();
    SetMessageTextCallback(LookupMsgText);
    Main()->configuredLanguageIndex = 0;
    StartupSelection(nullptr, true);
    main = WindowNew<QuitWhenIdleMain>();
    DesktopStartApp(main);
    main->startupPending = false;
    makers = ScanModuleMakersInstalled();
    ScanModuleMakersInstall(ScanModuleMakerTable());
    shellUi = &ScanControllerUiInstalled();
    SetScanControllerUi(&asked);
  }
  ~FullScanCommandTest() override {
    Drain();
    // The scans go while the shell can still answer for its volumes, and
    // through this test's controller, which lets their windows go.
    for (int32_t i = 0; i < main->windowCount; ++i)
      if (DeviceObject* device = main->windows[i]->device) DevScanReleaseResults(*device);
    ViewDestroy(main);
    SetScanControllerUi(shellUi);
    ScanModuleMakersInstall(makers);
    FreeMainState();
  }

  static bool Posted(uint16_t command) {
    for (int i = 0; i < EventQueueCount(); ++i) {
      const UiEvent* e = EventQueueSlot(i);
      if (e->kind == kEventCommand && e->code() == command) return true;
    }
    return false;
  }

  // A RAID-0 of two members of drifting text, attached in swapped order,
  // opened as a calculation view the way Select Disk opens one.
  DeviceObject* OpenCalculationView() {
    params = RaidCalcParams{};
    RaidCalcParamsDefaults(params, 2, 512);
    params.levelMask = kRaidCalcLevel0;
    params.minStripe = 8192;
    params.maxStripe = 131072;
    params.minDelay = 1;
    params.maxDelay = 1;
    params.offsetStep = 0;
    test::RaidSpec spec;
    spec.members = 2;
    spec.stripe = 64;
    const int32_t chunk = RaidCalcViewStripe(2, 512, params, DevSettings().readAheadBytes);
    source = test::DriftingText(size_t(chunk) * 512 * 2, 133);
    const std::vector<std::vector<uint8_t>> members = test::MakeMembers(source, spec);
    folder.WriteBytes("m0.img", members[1]);
    folder.WriteBytes("m1.img", members[0]);
    // The members as a definition names them, read through DOS.
    const std::string sectors = std::to_string(members[0].size() / 512);
    std::string text = "[RAID]\r\nraidtype=0\r\nstripe=" + std::to_string(chunk) + "\r\nraidflags=0x100\r\n";
    for (const char* name : {"m0.img", "m1.img"})
      text += "dev=0:" + sectors + "::2:-1:0:-1:0x0:512:" + sectors + ":\"" + name + "\"\r\n";
    RaidLayerInit();
    TextReader reader;
    char line[1025] = {};
    if (!TextReaderInit(&reader, false, 0, 0, '[', 1024, int64_t(text.size()), text.data())) return nullptr;
    RaidReadOptions o;
    o.baseFile = u"T:\\raid.ini";
    o.section = kRaidSection;
    test::DevicePtr defined(DevOpenRaidFile(reader, line, o));
    TextReaderClose(&reader);
    RaidSet set;
    if (!defined || !RaidSetCopy(defined->raidSet, set)) return nullptr;
    defined.reset();
    if (!OpenRaidConfiguration(main, set, false)) return nullptr;
    StoredOpenObjectRequest() = {};  // the calculation is run here, not from the queue
    MultiPanelWindow* window = DesktopActiveWindowEx(main, false);
    DeviceObject* view = window ? window->device : nullptr;
    if (view) view->raidSet.calcParams = std::make_unique<RaidCalcParams>(params);
    return view;
  }

  // The calculation run to its end with the best configuration focused.
  DeviceScanState* Calculate(DeviceObject& view) {
    asked.accept = true;
    const bool prepared = DevScanPrepare(nullptr, view, nullptr, -1, -1, kScanSelectRaidCalc, kPrepareLinear);
    asked.accept = false;
    if (!prepared) {
      ADD_FAILURE() << "not prepared";
      return nullptr;
    }
    DeviceScanState* state = DeviceScanStateOf(view);
    test::GiveBuffers(*state, state->run.scanBufferSize);
    state->run.readEnabled = true;
    state->run.runState = ScanRunState::kRunning;
    if (!test::RunToStop(*state)) {
      ADD_FAILURE() << "not stopped";
      return nullptr;
    }
    ScanModuleBase* module = ScanStateFindModule(state, kScanKindRaid);
    module->EnsureCalculated(false, nullptr);
    ScanStatePublishResults(*state);
    module->openPages = 1;  // the main page's group opened, as the user sees it first
    ScanRowsRebuild(*state, true);
    for (int32_t row = 0; row < state->results.resultRowCount; ++row) {
      const ScanResultItem* item = ScanRowItem(*state, row);
      if (!item || item->header || item->page != 0) continue;
      state->results.focusSlot = state->results.resultRows[row].slot;
      state->results.focusItem = state->results.resultRows[row].item;
      return state;
    }
    ADD_FAILURE() << "no main result";
    return nullptr;
  }

  // The first disk chosen in Select Disk, with a FAT probe's scan of it
  // stopped after four blocks; null when any step fails.
  DeviceScanState* HalfScannedDisk(bool linear, DeviceObject*& device) {
    Main()->taskMode = kTaskSelectDisk;
    PostKey(kKeyEnter);  // "BIOS Services"
    PostKey(kKeyTab);
    PostKey(kKeyDown);
    PostKey(kKeyEnter);
    if (!SelectDiskTask(main, true)) {
      ADD_FAILURE() << "no disk chosen";
      return nullptr;
    }
    Drain();
    device = DesktopActiveWindowEx(main, false)->device;
    if (!device) {
      ADD_FAILURE() << "no device";
      return nullptr;
    }
    test::ScanSetup setup;
    setup.blockSectors = 64;
    setup.linear = linear;
    DeviceScanState* state = test::StartScan(device, setup);
    if (!test::AddActiveProbe(*state, kFatScanKind)) {
      ADD_FAILURE() << "no probe";
      return nullptr;
    }
    for (int i = 0; i < 4; ++i) FullScanStep(*state);
    state->run.runState = ScanRunState::kIdle;
    if (ScanStateIsComplete(*state)) {
      ADD_FAILURE() << "the scan ended";
      return nullptr;
    }
    return state;
  }

  int32_t CompositeDevices(const DeviceObject* besides) const {
    int32_t n = 0;
    for (int32_t i = 0; i < main->windowCount; ++i) {
      DeviceObject* d = main->windows[i]->device;
      if (d && d != besides && IsCompositeDevice(*d)) ++n;
    }
    return n;
  }

  QuitWhenIdleMain* main = nullptr;
  ScanModuleMakers makers;
  ScanControllerUi* shellUi = nullptr;
  AskedParams asked;
  RaidCalcParams params;
  std::vector<uint8_t> source;
};

// The best configuration opens as a virtual RAID that reads the source; a
// second Open finds it open and shows its partitions instead of opening it
// again.
TEST_F(FullScanCommandTest, ARaidConfigurationOpensAsAVirtualRaidOnce) {
  DeviceObject* view = OpenCalculationView();
  ASSERT_TRUE(view);
  DeviceScanState* state = Calculate(*view);
  ASSERT_TRUE(state);
  ASSERT_TRUE(OpenScanResult(main, main, *view, *state, false));
  MultiPanelWindow* window = DesktopActiveWindowEx(main, false);
  ASSERT_TRUE(window && window->device);
  DeviceObject* raid = window->device;
  ASSERT_NE(raid, view);
  EXPECT_TRUE(IsCompositeDevice(*raid));
  EXPECT_FALSE(IsRaidCalculationView(*raid));
  EXPECT_EQ(raid->raidSet.MemberCount(), 2);
  DevStatus first = kDevOk;
  const std::vector<uint8_t> built = test::ReadWholeDevice(*raid, source.size(), 1 << 20, first);
  EXPECT_EQ(first, kDevOk);
  EXPECT_EQ(DevSizeBytes(*raid), int64_t(source.size()));
  EXPECT_TRUE(built == source) << raid->raidSet.stripe << " " << int(raid->raidSet.type);
  EXPECT_EQ(CompositeDevices(view), 1);

  Drain();
  DesktopSwitchToWindow(main, main->windows[0]);
  state->openParamsOnly = false;
  ASSERT_TRUE(OpenScanResult(main, main, *view, *state, false));
  EXPECT_EQ(CompositeDevices(view), 1) << "not opened twice";
  EXPECT_EQ(DesktopActiveWindowEx(main, false)->device, raid);
  EXPECT_TRUE(Posted(kCmdPartitions));
  EXPECT_TRUE(asked.kinds.empty());
}

// Opening with its parameters goes through Construct RAID; cancelled there,
// nothing opens and the calculation is shown again.
TEST_F(FullScanCommandTest, ACancelledEditGoesBackToTheCalculation) {
  DeviceObject* view = OpenCalculationView();
  ASSERT_TRUE(view);
  DeviceScanState* state = Calculate(*view);
  ASSERT_TRUE(state);
  state->openParamsOnly = true;
  PostKey(kKeyEsc);  // Construct RAID
  EXPECT_TRUE(OpenScanResult(main, main, *view, *state, false));
  EXPECT_EQ(CompositeDevices(view), 0);
  EXPECT_EQ(DeviceScanStateOf(*view), state);
  EXPECT_TRUE(DesktopFindPanel(view, nullptr, kPanelKindRaidCalculation));
}

// A busy state, a focus out of range or on a header opens nothing.
TEST_F(FullScanCommandTest, NothingOpensWithoutAValidResult) {
  DeviceObject* view = OpenCalculationView();
  ASSERT_TRUE(view);
  DeviceScanState* state = Calculate(*view);
  ASSERT_TRUE(state);
  const int32_t item = state->results.focusItem;
  state->run.stepActive = true;
  EXPECT_FALSE(OpenScanResult(main, main, *view, *state, false));
  state->run.stepActive = false;
  for (const int32_t bad : {-1, 1 << 20}) {
    state->results.focusItem = bad;
    EXPECT_FALSE(OpenScanResult(main, main, *view, *state, false)) << bad;
  }
  state->results.focusItem = item;
  state->results.focusSlot = int16_t(state->modules.moduleSlotCount);
  EXPECT_FALSE(OpenScanResult(main, main, *view, *state, false));
  EXPECT_EQ(CompositeDevices(view), 0);
}

// A scan stopped half-way is offered to be continued when the same range or
// the whole device is asked for again; Cancel leaves it as it is.
TEST_F(FullScanCommandTest, AnUnfinishedScanIsOfferedToBeContinued) {
  DeviceObject* device = nullptr;
  DeviceScanState* state = HalfScannedDisk(false, device);
  ASSERT_TRUE(state);

  PostKey(kKeyEsc);  // the question cancelled
  EXPECT_FALSE(FullScanCommand(main, main, device, nullptr, -1, 0, 0, 0, nullptr));
  EXPECT_EQ(DeviceScanStateOf(*device), state);
  EXPECT_TRUE(asked.kinds.empty());
  EXPECT_EQ(EventQueueCount(), 0);

  // Another range asks nothing (a question would meet no key and refuse):
  // the scan's panel is shown at once.
  EXPECT_TRUE(FullScanCommand(main, main, device, nullptr, 0, 512 * 16, 0, 0, nullptr));
  EXPECT_TRUE(DesktopFindPanel(device, nullptr, kPanelKindFullScan));
}

// A request the scan already holds shows the scan without starting it
// again; one it does not hold starts where the scan stopped.
TEST_F(FullScanCommandTest, ARequestTheScanHoldsDoesNotStartIt) {
  DeviceObject* device = nullptr;
  DeviceScanState* state = HalfScannedDisk(true, device);
  ASSERT_TRUE(state);
  const uint32_t resume = kPrepareStart | kPrepareContinue;
  const uint32_t fat = 1u << kFatScanKind;

  EXPECT_TRUE(FullScanCommand(main, main, device, nullptr, -1, 0, 0, resume, nullptr));
  EXPECT_EQ(state->window.windowCommand, kCmdScanStart) << "the rest of the device is still to be read";
  state->window.windowCommand = 0;
  EXPECT_TRUE(FullScanCommand(main, main, device, nullptr, 0, 512 * 64, fat, resume, nullptr));
  EXPECT_EQ(state->window.windowCommand, 0) << "the first block is read";
  EXPECT_TRUE(FullScanCommand(main, main, device, nullptr, 0, 512 * 1024, fat, resume, nullptr));
  EXPECT_EQ(state->window.windowCommand, kCmdScanStart) << "sectors 256 on are not";
  state->window.windowCommand = 0;

  state->run.runState = ScanRunState::kRunning;
  state->run.readEnabled = true;
  ASSERT_TRUE(test::RunToStop(*state));
  state->run.runState = ScanRunState::kIdle;
  ASSERT_TRUE(ScanStateIsComplete(*state));
  EXPECT_TRUE(FullScanCommand(main, main, device, nullptr, -1, 0, 0, resume, nullptr));
  EXPECT_EQ(state->window.windowCommand, 0) << "a finished scan is only shown";
  EXPECT_EQ(DeviceScanStateOf(*device), state);
}

// A raw result opens the device's raw pseudo-volume over the whole device.
TEST_F(FullScanCommandTest, ARawResultOpensTheRawSignaturesVolume) {
  Main()->taskMode = kTaskSelectDisk;
  PostKey(kKeyEnter);  // "BIOS Services"
  PostKey(kKeyTab);
  PostKey(kKeyDown);
  PostKey(kKeyEnter);
  ASSERT_TRUE(SelectDiskTask(main, true));
  Drain();
  DeviceObject* device = DesktopActiveWindowEx(main, false)->device;
  ASSERT_TRUE(device);
  test::ScanSetup setup;
  setup.linear = true;
  DeviceScanState* state = test::StartScan(device, setup);
  ScanModuleBase* raw = ScanModuleCreate(*state, kScanKindRaw);
  ASSERT_TRUE(raw);
  raw->active = true;
  state->modules.selectedModules |= 1u << kScanKindRaw;
  ASSERT_TRUE(test::RunToStop(*state));
  state->run.runState = ScanRunState::kIdle;
  for (int32_t i = 0; i < state->modules.moduleSlotCount; ++i)
    if (state->modules.moduleSlots[size_t(i)] == raw) state->results.focusSlot = int16_t(i);
  state->results.focusItem = 0;
  EXPECT_TRUE(OpenScanResult(main, main, *device, *state, false));
  Drain();
  FsVolume* volume = CurrentVolumeObject();
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->fsType, kFsRaw);
  EXPECT_EQ(volume->device, device);
  char16_t caption[64] = {};
  VfsNodeCaption(*volume, kVfsVolumeNode, caption, nullptr, 63);
  EXPECT_EQ(std::u16string(caption), std::u16string(kRawSignaturesVolumeName));
  EXPECT_EQ(volume->Node(kVfsRawSubNode).parent, -1) << "the raw results stand in the raw folder itself";
  // The volume's windows go with it (its tab may stay as the device's
  // editor); the device is the test's to release, its windows first.
  CloseCurrentVolume(main, false, false);
  MultiPanelWindow** windows = nullptr;
  const int32_t count = DesktopWindowsBoundTo(main, device, nullptr, &windows);
  for (int32_t i = 0; i < count; ++i) CloseEditorPanels(windows[i]);
  DesktopCloseWindows(main, windows, count, nullptr, nullptr, nullptr, true);
  delete[] windows;
  DevReleaseAll(device);
}

// With pop-up dialogs on, a panel of a composite device coming to the
// front asks for the RAID calculation check; without them nothing is asked.
TEST_F(FullScanCommandTest, APanelOfTheViewComingToTheFrontAsksForTheCalculation) {
  Shell().volumePopupDialogs = true;  // the view opens with its editor
  DeviceObject* view = OpenCalculationView();
  ASSERT_TRUE(view);
  PanelWindow* panel = DesktopActivePanelEx(main, false);
  ASSERT_TRUE(panel && panel->host && panel->host->device == view);
  for (const bool popups : {true, false}) {
    Shell().volumePopupDialogs = popups;
    main->SetIndicator(false, nullptr);
    EventQueueRemoveRange(nullptr, kEventCommand, kCmdEnterOnField, kCmdEnterOnField);
    main->SetIndicator(true, panel);
    EXPECT_EQ(Posted(kCmdEnterOnField), popups);
    EXPECT_EQ(main->indicator, panel);
  }
  EventQueueRemoveRange(nullptr, kEventCommand, kCmdEnterOnField, kCmdEnterOnField);
}


// Back in the partitions of a composite device returns to Construct RAID,
// which starts from that device's definition; the partitions loop ends.
TEST_F(FullScanCommandTest, BackFromARaidsPartitionsGoesToConstructRaid) {
  DeviceObject* view = OpenCalculationView();
  ASSERT_TRUE(view);
  PartDialogRequest request;
  EXPECT_EQ(PartitionActionCommand(main, view, kEndRaidConstruction, request), 0);
  EXPECT_TRUE(Posted(kCmdConstructRaid));
  EventQueueRemoveRange(nullptr, kEventCommand, kCmdConstructRaid, kCmdConstructRaid);
}

// The partitions window's 2801h on a disk: once its partitions were
// searched, a full scan of the whole disk is offered (its parameters
// asked); before, nothing happens.
TEST_F(FullScanCommandTest, ThePartitionsWindowOffersADiskAFullScan) {
  Main()->taskMode = kTaskSelectDisk;
  PostKey(kKeyEnter);  // "BIOS Services"
  PostKey(kKeyTab);
  PostKey(kKeyDown);
  PostKey(kKeyEnter);
  ASSERT_TRUE(SelectDiskTask(main, true));
  Drain();
  DeviceObject* device = DesktopActiveWindowEx(main, false)->device;
  ASSERT_TRUE(device);
  ShellDevice* shell = ShellDeviceFind(device);
  ASSERT_TRUE(shell && shell->part.partitionList);
  PartitionModel& model = shell->part.partitionList->model;
  const int32_t searched = model.completedLevel;
  model.completedLevel = -1;
  PartitionsWindowCommand(main, device);
  EXPECT_TRUE(asked.devices.empty()) << "not searched: no scan offered";
  model.completedLevel = std::max(searched, 0);
  PartDialogRequest request;
  EXPECT_EQ(PartitionActionCommand(main, device, kEndRaidConstruction, request), 0);
  ASSERT_EQ(asked.devices.size(), 1u);
  EXPECT_EQ(asked.devices[0], device);
  EXPECT_FALSE(Posted(kCmdConstructRaid)) << "a disk has no RAID construction";
}

}  // namespace
}  // namespace zova

/*
 * Runs device selection end to end on a headless main window: keys are queued first, then a
 * command is sent, and the dialog it opens reads those keys. The outcome is taken from the
 * windows' bound devices, the main state and the commands left in the queue. Two images serve both
 * as BIOS disks and as files on drive T:. Since the selection posts further commands, tests look
 * at the queue with Posted before Drain empties it. Each test starts from reset settings and its
 * own main window.
 */
#include "app/device_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/device_dialog_test_support.h"
#include "app/device_release.h"
#include "app/file_systems.h"
#include "app/language.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/menu_state.h"
#include "app/select_disk.h"
#include "app/settings_test_support.h"
#include "app/shell_settings.h"
#include "app/startup.h"
#include "device/desc_release.h"
#include "device/descriptor_line.h"
#include "device/enumerate.h"
#include "device/write_paths.h"
#include "partition/model.h"
#include "raid/layer.h"
#include "raid/set.h"
#include "scan/scan_controller.h"
#include "scan/scan_module_makers.h"
#include "scan/scan_state.h"
#include "ui/file_dialog.h"
#include "ui/menu.h"
#include "ui/multi_panel.h"
#include "ui/op_stack.h"
#include "ui/panel_window.h"

namespace zova {
namespace {

// A global, because the handler is a plain function without a context argument. An empty list
// means that no command was reported as not built.
std::vector<uint16_t> g_notBuilt;
void RecordNotBuilt(uint16_t command) { g_notBuilt.push_back(command); }

class DeviceSelectionTest : public DeviceDialogTest {
 protected:
  // The order fixes the numbers used in the tests: a.img is disk 80h and SectorsOf(0), b.img is
  // disk 81h and SectorsOf(1).
  DeviceSelectionTest() : DeviceDialogTest({{"local/fat12.img.xz", "a.img"}, {"local/mbr-disk.img.xz", "b.img"}}) {
    test::ResetSettingsState();
    Main()->settingsUnusable = 1;  // no zova.ini is read or written
    OpStackReset();
    g_notBuilt.clear();
    SetNotBuiltHandler(RecordNotBuilt);
    LoadBuiltinLanguage();
    SetMessageTextCallback(LookupMsgText);
    Main()->configuredLanguageIndex = 0;
    StartupSelection(nullptr, true);
    // Created once settings, language and start-up selection are in place, and torn down the other
    // way round: the destructor destroys the window before it frees the main state.
    main = WindowNew<QuitWhenIdleMain>();
    DesktopStartApp(main);
    main->startupPending = false;
  }
  ~DeviceSelectionTest() override {
    Drain();
    ViewDestroy(main);
    SetNotBuiltHandler(nullptr);
    FreeMainState();
  }

  // Select Disk / Task: the BIOS disks, then the row'th disk of the list.
  static void ChooseBiosDisk(int row) {
    PostKey(kKeyEnter);  // "BIOS Services"
    PostKey(kKeyTab);
    // This makes row + 1 steps, because the list starts above its first disk: row 0 takes one Down
    // and gives 80h, row 1 takes two and gives 81h. It holds for a dialog in its first state;
    // later the dialog reopens on the last disk chosen.
    for (int i = 0; i <= row; ++i) PostKey(kKeyDown);
    PostKey(kKeyEnter);
  }
  // Whether the command waits in the queue.
  static bool Posted(uint16_t command) {
    for (int i = 0; i < EventQueueCount(); ++i) {
      const UiEvent* e = EventQueueSlot(i);
      if (e->kind == kEventCommand && e->code() == command) return true;
    }
    return false;
  }
  ShellDevice* BoundTo(int32_t window) const {
    const MultiPanelWindow* w = DesktopWindowAt(main, window);
    // Null for a window that does not exist, for an unbound one and for a device the shell did not
    // open.
    return w ? ShellDeviceFind(w->device) : nullptr;
  }

  // A calculation view of both images opened as Select Disk opens one;
  // null when it did not open.
  DeviceObject* OpenCalculationView(uint32_t flags, const std::u16string& log) {
    RaidLayerInit();
    RaidSet set;
    if (!RaidSetInit(set)) return nullptr;
    set.type = RaidType::Stripe;
    set.stripe = 16;
    set.flags |= kRaidCalculated | flags;
    // The smaller image sets the length, so the range lies inside both members.
    const int64_t sectors = std::min(SectorsOf(0), SectorsOf(1));
    for (const char16_t* name : {u"T:\\b.img", u"T:\\a.img"})
      if (RaidAddImageMember(set, name, false, 0, sectors) < 0) return nullptr;
    RaidSetSize(set, true);
    std::copy(log.begin(), log.end(), set.path);  // the members' changes clear it
    // Emptied so that a request found afterwards can only come from this opening.
    StoredOpenObjectRequest() = {};
    if (!OpenRaidConfiguration(main, set, false)) return nullptr;
    const MultiPanelWindow* window = DesktopActiveWindowEx(main, false);
    return window ? window->device : nullptr;
  }

  QuitWhenIdleMain* main = nullptr;
};

TEST_F(DeviceSelectionTest, TheChosenDiskGoesToTheEmptyActiveWindowAndTheNextToANewTab) {
  // An unbound tab, which BindDevice fills instead of adding one; the count stays at 1.
  MultiPanelWindowNew(nullptr, nullptr, -1);
  ASSERT_EQ(main->windowCount, 1);
  ChooseBiosDisk(1);
  EXPECT_EQ(MainCommandHandler(main, kCmdSelectDisk, 0), 1);
  EXPECT_EQ(Main()->taskMode, -1);
  ASSERT_EQ(main->windowCount, 1);
  ShellDevice* second = BoundTo(0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->device->descriptor.unit, 0x81);
  EXPECT_EQ(second->device->geometry.totalSectors, SectorsOf(1));
  EXPECT_NE(std::u16string(main->windows[0]->tabTitle), u"");
  Drain();

  PostKey(kKeyUp);  // the dialog comes back on the last disk chosen
  PostKey(kKeyEnter);
  EXPECT_EQ(MainCommandHandler(main, kCmdSelectDisk, 0), 1);
  ASSERT_EQ(main->windowCount, 2);
  ShellDevice* first = BoundTo(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->device->descriptor.unit, 0x80);
  EXPECT_EQ(DesktopActiveWindowEx(main, false), main->windows[1]);
  EXPECT_EQ(BoundTo(0), second);
  EXPECT_EQ(Main()->taskMode, -1);
  EXPECT_EQ(OpStackDepth(), 0);
}

TEST_F(DeviceSelectionTest, CancelOpensAndBindsNothing) {
  PostKey(kKeyEsc);
  EXPECT_EQ(MainCommandHandler(main, kCmdSelectDisk, 0), 1);
  EXPECT_EQ(main->windowCount, 0);
  EXPECT_EQ(ShellDeviceCount(), 0);
  EXPECT_EQ(Main()->taskMode, -1);
  EXPECT_FALSE(Posted(kCmdPartitions));
}

TEST_F(DeviceSelectionTest, WithTheTabBarFullNothingIsAsked) {
  while (DesktopTabBarRoom(main)) MultiPanelWindowNew(nullptr, nullptr, -1);
  const int32_t windows = main->windowCount;
  // 3 is kTaskSelectDisk. The room check returns before the dialog, so the Esc queued next stays
  // unread.
  Main()->taskMode = 3;
  PostKey(kKeyEsc);  // would cancel a dialog
  EXPECT_FALSE(SelectDiskTask(main, true));
  EXPECT_TRUE(EventPending()) << "the dialog did not run";
  EXPECT_EQ(main->windowCount, windows);
  EXPECT_EQ(ShellDeviceCount(), 0);
}

TEST_F(DeviceSelectionTest, ShowPartitionsDecidesWhatIsShownFirst) {
  struct Case {
    int32_t setting;
    bool partitions;
    int32_t viewMode;
  };
  // Setting, partitions shown, view mode: the last two settings cross over, 1 giving the full view
  // (2) and 2 the short one (1).
  for (const Case c : {Case{0, false, 0}, Case{1, true, 2}, Case{2, true, 1}}) {
    SCOPED_TRACE(c.setting);
    Shell().showPartitions = c.setting;
    g_notBuilt.clear();
    ChooseBiosDisk(1);
    ASSERT_EQ(MainCommandHandler(main, kCmdSelectDisk, 0), 1);
    // Each pass adds a tab once the active one is bound, so the device is looked up through the
    // active window and not by a fixed index.
    ShellDevice* shown = BoundTo(DesktopIndexOf(main, DesktopActiveWindowEx(main, false)));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->partitionViewMode, c.viewMode);
    EXPECT_TRUE(g_notBuilt.empty());
    // Without the partitions the disk editor shows the device's sectors.
    EXPECT_EQ(MultiPanelFindPanelByKind(DesktopActiveWindowEx(main, false), kPanelKindEditor) != nullptr,
              !c.partitions);
    // Must be checked before Drain, which takes the posted command away.
    EXPECT_EQ(Posted(kCmdPartitions), c.partitions);
    Drain();
    if (!c.partitions) continue;
    ASSERT_EQ(MainCommandHandler(main, kCmdPartitions, 0), 1);
    EXPECT_NE(MultiPanelFindPanelByKind(DesktopActiveWindowEx(main, false), kPanelKindPartitions), nullptr);
    bool done = false;
    AppIdleWork(&done);  // the panel's first activation runs the search
    ASSERT_NE(shown->part.partitionList, nullptr);
    EXPECT_GT(shown->part.partitionList->model.RecordCount(), 0);
    EXPECT_EQ(BoundTo(DesktopIndexOf(main, DesktopActiveWindowEx(main, false))), shown) << "still bound";
    Drain();
  }
}

TEST_F(DeviceSelectionTest, ClosingTheTabReleasesItsDeviceWhenTheUserAgrees) {
  ChooseBiosDisk(1);
  MainCommandHandler(main, kCmdSelectDisk, 0);
  Drain();
  ShellDevice* shown = BoundTo(0);
  ASSERT_NE(shown, nullptr);
  DeviceDescriptor watch = shown->device->descriptor;
  ASSERT_NE(watch.refCounter, nullptr);
  // The extra reference keeps the counter alive after the device closes. If held is 2, the close
  // must bring it to 1, and the last line of the test drops that one.
  DescAddRef(watch);
  const int32_t held = *watch.refCounter;

  PostKey(kKeyEsc);  // "Do you wish to quit working with the current device?" No
  MainCommandHandler(main, 0x1008, 0);
  EXPECT_EQ(main->windowCount, 1);
  EXPECT_EQ(*watch.refCounter, held);

  PostKey(kKeyEnter);  // Yes
  MainCommandHandler(main, 0x1008, 0);
  EXPECT_EQ(main->windowCount, 0);
  EXPECT_EQ(ShellDeviceCount(), 0);
  EXPECT_EQ(*watch.refCounter, held - 1);  // the device's own reference went
  DescRelease(watch);
}

bool ItemEnabled(Menu* menu, int16_t command) {
  // An item that is not found counts as disabled, so a check for disabled proves little unless the
  // same command is seen enabled as well.
  const MenuItem* item = MenuFindItemByCommand(menu, command, true);
  return item && item->Enabled();
}

// The I/O parameters, Apply Changes and Reset All Changes have their
// owners: they run instead of saying that they are not available, and the
// two change items follow the device's pending changes.
TEST_F(DeviceSelectionTest, TheDeviceCommandsWhoseOwnersExistRun) {
  ChooseBiosDisk(0);
  MainCommandHandler(main, kCmdSelectDisk, 0);
  Drain();
  ShellDevice* shell = BoundTo(0);
  ASSERT_NE(shell, nullptr);
  MenuRebuild(main);
  // No change is pending yet; the one byte written next is enough to enable both items.
  EXPECT_FALSE(ItemEnabled(main->menuBar, 0x1061));
  const uint8_t byte = 0x5A;
  ASSERT_EQ(DevWriteVirtual(*shell->device, &byte, 1, 0, 0, 700), kDevOk);
  // The item states are worked out by MenuRebuild, so it must run again after the write.
  MenuRebuild(main);
  EXPECT_TRUE(ItemEnabled(main->menuBar, 0x1061));
  EXPECT_TRUE(ItemEnabled(main->menuBar, 0x1065));
  g_notBuilt.clear();
  PostKey(kKeyEsc);  // the parameters dialog
  EXPECT_EQ(MainCommandHandler(main, 0x1050, 0), 1);
  for (uint16_t id : {0x1061, 0x1065}) EXPECT_EQ(MainCommandHandler(main, id, 0), 1) << std::hex << id;
  EXPECT_TRUE(g_notBuilt.empty());
}

TEST_F(DeviceSelectionTest, ExitReleasesEveryDevice) {
  // Exit would otherwise ask before it lets the devices go, and no key is queued for an answer.
  Main()->askBeforeClosingDevices = 0;
  ChooseBiosDisk(0);
  MainCommandHandler(main, kCmdSelectDisk, 0);
  // The dialog reopens on disk 80h, so one Down reaches 81h.
  PostKey(kKeyDown);
  PostKey(kKeyEnter);
  MainCommandHandler(main, kCmdSelectDisk, 0);
  ASSERT_EQ(ShellDeviceCount(), 2);
  Drain();
  EXPECT_EQ(MainCommandHandler(main, kCmdExit, 0), 1);
  EXPECT_EQ(ShellDeviceCount(), 0);
  EXPECT_EQ(main->windowCount, 0);
}

TEST_F(DeviceSelectionTest, ChangingTheLanguageKeepsTheDevicesOpenAndBound) {
  ChooseBiosDisk(1);
  MainCommandHandler(main, kCmdSelectDisk, 0);
  Drain();
  MultiPanelWindow* window = DesktopWindowAt(main, 0);
  ASSERT_NE(window, nullptr);
  // Kept to compare by address later: the same window and device must survive, not new ones for
  // the same disk.
  DeviceObject* device = window->device;
  PostKey(kKeyEnter);  // the language dialog accepts the current language
  EXPECT_EQ(MainCommandHandler(main, 0x1CF1, 0), 1);
  EXPECT_EQ(DesktopWindowAt(main, 0), window);
  EXPECT_EQ(window->device, device);
  EXPECT_NE(ShellDeviceFind(device), nullptr);
  EXPECT_NE(main->menuBar, nullptr);
  EXPECT_TRUE(Main()->languageChosen);
}

TEST_F(DeviceSelectionTest, TheStartupTasksOpenTheirDeviceOrImageReadOnly) {
  DeviceDescriptor described;
  ASSERT_TRUE(DevDescribeUnit(described, DevInterface::Bios, kAccessChoiceAuto, 0x81, kDevFlagDefaults));
  // Writes the text straight into the field that DescribeStartupDevice parses, so both directions
  // of the conversion are used.
  ASSERT_GT(DescToText(described, Main()->startupTaskText, kStartupTaskTextBytes, nullptr, false, false), 0);
  DescRelease(described);
  Main()->taskMode = 0;
  EXPECT_EQ(MainCommandHandler(main, 0x1042, 0), 1);
  ShellDevice* device = BoundTo(0);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->device->descriptor.unit, 0x81);
  EXPECT_TRUE(Posted(kCmdPartitions));

  std::u16string image = u"T:\\a.img";
  // Copied without a terminator, so the rest of the path must already be zero.
  std::copy(image.begin(), image.end(), SelectDiskStatePtr()->imagePath);
  // 2 is kTaskStartupImage. Tab 0 is bound by now, so the image goes to a second tab.
  Main()->taskMode = 2;
  EXPECT_EQ(MainCommandHandler(main, 0x1042, 0), 1);
  device = BoundTo(1);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->device->descriptor.interface, DevInterface::Image);
  EXPECT_EQ(device->device->geometry.totalSectors, SectorsOf(0));
  EXPECT_FALSE(device->device->descriptor.options & kDevOptionDma) << "opened read-only";
  EXPECT_EQ(Main()->taskMode, -1);
}

// A configuration of the RAID calculation opens as it is, with its own
// references to the members; the construction set is given up.
TEST_F(DeviceSelectionTest, ACalculatedConfigurationOpensAsItIs) {
  RaidLayerInit();
  RaidSet set;
  ASSERT_TRUE(RaidSetInit(set));
  set.type = RaidType::Stripe;
  set.stripe = 16;
  const int64_t sectors = std::min(SectorsOf(0), SectorsOf(1));
  for (const char16_t* name : {u"T:\\b.img", u"T:\\a.img"}) ASSERT_GE(RaidAddImageMember(set, name, false, 0, sectors), 0);
  RaidSetSize(set, true);
  ASSERT_GT(set.totalSectors, 0);
  ASSERT_TRUE(OpenRaidConfiguration(main, set, false));
  // The set was moved out and replaced by an empty one, while the device holds both members.
  EXPECT_EQ(set.MemberCount(), 0);
  ShellDevice* device = BoundTo(0);
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(IsCompositeDevice(*device->device));
  EXPECT_EQ(device->device->raidSet.MemberCount(), 2);
  EXPECT_EQ(Main()->taskMode, -1);
  EXPECT_TRUE(g_notBuilt.empty());
}

// A calculation view, built in Construct RAID or read from a calculation's
// log, opens on its RAID calculation over the whole view instead of the
// partitions; the log's calculation is continued from the log.
TEST_F(DeviceSelectionTest, ACalculationViewStartsItsCalculation) {
  // A setting that would normally post kCmdPartitions, so its absence at the end shows that the
  // calculation took its place.
  Shell().showPartitions = 1;
  const std::u16string log = u"T:\\calc.log";
  for (const bool fromLog : {false, true}) {
    DeviceObject* view = OpenCalculationView(fromLog ? kRaidCalcLog : 0, fromLog ? log : u"");
    ASSERT_TRUE(view);
    const OpenObjectRequest request = StoredOpenObjectRequest();
    StoredOpenObjectRequest() = {};  // nothing runs when the queue drains
    EXPECT_EQ(request.device, view) << fromLog;
    EXPECT_EQ(request.moduleMask, kScanSelectRaidCalc);
    EXPECT_EQ(request.start, 0);
    EXPECT_EQ(request.length, int64_t(view->geometry.bytesPerSector) * view->geometry.totalSectors);
    EXPECT_EQ(request.hasName, fromLog);
    EXPECT_EQ(request.name, fromLog ? log : std::u16string());
    // PostRaidCalculation clears the flag even though the request carries the log's name, so the
    // log is used once.
    EXPECT_FALSE(view->raidSet.flags & kRaidCalcLog);
    EXPECT_FALSE(Posted(kCmdPartitions));
  }
  EXPECT_TRUE(g_notBuilt.empty());
}

// The hex editor's Enter and the RAID calculation command go on with the
// calculation of a calculation view, and only with "volpopupdialogs=" on.
TEST_F(DeviceSelectionTest, TheRaidCalculationTriggersStartTheCalculationOnAView) {
  DeviceObject* view = OpenCalculationView(0, u"");
  ASSERT_TRUE(view);
  StoredOpenObjectRequest() = {};
  // The parameters are asked for and cancelled.
  struct Asked : ScanControllerUi {
    bool ParamsDialog(View*, DeviceScanState& state, View*, FullScanRequest& request) override {
      kinds.push_back(request.selectedModules);
      devices.push_back(state.scanDevice);
      return false;
    }
    void Refused(View*, ScanRefusal why) override { refused.push_back(int(why)); }
    std::vector<uint32_t> kinds;
    std::vector<DeviceObject*> devices;
    std::vector<int> refused;
  } asked;
  // The installed UI and makers are kept for putting back, since asked is a local object. Only
  // EXPECT checks stand in between: an ASSERT would return early and leave the pointer to it
  // installed.
  ScanControllerUi& shellUi = ScanControllerUiInstalled();
  SetScanControllerUi(&asked);
  const ScanModuleMakers makers = ScanModuleMakersInstalled();
  ScanModuleMakersInstall(ScanModuleMakerTable());
  // Each command runs twice: with the setting off it must ask nothing, with it on exactly once.
  for (uint16_t command : {kCmdRaidCalculation, kCmdEnterOnField}) {
    Shell().volumePopupDialogs = false;
    EXPECT_EQ(MainCommandHandler(main, command, 0), 1) << command;
    EXPECT_TRUE(asked.kinds.empty()) << command;
    Shell().volumePopupDialogs = true;
    EXPECT_EQ(MainCommandHandler(main, command, 0), 1) << command;
    EXPECT_EQ(asked.kinds, std::vector<uint32_t>{kScanSelectRaidCalc}) << command;
    EXPECT_EQ(asked.devices, std::vector<DeviceObject*>{view}) << command;
    EXPECT_EQ(DeviceScanStateOf(*view), nullptr) << command;  // cancelled: nothing is kept
    asked.kinds.clear();
    asked.devices.clear();
  }
  SetScanControllerUi(&shellUi);
  ScanModuleMakersInstall(makers);
  EXPECT_TRUE(asked.refused.empty());
  EXPECT_TRUE(g_notBuilt.empty());
}

bool ImageBChosen(View*, const char*, uint16_t, uint32_t flags, char16_t* buffer, int32_t length) {
  static const char16_t kAnswer[] = u"T:\\b.img";
  // The answer has 8 characters and a terminator, so a buffer of 9 units is the shortest accepted;
  // std::end takes the terminator along in the copy.
  if ((flags & kFileDlgMulti) || length < int32_t(std::size(kAnswer))) return false;
  std::copy(std::begin(kAnswer), std::end(kAnswer), buffer);
  return true;
}

TEST_F(DeviceSelectionTest, OpenImageListsTheChosenFileAndTheDialogOffersItFirst) {
  SelectDiskFileDialogHook = ImageBChosen;
  // The hook answers the file dialog without keys, so this Enter is still queued when the Select
  // Disk dialog opens.
  PostKey(kKeyEnter);  // the image, focused in the Select Disk dialog
  EXPECT_EQ(MainCommandHandler(main, kCmdOpenImage, 0), 1);
  SelectDiskFileDialogHook = SelectDiskFileDialogRun;
  EXPECT_EQ(std::u16string(SelectDiskStatePtr()->imagePath), u"T:\\b.img");
  ShellDevice* device = BoundTo(0);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->device->descriptor.interface, DevInterface::Image);
  EXPECT_EQ(device->device->geometry.totalSectors, SectorsOf(1));
  EXPECT_EQ(Main()->taskMode, -1);

  SelectDiskFileDialogHook = [](View*, const char*, uint16_t, uint32_t, char16_t*, int32_t) { return false; };
  EXPECT_EQ(MainCommandHandler(main, kCmdOpenImage, 0), 1);  // no file chosen: nothing more opens
  SelectDiskFileDialogHook = SelectDiskFileDialogRun;
  EXPECT_EQ(ShellDeviceCount(), 1);
}

TEST_F(DeviceSelectionTest, ADeviceThatDoesNotOpenOffersAnotherChoice) {
  // A file of no bytes can be described as an image but does not open, which leads to the retry
  // question.
  folder.WriteBytes("empty.img", {});
  std::u16string image = u"T:\\empty.img";
  std::copy(image.begin(), image.end(), SelectDiskStatePtr()->imagePath);
  Main()->taskMode = 2;
  PostKey(kKeyEsc);  // "Could not open the selected device." Cancel
  EXPECT_FALSE(SelectDiskTask(main, true));
  EXPECT_EQ(ShellDeviceCount(), 0);
  EXPECT_EQ(main->windowCount, 0);

  // Set again because SelectDiskTask resets the task even when nothing opens; the image path is
  // unchanged.
  Main()->taskMode = 2;
  PostKey(kKeyEnter);  // OK: the Select Disk dialog
  // These keys are queued behind the Enter for the message, in the order the two boxes read them.
  ChooseBiosDisk(1);
  EXPECT_TRUE(SelectDiskTask(main, true));
  ShellDevice* device = BoundTo(0);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->device->descriptor.unit, 0x81);
}

}  // namespace
}  // namespace zova

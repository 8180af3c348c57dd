#include <gtest/gtest.h>

#include "app/device_dialog_test_support.h"
#include "app/device_release.h"
#include "app/device_selection.h"
#include "app/editor_commands.h"
#include "app/fs_module_makers.h"
#include "app/language.h"
#include "app/main_commands.h"
#include "app/main_window.h"
#include "app/partitions_command.h"
#include "app/settings_test_support.h"
#include "app/shell_test_support.h"
#include "app/shell_routines.h"
#include "app/shell_settings.h"
#include "app/startup.h"
#include "app/volume_open.h"
#include "app/volume_services.h"
#include "device/write_paths.h"
#include "partition/model.h"
#include "partition/ui/partitions_dialog.h"
#include "ui/app_commands.h"
#include "ui/button_bar.h"
#include "ui/multi_panel.h"
#include "ui/op_stack.h"
#include "ui/panel_window.h"
#include "volume/fs_module_table.h"
#include "volume/fs_volume.h"
#include "volume/panel_commands.h"

namespace zova {
namespace {

// mbr-disk.img opened through Select Disk with the settings as they are
// by default: its partitions come up as a panel of its tab.
class PartitionsPanelTest : public DeviceDialogTest {
 protected:
  PartitionsPanelTest() : DeviceDialogTest({{"local/mbr-disk.img.xz", "mbr.img"}}) {
    main = test::StartTestShell<QuitWhenIdleMain>();
  }
  ~PartitionsPanelTest() override {
    Drain();
    CloseVolume(main, false, false, true);
    test::StopTestShell(main);
    PartAdvancedSetting = false;
  }

  // Select Disk, the BIOS disk, then the posted Partitions command and the
  // idle passes after it (the first one runs the search).
  void OpenTheDisk() {
    PostKey(kKeyEnter);
    PostKey(kKeyTab);
    PostKey(kKeyDown);
    PostKey(kKeyEnter);
    ASSERT_EQ(MainCommandHandler(main, kCmdSelectDisk, 0), 1);
    MultiPanelWindow* window = DesktopActiveWindowEx(main, false);
    ASSERT_NE(window, nullptr);
    shell = ShellDeviceFind(window->device);
    ASSERT_NE(shell, nullptr);
    AppRunMainLoop();
  }
  PartitionsDialog* Kept() const {
    return shell->part.partitionList ? shell->part.partitionList->perDeviceDialog : nullptr;
  }
  int32_t RowStartingAt(int64_t lba) const {
    const PartitionModel& m = shell->part.partitionList->model;
    for (int32_t row = 0; row < int32_t(m.rows.size()); ++row) {
      const PartitionRecord& r = m.work[size_t(m.rows[size_t(row)].record)];
      if (r.start == lba * 512 && r.kind == kKindPrimary) return row;
    }
    return -1;
  }
  static int32_t PanelsOfKind(MainWindow* app, uint32_t kind) {
    int32_t n = 0;
    for (int32_t i = 0; i < app->windowCount; ++i) n += MultiPanelFindPanelByKind(app->windows[i], kind) != nullptr;
    return n;
  }

  QuitWhenIdleMain* main = nullptr;
  ShellDevice* shell = nullptr;
};

TEST_F(PartitionsPanelTest, ThePanelShowsInTheDevicesTabAndIsActivatedAgain) {
  OpenTheDisk();
  ASSERT_EQ(main->windowCount, 1);
  MultiPanelWindow* tab = main->windows[0];
  EXPECT_EQ(tab->device, shell->device);
  auto* panel = dynamic_cast<ViewPanelWindow*>(tab->slots[kSlotEditor]);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->windowKind, kPanelKindPartitions);
  PartitionsDialog* dialog = Kept();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(panel->content, dialog);
  EXPECT_TRUE(dialog->Embedded());
  EXPECT_GE(RowStartingAt(2048), 0) << "the first activation read the tables";
  EXPECT_EQ(DesktopActivePanelEx(main, false), panel);

  // From another tab the command brings the same panel back.
  MultiPanelWindow* other = MultiPanelWindowNew(nullptr, nullptr, -1);
  DesktopSwitchToWindow(main, other);
  ASSERT_EQ(DesktopActiveWindowEx(main, false), other);
  PartitionsCommand(main, shell->device);
  EXPECT_EQ(DesktopActiveWindowEx(main, false), tab);
  EXPECT_EQ(tab->slots[kSlotEditor], panel);
  EXPECT_EQ(Kept(), dialog);
  EXPECT_EQ(PanelsOfKind(main, kPanelKindPartitions), 1);
  EXPECT_EQ(OpStackDepth(), 0);
}

// The editor and the partitions take turns in the editor's slot of the tab:
// each asks the other to go, and the dialog goes with its panel.
TEST_F(PartitionsPanelTest, TheEditorAndThePartitionsReplaceEachOther) {
  OpenTheDisk();
  MultiPanelWindow* tab = main->windows[0];
  PhysicalSectorsCommand(main, shell->device);
  ASSERT_EQ(main->windowCount, 1);
  ASSERT_NE(tab->slots[kSlotEditor], nullptr);
  EXPECT_EQ(tab->slots[kSlotEditor]->windowKind, kPanelKindEditor);
  EXPECT_EQ(PanelsOfKind(main, kPanelKindPartitions), 0);
  EXPECT_EQ(Kept(), nullptr);
  PartitionsCommand(main, shell->device);
  ASSERT_EQ(main->windowCount, 1);
  ASSERT_NE(tab->slots[kSlotEditor], nullptr);
  EXPECT_EQ(tab->slots[kSlotEditor]->windowKind, kPanelKindPartitions);
  EXPECT_EQ(PanelsOfKind(main, kPanelKindEditor), 0);
  EXPECT_NE(Kept(), nullptr);
}

// Enter on a row ends the embedded dialog as the modal one ends: the shell
// opens the partition's volume, in a tab of its own.
TEST_F(PartitionsPanelTest, EnterOnAPartitionOpensItsVolume) {
  OpenTheDisk();
  PartitionsDialog* dialog = Kept();
  ASSERT_NE(dialog, nullptr);
  const int32_t row = RowStartingAt(2048);
  ASSERT_GE(row, 0);
  ListFocusItem(dialog->list, row, true);
  PostKey(kKeyEnter, 0x0D);
  AppRunMainLoop();
  FsVolume* volume = CurrentVolumeObject();
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->fsType, kFsFat);
  EXPECT_EQ(volume->device, shell->device);
  EXPECT_EQ(dialog->postedEnding, 0) << "the shell took the ending";
  ASSERT_EQ(main->windowCount, 2);
  EXPECT_NE(MultiPanelFindPanelByKind(main->windows[0], kPanelKindPartitions), nullptr) << "the partitions stay";
  EXPECT_EQ(DesktopActiveWindowEx(main, false)->volume, volume);
}

// The idle work gives the active window the buttons of what it shows: none
// over the partitions, the volume's own in the volume's tab, Select Disk in
// a window without a device.
TEST_F(PartitionsPanelTest, TheActiveWindowsButtonsFollowWhatItShows) {
  OpenTheDisk();
  MultiPanelWindow* partitions = main->windows[0];
  ASSERT_TRUE(partitions->buttonBar);
  EXPECT_EQ(partitions->buttonBar->shownCount, 0);
  ListFocusItem(Kept()->list, RowStartingAt(2048), true);
  PostKey(kKeyEnter, 0x0D);
  AppRunMainLoop();
  FsVolume* volume = CurrentVolumeObject();
  ASSERT_NE(volume, nullptr);
  MultiPanelWindow* tab = DesktopActiveWindowEx(main, false);
  ASSERT_NE(tab, partitions);
  const PanelButtonRow row = VolumePanelMenu(*volume, tab, false, true);
  ASSERT_GT(row.count, 0);
  ASSERT_TRUE(tab->buttonBar);
  ASSERT_EQ(tab->buttonBar->shownCount, row.count);
  for (int32_t i = 0; i < row.count; ++i) EXPECT_EQ(tab->buttonBar->shown[i].command, row.buttons[i].command) << i;

  DesktopSwitchToWindow(main, partitions);
  AppRunMainLoop();
  EXPECT_EQ(partitions->buttonBar->shownCount, 0) << "still none over the partitions";
  MultiPanelWindow* bare = MultiPanelWindowNew(nullptr, nullptr, -1);
  DesktopSwitchToWindow(main, bare);
  AppRunMainLoop();
  ASSERT_TRUE(bare->buttonBar);
  ASSERT_EQ(bare->buttonBar->shownCount, 1);
  EXPECT_EQ(bare->buttonBar->shown[0].command, kCmdSelectDisk);
}

// After the device's changes were dropped (or written) the panel reads the
// tables again; a window of another device is not told.
TEST_F(PartitionsPanelTest, ARefreshReadsTheTablesAgain) {
  OpenTheDisk();
  PartitionsDialog* dialog = Kept();
  ASSERT_NE(dialog, nullptr);
  const PartitionList& list = *shell->part.partitionList;
  const uint8_t byte = 0;
  ASSERT_EQ(DevWriteVirtual(*shell->device, &byte, 1, 0, 0, 0x1C2), kDevOk);  // the first entry's type
  ASSERT_NE(list.buildStamp[1], shell->device->changeSeq);
  MultiPanelWindow* other = MultiPanelWindowNew(nullptr, nullptr, -1);
  RefreshPartitionsPanel(shell->device, other);
  EXPECT_NE(list.buildStamp[1], shell->device->changeSeq);
  RefreshPartitionsPanel(shell->device, main->windows[0]);
  EXPECT_EQ(list.buildStamp[1], shell->device->changeSeq);
  EXPECT_LT(RowStartingAt(2048), 0) << "the entry is read as changed";
  EXPECT_EQ(Kept(), dialog);
}

// Switching to advanced mode rebuilds the dialog: its panel is replaced in
// the same slot of the same tab by one that has the editing row.
TEST_F(PartitionsPanelTest, TheRebuildEndingReplacesThePanel) {
  OpenTheDisk();
  PartitionsDialog* dialog = Kept();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->advanced);
  ViewSendCommand(dialog, kCmdPartAdvancedMode, 0);
  AppRunMainLoop();
  ASSERT_EQ(main->windowCount, 1);
  auto* panel = dynamic_cast<ViewPanelWindow*>(main->windows[0]->slots[kSlotEditor]);
  ASSERT_NE(panel, nullptr);
  PartitionsDialog* rebuilt = Kept();
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(panel->content, rebuilt);
  EXPECT_TRUE(rebuilt->advanced);
  EXPECT_NE(rebuilt->tools, nullptr);
  EXPECT_EQ(PanelsOfKind(main, kPanelKindPartitions), 1);
}

// With pop-up dialogs the command runs the modal dialog and leaves no panel.
TEST_F(PartitionsPanelTest, WithPopupDialogsTheModalDialogRuns) {
  Shell().volumePopupDialogs = true;
  PostKey(kKeyEnter);
  PostKey(kKeyTab);
  PostKey(kKeyDown);
  PostKey(kKeyEnter);
  ASSERT_EQ(MainCommandHandler(main, kCmdSelectDisk, 0), 1);
  Drain();
  PostKey(kKeyEsc, 0x1B);  // Close
  ASSERT_EQ(MainCommandHandler(main, kCmdPartitions, 0), 1);
  EXPECT_FALSE(EventPending()) << "the dialog took the key";
  EXPECT_EQ(PanelsOfKind(main, kPanelKindPartitions), 0);
  ShellDevice* opened = ShellDeviceFind(main->windows[0]->device);
  ASSERT_NE(opened, nullptr);
  ASSERT_NE(opened->part.partitionList, nullptr);
  EXPECT_EQ(opened->part.partitionList->perDeviceDialog, nullptr);
  EXPECT_GT(opened->part.partitionList->model.RecordCount(), 0);
}

}  // namespace
}  // namespace zova

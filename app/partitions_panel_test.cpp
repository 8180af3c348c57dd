#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/device_dialog_test_support.h"
#include "app/device_release.h"
#include "app/device_selection.h"
#include "app/editor_commands.h"
#include "app/file_systems.h"
#include "app/language.h"
#include "app/main_commands.h"
#include "app/main_menu.h"
#include "app/main_window.h"
#include "app/menu_state.h"
#include "app/partitions_command.h"
#include "app/settings_test_support.h"
#include "app/shell_routines.h"
#include "app/shell_settings.h"
#include "app/shell_test_support.h"
#include "app/startup.h"
#include "app/volume_open.h"
#include "app/volume_services.h"
#include "base/endian.h"
#include "device/dump_write.h"
#include "device/transfer.h"
#include "device/write_paths.h"
#include "editor/ui/editor_window.h"
#include "editor/view_modes.h"
#include "fs/fat/fat_facts.h"
#include "host/test_temp_folder.h"
#include "partition/model.h"
#include "partition/ui/partitions_dialog.h"
#include "ui/app_commands.h"
#include "ui/button.h"
#include "ui/button_bar.h"
#include "ui/desktop.h"
#include "ui/menu.h"
#include "ui/multi_panel.h"
#include "ui/op_stack.h"
#include "ui/panel_window.h"
#include "volume/fs_descriptor.h"
#include "volume/fs_volume.h"
#include "volume/panel_commands.h"

namespace zova {
namespace {

std::vector<uint16_t> g_unbuilt;
void RecordUnbuilt(uint16_t command) { g_unbuilt.push_back(command); }

// mbr-disk.img opened through Select Disk with the settings as they are
// by default: its partitions come up as a panel of its tab.
class PartitionsPanelTest : public DeviceDialogTest {
 protected:
  PartitionsPanelTest() : DeviceDialogTest({{"local/mbr-disk.img.xz", "mbr.img"}}) {
    main = test::StartTestShell<QuitWhenIdleMain>();
    g_unbuilt.clear();
    SetNotBuiltHandler(RecordUnbuilt);
  }
  ~PartitionsPanelTest() override {
    Drain();
    CloseVolume(main, false, false, true);
    test::StopTestShell(main);
    PartAdvancedSetting = false;
    Shell().debugMode = false;
    SetNotBuiltHandler(nullptr);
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

  // The real menu bar: F10, the arrows to the bar item that holds the
  // command, Down to open it (no item is current then) and to step over
  // the enabled items before it, Enter; then the main loop runs it.
  // What the command's own dialogs get is queued behind.
  void ChooseFromMainMenu(int16_t command, const std::function<void()>& answers = {}) {
    MenuRebuild(main);
    ASSERT_NE(main->menuBar, nullptr);
    int barIndex = 0;
    Menu* submenu = nullptr;
    for (MenuItem* item = main->menuBar->first; item && !submenu; item = item->next) {
      if (item->IsSubmenu() && MenuFindItemByCommand(item->submenu, command, false))
        submenu = item->submenu;
      else if (!item->IsSeparator())
        ++barIndex;
    }
    ASSERT_NE(submenu, nullptr) << std::hex << command;
    const MenuItem* target = MenuFindItemByCommand(submenu, command, false);
    ASSERT_TRUE(target && target->Enabled()) << "the item is enabled";
    int steps = 0;
    for (MenuItem* item = submenu->first; item && item != target; item = item->next)
      if (!item->IsSeparator() && item->Enabled()) ++steps;
    PostKey(0x4400);  // F10
    for (int i = 0; i < barIndex; ++i) PostKey(kKeyRight);
    PostKey(kKeyDown);
    for (int i = 0; i <= steps; ++i) PostKey(kKeyDown);
    PostKey(kKeyEnter, 0x0D);
    if (answers) answers();
    AppRunMainLoop();
  }
  // The menus built anew, as switching the debug mode does.
  void MenusAgain() {
    WindowDetachMenuBar(main);
    FreeMenuCache();
    DesktopUpdateMenuBar(main, DesktopActivePanelEx(main, false), 0);
    MenuRebuild(main);
  }
  ObjectEditorWindow* EditorOf(MultiPanelWindow* tab) const {
    return dynamic_cast<ObjectEditorWindow*>(MultiPanelFindPanelByKind(tab, kPanelKindEditor));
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

// In advanced mode the embedded dialog shows its focused row in the disk
// editor beside it, keeping the focus; "Show Disk Editor" closes and brings
// back that editor, and one closed by hand stays closed.
TEST_F(PartitionsPanelTest, AdvancedModeShowsTheFocusedRowInTheEditorBeside) {
  OpenTheDisk();
  ViewSendCommand(Kept(), kCmdPartAdvancedMode, 0);
  AppRunMainLoop();
  PartitionsDialog* dialog = Kept();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->advanced && dialog->showEditor);
  MultiPanelWindow* tab = main->windows[0];
  ListFocusItem(dialog->list, RowStartingAt(2048), true);
  AppRunMainLoop();
  ObjectEditorWindow* editor = EditorOf(tab);
  ASSERT_NE(editor, nullptr) << "the editor opened beside";
  ASSERT_NE(editor->view, nullptr);
  EXPECT_NE(MultiPanelSlotOf(tab, editor), kSlotEditor) << "the partitions keep their slot";
  EXPECT_EQ(tab->slots[kSlotEditor]->windowKind, kPanelKindPartitions);
  EXPECT_EQ(editor->cursorDevicePosition, 2048 * 512) << "the FAT volume's boot sector";
  EXPECT_EQ(DesktopActivePanelEx(main, false)->windowKind, kPanelKindPartitions) << "the focus stays";
  const Rect shown = ViewExtent(tab->slots[kSlotEditor]);
  ASSERT_NE(dialog->openVolume, nullptr);
  EXPECT_LE(ViewBounds(dialog->openVolume).b.y, RectHeight(shown)) << "the buttons stay in sight";
  EXPECT_LE(ViewBounds(dialog).b.y, RectHeight(shown) + 1);

  ListFocusItem(dialog->list, 0, true);  // the disk: its MBR
  AppRunMainLoop();
  editor = EditorOf(tab);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->view->viewMode, kViewModeMbr);
  EXPECT_LT(editor->cursorDevicePosition, 512) << "on a field of sector 0";
  EXPECT_EQ(PanelsOfKind(main, kPanelKindEditor), 1) << "one editor follows the selection";

  ViewSendCommand(dialog, kCmdShowEditor, 0);
  AppRunMainLoop();
  EXPECT_FALSE(dialog->showEditor);
  EXPECT_EQ(EditorOf(tab), nullptr) << "switched off: the editor closed";
  ListFocusItem(dialog->list, RowStartingAt(2048), true);
  AppRunMainLoop();
  EXPECT_EQ(EditorOf(tab), nullptr) << "and stays closed";

  ViewSendCommand(dialog, kCmdShowEditor, 0);
  AppRunMainLoop();
  editor = EditorOf(tab);
  ASSERT_NE(editor, nullptr) << "switched on again";
  EXPECT_EQ(editor->cursorDevicePosition, 2048 * 512);
  tab->RequestClosePanel(editor, 0);
  AppRunMainLoop();
  EXPECT_EQ(EditorOf(tab), nullptr);
  EXPECT_FALSE(dialog->showEditor) << "closed by hand: not shown again";
  ListFocusItem(dialog->list, 0, true);
  AppRunMainLoop();
  EXPECT_EQ(EditorOf(tab), nullptr);
  EXPECT_TRUE(g_unbuilt.empty());
  PartShowEditorSetting = true;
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

// Editor > "P&artitions Table" opens the whole disk in the view of its
// partitioning: this disk's list says MBR.
TEST_F(PartitionsPanelTest, ThePartitionsTableItemOpensTheMbrView) {
  OpenTheDisk();
  ChooseFromMainMenu(kCmdPartitionsTable);
  ObjectEditorWindow* editor = EditorOf(DesktopActiveWindowEx(main, false));
  ASSERT_NE(editor, nullptr) << "the editor opened";
  ASSERT_NE(editor->view, nullptr);
  EXPECT_EQ(editor->view->viewMode, kViewModeMbr);
  EXPECT_EQ(editor->device, shell->device);
  EXPECT_TRUE(g_unbuilt.empty());
}

// A view's request to open sectors (the special-sector search sends one) is
// opened once the sender has returned; one for a device the active window
// does not show is dropped.
TEST_F(PartitionsPanelTest, AViewsSectorRequestOpensAtIdleTime) {
  OpenTheDisk();
  SectorOpenRequest elsewhere;
  elsewhere.viewMode = kViewModeHex;
  AppSendMessage<kCmdOpenSectorsRequest>(&elsewhere);
  AppRunMainLoop();
  EXPECT_EQ(main->pendingOpen.viewMode, 0);
  EXPECT_EQ(EditorOf(DesktopActiveWindowEx(main, false)), nullptr);
  SectorOpenRequest request;
  request.device = shell->device;
  request.cursorLba = 2;
  request.viewMode = kViewModeHex;
  AppSendMessage<kCmdOpenSectorsRequest>(&request);
  EXPECT_EQ(EditorOf(DesktopActiveWindowEx(main, false)), nullptr) << "not while the sender runs";
  AppRunMainLoop();
  ObjectEditorWindow* editor = EditorOf(DesktopActiveWindowEx(main, false));
  ASSERT_NE(editor, nullptr) << "the editor opened";
  EXPECT_EQ(editor->device, shell->device);
  EXPECT_EQ(editor->cursorDevicePosition, 2 * 512);
  EXPECT_TRUE(g_unbuilt.empty());
}

// Tools > "Reopen Volume Parameters..." is there for a volume opened with
// parameters: it runs the volume's parameters dialog and opens the volume
// again (after the question about the one that is open).
TEST_F(PartitionsPanelTest, ReopenVolumeParametersRunsTheDialogAndOpensAgain) {
  OpenTheDisk();
  ListFocusItem(Kept()->list, RowStartingAt(2048), true);
  PostKey(kKeyEnter, 0x0D);
  AppRunMainLoop();
  FsVolume* first = CurrentVolumeObject();
  ASSERT_NE(first, nullptr);
  ASSERT_FALSE(TheCurrentVolume().params.data.empty());
  const std::vector<uint8_t> params = TheCurrentVolume().params.data;
  first->volumeShortName[0] = u'#';  // a mark the new volume will not have
  // The parameters dialog takes the first Enter (OK), the close question
  // the next (Yes).
  ChooseFromMainMenu(kCmdReopenVolumeParams, [] {
    PostKey(kKeyEnter, 0x0D);
    PostKey(kKeyEnter, 0x0D);
  });
  FsVolume* again = CurrentVolumeObject();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->volumeShortName[0], u'#') << "a new volume";
  EXPECT_EQ(again->fsType, kFsFat);
  EXPECT_EQ(again->device, shell->device);
  EXPECT_EQ(TheCurrentVolume().params.data, params) << "the same parameters";
  EXPECT_FALSE(EventPending()) << "the dialog and the question took their keys";
  EXPECT_TRUE(g_unbuilt.empty());
}

// Without stored parameters the item stays greyed.
TEST_F(PartitionsPanelTest, ReopenVolumeParametersNeedsAVolume) {
  OpenTheDisk();
  MenuRebuild(main);
  const MenuItem* item = MenuFindItemByCommand(main->menuBar, kCmdReopenVolumeParams, true);
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->Enabled());
  EXPECT_EQ(MainCommandHandler(main, kCmdReopenVolumeParams, 0), 0) << "declined without a volume";
}

// "Dumping I/O to .dat File..." (a debug item of the Disk menu) asks for the file and
// logs the device's reads into it, ticked while it logs; chosen again it
// stops and closes the file with its record count.
TEST_F(PartitionsPanelTest, TheIoDumpItemLogsTheDevicesReadsUntilChosenAgain) {
  Shell().debugMode = true;
  OpenTheDisk();
  MenusAgain();  // with the debug items
  // The item's command as the menu posts it; the file it asks for (the
  // dialog's answer stands in) lies in the test's folder, drive T:.
  static const std::u16string answer = u"T:\\IO.DAT";
  static DumpPathRequest asked;
  static int calls = 0;
  calls = 0;
  SetDumpPathHook([](const DumpPathRequest& request, char16_t* path) {
    if (calls++ > 0) return false;  // a second ask: cancelled
    asked = request;
    std::copy(answer.begin(), answer.end(), path);
    path[answer.size()] = 0;
    return true;
  });
  AppPostCommand(kCmdIoLog);
  AppRunMainLoop();
  EXPECT_STREQ(asked.title, "Dump device i/o data");
  EXPECT_EQ(std::u16string(asked.defaultName), u"dump.dat");
  EXPECT_STREQ(asked.masks, "*.dat");
  EXPECT_EQ(calls, 1) << "the file opened at the first answer";
  DeviceObject& device = *shell->device;
  ASSERT_TRUE(device.ioLog.active) << "the log runs";
  MenuRebuild(main);
  const MenuItem* item = MenuFindItemByCommand(main->menuBar, kCmdIoLog, true);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->flags & kMenuChecked);
  std::vector<uint8_t> sector(512);
  uint32_t done = 0, good = 0;
  ASSERT_EQ(DevReadWriteSectors(device, sector.data(), 512, 2048, &done, &good, kIoBypassCache, 0), kDevOk);
  EXPECT_EQ(MainCommandHandler(main, kCmdIoLog, 0), 1);
  EXPECT_FALSE(device.ioLog.active) << "stopped";
  MenuRebuild(main);
  EXPECT_FALSE(MenuFindItemByCommand(main->menuBar, kCmdIoLog, true)->flags & kMenuChecked);
  std::ifstream in(folder.path() / "IO.DAT", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), size_t(40 + 32 + 512));
  EXPECT_EQ(bytes.substr(0, 4), "DBKP");
  EXPECT_GE(LoadLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + 32), 1u) << "closed with its count";
  EXPECT_TRUE(g_unbuilt.empty());
  Shell().debugMode = false;
  MenusAgain();
  SetDumpPathHook(nullptr);
}

}  // namespace
}  // namespace zova

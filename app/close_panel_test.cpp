// Closing one panel of a real FAT floppy's volume, opened as the program
// opens its disks: Ctrl+F2 on the file panel closes it alone, Ctrl+F1 on the
// tree closes the volume once its question is answered Yes, and a panel's
// own request to close goes through the same road, which closes the device
// when that panel was all that showed it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/device_dialog_test_support.h"
#include "app/device_release.h"
#include "app/editor_commands.h"
#include "app/main_commands.h"
#include "app/main_state.h"
#include "app/main_window.h"
#include "app/shell_test_support.h"
#include "app/shell_volume_test_support.h"
#include "app/volume_open.h"
#include "device/device.h"
#include "device/device_layer_test_support.h"
#include "device/test_open_device.h"
#include "host/test_temp_folder.h"
#include "scan/scan_test_support.h"
#include "ui/desktop.h"
#include "ui/dialog.h"
#include "ui/dialog_test_support.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "volume/fs_descriptor.h"
#include "volume/fs_volume.h"

namespace zova {
namespace {

std::vector<uint16_t> g_notBuilt;
void RecordNotBuilt(uint16_t command) { g_notBuilt.push_back(command); }

using test::UnpackedImage;

class ClosePanelTest : public UnpackedImage, public DialogRunTest {
 protected:
  ClosePanelTest() : UnpackedImage("local/fat12.img.xz"), DialogRunTest({"--disk", path_}) {
    main = test::StartTestShell<QuitWhenIdleMain>();
    Main()->askBeforeClosingDevices = 1;
    device = test::OpenShellBiosDisk();
    g_notBuilt.clear();
    SetNotBuiltHandler(RecordNotBuilt);
  }
  ~ClosePanelTest() override {
    Drain();
    EXPECT_TRUE(g_notBuilt.empty());
    SetNotBuiltHandler(nullptr);
    CloseVolume(main, false, false, true);
    test::ReleaseShellDevice(main, device);
    test::StopTestShell(main);
  }

  // The floppy's FAT12 volume in its tab, the device's only one: the tree
  // and the file panel.
  MultiPanelWindow* OpenVolume() {
    if (!device || !test::OpenFatVolumeAtStart(main, *device)) return nullptr;
    Drain();
    MultiPanelWindow* window = DesktopActiveWindowEx(main, false);
    if (!CurrentVolumeObject() || main->windowCount != 1 || !window || !window->slots[kSlotTree] ||
        !window->slots[kSlotFiles])
      return nullptr;
    return window;
  }

  // The panel's request to close, as a panel makes it, with the answer to a
  // question it may raise queued behind it.
  void RequestClose(PanelWindow* panel, uint16_t answerKey) {
    panel->host->RequestClosePanel(panel, 0);
    if (answerKey) PostKey(answerKey);
    AppRunMainLoop();
  }

  bool DeviceOpen() const { return ShellDeviceFind(device) != nullptr; }

  test::DeviceLayerUp layer{m.machine()};
  QuitWhenIdleMain* main = nullptr;
  DeviceObject* device = nullptr;
};

// Ctrl+F1 and Ctrl+F2 show a panel the active one is not; on a panel of
// their own kind they close it. The file panel goes alone: the tree and
// the volume stay, and Ctrl+F2 shows a file panel again.
TEST_F(ClosePanelTest, TheFilePanelsKeyClosesTheActiveFilePanel) {
  MultiPanelWindow* window = OpenVolume();
  ASSERT_NE(window, nullptr);
  PanelWindow* tree = window->slots[kSlotTree];
  ASSERT_TRUE(window->slots[kSlotFiles]->Activate());
  EXPECT_EQ(MainCommandHandler(main, kCmdDirectoryTree, 0), 1);
  EXPECT_EQ(window->slots[kSlotTree], tree) << "shown, not closed";
  ASSERT_NE(window->slots[kSlotFiles], nullptr);
  ASSERT_TRUE(window->slots[kSlotFiles]->Activate());

  EXPECT_EQ(MainCommandHandler(main, kCmdFilePanel, 0), 1);
  EXPECT_EQ(window->slots[kSlotFiles], nullptr);
  EXPECT_EQ(window->slots[kSlotTree], tree);
  EXPECT_NE(CurrentVolumeObject(), nullptr);
  EXPECT_TRUE(DeviceOpen());
  EXPECT_EQ(DesktopActivePanelEx(main, false), tree);

  EXPECT_EQ(MainCommandHandler(main, kCmdFilePanel, 0), 1);
  EXPECT_NE(DesktopFindPanel(device, CurrentVolumeObject(), kPanelKindFiles), nullptr) << "shown again";
}

// Ctrl+F1 on the tree closes the volume, only when its question is
// answered Yes; the device stays with its tab.
TEST_F(ClosePanelTest, TheTreesKeyClosesTheVolumeAfterItsQuestion) {
  MultiPanelWindow* window = OpenVolume();
  ASSERT_NE(window, nullptr);
  PanelWindow* tree = window->slots[kSlotTree];
  ASSERT_EQ(DesktopActivePanelEx(main, false), tree);

  PostKey(kKeyEsc);  // "Opened volume will be closed." refused
  EXPECT_EQ(MainCommandHandler(main, kCmdDirectoryTree, 0), 1);
  EXPECT_NE(CurrentVolumeObject(), nullptr);
  EXPECT_EQ(window->slots[kSlotTree], tree);

  PostKey(kKeyEnter);  // Yes
  EXPECT_EQ(MainCommandHandler(main, kCmdDirectoryTree, 0), 1);
  EXPECT_EQ(CurrentVolumeObject(), nullptr);
  EXPECT_TRUE(DeviceOpen());
  ASSERT_EQ(main->windowCount, 1);
  EXPECT_EQ(main->windows[0]->slots[kSlotTree], nullptr);
  EXPECT_EQ(main->windows[0]->slots[kSlotFiles], nullptr);
}

// A panel's own request: beside another panel it goes alone, without a
// question; as the device's last panel the device closes instead, once
// its question is answered Yes.
TEST_F(ClosePanelTest, ThePanelsRequestClosesTheDeviceWithItsLastPanel) {
  MultiPanelWindow* window = OpenVolume();
  ASSERT_NE(window, nullptr);
  RequestClose(window->slots[kSlotFiles], 0);
  EXPECT_EQ(window->slots[kSlotFiles], nullptr);
  ASSERT_NE(window->slots[kSlotTree], nullptr);
  EXPECT_NE(CurrentVolumeObject(), nullptr);
  EXPECT_TRUE(DeviceOpen());

  // Without the volume, its tab shows the device's editor alone.
  ASSERT_TRUE(CloseVolume(main, false, false, true));
  ASSERT_EQ(main->windowCount, 1);
  PanelWindow* editor = main->windows[0]->slots[kSlotEditor];
  ASSERT_NE(editor, nullptr);
  ASSERT_FALSE(MultiPanelHasPanels(editor->host, 2));

  RequestClose(editor, kKeyEsc);  // "close the device?" refused
  EXPECT_TRUE(DeviceOpen());
  ASSERT_EQ(main->windowCount, 1);
  EXPECT_EQ(main->windows[0]->slots[kSlotEditor], editor);

  RequestClose(editor, kKeyEnter);
  EXPECT_FALSE(DeviceOpen());
  EXPECT_EQ(main->windowCount, 0);
  device = nullptr;
}

// A request for a panel outside the active window, or for none, closes
// nothing and is no unbuilt command.
TEST_F(ClosePanelTest, ARequestOutsideTheActiveWindowClosesNothing) {
  MultiPanelWindow* window = OpenVolume();
  ASSERT_NE(window, nullptr);
  PanelWindow* files = window->slots[kSlotFiles];
  std::unique_ptr<DeviceObject> other = BareDevice(1000, 512);
  MultiPanelWindow* front = MultiPanelWindowNew(other.get(), nullptr, -1);
  auto* panel = new ViewPanelWindow(front, kPanelKindEditor, other.get(), nullptr);
  ViewPanelSetDialog(panel, new Dialog(MakeRect(0, 0, 20, 4), 0, kDialogEmbedded));
  PanelWindowShow(panel);
  MultiPanelAttach(front, panel, kSlotEditor, true);
  DesktopSwitchToWindow(main, front);
  ASSERT_EQ(DesktopActiveWindowEx(main, false), front);

  RequestClose(files, 0);
  EXPECT_EQ(window->slots[kSlotFiles], files);
  EXPECT_EQ(MainCommandHandler(main, kCmdClosePanel, 0), 1);
  EXPECT_EQ(front->slots[kSlotEditor], panel);
  EXPECT_TRUE(DeviceOpen());
  DesktopCloseWindows(main, &front, 1, nullptr, nullptr, nullptr, true);
}

// The search panel's command closes a search panel that is the active one.
TEST_F(ClosePanelTest, TheSearchCommandClosesTheActiveSearchPanel) {
  MultiPanelWindow* window = OpenVolume();
  ASSERT_NE(window, nullptr);
  auto* search = new ViewPanelWindow(window, kPanelKindSearch, device, nullptr);
  ViewPanelSetDialog(search, new Dialog(MakeRect(0, 0, 20, 4), 0, kDialogEmbedded));
  PanelWindowShow(search);
  MultiPanelAttach(window, search, kSlotEditor, true);
  ASSERT_EQ(DesktopActivePanelEx(main, false), search);

  EXPECT_EQ(MainCommandHandler(main, kCmdSearchInFolders, 0), 1);
  EXPECT_EQ(window->slots[kSlotEditor], nullptr);
  EXPECT_NE(window->slots[kSlotTree], nullptr);
  EXPECT_NE(window->slots[kSlotFiles], nullptr);
  EXPECT_NE(CurrentVolumeObject(), nullptr);
}

}  // namespace
}  // namespace zova

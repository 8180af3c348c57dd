// Closing the current volume on a real FAT floppy opened as the program
// opens its disks: a device whose only tab was the volume's keeps that tab
// as its editor on the whole device; a device with a tab of its own, or one
// that closes itself, gets none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/device_release.h"
#include "app/editor_commands.h"
#include "app/main_window.h"
#include "app/shell_test_support.h"
#include "app/shell_volume_test_support.h"
#include "app/volume_open.h"
#include "device/device.h"
#include "device/device_layer_test_support.h"
#include "device/test_open_device.h"
#include "editor/nav_history.h"
#include "editor/ui/editor_window.h"
#include "host/test_temp_folder.h"
#include "scan/scan_test_support.h"
#include "ui/desktop.h"
#include "ui/dialog.h"
#include "ui/dialog_test_support.h"
#include "ui/multi_panel.h"
#include "ui/panel_window.h"
#include "volume/file_ref.h"
#include "volume/fs_descriptor.h"
#include "volume/fs_volume.h"

namespace zova {
namespace {

using test::UnpackedImage;

class VolumeCloseTest : public UnpackedImage, public DialogRunTest {
 protected:
  VolumeCloseTest() : UnpackedImage("local/fat12.img.xz"), DialogRunTest({"--disk", path_}) {
    main = test::StartTestShell<MainWindow>(TextArg(0));
    device = test::OpenShellBiosDisk();
  }
  ~VolumeCloseTest() override {
    Drain();
    CloseVolume(main, false, false, true);
    test::ReleaseShellDevice(main, device);
    test::StopTestShell(main);
  }

  // The floppy's FAT12 volume opened as the partitions dialog opens it.
  FsVolume* OpenVolume() {
    if (!device || !test::OpenFatVolumeAtStart(main, *device)) return nullptr;
    Drain();
    return CurrentVolumeObject();
  }

  std::vector<MultiPanelWindow*> WindowsOfDevice() const {
    std::vector<MultiPanelWindow*> found;
    for (int32_t i = 0; i < main->windowCount; ++i)
      if (main->windows[i]->device == device) found.push_back(main->windows[i]);
    return found;
  }

  // The window's editor, when it shows the whole device.
  static ObjectEditorWindow* WholeDeviceEditor(MultiPanelWindow* window) {
    auto* editor = dynamic_cast<ObjectEditorWindow*>(window->slots[kSlotEditor]);
    const FileRef* place = editor && editor->history ? NavHistoryCurrent(*editor->history) : nullptr;
    return place && FileRefIsWholeDevice(*place) ? editor : nullptr;
  }

  test::DeviceLayerUp layer{m.machine()};
  MainWindow* main = nullptr;
  DeviceObject* device = nullptr;
};

// The volume's tab was all that showed the device: it stays, bound to the
// device alone, with the editor on the whole device in front.
TEST_F(VolumeCloseTest, TheVolumesOnlyTabBecomesTheDevicesEditor) {
  ASSERT_NE(device, nullptr);
  FsVolume* volume = OpenVolume();
  ASSERT_NE(volume, nullptr);
  ASSERT_EQ(WindowsOfDevice().size(), 1u);
  MultiPanelWindow* window = WindowsOfDevice().front();
  ASSERT_EQ(window->volume, volume);
  ASSERT_NE(window->slots[kSlotTree], nullptr);

  ASSERT_TRUE(CloseVolume(main, false, false, true));
  EXPECT_EQ(CurrentVolumeObject(), nullptr);
  ASSERT_EQ(WindowsOfDevice(), std::vector<MultiPanelWindow*>{window});
  EXPECT_EQ(window->volume, nullptr);
  EXPECT_EQ(window->slots[kSlotTree], nullptr);
  EXPECT_EQ(window->slots[kSlotFiles], nullptr);
  ObjectEditorWindow* editor = WholeDeviceEditor(window);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(DesktopActivePanelEx(main, false), editor);
  for (const bool shown : window->shown) EXPECT_FALSE(shown) << "the editor takes the volume's room";
}

// Another tab of the device shows it still: the volume's tab goes whole.
TEST_F(VolumeCloseTest, ATabOfTheDevicesOwnKeepsItShown) {
  ASSERT_NE(device, nullptr);
  ASSERT_NE(OpenVolume(), nullptr);
  MultiPanelWindow* own = MultiPanelWindowNew(device, nullptr, -1);
  ASSERT_TRUE(CloseVolume(main, false, false, true));
  EXPECT_EQ(WindowsOfDevice(), std::vector<MultiPanelWindow*>{own});
  EXPECT_EQ(own->slots[kSlotEditor], nullptr);
}

// When another device is in front, the editor opens behind it and the
// focus stays.
TEST_F(VolumeCloseTest, TheFocusStaysWithAnotherDevicesTab) {
  ASSERT_NE(device, nullptr);
  ASSERT_NE(OpenVolume(), nullptr);
  MultiPanelWindow* window = WindowsOfDevice().front();
  std::unique_ptr<DeviceObject> other = BareDevice(1000, 512);
  MultiPanelWindow* front = MultiPanelWindowNew(other.get(), nullptr, -1);
  auto* panel = new ViewPanelWindow(front, kPanelKindEditor, other.get(), nullptr);
  ViewPanelSetDialog(panel, new Dialog(MakeRect(0, 0, 20, 4), 0, kDialogEmbedded));
  PanelWindowShow(panel);
  MultiPanelAttach(front, panel, kSlotEditor, true);
  DesktopSwitchToWindow(main, front);
  ASSERT_EQ(DesktopActiveWindowEx(main, false), front);
  ASSERT_TRUE(CloseVolume(main, false, false, true));
  EXPECT_NE(WholeDeviceEditor(window), nullptr);
  EXPECT_EQ(DesktopActiveWindowEx(main, false), front);
}

// A device that closes opens no editor of itself.
TEST_F(VolumeCloseTest, NoEditorForAClosingDevice) {
  ASSERT_NE(device, nullptr);
  ASSERT_NE(OpenVolume(), nullptr);
  CloseVolumeOfDevice(device);
  EXPECT_EQ(CurrentVolumeObject(), nullptr);
  EXPECT_TRUE(WindowsOfDevice().empty());
}

}  // namespace
}  // namespace zova

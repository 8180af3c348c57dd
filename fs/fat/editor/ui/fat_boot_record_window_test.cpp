/*
 * Opens a hex window on a FAT32 disk image and checks which view mode the boot record command
 * picks for the sector under the cursor: the FAT32 layout on the boot sector, another mode where
 * no record is found.
 */
#include <gtest/gtest.h>

#include "base/command_ids.h"
#include "editor/ui/editor_test_support.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/editor_window_test_support.h"
#include "fs/fat/fat_facts.h"
#include "fs/fat/fat_module.h"
#include "partition/test_probes.h"
#include "ui/multi_panel.h"

namespace zova {
namespace {

// A hex window on fat32.img, the cursor in its first sector, the FAT module
// registered.
class Fat32WindowTest : public test::FixtureImage, public test::EditorDeviceTest {
 protected:
  Fat32WindowTest() : FixtureImage("local/fat32.img.xz"), EditorDeviceTest(MachineOptions()) {
    const test::DeviceEditorWindow w = test::OpenDeviceEditorWindow(device(), WholeDevice());
    host = w.host;
    window = w.window;
    ObjectEditorWindowPlaceCursor(window, nullptr, 0, 0);
  }
  // The members are destroyed only after this body, so the module is still registered while the
  // window goes.
  ~Fat32WindowTest() override { ViewDestroy(host); }
  int32_t ModeAfterBootCommand() {
    window->HandleCommand(kCmdModeBoot, 0);  // "FAT/FAT32/NTFS &Boot Record"
    return window->view->viewMode;
  }

  MultiPanelWindow* host;
  ObjectEditorWindow* window;
  FatModule fat;
  test::ScopedFsModule registered{kFatFacts.type, &fat};
};

TEST_F(Fat32WindowTest, TheBootRecordCommandShowsTheLayoutOfTheRecordAtTheBlock) {
  EXPECT_EQ(ModeAfterBootCommand(), 9) << "FAT32";
  // Leaves the record layout before moving to sector 1, so the second command starts from a
  // different mode.
  ObjectEditorWindowSetMode(window, nullptr, 3);
  EditorViewSetPosition(window->view, nullptr, kRowAtOffset, 1, 0, MoveMode::kMinimal);
  EXPECT_EQ(ModeAfterBootCommand(), 11) << "no boot record in sector 1";
}

}  // namespace
}  // namespace zova

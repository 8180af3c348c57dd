#include <gtest/gtest.h>

#include <vector>

#include "editor/search_params.h"
#include "editor/special_sectors.h"
#include "editor/ui/editor_test_support.h"
#include "editor/ui/editor_window.h"
#include "editor/ui/editor_window_test_support.h"
#include "editor/ui/search_string.h"
#include "editor/ui/structure_view_test_support.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/ntfs_module.h"
#include "partition/test_probes.h"
#include "ui/multi_panel.h"

namespace zova {
namespace {

// The Search for Special Sector on mbr-disk.img, its NTFS volume from 36864.
class SpecialSectorSearchTest : public test::FixtureImage, public test::EditorDeviceTest {
 protected:
  SpecialSectorSearchTest() : FixtureImage("local/mbr-disk.img.xz"), EditorDeviceTest(MachineOptions()) {
    const test::DeviceEditorWindow w = test::OpenDeviceEditorWindow(device(), WholeDevice());
    host = w.host;
    window = w.window;
  }
  ~SpecialSectorSearchTest() override {
    ViewDestroy(host);
    LastSearchFlags() = 0;
    SpecialSectorBackward() = false;
  }
  MultiPanelWindow* host;
  ObjectEditorWindow* window;
  NtfsModule ntfs;
  test::ScopedFsModule registered{kNtfsFacts.type, &ntfs};
};

TEST_F(SpecialSectorSearchTest, TheTickedKindIsFoundAndHandedToTheShell) {
  test::SentRequests sent(&app);
  window->cursorDevicePosition = 0;
  LastSearchFlags() = KindBit(kSpecialNtfsBoot) | kLastSearchString;  // shown ticked; OK has the focus
  PostKey(kKeyEnter);
  window->HandleCommand(kCmdSearchSpecial, 0);
  EXPECT_EQ(LastSearchFlags(), KindBit(kSpecialNtfsBoot)) << "the string search's mark cleared";
  ASSERT_EQ(sent.commands, std::vector<uint16_t>{kCmdOpenSectorsRequest});
  EXPECT_EQ(sent.sectors.cursorLba, 36864);
  EXPECT_EQ(sent.sectors.viewMode, 11);

  window->cursorDevicePosition = int64_t(36864) * 512;
  window->HandleCommand(kCmdSearchAgain, 0);
  ASSERT_EQ(sent.commands.size(), 2u);
  EXPECT_EQ(sent.sectors.cursorLba, 36864 + 16384 - 1) << "the backup boot sector at the volume's end";
  EXPECT_EQ(sent.sectors.viewMode, 12);
}

}  // namespace
}  // namespace zova

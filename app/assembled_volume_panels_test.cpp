// All Found / Virtual FS through the shell as the menu posts it: the
// assembly closes the volume's panels before it rebuilds the tree, and the
// shell shows them again over the assembled tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/recovery_shell_test_support.h"
#include "base/command_ids.h"
#include "fs/hfs/hfs_facts.h"
#include "fs/hfs/hfs_format.h"
#include "ui/app_commands.h"

namespace zova {
namespace {

using test::ScreenDriver;

class AssembledVolumePanelsTest : public test::RecoveryShellTest {
 protected:
  AssembledVolumePanelsTest() : RecoveryShellTest("local/hfsplus.img.xz") {}

  // The HFS+ volume as the partitions dialog opens it, in its panels.
  bool OpenHfs() {
    FsModule* module = FsModuleOf(kFsHfs);
    std::vector<uint8_t> header(kHfsHeaderBytes);
    VolumeProbe probe;
    if (!device || !module ||
        DevReadWrite(*device, header.data(), kHfsHeaderBytes, kHfsHeaderOffset, nullptr, kIoNone, 0) != kDevOk ||
        !module->ProbeBootRecord(header.data(), kHfsHeaderBytes, module->params, probe, kProbeSlotPrimary, 512,
                                 kHfsHeaderOffset, kDevOk))
      return false;
    if (!OpenVolumeFromModule(main, main, *device, kFsHfs, kVolumeOpenOrdinary, -1, false, false, false, false))
      return false;
    RouteQueued();
    return CurrentVolumeObject() != nullptr;
  }
  bool Shows(const std::string& text) {
    for (const std::string& row : Screen())
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(AssembledVolumePanelsTest, TheAssembledTreeShowsInThePanels) {
  ASSERT_TRUE(OpenHfs());
  ASSERT_TRUE(Shows("README.TXT")) << "the plain view lists the root";
  ScreenDriver driver;
  driver.On("Assemble Virtual FS", {test::kEnter});
  main->driver = [this, &driver] { driver.Step(Screen()); };
  AppPostCommandArg(kCmdAllFound, 0);
  RouteQueued();
  main->driver = nullptr;
  EXPECT_TRUE(driver.unanswered.empty()) << driver.unanswered.front();
  FsVolume* volume = CurrentVolumeObject();
  ASSERT_NE(volume, nullptr);
  EXPECT_TRUE(volume->vfsAssembled);
  EXPECT_TRUE(Shows("~=> [All Found")) << "the assembled mark";
  EXPECT_TRUE(Shows("README.TXT"));
  EXPECT_TRUE(Shows("docs"));
}

}  // namespace
}  // namespace zova

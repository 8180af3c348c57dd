// Volume commands over a damaged copy of a fixture, through the shell as a
// user runs them: a command the volume takes but that comes to nothing
// (cancelled, aborted, refused) leaves no "not available" box behind; one
// that no volume takes still says that it is not in this build.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "app/main_commands.h"
#include "app/recovery_shell_test_support.h"
#include "base/command_ids.h"
#include "fs/fat/fat_facts.h"
#include "ui/app_commands.h"

namespace zova {
namespace {

using test::ScreenDriver;

std::vector<uint16_t> g_notBuilt;
void RecordNotBuilt(uint16_t command) { g_notBuilt.push_back(command); }

// The boot sector's 32-bit total sectors at its largest, the 16-bit one
// zero so that the 32-bit one counts.
void ImpossibleTotal(const std::filesystem::path& image) {
  std::fstream f(image, std::ios::binary | std::ios::in | std::ios::out);
  const char zero16[2] = {0, 0};
  const char all32[4] = {char(0xFF), char(0xFF), char(0xFF), char(0xFF)};
  f.seekp(19);
  f.write(zero16, 2);
  f.seekp(32);
  f.write(all32, 4);
}

class ImpossibleFatTotalTest : public test::RecoveryShellTest {
 protected:
  ImpossibleFatTotalTest() : RecoveryShellTest("local/fat16.img.xz", "", ImpossibleTotal) {
    g_notBuilt.clear();
    SetNotBuiltHandler(RecordNotBuilt);
  }
  ~ImpossibleFatTotalTest() override { SetNotBuiltHandler(nullptr); }

  // The command as the menu posts it, routed until the shell is idle.
  void Run(uint16_t command, ScreenDriver& driver) {
    main->driver = [this, &driver] { driver.Step(Screen()); };
    AppPostCommandArg(command, 0);
    RouteQueued();
    main->driver = nullptr;
  }
};

TEST_F(ImpossibleFatTotalTest, AnAssemblyThatCameToNothingLeavesNoOtherBox) {
  FsVolume* volume = Open(kFsFat);
  ASSERT_NE(volume, nullptr);
  ScreenDriver driver;
  // The assembly comes to nothing as after an abort: its question cancelled.
  driver.On("Rescan current file system", {{kKeyEsc, 0x1B}});
  Run(kCmdAllFound, driver);
  EXPECT_EQ(driver.Answered("Rescan current file system"), 1);
  EXPECT_TRUE(driver.unanswered.empty()) << driver.unanswered.front();
  EXPECT_TRUE(g_notBuilt.empty()) << "no \"not available\" box";
  // The assembly runs to its end when asked again.
  ScreenDriver again;
  again.On("Rescan current file system", {test::kEnter});
  Run(kCmdAllFound, again);
  EXPECT_EQ(again.Answered("Rescan current file system"), 1);
  EXPECT_TRUE(again.unanswered.empty()) << again.unanswered.front();
  EXPECT_TRUE(g_notBuilt.empty());
}

TEST_F(ImpossibleFatTotalTest, ANavigationCommandNoFatVolumeTakesIsNotInThisBuild) {
  ASSERT_NE(Open(kFsFat), nullptr);
  ScreenDriver driver;
  Run(kCmdNtfsCopyFileIn, driver);
  EXPECT_EQ(g_notBuilt, std::vector<uint16_t>{kCmdNtfsCopyFileIn});
}

}  // namespace
}  // namespace zova

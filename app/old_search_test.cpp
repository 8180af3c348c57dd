// The older searches of the debug menu run marked as the main window's
// secondary command, and leave no mark behind: the question before them
// and the volume opened after them are not part of the run, and a mark
// another operation set stays as it was.
#include "app/old_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/shell_test_support.h"
#include "app/volume_open.h"
#include "base/command_ids.h"
#include "device/device_layer_test_support.h"
#include "device/test_open_device.h"
#include "host/test_temp_folder.h"
#include "ui/dialog_run.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

class UnpackedImage {
 protected:
  UnpackedImage() : path_(folder_.Unpack("local/fat16.img.xz", "disk.img").string()) {}
  test::TempFolder folder_;
  std::string path_;
};

class OldSearchTest : public UnpackedImage, public DialogRunTest {
 protected:
  OldSearchTest() : DialogRunTest({"--disk", path_}) {
    main = test::StartTestShell<MainWindow>(TextArg(0));
    device = test::OpenBiosDisk(0x80);
    // Every dialog ends as Enter ends it: Yes to the question, the whole
    // device for the search, the volume it found picked.
    UnattendedHook = [this](Dialog&) { seen.push_back(main->secondaryCommand); };
  }
  ~OldSearchTest() override {
    UnattendedHook = nullptr;
    Drain();
    CloseVolume(main, false, false, true);
    OldSearchWindowsDone();
    device.reset();
    test::StopTestShell(main);
  }

  int32_t SeenMarked(uint16_t command) const {
    int32_t n = 0;
    for (const uint16_t s : seen) n += s == command;
    return n;
  }

  test::DeviceLayerUp layer{m.machine()};
  test::DevicePtr device;
  MainWindow* main = nullptr;
  std::vector<uint16_t> seen;  // the secondary command as each dialog saw it
};

TEST_F(OldSearchTest, TheSearchRunsMarkedAsTheSecondaryCommand) {
  ASSERT_TRUE(device);
  for (const uint16_t command : {kCmdOldNtfsSearch, kCmdOldFatSearch}) {
    seen.clear();
    OldSearch(main, command, device.get(), -1, -1);
    ASSERT_GE(seen.size(), 2u) << command;
    EXPECT_EQ(seen.front(), 0) << "the question comes before the search";
    EXPECT_GE(SeenMarked(command), 1) << command;
    EXPECT_EQ(SeenMarked(command) + int32_t(std::count(seen.begin(), seen.end(), 0)), int32_t(seen.size()));
    EXPECT_EQ(main->secondaryCommand, 0) << "no mark left behind";
    CloseVolume(main, false, false, true);
  }

  // A mark another operation holds is neither replaced nor cleared.
  seen.clear();
  main->secondaryCommand = kCmdSelectDisk;
  OldSearch(main, kCmdOldFatSearch, device.get(), -1, -1);
  EXPECT_EQ(SeenMarked(kCmdOldFatSearch), 0);
  EXPECT_EQ(main->secondaryCommand, kCmdSelectDisk);
  main->secondaryCommand = 0;
}

}  // namespace
}  // namespace zova

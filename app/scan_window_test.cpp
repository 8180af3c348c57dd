// Where a scan's panel goes: a tab of its device in the scan windows'
// layout, or the one-row strip of the active window, which has no frame and
// takes no focus.
#include "app/scan_window.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/main_window.h"
#include "app/shell_test_support.h"
#include "scan/scan_test_support.h"
#include "ui/desktop.h"
#include "ui/dialog.h"
#include "ui/dialog_test_support.h"
#include "ui/multi_panel.h"
#include "ui/panel_layout.h"
#include "ui/panel_window.h"

namespace zova {
namespace {

class ScanWindowTest : public DialogRunTest {
 protected:
  ScanWindowTest() {
    main = test::StartTestShell<MainWindow>(TextArg(0));
    PartitionLayoutRecord() = kPartitionLayoutDefaults;
  }
  ~ScanWindowTest() override {
    PartitionLayoutRecord() = kPartitionLayoutDefaults;
    test::StopTestShell(main);
  }
  static Dialog* Content() { return new Dialog(MakeRect(0, 0, 20, 4), 0, kDialogEmbedded); }

  MainWindow* main = nullptr;
  std::unique_ptr<DeviceObject> device = BareDevice(1000, 512);
};

// The preset the user did not choose becomes the tree in full height on a
// wide screen; either way the tab uses the record of the scan windows.
TEST_F(ScanWindowTest, AScanTabTakesTheScanWindowsLayout) {
  struct Case {
    int columns;
    uint32_t set;
    int32_t preset, expected;
  } cases[] = {
      {120, 0, 1, 3},
      {108, 0, 2, 3},
      {107, 0, 1, 1},
      {80, 0, 5, 5},
      {132, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    MultiPanelWindow* window = MultiPanelWindowNew(device.get(), nullptr, -1);
    ASSERT_EQ(window->layout, &MainLayoutRecord());
    PartitionLayoutRecord().set = c.set;
    PartitionLayoutRecord().preset = c.preset;
    ScanWindowTakeLayout(window, c.columns);
    EXPECT_EQ(PartitionLayoutRecord().preset, c.expected);
    EXPECT_EQ(PartitionLayoutRecord().set, c.set);
    EXPECT_EQ(window->layout, &PartitionLayoutRecord());
    EXPECT_EQ(MainLayoutRecord(), kMainLayoutDefaults);
  }
}

// A device's scan opens in slot 0 of a tab of the device, once; a volume's
// scan in the strip of the active window, frameless and never focused.
TEST_F(ScanWindowTest, ATabScanGoesToSlotZeroAndAStripScanTakesNoFocus) {
  Dialog* scan = Content();
  PanelWindow* panel = OpenScanWindow(main, main, scan, kPanelKindFullScan, device.get(), kScanWindowTab);
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->host, nullptr);
  EXPECT_EQ(panel->host->device, device.get());
  EXPECT_EQ(panel->host->slots[kSlotTree], panel);
  EXPECT_EQ(panel->host->layout, &PartitionLayoutRecord());
  EXPECT_FALSE(panel->noFocus);
  const int32_t windows = main->windowCount;
  EXPECT_EQ(OpenScanWindow(main, main, scan, kPanelKindFullScan, device.get(), kScanWindowTab), panel);
  EXPECT_EQ(main->windowCount, windows);

  MultiPanelWindow* active = DesktopActiveWindowEx(main, false);
  ASSERT_NE(active, nullptr);
  PanelWindow* strip = OpenScanWindow(main, main, Content(), kPanelKindFullScan, device.get(), kScanWindowStrip);
  ASSERT_NE(strip, nullptr);
  EXPECT_EQ(strip->host, active);
  EXPECT_EQ(active->slots[kSlotStrip], strip);
  EXPECT_TRUE(strip->noFocus);
  EXPECT_EQ(strip->options, 0) << "no frame: the strip's one row is its content";
  EXPECT_FALSE(strip->CanFocus());
  EXPECT_NE(DesktopActivePanelEx(main, false), strip);
}

}  // namespace
}  // namespace zova

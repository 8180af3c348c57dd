#include "device/ui/smart_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/ata_wait.h"
#include "device/conv_buffers.h"
#include "device/enumerate.h"
#include "host/test_temp_folder.h"
#include "ui/dialog_test_support.h"

namespace zova {
namespace {

test::TempFolder& Folder() {
  static test::TempFolder folder;
  return folder;
}

std::vector<std::string> DiskWithSmart() {
  test::TempFolder& f = Folder();
  f.Write("disk.img", std::string(64 * 512, '\0'));
  f.Write("smart.txt", "5 10 10 36 0xA5\n194 35 50 0 0x0001000000A5\n");
  return {"--disk", (f / "disk.img").string() + ",smart=" + (f / "smart.txt").string()};
}

class SmartWindowTest : public DialogRunTest {
 protected:
  SmartWindowTest() : DialogRunTest(DiskWithSmart()) {
    std::string error;
    EXPECT_TRUE(m.machine().attachDisks(error)) << error;
    ConvBuffersCreate();
    WaitCalibration& w = AtaWaitState();
    w.loopBlocksPerUnit = 1;
    w.tscUnitsPer10Ms = 0;
  }
  ~SmartWindowTest() override { ConvBuffersFree(); }
  std::u16string Cell(SmartWindow& w, int row, int column) {
    char16_t text[kListTextUnits];
    const int32_t n = w.list->GetCellText(row, column, text, kListTextUnits);
    return std::u16string(text, size_t(n));
  }
};

TEST_F(SmartWindowTest, TickingThresholdsFillsTheirColumn) {
  DeviceDescriptor d;
  ASSERT_TRUE(DevDescribeUnit(d, DevInterface::Ata, kAccessChoiceAuto, 0, kDevFlagDefaults));
  SmartView view;
  ASSERT_TRUE(SmartViewLoad(view, d));
  SmartWindow w(view);
  EXPECT_EQ(w.list->count, 2);
  EXPECT_EQ(Cell(w, 1, 1), u"Temperature");
  EXPECT_EQ(Cell(w, 0, 4), u"");
  ClusterSetValue(w.thresholds, 1);
  UiEvent changed =
      MessageEvent<kCmdValueChanged>(kEventCommand, &w, w.thresholds);
  w.OnEvent(changed);
  EXPECT_TRUE(w.view.thresholdsLoaded);
  EXPECT_EQ(ClusterGetValue(w.thresholds), 1u);
  EXPECT_EQ(Cell(w, 0, 4), u"36");
  DescRefRelease(d);
}

TEST_F(SmartWindowTest, ShowRunsTheWindowOnlyWithData) {
  DeviceDescriptor d;
  ASSERT_TRUE(DevDescribeUnit(d, DevInterface::Ata, kAccessChoiceAuto, 0, kDevFlagDefaults));
  std::vector<std::string> shown;
  app.onIdle = [&](View*) { shown = Screen(); };
  EXPECT_TRUE(SmartShow(nullptr, d, u"hdd0: ZOVA EMULATED DISK"));
  EXPECT_GE(FindRow(shown, "SMART Values"), 0);
  EXPECT_GE(FindRow(shown, "hdd0: ZOVA EMULATED DISK"), 0);
  EXPECT_GE(FindRow(shown, "Reallocated Sectors Count"), 0);
  EXPECT_GE(FindRow(shown, "Thresholds"), 0);
  DeviceDescriptor none;
  EXPECT_FALSE(SmartShow(nullptr, none, u"x"));
  DescRefRelease(d);
}

}  // namespace
}  // namespace zova

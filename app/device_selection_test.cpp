#include "app/device_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/device_dialog_test_support.h"

namespace zova {
namespace {

class DeviceSelectionTest : public DeviceDialogTest {
 protected:
  DeviceSelectionTest() : DeviceDialogTest({{"local/fat12.img.xz", "a.img"}, {"local/mbr-disk.img.xz", "b.img"}}) {}
};

TEST_F(DeviceSelectionTest, TheChosenDiskOpensWithItsPartitions) {
  PostKey(kKeyEnter);  // "BIOS Services"
  PostKey(kKeyTab);
  PostKey(kKeyDown);
  PostKey(kKeyDown);  // the second disk
  PostKey(kKeyEnter);
  std::vector<std::string> shown;
  app.onIdle = [&](View*) { shown = Screen(); };  // the partitions dialog, then the run ends
  EXPECT_TRUE(SelectAndShowDevice(nullptr));
  ASSERT_GE(FindRow(shown, "Partitions"), 0);
  for (const char* end : {"18431", "34815", "53247", "71679"}) EXPECT_GE(FindRow(shown, end), 0) << end;
}

TEST_F(DeviceSelectionTest, CancelOpensNothing) {
  PostKey(kKeyEsc);
  EXPECT_FALSE(SelectAndShowDevice(nullptr));
}

}  // namespace
}  // namespace zova

#include "device/desc_release.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/device.h"
#include "device/enumerate.h"
#include "device/hardware_test_machine.h"
#include "host/dos_services.h"
#include "host/test_temp_folder.h"

namespace zova {
namespace {

constexpr int kDriveD = 3;
constexpr uint16_t kLockVolume = 0x084A;
constexpr uint16_t kUnlockVolume = 0x086A;

TEST(DescRelease, ADosDriveIsLockedWhileOpenAndUnlockedWithTheLastCopy) {
  test::TempFolder folder;
  const std::filesystem::path fat = folder.Unpack("local/fat16.img.xz", "fat.img");
  ASSERT_FALSE(fat.empty());
  test::HardwareMachine m({"--disk", fat.string(), "--drive", "D=0@0+16384"});
  ASSERT_TRUE(m.ok());
  std::vector<uint16_t> locks;
  Machine& machine = m.machine();
  machine.setInterruptService(0x21, [&](RealModeRegs& r) {
    if (r.ax() == 0x440D) locks.push_back(r.cx());
    machine.dos().int21(r);
  });
  DeviceDescriptor d;
  ASSERT_TRUE(DevDescribeUnit(d, DevInterface::Dos, kAccessChoiceAuto, kDriveD, 0x8000));
  ASSERT_TRUE(DescIsDosDrive(d));
  DeviceObject* device = DevOpen(d);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(locks, std::vector<uint16_t>{kLockVolume});
  EXPECT_EQ(device->descriptor.volumeLocked, 1);
  DevClose(device);  // the device's copy was the last one
  EXPECT_EQ(locks, (std::vector<uint16_t>{kLockVolume, kUnlockVolume}));
}

}  // namespace
}  // namespace zova

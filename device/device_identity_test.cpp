#include <gtest/gtest.h>

#include "base/strings.h"
#include "device/descriptor.h"

namespace zova {
namespace {

DeviceDescriptor ImageByPath(const char16_t* path) {
  DeviceDescriptor d;
  d.interface = DevInterface::Image;
  d.unit = -1;
  WStrLCopy(d.widePath, path, kDevPathUnits - 1);
  return d;
}

// Two images opened by path have the same interface and no unit; only the
// same file is the same device.
TEST(DeviceIdentityTest, ImagesOpenedByPathAreTheSameOnlyForTheSameFile) {
  const DeviceDescriptor a = ImageByPath(u"C:\\IMAGES\\A.IMG");
  const DeviceDescriptor b = ImageByPath(u"C:\\IMAGES\\B.IMG");
  EXPECT_FALSE(DevSameDescriptor(a, b));
  EXPECT_TRUE(DevSameDescriptor(a, ImageByPath(u"C:\\IMAGES\\A.IMG")));
  DeviceDescriptor disk;
  disk.interface = DevInterface::Bios;
  disk.unit = 0x80;
  EXPECT_FALSE(DevSameDescriptor(a, disk));
  EXPECT_TRUE(DevSameDescriptor(disk, disk));
}

}  // namespace
}  // namespace zova

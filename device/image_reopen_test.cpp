#include "device/image_reopen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/dos_file.h"
#include "device/enumerate.h"
#include "device/test_image_machine.h"

namespace zova {
namespace {

using test::ImageMachine;
using test::TempFolder;

TEST(ImageReopenTest, ProbeOpensImageFilesOnly) {
  TempFolder folder;
  ImageMachine machine({}, folder.path().string());
  ASSERT_TRUE(machine.ok());
  folder.Write("m.img", std::string(2048, 'm'));
  DeviceDescriptor member;
  ASSERT_TRUE(DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, kDevOptionDma, member, u"T:\\M.IMG"));
  const uint16_t before = member.imageHandle;
  ASSERT_EQ(DevProbeDescriptor(member, false), 0);
  EXPECT_NE(member.imageHandle, kNoDosHandle);
  EXPECT_NE(member.imageHandle, before);
  EXPECT_FALSE(DosCloseHandle(before));  // the old handle went
  ASSERT_NE(member.refCounter, nullptr);
  EXPECT_EQ(*member.refCounter, 1);

  // A member without a file yet: found only when creating is allowed.
  DeviceDescriptor fresh = member;
  fresh.refCounter = nullptr;
  fresh.imageHandle = kNoDosHandle;
  fresh.widePath[3] = u'N';  // T:\N.IMG
  EXPECT_NE(DevProbeDescriptor(fresh, false), 0);
  EXPECT_EQ(fresh.refCounter, nullptr);
  ASSERT_EQ(DevProbeDescriptor(fresh, true), 0);
  EXPECT_TRUE(std::filesystem::exists(folder / "N.IMG") || std::filesystem::exists(folder / "n.img"));
  ASSERT_NE(fresh.refCounter, nullptr);

  DeviceDescriptor unit;
  unit.interface = DevInterface::Bios;
  unit.isPhysicalDevice = 1;
  EXPECT_EQ(DevProbeDescriptor(unit, true), -1);
  DeviceDescriptor nullMember;
  nullMember.isNullMember = 1;
  EXPECT_EQ(DevProbeDescriptor(nullMember, true), -1);

  for (DeviceDescriptor* d : {&member, &fresh}) {
    DosCloseHandle(d->imageHandle);
    DescRefRelease(*d);
  }
}

TEST(ImageReopenTest, FlagsSwitchBetweenReadOnlyAndReadWrite) {
  TempFolder folder;
  ImageMachine machine({}, folder.path().string());
  ASSERT_TRUE(machine.ok());
  folder.Write("s.img", std::string(1024, 's'));
  DeviceDescriptor d;
  ASSERT_TRUE(DevOpenImageFile(DevInterface::Image, kAccessChoiceAuto, kDevFlagsUnset, d, u"T:\\S.IMG"));
  ASSERT_EQ(d.options & kDevOptionDma, 0);
  ASSERT_TRUE(DescSetImageFlags(d, kDevOptionDma));
  EXPECT_EQ(d.options & kDevOptionDma, kDevOptionDma);
  uint32_t written = 0;
  ASSERT_TRUE(DosSeekHandle(d.imageHandle, 0, kDosSeekStart) == 0);
  EXPECT_TRUE(DosWriteHandle(d.imageHandle, "W", 1, &written));
  EXPECT_EQ(written, 1u);
  ASSERT_TRUE(DescSetImageFlags(d, 0));
  EXPECT_EQ(d.options & kDevOptionDma, 0);
  EXPECT_FALSE(DosWriteHandle(d.imageHandle, "X", 1, &written) && written == 1);
  EXPECT_EQ(test::ReadBytes(folder / "s.img")[0], 'W');

  // A file that went away keeps the handle the descriptor has.
  const uint16_t kept = d.imageHandle;
  d.widePath[3] = u'Q';
  EXPECT_FALSE(DescSetImageFlags(d, kDevOptionDma));
  EXPECT_EQ(d.imageHandle, kept);
  DosCloseHandle(d.imageHandle);
  DescRefRelease(d);
}

}  // namespace
}  // namespace zova

#include "device/layer.h"

#include <gtest/gtest.h>

#include <tuple>

#include <string>

#include "base/dos_system.h"
#include "device/drive_letters.h"
#include "device/enumerate.h"
#include "device/image_list.h"
#include "device/image_reopen.h"
#include "device/test_image_machine.h"

namespace zova {
namespace {

using test::ImageMachine;
using test::TempFolder;

std::u16string Name(int index) {
  char16_t out[kDevPathUnits];
  ImageListName(index, out, kDevPathUnits);
  return out;
}

TEST(ImageListTest, NewestFirstDuplicatesStayAndTheOldestIsDropped) {
  EXPECT_EQ(ImageListAdd(u"a.img"), 0);
  EXPECT_EQ(ImageListAdd(u"b.img"), 0);
  EXPECT_EQ(ImageListAdd(u"a.img"), 1);  // found, not moved
  EXPECT_EQ(ImageListAdd(u"A.img"), 0);  // case counts
  EXPECT_EQ(Name(0), u"A.img");
  EXPECT_EQ(Name(2), u"a.img");
  EXPECT_EQ(Name(3), u"");
  EXPECT_EQ(Name(-1), u"");
  for (int i = ImageListCount(); i < kImageListMax; ++i) ImageListAdd((u"f" + std::u16string(1, char16_t(0x100 + i))).c_str());
  ASSERT_EQ(ImageListCount(), kImageListMax);
  EXPECT_EQ(Name(kImageListMax - 1), u"a.img");
  EXPECT_EQ(ImageListAdd(u"new.img"), 0);
  EXPECT_EQ(ImageListCount(), kImageListMax);
  EXPECT_EQ(Name(kImageListMax - 1), u"b.img");

  // Shutdown empties the list, and may run twice.
  DevLayerDone();
  EXPECT_EQ(ImageListCount(), 0);
  DevLayerDone();
  EXPECT_EQ(ImageListCount(), 0);
}

TEST(DeviceLayerTest, StartSeedsFromTheTimeOfDayAndInstallsTheProbe) {
  TempFolder folder;
  ImageMachine machine({}, folder.path().string());
  ASSERT_TRUE(machine.ok());
  DevDescriptorProbeHook() = nullptr;
  uint16_t hour = 0, minute = 0, second = 0, hundredths = 0;
  ASSERT_TRUE(DosGetTime(&hour, &minute, &second, &hundredths));
  DevLayerInit();
  EXPECT_EQ(DevDescriptorProbeHook(), &DevProbeDescriptor);
  EXPECT_EQ(ProgramRandomSeed() >> 16, uint32_t(hour) << 8 | minute);
  EXPECT_LE(ProgramRandomSeed() >> 8 & 0xFF, 59u);
  DevCloseCurrent();
  DevCloseCurrent();
  DevLayerDone();
}

struct ObjectSpec {
  DevInterface interface;
  int32_t unit;
  int32_t* refCounter;
  uint8_t nullMember;
  int32_t members;
};

void Fill(DeviceObject& o, const ObjectSpec& spec) {
  o.descriptor.interface = spec.interface;
  o.descriptor.unit = spec.unit;
  o.descriptor.refCounter = spec.refCounter;
  o.descriptor.isNullMember = spec.nullMember;
  o.raidSet.members.resize(size_t(spec.members));
}

TEST(DeviceIdentityTest, SameDeviceByObjectCounterOrUnit) {
  int32_t counter = 1;
  struct Case {
    ObjectSpec a;
    ObjectSpec b;
    bool same;
    uint8_t direct;
  };
  const Case cases[] = {
      {{DevInterface::Bios, 0x80, nullptr, 0, 0}, {DevInterface::Bios, 0x80, nullptr, 0, 0}, true, 1},
      {{DevInterface::Bios, 0x80, nullptr, 0, 0}, {DevInterface::Bios, 0x81, nullptr, 0, 0}, false, 0},
      {{DevInterface::Image, 0, nullptr, 0, 0}, {DevInterface::Image, 1, nullptr, 0, 0}, false, 0},
      {{DevInterface::Image, 0, &counter, 0, 0}, {DevInterface::Bios, 1, &counter, 0, 0}, true, 1},
      {{DevInterface::Bios, 0x80, nullptr, 1, 0}, {DevInterface::Bios, 0x80, nullptr, 0, 0}, false, 0},
      {{DevInterface::Bios, 0x80, &counter, 1, 0}, {DevInterface::Bios, 0x80, &counter, 0, 0}, false, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    DeviceObject a, b;
    Fill(a, cases[i].a);
    Fill(b, cases[i].b);
    uint8_t direct = 9;
    EXPECT_EQ(DevSameDevice(a, b, direct), cases[i].same) << i;
    EXPECT_EQ(direct, cases[i].direct) << i;
    direct = 9;
    EXPECT_EQ(DevSameDevice(b, a, direct), cases[i].same) << i;
    EXPECT_EQ(direct, cases[i].direct) << i;
    a.descriptor.refCounter = b.descriptor.refCounter = nullptr;
  }
  // Sets reach their members' devices, never directly.
  DeviceObject set, other, disk80, disk83;
  Fill(disk80, {DevInterface::Bios, 0x80, nullptr, 0, 0});
  Fill(disk83, {DevInterface::Bios, 0x83, nullptr, 0, 0});
  set.raidSet.members.resize(2);
  other.raidSet.members.resize(2);
  const int32_t units[2][2] = {{0x81, 0x80}, {0x82, 0x81}};
  for (int i = 0; i < 2; ++i) {
    set.raidSet.members[size_t(i)].descriptor.interface = other.raidSet.members[size_t(i)].descriptor.interface =
        DevInterface::Bios;
    set.raidSet.members[size_t(i)].descriptor.unit = units[0][i];
    other.raidSet.members[size_t(i)].descriptor.unit = units[1][i];
  }
  for (const auto& [a, b, same] : {std::tuple{&set, &disk80, true}, std::tuple{&set, &disk83, false},
                                   std::tuple{&set, &other, true}, std::tuple{&other, &disk80, false}}) {
    for (bool swapped : {false, true}) {
      uint8_t direct = 9;
      EXPECT_EQ(swapped ? DevSameDevice(*b, *a, direct) : DevSameDevice(*a, *b, direct), same);
      EXPECT_EQ(direct, 0);
    }
  }
  // The same object, even a NULL member.
  DeviceObject self;
  Fill(self, {DevInterface::Bios, 0x80, nullptr, 1, 0});
  uint8_t direct = 0;
  EXPECT_TRUE(DevSameDevice(self, self, direct));
  EXPECT_EQ(direct, 1);
}

TEST(DriveLettersTest, LettersAreNeverKnownAndTheBufferIsLeftAlone) {
  DeviceObject disk;
  disk.descriptor.interface = DevInterface::Bios;
  uint8_t buffer[kVolumeLetterBufferBytes];
  std::fill(std::begin(buffer), std::end(buffer), 0xA5);
  EXPECT_FALSE(DevDetectLetters(disk));
  EXPECT_EQ(DevVolumeLetterFor(buffer, disk, 63 * 512), 0);
  EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](uint8_t b) { return b == 0xA5; }));
  EXPECT_TRUE(DevStubTrue());
}

}  // namespace
}  // namespace zova

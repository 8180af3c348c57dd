// Split images: the part names, the part size, and a copy into a split set
// that opens again from its definition file as the same bytes.
#include "copy/split_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/text_reader.h"
#include "copy/copy_engine.h"
#include "copy/copy_test_support.h"
#include "device/device_layer_test_support.h"
#include "device/test_open_device.h"
#include "raid/definition.h"
#include "raid/layer.h"

namespace zova {
namespace {

using test::kSs;

TEST(SplitImage, PartAndDefinitionNames) {
  struct Case {
    const char16_t* base;
    int32_t parts;
    int32_t number;
    const char16_t* want;
  } cases[] = {
      {u"T:\\img\\image.bin", 5, 1, u"T:\\img\\image.b01"},
      {u"T:\\img\\image.bin", 5, 5, u"T:\\img\\image.b05"},
      {u"image.bin", 100, 1, u"image.001"},
      {u"image.bin", 100, 100, u"image.100"},
      {u"image.bin", 32767, 999, u"image.999"},
      {u"image.bin", 32767, 1000, u"image.a00"},
      {u"image.bin", 32767, 1001, u"image.a01"},
      {u"image.bin", 32767, 32767, u"image.yif"},
      {u"image", 3, 2, u"image.02"},
      {u"image", 200, 7, u"image.007"},
      {u"image.x", 3, 1, u"image.x.01"},  // one character is no extension
      {u"T:\\a.b\\image", 3, 1, u"T:\\a.b\\image.01"},  // a dot of the folder is not one
  };
  for (const Case& c : cases)
    EXPECT_TRUE(SplitPartName(c.base, c.parts, c.number) == c.want) << c.parts << "/" << c.number;
  EXPECT_TRUE(SplitDefinitionName(u"image.bin") == u"image.ini");
  EXPECT_TRUE(SplitDefinitionName(u"image.x") == u"image.x.ini");
  EXPECT_TRUE(SplitDefinitionName(u"image") == u"image.ini");
}

TEST(SplitImage, PartSizes) {
  constexpr int64_t kGiB = int64_t(1) << 30;
  struct Case {
    int64_t length, part;
    uint32_t block;
    int64_t wantPart;
    int32_t wantParts;
  } cases[] = {
      {10 * kGiB, 2 * kGiB, 512, 2 * kGiB, 5},
      {10 * kGiB, 10 * kGiB, 512, 10 * kGiB, 1},  // the whole length: one part
      {10 * kGiB, 10 * kGiB + 512, 512, 0, 0},    // more than the length
      {4096, 1000, 512, 512, 8},                  // taken down to whole sectors
      {4096, 100, 512, 512, 8},                   // below one sector: one sector
      {int64_t(32768) * 512, 512, 512, 0, 0},     // 32,768 parts
      {int64_t(32767) * 512, 512, 512, 512, 32767},
      {4096, 0, 512, 0, 0},
  };
  for (const Case& c : cases) {
    const SplitPlan plan = SplitImagePlan(c.length, c.part, c.block);
    EXPECT_EQ(plan.partBytes, c.wantPart) << c.length << "/" << c.part;
    EXPECT_EQ(plan.parts, c.wantParts) << c.length << "/" << c.part;
  }
}

// 20 sectors into parts of 8: image.i01 and .i02 of 8 sectors, .i03 of 4;
// the definition opens them as the source's bytes.
TEST(SplitImage, ACopyIntoASplitSetOpensAgainAsTheSource) {
  test::TempFolder folder;
  const std::vector<uint8_t> source = test::RandomBytes(20 * kSs, 9);
  folder.WriteBytes("src.bin", source);
  test::ImageMachine machine({}, folder.path().string());
  test::DeviceLayerUp layer;
  RaidLayerInit();
  const SplitPlan plan = SplitImagePlan(int64_t(source.size()), 8 * kSs, kSs);
  ASSERT_EQ(plan.parts, 3);
  RaidSet set;
  ASSERT_TRUE(SplitSetBuild(set, u"T:\\image.img", int64_t(source.size()), plan, kSs));
  ASSERT_EQ(set.MemberCount(), 3);
  EXPECT_EQ(set.members[2].size, 4);
  test::DevicePtr device(DevOpen(set));
  ASSERT_TRUE(device);
  const std::u16string definition = SplitDefinitionName(u"T:\\image.img");
  std::copy(definition.begin(), definition.end(), device->raidSet.path);
  EXPECT_EQ(SplitImagePresentBytes(device->raidSet), 0);

  CopyParams p;
  test::SetPath(p.srcfile, "T:\\src.bin");
  p.srcfileptr = p.srcfile;
  p.srchandle = DosOpenWide(p.srcfile, kDosModeRead);
  ASSERT_GE(p.srchandle, 0);
  p.srctotal = p.srcsize = int64_t(source.size());
  p.dstdev = device.get();
  p.dsttotal = int64_t(source.size());
  EXPECT_EQ(CopySectorsRun(p), CopyRunEnd::kDone);
  DosCloseHandle(uint16_t(p.srchandle));
  EXPECT_EQ(SplitImagePresentBytes(device->raidSet), int64_t(source.size()));
  ASSERT_EQ(SplitImageWriteDefinition(*device), SplitDefinitionResult::kWritten);
  // An existing definition is never overwritten.
  EXPECT_EQ(SplitImageWriteDefinition(*device), SplitDefinitionResult::kCouldNotCreate);
  device.reset();

  const std::vector<uint8_t> first = test::ReadBytes(folder / "image.i01");
  EXPECT_EQ(first, std::vector<uint8_t>(source.begin(), source.begin() + 8 * kSs));
  EXPECT_EQ(test::ReadBytes(folder / "image.i03").size(), 4 * kSs);
  // A part cut short: the split continues at its end.
  std::filesystem::resize_file(folder / "image.i02", 3 * kSs);

  std::vector<uint8_t> text = test::ReadBytes(folder / "image.ini");
  text.push_back(0);
  TextReader reader;
  char line[1025] = {};
  char* data = reinterpret_cast<char*>(text.data());
  ASSERT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', 1024, int64_t(text.size() - 1), data));
  RaidReadOptions o;
  o.baseFile = u"T:\\image.ini";
  o.section = kRaidSection;
  test::DevicePtr again(DevOpenRaidFile(reader, line, o));
  TextReaderClose(&reader);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->geometry.totalSectors, 20);
  EXPECT_EQ(SplitImagePresentBytes(again->raidSet), int64_t(11 * kSs));
  again.reset();
}

}  // namespace
}  // namespace zova

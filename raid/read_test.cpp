// Sets assembled from member images that a generator of their own made out
// of the fixture images: every type reads back the original bytes, a set with
// parity also with one member missing (RAID-6 with two), and one missing more
// fails with the member status instead of handing back a wrong XOR.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/text_reader.h"
#include "raid/definition.h"
#include "raid/test_images.h"
#include "device/test_image_machine.h"
#include "device/test_open_device.h"
#include "device/transfer.h"

namespace zova {
namespace {

using test::Layout;
using test::RaidSpec;

constexpr uint32_t kPiece = 1 << 20;

struct Case {
  const char* name;
  const char* fixture;
  RaidSpec spec;
  int tolerated;  // members that may be missing
};

// The stored type of a layout; custom rotations come with their map.
std::string TypeLines(const RaidSpec& s) {
  int type = 0;
  switch (s.layout) {
    case Layout::Raid0: type = 0; break;
    case Layout::Raid1: type = 1; break;
    case Layout::Raid4: type = 2; break;
    case Layout::Raid5: type = s.forward ? (s.symmetric ? 6 : 3) : (s.symmetric ? 5 : 4); break;
    case Layout::Raid6: type = 7; break;
    case Layout::Raid6Md: return "raidtype=-1\r\n" + test::RotationText(s);
    case Layout::Jbod: type = -2; break;
  }
  return "raidtype=" + std::to_string(type) + "\r\n";
}

class RaidRead : public ::testing::TestWithParam<Case> {
 protected:
  RaidRead() : machine_({}, folder_.path().string()) {}

  void Build() {
    const Case& c = GetParam();
    source_ = test::ReadBytes(folder_.Unpack(c.fixture, "source.img"));
    const auto members = test::MakeMembers(source_, c.spec);
    definition_ = "[RAID]\r\n" + TypeLines(c.spec) + "stripe=" + std::to_string(c.spec.stripe) +
                  "\r\nraiddelay=" + std::to_string(c.spec.delay) + "\r\n";
    for (size_t i = 0; i < members.size(); ++i) {
      const std::string name = "m" + std::to_string(i) + ".img";
      folder_.WriteBytes(name, members[i]);
      const std::string sectors = std::to_string(members[i].size() / test::kSectorBytes);
      definition_ += "dev=0:" + sectors + "::2:-1:0:-1:0x0:512:" + sectors + ":\"" + name + "\"\r\n";
    }
    std::filesystem::remove(folder_ / "source.img");
  }

  test::DevicePtr Open() {
    std::string copy = definition_;
    TextReader reader;
    char line[1025] = {};
    EXPECT_TRUE(TextReaderInit(&reader, false, 0, 0, '[', 1024, int64_t(copy.size()), copy.data()));
    RaidReadOptions o;
    o.baseFile = u"T:\\raid.ini";
    o.section = kRaidSection;
    DeviceObject* device = DevOpenRaidFile(reader, line, o);
    TextReaderClose(&reader);
    return test::DevicePtr(device);
  }

  // The whole set, and the status of the first piece that was not OK.
  std::vector<uint8_t> ReadAll(DevStatus& first) {
    test::DevicePtr device = Open();
    EXPECT_TRUE(device);
    if (!device) return {};
    EXPECT_EQ(DevSizeBytes(*device), int64_t(source_.size()));
    return test::ReadWholeDevice(*device, source_.size(), kPiece, first);
  }

  void Remove(int member) { std::filesystem::remove(folder_ / ("m" + std::to_string(member) + ".img")); }

  test::TempFolder folder_{"zova-raidread"};
  test::ImageMachine machine_;
  std::vector<uint8_t> source_;
  std::string definition_;
};

// The first byte that differs, for the failure message.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

TEST_P(RaidRead, WholeSetEqualsTheOriginal) {
  Build();
  DevStatus first = kDevOk;
  const std::vector<uint8_t> got = ReadAll(first);
  EXPECT_EQ(first, kDevOk);
  EXPECT_TRUE(got == source_) << "first difference at byte " << FirstDifference(got, source_);
}

// Without redundancy a missing member reads as zeros, but a caller that
// counts good bytes learns where the data ends and why.
void ExpectNoDataReported(DeviceObject& device, int64_t memberStart) {
  std::vector<uint8_t> buffer(size_t(memberStart + 64) * test::kSectorBytes);
  uint32_t done = 0, good = 0;
  const DevStatus s = DevIo(device, buffer.data(), uint32_t(buffer.size()), 0, &done, &good, kIoNone, 0);
  EXPECT_EQ(s, kDevErrNoData);
  EXPECT_EQ(good, uint32_t(memberStart) * test::kSectorBytes);
}

TEST_P(RaidRead, MissingMembersAreRebuiltOrFail) {
  const Case& c = GetParam();
  Build();
  if (c.tolerated == 0) {
    Remove(1);
    DevStatus first = kDevOk;
    std::vector<uint8_t> got = ReadAll(first);
    EXPECT_EQ(first, kDevOk);
    const int64_t start = c.spec.layout == Layout::Jbod ? int64_t(c.spec.jbodSectors[0]) : c.spec.stripe;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + start * 512, source_.begin()));
    const auto missing = got.begin() + start * 512;
    EXPECT_TRUE(std::all_of(missing, missing + 8 * 512, [](uint8_t b) { return b == 0; }));
    test::DevicePtr device = Open();
    ASSERT_TRUE(device);
    ExpectNoDataReported(*device, start);
    return;
  }
  // Every choice of one missing member (two for RAID-6 with neighbours and
  // far ones), then one more than the set covers.
  for (int m = 0; m < c.spec.members; ++m) {
    Remove(m);
    if (c.tolerated > 1) Remove((m + 1 + m % 2) % c.spec.members);
    DevStatus first = kDevOk;
    const std::vector<uint8_t> got = ReadAll(first);
    EXPECT_EQ(first, kDevOk) << "missing " << m;
    EXPECT_TRUE(got == source_) << "missing " << m << ": first difference at byte " << FirstDifference(got, source_);
    Build();
  }
  for (int m = 0; m <= c.tolerated; ++m) Remove(m);
  DevStatus first = kDevOk;
  const std::vector<uint8_t> got = ReadAll(first);
  EXPECT_EQ(first, kDevErrSkipUnmapped);
  EXPECT_FALSE(got == source_);
}

RaidSpec Spec(Layout layout, int n, int stripe, int delay = 1, bool forward = false, bool symmetric = false) {
  RaidSpec s;
  s.layout = layout;
  s.members = n;
  s.stripe = stripe;
  s.delay = delay;
  s.forward = forward;
  s.symmetric = symmetric;
  return s;
}

RaidSpec JbodSpec() {
  RaidSpec s;
  s.layout = Layout::Jbod;
  s.members = 3;
  s.jbodSectors = {1000, 12000, 3384};
  return s;
}

const char* const kFat16 = "local/fat16.img.xz";
const char* const kMbrDisk = "local/mbr-disk.img.xz";

const Case kCases[] = {
    {"raid0_2x8", kFat16, Spec(Layout::Raid0, 2, 8), 0},
    {"raid0_4x64", kFat16, Spec(Layout::Raid0, 4, 64), 0},
    {"raid0_3x128", kMbrDisk, Spec(Layout::Raid0, 3, 128), 0},
    {"raid1_2", kFat16, Spec(Layout::Raid1, 2, 128), 1},
    {"raid4_5x64", kFat16, Spec(Layout::Raid4, 5, 64), 1},
    {"raid5_leftsym_3x8", kFat16, Spec(Layout::Raid5, 3, 8, 1, false, true), 1},
    {"raid5_leftasym_5x64", kFat16, Spec(Layout::Raid5, 5, 64, 1, false, false), 1},
    {"raid5_rightsym_3x128_delay2", kFat16, Spec(Layout::Raid5, 3, 128, 2, true, true), 1},
    {"raid5_rightasym_5x8_delay2", kFat16, Spec(Layout::Raid5, 5, 8, 2, true, false), 1},
    {"raid5_leftsym_4x64_delay2", kMbrDisk, Spec(Layout::Raid5, 4, 64, 2, false, true), 1},
    {"raid6_forward_4x64", kFat16, Spec(Layout::Raid6, 4, 64), 2},
    {"raid6_md_6x128", kFat16, Spec(Layout::Raid6Md, 6, 128), 2},
    {"jbod_unequal", kFat16, JbodSpec(), 0},
};

INSTANTIATE_TEST_SUITE_P(Layouts, RaidRead, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zova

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

// The member a sector of a set without redundancy lies on.
int MemberOf(const RaidSpec& s, int64_t sector) {
  if (s.layout == Layout::Raid0) return int((sector / s.stripe) % s.members);
  int m = 0;
  for (int64_t end = 0; m < s.members; ++m) {
    end += int64_t(s.jbodSectors[size_t(m)]);
    if (sector < end) break;
  }
  return m;
}

// Read as Copy Sectors reads, stopping at the first error and going on after
// it: what comes back as read must be the set's data (zeros on a missing
// member without redundancy), and what cannot be rebuilt must be reported.
TEST_P(RaidRead, ACopyStyleReadGetsZerosOrErrorsForMissingMembers) {
  const Case& c = GetParam();
  Build();
  std::vector<uint8_t> want = source_;
  if (c.tolerated == 0) {
    Remove(1);
    for (int64_t p = 0; p < int64_t(want.size() / test::kSectorBytes); ++p)
      if (MemberOf(c.spec, p) == 1)
        std::fill_n(want.begin() + p * int64_t(test::kSectorBytes), test::kSectorBytes, uint8_t(0));
  } else {
    for (int m = 0; m <= c.tolerated; ++m) Remove(m);
  }
  test::DevicePtr device = Open();
  ASSERT_TRUE(device);
  constexpr DevIoFlags kCopyStyle = kIoDefer | kIoStopAfterErrorPiece | kIoStopAtFirstError | kIoBypassCache |
                                    kIoNoKeep;
  std::vector<uint8_t> got(source_.size(), 0xEE);
  size_t readBytes = 0, failedBytes = 0;
  int64_t firstWrong = -1;  // the first sector read OK that holds other bytes
  // A piece read OK must hold the set's data; one that failed is read again
  // stripe by stripe, to tell its good blocks from the lost ones.
  const uint32_t block = uint32_t(c.spec.stripe * test::kSectorBytes);
  const auto read = [&](size_t at, uint32_t n, bool byBlock) {
    uint32_t done = 0;
    const DevStatus s = DevReadWrite(*device, got.data() + at, n, int64_t(at), &done, kCopyStyle, 0);
    done = std::max<uint32_t>(std::min(done, n), uint32_t(test::kSectorBytes));
    if (s == kDevOk) {
      const auto wrong = std::mismatch(got.begin() + at, got.begin() + at + done, want.begin() + at);
      if (wrong.first != got.begin() + at + done && firstWrong < 0)
        firstWrong = (wrong.first - got.begin()) / int64_t(test::kSectorBytes);
      readBytes += done;
    } else if (byBlock) {
      failedBytes += done;
    }
    return std::make_pair(s, done);
  };
  DevOpBegin(*device);
  for (size_t at = 0; at < got.size();) {
    const auto [s, done] = read(at, uint32_t(std::min<size_t>(kPiece, got.size() - at)), false);
    if (s != kDevOk)
      for (size_t k = at; k < at + done; k += block) read(k, uint32_t(std::min<size_t>(block, at + done - k)), true);
    at += done;
  }
  DevOpEnd(*device);
  EXPECT_EQ(firstWrong, -1);
  if (c.tolerated == 0) {
    EXPECT_EQ(readBytes, source_.size());
  } else if (c.tolerated + 1 == c.spec.members) {
    EXPECT_EQ(readBytes, 0u);
  } else {
    // The surviving members' data blocks read; the rest is reported.
    EXPECT_GT(readBytes, 0u);
    EXPECT_GT(failedBytes, 0u);
  }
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
    {"raid0_2x128", kFat16, Spec(Layout::Raid0, 2, 128), 0},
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

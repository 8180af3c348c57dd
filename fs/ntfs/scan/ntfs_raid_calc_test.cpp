// The RAID calculation's MFT scoring over NTFS records: FILE records
// numbered on across the stripe borders decide the member order, in
// generated volumes, in one mkntfs made and in one of real files, searched
// also with the calculation's defaults.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/endian.h"
#include "fs/ntfs/ntfs_facts.h"
#include "fs/ntfs/ntfs_raid_record.h"
#include "partition/test_probes.h"
#include "scan/raid_calc_test_support.h"

namespace zova {
namespace {

using test::Layout;
using test::RaidSpec;
using test::SourceBytes;

// The calculation finds the records through the registered file system's
// facts.
class NtfsRegistered {
 public:
  NtfsRegistered() { module_.facts = &kNtfsFacts; }

 private:
  PartFsModule module_;
  test::ScopedFsModule scope_{kFsNtfs, &module_};
};

// 1 KiB FILE records numbered on through the volume, the rest of each
// record drifting text.
std::vector<uint8_t> MftVolume(size_t bytes) {
  std::vector<uint8_t> v = test::DriftingText(bytes, 17);
  constexpr size_t kRecord = 1024;
  for (size_t at = 0, number = 0; at + kRecord <= bytes; at += kRecord, ++number) {
    uint8_t* r = v.data() + at;
    std::memcpy(r, "FILE", 4);
    StoreLe16(r + 4, 0x30);  // update sequence offset
    StoreLe16(r + 6, 3);     // count: the number and two sectors
    StoreLe32(r + 0x18, 0x200);
    StoreLe32(r + 0x1C, uint32_t(kRecord));
    StoreLe32(r + 0x2C, uint32_t(number));
    StoreLe16(r + 0x30, 1);
    StoreLe16(r + 510, 1);
    StoreLe16(r + 1022, 1);
  }
  return v;
}

TEST(RaidCalcScore, MftRecordsAcrossStripesPickTheOrder) {
  NtfsRegistered ntfs;
  RaidSpec spec;
  spec.layout = Layout::Raid0;
  spec.members = 2;
  spec.stripe = 16;
  RaidCalcParams p = test::CalcParams(2, kRaidCalcLevel0, 8192, 8192);
  p.ntfsMft = true;
  const std::vector<uint8_t> source = MftVolume(SourceBytes(p, spec));
  test::CalcRig rig;
  rig.Build(source, spec, {1, 0});
  ASSERT_TRUE(rig.Run(p));
  const int32_t top = rig.TopItem();
  ASSERT_GE(top, 0);
  const RaidCalcConfig* c = rig.module()->ItemConfig(top);
  const RaidCalcSpace& s = rig.module()->calc.space;
  EXPECT_EQ(RaidCalcOrderEntry(s, c->orderIndex, 0), 1);
  EXPECT_EQ(RaidCalcOrderEntry(s, c->orderIndex, 1), 0);
  EXPECT_EQ(c->distanceSum, 0);  // every border an aligned MFT pair
  EXPECT_TRUE(rig.ReadBuilt(top, source.size()) == source);
}

// A volume mkntfs made, striped over two members: its MFT records across
// the stripe borders decide the order.
TEST(RaidCalcScore, MkntfsVolumeOverTwoMembers) {
  NtfsRegistered ntfs;
  test::TempFolder folder("zova-raidntfs");
  const std::string path = (folder.path() / "ntfs.img").string();
  if (std::system(("truncate -s 16M " + path + " && mkntfs -F -Q -c 4096 " + path + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "mkntfs is not installed";
  const std::vector<uint8_t> source = test::ReadBytes(path);
  RaidSpec spec;
  spec.layout = Layout::Raid0;
  spec.members = 2;
  spec.stripe = 16;
  RaidCalcParams p = test::CalcParams(2, kRaidCalcLevel0, 8192, 8192);
  p.ntfsMft = true;
  test::CalcRig rig;
  rig.Build(source, spec, {1, 0});
  ASSERT_TRUE(rig.Run(p));
  const int32_t top = rig.TopItem();
  ASSERT_GE(top, 0);
  const RaidCalcConfig* c = rig.module()->ItemConfig(top);
  const RaidCalcSpace& s = rig.module()->calc.space;
  EXPECT_EQ(RaidCalcOrderEntry(s, c->orderIndex, 0), 1);
  EXPECT_EQ(RaidCalcOrderEntry(s, c->orderIndex, 1), 0);
  EXPECT_TRUE(rig.ReadBuilt(top, source.size()) == source);
}

// A real NTFS volume striped with 64 KiB chunks as a left-symmetric RAID-5 of
// three members and as a RAID-0 of two, attached out of order, with the MFT
// scoring on. tools/raid-ntfs-image.py makes the volume with mkntfs and
// ntfscp, each file of words of its own, so that the MFT runs across many
// stripes: a small one in the test run, or the one ZOVA_RAID_NTFS_IMAGE
// names (a large one made by hand). Skipped only without the tools.
struct NtfsCase {
  Layout layout;
  int members;
  std::array<int, 3> shuffle;  // the first members entries
};

constexpr int kMadeVolumeMiB = 24;
constexpr int kMadeVolumeFiles = 600;
// With this one the layouts of few borders used to average below the true
// one by chance.
constexpr int kMadeVolumeSeed = 4;

bool ToolPresent(const char* name) {
  return std::system(("PATH=$PATH:/usr/sbin:/sbin command -v " + std::string(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// The volume's path, made once per run; empty when it cannot be made.
const std::string& RealNtfsImage() {
  static test::TempFolder folder("zova-raidntfs-real");
  static const std::string path = [] {
    if (const char* named = std::getenv("ZOVA_RAID_NTFS_IMAGE"); named && named[0]) return std::string(named);
    if (!ToolPresent("mkntfs") || !ToolPresent("ntfscp") || !ToolPresent("python3")) return std::string();
    const std::string out = (folder.path() / "ntfs.img").string();
    const std::string command = "PATH=$PATH:/usr/sbin:/sbin python3 " + std::string(ZOVA_SOURCE_DIR) +
                                "/tools/raid-ntfs-image.py --out " + out + " --size " +
                                std::to_string(kMadeVolumeMiB << 20) + " --count " +
                                std::to_string(kMadeVolumeFiles) + " --seed " + std::to_string(kMadeVolumeSeed);
    return std::system(command.c_str()) == 0 ? out : std::string();
  }();
  return path;
}

class RaidCalcRealNtfs : public ::testing::TestWithParam<NtfsCase> {};

TEST_P(RaidCalcRealNtfs, AVolumeWithManyFilesIsIdentified) {
  NtfsRegistered ntfs;
  const std::string& path = RealNtfsImage();
  if (path.empty()) GTEST_SKIP() << "mkntfs and ntfscp (ntfs-3g, see tools/deps.sh) are needed to make the volume";
  const NtfsCase& c = GetParam();
  RaidSpec spec;
  spec.layout = c.layout;
  spec.members = c.members;
  spec.stripe = 128;
  spec.symmetric = true;
  std::vector<uint8_t> source = test::ReadBytes(path);
  const size_t row = size_t(spec.stripe) * 512 * size_t(test::DataPerRow(spec));
  source.resize(source.size() / row * row);
  ASSERT_FALSE(source.empty());
  RaidCalcParams p;
  RaidCalcParamsDefaults(p, spec.members, 512);
  p.levelMask = kRaidCalcLevel0 | 0xF4;
  p.minStripe = 8192;
  p.maxStripe = 131072;
  p.minDelay = 1;
  p.maxDelay = 2;
  p.offsetStep = 0;
  p.ntfsMft = true;
  test::CalcRig rig;
  rig.Build(source, spec, std::vector<int>(c.shuffle.begin(), c.shuffle.begin() + c.members));
  ASSERT_TRUE(rig.Run(p));
  test::ExpectTopIsTheBuiltLayout(rig, spec, source);
}

// The same volume as a left-symmetric RAID-5 of three members, searched
// with the calculation's own defaults (every RAID-5 rotation, stripes of
// 4 KiB to 1 MiB, data starts 16 sectors apart), with the MFT scoring off
// and on: the true layout leads the rows, though the large stripes give
// thousands of layouts of a few dozen borders each.
TEST(RaidCalcRealNtfsDefaults, TheTrueLayoutLeadsTheRows) {
  NtfsRegistered ntfs;
  const std::string& path = RealNtfsImage();
  if (path.empty()) GTEST_SKIP() << "mkntfs and ntfscp (ntfs-3g, see tools/deps.sh) are needed to make the volume";
  RaidSpec spec;
  spec.layout = Layout::Raid5;
  spec.members = 3;
  spec.stripe = 128;
  spec.symmetric = true;
  std::vector<uint8_t> source = test::ReadBytes(path);
  const size_t row = size_t(spec.stripe) * 512 * size_t(test::DataPerRow(spec));
  source.resize(source.size() / row * row);
  for (const bool mft : {false, true}) {
    SCOPED_TRACE(mft ? "NTFS-MFT on" : "NTFS-MFT off");
    RaidCalcParams p;
    RaidCalcParamsDefaults(p, spec.members, 512);
    p.ntfsMft = mft;
    test::CalcRig rig;
    rig.Build(source, spec, {2, 0, 1});
    ASSERT_TRUE(rig.Run(p));
    test::ExpectTopIsTheBuiltLayout(rig, spec, source);
    const RaidCalcConfig* top = rig.module()->ItemConfig(rig.TopItem());
    ASSERT_TRUE(top);
    EXPECT_EQ(RaidCalcConfigOffset(rig.module()->calc.space, *top), 0);
  }
}

// Records whose sectors do not all end on their sequence number are torn:
// the first record of a unit is the first sound one, and a torn one breaks
// the run.
TEST(RaidCalcSample, TornRecordsAreNoRecords) {
  std::vector<uint8_t> unit = MftVolume(4096);
  RaidCalcSample s;
  RaidCalcFillSample(s, unit.data(), 4096, NtfsRaidRecord);
  EXPECT_EQ(s.record, 0);
  EXPECT_FALSE(s.runBroken);
  StoreLe16(unit.data() + 1024 + 1022, 7);  // record 1's second sector from elsewhere
  RaidCalcFillSample(s, unit.data(), 4096, NtfsRaidRecord);
  EXPECT_EQ(s.record, 0);
  EXPECT_TRUE(s.runBroken);
  StoreLe16(unit.data() + 510, 7);  // and record 0's first
  RaidCalcFillSample(s, unit.data(), 4096, NtfsRaidRecord);
  EXPECT_EQ(s.record, 2);
  EXPECT_EQ(s.recordSector, 4);
  EXPECT_FALSE(s.runBroken);
}

INSTANTIATE_TEST_SUITE_P(Image, RaidCalcRealNtfs,
                         ::testing::Values(NtfsCase{Layout::Raid5, 3, {2, 0, 1}}, NtfsCase{Layout::Raid0, 2, {1, 0, -1}}),
                         [](const ::testing::TestParamInfo<NtfsCase>& info) {
                           return std::string(info.param.layout == Layout::Raid0 ? "R0" : "R5") + "_m" +
                                  std::to_string(info.param.members);
                         });

}  // namespace
}  // namespace zova

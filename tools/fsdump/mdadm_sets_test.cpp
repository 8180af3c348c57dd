// Arrays laid out as mdadm lays them out (tools/mdadm-members.py: a
// version-1.2 superblock and a data area 2048 sectors in on every member),
// each holding an ext4 made with mkfs.ext4 -d on the set as a whole and
// smaller than it: the RAID calculation, told where the data starts, ranks
// the true layout first; the set it builds shows the volume and opens it,
// and every file reads back with the MD5 md5sum gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/file_systems.h"
#include "base/endian.h"
#include "fs/ext/ext_facts.h"
#include "host/test_tools.h"
#include "partition/device_part.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "scan/raid_calc_test_support.h"
#include "tools/fsdump/fsdump.h"

namespace zova {
namespace {

constexpr int64_t kDataOffset = 2048;  // sectors, mdadm 4.2's on small members
constexpr int kChunkKiB = 64;
constexpr int kVolumeMiB = 16;
// Each member's data area: 6 MiB, so that the set holds more than the
// volume, as an array whose file system was not grown.
constexpr int64_t kDataSectors = 12288;
constexpr int kFiles = 24;

struct MdadmSet {
  const char* name;
  int level;
  const char* layout;
  int disks;
  RaidType type;             // what the calculation calls the layout
  std::vector<int> shuffle;  // the member file at each calculation position
  std::vector<int> missing;  // RAID slots left out
  // The calculation's RAID-6 starts its backward parity one member before
  // md's (md's first stripe is its last row): its position p is md's slot
  // p + rotate.
  int rotate = 0;
};

void PrintTo(const MdadmSet& s, std::ostream* os) { *os << s.name; }

const MdadmSet kSets[] = {
    {"raid5_left_symmetric", 5, "left-symmetric", 4, RaidType::Raid5BackwardDynamic, {0, 1, 2, 3}, {}},
    {"raid5_left_asymmetric", 5, "left-asymmetric", 4, RaidType::Raid5Backward, {0, 1, 2, 3}, {}},
    {"raid5_right_asymmetric", 5, "right-asymmetric", 4, RaidType::Raid5Forward, {0, 1, 2, 3}, {}},
    {"raid6_left_symmetric", 6, "left-symmetric", 5, RaidType::Raid6BackwardDynamic, {0, 1, 2, 3, 4}, {}, 1},
    {"raid0", 0, "left-symmetric", 3, RaidType::Stripe, {0, 1, 2}, {}},
    {"raid5_one_missing", 5, "left-symmetric", 4, RaidType::Raid5BackwardDynamic, {0, 1, 2, 3}, {2}},
    {"raid5_shuffled", 5, "left-symmetric", 4, RaidType::Raid5BackwardDynamic, {2, 0, 3, 1}, {}},
};

// The levels searched: RAID-0, or every RAID-5 rotation, with every RAID-6
// rotation for a RAID-6.
uint32_t LevelMask(int level) {
  if (level == 0) return kRaidCalcLevel0;
  return level == 5 ? kRaidCalcLevel5All : kRaidCalcLevel5All | kRaidCalcLevel6All;
}

class MdadmSets : public ::testing::TestWithParam<MdadmSet> {
 protected:
  static void SetUpTestSuite() { InstallFileSystems(); }

  // The volume image and its files' MD5s by path; false when a tool failed.
  bool MakeVolume() {
    const std::filesystem::path files = work_.path() / "files";
    std::filesystem::create_directories(files / "docs");
    for (int f = 0; f < kFiles; ++f) {
      // Text whose bytes drift, of sizes from 3 KiB to about 1 MiB.
      const std::vector<uint8_t> text = test::DriftingText(size_t(3000 + f * f * 2000), uint32_t(100 + f));
      const std::string name = (f % 3 ? "" : "docs/") + std::string("file") + std::to_string(f) + ".txt";
      work_.WriteBytes("files/" + name, text);
      md5s_["/" + name] = test::ToolDigest("md5sum", files / name);
    }
    const std::string out = test::RunTool("cd '" + work_.path().string() +
                                          "' && PATH=$PATH:/usr/sbin:/sbin mkfs.ext4 -q -F -b 4096 -d files fs.img " +
                                          std::to_string(kVolumeMiB) + "M && echo made");
    return out.find("made") != std::string::npos;
  }

  // The members the generator lays out, read back.
  std::vector<std::vector<uint8_t>> Members(const MdadmSet& s) {
    const std::string out =
        test::RunTool("cd '" + work_.path().string() + "' && python3 '" + std::string(ZOVA_SOURCE_DIR) +
                      "/tools/mdadm-members.py' --source fs.img --out m --level " + std::to_string(s.level) +
                      " --disks " + std::to_string(s.disks) + " --layout " + s.layout + " --chunk " +
                      std::to_string(kChunkKiB) + " --data-offset " + std::to_string(kDataOffset) + " --data-sectors " +
                      std::to_string(kDataSectors) + " && echo made");
    std::vector<std::vector<uint8_t>> members;
    if (out.find("made") == std::string::npos) {
      ADD_FAILURE() << out;
      return members;
    }
    for (int m = 0; m < s.disks; ++m)
      members.push_back(test::ReadBytes(work_.path() / ("m" + std::to_string(m) + ".img")));
    return members;
  }

  test::TempFolder work_{"zova-mdadm"};
  std::map<std::string, std::string> md5s_;
};

TEST_P(MdadmSets, TheCalculationFindsTheSetAndItsFilesReadBack) {
  const MdadmSet& s = GetParam();
  ASSERT_TRUE(MakeVolume()) << "mkfs.ext4 (e2fsprogs) and md5sum are needed";
  std::vector<std::vector<uint8_t>> members = Members(s);
  ASSERT_EQ(int(members.size()), s.disks);
  for (const std::vector<uint8_t>& m : members) {
    ASSERT_EQ(m.size(), size_t(kDataOffset + kDataSectors) * 512);
    ASSERT_EQ(LoadLe32(m.data() + 4096), 0xA92B4EFCu) << "the superblock 4 KiB in";
    ASSERT_EQ(LoadLe64(m.data() + 4096 + 128), uint64_t(kDataOffset)) << "its data offset";
  }

  // The data offset the superblock records is the calculation's "LBA
  // Offset"; the calculation searches level, rotation, stripe and order.
  RaidCalcParams p = test::CalcParams(s.disks, LevelMask(s.level), 16384, 131072);
  p.lbaOffset = kDataOffset;
  test::CalcRig rig;
  rig.UseMembers(std::move(members), s.shuffle, s.missing);
  ASSERT_TRUE(rig.Run(p));
  const int32_t top = rig.TopItem();
  ASSERT_GE(top, 0) << "no main result";
  const RaidCalcConfig* c = rig.module()->ItemConfig(top);
  ASSERT_TRUE(c);
  const RaidCalcSpace& space = rig.module()->calc.space;
  EXPECT_EQ(int(space.types[size_t(c->typeIndex)].type), int(s.type));
  EXPECT_EQ(int64_t(space.axes.s0) << c->stripeIndex, kChunkKiB * 1024);
  for (int32_t position = 0; position < s.disks; ++position) {
    // A missing member stays in its place as a NULL member.
    const int slot = (position + s.rotate) % s.disks;
    const int32_t member = int32_t(std::find(s.shuffle.begin(), s.shuffle.end(), slot) - s.shuffle.begin());
    const int32_t found = RaidCalcOrderEntry(space, c->orderIndex, position);
    const bool missing = std::find(s.missing.begin(), s.missing.end(), slot) != s.missing.end();
    EXPECT_TRUE(found == member || (missing && found < 0)) << "position " << position << ": " << found;
  }
  EXPECT_EQ(RaidCalcConfigOffset(space, *c), 0);

  // The set it builds: the volume on the whole device by its own size, the
  // rest free space; opened, every file with its MD5.
  test::DevicePtr built = rig.OpenBuilt(top);
  ASSERT_TRUE(built);
  const int64_t volumeBytes = int64_t(kVolumeMiB) << 20;
  ASSERT_GT(DevSizeBytes(*built), volumeBytes + (1 << 20));
  {
    DeviceObjectPart part(*built);
    PartitionList* list = DevEnsurePartList(part);
    ASSERT_TRUE(list);
    uint8_t abort = 0;
    PartListRebuild(*list, false, abort);
    PartListSearch(*list, kSearchBasic, false, abort);
    int shown = 0;
    for (const PartitionRecord& r : list->model.records)
      if (PartIsListed(r) && PartHasVolume(r) && r.start == 0 && r.volume.match.fsType == kFsExt) {
        ++shown;
        EXPECT_EQ(r.size, volumeBytes);
      }
    EXPECT_EQ(shown, 1) << "the volume's row in the partitions window";
  }
  DumpVolume volume;
  ASSERT_TRUE(ProbeVolume(*built, 0, volume));
  volume.reader = FsModuleCreateReader(*volume.module, *built, volume.params.empty() ? nullptr : volume.params.data());
  ASSERT_TRUE(volume.reader);
  std::map<std::string, std::string> read;
  ASSERT_TRUE(WalkVolumeTree(volume, false, [&](DumpItem&& item) {
    if (item.folder || item.path.starts_with("/$") || item.path.starts_with("/lost+found")) return;
    FileRef ref;
    std::string md5 = "-";
    if (item.open && item.open(ref)) md5 = DataMd5(ref);
    FileRefClose(ref);
    std::transform(md5.begin(), md5.end(), md5.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
    read[item.path] = md5;
  }));
  EXPECT_EQ(read, md5s_);
  volume.volume.reset();
  volume.reader.reset();
}

// The generator and the tests' own md layouts (raid/test_images.h, written
// apart) lay out the same data areas, parity and Q included; one case a
// layout.
class MdadmLayouts : public MdadmSets {};

TEST_P(MdadmLayouts, TheGeneratorAgreesWithTheTestLayouts) {
  const MdadmSet& s = GetParam();
  ASSERT_TRUE(MakeVolume()) << "mkfs.ext4 (e2fsprogs) and md5sum are needed";
  const std::vector<std::vector<uint8_t>> members = Members(s);
  ASSERT_EQ(int(members.size()), s.disks);
  test::RaidSpec spec;
  spec.members = s.disks;
  spec.stripe = kChunkKiB * 2;
  spec.layout = s.level == 0 ? test::Layout::Raid0 : s.level == 6 ? test::Layout::Raid6Md : test::Layout::Raid5;
  spec.forward = std::string(s.layout).starts_with("right");
  spec.symmetric = std::string(s.layout) == "left-symmetric";
  std::vector<uint8_t> source = test::ReadBytes(work_.path() / "fs.img");
  source.resize(size_t(kDataSectors) * 512 * size_t(test::DataPerRow(spec)), 0);
  const std::vector<std::vector<uint8_t>> expected = test::MakeMembers(source, spec);
  for (int m = 0; m < s.disks; ++m) {
    const std::vector<uint8_t> data(members[size_t(m)].begin() + kDataOffset * 512, members[size_t(m)].end());
    EXPECT_TRUE(data == expected[size_t(m)]) << "member " << m;
  }
}

std::string SetName(const ::testing::TestParamInfo<MdadmSet>& i) { return i.param.name; }

INSTANTIATE_TEST_SUITE_P(Generated, MdadmSets, ::testing::ValuesIn(kSets), SetName);
// The sets before the missing and the shuffled one: each layout once.
constexpr int kLayouts = 5;
INSTANTIATE_TEST_SUITE_P(Generated, MdadmLayouts, ::testing::ValuesIn(std::begin(kSets), std::begin(kSets) + kLayouts),
                         SetName);

}  // namespace
}  // namespace zova

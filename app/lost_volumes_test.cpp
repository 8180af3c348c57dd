// The lost-partition search through the modules the program registers at
// start: on the disk whose MBR slots were wiped it finds every volume that
// testdisk finds there, each as large as its own listing says; and no search
// shows one volume in two records.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "app/file_systems.h"
#include "fs/ext/ext_facts.h"
#include "fs/fat/fat_facts.h"
#include "fs/ntfs/ntfs_facts.h"
#include "host/test_temp_folder.h"
#include "partition/memory_disk.h"
#include "partition/rebuild.h"
#include "partition/search.h"
#include "volume/fs_descriptor.h"

namespace zova {
namespace {

using test::MemoryDisk;

constexpr int64_t kSector = 512;

std::string FixtureText(const std::string& name) {
  const std::vector<uint8_t> bytes = test::ReadBytes(test::FixturePath(name));
  return std::string(bytes.begin(), bytes.end());
}

// The part of an fsstat listing that describes the volume at a sector.
std::string ListingAt(const std::string& fsstat, int64_t sector) {
  const std::string head = "# partition at sector ";
  const size_t from = fsstat.find(head + std::to_string(sector) + " ");
  if (from == std::string::npos) return "";
  return fsstat.substr(from, fsstat.find(head, from + head.size()) - from);
}

int64_t ListedNumber(const std::string& listing, const char* pattern) {
  std::smatch m;
  return std::regex_search(listing, m, std::regex(pattern)) ? std::stoll(m[1]) : -1;
}

struct LostVolume {
  int64_t sector;
  FsTypeCode type;
  const char16_t* label;
  const char* lastUnit;     // the listing's last unit of the volume
  const char* unitBytes;    // the listing's unit size; null for sectors
  int64_t trailingSectors;  // that the file system keeps after its counted ones
};

const LostVolume kLostVolumes[] = {
    {2048, kFsFat, u"MBR-FAT16", R"(Total Range: 0 - (\d+))", nullptr, 0},
    {18432, kFsExt, u"MBR-EXT4", R"(Block Range: 0 - (\d+))", R"(Block Size: (\d+))", 0},
    {36864, kFsNtfs, u"MBR-NTFS", R"(Total Sector Range: 0 - (\d+))", nullptr, 1},  // the backup boot sector
    {55296, kFsExfat, u"MBR-EXFAT", R"(\(in sectors\):\s+Range: 0 - (\d+))", nullptr, 0},
};

int64_t ListedBytes(const LostVolume& v, const std::string& listing) {
  const int64_t unit = v.unitBytes ? ListedNumber(listing, v.unitBytes) : kSector;
  return (ListedNumber(listing, v.lastUnit) + 1) * unit + v.trailingSectors * kSector;
}

// The records that hold a volume of the type at the sector.
std::vector<const PartitionRecord*> VolumesAt(const PartitionModel& m, int64_t sector, FsTypeCode type) {
  std::vector<const PartitionRecord*> out;
  for (const PartitionRecord& r : m.records)
    if (PartHasVolume(r) && r.start == sector * kSector && r.volume.match.fsType == type) out.push_back(&r);
  return out;
}

class LostVolumes : public testing::Test {
 protected:
  static void SetUpTestSuite() { InstallFileSystems(); }

  PartitionList& Read(const std::string& fixture) {
    disk_ = std::make_unique<MemoryDisk>(test::ReadBytes(folder_.Unpack(fixture, "disk.img")));
    PartitionList& list = *DevEnsurePartList(*disk_);
    uint8_t abort = 0;
    PartListRebuild(list, false, abort);
    EXPECT_FALSE(abort);
    return list;
  }

  test::TempFolder folder_;
  std::unique_ptr<MemoryDisk> disk_;
};

TEST_F(LostVolumes, TheSearchFindsEveryVolumeBehindAWipedMbr) {
  PartitionList& list = Read("local/mbr-disk-table-wiped.img.xz");
  list.model.requestedMode = kSearchExtended;
  uint8_t abort = 0;
  PartListSearch(list, kSearchExtended, true, abort);
  ASSERT_FALSE(abort);
  const std::string fsstat = FixtureText("local/mbr-disk.fsstat.txt");
  for (const LostVolume& v : kLostVolumes) {
    SCOPED_TRACE(v.sector);
    const std::vector<const PartitionRecord*> found = VolumesAt(list.model, v.sector, v.type);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->size, ListedBytes(v, ListingAt(fsstat, v.sector)));
    EXPECT_EQ(std::u16string(found[0]->volume.name), v.label);
  }
}

// The searches the partitions window runs: "Found" off and on, and "Find
// More Partitions" after them.
struct WindowSearch {
  const char* name;
  int32_t mode;
  std::vector<std::pair<int32_t, bool>> runs;  // level, gap scan
};

const WindowSearch kStartOnly{"start only", kSearchBasic, {{kSearchNone, false}}};
const WindowSearch kBasic{"basic", kSearchBasic, {{kSearchBasic, false}}};
const WindowSearch kExtended{"extended", kSearchExtended, {{kSearchBasic, false}, {kSearchExtended, false}}};
const WindowSearch kFindMore{
    "find more", kSearchExtended, {{kSearchBasic, false}, {kSearchExtended, false}, {kSearchExtended, true}}};

const WindowSearch* const kWindowSearches[] = {&kStartOnly, &kBasic, &kExtended, &kFindMore};

TEST_F(LostVolumes, NoSearchShowsAVolumeTwice) {
  for (const char* fixture : {"local/mbr-disk-table-wiped.img.xz", "local/gpt-disk-primary-header-zeroed.img.xz",
                              "local/mbr-disk.img.xz", "local/gpt-disk.img.xz"}) {
    for (const WindowSearch* search : kWindowSearches) {
      SCOPED_TRACE(std::string(fixture) + ", " + search->name);
      PartitionList& list = Read(fixture);
      list.model.requestedMode = search->mode;
      uint8_t abort = 0;
      for (const auto& [level, gapScan] : search->runs) PartListSearch(list, level, gapScan, abort);
      ASSERT_FALSE(abort);
      const PartitionModel& m = list.model;
      for (const PartitionRecord& r : m.records) {
        if (!PartHasVolume(r)) continue;
        int records = 0;
        for (const PartitionRecord& o : m.records) records += PartHasVolume(o) && o.start == r.start;
        EXPECT_EQ(records, 1) << "at " << r.start / kSector;
      }
    }
  }
}

}  // namespace
}  // namespace zova

// The generic cluster map on fat16.img: the intervals it enters are exactly
// the cluster chains of the FAT (fsstat's list), each owned by the item that
// The Sleuth Kit's ifind names for it, and every other cluster is free.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "fs/fat/fat_image_test_support.h"
#include "fs/fat/fat_volume.h"
#include "volume/cluster_map.h"
#include "volume/cluster_map_dump.h"
#include "volume/cluster_map_report.h"
#include "volume/vfs_marks.h"
#include "volume/volume_tree_walk.h"

namespace zova {
namespace {

using test::FatImage;
using test::TempFolder;

// Holds both the expected chains and the intervals read from the map, so the two lists compare
// field by field.
struct Chain {
  int64_t first = 0;  // clusters
  int64_t count = 0;
  std::string path;
};

constexpr int64_t kFat16ClusterArea = 98;  // sector of cluster 2
constexpr int64_t kFat16SectorsPerCluster = 2;

// Sector 772 gives (772 - 98) / 2 + 2 = 339.
int64_t ClusterOfSector(int64_t sector) { return (sector - kFat16ClusterArea) / kFat16SectorsPerCluster + 2; }

// The chains of fsstat's "FAT CONTENTS", each with the path ffind gives for
// ifind's owner of its first sector.
std::vector<Chain> Fat16Chains() {
  // Keyed by the first sector of each run, so fragmented.bin stands here twice, once for 772 and
  // once for 782.
  const std::map<int64_t, std::string> owners = {
      {98, "A long file name with spaces.txt"}, {102, "README.TXT"}, {104, "docs"}, {106, "docs/report-2024.md"},
      {118, "docs/nested"}, {120, "docs/nested/deeper"}, {122, "docs/nested/deeper/deep-file.bin"},
      {162, "photos"}, {164, "photos/random-big.bin"}, {764, "Ünïcödé файл 日本.txt"}, {766, "frag"},
      {768, "frag/before.bin"}, {772, "fragmented.bin"}, {778, "frag/after.bin"}, {782, "fragmented.bin"},
      {794, "deleted"},
  };
  const std::string text = test::ListingSectionAt("local/fat16.fsstat.txt", 0).text;
  // A line such as 772-777 (6) -> gives a first and last sector, both included; (777 - 772 + 1) /
  // 2 makes 3 clusters.
  const std::regex line(R"((\d+)-(\d+) \((\d+)\) -> )");
  std::vector<Chain> chains;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    const int64_t first = std::stoll((*it)[1]);
    const int64_t last = std::stoll((*it)[2]);
    const auto owner = owners.find(first);
    chains.push_back({ClusterOfSector(first), (last - first + 1) / kFat16SectorsPerCluster,
                      owner == owners.end() ? "?" : owner->second});
  }
  return chains;
}

class Fat16Map : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = std::make_unique<FatImage>(folder_.Unpack("local/fat16.img.xz", "disk.img"));
    ASSERT_TRUE(image_->found);
    volume = std::make_unique<FatVolume>(image_->reader());
    ASSERT_TRUE(VolumeWalkTree(*volume, [&](const VolumeWalkEntry& e) {
      // Root names that start with $ are left out, and the leading slash goes so that the paths
      // match the expected ones.
      if (e.path.rfind("/$", 0) != 0) paths[Key(e.id)] = e.path.substr(1);
    }));
  }
  // A node's key has -1 for its entry, so its id finds the path whatever the entry field holds.
  static std::pair<int32_t, int32_t> Key(VfsItemId id) { return {id.node, VfsItemIsNode(id) ? -1 : id.entry}; }

  // The map's intervals in start order with the path of each owner.
  std::vector<Chain> Intervals() {
    std::vector<Chain> out;
    // Needs a map: call it only after FsViewCreateClusterMap.
    const IntervalList& map = *volume->clusterMap;
    for (int32_t p = 0; p < map.Count(); ++p) {
      int64_t length = 0;
      int64_t owner = 0;
      const int64_t start = map.IntervalListGet(map.IntervalListAt(p), &length, &owner);
      VfsItemId item;
      // The owner value is cut to its key bits before it is turned back into an item; one that
      // cannot be resolved shows as a question mark.
      const bool known = FsViewOwnerToItem(*volume, owner & kOwnerKeyMask, item);
      out.push_back({start, length, known ? paths[Key(item)] : "?"});
    }
    return out;
  }

  // Members are destroyed in reverse order, so the volume goes before the image whose reader it
  // was given, and the folder with the unpacked file goes last.
  TempFolder folder_{"zova-fatmap"};
  std::unique_ptr<FatImage> image_;
  std::unique_ptr<FatVolume> volume;
  std::map<std::pair<int32_t, int32_t>, std::string> paths;
};

TEST_F(Fat16Map, AllocatedItemsOwnExactlyTheChainsOfTheFat) {
  // The categories select what enters the map, so they are set before it is created.
  volume->mapCategories = kCategoryNormal;
  const ClusterMapCounts counts = FsViewCreateClusterMap(*volume);
  ASSERT_TRUE(volume->FsViewHasClusterMap());
  EXPECT_FALSE(counts.aborted);
  const std::vector<Chain> chains = Fat16Chains();
  ASSERT_EQ(chains.size(), 16u);
  const std::vector<Chain> got = Intervals();
  // Checked before the loop, which indexes both lists with one counter.
  ASSERT_EQ(got.size(), chains.size());
  for (size_t i = 0; i < chains.size(); ++i) {
    SCOPED_TRACE(chains[i].path);
    EXPECT_EQ(got[i].first, chains[i].first);
    EXPECT_EQ(got[i].count, chains[i].count);
    EXPECT_EQ(got[i].path, chains[i].path);
  }
  EXPECT_EQ(counts.fragments, 16);
  EXPECT_EQ(counts.directories, 6) << "docs, nested, deeper, photos, frag, deleted";
  // Every cluster after the last chain is free, up to the volume's last one.
  int32_t cursor = -1;
  const BlockOwnerResult after = FsViewBlockOwner(*volume, cursor, chains.back().first + chains.back().count);
  EXPECT_FALSE(after.found);
  cursor = -1;
  EXPECT_FALSE(FsViewBlockOwner(*volume, cursor, 8144).found);
  // Only the first run of a stream carries the first-run flag.
  int32_t first = 0;
  for (int32_t p = 0; p < volume->clusterMap->Count(); ++p)
    first += (volume->clusterMap->IntervalListEntryValue(volume->clusterMap->IntervalListAt(p), 2) & kOwnerFirstRun) != 0;
  EXPECT_EQ(first, 15) << "fragmented.bin's second run is not flagged";
}

// frag/_ap.tmp starts at sector 772, where fragmented.bin now lies; it owns the clusters here
// because normal files are not selected. With the structures switched on, the removed folder
// itself enters the map.
TEST_F(Fat16Map, CategoriesAndStructuresSelectTheOwners) {
  struct Case {
    int32_t categories;
    uint8_t structures;
    std::vector<std::pair<std::string, int64_t>> owners;  // path, first sector (istat)
    std::vector<std::string> absent;
  };
  // A file inside a deleted folder counts as found and removed.
  const Case cases[] = {
      {kCategoryRemoved, 0, {{"frag/_ap.tmp", 772}, {"deleted/deleted-file.txt", 800},
                             {"deleted/Deleted long name document.txt", 802}},
       {"deleted/old folder", "deleted/old folder/_nner.txt", "README.TXT"}},
      {kCategoryRemoved, 1, {{"deleted/old folder", 796}}, {"deleted", "deleted/old folder/_nner.txt"}},
      {kCategoryFoundRemoved, 0, {{"deleted/old folder/_nner.txt", 798}}, {"deleted/deleted-file.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.categories * 10 + c.structures);
    volume->mapCategories = c.categories;
    volume->mapFsStructures = c.structures;
    FsViewCreateClusterMap(*volume);
    std::map<std::string, int64_t> got;
    // emplace keeps the first interval of a path, and the map runs in start order, so a file in
    // several runs is compared by its lowest cluster.
    for (const Chain& i : Intervals()) got.emplace(i.path, i.first);
    // A missing path makes got[path] insert 0, which is none of the expected clusters, so the
    // comparison fails.
    for (const auto& [path, sector] : c.owners) EXPECT_EQ(got[path], ClusterOfSector(sector)) << path;
    for (const std::string& path : c.absent) EXPECT_EQ(got.count(path), 0u) << path;
  }
  // Passing true also drops the item numbers, as the last check shows.
  FsViewFreeClusterMap(*volume, true);
  EXPECT_FALSE(volume->FsViewHasClusterMap());
  EXPECT_FALSE(volume->itemNumbers.HasLow());
}

TEST_F(Fat16Map, ReportListsMarkedFilesWithTheirPaths) {
  volume->mapCategories = kCategoryNormal;
  FsViewCreateClusterMap(*volume);
  int32_t root = -1;
  for (const auto& [key, path] : paths)
    if (path == "fragmented.bin") root = key.first;
  ASSERT_EQ(root, kVfsRootNode);
  // Marking the folder docs is enough for the files below it to be reported, including the one two
  // folders further down.
  for (const auto& [key, path] : paths)
    if (path == "fragmented.bin" || path == "docs") VfsSelectItem(*volume, {key.first, key.second}, VfsMarkMode::Mark);
  ClusterReportOptions options;
  options.filesOnly = options.markedOnly = options.paths = true;
  std::vector<std::string> lines;
  const ClusterReportResult r = ClusterReportWrite(*volume, options, {}, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  EXPECT_FALSE(r.writeFailed);
  // fragmented.bin's two runs, then the files of the marked folder docs;
  // the folders themselves are no files.
  // Clusters from fsstat's chains (sectors 106, 122, 772 and 782).
  const std::vector<std::string> expected = {
      "6 6",   ";\\$Root\\docs\\report-2024.md",
      "14 20", ";\\$Root\\docs\\nested\\deeper\\deep-file.bin",
      "339 3", ";\\$Root\\fragmented.bin",
      "344 6", ";\\$Root\\fragmented.bin",
  };
  // An interval gives two lines, start cluster with count and then the path, in the order of the
  // clusters.
  EXPECT_EQ(lines, expected);
}

TEST_F(Fat16Map, AFilesExtentsAreItsDeviceRanges) {
  VfsItemId id;
  for (const auto& [key, path] : paths)
    if (path == "fragmented.bin") id = {key.first, key.second};
  FileRef file;
  ASSERT_TRUE(VolumeWalkOpen(*volume, id, file));
  // Taken while the file is still open; the list is a value of its own and outlives the close.
  const std::vector<ByteRange> ranges = FileRefDeviceRanges(file);
  FileRefClose(file);
  // fsstat: sectors 772-777, then 782-793.
  ASSERT_EQ(ranges.size(), 2u);
  // The end is the first byte past the range, hence sector 778 for a run that ends with 777.
  EXPECT_EQ(ranges[0], (ByteRange{772 * 512, 778 * 512}));
  EXPECT_EQ(ranges[1].start, 782 * 512);
  // The last range may stop with the file's data instead of at a cluster boundary, so only an
  // upper limit is checked.
  EXPECT_LE(ranges[1].end, 794 * 512);
}

}  // namespace
}  // namespace zova

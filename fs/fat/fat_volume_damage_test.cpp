// The tree of damaged volumes: directories that point to themselves or to
// their parent, two deleted directories on one cluster, garbage inside a
// directory cluster, and a deleted FAT32 directory whose first cluster lost
// its high word. Each is read to its end without loops, and what can be
// shown is shown.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "base/endian.h"
#include "fs/fat/fat_image_test_support.h"
#include "fs/fat/fat_settings.h"
#include "fs/fat/fat_volume.h"
#include "volume/test_device.h"
#include "volume/volume_tree_walk.h"

namespace zova {
namespace {

using test::FatImage;
using test::TempFolder;

// fat16.img: clusters of 1024 bytes from sector 98; "docs" at cluster 5
// (entry 5 "NESTED"), "deleted" at cluster 350 (entry 3 the deleted "old
// folder" at 351, entry 6 the deleted file "deleted-file.txt").
constexpr int64_t Cluster16(int64_t c) { return 98 * 512 + (c - 2) * 1024; }
constexpr int64_t Entry(int64_t cluster, int index) { return Cluster16(cluster) + index * 32; }

void Patch(const std::filesystem::path& path, int64_t at, const std::vector<uint8_t>& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(at);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
std::vector<uint8_t> Le16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }

struct Walked {
  std::map<std::string, VolumeWalkEntry> items;
  bool Has(const std::string& p) const { return items.count(p) != 0; }
  bool IsNode(const std::string& p) const { return Has(p) && VfsItemIsNode(items.at(p).id); }
};

Walked WalkAll(FatVolume& v) {
  Walked w;
  EXPECT_TRUE(VolumeWalkTree(v, [&](const VolumeWalkEntry& e) { w.items[e.path] = e; }));
  return w;
}

struct Bytes {
  int64_t at;
  std::vector<uint8_t> bytes;
};

struct Damage {
  const char* name;
  std::vector<Bytes> patches;
  std::vector<const char*> shown;     // paths present
  std::vector<const char*> notNodes;  // folders listed but not read
  std::vector<const char*> missing;   // paths absent
};

TEST(FatDamagedTree, DamagedDirectoriesAreListedWithoutBeingFollowed) {
  const std::vector<uint8_t> garbage = test::PatternBytes(0, 10 * 32);
  const Damage cases[] = {
      {"a folder pointing to itself", {{Entry(5, 5) + 26, Le16(5)}}, {"/docs/report-2024.md"}, {"/docs/nested"},
       {"/docs/nested/deeper"}},
      {"a folder pointing to its parent, the root", {{Entry(5, 5) + 26, Le16(0)}}, {"/docs/report-2024.md"},
       {"/docs/nested"}, {"/docs/nested/deeper"}},
      {"two deleted folders on one cluster", {{Entry(350, 6) + 11, {0x10}}, {Entry(350, 6) + 26, Le16(351)}},
       {"/deleted/old folder/_nner.txt"}, {"/deleted/deleted-file.txt"}, {"/deleted/deleted-file.txt/_nner.txt"}},
      {"garbage after the last entry of a folder cluster", {{Entry(5, 6), garbage}},
       {"/docs/report-2024.md", "/docs/nested/deeper/deep-file.bin"}, {}, {}},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    TempFolder folder("zova-fatdmg");
    const std::filesystem::path path = folder.Unpack("local/fat16.img.xz", "disk.img");
    for (const Bytes& b : d.patches) Patch(path, b.at, b.bytes);
    FatImage image(path);
    ASSERT_TRUE(image.found);
    FatVolume volume(image.reader());
    const Walked w = WalkAll(volume);
    for (const char* p : d.shown) EXPECT_TRUE(w.Has(p)) << p;
    for (const char* p : d.notNodes) {
      EXPECT_TRUE(w.Has(p)) << p;
      EXPECT_FALSE(w.IsNode(p)) << p;
      if (w.Has(p)) {
        EXPECT_TRUE(w.items.at(p).folder) << p;
      }
    }
    for (const char* p : d.missing) EXPECT_FALSE(w.Has(p)) << p;
  }
}

TEST(FatDamagedTree, WithInvalidFoldersToTreeDuplicatesAreLeftOutAndBadFoldersAreUnreadableNodes) {
  TempFolder folder("zova-fatdmg");
  const std::filesystem::path path = folder.Unpack("local/fat16.img.xz", "disk.img");
  Patch(path, Entry(350, 6) + 11, {0x10});
  Patch(path, Entry(350, 6) + 26, Le16(351));
  Patch(path, Entry(5, 5) + 26, Le16(5));
  FatImage image(path);
  ASSERT_TRUE(image.found);
  FatSettingsInForce().invalidDirsToTree = true;
  FatVolume volume(image.reader());
  const Walked w = WalkAll(volume);
  FatSettingsInForce().invalidDirsToTree = false;
  EXPECT_FALSE(w.Has("/deleted/deleted-file.txt"));
  EXPECT_TRUE(w.Has("/deleted/old folder/_nner.txt"));
  ASSERT_TRUE(w.IsNode("/docs/nested"));
  EXPECT_TRUE(volume.Flags(w.items.at("/docs/nested").id.node) & kVfsReadError);
  EXPECT_FALSE(w.Has("/docs/nested/deeper"));
}

TEST(FatDamagedTree, ADeletedFat32FolderIsFoundWhereItsLostHighWordPutsIt) {
  // fat32.img: "deleted/old folder" (deleted) starts at cluster 673 with
  // "deleted" (672) as parent. Its directory moves to 673 + 10000h, and its
  // "." entry says so; the entry in "deleted" keeps only the low word.
  TempFolder folder("zova-fatdmg");
  const std::filesystem::path path = folder.Unpack("local/fat32.img.xz", "disk.img");
  int64_t from = 0, to = 0, clusterBytes = 0;
  {
    FatImage probe(path);
    ASSERT_TRUE(probe.found);
    from = probe.reader().FatClusterOffset(673);
    to = probe.reader().FatClusterOffset(673 + 0x10000);
    clusterBytes = probe.reader().clusterSize;
  }
  ASSERT_GT(from, 0);
  ASSERT_GT(to, 0);
  std::vector<uint8_t> dir(static_cast<size_t>(clusterBytes));
  {
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    in.read(reinterpret_cast<char*>(dir.data()), std::streamsize(dir.size()));
  }
  StoreLe16(dir.data() + 20, 1);  // ".": high word 1
  Patch(path, to, dir);
  Patch(path, from, std::vector<uint8_t>(size_t(clusterBytes), 0));
  FatImage image(path);
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  const Walked w = WalkAll(volume);
  ASSERT_TRUE(w.IsNode("/deleted/old folder"));
  EXPECT_EQ(uint32_t(volume.Node(w.items.at("/deleted/old folder").id.node).key1), 673u + 0x10000);
  EXPECT_TRUE(w.Has("/deleted/old folder/_nner.txt"));
}

}  // namespace
}  // namespace zova

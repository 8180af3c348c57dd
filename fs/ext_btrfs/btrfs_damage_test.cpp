// Damaged copies of the Btrfs fixture, each made at test time by changing
// an item of the file-system tree in every copy of its leaf (checksums
// sealed again): the volume lists, the sound files read, and values the
// damage makes impossible are held in range.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>

#include "base/endian.h"
#include "fs/ext_btrfs/btrfs_test_fixture.h"
#include "fs/ext_btrfs/btrfs_test_tree.h"
#include "fs/ext_btrfs/btrfs_test_volume.h"
#include "fs/ext_btrfs/btrfs_volume.h"
#include "fs/ext_btrfs/volume_tree_test_support.h"
#include "volume/test_device.h"
#include "volume/vfs_item_file_record.h"

namespace zova {
namespace {

constexpr uint64_t kFsTree = 5;
constexpr size_t kHeaderOwnerAt = 88;
constexpr size_t kHeaderItemsAt = 96;
constexpr size_t kHeaderLevelAt = 100;
constexpr size_t kHeaderBytes = 101;
constexpr size_t kItemBytes = 25;
constexpr size_t kAtimeAt = 112;  // in an INODE_ITEM
constexpr const char* kSoundPath = "A long file name with spaces.txt";
constexpr const char* kSoundMd5 = "d85a315394beb23bdb8a8b5ecab64939";

// Changes byte `at` of the item (objectid, type) in every FS-tree leaf of the
// image that holds it, and seals each leaf again; the leaves changed.
int ChangeItemByte(std::vector<uint8_t>& image, uint32_t nodeSize, uint64_t objectid, uint8_t type, size_t at,
                   uint8_t value) {
  int changed = 0;
  for (size_t block = 0; block + nodeSize <= image.size(); block += nodeSize) {
    uint8_t* b = image.data() + block;
    if (b[kHeaderLevelAt] != 0 || LoadLe64(b + kHeaderOwnerAt) != kFsTree) continue;
    const uint32_t items = LoadLe32(b + kHeaderItemsAt);
    if (items > (nodeSize - kHeaderBytes) / kItemBytes) continue;
    for (uint32_t i = 0; i < items; ++i) {
      const uint8_t* item = b + kHeaderBytes + size_t(i) * kItemBytes;
      if (LoadLe64(item) != objectid || item[8] != type) continue;
      const uint32_t offset = LoadLe32(item + 17), size = LoadLe32(item + 21);
      if (at >= size || kHeaderBytes + uint64_t(offset) + size > nodeSize) continue;
      std::vector<uint8_t> leaf(b, b + nodeSize);
      if (LoadLe32(leaf.data()) != Crc32c(leaf.data() + 32, nodeSize - 32)) continue;  // not a live leaf
      leaf[kHeaderBytes + offset + at] = value;
      test::BtrfsSealBlock(leaf);
      std::copy(leaf.begin(), leaf.end(), b);
      ++changed;
    }
  }
  return changed;
}

struct ItemDamage {
  const char* label;
  uint8_t type;
  size_t at;
  uint8_t value;
  int64_t accessed;  // README.TXT's access FILETIME afterwards
};

TEST(BtrfsDamage, DamagedInodeItemsKeepTheirValuesInRange) {
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  uint64_t readme = 0;
  {
    test::ImageDisk disk(test::BtrfsFixtureImage());
    ASSERT_NE(disk.device(), nullptr);
    BtrfsReader reader(disk.device(), params);
    for (const test::BtrfsTestFile& f : test::BtrfsAllFiles(reader))
      if (f.path == "README.TXT") readme = f.inode;
  }
  ASSERT_NE(readme, 0u);
  const ItemDamage cases[] = {
      {"atime byte 6", kBtrfsInodeItem, kAtimeAt + 6, 0x01, std::numeric_limits<int64_t>::max()},
      {"atime byte 7 sign", kBtrfsInodeItem, kAtimeAt + 7, 0x80, std::numeric_limits<int64_t>::min()},
  };
  for (const ItemDamage& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempFolder folder("zova-btrfs-damage");
    std::vector<uint8_t> image = test::BtrfsFixtureBytes();
    ASSERT_GT(ChangeItemByte(image, params.nodeSize, readme, c.type, c.at, c.value), 0);
    folder.WriteBytes("btrfs.img", image);
    image.clear();
    test::ImageDisk disk(folder / "btrfs.img");
    ASSERT_NE(disk.device(), nullptr);
    BtrfsReader reader(disk.device(), params);
    BtrfsVolume volume(reader);
    std::map<std::string, test::Listed> byPath;
    for (const test::Listed& l : test::ListTree(volume)) byPath[l.path] = l;
    ASSERT_TRUE(byPath.count("README.TXT") && byPath.count(kSoundPath));
    ItemFileRecord record;
    ASSERT_TRUE(volume.VolumeReadItemEntry(byPath["README.TXT"].id, 0, &record, 0, nullptr, nullptr));
    EXPECT_EQ(record.accessed, c.accessed);
    for (const test::BtrfsTestFile& f : test::BtrfsAllFiles(reader)) {
      if (f.path != kSoundPath) continue;
      FileRef ref;
      ASSERT_TRUE(test::BtrfsOpenFile(reader, f, ref));
      EXPECT_EQ(test::BtrfsReadFile(ref).md5, kSoundMd5);
      FileRefClose(ref);
    }
  }
}

}  // namespace
}  // namespace zova

// Damaged copies of the Btrfs fixture, each made at test time by changing
// an item of the file-system tree in every copy of its leaf (checksums
// sealed again): the volume lists, the sound files read, and values the
// damage makes impossible are held in range.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

#include "base/endian.h"
#include "fs/btrfs/btrfs_test_fixture.h"
#include "fs/btrfs/btrfs_test_tree.h"
#include "fs/btrfs/btrfs_test_volume.h"
#include "fs/btrfs/btrfs_volume.h"
#include "fs/common/fixture_listing_test_support.h"
#include "fs/common/volume_tree_test_support.h"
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
constexpr size_t kSizeAt = 16;    // in an INODE_ITEM
constexpr size_t kAtimeAt = 112;  // in an INODE_ITEM
constexpr uint64_t kAnyObject = 0;
constexpr const char* kSoundPath = "A long file name with spaces.txt";
constexpr const char* kSoundMd5 = "d85a315394beb23bdb8a8b5ecab64939";

// Writes bytes at `at` into the items (objectid, type) of every FS-tree
// leaf of the image that holds them (kAnyObject: of every objectid), and
// seals each leaf again; the items changed.
int ChangeItems(std::vector<uint8_t>& image, uint32_t nodeSize, uint64_t objectid, uint8_t type, size_t at,
                const std::vector<uint8_t>& bytes) {
  int changed = 0;
  for (size_t block = 0; block + nodeSize <= image.size(); block += nodeSize) {
    uint8_t* b = image.data() + block;
    if (b[kHeaderLevelAt] != 0 || LoadLe64(b + kHeaderOwnerAt) != kFsTree) continue;
    const uint32_t items = LoadLe32(b + kHeaderItemsAt);
    if (items > (nodeSize - kHeaderBytes) / kItemBytes) continue;
    if (LoadLe32(b) != Crc32c(b + 32, nodeSize - 32)) continue;  // not a live leaf
    std::vector<uint8_t> leaf(b, b + nodeSize);
    int inLeaf = 0;
    for (uint32_t i = 0; i < items; ++i) {
      const uint8_t* item = b + kHeaderBytes + size_t(i) * kItemBytes;
      if ((objectid != kAnyObject && LoadLe64(item) != objectid) || item[8] != type) continue;
      const uint32_t offset = LoadLe32(item + 17), size = LoadLe32(item + 21);
      if (at + bytes.size() > size || kHeaderBytes + uint64_t(offset) + size > nodeSize) continue;
      std::copy(bytes.begin(), bytes.end(), leaf.begin() + ptrdiff_t(kHeaderBytes + offset + at));
      ++inLeaf;
    }
    if (inLeaf == 0) continue;
    test::BtrfsSealBlock(leaf);
    std::copy(leaf.begin(), leaf.end(), b);
    changed += inLeaf;
  }
  return changed;
}

int ChangeItemByte(std::vector<uint8_t>& image, uint32_t nodeSize, uint64_t objectid, uint8_t type, size_t at,
                   uint8_t value) {
  return ChangeItems(image, nodeSize, objectid, type, at, {value});
}

// Changes a byte between the item headers and the item data of every live
// FS-tree leaf of the image, in each of its copies, and leaves the checksum
// stale; the leaves changed.
int SpoilUnusedSpace(std::vector<uint8_t>& image, uint32_t nodeSize) {
  int changed = 0;
  for (size_t block = 0; block + nodeSize <= image.size(); block += nodeSize) {
    uint8_t* b = image.data() + block;
    if (b[kHeaderLevelAt] != 0 || LoadLe64(b + kHeaderOwnerAt) != kFsTree) continue;
    const uint32_t items = LoadLe32(b + kHeaderItemsAt);
    if (items == 0 || items > (nodeSize - kHeaderBytes) / kItemBytes) continue;
    if (LoadLe32(b) != Crc32c(b + 32, nodeSize - 32)) continue;
    const size_t headersEnd = kHeaderBytes + size_t(items) * kItemBytes;
    const size_t lastData = kHeaderBytes + LoadLe32(b + headersEnd - kItemBytes + 17);
    if (lastData <= headersEnd + 1) continue;
    b[headersEnd + 1] ^= 0x5A;
    ++changed;
  }
  return changed;
}

// The fixture with its damage, as a file of its own.
std::filesystem::path WriteImage(test::TempFolder& folder, std::vector<uint8_t>& image) {
  folder.WriteBytes("btrfs.img", image);
  image.clear();
  return folder / "btrfs.img";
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
    test::ImageDisk disk(WriteImage(folder, image));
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

// A row of the fixture's MD5 listing.
struct Listed {
  std::string md5;
  int64_t size = 0;
};

// Both copies of the FS-tree leaf failing their checksum: the leaf is read
// all the same, its files read whole, and its items are flagged.
TEST(BtrfsDamage, ALeafFailingItsChecksumInEveryCopyStillGivesItsFiles) {
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::TempFolder folder("zova-btrfs-damage");
  std::vector<uint8_t> image = test::BtrfsFixtureBytes();
  ASSERT_GE(SpoilUnusedSpace(image, params.nodeSize), 2) << "both copies";
  test::ImageDisk disk(WriteImage(folder, image));
  ASSERT_NE(disk.device(), nullptr);
  BtrfsReader reader(disk.device(), params);
  BtrfsVolume volume(reader);
  std::map<std::string, test::Listed> byPath;
  for (const test::Listed& l : test::ListTree(volume)) byPath[l.path] = l;
  const std::pair<const char*, const char*> files[] = {{"README.TXT", "bf11eb2b6c9f0b93d6fff19e45694e99"},
                                                       {kSoundPath, kSoundMd5}};
  for (const auto& [path, md5] : files) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(byPath.count(path));
    FileRef ref;
    ASSERT_TRUE(volume.VolumeReadItemEntry(byPath[path].id, 0, nullptr, 0, &ref, nullptr));
    const test::BtrfsTestRead r = test::BtrfsReadFile(ref);
    FileRefClose(ref);
    EXPECT_EQ(r.md5, md5);
    EXPECT_EQ(r.status, kFsOk);
    VfsEntryRecord record;
    FsStatus status = kFsOk;
    ASSERT_TRUE(volume.VolumeReadItemDetails(byPath[path].id, record, status, 0, false, 0));
    EXPECT_EQ(status, kFsDamaged);
  }
}

// The MD5 of the first n bytes of the file, zeros past what the read served
// (a hole at its end), and the status of the read.
test::BtrfsTestRead ReadFirst(const FileRef& ref, int64_t n) {
  std::vector<uint8_t> bytes(size_t(std::max<int64_t>(n, 0)));
  test::BtrfsTestRead r;
  r.size = FileRefGetSize(ref, false);
  const FsRead got = FileRefReadData(ref, int32_t(bytes.size()), bytes.data(), 0, ReadOptions{}, 0);
  r.status = got.status;
  r.md5 = test::Md5Hex(bytes);
  return r;
}

// Every INODE_ITEM's size set to 2^62: each file is flagged and read only
// as far as its data reaches, which still gives its sound bytes.
TEST(BtrfsDamage, SizesPastTheDataAndTheVolumeAreCutToTheData) {
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::TempFolder folder("zova-btrfs-damage");
  std::vector<uint8_t> image = test::BtrfsFixtureBytes();
  std::vector<uint8_t> huge(8);
  StoreLe64(huge.data(), uint64_t(1) << 62);
  ASSERT_GT(ChangeItems(image, params.nodeSize, kAnyObject, kBtrfsInodeItem, kSizeAt, huge), 10);
  test::ImageDisk disk(WriteImage(folder, image));
  ASSERT_NE(disk.device(), nullptr);
  BtrfsReader reader(disk.device(), params);
  std::map<std::string, Listed> listed;
  std::istringstream lines(test::BtrfsListing("btrfs.md5.txt"));
  for (std::string line; std::getline(lines, line);) {
    const std::regex row(R"(^([0-9a-f]{32})  (\d+)  -  allocated  (.*)$)");
    std::smatch m;
    if (std::regex_match(line, m, row)) listed[m[3]] = Listed{m[1], std::stoll(m[2])};
  }
  int checked = 0;
  for (const test::BtrfsTestFile& f : test::BtrfsAllFiles(reader)) {
    if (!listed.count(f.path) || f.tree != reader.fsTreeRoot) continue;
    SCOPED_TRACE(f.path);
    const Listed& sound = listed[f.path];
    FileRef ref;
    ASSERT_TRUE(test::BtrfsOpenFile(reader, f, ref));
    const int64_t reach = (sound.size + params.stripeSize - 1) / params.stripeSize * params.stripeSize;
    const int64_t size = FileRefGetSize(ref, false);
    EXPECT_LE(size, reach);
    if (size <= reach) {
      const test::BtrfsTestRead r = ReadFirst(ref, sound.size);
      EXPECT_EQ(r.md5, sound.md5);
      EXPECT_EQ(r.status, kFsDamaged);
    }
    FileRefClose(ref);
    ++checked;
  }
  EXPECT_GT(checked, 8);
  BtrfsVolume volume(reader);
  EXPECT_GE(test::ListTree(volume).size(), listed.size()) << "the listing is complete";
}

}  // namespace
}  // namespace zova

// The inode check on every inode of the real images, and on inodes made up
// to show each of its rules; the inline rule on symbolic links.
#include "fs/ext/ext_inode.h"

#include <gtest/gtest.h>

#include "fs/ext/ext_extent.h"
#include "fs/ext/ext_test_volume.h"

namespace zova {
namespace {

using test::ExtFixture;

constexpr uint16_t kFileMode = kExtModeRegular | 0644;
constexpr uint16_t kDirMode = kExtModeDirectory | 0755;

struct Made {
  uint16_t mode = kFileMode;
  uint64_t size = 0;
  uint32_t iBlocks = 0;
  std::vector<uint32_t> pointers;
  uint32_t mtime = 1600000000;
  uint32_t flags = 0;
  uint32_t fileAcl = 0;
};

std::vector<uint8_t> MakeInode(const Made& m) {
  std::vector<uint8_t> b(256, 0);
  StoreLe16(b.data(), m.mode);
  StoreLe32(b.data() + 4, uint32_t(m.size));
  StoreLe32(b.data() + 108, uint32_t(m.size >> 32));
  StoreLe32(b.data() + 16, m.mtime);
  StoreLe32(b.data() + 28, m.iBlocks);
  StoreLe32(b.data() + 32, m.flags);
  StoreLe32(b.data() + 104, m.fileAcl);
  for (size_t k = 0; k < m.pointers.size(); ++k) StoreLe32(b.data() + kExtBlockArrayOffset + 4 * k, m.pointers[k]);
  return b;
}

TEST(ExtCheckInode, Rules) {
  struct Case {
    const char* what;
    Made inode;
    uint32_t blockSize;
    bool plausible;
    bool implausible;
  };
  const std::vector<uint32_t> twelve = {100, 102, 104, 106, 108, 110, 112, 114, 116, 118, 120, 122};
  std::vector<uint32_t> indirect = twelve;
  indirect.push_back(130);
  const Case cases[] = {
      {"3 KiB in three scattered blocks", {kFileMode, 3072, 6, {100, 200, 300}}, 1024, true, false},
      {"i_blocks short of the size", {kFileMode, 3072, 4, {100, 200, 300}}, 1024, false, false},
      {"the last of three blocks in part", {kFileMode, 3000, 6, {100, 200, 300}}, 1024, true, false},
      {"three blocks for two blocks of bytes", {kFileMode, 2048, 6, {100, 200, 300}}, 1024, false, false},
      {"3 KiB in one 4 KiB block", {kFileMode, 3072, 8, {100}}, 4096, true, false},
      {"block size not known", {kFileMode, 3072, 8, {100}}, 0, true, false},
      {"an attribute block counts in i_blocks", {kFileMode, 3072, 8, {100, 200, 300}, 0, 0, 900}, 1024, true, false},
      {"14 blocks and their indirect block", {kFileMode, 14 * 1024, 30, indirect}, 1024, true, false},
      {"14 blocks without the indirect block", {kFileMode, 14 * 1024, 28, indirect}, 1024, false, false},
      {"a block named twice", {kFileMode, 3072, 6, {100, 200, 100}}, 1024, false, true},
      {"blocks but no i_blocks", {kFileMode, 1024, 0, {100}}, 1024, false, true},
      {"no owner read", {kExtModeRegular | 0200, 3072, 6, {100, 200, 300}}, 1024, false, false},
      {"empty file", {kFileMode, 0, 0, {}}, 1024, true, false},
      {"size without blocks", {kFileMode, 100, 0, {}}, 1024, false, false},
      {"directory with a foreign flag", {kDirMode, 1024, 2, {100}, 0, 0x10}, 1024, false, false},
      {"socket", {kExtModeSocket | 0755, 0, 0, {}}, 1024, true, false},
      {"unknown type", {0xE000 | 0644, 0, 0, {}}, 1024, false, true},
      {"extent root", {kFileMode, 4096, 8, {0x0001F30A, 0x00000004}, 0, kExtFlagExtents}, 4096, true, false},
      {"extent root without magic", {kFileMode, 4096, 8, {0x0001F30B, 0x00000004}, 0, kExtFlagExtents}, 4096, false,
       true},
      {"extent root of 20 entries", {kFileMode, 4096, 8, {0x0001F30A, 0x00000014}, 0, kExtFlagExtents}, 4096, false,
       true},
  };
  for (const Case& c : cases) {
    const ExtInodeVerdict v = ExtCheckInode(c.blockSize, MakeInode(c.inode), {}, false);
    EXPECT_EQ(v.plausible, c.plausible) << c.what;
    EXPECT_EQ(v.implausible, c.implausible) << c.what;
  }
}

TEST(ExtCheckInode, ClearedModeNearItsNeighbour) {
  const std::vector<uint8_t> cleared = MakeInode({0, 0, 0, {}, 1600000000});
  EXPECT_TRUE(ExtCheckInode(1024, cleared, MakeInode({kFileMode, 0, 0, {}, 1620000000}), false).plausible);
  EXPECT_FALSE(ExtCheckInode(1024, cleared, MakeInode({kFileMode, 0, 0, {}, 1640000000}), false).plausible);
  EXPECT_FALSE(ExtCheckInode(1024, cleared, {}, false).plausible);
}

TEST(ExtCheckInode, NeighbourAndHoles) {
  const Made file{kFileMode, 3072, 6, {100, 200, 300}};
  EXPECT_TRUE(ExtCheckInode(1024, MakeInode(file), {}, false).implausible == false);
  // A block the neighbouring inode owns.
  const ExtInodeVerdict shared = ExtCheckInode(1024, MakeInode(file), MakeInode({kFileMode, 1024, 2, {200}}), false);
  EXPECT_FALSE(shared.plausible);
  EXPECT_TRUE(shared.implausible);
  // Holes: a sparse file passes, a directory with a hole is no directory.
  const Made holes{kFileMode, 3072, 4, {100, 0, 300}};
  EXPECT_FALSE(ExtCheckInode(1024, MakeInode(holes), {}, false).plausible);
  EXPECT_TRUE(ExtCheckInode(1024, MakeInode({kFileMode, 3072, 6, {100, 0, 300}}), {}, true).implausible == false);
  const Made dir{kDirMode, 3072, 4, {100, 0, 300}};
  EXPECT_TRUE(ExtCheckInode(1024, MakeInode(dir), {}, true).implausible);
  // Consecutive blocks, but the words around them count up as well: a table.
  std::vector<uint8_t> table = MakeInode({kFileMode, 2048, 4, {100, 101}});
  StoreLe32(table.data() + 96, 500);
  StoreLe32(table.data() + 100, 501);
  EXPECT_FALSE(ExtCheckInode(1024, table, {}, false).plausible);
  EXPECT_TRUE(ExtCheckInode(1024, MakeInode({kFileMode, 2048, 4, {100, 101}}), {}, false).plausible);
}

TEST(ExtInodeIsInline, FastMeansNoDataBlocks) {
  struct Case {
    const char* what;
    Made inode;
    bool isInline;
  };
  const Case cases[] = {
      {"fast link", {kExtModeSymlink | 0777, 10, 0, {0x44414552}}, true},
      {"fast link of 59 bytes", {kExtModeSymlink | 0777, 59, 0, {0x44414552}}, true},
      {"60-byte link in a block", {kExtModeSymlink | 0777, 60, 2, {3000}}, false},
      {"fast link with an attribute block", {kExtModeSymlink | 0777, 10, 2, {0x44414552}, 0, 0, 900}, true},
      {"link in a block with an attribute block", {kExtModeSymlink | 0777, 20, 4, {3000}, 0, 0, 900}, false},
      {"device", {kExtModeBlockDevice | 0660, 0, 0, {0x0801}}, true},
      {"inline data", {kFileMode, 30, 0, {0x64636261}, 0, kExtFlagInlineData}, true},
      {"small regular file", {kFileMode, 30, 2, {3000}}, false},
      {"link with an extent tree", {kExtModeSymlink | 0777, 20, 2, {0x0001F30A}, 0, kExtFlagExtents}, false},
  };
  for (const Case& c : cases) {
    ExtInode inode;
    ASSERT_TRUE(ExtParseInode(MakeInode(c.inode), inode));
    EXPECT_EQ(ExtInodeIsInline(inode, 1024), c.isInline) << c.what;
  }
  ExtInode inode;
  EXPECT_FALSE(ExtParseInode(std::vector<uint8_t>(kExtInodeCoreBytes - 1), inode));
}

class ExtFixtureInodes : public ::testing::TestWithParam<ExtFixture> {};

TEST_P(ExtFixtureInodes, EveryLiveInodeIsPlausible) {
  const ExtFixture& f = GetParam();
  const std::vector<uint8_t>& image = test::FixtureImage(f.image);
  ASSERT_FALSE(image.empty()) << f.image;
  test::ExtTestVolume volume;
  ASSERT_TRUE(volume.Open(image, f.sector * 512));
  const std::vector<test::FlsRow> rows = test::ParseFls(test::ReadText(std::string(f.stem) + ".fls.txt"), f.sector);
  int checked = 0;
  for (const test::FlsRow& row : rows) {
    if (row.deleted || row.type == 'V') continue;
    const std::vector<uint8_t> inode = volume.Inode(row.inode);
    for (bool sparse : {false, true}) {
      const ExtInodeVerdict v = ExtCheckInode(volume.params().blockSize, inode, {}, sparse);
      EXPECT_TRUE(v.plausible) << row.path << (sparse ? " (sparse)" : "");
      EXPECT_EQ(v.isDirectory, row.type == 'd') << row.path;
      EXPECT_EQ(v.isFile, row.type == 'r') << row.path;
    }
    ++checked;
  }
  EXPECT_GE(checked, 20);
}

INSTANTIATE_TEST_SUITE_P(Images, ExtFixtureInodes, ::testing::ValuesIn(test::kExtFixtures), test::FixtureName);

}  // namespace
}  // namespace zova

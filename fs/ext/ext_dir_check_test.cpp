// Directory blocks and entries of the real images, and the names and shapes
// the checks refuse.
#include "fs/ext/ext_dir_check.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/endian.h"
#include "fs/ext/ext_test_volume.h"

namespace zova {
namespace {

using test::ExtFixture;

class ExtFixtureDirs : public ::testing::TestWithParam<ExtFixture> {
 protected:
  // A fatal failure here keeps the test body from running, so the tests can rely on an open volume
  // and a parsed listing.
  void SetUp() override {
    const ExtFixture& f = GetParam();
    image_ = test::FixtureImage(f.image);
    ASSERT_FALSE(image_.empty()) << f.image;
    ASSERT_TRUE(volume_.Open(image_, f.sector * 512));
    rows_ = test::ParseFls(test::ReadText(std::string(f.stem) + ".fls.txt"), f.sector);
  }
  // Gives 0 for a path that is not in the listing; 0 is no valid inode, so callers can tell.
  uint32_t InodeOf(const std::string& path) const {
    for (const test::FlsRow& r : rows_)
      if (r.path == path) return r.inode;
    return 0;
  }
  // Block k of a directory, read through its block list.
  std::vector<uint8_t> DirBlock(uint32_t inode, size_t k) const {
    const test::ExtFileRead read = volume_.ReadFile(inode);
    const size_t b = volume_.params().blockSize;
    // A file without a whole block k gives an empty vector instead of a short one.
    if (read.bytes.size() < (k + 1) * b) return {};
    return std::vector<uint8_t>(read.bytes.begin() + long(k * b), read.bytes.begin() + long((k + 1) * b));
  }

  // A view only; the image bytes are owned elsewhere and must outlive the fixture's use of them.
  std::span<const uint8_t> image_;
  test::ExtTestVolume volume_;
  std::vector<test::FlsRow> rows_;
};

TEST_P(ExtFixtureDirs, FirstBlocksNameThemselvesAndTheirParent) {
  struct Case {
    const char* path;
    const char* parent;
  };
  const Case cases[] = {{"", ""}, {"docs", ""}, {"docs/nested", "docs"}, {"docs/nested/deeper", "docs/nested"}};
  for (const Case& c : cases) {
    // The root has no path to look up, so its empty path maps to inode 2, the fixed root inode of
    // ext. Its ".." names itself, which is why the parent is 2 as well.
    const uint32_t inode = *c.path ? InodeOf(c.path) : 2;
    const uint32_t parent = *c.parent ? InodeOf(c.parent) : 2;
    ASSERT_NE(inode, 0u) << c.path;
    const std::vector<uint8_t> block = DirBlock(inode, 0);
    // Zero means not known: the first check has to fill both in from the block.
    uint32_t dot = 0, dotDot = 0;
    EXPECT_TRUE(ExtCheckDirBlock(block, 0, block.size(), dot, dotDot)) << c.path;
    EXPECT_EQ(dot, inode) << c.path;
    EXPECT_EQ(dotDot, parent) << c.path;
    // The same block as the start of another directory.
    dot = inode + 1;
    // Both numbers are set by now, so the block is compared with them and the wrong "." inode
    // alone refuses it.
    EXPECT_FALSE(ExtCheckDirBlock(block, 0, block.size(), dot, dotDot)) << c.path;
  }
}

TEST_P(ExtFixtureDirs, EntriesAndOtherBlocks) {
  // Every entry of the root after "." and ".." is sound.
  const std::vector<uint8_t> root = DirBlock(2, 0);
  // Skips the first two records by their own lengths: with the usual 12 bytes each, the walk
  // starts at 24.
  size_t at = LoadLe16(root.data() + 4);
  at += LoadLe16(root.data() + at + 4);
  int entries = 0;
  // An inode of 0 ends the loop, as with an empty record or a checksum tail.
  while (at + 8 <= root.size() && LoadLe32(root.data() + at) != 0) {
    EXPECT_TRUE(ExtDirEntryPlausible(std::span(root).subspan(at), root.size() - at)) << "at " << at;
    at += LoadLe16(root.data() + at + 4);
    ++entries;
  }
  // Keeps the loop above from passing without having checked anything.
  EXPECT_GE(entries, 10);
  uint32_t dot = 0, dotDot = 0;
  // A later block of lost+found holds only empty entries.
  const std::vector<uint8_t> empty = DirBlock(InodeOf("lost+found"), 1);
  ASSERT_FALSE(empty.empty());
  // No entry counts as good or bad here. With a limit that passes, since nothing is bad; without
  // one, 0 good against 0 bad is not enough.
  EXPECT_TRUE(ExtCheckDirBlock(empty, empty.size(), empty.size(), dot, dotDot));
  EXPECT_FALSE(ExtCheckDirBlock(empty, 0, empty.size(), dot, dotDot));
  // File data and the superblock are no directory blocks.
  const std::vector<uint8_t> text = DirBlock(InodeOf("docs/report-2024.md"), 0);
  EXPECT_FALSE(ExtCheckDirBlock(text, 0, text.size(), dot, dotDot));
  const auto super = volume_.VolumeBytes(1024, 1024);
  EXPECT_FALSE(ExtCheckDirBlock(super, 0, super.size(), dot, dotDot));
  // Refused blocks must not leave an inode number behind.
  EXPECT_EQ(dot, 0u);
}

INSTANTIATE_TEST_SUITE_P(Images, ExtFixtureDirs, ::testing::ValuesIn(test::kExtFixtures), test::FixtureName);

// Builds a raw entry. The buffer holds the whole name even where recordLength is too small for it:
// "a.txt" with length 12 gets 13 bytes, so the refusal comes from the record length and not from a
// short span.
std::vector<uint8_t> Entry(uint32_t inode, uint16_t recordLength, const std::string& name, uint8_t type) {
  std::vector<uint8_t> e(std::max<size_t>(recordLength, 8 + name.size()), 0);
  StoreLe32(e.data(), inode);
  StoreLe16(e.data() + 4, recordLength);
  e[6] = uint8_t(name.size());
  e[7] = type;
  std::memcpy(e.data() + 8, name.data(), name.size());
  return e;
}

TEST(ExtDirEntryPlausible, Shapes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> entry;
    bool plausible;
  };
  // The refused cases vary one property of a sound entry at a time, such as its type, length,
  // inode or name bytes. "a.txt" needs 8 + 5 = 13 bytes, so a record of 16 holds it and one of 12
  // does not.
  const Case cases[] = {
      {"file", Entry(12, 16, "a.txt", 1), true},
      {"folder with a UTF-8 name", Entry(12, 20, "\xC3\xBC" "ber", 2), true},
      {"four-byte sequence", Entry(12, 16, "\xF0\x9F\x98\x80", 1), true},
      {"no type", Entry(12, 16, "a.txt", 0), false},
      {"type 8", Entry(12, 16, "a.txt", 8), false},
      {"record shorter than its name", Entry(12, 12, "a.txt", 1), false},
      {"record not a multiple of 4", Entry(12, 18, "a.txt", 1), false},
      {"no name", Entry(12, 12, "", 1), false},
      {"negative inode", Entry(0x80000001, 16, "a.txt", 1), false},
      {"control character", Entry(12, 16, "a\tb", 1), false},
      {"cut sequence", Entry(12, 16, "ab\xC3", 1), false},
      {"stray continuation byte", Entry(12, 16, "a\x80", 1), false},
      {"lead byte 0xF8", Entry(12, 16, "\xF8\x80\x80\x80", 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtDirEntryPlausible(c.entry, c.entry.size()), c.plausible) << c.what;
  const std::vector<uint8_t> e = Entry(12, 16, "a.txt", 1);
  EXPECT_FALSE(ExtDirEntryPlausible(e, 12));  // the record passes the bytes left
  // Seven bytes cannot hold the header, whatever bytesLeft says.
  EXPECT_FALSE(ExtDirEntryPlausible(std::span(e).first(7), 16));
}

}  // namespace
}  // namespace zova

/*
 * Runs the item parsers over byte vectors built by hand, with no volume behind them. Entry lays
 * out one directory entry and Join chains several into the shared item that a hash collision
 * gives. The cases take each structure once at its full size and then cut or overstated, since the
 * parsers report a bad item through a zero length, false or a null pointer. The offsets are
 * written as plain numbers here, so a changed constant in the parser shows up as a failure.
 */
#include "fs/btrfs/btrfs_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/endian.h"

namespace zova {
namespace {

// A DIR_ITEM / DIR_INDEX entry: location key, transid, data length, name
// length, type, name, data.
std::vector<uint8_t> Entry(uint64_t inode, uint8_t locationType, uint8_t fileType, const std::string& name,
                           const std::string& data = "") {
  // The transid at bytes 17 to 24 stays zero; the parser does not read it.
  std::vector<uint8_t> e(kBtrfsDirEntryHead, 0);
  BtrfsKeyWrite(e.data(), {inode, locationType, 0});
  StoreLe16(e.data() + 25, uint16_t(data.size()));
  StoreLe16(e.data() + 27, uint16_t(name.size()));
  e[29] = fileType;
  e.insert(e.end(), name.begin(), name.end());
  e.insert(e.end(), data.begin(), data.end());
  return e;
}

std::vector<uint8_t> Join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(BtrfsItems, DirEntryTakesItsNameAndItsData) {
  // The fixture's xattr on "compressed": 30 + 17 + 4 = its item's 51 bytes.
  const std::vector<uint8_t> xattr = Entry(0, 0, 8, "btrfs.compression", "zstd");
  ASSERT_EQ(xattr.size(), 51u);
  char16_t name[64];
  const BtrfsDirEntry e = BtrfsDirEntryParse(xattr.data(), 51, name, 63);
  EXPECT_EQ(e.length, 51u);
  EXPECT_EQ(std::u16string(name), u"btrfs.compression");
  EXPECT_EQ(e.nameUnits, 17);
  EXPECT_EQ(e.fileType, 8);

  const std::vector<uint8_t> sub = Entry(257, kBtrfsRootItem, 2, "snap-of-subvol1");
  // Without a buffer the entry is still measured: 30 + 15 = 45 bytes, and nameBytes is set
  // although nothing is converted.
  const BtrfsDirEntry s = BtrfsDirEntryParse(sub.data(), uint32_t(sub.size()));
  EXPECT_EQ(s.length, 45u);
  EXPECT_EQ(s.location.objectid, 257u);
  EXPECT_EQ(s.location.type, kBtrfsRootItem);
  EXPECT_EQ(s.nameBytes, 15);
}

TEST(BtrfsItems, DirEntryMustFitItsItem) {
  const std::vector<uint8_t> xattr = Entry(0, 0, 8, "btrfs.compression", "zstd");
  EXPECT_EQ(BtrfsDirEntryParse(xattr.data(), 50).length, 0u);  // the data runs past
  EXPECT_EQ(BtrfsDirEntryParse(xattr.data(), 46).length, 0u);  // the name runs past
  // A bare head is refused even before its lengths are read.
  EXPECT_EQ(BtrfsDirEntryParse(xattr.data(), 30).length, 0u);
  EXPECT_EQ(BtrfsDirEntryParse(xattr.data(), 0).length, 0u);
  std::vector<uint8_t> huge = Entry(300, 1, 1, "a");
  // Both lengths at their maximum claim 131070 bytes where a single one follows the head.
  StoreLe16(huge.data() + 27, 0xFFFF);
  StoreLe16(huge.data() + 25, 0xFFFF);
  EXPECT_EQ(BtrfsDirEntryParse(huge.data(), uint32_t(huge.size())).length, 0u);
}

TEST(BtrfsItems, EmptyOrBrokenNamesShowAsUnderscore) {
  char16_t name[16];
  // The two data bytes lift the entry above 30 bytes; with neither name nor data it would be
  // rejected and no underscore written.
  const std::vector<uint8_t> empty = Entry(300, 1, 1, "", "xy");
  EXPECT_EQ(BtrfsDirEntryParse(empty.data(), uint32_t(empty.size()), name, 15).nameUnits, 1);
  EXPECT_EQ(std::u16string(name), u"_");
  // The literal is split because the hex escape would otherwise take the b as another digit. Only
  // the invalid byte is replaced, the letters around it stay.
  const std::vector<uint8_t> broken = Entry(300, 1, 1,
                                            "a\xFF"
                                            "b");
  BtrfsDirEntryParse(broken.data(), uint32_t(broken.size()), name, 15);
  EXPECT_EQ(std::u16string(name), u"a_b");
  // 40 letters are cut to 15 units, which leaves the sixteenth for the terminator.
  const std::vector<uint8_t> longName = Entry(300, 1, 1, std::string(40, 'x'));
  EXPECT_EQ(BtrfsDirEntryParse(longName.data(), uint32_t(longName.size()), name, 15).nameUnits, 15);
}

TEST(BtrfsItems, EntriesOfACollisionAreFoundByIndexOrInode) {
  // The entries take 35, 36 and 37 bytes, 108 in all.
  const std::vector<uint8_t> item =
      Join(Join(Entry(300, 1, 1, "first"), Entry(301, 1, 1, "second")), Entry(302, 1, 2, "third", "dd"));
  const uint32_t size = uint32_t(item.size());
  struct Case {
    int32_t index;
    uint64_t inode;
    uint64_t foundInode;  // 0: none
    int32_t indexOut;     // a positive index counts down to 0; -1 gives the one found
  };
  // With index 2 and inode 302 the walk counts 2, 1, 0 and stops at the third entry. Index 1 with
  // inode 302 fails because the second entry names 301, and index 3 fails because the item ends
  // with the count still at 1.
  const Case cases[] = {
      {0, 0, 300, 0},    {1, 0, 301, 0},  {2, 302, 302, 0}, {-1, 301, 301, 1},
      {-1, 302, 302, 2}, {-1, 999, 0, 0}, {1, 302, 0, 0},   {3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t index = c.index;
    uint32_t left = size;
    const uint8_t* e = BtrfsDirEntryFind(item.data(), index, left, c.inode);
    if (c.foundInode == 0) {
      EXPECT_EQ(e, nullptr) << c.index << " " << c.inode;
      continue;
    }
    ASSERT_NE(e, nullptr) << c.index << " " << c.inode;
    EXPECT_EQ(index, c.indexOut);
    const BtrfsDirEntry parsed = BtrfsDirEntryParse(e, left);
    EXPECT_EQ(parsed.location.objectid, c.foundInode);
    // The walk has narrowed left from the item's bytes to those of the found entry alone.
    EXPECT_EQ(parsed.length, left);
  }
  // An entry cut by its item ends the walk.
  int32_t index = 2;
  // 107 bytes leave 36 for the third entry, which needs 37, so it parses to length 0.
  uint32_t left = size - 1;
  EXPECT_EQ(BtrfsDirEntryFind(item.data(), index, left, 0), nullptr);
}

TEST(BtrfsItems, InodeRefAndInodeItemAndRootItem) {
  std::vector<uint8_t> ref(10, 0);
  StoreLe64(ref.data(), 15);
  StoreLe16(ref.data() + 8, 4);
  ref.insert(ref.end(), {'d', 'o', 'c', 's'});
  char16_t name[8];
  const BtrfsInodeRef r = BtrfsInodeRefParse(ref.data(), uint32_t(ref.size()), name, 7);
  EXPECT_TRUE(r.fits);
  EXPECT_EQ(r.index, 15u);
  EXPECT_EQ(std::u16string(name), u"docs");
  // 13 bytes leave three for a name of four.
  EXPECT_FALSE(BtrfsInodeRefParse(ref.data(), 13).fits);
  EXPECT_FALSE(BtrfsInodeRefParse(ref.data(), 10).fits);

  std::vector<uint8_t> inode(kBtrfsInodeItemBytes, 0);
  StoreLe64(inode.data() + 16, 150000);
  StoreLe64(inode.data() + 24, 151552);
  int64_t size = 0, nbytes = 0;
  ASSERT_TRUE(BtrfsInodeItemSizes(inode.data(), kBtrfsInodeItemBytes, &size, &nbytes));
  EXPECT_EQ(size, 150000);
  EXPECT_EQ(nbytes, 151552);
  // Either output may be null when the caller wants only the other.
  EXPECT_TRUE(BtrfsInodeItemSizes(inode.data(), kBtrfsInodeItemBytes, nullptr, &nbytes));
  EXPECT_FALSE(BtrfsInodeItemSizes(inode.data(), kBtrfsInodeItemBytes - 1, &size, &nbytes));

  std::vector<uint8_t> root(439, 0);
  StoreLe64(root.data() + 160, 25);
  StoreLe64(root.data() + 176, 32538624);
  root[238] = 1;
  BtrfsTreeRef t;
  ASSERT_TRUE(BtrfsRootItemRef(root.data(), 439, t));
  EXPECT_EQ(t.bytenr, 32538624u);
  EXPECT_EQ(t.generation, 25u);
  EXPECT_EQ(t.level, 1);
  // One byte less than the minimum would put the level outside the item.
  EXPECT_FALSE(BtrfsRootItemRef(root.data(), kBtrfsRootItemMinBytes - 1, t));
  StoreLe64(root.data() + 176, 0);
  EXPECT_FALSE(BtrfsRootItemRef(root.data(), 439, t));
}

}  // namespace
}  // namespace zova

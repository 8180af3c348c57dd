#include "fs/ext/ext_dir_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/endian.h"

namespace zova {
namespace {

// A directory block built record by record.
class Block {
 public:
  explicit Block(size_t size) : bytes(size, 0) {}
  // A record at offset; returns the offset after it.
  size_t Put(size_t offset, uint32_t inode, uint16_t length, const std::string& name, uint8_t type) {
    StoreLe32(bytes.data() + offset, inode);
    StoreLe16(bytes.data() + offset + 4, length);
    bytes[offset + 6] = uint8_t(name.size());
    bytes[offset + 7] = type;
    std::copy(name.begin(), name.end(), bytes.begin() + long(offset + 8));
    return offset + length;
  }
  std::vector<uint8_t> bytes;
};

// Each entry as "name@offset", "*" before a deleted one, "!" before a damaged one.
std::vector<std::string> Walk(const std::vector<uint8_t>& bytes, uint32_t inodeCount = 0) {
  std::vector<std::string> out;
  ExtWalkDirBlock(bytes, inodeCount, [&](const ExtDirEntry& e) {
    char16_t name[kExtNameUnits + 1];
    ExtReadDirEntryName(bytes, e, name);
    std::string s(e.damaged ? "!" : e.deleted ? "*" : "");
    for (const char16_t* p = name; *p; ++p) s += char(*p);
    out.push_back(s + "@" + std::to_string(e.offset));
  });
  return out;
}

TEST(ExtDirEntries, DeletedEntriesInTheSlackOfARecord) {
  Block b(1024);
  size_t at = b.Put(0, 20, 12, ".", kExtFileTypeDirectory);
  at = b.Put(at, 2, 12, "..", kExtFileTypeDirectory);
  // "kept" uses 12 bytes but covers 28: a removed "old.txt" lies behind it.
  const size_t kept = at;
  at = b.Put(at, 21, 28, "kept", kExtFileTypeRegular);
  b.Put(kept + 12, 22, 16, "old.txt", kExtFileTypeRegular);
  // "near" covers only 8 bytes more than it uses: nothing is looked for.
  const size_t near = at;
  at = b.Put(at, 23, 20, "near", kExtFileTypeRegular);
  b.Put(near + 12, 24, 8, "x", kExtFileTypeRegular);
  b.Put(at, 0, uint16_t(1024 - at), "gone", kExtFileTypeRegular);
  EXPECT_EQ(Walk(b.bytes), (std::vector<std::string>{"kept@24", "*old.txt@36", "near@52", "*gone@72"}))
      << "\".\" and \"..\" are never listed; an entry of inode 0 is deleted";
}

TEST(ExtDirEntries, BytesThatOnlyLookLikeAnEntryAreNoDeletedEntry) {
  Block b(128);
  b.Put(0, 21, 128, "live", kExtFileTypeRegular);
  // Scratch data of a split: a header that passes every check of its own,
  // named "0", whose record length leads into zeros instead of to the end.
  b.Put(12, 0x180030, 20, "0", kExtFileTypeRegular);
  b.Put(48, 22, 80, "real.txt", kExtFileTypeRegular);
  EXPECT_EQ(Walk(b.bytes), (std::vector<std::string>{"live@0", "*real.txt@48"}));
}

TEST(ExtDirEntries, DamagedRecordsEndTheBlock) {
  Block b(64);
  b.Put(0, 11, 12, "a", kExtFileTypeRegular);
  b.Put(12, 12, 200, "b", kExtFileTypeRegular);  // runs past the block
  EXPECT_EQ(Walk(b.bytes), (std::vector<std::string>{"a@0"}));
  Block zero(64);
  zero.Put(0, 11, 0, "a", kExtFileTypeRegular);
  EXPECT_TRUE(Walk(zero.bytes).empty()) << "a record length of 0 ends the block";
}

TEST(ExtDirEntries, EntriesTheVolumeCannotHoldComeDamaged) {
  // Random bytes over a folder block of a volume of 4,096 inodes: an inode
  // far above the count, a record length off the 4-byte steps, a type of
  // 17, and a name with a line feed, a carriage return and a tab.
  Block b(4096);
  size_t at = b.Put(0, 11, 12, "ok", kExtFileTypeRegular);
  at = b.Put(at, 4097, 12, "high", kExtFileTypeRegular);
  at = b.Put(at, 12, 12, "kind", 17);
  at = b.Put(at, 13, 12, std::string(".\0", 2), kExtFileTypeRegular);  // "." and a NUL
  at = b.Put(at, 14, 12, "a/b", kExtFileTypeRegular);
  const size_t odd = at;
  b.Put(at, 3343185185u, 2933, "x\ny\rz\t", kExtFileTypeRegular);
  b.Put(odd + 20, 15, uint16_t(4096 - odd - 20), "after", kExtFileTypeRegular);
  EXPECT_EQ(Walk(b.bytes, 4096), (std::vector<std::string>{"ok@0", "!high@12", "!kind@24", "!.^@@36", "!a/b@48",
                                                           "!x^Jy^Mz^I@60", "*after@80"}))
      << "the chain ends at the odd record; what follows its name is searched as slack";
  EXPECT_EQ(Walk(b.bytes, 0)[1], "high@12") << "without a count the inode is not judged";
  // The checksum tail of a block with metadata checksums is no damage.
  Block tail(64);
  tail.Put(0, 11, 52, "f", kExtFileTypeRegular);
  tail.Put(52, 0, 12, "", 0xDE);
  EXPECT_EQ(Walk(tail.bytes, 4096), (std::vector<std::string>{"f@0", "*@52"}));
}

// A name that hides a line feed in an overlong UTF-8 form cannot split a
// listing line either.
TEST(ExtDirEntries, AnOverlongFormShowsAsUndecodable) {
  Block b(32);
  b.Put(0, 42, 32, "a\xc0\x8a" "b", kExtFileTypeRegular);
  ExtDirEntry e;
  ASSERT_TRUE(ExtDirEntryAt(b.bytes, 0, e));
  char16_t name[kExtNameUnits + 1];
  ExtReadDirEntryName(b.bytes, e, name);
  EXPECT_EQ(std::u16string(name), u"a_b");
}

TEST(ExtDirEntries, NamelessEntryOfAnInode) {
  Block b(32);
  b.Put(0, 42, 32, "", kExtFileTypeRegular);
  ExtDirEntry e;
  ASSERT_TRUE(ExtDirEntryAt(b.bytes, 0, e));
  char16_t name[kExtNameUnits + 1];
  ExtReadDirEntryName(b.bytes, e, name);
  EXPECT_EQ(std::u16string(name), u"I000042");
  EXPECT_FALSE(ExtDirEntryAt(b.bytes, 28, e)) << "no header fits there";
}

}  // namespace
}  // namespace zova

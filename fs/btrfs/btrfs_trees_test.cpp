// The engine on the real image: its roots, chunk tree, root items and
// directories against the listings btrfs-progs made of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fs/btrfs/btrfs_block_read.h"
#include "fs/btrfs/btrfs_dir_iter.h"
#include "fs/btrfs/btrfs_items.h"
#include "fs/btrfs/btrfs_roots.h"
#include "fs/btrfs/btrfs_test_fixture.h"

namespace zova {
namespace {

constexpr uint64_t kRootDir = 256;
// Negative tree ids wrap to the top of the unsigned range, so this one is 0xFFFFFFFFFFFFFFF7 and
// sorts after 257 in an ordered map.
constexpr uint64_t kDataRelocTree = uint64_t(-9);

// The fixture with some bytes changed, as a damaged disk would show it.
class PatchedSource : public BtrfsBlockSource {
 public:
  explicit PatchedSource(const std::vector<uint8_t>& bytes) : inner_(bytes) {}
  void Flip(int64_t position) { flips_.push_back(position); }
  // The flips go into the caller's buffer after the inner read, so the image bytes shared by every
  // test stay as they are. With a flip at 1005, a read of 16 bytes at 1000 changes buffer[5], and
  // reads that do not cover 1005 are unchanged. XOR with 0xFF always alters the byte, but flipping
  // one position twice restores it.
  FsStatus Read(int64_t position, uint8_t* buffer, uint32_t count) override {
    const FsStatus s = inner_.Read(position, buffer, count);
    for (int64_t f : flips_)
      if (f >= position && f < position + count) buffer[f - position] ^= 0xFF;
    return s;
  }

 private:
  BtrfsMemorySource inner_;
  std::vector<int64_t> flips_;
};

// Each test opens the trees anew over the one shared image. The access record points at the
// fixture's own source and params, so it must not be used after the fixture is gone.
class BtrfsTreesTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so a missing image shows up as a
    // failure and not as a crash on a null root.
    ASSERT_TRUE(test::BtrfsFixtureParams(params));
    trees = BtrfsOpenTrees(source, params, false);
    ASSERT_NE(trees.chunkRoot, nullptr);
    // Filled last because it carries the chunk root that BtrfsOpenTrees has just read.
    access = {&source, &params, trees.chunkRoot, nullptr};
  }

  // Finds the tree's root item through the root tree and reads the block it names. The status is
  // checked with EXPECT because ASSERT cannot be used in a function that returns a value; the
  // result may be null, so callers check it before use.
  BtrfsNodeRef TreeRoot(uint64_t id) {
    BtrfsChunkMapper mapper(source, params, trees.chunkRoot, nullptr);
    FsStatus status = kFsOk;
    bool mismatch = false;
    BtrfsNodeRef root = BtrfsReadTreeRoot(source, params, mapper, trees.rootTreeRoot, false, id, status, mismatch);
    EXPECT_EQ(status, kFsOk) << id;
    return root;
  }

  BtrfsParams params;
  BtrfsMemorySource source{test::BtrfsFixtureBytes()};
  BtrfsOpenedTrees trees;
  BtrfsVolumeAccess access;
};

TEST_F(BtrfsTreesTest, OpensTheRootsDumpTreeLists) {
  EXPECT_EQ(trees.status, kFsOk);
  EXPECT_EQ(trees.mismatch, 0);
  EXPECT_EQ(trees.chunkRoot->bytenr, 22052864u);
  EXPECT_EQ(trees.chunkRoot->itemCount, 5u);
  EXPECT_EQ(trees.chunkRoot->owner, kBtrfsChunkTreeId);
  EXPECT_EQ(trees.chunkRoot->status, kFsOk);
  ASSERT_NE(trees.rootTreeRoot, nullptr);
  EXPECT_EQ(trees.rootTreeRoot->bytenr, 32817152u);
  EXPECT_EQ(trees.rootTreeRoot->itemCount, 17u);
  EXPECT_EQ(trees.rootTreeRoot->generation, 26u);
  ASSERT_NE(trees.fsTreeRoot, nullptr);
  EXPECT_EQ(trees.fsTreeRoot->bytenr, 32800768u);
  EXPECT_EQ(trees.fsTreeRoot->itemCount, 121u);
  EXPECT_EQ(trees.fsTreeRoot->status, kFsOk);

  // Both states start as absent, so a valid first state can only come from the call. The next test
  // shows how the pair changes when the record disagrees with the image.
  CopyState first = kCopyAbsent, second = kCopyAbsent;
  EXPECT_TRUE(BtrfsVerifyParams(source, params, first, second));
  EXPECT_EQ(first, kCopyValid);
  EXPECT_EQ(second, kCopyAbsent);
}

TEST_F(BtrfsTreesTest, VerifyTellsAFileSystemTreeOtherThanTheRootTreeSays) {
  BtrfsParams p = params;
  p.fsTree = {32784384, 26, 0};  // subvolume 256's root, owned by 256
  CopyState first = kCopyAbsent, second = kCopyAbsent;
  // A wrong file-system tree alone does not make the call fail: it returns true and the two states
  // carry the verdict. Only the moved chunk root below turns the result to false.
  EXPECT_TRUE(BtrfsVerifyParams(source, p, first, second));
  EXPECT_EQ(first, kCopyInvalid);
  EXPECT_EQ(second, kCopyCorrected);  // read, but not owned by tree 5

  // One 16384-byte block further on, where the chunk root does not lie.
  p.chunkRoot.bytenr += 16384;
  EXPECT_FALSE(BtrfsVerifyParams(source, p, first, second));
  EXPECT_EQ(first, kCopyInvalid);
  EXPECT_EQ(second, kCopyInvalid);
}

TEST_F(BtrfsTreesTest, ChunkTreeMapsAsDumpTreeListsIt) {
  struct Case {
    uint64_t logical;
    uint32_t copy;
    uint64_t physical;  // 0: not mapped
  };
  // A physical address is the copy's start plus the offset into the chunk. For 22052864 the offset
  // is 22052864 - 22020096 = 32768, so copy 1 lies at 30408704 + 32768. For 32800768 it is
  // 32800768 - 30408704 = 2392064, added to either metadata copy.
  const Case cases[] = {
      {13631488 + 100, 0, 13631588},  // DATA single
      {22052864, 0, 22052864},        // SYSTEM DUP, both copies
      {22052864, 1, 30408704 + 32768},
      {32800768, 0, 38797312 + 2392064},  // METADATA DUP: the file-system tree's root
      {32800768, 1, 72351744 + 2392064},
      {63963136 + 5, 0, 105906181},  // the second data chunk
      {63963136 + 16777216, 0, 0},   // past the last chunk
      {1048576, 0, 0},               // before the first: the item found is the device's
      {13631488, 1, 0},              // single: no second copy
  };
  BtrfsChunkMapper byTree(source, params, trees.chunkRoot, nullptr);
  BtrfsChunkMap map;
  // Each row holds logical start, length, the two physical starts (0 for no second copy) and a
  // status. The rows are sorted and adjoin: 13631488 + 8388608 = 22020096, where the next begins,
  // and so on up to 80740352, the first address past the last chunk.
  map.rows = {{13631488, 8388608, 13631488, 0, kFsOk},
              {22020096, 8388608, 22020096, 30408704, kFsOk},
              {30408704, 33554432, 38797312, 72351744, kFsOk},
              {63963136, 16777216, 105906176, 0, kFsOk}};
  map.complete = true;
  BtrfsChunkMapper byMap(source, params, trees.chunkRoot, &map);
  // Looking up the tree and looking up the ready map must agree on every case, misses included,
  // since either may serve a reader.
  for (const Case& c : cases) {
    EXPECT_EQ(byTree.Map(c.copy, c.logical).physical, c.physical) << c.logical << " copy " << c.copy;
    EXPECT_EQ(byMap.Map(c.copy, c.logical).physical, c.physical) << c.logical << " copy " << c.copy;
  }
  EXPECT_EQ(byTree.Map(0, 30408704).copies, 2u);
  // At a chunk's first byte the bytes left are the whole chunk length.
  EXPECT_EQ(byTree.Map(0, 30408704).bytesLeft, 33554432u);
  EXPECT_EQ(BtrfsLogicalToDevicePos(params, &byTree, 32800768), int64_t(38797312 + 2392064));
  // This call reports an unmapped address as -1, where Map gives a physical address of 0.
  EXPECT_EQ(BtrfsLogicalToDevicePos(params, &byTree, 1048576), -1);

  // With neither a chunk root nor a map, even an address that is mapped gives 0. Only the bad
  // status tells this failure from a plain miss.
  BtrfsChunkMapper none(source, params, nullptr, nullptr);
  EXPECT_EQ(none.Map(0, 32800768).physical, 0u);
  EXPECT_EQ(none.status(), kBtrfsBad);
}

TEST_F(BtrfsTreesTest, RootItemsNameEveryTree) {
  const std::map<uint64_t, uint64_t> roots = {{2, 32751616},   {4, 30736384},   {5, 32800768},
                                              {7, 32440320},   {9, 32587776},   {10, 32768000},
                                              {256, 32784384}, {257, 32538624}, {kDataRelocTree, 30523392}};
  // One mapper serves all the lookups, so a lookup must not upset the ones after it.
  BtrfsChunkMapper mapper(source, params, trees.chunkRoot, nullptr);
  for (const auto& [id, bytenr] : roots) {
    BtrfsTreeRef ref;
    EXPECT_EQ(BtrfsFindRootItem(source, params, mapper, trees.rootTreeRoot, id, ref), kFsOk) << id;
    EXPECT_EQ(ref.bytenr, bytenr) << id;
  }
  BtrfsTreeRef ref;
  // Without a root tree the lookup fails as bad, and the reference still names no block.
  EXPECT_EQ(BtrfsFindRootItem(source, params, mapper, nullptr, 258, ref), kBtrfsBad);
  EXPECT_EQ(ref.bytenr, 0u);

  // The read-only snapshot's root is owned by the snapshot.
  const BtrfsNodeRef snapshot = TreeRoot(257);
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(snapshot->owner, 257u);
  EXPECT_EQ(snapshot->generation, 25u);
}

TEST_F(BtrfsTreesTest, DamagedCopyOfARootIsReadFromTheOther) {
  PatchedSource patched(test::BtrfsFixtureBytes());
  // Byte 200 lies past the 32 bytes that the checksum leaves out, so the stored checksum no longer
  // matches.
  patched.Flip(22052864 + 200);  // copy 0 of the chunk root: its checksum fails
  FsStatus status = kFsOk;
  const BtrfsNodeRef chunk = BtrfsReadChunkRoot(patched, params, status);
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(status, kFsOk);
  // The position is that of copy 1, which proves the fallback. The status above stays good because
  // one sound copy is enough.
  EXPECT_EQ(chunk->devicePosition, 30408704 + 32768);
}

struct Listed {
  char type;
  int64_t size;  // files and links
  std::string path;
  // Sorting goes by path alone, while equality compares type and size too, so a right name with a
  // wrong size still fails the comparison.
  bool operator<(const Listed& o) const { return path < o.path; }
  bool operator==(const Listed& o) const = default;
};

// The "find" rows of btrfs.fls.txt: type, size, path (and a link's target).
std::vector<Listed> FindListing() {
  std::istringstream in(test::BtrfsListing("btrfs.fls.txt"));
  std::vector<Listed> rows;
  bool inFind = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# find", 0) == 0) inFind = true;
    if (!inFind || line.empty() || line[0] == '#') continue;
    Listed r;
    std::istringstream row(line);
    row >> r.type >> r.size;
    // Skips the blanks after the size, then takes the rest of the line, so spaces inside a path
    // are kept.
    std::getline(row >> std::ws, r.path);
    // Without an arrow find gives npos and the whole path stays; "a -> b" becomes "a".
    r.path = r.path.substr(0, r.path.find(" -> "));
    // DirWalker records folders with size 0, so the listed size is dropped to match.
    if (r.type == 'd') r.size = 0;
    rows.push_back(r);
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

constexpr uint8_t kTypeFile = 1, kTypeDir = 2, kTypeLink = 7;

// Walks the directory items recursively and gathers rows in the form FindListing gives. It keeps
// only a reference to the access record, which must outlive it, and asks the callback for the root
// of each subvolume it enters.
class DirWalker {
 public:
  DirWalker(const BtrfsVolumeAccess& access, std::function<BtrfsNodeRef(uint64_t)> treeRoot)
      : access_(access), treeRoot_(std::move(treeRoot)) {}

  void List(BtrfsNodeRef root, uint64_t dir, const std::string& prefix) {
    BtrfsDirList list;
    FsStatus status = kFsOk;
    // An empty folder ends here and adds nothing. A folder that cannot be opened shows up later as
    // rows missing from the comparison.
    if (!list.Open(access_, root, kBtrfsDirIndex, dir, status)) return;
    do {
      const BtrfsItem& it = list.Item();
      // The list runs on into the inode's items of later types, so the first other type ends the
      // folder.
      if (it.key.type != kBtrfsDirIndex) break;
      const BtrfsDirEntry e = BtrfsDirEntryParse(it.data, it.size);
      ASSERT_GT(e.length, 0u);
      const std::string path = prefix + std::string(reinterpret_cast<const char*>(e.name), e.nameBytes);
      // A location of this type names a tree and not an inode: the walk goes on in that tree from
      // its top folder, 256.
      if (e.location.type == kBtrfsRootItem) {
        rows.push_back({'d', 0, path});
        List(treeRoot_(e.location.objectid), kRootDir, path + "/");
        // In a do-while loop continue still evaluates the condition, so the list moves on to the
        // next entry.
        continue;
      }
      if (e.fileType == kTypeDir) {
        rows.push_back({'d', 0, path});
        List(root, e.location.objectid, path + "/");
        continue;
      }
      rows.push_back({e.fileType == kTypeLink ? 'l' : e.fileType == kTypeFile ? 'f' : '?', Size(root, e), path});
    } while (list.Next(status));
    EXPECT_EQ(status, kFsOk);
  }

  std::vector<Listed> rows;

 private:
  // Stays -1 when the inode item cannot be found, a size the listing never has, so the row fails
  // to match. Open may land on a later item, hence the check of the type.
  int64_t Size(BtrfsNodeRef root, const BtrfsDirEntry& e) {
    BtrfsDirList inode;
    FsStatus status = kFsOk;
    int64_t size = -1;
    if (inode.Open(access_, root, kBtrfsInodeItem, e.location.objectid, status) &&
        inode.Item().key.type == kBtrfsInodeItem)
      BtrfsInodeItemSizes(inode.Item().data, inode.Item().size, &size, nullptr);
    return size;
  }

  const BtrfsVolumeAccess& access_;
  std::function<BtrfsNodeRef(uint64_t)> treeRoot_;
};

TEST_F(BtrfsTreesTest, DirectoriesListWhatRestoreFinds) {
  DirWalker walker(access, [this](uint64_t id) { return TreeRoot(id); });
  walker.List(trees.fsTreeRoot, kRootDir, "");
  std::sort(walker.rows.begin(), walker.rows.end());
  const std::vector<Listed> listing = FindListing();
  // The fixed count keeps an empty listing from matching an empty walk.
  ASSERT_EQ(listing.size(), 30u);
  EXPECT_EQ(walker.rows, listing);
}

TEST_F(BtrfsTreesTest, ListingOfAnInodeEndsAtTheNextOne) {
  // Inode 268 ("frag"): INODE_ITEM, INODE_REF, DIR_ITEM, DIR_INDEX, then 269 in the same leaf.
  BtrfsDirList list;
  FsStatus status = kFsOk;
  // Type 0 sorts before every item type, so the list starts at the inode's first item.
  ASSERT_TRUE(list.Open(access, trees.fsTreeRoot, 0, 268, status));
  std::vector<uint8_t> types;
  do types.push_back(list.Item().key.type);
  while (list.Next(status));
  EXPECT_EQ(types, (std::vector<uint8_t>{kBtrfsInodeItem, kBtrfsInodeRef, kBtrfsDirItem, kBtrfsDirIndex}));
  // Finding nothing is no error: Open returns false but the status stays good, unlike the null
  // root below.
  EXPECT_FALSE(list.Open(access, trees.fsTreeRoot, 0, 272, status));  // deleted, no items left
  EXPECT_EQ(status, kFsOk);
  EXPECT_FALSE(list.Open(access, nullptr, 0, 268, status));
  EXPECT_EQ(status, kBtrfsBad);
}

TEST_F(BtrfsTreesTest, InodeItemLookupFindsItsLeaf) {
  FsStatus status = kFsOk;
  const BtrfsItemPlace place = BtrfsInodeItemLookup(access, trees.fsTreeRoot, 0, 281, status);
  EXPECT_EQ(place.leafLogical, 32800768u);
  EXPECT_EQ(place.devicePosition, 38797312 + 2392064);
  EXPECT_EQ(place.validBytes, 16384u);
  // Offsets in a leaf count from the end of its 101-byte header, so the item's data starts at byte
  // 7309 of the block.
  EXPECT_EQ(place.dataOffset, 101u + 7208);  // the INODE_ITEM's itemoff
  // An inode that does not exist gives a leaf address of 0.
  EXPECT_EQ(BtrfsInodeItemLookup(access, trees.fsTreeRoot, 0, 5000, status).leafLogical, 0u);

  // The snapshot-only file of tree 257.
  const BtrfsItemPlace snap = BtrfsInodeItemLookup(access, TreeRoot(257), kBtrfsInodeItem, 259, status);
  ASSERT_NE(snap.leafLogical, 0u);
  int64_t size = 0;
  const std::vector<uint8_t>& image = test::BtrfsFixtureBytes();
  // Reads the size straight from the image at the place returned, which proves that device
  // position and data offset add up to the item itself.
  ASSERT_TRUE(BtrfsInodeItemSizes(image.data() + snap.devicePosition + snap.dataOffset, 160, &size, nullptr));
  EXPECT_EQ(size, 12000);
}

}  // namespace
}  // namespace zova

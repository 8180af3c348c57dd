/*
 * Makes HFS+ images, by building them in memory or by patching an unpacked fixture, opens them as
 * volumes and checks the listing, the data's MD5 and the status of entries. The helpers make the
 * payloads: text, a byte pattern, zlib streams and the header and resource fork that wrap
 * compressed files. MadeVolume writes an image to a temporary folder and holds it open for the
 * test. Several tests walk a volume both before and after VolumeAssembleVfs, since the plain and
 * the assembled view are expected to show the same paths.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "fs/common/fixture_listing_test_support.h"
#include "fs/hfs/hfs_decmpfs.h"
#include "fs/hfs/hfs_test_image.h"
#include "fs/hfs/hfs_test_volume.h"
#include "volume/row_texts.h"

namespace zova {
namespace {

using test::HfsImageBuilder;
using test::TestFile;

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The shift by 9 changes the bytes from one 512-byte stretch to the next, so blocks read in the
// wrong order change the MD5: byte 0 is 0 while byte 512 is 1, as 512 * 7 is a multiple of 256.
// The whole sequence repeats after 131072 bytes.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t((i * 7) ^ (i >> 9));
  return b;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in) {
  // compressBound is the worst case, so compress cannot run out of room; it then sets n to the
  // length really used, to which the buffer shrinks.
  uLongf n = compressBound(uLong(in.size()));
  std::vector<uint8_t> out(n);
  compress(out.data(), &n, in.data(), uLong(in.size()));
  out.resize(n);
  return out;
}

// The 16 bytes before a compressed file's inline data. The 64-bit size goes in as two
// little-endian halves, low half first: 150000 puts 150000 at offset 8 and 0 at offset 12.
std::vector<uint8_t> DecmpfsHeader(uint32_t type, uint64_t size) {
  std::vector<uint8_t> h(16, 0);
  test::PutLe32(h, 0, 0x636D7066);
  test::PutLe32(h, 4, type);
  test::PutLe32(h, 8, uint32_t(size));
  test::PutLe32(h, 12, uint32_t(size >> 32));
  return h;
}

// A type 4 resource fork: the resource header, then the block table and
// the zlib chunks of 64 KiB each.
std::vector<uint8_t> CompressedResourceFork(const std::vector<uint8_t>& data) {
  std::vector<std::vector<uint8_t>> chunks;
  for (size_t at = 0; at < data.size(); at += 65536)
    chunks.push_back(Deflate(std::vector<uint8_t>(data.begin() + ptrdiff_t(at),
                                                  data.begin() + ptrdiff_t(std::min(data.size(), at + 65536)))));
  // Room for the header, the chunk count and 8 bytes of table for each chunk. 150000 bytes make
  // three chunks, so the fork starts out with 260 + 4 + 24 = 288 bytes and the first chunk lands
  // at 288.
  std::vector<uint8_t> fork(0x104 + 4 + 8 * chunks.size(), 0);
  // Both byte orders occur in one fork: this header field is big-endian, the count and the table
  // at 0x104 are little-endian.
  test::PutBe32(fork, 0, 0x100);
  test::PutLe32(fork, 0x104, uint32_t(chunks.size()));
  // Offsets count from the chunk count at 0x104, not from the start of the fork; with three chunks
  // the first one is at 4 + 24 = 28.
  uint32_t offset = uint32_t(4 + 8 * chunks.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    test::PutLe32(fork, 0x104 + 4 + 8 * i, offset);
    test::PutLe32(fork, 0x104 + 8 + 8 * i, uint32_t(chunks[i].size()));
    offset += uint32_t(chunks[i].size());
  }
  // Appended in table order without gaps, otherwise the offsets written above would not hold.
  for (const auto& c : chunks) fork.insert(fork.end(), c.begin(), c.end());
  return fork;
}

// An image opened as a volume for the length of a test. Whether the volume was recognised is not
// checked here; the tests assert that volume() is not null before they use it.
class MadeVolume {
 public:
  explicit MadeVolume(HfsImageBuilder& b) : MadeVolume(b.Build()) {}
  // Takes finished bytes, for a test that damages the image after building it.
  explicit MadeVolume(const std::vector<uint8_t>& image) {
    folder_.WriteBytes("made.img", image);
    open_ = std::make_unique<test::HfsImageVolume>(folder_ / "made.img", 0);
  }
  test::HfsImageVolume& operator*() { return *open_; }
  test::HfsImageVolume* operator->() { return open_.get(); }

 private:
  // Declared before open_, so that the volume is destroyed first, while the folder object of its
  // image still lives.
  test::TempFolder folder_{"zova-hfs-made"};
  std::unique_ptr<test::HfsImageVolume> open_;
};

std::string Md5(const std::vector<uint8_t>& b) { return test::Md5Hex(b); }

// A hard link is a file record with empty forks, the link type and creator and the number of an
// iNode file. Both links must report the size and data of iNode30, although their own forks hold
// nothing.
TEST(HfsMadeVolumeTest, HardLinksServeTheirINodeFile) {
  HfsImageBuilder b = test::WithRoot();
  // The name begins with four NUL characters, which the listing shows as underscores. The folder
  // is expected below $MetaData and not in the root, as the last check confirms.
  b.Folder(kHfsRootFolderCnid, std::u16string(4, u'\0') + u"HFS+ Private Data", 16);
  const std::vector<uint8_t> data = Text("the linked file's data");
  b.File({16, u"iNode30", 30, b.Fork(data), {}, 0, 0, 0, 0});
  // The final 30 is what ties both links to iNode30; their own numbers, 31 and 32, play no part in
  // finding the data.
  for (uint32_t link : {31u, 32u})
    b.File({kHfsRootFolderCnid, link == 31 ? u"link" : u"again", link, {}, {}, 0, 0x686C6E6B, 0x6866732B, 30});
  MadeVolume v(b);
  ASSERT_NE(v->volume(), nullptr);
  const auto items = v->Walk();
  for (const char* path : {"/link", "/again", "/$MetaData/____HFS+ Private Data/iNode30"}) {
    ASSERT_TRUE(items.count(path)) << path;
    EXPECT_EQ(items.at(path).size, int64_t(data.size())) << path;
    EXPECT_EQ(v->Md5(items.at(path).id), Md5(data)) << path;
  }
  EXPECT_FALSE(items.count("/____HFS+ Private Data"));
}

// A folder link is stored as a file record too, with the folder link's type and creator and the
// number of the target folder. Here dlink carries 40 and must list as a folder with the contents
// of dir_40, which also stays reachable under its real parent.
TEST(HfsMadeVolumeTest, FolderHardLinksShowTheLinkedFolder) {
  HfsImageBuilder b = test::WithRoot();
  b.Folder(kHfsRootFolderCnid, u".HFS+ Private Directory Data\r", 17);
  b.Folder(17, u"dir_40", 40);
  const std::vector<uint8_t> data = Text("inside a linked folder");
  b.File({40, u"inside", 41, b.Fork(data), {}, 0, 0, 0, 0});
  b.Folder(kHfsRootFolderCnid, u"home", 20);
  b.File({20, u"dlink", 42, {}, {}, 0, kHfsDirLinkType, kHfsDirLinkCreator, 40});
  MadeVolume v(b);
  ASSERT_NE(v->volume(), nullptr);
  // The first pass walks the volume as opened, the second after the assembly; the order matters
  // because the assembly changes the same open volume.
  for (const bool assembled : {false, true}) {
    SCOPED_TRACE(assembled);
    if (assembled) {
      ASSERT_TRUE(v->volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
    }
    const auto items = v->Walk();
    ASSERT_TRUE(items.count("/home/dlink/inside"));
    EXPECT_TRUE(items.at("/home/dlink").folder);
    EXPECT_EQ(v->Md5(items.at("/home/dlink/inside").id), Md5(data));
    // The carriage return that ends the stored folder name appears as ^M in the path.
    EXPECT_TRUE(items.count("/$MetaData/.HFS+ Private Directory Data^M/dir_40/inside"));
  }
}

TEST(HfsMadeVolumeTest, CompressedFilesAreExpanded) {
  HfsImageBuilder b = test::WithRoot();
  const std::vector<uint8_t> small = Text(std::string(3000, 'z') + "tail");
  const std::vector<uint8_t> big = Pattern(150000);
  std::vector<uint8_t> inline3 = DecmpfsHeader(3, small.size());
  const std::vector<uint8_t> packed = Deflate(small);
  inline3.insert(inline3.end(), packed.begin(), packed.end());
  // The size of 5 counts the text alone. The leading 0xFF says that raw bytes follow instead of a
  // zlib stream, so 6 bytes after the header give the 5 of "hello".
  std::vector<uint8_t> raw3 = DecmpfsHeader(3, 5);
  for (uint8_t c : {uint8_t(0xFF), uint8_t('h'), uint8_t('e'), uint8_t('l'), uint8_t('l'), uint8_t('o')})
    raw3.push_back(c);
  const std::vector<uint8_t> fork4 = CompressedResourceFork(big);
  struct Case {
    const char16_t* name;
    uint32_t cnid;
    std::vector<uint8_t> attribute;
    test::TestFork resource;
  } cases[] = {{u"inline", 40, inline3, {}},
               {u"stored", 41, raw3, {}},
               {u"forked", 42, DecmpfsHeader(4, big.size()), b.Fork(fork4)},
               {u"lzvn", 43, DecmpfsHeader(7, 100), {}}};
  for (const Case& c : cases) {
    // The compressed flag and the attribute belong together: the flag is on the catalog record,
    // and the attribute is found by the same number.
    b.File({kHfsRootFolderCnid, c.name, c.cnid, {}, c.resource, kHfsOwnerCompressed, 0, 0, 0});
    b.Attribute(c.cnid, u"com.apple.decmpfs", c.attribute);
  }
  MadeVolume v(b);
  ASSERT_NE(v->volume(), nullptr);
  const auto items = v->Walk();
  EXPECT_EQ(items.at("/inline").size, int64_t(small.size()));
  EXPECT_EQ(v->Md5(items.at("/inline").id), Md5(small));
  EXPECT_EQ(v->Md5(items.at("/stored").id), Md5(Text("hello")));
  EXPECT_EQ(items.at("/forked").size, int64_t(big.size()));
  EXPECT_EQ(v->Md5(items.at("/forked").id), Md5(big));
  // A kind that is not read: its size, no data, and the entry says so.
  EXPECT_EQ(items.at("/lzvn").size, 100);
  // The helper returns this text in place of a digest, so the test shows that the read fails and
  // does not deliver 100 made-up bytes.
  EXPECT_EQ(v->Md5(items.at("/lzvn").id), "read failed");
  HfsItemInfo info;
  ASSERT_TRUE(v->volume()->HfsReadItem(items.at("/lzvn").id, info));
  EXPECT_EQ(info.status, kFsNotSupported);
  EXPECT_EQ(info.partial, 1);
}

TEST(HfsMadeVolumeTest, DamagedCompressedDataIsAnErrorNotZeros) {
  std::vector<uint8_t> out;
  // The header promises 1000 bytes, but a single byte of the stream follows.
  std::vector<uint8_t> attribute = DecmpfsHeader(3, 1000);
  attribute.push_back(0x78);  // a zlib stream cut short
  EXPECT_EQ(HfsInflateInline(attribute, 1000, out), kHfsBadStructure);
  // The same lone byte with a claimed size of 2^40 must be refused as well.
  EXPECT_EQ(HfsInflateInline(attribute, uint64_t(1) << 40, out), kHfsBadStructure);
  // 70000 bytes make two chunks, of 65536 and 4464 bytes. A size of 200000 would need four, so the
  // intact fork passes for the first size and fails for the second.
  std::vector<uint8_t> fork = CompressedResourceFork(Pattern(70000));
  EXPECT_EQ(HfsInflateResourceFork(fork, 70000, out), kFsOk);
  EXPECT_EQ(HfsInflateResourceFork(fork, 200000, out), kHfsBadStructure);  // too few chunks
  // Cuts into the last chunk, while the table still states its full length.
  fork.resize(fork.size() - 10);
  EXPECT_EQ(HfsInflateResourceFork(fork, 70000, out), kHfsBadStructure);
}

// Two loops in the catalog: folder 20 turns up again below its own child 21, and folder 22 names
// itself as parent. Both walks must end and still list the file inside the first loop.
TEST(HfsMadeVolumeTest, FolderCyclesEndInBothViews) {
  HfsImageBuilder b = test::WithRoot();
  b.Folder(kHfsRootFolderCnid, u"a", 20);
  b.Folder(20, u"b", 21);
  b.Folder(21, u"a-again", 20, false);  // folder 20 named under its own child
  b.Folder(22, u"self", 22);            // a folder that is its own parent
  b.File({21, u"f", 23, b.Fork(Text("x")), {}, 0, 0, 0, 0});
  MadeVolume v(b);
  ASSERT_NE(v->volume(), nullptr);
  for (const bool assembled : {false, true}) {
    SCOPED_TRACE(assembled);
    if (assembled) {
      ASSERT_TRUE(v->volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
    }
    const auto items = v->Walk();
    EXPECT_TRUE(items.count("/a/b/f"));
    HfsVolume& volume = *v->volume();
    // Climbs from each node to the root, where the parent is negative, and must not meet the
    // starting node again. The bound on steps ends the climb even when it enters a loop that the
    // starting node is not part of.
    for (int32_t n = kVfsRootNode; n < volume.NodeCount(); ++n) {
      int steps = 0;
      for (int32_t p = volume.Node(n).parent; p >= 0 && steps <= volume.NodeCount(); p = volume.Node(p).parent) {
        ASSERT_NE(p, n) << "node under itself";
        ++steps;
      }
    }
  }
}

// A file of 12 blocks whose catalog record maps blocks 0 to 7 and whose overflow record starts at
// block 10. Nothing maps blocks 8 and 9, and the later run must not slide forward to fill them.
TEST(HfsMadeVolumeTest, OverflowExtentsLeaveGapsUnmapped) {
  HfsImageBuilder b = test::WithRoot();
  const std::vector<uint8_t> data = Pattern(12 * test::kTestBlock);
  const uint32_t start = b.AddData(data);
  test::TestFork fork{data.size(), 12, {}};
  // Eight extents of one block each fill the catalog record's slots, although the blocks are
  // adjacent on the device.
  for (uint32_t i = 0; i < 8; ++i) fork.extents.push_back({start + i, 1});
  b.File({kHfsRootFolderCnid, u"frag", 40, fork, {}, 0, 0, 0, 0});
  // A record about the extents file itself, which must not lengthen that file's own run list; the
  // last check of the test compares the list's end with the file's total blocks.
  b.Extent(kHfsExtentsFileCnid, kHfsForkData, 1, {{200, 100}});  // past the extents file's one block
  b.Extent(40, kHfsForkData, 10, {{start + 10, 2}});
  MadeVolume v(b);
  ASSERT_NE(v->volume(), nullptr);
  const auto items = v->Walk();
  FileRef ref;
  ASSERT_TRUE(v->volume()->VolumeReadItemEntry(items.at("/frag").id, 0, nullptr, 0, &ref, nullptr));
  const HfsFileHandle* h = AsHfsHandle(ref.handle);
  ASSERT_NE(h, nullptr);
  // The eight adjacent extents make one run; the overflow record's run
  // starts at its own block, blocks 8 and 9 stay unmapped.
  ASSERT_EQ(ExtentListCount(h->runs), 2);
  EXPECT_EQ(h->runs.items[0].Length(), 8);
  EXPECT_EQ(h->runs.items[1].filePos, 10);
  EXPECT_EQ(h->runs.items[1].devPos, start + 10);
  // Reads just the first eight blocks, the part that lies before the gap.
  std::vector<uint8_t> head(8 * test::kTestBlock);
  const FsRead r = FileRefReadData(ref, int32_t(head.size()), head.data(), 0, ReadOptions{}, 0);
  EXPECT_EQ(r.status, kFsOk);
  EXPECT_TRUE(std::equal(head.begin(), head.end(), data.begin()));
  FileRefClose(ref);
  ASSERT_TRUE(v->volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  HfsReaderNav& reader = v->volume()->reader();
  EXPECT_EQ(ExtentListEnd(reader.extentsHandle().runs), reader.extentsHandle().totalBlocks);
}

// An overflow record that the extents tree does not reach but the assembly
// read still maps its file: the volume adds it when it opens the file, and
// the reader's command adds it to a handle opened before.
TEST(HfsMadeVolumeTest, OverflowRecordsOnlyTheAssemblyReadMapTheirFile) {
  HfsImageBuilder b = test::WithRoot();
  const std::vector<uint8_t> data = Pattern(10 * test::kTestBlock);
  const uint32_t start = b.AddData(data);
  test::TestFork fork{data.size(), 10, {}};
  for (uint32_t i = 0; i < 8; ++i) fork.extents.push_back({start + i, 1});
  b.File({kHfsRootFolderCnid, u"frag", 40, fork, {}, 0, 0, 0, 0});
  // Starts at block 8, directly behind the eight extents of the catalog record, so the file is
  // complete once this record is found.
  b.Extent(40, kHfsForkData, 8, {{start + 8, 2}});
  std::vector<uint8_t> image = b.Build();
  // Without a root the tree cannot be descended, yet the leaf with the record is still in the
  // image for the assembly to find.
  test::PutBe32(image, test::kTestBlock + kHfsBhRoot, 0);  // the extents file, from block 1, has no root
  MadeVolume v(image);
  ASSERT_NE(v->volume(), nullptr);
  FileRef before;
  // Opened before the assembly on purpose: this handle ends at block 8 and serves below to show
  // that an open handle can be extended.
  ASSERT_TRUE(v->volume()->VolumeReadItemEntry(v->Walk().at("/frag").id, 0, nullptr, 0, &before, nullptr));
  ASSERT_NE(AsHfsHandle(before.handle), nullptr);
  EXPECT_EQ(ExtentListEnd(AsHfsHandle(before.handle)->runs), 8);

  ASSERT_TRUE(v->volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  // An ASSERT in a lambda leaves only the lambda, so the test goes on to close both handles after
  // a failure here.
  const auto expectMapped = [&](FileRef& ref) {
    const HfsFileHandle* h = AsHfsHandle(ref.handle);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ExtentListEnd(h->runs), 10);
    EXPECT_EQ(test::HfsImageVolume::DataMd5(ref), Md5(data));
  };
  FileRef after;
  ASSERT_TRUE(v->volume()->VolumeReadItemEntry(v->Walk().at("/frag").id, 0, nullptr, 0, &after, nullptr));
  expectMapped(after);
  // Works on the handle that is already open; before is not reopened, and the next check reads
  // through it.
  v->volume()->reader().FsReaderCommand(nullptr, ReaderCommand::Of<kCmdAddFoundExtents>(before.handle));
  expectMapped(before);
  FileRefClose(after);
  FileRefClose(before);
}

// old.txt is in the catalog of a first builder only. The second volume gets that catalog's leaf as
// journal content, so the file can come from nowhere but the journal, and it may appear only after
// the assembly.
TEST(HfsMadeVolumeTest, JournalCopiesOfCatalogLeavesListAsOlderVersions) {
  HfsImageBuilder old = test::WithRoot();
  old.File({kHfsRootFolderCnid, u"old.txt", 50, old.Fork(Text("gone")), {}, 0, 0, 0, 0});
  // Node 0 of the catalog file is its header node; the leaf with the file is node 1.
  const std::vector<uint8_t> leaf(old.CatalogFile().begin() + test::kTestNode,
                                  old.CatalogFile().begin() + 2 * test::kTestNode);
  HfsImageBuilder b = test::WithRoot();
  // Places the leaf 1536 bytes into the journal, with zeros before and behind it, so it has to be
  // searched for.
  b.journal.assign(3 * 512, 0);
  b.journal.insert(b.journal.end(), leaf.begin(), leaf.end());
  b.journal.resize(b.journal.size() + 1000, 0);
  MadeVolume v(b);
  ASSERT_NE(v->volume(), nullptr);
  EXPECT_FALSE(v->Walk().count("/old.txt"));
  ASSERT_TRUE(v->volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  const auto items = v->Walk();
  ASSERT_TRUE(items.count("/old.txt"));
  // The state and the [J] behind the name set the older version apart from a current file.
  EXPECT_EQ(items.at("/old.txt").state, '*');
  HfsItemInfo info;
  ASSERT_TRUE(v->volume()->HfsReadItem(items.at("/old.txt").id, info));
  char16_t shown[64];
  const int32_t n = v->volume()->VolumeColumnText(info, kColumnName, shown, 64);
  std::u16string text(shown, size_t(n));
  std::erase_if(text, [](char16_t c) { return c < u' '; });  // the mark's highlight
  EXPECT_EQ(text, u"old.txt [J]");
  EXPECT_TRUE(items.count("/$MetaData/.journal"));
}

// Rewrites signature and version of a real image. HFSX signature with HFSX version must read like
// the original, while either mixed pair must not open as a volume.
TEST(HfsMadeVolumeTest, HfsxCopyOfAFixtureReadsAlike) {
  test::TempFolder folder("zova-hfsx");
  const std::filesystem::path image = folder.Unpack("local/hfsplus.img.xz", "hfsx.img");
  std::vector<uint8_t> bytes = test::ReadBytes(image);
  ASSERT_GT(bytes.size(), 2048u);
  // Each call patches a fresh copy of the fixture's bytes, so no change carries over, but all
  // calls write to the same hfsx.img.
  const auto patched = [&](uint16_t signature, uint16_t version) {
    std::vector<uint8_t> copy = bytes;
    test::PutBe16(copy, kHfsHeaderOffset, signature);
    test::PutBe16(copy, kHfsHeaderOffset + 2, version);
    folder.WriteBytes("hfsx.img", copy);
    return std::make_unique<test::HfsImageVolume>(image, 0);
  };
  auto hfsx = patched(kHfsSignatureX, kHfsVersionX);
  ASSERT_NE(hfsx->volume(), nullptr);
  EXPECT_EQ(hfsx->params().version, kHfsVersionX);
  const auto items = hfsx->Walk();
  const auto rows = test::ParseMd5Listing(test::ReadText("local/hfsplus.md5.txt"), 0);
  for (const test::Md5Row& row : rows) {
    if (row.path[0] == '$') continue;
    ASSERT_TRUE(items.count("/" + row.path)) << row.path;
    EXPECT_EQ(hfsx->Md5(items.at("/" + row.path).id), row.md5) << row.path;
  }
  // Closes the volume before the next call overwrites the image it has open.
  hfsx.reset();
  EXPECT_EQ(patched(kHfsSignaturePlus, kHfsVersionX)->volume(), nullptr);
  EXPECT_EQ(patched(kHfsSignatureX, kHfsVersionPlus)->volume(), nullptr);
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// Enough records for a catalog tree of three levels, so the walk has to get through index nodes
// below the root. Each file must be listed once in both views.
TEST(HfsMadeVolumeTest, ThirtyThousandFilesInOneFolder) {
  constexpr int kFiles = 30000;
  HfsImageBuilder b = test::WithRoot(4096);
  b.Folder(kHfsRootFolderCnid, u"many", 20);
  for (int i = 0; i < kFiles; ++i) {
    char16_t name[] = u"f00000";
    // Fills in the digits from the right: i = 123 gives f00123. The fixed width keeps the names in
    // numeric order.
    for (int k = 5, v = i; k >= 1; --k, v /= 10) name[k] = char16_t(u'0' + v % 10);
    b.File({20, name, uint32_t(100 + i), {}, {}, 0, 0, 0, 0});
  }
  // A neighbour whose name sorts behind "many"; it must still be listed and readable beside the
  // huge folder.
  b.File({kHfsRootFolderCnid, u"z-after", 99, b.Fork(Text("after")), {}, 0, 0, 0, 0});
  const std::vector<uint8_t>& catalog = b.CatalogFile();
  // The 14 bytes of node descriptor come first, then the header record, which begins with the
  // depth of the tree.
  EXPECT_EQ(LoadBe16(catalog.data() + 14), 3);  // index nodes at depth 3
  MadeVolume v(b);
  ASSERT_NE(v->volume(), nullptr);
  for (const bool assembled : {false, true}) {
    SCOPED_TRACE(assembled);
    if (assembled) {
      ASSERT_TRUE(v->volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
    }
    const auto items = v->Walk();
    int files = 0;
    // rfind with position 0 is a test for the prefix. The items are keyed by path, so 30000 hits
    // are 30000 different names.
    for (const auto& [path, item] : items) files += path.rfind("/many/f", 0) == 0;
    EXPECT_EQ(files, kFiles);
    EXPECT_TRUE(items.count("/many/f29999"));
    EXPECT_EQ(v->Md5(items.at("/z-after").id), Md5(Text("after")));
  }
}

}  // namespace
}  // namespace zova

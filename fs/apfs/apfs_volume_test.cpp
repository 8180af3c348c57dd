/*
 * Checks the APFS volume, its reader and its editor navigation against unpacked disk images; the
 * expected paths, sizes and MD5 sums come from a listing file or stand in the tests. Tests of
 * unusual structures first rewrite one block of the unpacked image, redo its checksum unless a
 * torn block is wanted, and then open the result. An opened image is read through the plain walk
 * or, after VolumeAssembleVfs, through the assembled view, and both must show the same live files.
 * A FileRef is closed by the test that opened it, and pointers lent to the reader or volume are
 * cleared before it goes out of scope.
 */
#include "fs/apfs/apfs_volume.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "base/endian.h"
#include "base/strings.h"
#include "fs/apfs/apfs_test_volume.h"
#include "fs/common/fixture_listing_test_support.h"
#include "fs/common/progress_test_support.h"
#include "fs/common/volume_tree_test_support.h"
#include "volume/item_entries.h"
#include "volume/item_filter.h"
#include "volume/panel_commands.h"
#include "volume/recovery_options.h"
#include "volume/recovery_walk_test_support.h"
#include "volume/row_texts.h"
#include "volume/sector_range_reader.h"
#include "volume/volume_description.h"

namespace zova {
namespace {

constexpr uint32_t kBs = 4096;
constexpr char kImage[] = "external/dfvfs/apfs.raw.xz";
// The live file-system tree's only leaf, and the blocks of the checkpoint
// superblocks of transactions 3 and 4.
constexpr uint64_t kFsLeaf = 101;
// The volume's object map is a single node, so rewriting this one block is enough to change which
// tree root the volume finds.
constexpr uint64_t kVolumeOmapLeaf = 103;
constexpr uint64_t kNewestSuperblock = 8;
// Object id that the volume's object map resolves to the block of the tree root; RootVersions uses
// it as the key of the entries it writes.
constexpr uint64_t kRootTreeOid = 1028;

// The rows are keyed by full path, with its leading slash, as the walk keys its items. The map is
// returned by value, and a range-for over the call keeps it alive for the whole loop.
std::map<std::string, test::ApfsListingRow> Md5Rows() {
  return test::ApfsListingRows(test::ReadText("external/dfvfs/apfs.md5.txt"));
}

class ApfsFixture : public ::testing::Test {
 protected:
  std::filesystem::path Image() { return folder_.Unpack(kImage, "apfs.raw"); }
  // A copy with the bytes of one block changed and (unless torn) re-summed.
  std::filesystem::path Patched(uint64_t block, const std::function<void(uint8_t*)>& patch, bool reseal = true) {
    const std::filesystem::path path = Image();
    // Opened for reading and writing together: output mode alone would cut the image to nothing
    // before the block is read.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::vector<uint8_t> b(kBs);
    f.seekg(std::streamoff(block * kBs));
    f.read(reinterpret_cast<char*>(b.data()), kBs);
    patch(b.data());
    // With the sum redone the changed fields reach the code under test. Left stale, the block is
    // refused as a whole, which is what the torn case wants.
    if (reseal) test::ApfsReseal(b.data(), b.size());
    // The read has moved the file position past the block, so it must be set back before the
    // write.
    f.seekp(std::streamoff(block * kBs));
    f.write(reinterpret_cast<const char*>(b.data()), kBs);
    // The stream is closed on leaving the function, so the caller opens an image that already
    // holds the change.
    return path;
  }
  // The check goes one way: a listed file must be there with its size, contents and live state,
  // while further items in the walk are no error. A failing ASSERT ends this helper but not the
  // test that called it.
  void ExpectListing(test::ApfsImageVolume& open) {
    ASSERT_NE(open.volume(), nullptr);
    const auto items = open.Walk();
    for (const auto& [path, row] : Md5Rows()) {
      const auto it = items.find(path);
      ASSERT_NE(it, items.end()) << path;
      EXPECT_EQ(it->second.size, row.size) << path;
      EXPECT_EQ(open.Md5(it->second.id), row.md5) << path;
      // '-' is the state of a live item; files of an older group carry '*' instead.
      EXPECT_EQ(it->second.state, '-') << path;
    }
    // Folders and the link are looked up by path alone, without size or checksum.
    for (const char* folder : {"/a_directory", "/.fseventsd"}) {
      ASSERT_TRUE(items.count(folder)) << folder;
      EXPECT_TRUE(items.at(folder).folder);
    }
    EXPECT_TRUE(items.count("/a_link"));
  }

  // The fixture is built anew for each test, so tests do not share images. As a member the folder
  // also outlives the volumes opened in the test body.
  test::TempFolder folder_{"zova-apfs"};
};

TEST_F(ApfsFixture, ContainerAndVolumeAsPstatShowsThem) {
  test::ApfsImageVolume open(Image());
  EXPECT_EQ(open.container().xid, 4u);
  // Block 8 of 4096 bytes puts the superblock at byte 32768.
  EXPECT_EQ(open.container().superblockPosition, int64_t(kNewestSuperblock * kBs));
  ASSERT_EQ(open.volumes().size(), 1u);
  const ApfsVolumeParams& v = open.volumes()[0];
  EXPECT_EQ(v.superblockBlock, 107u);
  EXPECT_EQ(v.superblockOid, 1026u);
  EXPECT_EQ(v.superblockXid, 4u);
  EXPECT_EQ(v.state, kCopyValid);
  EXPECT_EQ(std::u16string(v.name), u"apfs_test");
  EXPECT_EQ(v.encrypted, 0);
}

TEST_F(ApfsFixture, TreeAndContentsMatchTheListingInBothViews) {
  test::ApfsImageVolume plain(Image());
  ExpectListing(plain);
  // A second opening, so the assembly starts from a volume whose tree no walk has read yet.
  test::ApfsImageVolume assembled(Image());
  ASSERT_NE(assembled.volume(), nullptr);
  ASSERT_TRUE(assembled.volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  ExpectListing(assembled);
  // The panels list the tree from the volume node.
  EXPECT_EQ(assembled.volume()->Node(kVfsRootNode).parent, kVfsVolumeNode);
}

// The recovery engine's walk over the whole volume: each file's data as the
// copy opens it, and the resource fork as "name:resfork".
TEST_F(ApfsFixture, RecoveryWalkTakesEveryFileAndTheResourceFork) {
  test::ApfsImageVolume open(Image());
  ApfsVolume& volume = *open.volume();
  RecoveryOptions o;
  o.volume = &volume;
  o.selection = kStateMaskStates;
  o.filterCheck = 1;
  // The walk starts at the volume node itself, which is the parent of the root folder.
  o.sourceItem = {kVfsVolumeNode, kNodeItself};
  VolumeOpenNode(volume, kVfsRootNode, 0);
  std::map<std::string, std::string> md5s;
  test::RecoveryWalkFiles(volume, o, [&](VfsItemId item, ItemFileRecord& record) {
    FileRef ref;
    // The options borrow a reference that lives on this callback's stack. It is closed and the
    // pointer cleared before returning, or the next item would start with a dangling one.
    o.fileRef = &ref;
    if (volume.VolumeReadItemEntry(item, 0, &record, 0, &ref, &o)) {
      md5s[test::Utf8(record.name)] = test::FileRefMd5(ref);
      // The flag is true for the first request and false for the following ones, until no stream
      // is left. A successful call puts the stream's name into the record, so the sum is stored as
      // "a_resourcefork:resfork" and not over the file's own.
      for (bool first = true; volume.FsVolumeNextExtraStream(o, first, &record); first = false)
        if (volume.FsVolumeOpenExtraStream(o)) md5s[test::Utf8(record.name)] = test::FileRefMd5(ref);
    }
    FileRefClose(ref);
    o.fileRef = nullptr;
  });
  for (const auto& [path, row] : Md5Rows()) {
    // The recovered files are keyed by bare name, so "/a_directory/a_file" is looked up as
    // "a_file".
    const std::string name = path.substr(path.rfind('/') + 1);
    // A file the walk did not deliver compares as "missing", so the loop goes on to the other
    // files where at() would throw.
    EXPECT_EQ(md5s.count(name) ? md5s.at(name) : "missing", row.md5) << path;
  }
  EXPECT_EQ(md5s.count("a_resourcefork:resfork") ? md5s.at("a_resourcefork:resfork") : "missing",
            "53bda94f4eadbce7b92fbec603de3103");
}

// Without an exact time the modified column shows the coarse date in APFS's
// units of 2^46 ns from 1980-01-02 (the core's units would say 2009-12-04).
TEST_F(ApfsFixture, CoarseDateColumnUsesApfsUnits) {
  test::ApfsImageVolume open(Image());
  const auto items = open.Walk();
  ASSERT_TRUE(items.count("/a_directory"));
  // The record gets just an id and a coarse date, so there is no exact time that could be shown
  // instead.
  VfsEntryRecord record;
  record.id = items.at("/a_directory").id;
  // One unit is about 0.81 days. 17178 units are about 13990.7 days, which reaches 2018-04-22; a
  // single unit still falls on 1980-01-02; and 0 means no date and gives an empty text.
  const struct {
    CoarseDate date;
    const char16_t* shown;
  } cases[] = {{17178, u"2018-04-22"}, {1, u"1980-01-02"}, {0, u""}};
  for (const auto& c : cases) {
    record.lastDate = c.date;
    // Starts as "?" so the empty text expected for date 0 has to be written by the call and cannot
    // be left over from the initialisation.
    char16_t text[32] = {u'?'};
    open.volume()->VolumeColumnText(record, kColumnModified, text, 32);
    EXPECT_EQ(std::u16string(text), c.shown) << c.date;
  }
}

TEST_F(ApfsFixture, IdColumnAndAnEmptyFileOpensItsRecord) {
  test::ApfsImageVolume open(Image());
  const auto items = open.Walk();
  ASSERT_TRUE(items.count("/a_directory/a_resourcefork"));
  VfsEntryRecord record;
  record.id = items.at("/a_directory/a_resourcefork").id;
  char16_t text[32] = {};
  open.volume()->VolumeColumnText(record, kColumnId, text, 32);
  // The id is shown in hexadecimal: this file is inode 23, which is 0x17.
  EXPECT_EQ(std::u16string(text), u"x17");
  // No data: Enter shows the leaf with the file's records.
  FileRef file;
  // The reader's navigator and the volume each keep their own pointer to the file an open fills,
  // so both are set here.
  open.reader()->Navigator().editorFile = &file;
  open.volume()->editorFile = &file;
  ASSERT_TRUE(open.volume()->VolumeOpenNodeData(record.id, 0, 0));
  const SectorRangeHandle* range = AsSectorRange(file.handle);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->start, int64_t(kFsLeaf * kBs));
  EXPECT_EQ(file.requestedViewType, kApfsKindObject);
  FileRefClose(file);
  // The file is declared after the volume and is destroyed first, so neither pointer may outlive
  // this point.
  open.reader()->Navigator().editorFile = nullptr;
  open.volume()->editorFile = nullptr;
}

// The slots every assembling volume has: its record described, All Found
// and the go-to commands enabled, an item's record for the go-to commands
// (in the file the command names), no folder read in the assembled view.
TEST_F(ApfsFixture, SharedSlotsDescribeEnableAndFilter) {
  test::CommandViews views;
  test::ApfsImageVolume open(Image());
  ApfsVolume& volume = *open.volume();
  VolumeDescription d;
  ASSERT_TRUE(volume.VfsDescribeVolume(d));
  EXPECT_EQ(d.paramsSize, 616u);
  // The description points at the reader's own parameters and not at a copy, so it is valid no
  // longer than the reader.
  EXPECT_EQ(d.params, &open.reader()->params());
  EXPECT_EQ(d.recordView, kApfsKindObject);
  volume.VfsEnableCommands(nullptr);
  for (uint16_t c : {uint16_t(0x1297), uint16_t(0x1440), uint16_t(0x1445)}) EXPECT_TRUE(views.enabled[c]) << c;

  const auto items = open.Walk();
  FileRef file;
  ASSERT_TRUE(volume.FsViewOpenItemRecord(items.at("/a_directory/a_resourcefork").id, 0, 0, &file));
  const SectorRangeHandle* range = AsSectorRange(file.handle);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->start, int64_t(kFsLeaf * kBs));
  EXPECT_EQ(open.reader()->Navigator().editorFile, nullptr) << "the reader's own file is left as it was";
  FileRefClose(file);

  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, kAssembleUpdate));
  // Starts as true to show that the call clears it: having nothing to expand in the assembled view
  // is not an abort.
  bool aborted = true;
  EXPECT_FALSE(volume.FsViewExpandNode(kVfsRootNode, 0, aborted, false, true));
  EXPECT_FALSE(aborted);
}

TEST_F(ApfsFixture, ResourceForkAndLinkTarget) {
  test::ApfsImageVolume open(Image());
  ApfsReader& reader = *open.reader();
  ApfsFileInfo fork;
  ASSERT_TRUE(reader.LoadFile(23, ApfsStream::kResourceFork, fork));
  FileRef ref;
  // The reference is opened on the data stream first; FsVolumeOpenExtraStream then turns this same
  // reference to the resource fork, as the checksum below shows.
  ASSERT_TRUE(reader.OpenFile(23, ApfsStream::kData, ref));
  RecoveryOptions options;
  options.fileRef = &ref;
  ItemFileRecord entry;
  // The name must be in the record before the call, which extends it: "a_resourcefork" becomes
  // "a_resourcefork:resfork".
  entry.nameLength = WStrLCopy(entry.name, u"a_resourcefork", kItemFileNameMax);
  ASSERT_TRUE(open.volume()->FsVolumeNextExtraStream(options, true, &entry));
  EXPECT_EQ(std::u16string(entry.name), u"a_resourcefork:resfork");
  EXPECT_EQ(entry.size, 17);
  ASSERT_TRUE(open.volume()->FsVolumeOpenExtraStream(options));
  EXPECT_EQ(test::FileRefMd5(ref), "53bda94f4eadbce7b92fbec603de3103");
  FileRefClose(ref);
  ApfsFileInfo link;
  ASSERT_TRUE(reader.LoadFile(20, ApfsStream::kData, link));
  EXPECT_TRUE(link.inode.Symlink());
  // A link's data is its target path, delivered in memory in the data member.
  EXPECT_TRUE(link.expanded);
  EXPECT_EQ(std::string(link.data.begin(), link.data.end()), "a_directory/another_file");
}

// A volume slot the object map does not know is reported, unreadable; a
// container whose object map is unusable reports nothing.
TEST_F(ApfsFixture, UnknownVolumeSlotIsReportedUnreadable) {
  const std::filesystem::path path = Patched(kNewestSuperblock, [](uint8_t* b) {
    // Volume ids are 8 bytes each, so this is the second slot. The slot count must go up to 2 as
    // well, or the slot would not be looked at.
    StoreLe64(b + kNxFsOids + 8, 9999);
    StoreLe32(b + kNxMaxFileSystems, 2);
  });
  test::ApfsImageVolume open(path);
  ASSERT_EQ(open.volumes().size(), 2u);
  EXPECT_EQ(open.volumes()[0].state, kCopyValid);
  EXPECT_EQ(open.volumes()[1].state, kCopyInvalid);
  EXPECT_EQ(open.volumes()[1].verdict, kCopyInvalid);
  // Starts from the working parameters and changes the object map's state alone, so nothing else
  // can account for the missing volumes.
  ApfsContainerParams unusable = open.container();
  unusable.omapState = kCopyInvalid;
  int reported = 0;
  const ApfsVolumeVisit count = [&](int32_t, const ApfsVolumeParams&, const VolumeProbe&) { return ++reported; };
  // The enumeration still returns true: finding no volume to report does not count as a failure.
  EXPECT_TRUE(ApfsContainerEnumVolumes(unusable, open.read(), true, count));
  EXPECT_EQ(reported, 0);
}

// A torn newest superblock (its object map id changed, its sum not redone):
// the newest one that verifies, of transaction 3, is used.
TEST_F(ApfsFixture, TornNewestSuperblockLosesToTheLastGoodOne) {
  test::ApfsImageVolume open(
      Patched(kNewestSuperblock, [](uint8_t* b) { StoreLe64(b + kNxOmapOid, 999); }, false));
  EXPECT_EQ(open.container().xid, 3u);
  // The checkpoint of transaction 3 already reaches the files of the listing, so falling back to
  // it loses none of them.
  ExpectListing(open);
}

// The volume object map's leaf rewritten to map the tree root in the given
// versions: {transaction id, block}.
std::function<void(uint8_t*)> RootVersions(std::vector<std::pair<uint64_t, uint64_t>> versions) {
  // The versions are captured by value, because the patch runs after this function's argument is
  // gone.
  return [versions](uint8_t* b) {
    // Fixed entries {key offset, value offset}: keys {oid, xid}, values
    // {flags, size, block}.
    uint8_t* toc = b + kApfsNodeHeaderBytes + LoadLe16(b + kApfsNodeTocOffset);
    // The length of the table of contents is left as it is, so the key area stays in place. The
    // versions must fit that table at 4 bytes each.
    uint8_t* keys = toc + LoadLe16(b + kApfsNodeTocLength);
    // The node is a tree root, so the tree information takes the last bytes of the block and the
    // values end just before it.
    uint8_t* values = b + kBs - kApfsTreeInfoBytes;
    StoreLe32(b + kApfsNodeCount, uint32_t(versions.size()));
    for (uint32_t i = 0; i < versions.size(); ++i) {
      // Keys grow up from the key area and values down from the value end. Version 0 has key
      // offset 0 and value offset 16, version 1 has 16 and 32.
      StoreLe16(toc + 4 * i, uint16_t(16 * i));
      StoreLe16(toc + 4 * i + 2, uint16_t(16 * (i + 1)));
      StoreLe64(keys + 16 * i, kRootTreeOid);
      // Object-map keys sort by object id and then by transaction, so callers pass the versions in
      // rising order of transaction.
      StoreLe64(keys + 16 * i + 8, versions[i].first);
      uint8_t* v = values - 16 * (i + 1);
      StoreLe32(v, 0);
      StoreLe32(v + 4, kBs);
      StoreLe64(v + 8, versions[i].second);
    }
  };
}

// The volume's object map holding the tree root twice: transaction 3 is
// live, the tree of transaction 2 only an older group.
TEST_F(ApfsFixture, OlderMappingOfTheRootFormsAnOlderGroup) {
  const std::filesystem::path path = Patched(kVolumeOmapLeaf, RootVersions({{2, 89}, {3, kFsLeaf}}));
  test::ApfsImageVolume plain(path);
  ExpectListing(plain);
  test::ApfsImageVolume assembled(path);
  ASSERT_TRUE(assembled.volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  ExpectListing(assembled);
  // The older tree's root: a node of its own, marked as an older version.
  ApfsVolume& v = *assembled.volume();
  int32_t olderRoots = 0;
  // The removed flag tells the older root from the live one, as both carry the root folder's id.
  for (int32_t n = kVfsFixedNodes; n < v.NodeCount(); ++n)
    if (v.Node(n).key1 == int32_t(kApfsRootDirId) && (v.Flags(n) & kVfsRemoved)) ++olderRoots;
  EXPECT_EQ(olderRoots, 1);
}

// Two older mappings of one leaf: its files are listed once in the older
// group, marked, beside the live ones.
TEST_F(ApfsFixture, OlderVersionsOfOneLeafListEachFileOnce) {
  // The three transactions lead to the same block, so a group that took the mappings one by one
  // would list a file twice.
  const std::filesystem::path path =
      Patched(kVolumeOmapLeaf, RootVersions({{1, kFsLeaf}, {2, kFsLeaf}, {3, kFsLeaf}}));
  test::ApfsImageVolume open(path);
  ASSERT_TRUE(open.volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  ExpectListing(open);
  std::map<std::string, int> older;
  VolumeWalkTree(*open.volume(), [&](const VolumeWalkEntry& e) {
    // Counted by bare name, so the folder under which the older group is shown does not matter.
    if (!e.folder && e.state == '*') ++older[e.path.substr(e.path.rfind('/') + 1)];
  });
  // A name that was never counted reads as 0 here, so a lost file fails the check just as a
  // doubled one does.
  for (const auto& [path, row] : Md5Rows()) EXPECT_EQ(older[path.substr(path.rfind('/') + 1)], 1) << path;
}

// A directory record that names no file any more: the plain view loses the
// file, the assembly places it by its inode's name and parent.
TEST_F(ApfsFixture, AssemblyPlacesAFileByItsInode) {
  const std::filesystem::path path = Patched(kFsLeaf, [](uint8_t* b) {
    ApfsNode n;
    // The node is parsed from a copy. Its entries point into that copy, so their distance from its
    // start is the offset to change in the block itself.
    n.bytes.assign(b, b + kBs);
    // A failed ASSERT leaves just this lambda, which may use it because it returns void; Patched
    // still writes the block back.
    ASSERT_TRUE(ApfsNodeParse(n));
    for (uint32_t i = 0; i < n.count; ++i) {
      const auto e = n.Entry(i);
      ApfsNamedRecord rec;
      // A directory record's value begins with the id of the file it names, and that id becomes 0.
      // The key is untouched, so the order of the entries holds.
      if (e && ApfsDecodeDirRecord(e->key, e->value, rec) && std::u16string(rec.name) == u"passwords.txt")
        StoreLe64(b + (e->value.data() - n.bytes.data()), 0);
    }
  });
  test::ApfsImageVolume plain(path);
  EXPECT_FALSE(plain.Walk().count("/passwords.txt"));
  test::ApfsImageVolume assembled(path);
  ASSERT_TRUE(assembled.volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  ExpectListing(assembled);
}

// An extent moved to block 0 (a hole): zeros, read without an error.
TEST_F(ApfsFixture, ExtentAtBlockZeroReadsAsZeros) {
  const std::filesystem::path path = Patched(kFsLeaf, [](uint8_t* b) {
    ApfsNode n;
    n.bytes.assign(b, b + kBs);
    ASSERT_TRUE(ApfsNodeParse(n));
    for (uint32_t i = 0; i < n.count; ++i) {
      const auto e = n.Entry(i);
      // Object 18 is passwords.txt; every extent record it has in this leaf is changed.
      if (!e || ApfsKeyType(e->key) != kApfsRecExtent || ApfsKeyOid(e->key) != 18) continue;
      // An extent's value starts with 8 bytes of length and flags, and the physical block number
      // follows.
      StoreLe64(b + (e->value.data() - n.bytes.data()) + 8, 0);
    }
  });
  test::ApfsImageVolume open(path);
  const auto items = open.Walk();
  ASSERT_TRUE(items.count("/passwords.txt"));
  FileRef ref;
  ASSERT_TRUE(VolumeWalkOpen(*open.volume(), items.at("/passwords.txt").id, ref));
  // Filled with 0xFF beforehand, so the zeros counted below must have come from the read.
  std::vector<uint8_t> data(116, 0xFF);
  const FsRead r = FileRefReadData(ref, 116, data.data(), 0, ReadOptions{}, 0);
  EXPECT_EQ(r.status, kFsOk);
  EXPECT_EQ(r.done, 116);
  EXPECT_EQ(std::count(data.begin(), data.end(), 0), 116);
  FileRefClose(ref);
}

// a_file's attribute turned into a decmpfs one holding its data inline (a
// stored chunk) and the inode marked compressed: the data comes from it.
TEST_F(ApfsFixture, CompressedFileReadsFromItsDecmpfsAttribute) {
  constexpr uint64_t kFile = 17;
  std::vector<uint8_t> content;
  {
    // The inner scope closes this image before Patched unpacks and rewrites one under the same
    // name.
    test::ApfsImageVolume open(Image());
    FileRef ref;
    ASSERT_TRUE(open.reader()->OpenFile(kFile, ApfsStream::kData, ref));
    content.resize(size_t(FileRefGetSize(ref, false)));
    ASSERT_EQ(FileRefReadData(ref, int32_t(content.size()), content.data(), 0, ReadOptions{}, 0).done,
              int32_t(content.size()));
    FileRefClose(ref);
  }
  const std::filesystem::path path = Patched(kFsLeaf, [&](uint8_t* b) {
    ApfsNode n;
    n.bytes.assign(b, b + kBs);
    ASSERT_TRUE(ApfsNodeParse(n));
    const char name[] = "com.apple.decmpfs";
    // An attribute's key is 8 bytes of id and type, 2 of name length, then the name. The length
    // counts the closing zero: 18 for this name, which makes a key of 28 bytes.
    std::vector<uint8_t> key(10, 0);
    StoreLe64(key.data(), kFile | (uint64_t(kApfsRecXattr) << kApfsTypeShift));
    StoreLe16(key.data() + 8, sizeof name);
    key.insert(key.end(), name, name + sizeof name);
    std::vector<uint8_t> attr(16, 0);
    StoreLe32(attr.data(), 0x636D7066);  // "fpmc"
    StoreLe32(attr.data() + 4, 3);       // inline
    StoreLe64(attr.data() + 8, content.size());
    attr.push_back(0xFF);  // a chunk stored as it is
    attr.insert(attr.end(), content.begin(), content.end());
    // The record's value is 2 bytes of flags, 2 of length and then the attribute, embedded in the
    // record itself.
    std::vector<uint8_t> value(4, 0);
    StoreLe16(value.data(), kApfsXattrEmbedded);
    StoreLe16(value.data() + 2, uint16_t(attr.size()));
    value.insert(value.end(), attr.begin(), attr.end());
    // Both go into the node's free space; the attribute's entry names them.
    const uint32_t freeOffset = LoadLe16(b + 0x2C);
    const uint32_t freeLength = LoadLe16(b + 0x2E);
    // The key is put at the front of the free space and the value at its end, so they stay apart
    // as long as the space holds both.
    ASSERT_GE(freeLength, key.size() + value.size());
    std::memcpy(b + n.keyStart + freeOffset, key.data(), key.size());
    const uint32_t valueAt = n.keyStart + freeOffset + freeLength - uint32_t(value.size());
    std::memcpy(b + valueAt, value.data(), value.size());
    for (uint32_t i = 0; i < n.count; ++i) {
      const auto e = n.Entry(i);
      if (!e || ApfsKeyOid(e->key) != kFile) continue;
      if (ApfsKeyType(e->key) == kApfsRecInode) {
        // The flag is added to those already set. Without it the inode would not be marked as
        // compressed.
        uint8_t* flags = b + (e->value.data() - n.bytes.data()) + kApfsInodeBsdFlags;
        StoreLe32(flags, LoadLe32(flags) | kApfsBsdCompressed);
      } else if (ApfsKeyType(e->key) == kApfsRecXattr) {
        // A variable entry is 8 bytes: key offset, key length, value offset, value length. The new
        // key has the same id and type as the old, so it keeps its place in the order.
        uint8_t* toc = b + n.tocStart + 8 * i;
        StoreLe16(toc, uint16_t(freeOffset));
        StoreLe16(toc + 2, uint16_t(key.size()));
        // Value offsets count backwards from the end of the value area, not forwards from the
        // block's start.
        StoreLe16(toc + 4, uint16_t(n.valueEnd - valueAt));
        StoreLe16(toc + 6, uint16_t(value.size()));
      }
    }
  });
  test::ApfsImageVolume open(path);
  ApfsFileInfo info;
  ASSERT_TRUE(open.reader()->LoadFile(kFile, ApfsStream::kData, info));
  // Set because the contents were unpacked into memory from the attribute.
  EXPECT_TRUE(info.expanded);
  EXPECT_EQ(info.status, kFsOk);
  EXPECT_EQ(info.data, content);
  const auto items = open.Walk();
  ASSERT_TRUE(items.count("/a_directory/a_file"));
  EXPECT_EQ(open.Md5(items.at("/a_directory/a_file").id), "85bebf486af24792085f769afa46717d");
}

TEST_F(ApfsFixture, EditorNavigationOpensNodesAsApfsObjects) {
  test::ApfsImageVolume open(Image());
  auto& nav = static_cast<ApfsReaderNav&>(*open.reader());
  FileRef file;
  nav.editorFile = &file;
  // Gives -1 when no sector range is open, so a failed open shows up as a wrong position and not
  // as a null access.
  const auto opened = [&file]() {
    const SectorRangeHandle* r = AsSectorRange(file.handle);
    return r ? r->start : -1;
  };
  EXPECT_EQ(nav.LastRecordIndex(), 1013);
  nav.OpenDefaultObject();
  // Block 107 is the volume superblock.
  EXPECT_EQ(opened(), 107 * int64_t(kBs));
  EXPECT_EQ(file.requestedViewType, kApfsKindObject);
  nav.OpenStartObject();
  EXPECT_EQ(opened(), int64_t(kFsLeaf * kBs));
  // The flag chooses the map: true opens the volume's at block 103, false the one at block 102.
  ASSERT_TRUE(nav.ApfsNavOpenObjectMap(true));
  EXPECT_EQ(opened(), int64_t(kVolumeOmapLeaf * kBs));
  ASSERT_TRUE(nav.ApfsNavOpenObjectMap(false));
  EXPECT_EQ(opened(), 102 * int64_t(kBs));
  ASSERT_TRUE(nav.ApfsNavOpenObject(18));
  EXPECT_EQ(opened(), int64_t(kFsLeaf * kBs));
  // Opening by object id also points the editor at the object's record, which lies past the node
  // header.
  EXPECT_GT(file.editorField, int32_t(kApfsNodeHeaderBytes));
  EXPECT_FALSE(nav.ApfsNavOpenObject(999));
  EXPECT_EQ(nav.LastObjectId(), 26u);  // the next id given out is 27
  char16_t text[64];
  // Byte 100 of block 8 still belongs to cluster 8. Only the start of the text is compared.
  nav.DescribeRecordAt(text, 64, 5, 8 * int64_t(kBs) + 100);
  EXPECT_EQ(std::u16string(text).substr(0, 11), u"cluster:0x8");
  FileRefClose(file);
  nav.editorFile = nullptr;
}

// A container past the device's start: every node opens with the node size
// as $1 and the container start as $2 of the APFS object template.
TEST_F(ApfsFixture, EditorNodesCarryTheirSizeAndTheContainerStart) {
  // One mebibyte, or 256 blocks of 4096 bytes, so the shifted container stays block aligned.
  constexpr int64_t kShift = 1 << 20;
  const std::filesystem::path image = Image();
  std::vector<char> bytes(size_t(std::filesystem::file_size(image)));
  std::ifstream(image, std::ios::binary).read(bytes.data(), std::streamsize(bytes.size()));
  const std::filesystem::path shifted = image.parent_path() / "shifted.raw";
  std::ofstream out(shifted, std::ios::binary);
  out.write(std::vector<char>(size_t(kShift), 0).data(), kShift);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closed here so that the file is complete on disk before ImageDisk opens it.
  out.close();
  ApfsVolumeParams p;
  {
    test::ApfsImageVolume plain(image);
    ASSERT_FALSE(plain.volumes().empty());
    p = plain.volumes()[0];
  }
  // These two are positions on the device and move with the container. Block numbers count from
  // the container's start and stay as they are.
  p.containerStart = kShift;
  p.superblockPosition += kShift;
  test::ImageDisk disk(shifted, 512);
  ApfsReaderNav nav(disk.device(), p);
  ASSERT_TRUE(nav.HasTrees());
  FileRef file;
  nav.editorFile = &file;
  ASSERT_TRUE(nav.ApfsNavOpenFsRootTree());
  const SectorRangeHandle* range = AsSectorRange(file.handle);
  ASSERT_NE(range, nullptr);
  // 1048576 + 101 * 4096 = 1462272.
  EXPECT_EQ(range->start, kShift + int64_t(kFsLeaf * kBs));
  EXPECT_EQ(file.templateParam, 0);
  // The view state holds the template's two values as 8-byte little-endian numbers, the node size
  // before the container start.
  EXPECT_EQ(LoadLe64(file.editorViewState), kBs);
  EXPECT_EQ(LoadLe64(file.editorViewState + 8), uint64_t(kShift));
  FileRefClose(file);
  nav.editorFile = nullptr;
}

TEST(ApfsEmpty, ListsNothing) {
  test::TempFolder folder("zova-apfs-empty");
  // The folder is declared before the volume, so the image file outlives the volume that reads it.
  test::ApfsImageVolume open(folder.Unpack("local/apfs-empty.img.xz", "empty.img"));
  ASSERT_NE(open.volume(), nullptr);
  EXPECT_EQ(std::u16string(open.volumes()[0].name), u"APFSVOL");
  const auto items = open.Walk();
  EXPECT_TRUE(items.empty());
  // Asking for everything found must not invent items either: the second walk is as empty as the
  // first.
  ASSERT_TRUE(open.volume()->VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
  EXPECT_TRUE(open.Walk().empty());
}

}  // namespace
}  // namespace zova

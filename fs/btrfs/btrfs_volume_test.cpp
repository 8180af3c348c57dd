/*
 * Runs a Btrfs volume against a disk image and compares what it lists and reads with text listings
 * of the same image, and against a second image made on the spot with mkfs.btrfs. The
 * parameterized tests run twice, once with folders read on demand and once after the whole tree is
 * assembled, so both paths must give the same paths, sizes and contents. Each test stacks disk,
 * params, reader and volume in that order, since each layer uses the one below it. The other tests
 * cover where the editor lands, the node filter, folder dates and the chunk map.
 */
#include "fs/btrfs/btrfs_volume.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "base/datetime.h"
#include "device/transfer.h"
#include "fs/btrfs/btrfs_nav.h"
#include "fs/btrfs/btrfs_super.h"
#include "fs/btrfs/btrfs_test_fixture.h"
#include "fs/btrfs/btrfs_test_tree.h"
#include "fs/common/volume_tree_test_support.h"
#include "volume/coarse_date.h"
#include "volume/sector_range_reader.h"
#include "volume/test_device.h"
#include "volume/vfs_insert.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::Listed;

// "type size path" rows of the find listing of what btrfs restore wrote.
std::multiset<std::string> RestoredTree() {
  // The rows form a multiset, so a path listed twice in the volume no longer equals a single row
  // here; a plain set would hide the duplicate.
  std::istringstream in(test::BtrfsListing("btrfs.fls.txt"));
  std::multiset<std::string> rows;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("# find", 0) == 0) {
      inside = true;
      continue;
    }
    // Skips what precedes the "# find" heading and any line that does not begin with a one-letter
    // type and a space.
    if (!inside || line.size() < 2 || line[1] != ' ') continue;
    std::istringstream row(line);
    std::string type, size, path;
    row >> type >> size;
    // The path is taken as the rest of the line, not with >>, so names with spaces stay whole.
    std::getline(row >> std::ws, path);
    // A link row such as "l 5 a -> b" keeps just "a". Without an arrow find gives npos, and substr
    // then returns the whole path.
    path = path.substr(0, path.find(" -> "));
    // Folder rows drop their size, as the rows built from the volume's listing do, so a folder is
    // matched by its path alone.
    rows.insert(type == "d" ? "d " + path : type + " " + size + " " + path);
  }
  return rows;
}

// The tree as the panels meet it: read folder by folder, or assembled at
// once from the walk of every tree.
void AssembleWhenAsked(BtrfsVolume& volume, bool assemble) {
  if (!assemble) return;
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, kAssembleUpdate | kAssembleAllFound));
}

// The parameter picks the way the tree is filled: false leaves folders to be read when listed,
// true assembles all trees in SetUp before the test body runs.
class BtrfsVolumeFixture : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test::BtrfsFixtureImage().empty());
    ASSERT_TRUE(test::BtrfsFixtureParams(params_));
    disk_ = std::make_unique<test::ImageDisk>(test::BtrfsFixtureImage());
    ASSERT_NE(disk_->device(), nullptr);
    reader_ = std::make_unique<BtrfsReader>(disk_->device(), params_);
    volume_ = std::make_unique<BtrfsVolume>(*reader_);
    AssembleWhenAsked(*volume_, GetParam());
  }
  void TearDown() override {
    // The volume holds a reference to the reader, so it has to go first; the disk outlives both
    // because the reader was built on its device.
    volume_.reset();
    reader_.reset();
  }

  test::RecordingViews views_;
  BtrfsParams params_;
  std::unique_ptr<test::ImageDisk> disk_;
  std::unique_ptr<BtrfsReader> reader_;
  std::unique_ptr<BtrfsVolume> volume_;
};

// Equality of the two multisets catches a missing path, an extra one, a repeated one and a wrong
// file size in a single check.
TEST_P(BtrfsVolumeFixture, TreeListsAsRestoreWroteIt) {
  std::multiset<std::string> got;
  for (const Listed& l : test::ListTree(*volume_)) {
    EXPECT_FALSE(l.deleted) << l.path;
    got.insert(l.folder ? "d " + l.path : "f " + std::to_string(l.size) + " " + l.path);
  }
  std::multiset<std::string> expected;
  for (std::string row : RestoredTree()) {
    if (row[0] == 'l') row[0] = 'f';  // a symbolic link is a file of its target's length
    expected.insert(row);
  }
  EXPECT_EQ(got, expected) << "each name once: subvolumes and the snapshot as folders, no relocation tree";
}

TEST_P(BtrfsVolumeFixture, ContentsMatchRestore) {
  std::map<std::string, VfsItemId> byPath;
  for (const Listed& l : test::ListTree(*volume_))
    if (!l.folder) byPath[l.path] = l.id;
  std::istringstream in(test::BtrfsListing("btrfs.md5.txt"));
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    std::string md5, size, address, state, path;
    row >> md5 >> size >> address >> state;
    std::getline(row >> std::ws, path);
    const auto it = byPath.find(path);
    ASSERT_NE(it, byPath.end()) << path;
    // VolumeReadItemEntry does two jobs here: it fills the record, whose size is checked below,
    // and opens the file's data in ref, which has to be closed for each file.
    FileRef ref;
    ItemFileRecord record;
    ASSERT_TRUE(volume_->VolumeReadItemEntry(it->second, 0, &record, 0, &ref, nullptr)) << path;
    const test::BtrfsTestRead read = test::BtrfsReadFile(ref);
    FileRefClose(ref);
    EXPECT_EQ(read.md5, md5) << path;
    EXPECT_EQ(read.status, kFsOk) << path << ": snapshot files read without an error";
    EXPECT_EQ(std::to_string(record.size), size) << path;
    ++checked;
  }
  // Keeps the test from passing without work: if the listing were empty or its lines were all
  // skipped, the loop would compare nothing.
  EXPECT_EQ(checked, 16);
}

TEST_P(BtrfsVolumeFixture, TheInodeColumnShowsTheInodeInHex) {
  for (const Listed& l : test::ListTree(*volume_)) {
    if (l.path != "README.TXT") continue;
    VfsEntryRecord record;
    // Just the id is set, so the column's text has to come from what the volume looks up for that
    // id. 264 is 1 * 256 + 8, hence "x108".
    record.id = l.id;
    char16_t text[32] = {};
    volume_->VolumeColumnText(record, 3, text, 32);
    EXPECT_EQ(test::Utf8(text), "x108") << "inode 264 of btrfs.dump-tree.txt";
    return;
  }
  FAIL() << "README.TXT not listed";
}

INSTANTIATE_TEST_SUITE_P(OnDemandAndAssembled, BtrfsVolumeFixture, testing::Bool());

TEST(BtrfsVolumeEditor, ItemsWithoutDataOpenTheLeafOfTheirInode) {
  ASSERT_FALSE(test::BtrfsFixtureImage().empty());
  test::RecordingViews views;
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::ImageDisk disk(test::BtrfsFixtureImage());
  ASSERT_NE(disk.device(), nullptr);
  FileRef file;
  BtrfsReaderNav reader(disk.device(), params);
  // VolumeOpenNodeData takes no FileRef; what it opens arrives in the one the reader's editorFile
  // points to, which is why the checks below look at file.
  reader.editorFile = &file;
  BtrfsVolume volume(reader);
  std::map<std::string, VfsItemId> items;
  for (const Listed& l : test::ListTree(volume)) items[l.path] = l.id;
  // Checked before the items[...] lookups, because operator[] would quietly add a default id for a
  // path that was not listed.
  ASSERT_TRUE(items.count("README.TXT") && items.count("docs") && items.count("empty.txt"));

  // Where the editor stands: the block, the byte in it, and its view.
  const auto at = [&] {
    const SectorRangeHandle* h = AsSectorRange(file.handle);
    return std::make_tuple(h ? h->start : -1, file.editorField, file.requestedViewType);
  };
  // Gives the expected position by asking the reader for the inode directly, without the volume.
  // The reader is pointed at a probe meanwhile, so the file under test keeps its position, and
  // pointed back before returning. The position is copied out before the probe is closed.
  const auto leafOf = [&](uint64_t inode) {
    FileRef probe;
    reader.editorFile = &probe;
    EXPECT_TRUE(reader.OpenInode(inode));
    const SectorRangeHandle* h = AsSectorRange(probe.handle);
    const auto where = std::make_tuple(h ? h->start : -1, probe.editorField, kBtrfsViewTreeBlock);
    FileRefClose(probe);
    reader.editorFile = &file;
    return where;
  };
  struct Case {
    const char* path;
    int32_t mode;
    bool data;  // the file's data opens, else its inode's leaf
  };
  const Case cases[] = {
      {"README.TXT", 0, true},
      {"README.TXT", 1, false},  // the open-entry command
      {"docs", 0, false},        // a folder has no data
      {"empty.txt", 0, false},   // nor has an empty file
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(volume.VolumeOpenNodeData(items[c.path], 0, c.mode)) << c.path;
    BtrfsItemInfo info;
    ASSERT_TRUE(volume.BtrfsVolumeReadItem(items[c.path], info));
    if (c.data) {
      // File data is not opened as a plain sector range, so a null here tells the data apart from
      // a leaf, which is one.
      EXPECT_EQ(AsSectorRange(file.handle), nullptr) << "the file's own data";
      EXPECT_EQ(FileRefGetSize(file, false), 68);
    } else {
      EXPECT_EQ(at(), leafOf(info.inode)) << c.path << " mode " << c.mode;
    }
  }
  // The editor's "Directory Entry" of a file found at its position.
  FileRefClose(file);
  BtrfsItemInfo readme;
  ASSERT_TRUE(volume.BtrfsVolumeReadItem(items["README.TXT"], readme));
  ASSERT_TRUE(volume.FsViewOpenItemRecord(items["README.TXT"], kCmdGotoDirEntry, 0, &file));
  EXPECT_EQ(at(), leafOf(readme.inode));
  FileRefClose(file);
}

// The node filter: the plain view reads folders from the trees when asked
// and takes "$MetaData" as read; with the view-mode byte clear (the
// assembled view) nothing is read, "$MetaData" included.
TEST(BtrfsVolumeNodeFilter, ReadsOnlyInThePlainView) {
  ASSERT_FALSE(test::BtrfsFixtureImage().empty());
  test::RecordingViews views;
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::ImageDisk disk(test::BtrfsFixtureImage());
  ASSERT_NE(disk.device(), nullptr);
  BtrfsReader reader(disk.device(), params);
  for (const bool plain : {true, false}) {
    // A new volume for each pass, so folders read in the plain pass cannot show up in the
    // assembled one; the reader is shared.
    BtrfsVolume volume(reader);
    volume.loadOption = plain ? 1 : 0;
    ASSERT_TRUE(volume.InRange(kVfsMetaDataNode) && volume.InRange(kVfsRootNode));
    // Set by hand so that the flag being cleared, or left alone, can be seen after the call.
    volume.Attr(kVfsMetaDataNode).flags |= kVfsNotLoaded;
    // Starts as true so that the check below proves the call itself writes false.
    bool aborted = true;
    EXPECT_EQ(volume.FsViewExpandNode(kVfsMetaDataNode, 0, aborted, false, true), plain) << plain;
    EXPECT_FALSE(aborted);
    EXPECT_EQ((volume.Flags(kVfsMetaDataNode) & kVfsNotLoaded) == 0, plain) << "refreshed in the plain view";
    EXPECT_FALSE(volume.FsViewExpandNode(kVfsRootNode, 0, aborted, false, true)) << "outside busy mode";
    // The same call on the root was refused just above; busy mode is the one thing changed, so it
    // is what lets the plain view read.
    ASSERT_TRUE(VfsSetBusyMode(volume, true));
    EXPECT_EQ(volume.FsViewExpandNode(kVfsRootNode, 0, aborted, false, true), plain) << plain;
    EXPECT_EQ(volume.Row(kVfsRootNode).children.Exists() || volume.Row(kVfsRootNode).entries.Exists(), plain)
        << "the root's folders and files read from tree 5";
    VfsSetBusyMode(volume, false);
  }
}

TEST(BtrfsVolumeAssembly, FoldersCarryTheDatesOfTheirInodes) {
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::ImageDisk disk(test::BtrfsFixtureImage());
  ASSERT_NE(disk.device(), nullptr);
  test::RecordingViews views;
  BtrfsReader reader(disk.device(), params);
  BtrfsVolume volume(reader);
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, kAssembleUpdate));
  // docs (inode 257 of btrfs.dump-tree.txt): atime, ctime and otime of
  // 2026-12-21, mtime of 2024-03-15, which only the last date may take.
  const int32_t docs = VfsFindByKeyDefault(volume, 257, int32_t(kBtrfsFsTreeId));
  ASSERT_GE(docs, 0);
  DateTimeRec first, last;
  CoarseDateToUnixDate(volume.Attr(docs).dates.first, &first);
  CoarseDateToUnixDate(volume.Attr(docs).dates.last, &last);
  // Had the 2024 mtime gone into the first date, the year here would be 2024. The last date may
  // take it, but the later 2026 times win.
  EXPECT_EQ(std::tuple(first.year, first.month, first.day), std::tuple(2026, 12, 21));
  EXPECT_EQ(std::tuple(last.year, last.month, last.day), std::tuple(2026, 12, 21));
}

TEST(BtrfsVolumeAssembly, BuildsTheChunkMapFromTheChunkTree) {
  BtrfsParams params;
  ASSERT_TRUE(test::BtrfsFixtureParams(params));
  test::ImageDisk disk(test::BtrfsFixtureImage());
  ASSERT_NE(disk.device(), nullptr);
  test::RecordingViews views;
  BtrfsReader reader(disk.device(), params);
  BtrfsVolume volume(reader);
  ASSERT_TRUE(volume.VolumeAssembleVfs(nullptr, kAssembleUpdate));
  EXPECT_TRUE(reader.chunkMap.complete);
  // The CHUNK_ITEMs of btrfs.dump-tree.txt: logical, length, stripe offsets.
  const std::vector<std::array<int64_t, 4>> expected = {{13631488, 8388608, 13631488, 0},
                                                        {22020096, 8388608, 22020096, 30408704},
                                                        {30408704, 33554432, 38797312, 72351744},
                                                        {63963136, 16777216, 105906176, 0}};
  std::vector<std::array<int64_t, 4>> got;
  for (const BtrfsChunkMapEntry& r : reader.chunkMap.rows) {
    got.push_back({r.logical, r.length, r.copy1, r.copy2});
    EXPECT_EQ(r.status, kFsOk);
  }
  // Vectors compare in order, so the rows must also stand by ascending logical address.
  EXPECT_EQ(got, expected);
}

// A volume made by mkfs.btrfs -r from a folder: inline and regular extents,
// folders of many files in trees with levels, listed through the volume.
class BtrfsVolumeMade : public testing::TestWithParam<bool> {};

TEST_P(BtrfsVolumeMade, EveryFileOfTheSourceListedOnceWithItsData) {
  test::TempFolder folder("zova-btrfs-volume");
  const std::filesystem::path source = folder / "source";
  std::map<std::string, std::string> written;  // path -> contents
  for (int d = 0; d < 3; ++d)
    for (int f = 0; f < 700; ++f) {
      const std::string path = "folder" + std::to_string(d) + "/file-" + std::to_string(f) + ".txt";
      std::filesystem::create_directories((source / path).parent_path());
      // Every seventh file has 9000 bytes, more than a 4096-byte node can hold, so it needs
      // regular extents; the rest have 20 to 69 bytes, small enough to sit inline. File 1, for
      // example, is 21 times "b".
      std::string text(size_t(f % 7 == 0 ? 9000 : 20 + f % 50), char('a' + f % 26));
      // The temporary stream closes at the end of the statement, so the contents are on disk
      // before mkfs.btrfs reads the folder.
      std::ofstream(source / path) << text;
      written[path] = text;
    }
  const std::string image = (folder / "made.img").string();
  // The small node size spreads the 2100 files over many leaves, which gives the tree its levels.
  // The commands are joined by &&, so a result of 0 means both succeeded.
  ASSERT_EQ(std::system(("truncate -s 256M '" + image + "' && mkfs.btrfs -q -n 4096 -r '" + source.string() + "' '" +
                         image + "' >/dev/null 2>&1")
                            .c_str()),
            0)
      << "btrfs-progs is needed";
  BtrfsParams params;
  test::ImageDisk disk(image);
  ASSERT_NE(disk.device(), nullptr);
  std::vector<uint8_t> super(kBtrfsSuperblockBytes);
  DevReadWrite(*disk.device(), super.data(), kBtrfsSuperblockBytes, kBtrfsSuperblockOffset, nullptr, kIoNone, 0);
  VolumeProbe probe;
  // This image has no prepared params, so they come from its own superblock and must be filled
  // before the reader is built.
  ASSERT_TRUE(BtrfsProbeSuperblock(super.data(), kBtrfsSuperblockBytes, &params, probe, kBtrfsSuperblockOffset, kFsOk));
  test::RecordingViews views;
  BtrfsReader reader(disk.device(), params);
  BtrfsVolume volume(reader);
  AssembleWhenAsked(volume, GetParam());
  std::map<std::string, int> seen;
  for (const Listed& l : test::ListTree(volume)) {
    if (l.folder) continue;
    // Counted before the lookup, so a path listed twice ends with 2 and fails the last check.
    ++seen[l.path];
    const auto it = written.find(l.path);
    ASSERT_NE(it, written.end()) << l.path;
    FileRef ref;
    ItemFileRecord record;
    ASSERT_TRUE(volume.VolumeReadItemEntry(l.id, 0, &record, 0, &ref, nullptr)) << l.path;
    uint8_t digest[kMd5DigestSize];
    Md5Buffer(it->second.data(), it->second.size(), digest);
    EXPECT_EQ(test::BtrfsReadFile(ref).md5, test::HexOf(digest, kMd5DigestSize)) << l.path;
    FileRefClose(ref);
  }
  // Each seen path was already found among the written ones, so equal counts mean that none is
  // missing.
  EXPECT_EQ(seen.size(), written.size());
  for (const auto& [path, count] : seen) EXPECT_EQ(count, 1) << path;
}

INSTANTIATE_TEST_SUITE_P(OnDemandAndAssembled, BtrfsVolumeMade, testing::Bool());

}  // namespace
}  // namespace zova

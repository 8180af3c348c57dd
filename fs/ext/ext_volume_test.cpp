/*
 * Checks the ext volume against two kinds of disk image. Ready-made images are compared with
 * stored listings: fls rows give the expected tree, and MD5 rows give each file's content, size
 * and inode number. Other images are built during the test with mkfs.ext4 and edited with debugfs
 * or e2fsck, so that a test can choose names and times itself. Either way an ExtDeviceVolume opens
 * the image, an ExtVolume reads through its reader, and the test then lists the tree or runs the
 * recovery walk. The time conversion is tested alone, without a volume.
 */
#include "fs/ext/ext_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fs/common/volume_tree_test_support.h"
#include "fs/ext/ext_test_device.h"
#include "volume/item_filter.h"
#include "volume/recovery_walk_test_support.h"
#include "volume/vfs_item_file_record.h"
#include "volume/volume_views_test_support.h"

namespace zova {
namespace {

using test::ExtDeviceVolume;
using test::ExtFixture;
using test::ListTree;
using test::Listed;

// Opens the item's data through the volume and hashes what was read. If the item can't be opened,
// the result is empty and status keeps the caller's value, so callers should preset status to an
// error.
std::string Md5Of(ExtVolume& volume, VfsItemId id, FsStatus& status) {
  FileRef ref;
  ItemFileRecord record;
  if (!volume.VolumeReadItemEntry(id, 0, &record, 0, &ref, nullptr)) return "";
  const ExtDeviceVolume::Content c = ExtDeviceVolume::ReadAll(ref);
  status = c.status;
  FileRefClose(ref);
  return test::Md5Hex(c.bytes);
}

// The Sleuth Kit's own folder of nameless deleted inodes: this volume shows
// nameless inodes only once the virtual file system is assembled.
bool IsOrphanRow(const std::string& path) { return path.rfind("$OrphanFiles/", 0) == 0; }

// Each test gets a freshly unpacked image. The member order matters: volume_ reads through disk_,
// which in turn uses the file in folder_, and members are destroyed in reverse order, so the
// volume goes first and the folder last.
class ExtVolumeFixture : public ::testing::TestWithParam<ExtFixture> {
 protected:
  void SetUp() override {
    image_ = folder_.Unpack(GetParam().image, "volume.img");
    ASSERT_TRUE(std::filesystem::exists(image_));
    // The fixture gives the volume's start in 512-byte sectors, while the device takes bytes:
    // sector 2048 would become byte 1048576.
    disk_ = std::make_unique<ExtDeviceVolume>(image_, GetParam().sector * 512);
    ASSERT_NE(disk_->reader(), nullptr);
    volume_ = std::make_unique<ExtVolume>(*disk_->reader());
  }

  test::RecordingViews views_;
  test::TempFolder folder_{"zova-ext-volume"};
  std::filesystem::path image_;
  std::unique_ptr<ExtDeviceVolume> disk_;
  std::unique_ptr<ExtVolume> volume_;
};

TEST_P(ExtVolumeFixture, TreeListsAsFlsDoes) {
  // Multisets keep repeated rows, so a path listed twice on one side and once on the other fails
  // the comparison. The "* " prefix makes a deleted entry differ from a live one of the same path.
  std::multiset<std::string> expected, got;
  for (const test::FlsRow& r : test::ParseFls(test::ReadText(std::string(GetParam().stem) + ".fls.txt"),
                                              GetParam().sector))
    if (r.type != 'V' && !IsOrphanRow(r.path)) expected.insert(std::string(r.deleted ? "* " : "") + r.path);
  for (const Listed& l : ListTree(*volume_)) got.insert(std::string(l.deleted ? "* " : "") + l.path);
  EXPECT_EQ(got, expected);
}

TEST_P(ExtVolumeFixture, ContentsMatchTheirMd5s) {
  // When several files share a path, the one listed last is kept.
  std::map<std::string, VfsItemId> byPath;
  for (const Listed& l : ListTree(*volume_))
    if (!l.folder) byPath[l.path] = l.id;
  const auto rows = test::ParseMd5Listing(test::ReadText(std::string(GetParam().stem) + ".md5.txt"), GetParam().sector);
  // An empty listing would let the loop below pass without checking anything.
  ASSERT_FALSE(rows.empty());
  for (const test::Md5Row& row : rows) {
    if (IsOrphanRow(row.path)) continue;
    const auto it = byPath.find(row.path);
    ASSERT_NE(it, byPath.end()) << row.path;
    // Preset to an error because Md5Of leaves it untouched when the item can't be opened; the
    // status check then fails as well.
    FsStatus status = kFsIoError;
    EXPECT_EQ(Md5Of(*volume_, it->second, status), row.md5) << row.path;
    EXPECT_EQ(status, kFsOk) << row.path;
    ExtItemInfo info;
    ASSERT_TRUE(volume_->ExtVolumeReadItem(it->second, info));
    EXPECT_EQ(uint64_t(info.size), row.size) << row.path;
    EXPECT_EQ(uint64_t(info.inodeNumber), row.inode) << row.path;
  }
}

// The recovery engine's walk over the whole volume: the names it accepts,
// each file's data opened as the copy would open it.
std::map<std::string, std::string> RecoveryWalk(ExtVolume& volume, RecoveryOptions& o) {
  // Keyed by bare name, not path: files of the same name in different folders share one entry, and
  // the last one read wins.
  std::map<std::string, std::string> md5s;
  test::RecoveryWalkFiles(volume, o, [&](VfsItemId item, ItemFileRecord& record) {
    FileRef ref;
    if (volume.VolumeReadItemEntry(item, 0, &record, 0, &ref, &o))
      md5s[test::Utf8(record.name)] = test::Md5Hex(ExtDeviceVolume::ReadAll(ref).bytes);
    FileRefClose(ref);
  });
  return md5s;
}

TEST_P(ExtVolumeFixture, RecoveryWalkTakesDeletedFilesAndFilters) {
  RecoveryOptions o;
  o.volume = volume_.get();
  o.selection = kStateMaskStates;
  o.filterCheck = 1;
  o.sourceItem = {kVfsVolumeNode, kNodeItself};
  VolumeOpenNode(*volume_, kVfsRootNode, 0);
  const std::map<std::string, std::string> all = RecoveryWalk(*volume_, o);
  const auto rows = test::ParseMd5Listing(test::ReadText(std::string(GetParam().stem) + ".md5.txt"), GetParam().sector);
  for (const test::Md5Row& row : rows) {
    if (IsOrphanRow(row.path)) continue;
    const std::string name = row.path.substr(row.path.rfind('/') + 1);
    // The "missing" text keeps at() from throwing for a name the walk didn't take, and it can't
    // equal a real MD5, so the failure shows what happened.
    EXPECT_EQ(all.count(name) ? all.at(name) : "missing", row.md5) << row.path;
  }
  o.sizeFilterOn = 1;
  // The same options object serves all three walks, so each filter is switched off before the next
  // is tried; otherwise the results would combine.
  o.minSize = 100000;
  const std::map<std::string, std::string> large = RecoveryWalk(*volume_, o);
  EXPECT_TRUE(large.count("random-big.bin"));
  EXPECT_FALSE(large.count("README.TXT")) << "68 bytes";
  // The inode-number range: README.TXT's inode, which its hard link shares.
  o.sizeFilterOn = 0;
  o.idFilterOn = 1;
  for (const test::Md5Row& row : rows)
    if (row.path == "README.TXT") o.minId = o.maxId = row.inode;
  // Without a real inode number in the range, the name check below would prove nothing.
  ASSERT_GT(o.minId, 0);
  std::set<std::string> named;
  for (const auto& [name, md5] : RecoveryWalk(*volume_, o)) named.insert(name);
  // An exact match: both names lead to one inode, so a range of a single number must let both
  // through and nothing else.
  EXPECT_EQ(named, (std::set<std::string>{"README.TXT", "hardlink-to-readme.txt"}));
}

TEST_P(ExtVolumeFixture, AssemblyListsNamelessInodes) {
  ASSERT_TRUE(volume_->VolumeAssembleVfs(nullptr, 0));
  // The panels list the tree from the volume node.
  EXPECT_EQ(volume_->Node(kVfsRootNode).parent, kVfsVolumeNode);
  const std::string stem = GetParam().stem;
  std::multiset<std::string> expected, got;
  std::set<std::string> deletedNamesOf;  // inodes that only deleted entries name
  for (const test::FlsRow& r : test::ParseFls(test::ReadText(stem + ".fls.txt"), GetParam().sector)) {
    if (r.type == 'V' || IsOrphanRow(r.path)) continue;
    expected.insert(std::string(r.deleted ? "* " : "") + r.path);
    // Built in the form ListTree gives nameless files, so that paths can be compared directly:
    // inode 15 becomes "$NonameFiles/I15".
    if (r.deleted) deletedNamesOf.insert("$NonameFiles/I" + std::to_string(r.inode));
  }
  // The nameless deleted files fls shows as orphans: removed, as their
  // inodes are free.
  for (const test::Md5Row& row : test::ParseMd5Listing(test::ReadText(stem + ".md5.txt"), GetParam().sector))
    if (IsOrphanRow(row.path))
      expected.insert(std::string(row.state == "deleted" ? "* " : "") + "$NonameFiles/I" + std::to_string(row.inode));
  for (const Listed& l : ListTree(*volume_)) {
    // The "$NonameFiles" folder has no fls row, so it is skipped. A nameless file whose inode a
    // deleted entry also names is skipped too, unless the orphan rows above expect exactly this
    // row.
    const std::string row = std::string(l.deleted ? "* " : "") + l.path;
    // Files of deleted entries are also nameless inodes: no live entry names them.
    if (l.path != "$NonameFiles" && !(deletedNamesOf.count(l.path) && !expected.count(row))) got.insert(row);
  }
  EXPECT_EQ(got, expected);
  // Reserved inodes that no folder names go to "$MetaData" by their names.
  std::set<std::string> metadata;
  for (int32_t e = 0; e < volume_->Row(kVfsMetaDataNode).entries.Count(); ++e) {
    ExtItemInfo info;
    ASSERT_TRUE(volume_->ExtVolumeReadItem({kVfsMetaDataNode, e}, info));
    metadata.insert(test::Utf8(info.name));
  }
  // An ext2 file system has no journal, so that image can't be required to list one.
  if (GetParam().stem != std::string("local/ext2")) {
    EXPECT_TRUE(metadata.count("Journal")) << "inode 8";
  }
  EXPECT_FALSE(metadata.count("Root")) << "a folder, not a file";
}

// Runs each TEST_P above once for every image in kExtFixtures; an image added there must therefore
// satisfy all of them.
INSTANTIATE_TEST_SUITE_P(Images, ExtVolumeFixture, ::testing::ValuesIn(test::kExtFixtures), test::FixtureName);

// The low two bits of extra add multiples of 2^32 seconds to the signed seconds, and the bits
// above them hold nanoseconds. A FILETIME tick is 100 ns, so 500 << 2 has epoch bits 0 and 500 ns,
// which gives 5 ticks.
TEST(ExtTimes, SignedSecondsAndEpochBits) {
  constexpr int64_t kUnixEpoch = 116444736000000000;  // 1970-01-01 as FILETIME
  constexpr int64_t kSecond = 10000000;
  struct Case {
    uint32_t seconds, extra;
    int64_t fileTime;
  } cases[] = {
      {0, 0, kUnixEpoch},
      {1, 0, kUnixEpoch + kSecond},
      {0xFFFFFFFF, 0, kUnixEpoch - kSecond},  // 1969-12-31 23:59:59, not 2106
      {0, 1, kUnixEpoch + (int64_t(1) << 32) * kSecond},
      {5, 500 << 2, kUnixEpoch + 5 * kSecond + 5},  // 500 ns
  };
  for (const Case& c : cases) EXPECT_EQ(ExtTimeToFileTime(c.seconds, c.extra), c.fileTime) << c.seconds;
}

// Volumes made by mke2fs from a folder, listed through the volume.
class ExtVolumeMade : public ::testing::Test {
 protected:
  ExtVolumeMade() { std::filesystem::create_directory(folder_ / "source"); }
  // Call this after filling the source folder, because mkfs copies the folder at that moment. The
  // optional tool gets the image path as its last argument and runs before the device is opened,
  // so the volume sees the edited image.
  void Make(const std::string& after = "") {
    const std::string image = (folder_ / "made.img").string();
    // A size without a suffix is in KiB, so the image is 16 MiB.
    ASSERT_TRUE(test::RunTool("mkfs.ext4 -q -F -d '" + (folder_ / "source").string() + "' '" + image + "' 16384"))
        << "e2fsprogs is needed";
    if (!after.empty()) test::RunTool(after + " '" + image + "'");
    // The file system starts at byte 0, as there is no partition table in front of it.
    disk_ = std::make_unique<ExtDeviceVolume>(image, 0);
    ASSERT_NE(disk_->reader(), nullptr);
    volume_ = std::make_unique<ExtVolume>(*disk_->reader());
  }

  test::RecordingViews views_;
  test::TempFolder folder_{"zova-ext-volume"};
  std::unique_ptr<ExtDeviceVolume> disk_;
  std::unique_ptr<ExtVolume> volume_;
};

TEST_F(ExtVolumeMade, IndexedFolderListsEveryNameOnce) {
  constexpr int kFiles = 3000;
  std::filesystem::create_directory(folder_ / "source" / "big");
  for (int i = 0; i < kFiles; ++i) std::ofstream(folder_ / "source" / "big" / ("file-" + std::to_string(i)));
  Make("e2fsck -fyD");  // gives the folder its htree index
  std::multiset<std::string> names;
  for (const Listed& l : ListTree(*volume_)) names.insert(l.path);
  // A name listed twice would raise the multiset's size, so 3002 rules out duplicates as well as
  // omissions.
  EXPECT_EQ(names.size(), size_t(kFiles) + 2) << "big, lost+found and the files, nothing from index blocks";
  // Samples files 0, 997, 1994 and 2991.
  for (int i = 0; i < kFiles; i += 997) EXPECT_EQ(names.count("big/file-" + std::to_string(i)), 1u) << i;
  EXPECT_EQ(volume_->Flags(kVfsRootNode) & kVfsReadError, 0u);
}

// The entry "up" leads back to "a", so following it would give a/b/up/b/up and so on without end.
// It must be listed once, with nothing beneath it.
TEST_F(ExtVolumeMade, AnEntryNamingAnAncestorDoesNotNest) {
  std::filesystem::create_directories(folder_ / "source" / "a" / "b");
  Make("debugfs -w -R 'link /a /a/b/up'");  // a made-up entry: a folder inside itself
  std::set<std::string> paths;
  for (const Listed& l : ListTree(*volume_)) paths.insert(l.path);
  EXPECT_EQ(paths, (std::set<std::string>{"lost+found", "a", "a/b", "a/b/up"}));
}

TEST_F(ExtVolumeMade, ItemsCarryTheirInodes) {
  std::ofstream(folder_ / "source" / "old.txt") << "before 1970";
  Make("debugfs -w -R 'set_inode_field /old.txt mtime 19600101000000'");
  const std::vector<Listed> items = ListTree(*volume_);
  const auto it = std::find_if(items.begin(), items.end(), [](const Listed& l) { return l.path == "old.txt"; });
  ASSERT_NE(it, items.end());
  ExtItemInfo info;
  ASSERT_TRUE(volume_->ExtVolumeReadItem(it->id, info));
  // "before 1970" is 11 bytes long.
  EXPECT_EQ(info.size, 11);
  // The inode's mode sits in the upper 16 bits of the attributes, and 0xF000 keeps only its file
  // type: mode 0x81A4 gives 0x8000.
  EXPECT_EQ(info.attributes >> 16 & 0xF000, 0x8000u) << "a regular file's mode";
  EXPECT_LT(info.modified, int64_t(116444736000000000)) << "1960 stays before 1970";
  char16_t cell[32];
  volume_->VolumeColumnText(info, 3, cell, 32);
  // Inode 11 is the first one not reserved and goes to lost+found, so the only file made gets 12.
  EXPECT_EQ(std::u16string(cell), u"12") << "the inode column";
}

TEST_F(ExtVolumeMade, RecoveryWalkFiltersByModificationDate) {
  std::ofstream(folder_ / "source" / "old.txt") << "before 1970";
  std::ofstream(folder_ / "source" / "new.txt") << "after 1970";
  Make("debugfs -w -R 'set_inode_field /old.txt mtime 19600101000000'");
  constexpr int64_t kUnixEpoch = 116444736000000000;
  RecoveryOptions o;
  o.volume = volume_.get();
  o.selection = kStateMaskStates;
  o.filterCheck = 1;
  o.sourceItem = {kVfsVolumeNode, kNodeItself};
  VolumeOpenNode(*volume_, kVfsRootNode, 0);
  // Captures the options by reference, so each call walks with the filters as they are set at that
  // moment.
  const auto names = [&] {
    std::set<std::string> taken;
    for (const auto& [name, md5] : RecoveryWalk(*volume_, o)) taken.insert(name);
    return taken;
  };
  EXPECT_EQ(names(), (std::set<std::string>{"old.txt", "new.txt"}));
  o.dateFilterOn = 1;
  o.modifiedFrom = kUnixEpoch;
  EXPECT_EQ(names(), (std::set<std::string>{"new.txt"}));
  // FILETIME counts from 1601, so a time in 1960 is still positive and passes a lower bound of 0.
  o.modifiedFrom = 0;
  o.modifiedTo = kUnixEpoch;
  EXPECT_EQ(names(), (std::set<std::string>{"old.txt"}));
}

}  // namespace
}  // namespace zova

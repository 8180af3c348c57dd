// The FAT volume's tree on the real images, walked as the panels open it:
// every folder and file against fls, with deleted items, and the data of
// every allocated file against its md5 listing.
#include "fs/fat/fat_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "fs/fat/fat_image_test_support.h"
#include "volume/fixed_folders.h"
#include "volume/vfs_content.h"
#include "volume/vfs_item_file_record.h"
#include "volume/volume_tree_walk.h"

namespace zova {
namespace {

using test::FatImage;
using test::ListingSectionAt;
using test::TempFolder;

struct Walked {
  std::vector<std::string> fls;  // as test::FlsItems gives them
  std::map<std::string, VolumeWalkEntry> byPath;
  std::vector<std::string> metaData;
};

Walked WalkVolume(FatVolume& volume) {
  Walked w;
  EXPECT_TRUE(VolumeWalkTree(volume, [&](const VolumeWalkEntry& e) {
    if (e.path.rfind("/$MetaData", 0) == 0) {
      w.metaData.push_back(e.path);
      return;
    }
    const std::string path = e.path.substr(1);
    // A guessed placement is still a deleted item to fls.
    w.fls.push_back(std::string(e.folder ? "d " : "r ") + (e.state == '-' ? "" : "* ") + path);
    w.byPath[path] = e;
  }));
  return w;
}

std::string DataMd5(FatVolume& volume, const VolumeWalkEntry& e) {
  FileRef ref;
  if (!VolumeWalkOpen(volume, e.id, ref)) return "no data";
  FsStatus status = kFsOk;
  const std::string md5 = test::Md5Hex(test::ReadAll(ref, status));
  FileRefClose(ref);
  return status == kFsOk ? md5 : "read failed";
}

struct RealVolume {
  const char* image;
  const char* listing;
  int64_t sector;
  const char* refused;  // a listed path the tree does not show, or ""
  const char* guessed;  // a deleted file whose first cluster is a guess, or ""
};

// _P1 of the dftt image starts at the cluster that now holds _ir1/dir2,
// whose ".." names _ir1: _P1 is shown but cannot be read.
constexpr char kDfttRefused[] =
    "r * System Volume Information/_restore{A25F48CA-6632-4143-8EF8-3586A84AB5AF}/_P1/frag3.dat";

constexpr RealVolume kVolumes[] = {
    {"local/fat12.img.xz", "local/fat12", 0, "", ""},
    {"local/fat16.img.xz", "local/fat16", 0, "", ""},
    {"local/fat32.img.xz", "local/fat32", 0, "", "frag/_ap.tmp"},
    {"local/exfat.img.xz", "local/exfat", 0, "", ""},
    {"local/mbr-disk.img.xz", "local/mbr-disk", 2048, "", ""},
    {"local/mbr-disk.img.xz", "local/mbr-disk", 55296, "", ""},
    {"local/gpt-disk.img.xz", "local/gpt-disk", 2048, "", ""},
    {"external/dftt/6-fat-undel.dd.xz", "external/dftt/6-fat-undel", 0, kDfttRefused, ""},
};

TEST(FatVolumeTree, EveryFixtureListsWhatFlsListsWithTheDataOfItsFiles) {
  for (const RealVolume& v : kVolumes) {
    SCOPED_TRACE(std::string(v.image) + " at " + std::to_string(v.sector));
    TempFolder folder("zova-fatvol");
    FatImage image(folder.Unpack(v.image, "disk.img"), v.sector);
    ASSERT_TRUE(image.found);
    FatVolume volume(image.reader());
    Walked w = WalkVolume(volume);
    std::vector<std::string> listed = test::FlsItems(ListingSectionAt(std::string(v.listing) + ".fls.txt", v.sector).text);
    std::erase(listed, std::string(v.refused));
    std::sort(listed.begin(), listed.end());
    std::sort(w.fls.begin(), w.fls.end());
    EXPECT_EQ(w.fls, listed);
    const std::string md5 = ListingSectionAt(std::string(v.listing) + ".md5.txt", v.sector).text;
    for (const auto& [path, sum] : test::ListedMd5s(md5, "allocated")) {
      SCOPED_TRACE(path);
      ASSERT_TRUE(w.byPath.count(path));
      EXPECT_EQ(w.byPath[path].state, '-');
      EXPECT_EQ(DataMd5(volume, w.byPath[path]), sum);
    }
    for (const auto& [path, e] : w.byPath)
      EXPECT_EQ(e.state == '?', path == v.guessed) << path << " state " << e.state;
  }
}

}  // namespace
}  // namespace zova

namespace zova {
namespace {

// The recovery walk over the root of fat16 with a mask: folders are always
// taken, files by their long name or else their short name, so that a
// long-named file is taken by its 8.3 alias too.
TEST(FatRecoveryWalk, AMaskTakesFilesByLongOrShortNameAndEveryFolder) {
  TempFolder folder("zova-fatwalk");
  FatImage image(folder.Unpack("local/fat16.img.xz", "disk.img"));
  ASSERT_TRUE(image.found);
  FatVolume volume(image.reader());
  ASSERT_TRUE(VfsSetBusyMode(volume, true));
  RecoveryOptions o;
  VolumeOptionsInit(o);
  o.sourceItem = {kVfsRootNode, kVfsNodeItem};
  o.nameFilter = u"*.TXT";
  ItemFileRecord record;
  WalkOutcome out;
  WalkItemPtr walk = RecoverWalkEntry(volume, o, &record, out);
  ASSERT_TRUE(walk);
  std::vector<std::string> taken;
  do {
    taken.push_back(test::Utf8(record.name, record.nameLength));
  } while (volume.FsVolumeAcceptItem(*walk, &record));
  VfsSetBusyMode(volume, false);
  std::sort(taken.begin(), taken.end());
  const std::vector<std::string> expected = {"A long file name with spaces.txt", "README.TXT", "deleted", "docs",
                                             "empty.txt", "frag", "photos", "Ünïcödé файл 日本.txt"};
  std::vector<std::string> sorted = expected;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(taken, sorted);
}

// exFAT's "$MetaData" lists the bitmap and up-case entries of the root: it
// shows from the start and, asked for before the root was read, the root is
// read in its place; FAT has nothing to read there. A finished assembly
// leaves the plain view.
TEST(FatVolumeTree, ExfatMetaDataIsReadWithTheRootAndTheAssemblyEndsThePlainView) {
  for (const char* fixture : {"local/exfat.img.xz", "local/fat16.img.xz"}) {
    SCOPED_TRACE(fixture);
    const bool exfat = std::string(fixture).find("exfat") != std::string::npos;
    TempFolder folder("zova-fatvol");
    FatImage image(folder.Unpack(fixture, "disk.img"));
    ASSERT_TRUE(image.found);
    FatVolume volume(image.reader());
    VolumeEnsureExtraRoot(volume);
    ASSERT_FALSE(VfsNodeHasContent(volume, kVfsRootNode));
    EXPECT_TRUE(VfsPlainView(volume));
    if (exfat) {
      EXPECT_EQ(volume.Node(kVfsMetaDataNode).parent, kVfsVolumeNode) << "shown before the root is read";
      EXPECT_TRUE(volume.Flags(kVfsMetaDataNode) & kVfsNotLoaded);
    }
    ASSERT_TRUE(VfsSetBusyMode(volume, true));
    bool aborted = true;
    const bool expanded = volume.FsViewExpandNode(kVfsMetaDataNode, 0, aborted, false, true);
    VfsSetBusyMode(volume, false);
    EXPECT_TRUE(expanded);
    EXPECT_FALSE(aborted);
    EXPECT_EQ(VfsNodeHasContent(volume, kVfsRootNode), exfat) << "the root read for \"$MetaData\"";
    if (exfat) {
      EXPECT_TRUE(VfsNodeHasContent(volume, kVfsMetaDataNode)) << "$Bitmap and $Upcase";
    }

    ASSERT_TRUE(FatAssembleVfs(volume, FatAssemblyChoice::kQuick));
    EXPECT_FALSE(VfsPlainView(volume));
  }
}

}  // namespace
}  // namespace zova

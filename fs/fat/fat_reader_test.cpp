// The reader and the directory cursor on the real images, through the
// device layer as the program reads them: the whole tree against fls, the
// files against their md5 listings, deleted files included.
#include "fs/fat/fat_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fs/fat/fat_image_test_support.h"

namespace zova {
namespace {

using test::FatImage;
using test::FatTreeWalk;
using test::ListingSectionAt;
using test::TempFolder;

struct RealVolume {
  const char* image;
  const char* listing;  // without the extension
  int64_t sector;
  size_t freeDeletedFiles;  // deleted files whose clusters are still free
  const char* refused;      // a listed path the walk does not show, or ""
};

// The deleted folder _P1 of the dftt image starts at the cluster that now
// holds _ir1/dir2, whose ".." names _ir1: fls lists dir2's file under _P1
// too, the cursor refuses a directory whose ".." names another parent.
constexpr char kDfttRefused[] =
    "r * System Volume Information/_restore{A25F48CA-6632-4143-8EF8-3586A84AB5AF}/_P1/frag3.dat";

constexpr RealVolume kVolumes[] = {
    {"local/fat12.img.xz", "local/fat12", 0, 3, ""},
    {"local/fat16.img.xz", "local/fat16", 0, 3, ""},
    {"local/fat32.img.xz", "local/fat32", 0, 3, ""},
    {"local/exfat.img.xz", "local/exfat", 0, 3, ""},
    {"local/mbr-disk.img.xz", "local/mbr-disk", 2048, 3, ""},
    {"local/mbr-disk.img.xz", "local/mbr-disk", 55296, 3, ""},
    {"local/gpt-disk.img.xz", "local/gpt-disk", 2048, 3, ""},
    {"external/dftt/6-fat-undel.dd.xz", "external/dftt/6-fat-undel", 0, 6, kDfttRefused},
};

TEST(FatRealImages, TheCursorAndTheReaderListWhatFlsLists) {
  for (const RealVolume& v : kVolumes) {
    SCOPED_TRACE(std::string(v.image) + " at " + std::to_string(v.sector));
    TempFolder folder("zova-fat");
    FatImage image(folder.Unpack(v.image, "disk.img"), v.sector);
    ASSERT_TRUE(image.found);
    FatTreeWalk walk(image.reader());
    walk.Run();
    ASSERT_EQ(walk.rootStatus, kFsOk);
    const std::string base = v.listing;
    std::vector<std::string> listed = test::FlsItems(ListingSectionAt(base + ".fls.txt", v.sector).text);
    std::erase(listed, std::string(v.refused));
    EXPECT_EQ(test::WalkedAsFls(walk.items), listed);
    std::map<std::string, const test::WalkedItem*> byPath;
    for (const test::WalkedItem& i : walk.items) byPath[i.path] = &i;
    const std::string md5 = ListingSectionAt(base + ".md5.txt", v.sector).text;
    for (const auto& [path, sum] : test::ListedMd5s(md5, "allocated")) {
      SCOPED_TRACE(path);
      ASSERT_TRUE(byPath.count(path));
      EXPECT_EQ(byPath[path]->md5, sum);
      EXPECT_EQ(byPath[path]->readStatus, kFsOk);
      EXPECT_EQ(byPath[path]->overwritten, 0u);
    }
    // Deleted files read on from their first cluster as fls reads them;
    // where another file took their clusters since, they say so.
    size_t free = 0;
    for (const auto& [path, sum] : test::ListedMd5s(md5, "deleted")) {
      SCOPED_TRACE(path);
      if (!byPath.count(path) && ("r * " + path) == v.refused) continue;
      ASSERT_TRUE(byPath.count(path));
      const test::WalkedItem& item = *byPath[path];
      if (item.overwritten) {
        EXPECT_EQ(item.readStatus, kFsNotMapped);
        continue;
      }
      ++free;
      EXPECT_EQ(item.md5, sum);
      EXPECT_EQ(item.readStatus, kFsOk);
    }
    EXPECT_EQ(free, v.freeDeletedFiles);
  }
}

// Opens the entry named `shortName` of a directory into ref.
FsStatus OpenEntry(FatReader& reader, const FileRef& dir, const char* shortName, FileRef& ref,
                   int64_t parentCluster) {
  FatDirCursor cursor;
  if (!cursor.Open(reader, static_cast<FatHandle*>(dir.handle)->extents, {})) return cursor.status;
  do {
    if (!cursor.realEntry || std::memcmp(cursor.record.entry, shortName, 11) != 0) continue;
    FatHandle source;
    source.entry = cursor.record;
    source.parent.cluster = parentCluster;
    return reader.FatHandleOpenFrom(ref, source, kIoNone);
  } while (cursor.Advance());
  return kFsNotMapped;
}

TEST(FatReader, TheFat16RootIsReadInPlace) {
  TempFolder folder("zova-fat");
  FatImage image(folder.Unpack("local/fat16.img.xz", "disk.img"));
  ASSERT_TRUE(image.found);
  FatReaderNav& reader = image.reader();
  FileRef root;
  ASSERT_EQ(reader.FatHandleOpenRoot(root, kIoNone), kFsOk);
  const int64_t rootStart = 66 * 512;  // fsstat: the root directory in sectors 66-97
  const int64_t rootBytes = 32 * 512;
  EXPECT_EQ(reader.GetExtentList(root.handle), nullptr);
  EXPECT_EQ(FileRefGetSize(root, false), rootBytes);
  EXPECT_EQ(FileRefOffsetToLba(root, 32), rootStart + 32);
  EXPECT_EQ(FileRefOffsetToLba(root, rootBytes), -1);
  ReaderRun run;
  ASSERT_TRUE(reader.FsReaderGetRun(root.handle, 0, run));
  EXPECT_EQ(run.devPos, rootStart);
  EXPECT_EQ(run.length, rootBytes);
  EXPECT_FALSE(reader.FsReaderGetRun(root.handle, 1, run));

  uint8_t bytes[64];
  FsRead r = FileRefReadData(root, 32, bytes, 0, ReadOptions{}, 0);
  EXPECT_EQ(r.status, kFsOk);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 8), "FAT16VOL");
  // From the root's last entry on: the rest reads as zeros, not as data.
  std::memset(bytes, 0xAA, sizeof bytes);
  r = FileRefReadData(root, 64, bytes, rootBytes - 32, ReadOptions{}, 0);
  EXPECT_EQ(r.status, kFsNotMapped);
  EXPECT_TRUE(std::all_of(bytes + 32, bytes + 64, [](uint8_t b) { return b == 0; }));
  r = FileRefReadData(root, 64, bytes, rootBytes, ReadOptions{}, 0);
  EXPECT_EQ(r.status, kFsNotMapped);
  EXPECT_TRUE(std::all_of(bytes, bytes + 64, [](uint8_t b) { return b == 0; }));
  FileRefClose(root);

  // Positions in the FAT name no cluster; the data area starts at cluster 2.
  EXPECT_EQ(reader.FsReaderPositionToBlock(5 * 512).block, -1);
  const BlockPosition at = reader.FsReaderPositionToBlock(98 * 512 + 1024 + 5);
  EXPECT_EQ(at.block, 3);
  EXPECT_EQ(at.remainder, 5);
}

TEST(FatReader, FilesAndDirectoriesOfFat32) {
  TempFolder folder("zova-fat");
  FatImage image(folder.Unpack("local/fat32.img.xz", "disk.img"));
  ASSERT_TRUE(image.found);
  FatReaderNav& reader = image.reader();
  FileRef root, docs, report;
  ASSERT_EQ(reader.FatHandleOpenRoot(root, kIoNone), kFsOk);
  // The child of the root records parent 0, not the root's cluster.
  ASSERT_EQ(OpenEntry(reader, root, "DOCS       ", docs, image.params.rootCluster), kFsOk);
  const auto& dir = *static_cast<FatHandle*>(docs.handle);
  EXPECT_EQ(dir.parent.cluster, 0);
  EXPECT_TRUE(dir.directory);
  EXPECT_EQ(reader.HandleTypeFlags(docs.handle), 0);
  EXPECT_EQ(FileRefGetSize(docs, false), int64_t(ExtentListEnd(dir.extents)) * 512);

  ASSERT_EQ(OpenEntry(reader, docs, "REPORT~1MD ", report, FatDirEntryFirstCluster(dir.entry.entry)), kFsOk);
  EXPECT_EQ(FileRefGetSize(report, false), 6000);
  EXPECT_EQ(FileRefGetSize(report, true), 6144);  // 12 whole sectors
  uint8_t bytes[600];
  EXPECT_EQ(FileRefReadData(report, 600, bytes, 6000, ReadOptions{}, 0).done, 0) << "past the valid size";
  EXPECT_EQ(FileRefReadData(report, 100, bytes, 5950, ReadOptions{}, 0).done, 50);
  EXPECT_EQ(FileRefReadData(report, 100, bytes, 6000, kTransferNegativeRuns, 0).done, 100)
      << "bit 24 reads the slack";
  char16_t name[64];
  reader.GetHandleName(report.handle, name, 64, false, false);
  EXPECT_EQ(test::Utf8(name, int(std::char_traits<char16_t>::length(name))), "REPORT~1.MD");
  const int64_t lba = FileRefOffsetToLba(report, 512);
  EXPECT_EQ(FileRefBlockToLba(report, lba), 512);
  for (FileRef* f : {&report, &docs, &root}) FileRefClose(*f);
}

// Every sector outside the FAT16 partition of the MBR disk is unreadable:
// the walk of that volume reads nothing there.
TEST(FatReader, AWalkReadsNothingOutsideItsVolume) {
  TempFolder folder("zova-fat");
  const std::filesystem::path disk = folder.Unpack("local/mbr-disk.img.xz", "disk.img");
  const int64_t sectors = int64_t(std::filesystem::file_size(disk) / 512);
  folder.Write("faults.map", "0 2048 unc\n18432 " + std::to_string(sectors - 18432) + " unc\n");
  FatImage image(disk.string() + ",faults=" + (folder / "faults.map").string(), 2048);
  ASSERT_TRUE(image.found);
  FatTreeWalk walk(image.reader());
  walk.Run();
  ASSERT_EQ(walk.rootStatus, kFsOk);
  EXPECT_EQ(test::WalkedAsFls(walk.items).size(),
            test::FlsItems(ListingSectionAt("local/mbr-disk.fls.txt", 2048).text).size());
  for (const test::WalkedItem& item : walk.items) {
    SCOPED_TRACE(item.path);
    EXPECT_EQ(item.openStatus, kFsOk);
    if (!item.overwritten) {
      EXPECT_EQ(item.readStatus, kFsOk);
    }
  }
}

TEST(FatReader, AnImageCutInsideItsFatEndsWithoutReadingPastIt) {
  TempFolder folder("zova-fat");
  const std::filesystem::path path = folder.Unpack("local/fat32.img.xz", "disk.img");
  std::filesystem::resize_file(path, 300 * 512);  // the first FAT is in sectors 32-598
  FatImage image(path);
  ASSERT_TRUE(image.found);
  FatTreeWalk walk(image.reader());
  walk.Run();  // the root lies past the cut: nothing to list, no data invented
  EXPECT_TRUE(walk.items.empty());
}

}  // namespace
}  // namespace zova
